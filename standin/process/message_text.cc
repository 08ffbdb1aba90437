// FormatMessageW for the system's own messages (FORMAT_MESSAGE_FROM_SYSTEM):
// the text of each error code and COM result the tool can meet, in the
// words of its documented meaning, ended by "\r\n" as Windows ends them.
// A code without a message fails with ERROR_MR_MID_NOT_FOUND, as Windows
// fails for one outside its message table (WMI's results among them: their
// texts live in WMI's own module, not the system's table).
//
// Faults, by site (fault_site.h):
//   FormatMessageW: kFail returns 0 with the code inside an armed 0x8007xxxx
//     result, else ERROR_GEN_FAILURE; kOutOfMemory returns 0 with
//     ERROR_NOT_ENOUGH_MEMORY.  kNoInterface is spent without effect.
#include <string>
#include <string_view>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"

namespace {

struct Message {
  DWORD code;
  std::u16string_view text;
};

// Win32 error codes first, then COM's and the structured storage's results.
constexpr Message kMessages[] = {
    {0, u"The operation completed successfully."},
    {1, u"Incorrect function."},
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {5, u"Access is denied."},
    {6, u"The handle is invalid."},
    {8, u"Not enough memory resources are available to process this command."},
    {11, u"An attempt was made to load a program with an incorrect format."},
    {13, u"The data is invalid."},
    {14, u"Not enough memory resources are available to complete this operation."},
    {31, u"A device attached to the system is not functioning."},
    {87, u"The parameter is incorrect."},
    {112, u"There is not enough space on the disk."},
    {122, u"The data area passed to a system call is too small."},
    {123, u"The filename, directory name, or volume label syntax is incorrect."},
    {126, u"The specified module could not be found."},
    {183, u"Cannot create a file when that file already exists."},
    {193, u"%1 is not a valid Win32 application."},
    {206, u"The filename or extension is too long."},
    {234, u"More data is available."},
    {259, u"No more data is available."},
    {317,
     u"The system cannot find message text for message number 0x%1 in the message file for "
     u"%2."},
    {1812, u"The specified image file did not contain a resource section."},
    {1813, u"The specified resource type cannot be found in the image file."},
    {1814, u"The specified resource name cannot be found in the image file."},
    {0x80004001u, u"Not implemented"},
    {0x80004002u, u"No such interface supported"},
    {0x80004003u, u"Invalid pointer"},
    {0x80004004u, u"Operation aborted"},
    {0x80004005u, u"Unspecified error"},
    {0x8000FFFFu, u"Catastrophic failure"},
    {0x80010106u, u"Cannot change thread mode after it is set."},
    {0x80030001u, u"Unable to perform requested operation."},
    {0x80030070u, u"There is insufficient disk space to complete operation."},
    {0x80040110u, u"Class does not support aggregation (or class object is remote)"},
    {0x80040154u, u"Class not registered"},
    {0x800401F0u, u"CoInitialize has not been called."},
    {0x800401F3u, u"Invalid class string"},
};

}  // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list* arguments) {
  DWORD result = 0;
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault("FormatMessageW")) {
    SetLastError(*fault);
  } else if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
    // Only the system's own table is kept here, and only into the caller's
    // buffer.
    SetLastError(ERROR_INVALID_PARAMETER);
  } else {
    const Message* found = nullptr;
    for (const Message& message : kMessages) {
      if (message.code == messageId) found = &message;
    }
    if (!found) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
    } else if (found->text.size() + 3 > size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
    } else {
      // Inserts stay as written: the caller asks for them to be ignored, or
      // passes none.
      std::size_t at = 0;
      for (char16_t unit : found->text) buffer[at++] = unit;
      buffer[at++] = u'\r';
      buffer[at++] = u'\n';
      buffer[at] = 0;
      result = static_cast<DWORD>(at);
    }
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("FormatMessageW",
                       standin::TraceHex(flags) + ", " + standin::TracePointer(source) + ", " +
                           standin::TraceHex(messageId) + ", " + std::to_string(languageId) + ", " +
                           standin::TracePointer(buffer) + ", " + std::to_string(size) + ", " +
                           standin::TracePointer(arguments),
                       std::to_string(result));
  }
  return result;
}
