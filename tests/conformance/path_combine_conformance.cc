// PathCombineW: joining a folder and a file name, then removing "." and ".."
// components, within MAX_PATH units.
#include <initializer_list>
#include <string>

#include "tests/conformance/conformance.h"

namespace {

struct CombineCase {
  int line;
  const WCHAR* directory;
  const WCHAR* file;
  const WCHAR* expected;  // NULL: the call fails and leaves an empty string
};

void ExpectCombine(const CombineCase& c) {
  WCHAR destination[MAX_PATH];
  for (WCHAR& unit : destination) unit = W('#');
  LPWSTR result = PathCombineW(destination, c.directory, c.file);
  if (c.expected) {
    ok(result == destination, "line %d: [%s] + [%s] failed\n", c.line,
       conformance::Narrow(c.directory).c_str(), conformance::Narrow(c.file).c_str());
    if (result == destination) {
      ok(conformance::SameText(destination, c.expected), "line %d: [%s] + [%s] gave [%s], expected [%s]\n",
         c.line, conformance::Narrow(c.directory).c_str(), conformance::Narrow(c.file).c_str(),
         conformance::Narrow(destination).c_str(), conformance::Narrow(c.expected).c_str());
    }
  } else {
    ok(result == nullptr, "line %d: [%s] + [%s] gave [%s], expected NULL\n", c.line,
       conformance::Narrow(c.directory).c_str(), conformance::Narrow(c.file).c_str(),
       result ? conformance::Narrow(destination).c_str() : "");
    ok(destination[0] == 0, "line %d: destination not emptied: [%s]\n", c.line,
       conformance::Narrow(destination, 8).c_str());
  }
}

void ExpectAll(std::initializer_list<CombineCase> cases) {
  for (const CombineCase& c : cases) ExpectCombine(c);
}

// A path of exactly `length` units: "C:\" followed by "a\" components.
std::u16string LongPath(std::size_t length) {
  std::u16string path = u"C:\\";
  while (path.size() < length) path += path.size() % 2 == 1 ? u'a' : u'\\';
  if (path.back() == u'\\') path.back() = u'b';
  return path;
}

// UTF-16 text as WCHAR (the same units on both targets).
std::basic_string<WCHAR> Wide(const std::u16string& text) {
  return std::basic_string<WCHAR>(text.begin(), text.end());
}

}  // namespace

CONFORMANCE_TEST(path_combine_join) {
  ExpectAll({
      {__LINE__, W("C:\\Games"), W("setup.exe"), W("C:\\Games\\setup.exe")},
      {__LINE__, W("C:\\Games\\"), W("setup.exe"), W("C:\\Games\\setup.exe")},
      {__LINE__, W("C:\\Games\\\\"), W("setup.exe"), W("C:\\Games\\\\setup.exe")},
      {__LINE__, W("C:"), W("One\\Two\\Three"), W("C:\\One\\Two\\Three")},
      {__LINE__, W("C:\\"), W("x"), W("C:\\x")},
      {__LINE__, W("C:\\Games"), W("Sub\\Dir\\"), W("C:\\Games\\Sub\\Dir\\")},
      {__LINE__, W("relative\\dir"), W("f.txt"), W("relative\\dir\\f.txt")},
      {__LINE__, W("\\\\server\\share"), W("f"), W("\\\\server\\share\\f")},
      {__LINE__, W("C:\\\x00C9t\x00E9"), W("\xD83C\xDFAE.exe"), W("C:\\\x00C9t\x00E9\\\xD83C\xDFAE.exe")},
      {__LINE__, W("C:/Games"), W("a/b"), W("C:/Games\\a/b")},
  });
}

