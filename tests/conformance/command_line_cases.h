// How CommandLineToArgvW splits a command line: one row per line, with the
// arguments Windows gives for it.  The conformance program checks every row
// against the platform it runs on (the stand-in, or Wine), and natively
// against the stand-in's own splitter as well.
#pragma once

#include <cstddef>
#include <iterator>

#include "platform/win32.h"

namespace command_line_cases {

struct Case {
  const WCHAR* line;
  // The arguments in order, ended by the first null.
  const WCHAR* argv[8];
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

inline constexpr Case kSplits[] = {
    // Plain arguments: only space and tab separate.
    {W("prog"), {W("prog")}},
    {W("prog a b"), {W("prog"), W("a"), W("b")}},
    {W("prog   a    b   "), {W("prog"), W("a"), W("b")}},
    {W("prog\ta\t\tb\t"), {W("prog"), W("a"), W("b")}},
    {W("prog  a\tb  "), {W("prog"), W("a"), W("b")}},
    {W("prog \t "), {W("prog")}},
    {W("prog a\nb\vc"), {W("prog"), W("a\nb\vc")}},
    {W("prog a\u00A0b"), {W("prog"), W("a\u00A0b")}},  // no-break space separates nothing
    {W("prog \x00E9t\x00E9 \xD83C\xDFAE"), {W("prog"), W("\x00E9t\x00E9"), W("\xD83C\xDFAE")}},

    // Quotes group, and vanish.
    {W("prog \"a b\" c"), {W("prog"), W("a b"), W("c")}},
    {W("prog \"a\tb\""), {W("prog"), W("a\tb")}},
    {W("prog a\"b c\"d"), {W("prog"), W("ab cd")}},
    {W("prog a\"b c\"d e"), {W("prog"), W("ab cd"), W("e")}},
    {W("prog \"open"), {W("prog"), W("open")}},
    {W("prog \"unterminated arg"), {W("prog"), W("unterminated arg")}},
    {W("prog \"trailing   "), {W("prog"), W("trailing   ")}},

    // Empty arguments.
    {W("prog \"\""), {W("prog"), W("")}},
    {W("prog \"\" x"), {W("prog"), W(""), W("x")}},
    {W("prog \"a b\" \"\" c"), {W("prog"), W("a b"), W(""), W("c")}},
    {W("prog a \"\" \"\" b"), {W("prog"), W("a"), W(""), W(""), W("b")}},
    {W("prog \""), {W("prog"), W("")}},
    {W("prog a\"\"b"), {W("prog"), W("ab")}},

    // Backslashes before a quote: 2n and a quote give n backslashes, and the
    // quote toggles quoting; 2n+1 and a quote give n and a literal quote.
    {W("prog \\\"x"), {W("prog"), W("\"x")}},
    {W("prog \\\"a b"), {W("prog"), W("\"a"), W("b")}},
    {W("prog \\\\\"x y\""), {W("prog"), W("\\x y")}},
    {W("prog \\\\\"a b\""), {W("prog"), W("\\a b")}},
    {W("prog \\\\\\\"x"), {W("prog"), W("\\\"x")}},
    {W("prog \\\\\\\"a b"), {W("prog"), W("\\\"a"), W("b")}},
    {W("prog \\\\\\\\\"x y\""), {W("prog"), W("\\\\x y")}},
    {W("prog \\\\\\\\\"a b\""), {W("prog"), W("\\\\a b")}},
    {W("prog \"a\\\"b\""), {W("prog"), W("a\"b")}},
    {W("prog \"C:\\dir\\\\\" next"), {W("prog"), W("C:\\dir\\"), W("next")}},
    {W("prog \"C:\\dir\\\" next"), {W("prog"), W("C:\\dir\" next")}},
    {W("prog \"\\\"\""), {W("prog"), W("\"")}},
    {W("prog \\\"\""), {W("prog"), W("\"")}},

    // Backslashes elsewhere are literal.
    {W("prog a\\\\b\\ c\\"), {W("prog"), W("a\\\\b\\"), W("c\\")}},
    {W("prog C:\\a\\b \\\\server\\share\\ x\\\\"),
     {W("prog"), W("C:\\a\\b"), W("\\\\server\\share\\"), W("x\\\\")}},
    {W("prog \"a\\b\\\\c\""), {W("prog"), W("a\\b\\\\c")}},
    {W("prog \\"), {W("prog"), W("\\")}},

    // Inside quotes, "" gives a literal quote and leaves the quoted run.
    {W("prog \"a\"\"b\""), {W("prog"), W("a\"b")}},
    {W("prog \"a\"\"b c\""), {W("prog"), W("a\"b"), W("c")}},
    {W("prog \"\"\"\""), {W("prog"), W("\"")}},
    {W("prog \"\"\"a\"\"\""), {W("prog"), W("\"a\"")}},
    {W("prog \"\"\"a b\"\"\""), {W("prog"), W("\"a"), W("b\"")}},
    {W("prog \"\"\"\"\""), {W("prog"), W("\"")}},
    {W("prog \"\"\"\"\"\""), {W("prog"), W("\"\"")}},
    {W("prog \"\"\"\"\"\"\""), {W("prog"), W("\"\"")}},
    {W("prog a\"\"\"b c"), {W("prog"), W("a\"b"), W("c")}},
    {W("prog \"a\\\"\"b c\""), {W("prog"), W("a\"b"), W("c")}},

    // The program name ends at the first space or tab or, when it starts with
    // a quote, at the next quote; backslashes mean nothing in it.
    {W("\"C:\\Program Files\\x.exe\" /s"), {W("C:\\Program Files\\x.exe"), W("/s")}},
    {W("\"C:\\Program Files\\Game\\setup.exe\" /x"),
     {W("C:\\Program Files\\Game\\setup.exe"), W("/x")}},
    {W("C:\\Games\\setup.exe\t/x"), {W("C:\\Games\\setup.exe"), W("/x")}},
    {W("\"C:\\dir\\\" a"), {W("C:\\dir\\"), W("a")}},
    {W("\"C:\\a b\\\" c d"), {W("C:\\a b\\"), W("c"), W("d")}},
    {W("pro\"g x\" y"), {W("pro\"g"), W("x y")}},
    {W("pr\"og a\" b"), {W("pr\"og"), W("a b")}},
    {W("pr\\\"og a"), {W("pr\\\"og"), W("a")}},
    {W("\"prog\"next"), {W("prog"), W("next")}},
    {W("\"prog\"rest x"), {W("prog"), W("rest"), W("x")}},
    {W("\"unclosed name"), {W("unclosed name")}},
    {W("\"a b"), {W("a b")}},
    {W("\"\" x"), {W(""), W("x")}},
    {W(" lead"), {W(""), W("lead")}},
    {W(" a b"), {W(""), W("a"), W("b")}},
};

// How many arguments a row expects.
inline constexpr std::size_t ArgumentCount(const Case& row) {
  std::size_t count = 0;
  while (count < std::size(row.argv) && row.argv[count]) ++count;
  return count;
}

}  // namespace command_line_cases
