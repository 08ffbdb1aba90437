// What the process runs on and as: GetLocalTime, GetVersionExW,
// GetCurrentProcess, IsWow64Process, IsUserAnAdmin, and the languages
// (GetUserDefaultUILanguage and its kin: the machine's language).  The version is the one
// each edition's Windows reports to a program whose manifest names Vista and
// 7 (the tool's), with its last service pack; XP with WOW64 is XP x64 (5.2).
//
// Faults, by site (fault_site.h):
//   GetVersionExW, IsWow64Process: kFail returns FALSE with the code inside
//     an armed 0x8007xxxx result, else ERROR_GEN_FAILURE; kOutOfMemory
//     returns FALSE with ERROR_NOT_ENOUGH_MEMORY.
//   GetLocalTime, GetCurrentProcess, IsUserAnAdmin and the language calls
//   cannot fail: a fault
//     armed there is spent without effect.
//   kNoInterface is spent without effect everywhere.
#include <sys/time.h>

#include <ctime>
#include <string>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"
#include "standin/machine/machine.h"

namespace {

struct EditionVersion {
  DWORD major;
  DWORD minor;
  DWORD build;
  const char16_t* servicePack;
};

EditionVersion VersionOf(const standin::MachineSettings& settings) {
  switch (settings.edition) {
    case standin::Edition::kXp:
      return settings.wow64 ? EditionVersion{5, 2, 3790, u"Service Pack 2"}
                            : EditionVersion{5, 1, 2600, u"Service Pack 3"};
    case standin::Edition::kVista:
      return {6, 0, 6002, u"Service Pack 2"};
    case standin::Edition::kWin7:
      break;
    case standin::Edition::kWin10:
      // What Windows 8 and later tell a program whose manifest names no
      // later Windows than 7, as the tool's does.
      return {6, 2, 9200, u""};
  }
  return {6, 1, 7601, u"Service Pack 1"};
}

// The pseudo handle Windows hands out for the calling process.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

}  // namespace

void GetLocalTime(SYSTEMTIME* time) {
  standin::TakeNoFault("GetLocalTime");
  if (!time) return;
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  const std::time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  time->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
  time->wMilliseconds = static_cast<WORD>(now.tv_usec / 1000);
  if (standin::TraceEnabled()) standin::TraceCall("GetLocalTime", "", "");
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  BOOL result = FALSE;
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault("GetVersionExW")) {
    SetLastError(*fault);
  } else if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
    // Windows checks the size the caller states.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
  } else {
    const EditionVersion version = VersionOf(standin::ReadSettings());
    info->dwMajorVersion = version.major;
    info->dwMinorVersion = version.minor;
    info->dwBuildNumber = version.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::size_t i = 0;
    for (; version.servicePack[i] != 0; ++i) info->szCSDVersion[i] = version.servicePack[i];
    info->szCSDVersion[i] = 0;
    result = TRUE;
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("GetVersionExW", standin::TracePointer(info), result ? "TRUE" : "FALSE");
  }
  return result;
}

HANDLE GetCurrentProcess() {
  standin::TakeNoFault("GetCurrentProcess");
  return kCurrentProcess;
}

BOOL IsWow64Process(HANDLE process, BOOL* wow64) {
  BOOL result = FALSE;
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault("IsWow64Process")) {
    SetLastError(*fault);
  } else if (process != kCurrentProcess || !wow64) {
    SetLastError(process != kCurrentProcess ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
  } else {
    *wow64 = standin::ReadSettings().wow64 ? TRUE : FALSE;
    result = TRUE;
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("IsWow64Process", standin::TracePointer(process),
                       result ? (*wow64 ? "TRUE (WOW64)" : "TRUE") : "FALSE");
  }
  return result;
}

BOOL IsUserAnAdmin() {
  standin::TakeNoFault("IsUserAnAdmin");
  const BOOL result = standin::ReadSettings().elevated ? TRUE : FALSE;
  if (standin::TraceEnabled()) standin::TraceCall("IsUserAnAdmin", "", result ? "TRUE" : "FALSE");
  return result;
}

namespace {

LANGID MachineLanguage(const char* call) {
  standin::TakeNoFault(call);
  const LANGID language = standin::ReadSettings().language;
  if (standin::TraceEnabled()) standin::TraceCall(call, "", std::to_string(language));
  return language;
}

}  // namespace

LANGID GetUserDefaultUILanguage() { return MachineLanguage("GetUserDefaultUILanguage"); }
LANGID GetSystemDefaultUILanguage() { return MachineLanguage("GetSystemDefaultUILanguage"); }
LANGID GetUserDefaultLangID() { return MachineLanguage("GetUserDefaultLangID"); }
LANGID GetSystemDefaultLangID() { return MachineLanguage("GetSystemDefaultLangID"); }
LANGID GetThreadUILanguage() { return MachineLanguage("GetThreadUILanguage"); }
// The locale with the default sort: its ID is the language's.
LCID GetThreadLocale() { return MachineLanguage("GetThreadLocale"); }
