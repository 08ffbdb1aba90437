// QUORVANE_TRACE=<file>: one line per platform call (name, arguments, result),
// appended to the file, as Wine's debug channels report calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32.h"

namespace standin {

// QUORVANE_TRACE is read once; SetTraceFile switches the file for this
// process from then on (an empty name turns tracing off).
bool TraceEnabled();
std::string TraceFile();
void SetTraceFile(const std::string& file);
void TraceCall(std::string_view function, std::string_view arguments, std::string_view result);

// Traces a call that returns an HRESULT, its result in hexadecimal, and
// returns that result: `return TracedHresult("IFoo::Bar", TraceText(name), result);`
HRESULT TracedHresult(std::string_view function, std::string_view arguments, HRESULT result);

// Formatting helpers for trace arguments.  They give an empty string while
// tracing is off, so that the arguments of a call nobody traces cost nothing.
std::string TraceText(const WCHAR* text);   // L"..." with escapes, or NULL
std::string TraceHex(std::uint32_t value);  // 0x80004005
std::string TracePointer(const void* pointer);
std::string TraceGuid(const GUID& guid);

}  // namespace standin
