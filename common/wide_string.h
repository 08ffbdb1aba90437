// Bounded operations on UTF-16 text in fixed buffers, the same on every
// target.  Sizes count 16-bit units including the terminator.
//
// Each operation returns S_OK; E_INVALIDARG for a destination size of 0 or
// above kMaxBoundedSize, or a string that is not terminated within its bound;
// STRSAFE_E_INSUFFICIENT_BUFFER when the result had to be cut.  None writes
// past the destination, and each leaves it terminated whenever its size is
// valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/win32.h"

constexpr std::size_t kMaxBoundedSize = 2147483647;

// Copies `source`; a cut keeps its first destinationSize - 1 units.
HRESULT BoundedCopy(WCHAR* destination, std::size_t destinationSize, const WCHAR* source);

// Measures `text`, which must be terminated within `bound` units.  On failure
// *length is 0.
HRESULT BoundedLength(const WCHAR* text, std::size_t bound, std::size_t* length);

// Appends `source` to the terminated text in `destination`; a cut keeps what
// fits of `source` (possibly nothing).
HRESULT BoundedAppend(WCHAR* destination, std::size_t destinationSize, const WCHAR* source);

// One argument of a formatted print: "%s" takes a UTF-16 string, "%d" a
// signed 32-bit integer.
struct FormatArgument {
  FormatArgument(const WCHAR* value) : text(value), isText(true) {}     // NOLINT
  FormatArgument(std::int32_t value) : number(value), isText(false) {}  // NOLINT

  const WCHAR* text = nullptr;
  std::int32_t number = 0;
  bool isText;
};

// Formats `format` with "%s" and "%d" conversions ("%%" writes "%").  Any
// other conversion, a missing argument or one of the wrong kind gives
// E_INVALIDARG with the destination emptied.  A cut keeps the first
// destinationSize - 1 units.
HRESULT BoundedPrintList(WCHAR* destination, std::size_t destinationSize, const WCHAR* format,
                         std::initializer_list<FormatArgument> arguments);

template <typename... Arguments>
HRESULT BoundedPrint(WCHAR* destination, std::size_t destinationSize, const WCHAR* format,
                     Arguments... arguments) {
  return BoundedPrintList(destination, destinationSize, format, {FormatArgument(arguments)...});
}
