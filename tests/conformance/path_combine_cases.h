// How PathCombineW joins a folder and a file name, then removes "." and ".."
// components, within MAX_PATH units: one row per pair, with the path Windows
// gives.  The conformance program checks every row against the platform it
// runs on (the stand-in, or Wine).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace path_combine_cases {

struct Case {
  const WCHAR* directory;
  const WCHAR* file;
  const WCHAR* expected;       // nullptr: the call fails and leaves an empty string
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
  // Why Wine gets the row wrong in some runs only (seen under Wine 10 first,
  // then under Wine 8 too): not checked under Wine.
  const char* unsteadyUnderWine = nullptr;
};

inline constexpr Case kJoins[] = {
    {W("C:\\Games"), W("setup.exe"), W("C:\\Games\\setup.exe")},
    {W("C:\\Games\\"), W("setup.exe"), W("C:\\Games\\setup.exe")},
    {W("C:\\Games\\\\"), W("setup.exe"), W("C:\\Games\\\\setup.exe")},
    {W("C:"), W("One\\Two\\Three"), W("C:\\One\\Two\\Three")},
    {W("C:\\"), W("x"), W("C:\\x")},
    {W("C:\\Games"), W("Sub\\Dir\\"), W("C:\\Games\\Sub\\Dir\\")},
    {W("relative\\dir"), W("f.txt"), W("relative\\dir\\f.txt")},
    {W("\\\\server\\share"), W("f"), W("\\\\server\\share\\f")},
    {W("C:\\\x00C9t\x00E9"), W("\xD83C\xDFAE.exe"), W("C:\\\x00C9t\x00E9\\\xD83C\xDFAE.exe")},
    {W("C:/Games"), W("a/b"), W("C:/Games\\a/b")},
};

// A file that is a path of its own.
inline constexpr Case kAbsoluteFiles[] = {
    {W("C:\\Games"), W("D:\\Other\\x.exe"), W("D:\\Other\\x.exe")},
    {W("C:\\Games"), W("\\\\server\\share\\x"), W("\\\\server\\share\\x")},
    {W("C:\\Games\\Sub"), W("\\x.exe"), W("C:\\x.exe")},
    {W("\\\\server\\share\\dir"), W("\\x"), W("\\\\server\\share\\x")},
    {W("\\\\srv\\sh\\dir"), W("\\x"), W("\\\\srv\\sh\\x")},
    {W("\\\\srv\\sh\\"), W("\\x"), W("\\\\srv\\sh\\x")},
    {W("C:"), W("\\x"), W("C:\\x")},
    {W("C:rel"), W("\\x"), W("C:\\x")},
    {W("\\a\\b"), W("\\x"), W("\\x")},
    {W("relative\\dir"), W("\\x\\y"), W("x\\y")},  // no root: the backslash goes
    {W("C:\\a\\b"), W("\\"), W("C:\\")},
    {W("C:\\a\\b"), W("\\..\\x"), W("C:\\x")},
    {W("C:\\a"), W("\\\\"), W("\\\\")},
    {W("C:\\Games"), W("D:x"), W("D:x")},  // any "X:" stands alone
    {W("C:\\Games"), W("D:"), W("D:\\")},
    {W("C:\\Games"), W("/x"), W("C:\\Games\\/x")},  // a slash is no root
    {W("C:\\Games"), W("D:\\a\\..\\b"), W("D:\\b")},
};