CONFORMANCE_TEST(path_combine_absolute_file) {
  ExpectAll({
      {__LINE__, W("C:\\Games"), W("D:\\Other\\x.exe"), W("D:\\Other\\x.exe")},
      {__LINE__, W("C:\\Games"), W("\\\\server\\share\\x"), W("\\\\server\\share\\x")},
      {__LINE__, W("C:\\Games\\Sub"), W("\\x.exe"), W("C:\\x.exe")},
      {__LINE__, W("\\\\server\\share\\dir"), W("\\x"), W("\\\\server\\share\\x")},
      {__LINE__, W("\\\\srv\\sh\\dir"), W("\\x"), W("\\\\srv\\sh\\x")},
      {__LINE__, W("\\\\srv\\sh\\"), W("\\x"), W("\\\\srv\\sh\\x")},
      {__LINE__, W("C:"), W("\\x"), W("C:\\x")},
      {__LINE__, W("C:rel"), W("\\x"), W("C:\\x")},
      {__LINE__, W("\\a\\b"), W("\\x"), W("\\x")},
      {__LINE__, W("relative\\dir"), W("\\x\\y"), W("x\\y")},  // no root: the backslash goes
      {__LINE__, W("C:\\a\\b"), W("\\"), W("C:\\")},
      {__LINE__, W("C:\\a\\b"), W("\\..\\x"), W("C:\\x")},
      {__LINE__, W("C:\\a"), W("\\\\"), W("\\\\")},
      {__LINE__, W("C:\\Games"), W("D:x"), W("D:x")},  // any "X:" stands alone
      {__LINE__, W("C:\\Games"), W("D:"), W("D:\\")},
      {__LINE__, W("C:\\Games"), W("/x"), W("C:\\Games\\/x")},  // a slash is no root
      {__LINE__, W("C:\\Games"), W("D:\\a\\..\\b"), W("D:\\b")},
  });
}

CONFORMANCE_TEST(path_combine_dots) {
  ExpectAll({
      {__LINE__, W("C:\\Games\\Sub"), W("..\\x"), W("C:\\Games\\x")},
      {__LINE__, W("C:\\Games\\Sub"), W("..\\..\\x"), W("C:\\x")},
      {__LINE__, W("C:\\Games\\Sub"), W("..\\..\\..\\..\\x"), W("C:\\x")},
      {__LINE__, W("C:\\Games"), W(".\\x"), W("C:\\Games\\x")},
      {__LINE__, W("C:\\Games"), W(".."), W("C:\\")},
      {__LINE__, W("C:\\Games\\Sub"), W(".."), W("C:\\Games")},
      {__LINE__, W("C:\\Games\\.."), W(""), W("C:\\")},
      {__LINE__, W("C:\\Games\\.."), W("x"), W("C:\\x")},
      {__LINE__, W("C:\\a\\.\\b\\..\\c"), W("d"), W("C:\\a\\c\\d")},
      {__LINE__, W("C:\\a"), W("b\\.\\"), W("C:\\a\\b\\")},
      {__LINE__, W("C:\\a"), W("b\\..\\"), W("C:\\a\\")},
      {__LINE__, W("C:\\a"), W(".\\.\\b\\.\\..\\c"), W("C:\\a\\c")},
      {__LINE__, W("C:\\a.\\b"), W("..\\..\\c"), W("C:\\c")},
      {__LINE__, W("C:\\a"), W("b..\\.c\\ ..\\d"), W("C:\\a\\b..\\.c\\ ..\\d")},
      {__LINE__, W("C:\\"), W(".."), W("C:\\")},
      {__LINE__, W("C:"), W(".."), W("C:\\")},
      // "/" is no separator here.
      {__LINE__, W("C:\\a"), W("b/../c"), W("C:\\a\\b/../c")},
      // An empty component between two backslashes is a component.
      {__LINE__, W("C:\\a\\\\b"), W("..\\c"), W("C:\\a\\\\c")},
      {__LINE__, W("C:\\a\\\\"), W("..\\c"), W("C:\\a\\c")},
      // A final "." stays; a final ".." goes with the component before it.
      {__LINE__, W("C:\\Games"), W("."), W("C:\\Games\\.")},
      {__LINE__, W("C:\\a"), W("b\\."), W("C:\\a\\b\\.")},
      {__LINE__, W("C:\\a"), W("b\\..\\."), W("C:\\a\\.")},
      // A network path keeps its server name.
      {__LINE__, W("\\\\server\\share"), W("..\\..\\x"), W("\\\\server\\x")},
      {__LINE__, W("\\\\server\\share\\a"), W(".\\..\\x"), W("\\\\server\\share\\x")},
      // Relative paths: a leading ".." stays; climbing back over the first
      // component leaves a rooted path.  (Wine 8 leaves the text unterminated
      // when nothing but that root remains, "a" + "..": not pinned here.)
      {__LINE__, W(".."), W("x"), W("..\\x")},
      {__LINE__, W("."), W("x"), W("x")},
      {__LINE__, W("a\\b"), W("..\\c"), W("a\\c")},
      {__LINE__, W("a"), W("..\\b"), W("\\b")},
      {__LINE__, W("a"), W("..\\..\\x"), W("\\x")},
      {__LINE__, W("\\a"), W("..\\..\\x"), W("\\x")},
  });
}

