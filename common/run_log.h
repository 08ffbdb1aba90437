// The run log that "-log FILE" asks for: a header per run (time, version,
// command line, Windows, process, rights, current directory), then one line
// per step the tool takes, each result with the system's text for it, and
// the exit status.  The system calls it at its decision points; it never
// changes what the tool does.  The log is off until OpenRunLog succeeds:
// then every call below returns at once, having formatted nothing.  A file
// that cannot be opened or written turns it off without a word.
//
// This unit keeps the one piece of state of the run outside its functions'
// arguments: the open log file.  The encoding is UTF-16LE with a byte order
// mark for a new or empty file; appending to an existing file keeps its
// encoding (UTF-16LE after that mark, UTF-8 otherwise).
#pragma once

#include <initializer_list>

#include "common/wide_string.h"
#include "platform/win32.h"

// Opens `path` for appending, creating it when missing, and writes the run's
// header.  Only a disk file is taken: a folder, a device (CON, NUL, a serial
// port), a pipe or a FIFO leaves the log off.  A log already open is closed
// first.
void OpenRunLog(const WCHAR* path);

// Writes the exit status and closes the log (when one is open).
void CloseRunLog(int exitStatus);

// Whether a log is open.
bool RunLogIsOn();

// The lines.  `format` takes "%s" and "%d" as BoundedPrint does.
void LogStepList(const WCHAR* format, std::initializer_list<FormatArgument> arguments);
void LogResultList(HRESULT result, const WCHAR* format,
                   std::initializer_list<FormatArgument> arguments);

// One step: "<format>".
template <typename... Arguments>
void LogStep(const WCHAR* format, Arguments... arguments) {
  if (RunLogIsOn()) LogStepList(format, {FormatArgument(arguments)...});
}

// One step with its result: "<format>: 0x80070005 Access is denied."
template <typename... Arguments>
void LogResult(HRESULT result, const WCHAR* format, Arguments... arguments) {
  if (RunLogIsOn()) LogResultList(result, format, {FormatArgument(arguments)...});
}

// A failed Win32 call, with the thread's last error as its result.  The last
// error is read only while the log is on, and stays as it was.
template <typename... Arguments>
void LogLastError(const WCHAR* format, Arguments... arguments) {
  if (RunLogIsOn()) {
    LogResultList(HRESULT_FROM_WIN32(GetLastError()), format, {FormatArgument(arguments)...});
  }
}

// The game's instance ID and where it was found: "instance ID {...}: <where>".
void LogInstanceId(const GUID& instanceId, const WCHAR* where);
