// The registry as the system uses it: the order subkeys enumerate in, the
// path forms create-or-open takes, name and value buffers that are too small,
// and values read back as they were stored.  The conformance program checks
// every row against the platform it runs on (the stand-in, or Wine).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace registry_cases {

// Subkeys created in this order ("ALPHA" opens "Alpha", which keeps the case
// it was created with)...
inline constexpr const WCHAR* kCreated[] = {W("beta"),   W("Alpha"),   W("ALPHA2"), W("gamma"),
                                            W("_under"), W("Zeta"),    W("alpha1"), W("ALPHA"),
                                            W("b"),      W("[bracket")};

// ...enumerate in this one: names compare in lower case, so "[" and "_" come
// before the letters.
inline constexpr const char* kEnumerated = "[bracket,_under,Alpha,alpha1,ALPHA2,b,beta,gamma,Zeta";

// Past the end, by one or by many, is ERROR_NO_MORE_ITEMS.
inline constexpr DWORD kPastTheEnd[] = {9, 1000, 0xFFFFFFFF};

struct PathCase {
  const WCHAR* path;  // followed by `repeated` units "n"
  std::size_t repeated;
  LONG result;                 // of RegCreateKeyExW below a key; when it fails, nothing is made
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

// A trailing or doubled backslash is taken as one; a leading one is refused.
// A name of 255 units is allowed, as Windows documents the limit; longer ones
// are not, below a new key either.
inline constexpr PathCase kPaths[] = {
    {W("Trailing\\"), 0, ERROR_SUCCESS},
    {W("Doubled\\\\Backslash"), 0, ERROR_SUCCESS},
    {W("\\Leading"), 0, ERROR_BAD_PATHNAME},
    {W(""), 255, ERROR_SUCCESS},
    {W(""), 257, ERROR_INVALID_PARAMETER},
    {W("A\\"), 256, ERROR_INVALID_PARAMETER, "takes a name of 256 units as well"},
};

inline std::basic_string<WCHAR> Path(const PathCase& row) {
  return std::basic_string<WCHAR>(row.path) + std::basic_string<WCHAR>(row.repeated, W('n'));
}

// The subkey RegEnumKeyW is asked for, and buffers for its name: the size
// counts the terminator.
inline constexpr const WCHAR* kSubkey = W("Seven77");

struct NameBufferCase {
  DWORD units;
  LONG result;
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

inline constexpr NameBufferCase kNameBuffers[] = {
    {0, ERROR_MORE_DATA},
    {7, ERROR_MORE_DATA},
    {8, ERROR_SUCCESS},
};

// A REG_SZ value, and buffers offered for it.
inline constexpr const WCHAR* kValueName = W("GDFBinaryPath");
inline constexpr const WCHAR* kValueText = W("C:\\Games\\Demo\\gdf.dll");

struct QueryCase {
  const char* what;
  bool withBuffer;
  bool fromSize;  // `offered` is added to the value's size
  int offered;
  LONG result;  // the size needed comes back either way
  bool copied;
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

inline constexpr QueryCase kQueries[] = {
    {"size only", false, false, 0, ERROR_SUCCESS, false},
    {"one byte short", true, true, -1, ERROR_MORE_DATA, false},
    {"two bytes short", true, true, -2, ERROR_MORE_DATA, false},
    {"nothing offered", true, false, 0, ERROR_MORE_DATA, false},
    {"exact", true, true, 0, ERROR_SUCCESS, true},
    {"the system's 520 bytes", true, false, 520, ERROR_SUCCESS, true},
};

// The bytes of a UTF-16 text, with its terminator or without.
inline std::string TextBytes(const WCHAR* text, bool terminated = true) {
  std::size_t units = 0;
  while (text[units]) ++units;
  return std::string(reinterpret_cast<const char*>(text),
                     (units + (terminated ? 1 : 0)) * sizeof(WCHAR));
}

// The filler of the buffers values are read into.
inline constexpr unsigned char kFiller = 0xAB;

struct StoredValue {
  const WCHAR* name;  // nullptr: the key's default value, read back as ""
  DWORD type;
  std::string bytes;
  std::string read;            // what a buffer of 64 bytes receives, up to the size + 2
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

// Values are stored as passed; one of a string type stored without a
// terminator gets one behind its data when read into a larger buffer, though
// the size stays that of the data.  Built once.
inline const std::vector<StoredValue>& StoredValues() {
  static const std::vector<StoredValue> rows = [] {
    const DWORD number = 0x12345678;
    const std::string dword(reinterpret_cast<const char*>(&number), sizeof number);
    const std::string filler(2, static_cast<char>(kFiller));
    const std::string terminator(2, '\0');
    return std::vector<StoredValue>{
        {W("Count"), REG_DWORD, dword, dword + filler},
        {W("Path"), REG_SZ, TextBytes(W("C:\\x")), TextBytes(W("C:\\x")) + filler},
        {W("Short"), REG_SZ, TextBytes(W("abc"), false), TextBytes(W("abc"), false) + terminator},
        {W("List"), REG_MULTI_SZ, TextBytes(W("ab"), false),
         TextBytes(W("ab"), false) + terminator},
        {W("Expand"), REG_EXPAND_SZ, TextBytes(W("ab"), false),
         TextBytes(W("ab"), false) + terminator},
        {W("Blob"), REG_BINARY, TextBytes(W("ab"), false), TextBytes(W("ab"), false) + filler},
        {W("Odd"), REG_SZ, std::string("a\0b", 3), std::string("a\0b\0\0", 5)},
        {W("Empty"), REG_BINARY, "", filler},
        {nullptr, REG_SZ, TextBytes(W("default")), TextBytes(W("default")) + filler},
    };
  }();
  return rows;
}

// The bytes to pass for a row: its data, then a unit that is not null.
// Windows takes a null unit right behind string data for the terminator the
// caller forgot to count, and stores it too (Wine does the same); the rows
// store exactly what they count.
inline std::string Passed(const StoredValue& row) { return row.bytes + std::string("X\0Y\0", 4); }

}  // namespace registry_cases