CONFORMANCE_TEST(path_combine_empty_and_null) {
  ExpectAll({
      {__LINE__, W("C:\\Games"), W(""), W("C:\\Games")},
      {__LINE__, W("C:\\Games\\"), W(""), W("C:\\Games\\")},
      {__LINE__, W("C:\\Games"), nullptr, W("C:\\Games")},
      {__LINE__, W(""), W("x.exe"), W("x.exe")},
      {__LINE__, nullptr, W("x.exe"), W("x.exe")},
      {__LINE__, nullptr, W("C:\\a\\..\\b"), W("C:\\b")},
      {__LINE__, W(""), W(""), W("\\")},
      {__LINE__, W(""), nullptr, W("\\")},
      {__LINE__, nullptr, W(""), W("\\")},
      {__LINE__, nullptr, nullptr, nullptr},
  });
  ok(PathCombineW(nullptr, W("C:\\a"), W("b")) == nullptr, "NULL destination\n");
}

CONFORMANCE_TEST(path_combine_too_long) {
  // The joined text must fit in MAX_PATH units with its terminator (259
  // characters), whatever canonicalizing would leave of it.  A part used on
  // its own is cut to 259 characters instead.
  const std::basic_string<WCHAR> dir255 = Wide(LongPath(255));
  const std::basic_string<WCHAR> dir256 = Wide(LongPath(256));
  const std::basic_string<WCHAR> dir257 = Wide(LongPath(257)) + W("\\");
  const std::basic_string<WCHAR> dir300 = Wide(LongPath(300));
  const std::basic_string<WCHAR> fit = dir255 + W("\\xyz");
  const std::basic_string<WCHAR> fitWithSeparator = dir257 + W("x");
  const std::basic_string<WCHAR> long300 = Wide(LongPath(300));
  const std::basic_string<WCHAR> cut259 = long300.substr(0, 259);
  const std::basic_string<WCHAR> relative300 = Wide(LongPath(300).substr(3));
  const std::basic_string<WCHAR> rooted300 = W("\\") + relative300;
  ExpectAll({
      {__LINE__, dir255.c_str(), W("xyz"), fit.c_str()},
      {__LINE__, dir256.c_str(), W("xyz"), nullptr},
      {__LINE__, dir257.c_str(), W("x"), fitWithSeparator.c_str()},
      {__LINE__, dir300.c_str(), W("x"), nullptr},
      {__LINE__, dir255.c_str(), W("..\\..\\x"), nullptr},
      {__LINE__, W("C:\\x"), relative300.c_str(), nullptr},
      {__LINE__, W("C:\\x"), rooted300.c_str(), nullptr},
      {__LINE__, dir300.c_str(), W("\\x"), W("C:\\x")},  // only the root is used
      {__LINE__, dir300.c_str(), W(""), cut259.c_str()},
      {__LINE__, nullptr, long300.c_str(), cut259.c_str()},
      {__LINE__, W("C:\\x"), long300.c_str(), cut259.c_str()},
  });
}
