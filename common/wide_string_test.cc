/*
 * Runs the bounded string operations over tables of cases and checks the returned HRESULT together
 * with what happened to the buffer. For the writing operations, Destination builds a marked
 * buffer, the test works on a copy of it, and ExpectOutcome compares the two, so a stray write
 * shows as well as a wrong text. The size stated to an operation is kept apart from the units
 * allocated, which lets a case state 0 or a size above the limit over a small real buffer. Null
 * destinations have no buffer to compare, so they are checked for their result alone, after the
 * tables.
 */
#include "common/wide_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

using Text = std::basic_string<WCHAR>;

// The smallest size refused for being too large; it still fits an unsigned 32-bit size_t, so it
// does not wrap to 0 there.
constexpr std::size_t kTooLarge = kMaxBoundedSize + 1;  // 2147483648
// Being nonzero, it cannot pass for a terminator: if an operation forgets to write one, Contents
// runs on into the marker units.
constexpr WCHAR kUnset = 0xFFFF;                        // never written by the operations

// A destination of `units` units filled with kUnset, then `initial` written
// at its start (terminated unless `terminated` is false).
std::vector<WCHAR> Destination(std::size_t units, const Text& initial, bool terminated = true) {
  std::vector<WCHAR> buffer(units, kUnset);
  // Neither this copy nor the terminator is bounds-checked: `units` must be at least the length of
  // `initial`, and one more when it is terminated.
  std::copy(initial.begin(), initial.end(), buffer.begin());
  if (terminated) buffer[initial.size()] = 0;
  return buffer;
}

// Stops at the end of the buffer when there is no terminator, so a destination left unterminated
// gives a wrong text instead of a read past the vector.
Text Contents(const std::vector<WCHAR>& buffer) {
  std::size_t length = 0;
  while (length < buffer.size() && buffer[length] != 0) ++length;
  return Text(buffer.data(), length);
}

// Readable form for failure messages: ASCII as is, other units as \uXXXX.
std::string Show(const Text& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (WCHAR unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      shown += static_cast<char>(unit);
    } else {
      shown += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) shown += kHex[(unit >> shift) & 0xF];
    }
  }
  return shown;
}

// What a case expects of the destination afterwards: its text, or nothing
// written at all.
struct Outcome {
  HRESULT result;
  // An empty Text is a different expectation: the destination was emptied, so its first unit must
  // now be 0.
  std::optional<Text> text;  // nullopt: destination untouched
};

// `before` and `after` must have the same length, since one index runs over both. `size` is used
// only in the failure message.
void ExpectOutcome(const char* name, const std::vector<WCHAR>& before,
                   const std::vector<WCHAR>& after, std::size_t size, HRESULT result,
                   const Outcome& expected) {
  SCOPED_TRACE(name);
  // HRESULT is signed, so a failure code would print as a negative number; as unsigned,
  // E_INVALIDARG prints as 2147942487, which is 0x80070057.
  EXPECT_EQ(static_cast<std::uint32_t>(expected.result), static_cast<std::uint32_t>(result));
  if (!expected.text) {
    EXPECT_EQ(before, after) << "destination changed";
    // Without an expected text there is no terminator position to check from, and reading the
    // empty optional below would be undefined.
    return;
  }
  EXPECT_EQ(Show(*expected.text), Show(Contents(after)));
  // Nothing written past the terminator, so nothing past the stated size.
  for (std::size_t i = expected.text->size() + 1; i < after.size(); ++i) {
    // With "abc" in 8 units the terminator is at index 3, so units 4 to 7 must still equal those
    // in `before`.
    EXPECT_EQ(before[i], after[i]) << "unit " << i << " written, size " << size;
  }
}

TEST(WideStringTest, BoundedCopy) {
  struct Case {
    const char* name;
    std::size_t units;  // units actually allocated
    std::size_t size;   // size stated to the operation
    const WCHAR* source;
    Outcome expected;
  };
  // The size 1 case allocates 2 units so that a write at index 1 would be seen. The largest valid
  // size is stated over only 8 units, which works because the copy stops at the end of its source
  // and does not fill or touch the rest.
  const Case cases[] = {
      {"exact fit", 4, 4, W("abc"), {S_OK, Text(W("abc"))}},
      {"cut at size - 1", 4, 4, W("abcd"), {STRSAFE_E_INSUFFICIENT_BUFFER, Text(W("abc"))}},
      {"long cut", 4, 4, W("abcdefghijklmnop"), {STRSAFE_E_INSUFFICIENT_BUFFER, Text(W("abc"))}},
      {"size 1 holds only the terminator", 2, 1, W("a"), {STRSAFE_E_INSUFFICIENT_BUFFER, Text()}},
      {"empty source", 1, 1, W(""), {S_OK, Text()}},
      {"largest size is valid", 8, kMaxBoundedSize, W("abc"), {S_OK, Text(W("abc"))}},
      {"size 0 writes nothing", 4, 0, W("abc"), {E_INVALIDARG, std::nullopt}},
      {"size above the limit empties", 4, kTooLarge, W("abc"), {E_INVALIDARG, Text()}},
      {"null source empties", 4, 4, nullptr, {E_INVALIDARG, Text()}},
  };
  for (const Case& c : cases) {
    // Starts with no terminator anywhere, so one found afterwards must have been written by the
    // copy.
    const std::vector<WCHAR> before = Destination(c.units, Text(), false);
    std::vector<WCHAR> after = before;
    const HRESULT result = BoundedCopy(after.data(), c.size, c.source);
    ExpectOutcome(c.name, before, after, c.size, result, c.expected);
  }
  EXPECT_EQ(E_INVALIDARG, BoundedCopy(nullptr, 4, W("abc")));
}