inline constexpr Case kDots[] = {
    {W("C:\\Games\\Sub"), W("..\\x"), W("C:\\Games\\x")},
    {W("C:\\Games\\Sub"), W("..\\..\\x"), W("C:\\x")},
    {W("C:\\Games\\Sub"), W("..\\..\\..\\..\\x"), W("C:\\x")},
    {W("C:\\Games"), W(".\\x"), W("C:\\Games\\x")},
    {W("C:\\Games"), W(".."), W("C:\\")},
    {W("C:\\Games\\Sub"), W(".."), W("C:\\Games")},
    {W("C:\\Games\\.."), W(""), W("C:\\")},
    {W("C:\\Games\\.."), W("x"), W("C:\\x")},
    {W("C:\\a\\.\\b\\..\\c"), W("d"), W("C:\\a\\c\\d")},
    {W("C:\\a"), W("b\\.\\"), W("C:\\a\\b\\")},
    {W("C:\\a"), W("b\\..\\"), W("C:\\a\\")},
    {W("C:\\a"), W(".\\.\\b\\.\\..\\c"), W("C:\\a\\c")},
    {W("C:\\a.\\b"), W("..\\..\\c"), W("C:\\c")},
    {W("C:\\a"), W("b..\\.c\\ ..\\d"), W("C:\\a\\b..\\.c\\ ..\\d")},
    // Only ".." itself climbs; a name that starts with ".." is a name.
    {W("C:\\a"), W("...\\..b\\x"), W("C:\\a\\...\\..b\\x"),
     "takes any component that starts with \"..\" for \"..\""},
    {W("C:\\"), W(".."), W("C:\\")},
    {W("C:"), W(".."), W("C:\\")},
    // "/" is no separator here.
    {W("C:\\a"), W("b/../c"), W("C:\\a\\b/../c")},
    // An empty component between two backslashes is a component.
    {W("C:\\a\\\\b"), W("..\\c"), W("C:\\a\\\\c")},
    {W("C:\\a\\\\"), W("..\\c"), W("C:\\a\\c")},
    // A final "." stays; a final ".." goes with the component before it.
    {W("C:\\Games"), W("."), W("C:\\Games\\.")},
    {W("C:\\a"), W("b\\."), W("C:\\a\\b\\.")},
    {W("C:\\a"), W("b\\..\\."), W("C:\\a\\.")},
    // A network path keeps its server name.
    {W("\\\\server\\share"), W("..\\..\\x"), W("\\\\server\\x")},
    {W("\\\\server\\share\\a"), W(".\\..\\x"), W("\\\\server\\share\\x")},
    // Relative paths: a leading ".." stays; climbing back over the first
    // component leaves a rooted path, the root alone when nothing else
    // remains.
    {W(".."), W("x"), W("..\\x")},
    {W("."), W("x"), W("x")},
    {W("a\\b"), W("..\\c"), W("a\\c")},
    {W("a"), W("..\\b"), W("\\b")},
    {W("a"), W(".."), W("\\"), "leaves the text unterminated when only the root remains"},
    {W(".."), W(".."), W("\\"), nullptr,
     "leaves the text unterminated when only the root remains, in some runs"},
    {W("a"), W("..\\..\\x"), W("\\x")},
    {W("\\a"), W("..\\..\\x"), W("\\x")},
};

inline constexpr Case kEmptyAndNull[] = {
    {W("C:\\Games"), W(""), W("C:\\Games")},
    {W("C:\\Games\\"), W(""), W("C:\\Games\\")},
    {W("C:\\Games"), nullptr, W("C:\\Games")},
    {W(""), W("x.exe"), W("x.exe")},
    {nullptr, W("x.exe"), W("x.exe")},
    {nullptr, W("C:\\a\\..\\b"), W("C:\\b")},
    {W(""), W(""), W("\\")},
    {W(""), nullptr, W("\\")},
    {nullptr, W(""), W("\\")},
    {nullptr, nullptr, nullptr},
};

using Text = std::basic_string<WCHAR>;

// A path of exactly `length` units: "C:\" followed by "a\" components.
inline Text LongPath(std::size_t length) {
  Text path = W("C:\\");
  while (path.size() < length) path += path.size() % 2 == 1 ? W('a') : W('\\');
  if (path.back() == W('\\')) path.back() = W('b');
  return path;
}

// The joined text must fit in MAX_PATH units with its terminator (259
// characters), whatever canonicalizing would leave of it.  A part used on its
// own is cut to 259 characters instead.  The rows are built once, from paths
// of exact lengths.
inline const std::vector<Case>& TooLong() {
  static const Text dir255 = LongPath(255);
  static const Text dir256 = LongPath(256);
  static const Text dir257 = LongPath(257) + W("\\");
  static const Text dir300 = LongPath(300);
  static const Text fit = dir255 + W("\\xyz");
  static const Text fitWithSeparator = dir257 + W("x");
  static const Text long300 = LongPath(300);
  static const Text cut259 = long300.substr(0, 259);
  static const Text relative300 = LongPath(300).substr(3);
  static const Text rooted300 = W("\\") + relative300;
  static const std::vector<Case> rows = {
      {dir255.c_str(), W("xyz"), fit.c_str()},
      {dir256.c_str(), W("xyz"), nullptr},
      {dir257.c_str(), W("x"), fitWithSeparator.c_str()},
      {dir300.c_str(), W("x"), nullptr},
      {dir255.c_str(), W("..\\..\\x"), nullptr},
      {W("C:\\x"), relative300.c_str(), nullptr},
      {W("C:\\x"), rooted300.c_str(), nullptr},
      {dir300.c_str(), W("\\x"), W("C:\\x")},  // only the root is used
      {dir300.c_str(), W(""), cut259.c_str()},
      {nullptr, long300.c_str(), cut259.c_str()},
      {W("C:\\x"), long300.c_str(), cut259.c_str()},
  };
  return rows;
}

}  // namespace path_combine_cases
