// How StringFromGUID2 writes a GUID: its text, and what buffers of a few sizes
// get.  The conformance program checks every row against the platform it runs
// on (the stand-in, or Wine).
#pragma once

#include "platform/win32.h"

namespace guid_text_cases {

inline constexpr GUID kGuid = {
    0xF7F1ED05, 0x9F6D, 0x47A2, {0xAA, 0xAE, 0x29, 0xD3, 0x17, 0xC6, 0xF0, 0x66}};
inline constexpr const WCHAR* kText = W("{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}");

struct SizeCase {
  int units;                   // offered
  int returned;                // units written with the terminator; 0: too small
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

inline constexpr SizeCase kSizes[] = {
    {38, 0},
    {39, 39},
    {64, 39},
};

}  // namespace guid_text_cases