TEST(WideStringTest, BoundedLength) {
  struct Case {
    const char* name;
    Text units;  // exactly the units the operation may read
    std::size_t bound;
    HRESULT result;
    std::size_t length;
  };
  // Text(W("abc"), 4) takes in the literal's own terminator as a fourth unit, while Text(W("abc"))
  // holds three units and none. The 6 units of "ab\0xyz" have their first zero at index 2, so the
  // length is 2 whatever follows. The largest bound over 4 units passes only if the scan stops at
  // the terminator.
  const Case cases[] = {
      {"terminated within the bound", Text(W("abc"), 4), 4, S_OK, 3},
      {"terminator before the bound", Text(W("ab\0xyz"), 6), 6, S_OK, 2},
      {"empty", Text(1, 0), 1, S_OK, 0},
      {"not terminated within the bound", Text(W("abc")), 3, E_INVALIDARG, 0},
      {"terminator just past the bound", Text(W("abc"), 4), 3, E_INVALIDARG, 0},
      {"bound 0", Text(W("abc"), 4), 0, E_INVALIDARG, 0},
      {"bound above the limit", Text(W("abc"), 4), kTooLarge, E_INVALIDARG, 0},
      {"largest bound is valid", Text(W("abc"), 4), kMaxBoundedSize, S_OK, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A heap block of exactly these units, so that a read past them shows
    // under the address sanitizer.
    std::vector<WCHAR> text(c.units.begin(), c.units.end());
    // Starts at a value no case expects, so the failing cases pass only if the operation itself
    // sets the length to 0.
    std::size_t length = 99;
    EXPECT_EQ(static_cast<std::uint32_t>(c.result),
              static_cast<std::uint32_t>(BoundedLength(text.data(), c.bound, &length)));
    EXPECT_EQ(c.length, length);
  }
  std::size_t length = 99;
  EXPECT_EQ(E_INVALIDARG, BoundedLength(nullptr, 4, &length));
  EXPECT_EQ(0u, length);
}

TEST(WideStringTest, BoundedAppend) {
  // With its terminator this fills 260 units, so an appended separator finds no room and the text
  // must come back unchanged, with the cut reported.
  const Text directory(259, W('d'));
  struct Case {
    const char* name;
    Text initial;
    bool terminated;
    std::size_t units;
    std::size_t size;
    const WCHAR* source;
    Outcome expected;
  };
  // Arguments that BoundedCopy answers by emptying the destination must leave it alone here, hence
  // nullopt for a null source or a size above the limit. In the cut case "ab" uses 2 of 5 units, c
  // and d go to indexes 2 and 3, and index 4 is kept for the terminator, so e is dropped.
  const Case cases[] = {
      {"fits", W("ab"), true, 8, 8, W("cd"), {S_OK, Text(W("abcd"))}},
      {"exact fit", W("ab"), true, 5, 5, W("cd"), {S_OK, Text(W("abcd"))}},
      {"cut keeps what fits",
       W("ab"),
       true,
       5,
       5,
       W("cde"),
       {STRSAFE_E_INSUFFICIENT_BUFFER, Text(W("abcd"))}},
      {"separator after a full path does not fit",
       directory,
       true,
       260,
       260,
       W("\\"),
       {STRSAFE_E_INSUFFICIENT_BUFFER, directory}},
      {"into an empty destination", Text(), true, 4, 4, W("xyz"), {S_OK, Text(W("xyz"))}},
      {"empty source", W("ab"), true, 3, 3, W(""), {S_OK, Text(W("ab"))}},
      {"unterminated destination", W("abcd"), false, 4, 4, W("e"), {E_INVALIDARG, std::nullopt}},
      {"size 0", W("ab"), true, 4, 0, W("c"), {E_INVALIDARG, std::nullopt}},
      {"size above the limit", W("ab"), true, 4, kTooLarge, W("c"), {E_INVALIDARG, std::nullopt}},
      {"null source", W("ab"), true, 4, 4, nullptr, {E_INVALIDARG, std::nullopt}},
  };
  for (const Case& c : cases) {
    const std::vector<WCHAR> before = Destination(c.units, c.initial, c.terminated);
    std::vector<WCHAR> after = before;
    const HRESULT result = BoundedAppend(after.data(), c.size, c.source);
    ExpectOutcome(c.name, before, after, c.size, result, c.expected);
  }
  EXPECT_EQ(E_INVALIDARG, BoundedAppend(nullptr, 4, W("abc")));
}

// Calls the print with up to three arguments held in a vector.
HRESULT PrintWith(WCHAR* destination, std::size_t size, const WCHAR* format,
                  const std::vector<FormatArgument>& a) {
  // An initializer_list cannot be built from a vector whose length is known only at run time, so
  // each count is spelled out. A case with more than three arguments would silently lose the rest,
  // so a longer one needs a new branch here.
  switch (a.size()) {
    case 0:
      return BoundedPrintList(destination, size, format, {});
    case 1:
      return BoundedPrintList(destination, size, format, {a[0]});
    case 2:
      return BoundedPrintList(destination, size, format, {a[0], a[1]});
    default:
      return BoundedPrintList(destination, size, format, {a[0], a[1], a[2]});
  }
}

TEST(WideStringTest, BoundedPrint) {
  struct Case {
    const char* name;
    std::size_t size;
    const WCHAR* format;
    std::vector<FormatArgument> arguments;
    Outcome expected;
  };
  // Typed as a text pointer, so it selects the text constructor of FormatArgument and is printed
  // as "(null)".
  const WCHAR* const kNull = nullptr;
  // The literal 0 in the first case becomes a number, because int is an exact match and beats the
  // conversion to a pointer. INT_MIN cut to size 5 keeps the sign and three digits, "-214". The
  // bad conversion after "abcdef" must give E_INVALIDARG and an empty text even at size 3, since
  // the format is checked before anything is written.
  const Case cases[] = {
      {"text and number", 32, W("%s\\%d.lnk"), {W("Play"), 0}, {S_OK, Text(W("Play\\0.lnk"))}},
      {"most negative", 32, W("%d"), {INT_MIN}, {S_OK, Text(W("-2147483648"))}},
      {"most positive", 32, W("%d"), {INT_MAX}, {S_OK, Text(W("2147483647"))}},
      {"negative", 32, W("[%d]"), {-7}, {S_OK, Text(W("[-7]"))}},
      {"no leading zeros", 32, W("%d"), {100}, {S_OK, Text(W("100"))}},
      {"empty text", 32, W("[%s]"), {W("")}, {S_OK, Text(W("[]"))}},
      {"null text", 32, W("[%s]"), {kNull}, {S_OK, Text(W("[(null)]"))}},
      {"percent", 32, W("100%% %s"), {W("x")}, {S_OK, Text(W("100% x"))}},
      {"no conversions", 32, W("plain"), {}, {S_OK, Text(W("plain"))}},
      {"exact fit", 3, W("%d"), {-7}, {S_OK, Text(W("-7"))}},
      {"cut in the text",
       4,
       W("ab%s"),
       {W("cdef")},
       {STRSAFE_E_INSUFFICIENT_BUFFER, Text(W("abc"))}},
      {"cut in a number", 5, W("%d"), {INT_MIN}, {STRSAFE_E_INSUFFICIENT_BUFFER, Text(W("-214"))}},
      {"unknown conversion", 32, W("%x"), {7}, {E_INVALIDARG, Text()}},
      {"lone percent at the end", 32, W("50%"), {}, {E_INVALIDARG, Text()}},
      {"missing argument", 32, W("%s-%d"), {W("a")}, {E_INVALIDARG, Text()}},
      {"surplus argument", 32, W("%s"), {W("a"), 1}, {E_INVALIDARG, Text()}},
      {"number for text", 32, W("%s"), {1}, {E_INVALIDARG, Text()}},
      {"text for number", 32, W("%d"), {W("1")}, {E_INVALIDARG, Text()}},
      {"error found past the cut", 3, W("abcdef%x"), {1}, {E_INVALIDARG, Text()}},
      {"null format", 32, nullptr, {}, {E_INVALIDARG, Text()}},
      {"size 0", 0, W("%d"), {1}, {E_INVALIDARG, std::nullopt}},
      {"size above the limit", kTooLarge, W("%d"), {1}, {E_INVALIDARG, Text()}},
  };
  for (const Case& c : cases) {
    // Leaves at least one unit past a small stated size to catch an overrun, and caps the
    // allocation: 3 gives 8 units, 32 gives 33, and the size above the limit gives 40.
    const std::size_t units = std::clamp<std::size_t>(c.size + 1, 8, 40);
    // Old text in the buffer tells an emptied destination from one that was never touched.
    const std::vector<WCHAR> before = Destination(units, W("old"));
    std::vector<WCHAR> after = before;
    const HRESULT result = PrintWith(after.data(), c.size, c.format, c.arguments);
    ExpectOutcome(c.name, before, after, c.size, result, c.expected);
  }
  // Goes through the BoundedPrint template, which wraps its arguments itself; the table calls
  // BoundedPrintList directly.
  EXPECT_EQ(E_INVALIDARG, BoundedPrint(nullptr, 4, W("%d"), 1));
}

}  // namespace
