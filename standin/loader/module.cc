// Modules and their resources.  A module is the whole file read into memory
// and checked as a PE image; the handle owns the bytes.  Module code never
// runs: every load, LoadLibraryW's included, is a load as data only, so 32-
// and 64-bit modules of any machine load alike.
//
// Faults, by site (fault_site.h): kFail and kOutOfMemory make the call fail
// with the code inside an armed 0x8007xxxx result, ERROR_NOT_ENOUGH_MEMORY
// for kOutOfMemory, else the call's own failure code:
//   LoadLibraryW, LoadLibraryExW: NULL, ERROR_MOD_NOT_FOUND.
//   FreeLibrary: FALSE, ERROR_INVALID_HANDLE; the module stays loaded.
//   FindResourceW, FindResourceExW: NULL, ERROR_RESOURCE_NAME_NOT_FOUND.
//   LoadResource: NULL, ERROR_RESOURCE_DATA_NOT_FOUND.
//   LockResource: NULL, ERROR_INVALID_HANDLE.
//   SizeofResource: 0, ERROR_RESOURCE_DATA_NOT_FOUND.
// None hands out an object, so kNoInterface is spent without effect.
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/files/file_path.h"
#include "standin/files/host_files.h"
#include "standin/loader/module_count.h"
#include "standin/loader/pe_image.h"
#include "standin/machine/machine.h"

struct HINSTANCE__ {
  std::string bytes;
  standin::PeImage image;
};

namespace {

constexpr std::uint64_t kMaxModuleSize = 256u << 20;

std::mutex g_mutex;
std::set<HMODULE>& Modules() {
  static std::set<HMODULE> modules;
  return modules;
}

bool IsSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

// A file name without an extension is looked for with ".dll" first; a
// trailing "." asks for the name exactly as it is (in a "\\?\" path, which
// is taken as written, the dot is part of the name).
std::u16string WithDefaultExtension(std::u16string path) {
  std::size_t base = path.size();
  while (base > 0 && !IsSeparator(path[base - 1])) --base;
  const std::u16string_view file = std::u16string_view(path).substr(base);
  if (!file.empty() && file.back() == u'.') {
    if (!path.starts_with(u"\\\\?\\")) path.pop_back();
  } else if (!file.empty() && file.find(u'.') == std::u16string_view::npos) {
    path += u".dll";
  }
  return path;
}

// Reads the module file that `path` names; on failure returns the Win32
// error.  Whatever is not a regular file (a FIFO, a device) is refused
// without waiting on it.
DWORD ReadModuleFile(std::u16string_view path, DWORD notFound, std::string* bytes) {
  standin::ResolvedFilePath file;
  // A name Windows refuses, or a device, is a module that is not there.
  if (standin::ResolveFilePath(path, &file) != ERROR_SUCCESS) return notFound;
  switch (standin::ReadRegularFile(file.host, kMaxModuleSize, bytes)) {
    case 0:
      return ERROR_SUCCESS;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENODEV:
      return ERROR_BAD_EXE_FORMAT;
    case EFBIG:  // larger than any module the stand-in will hold
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return notFound;
  }
}

// Load flags that Windows Vista introduced: Windows XP and Server 2003
// refuse a call that names any of them.
constexpr DWORD kVistaLoadFlags =
    LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;

HMODULE Load(LPCWSTR fileName, HANDLE file, DWORD flags, std::string_view site, DWORD* error) {
  if (!fileName || file) {  // the file handle is reserved: always NULL
    *error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  if ((flags & kVistaLoadFlags) && standin::ReadSettings().edition == standin::Edition::kXp) {
    *error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  const std::u16string_view name = standin::WideView(fileName);
  if (name.empty()) {
    // LoadLibraryW looks for a module without a name and finds none.
    *error = site == "LoadLibraryW" ? ERROR_MOD_NOT_FOUND : ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  // A load as a data file reports a missing file as such; a load of a
  // module to run reports a missing module.
  const DWORD notFound = (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                                   LOAD_LIBRARY_AS_IMAGE_RESOURCE)) != 0
                             ? ERROR_FILE_NOT_FOUND
                             : ERROR_MOD_NOT_FOUND;
  HMODULE module = new (std::nothrow) HINSTANCE__;
  if (!module) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  const std::u16string path(name);
  const std::u16string preferred = WithDefaultExtension(path);
  *error = ReadModuleFile(preferred, notFound, &module->bytes);
  if (*error == notFound && preferred != path)
    *error = ReadModuleFile(path, notFound, &module->bytes);
  if (*error == ERROR_SUCCESS && !module->image.Parse(module->bytes)) {
    *error = ERROR_BAD_EXE_FORMAT;
  }
  if (*error != ERROR_SUCCESS) {
    delete module;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  Modules().insert(module);
  return module;
}

HMODULE TracedLoad(std::string_view site, LPCWSTR fileName, HANDLE file, DWORD flags,
                   const std::string& arguments) {
  HMODULE module = nullptr;
  DWORD error = ERROR_SUCCESS;
  if (const std::optional<DWORD> fault = standin::TakeWin32Fault(site, ERROR_MOD_NOT_FOUND)) {
    error = *fault;
  } else {
    module = Load(fileName, file, flags, site, &error);
  }
  if (!module) SetLastError(error);
  if (standin::TraceEnabled()) standin::TraceCall(site, arguments, standin::TracePointer(module));
  return module;
}

bool IsLive(HMODULE module) { return Modules().count(module) != 0; }

// The resource an HRSRC of `module` designates; false (with the error set)
// when it is not one of its resources.  Called with the lock held.
bool Resolve(HMODULE module, HRSRC resource, standin::ResourceLocation* location) {
  if (!resource) return false;  // Windows fails these quietly
  if (!module) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);  // the program has no resources
    return false;
  }
  if (!IsLive(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const auto base = reinterpret_cast<std::uintptr_t>(module->bytes.data());
  const auto address = reinterpret_cast<std::uintptr_t>(resource);
  if (address < base || address - base >= module->bytes.size() ||
      !module->image.ResourceAt(address - base, location)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

bool ReadKey(LPCWSTR key, standin::ResourceKey* out) {
  if (IS_INTRESOURCE(key)) {
    *out = standin::ResourceKey::Id(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(key)));
    return true;
  }
  return standin::ParseResourceKey(standin::WideView(key), out);
}

DWORD LookupError(standin::ResourceLookup lookup) {
  switch (lookup) {
    case standin::ResourceLookup::kFound:
      return ERROR_SUCCESS;
    case standin::ResourceLookup::kNoResources:
      return ERROR_RESOURCE_DATA_NOT_FOUND;
    case standin::ResourceLookup::kTypeNotFound:
      return ERROR_RESOURCE_TYPE_NOT_FOUND;
    case standin::ResourceLookup::kNameNotFound:
      return ERROR_RESOURCE_NAME_NOT_FOUND;
    case standin::ResourceLookup::kLanguageNotFound:
      break;
  }
  return ERROR_RESOURCE_LANG_NOT_FOUND;
}

// The languages a lookup tries (tools/languages/resource_languages.h says
// how each request chooses): `first`, then `then` when the resource is in
// none of those `first` allows.
struct LanguageRequests {
  standin::LanguageRequest first;
  std::optional<standin::LanguageRequest> then;
};

// FindResourceW's: the resource loader's choice for the machine's user.
standin::LanguageRequest LoaderRequest() {
  return {languages::LoaderChoice, standin::ReadSettings().language};
}

// FindResourceExW's.  A language of its own is taken as such, with its
// parent and the neutral language behind it.  One whose primary language is
// the neutral one (the neutral language itself; the user's or the system's
// default, 0x0400 and 0x0800) stands for the thread's: that very language if
// the module has it, else the loader's choice.
LanguageRequests RequestsFor(WORD language) {
  if (PRIMARYLANGID(language) != LANG_NEUTRAL) return {{languages::RequestedChoice, language}, {}};
  return {{languages::ExactChoice, language}, LoaderRequest()};
}

// The lookup of FindResourceW and FindResourceExW: the HRSRC of resource
// `type`/`name` of `module` in the first language `requests` finds; on
// failure nullptr, with the error in `error`.
HRSRC Find(HMODULE module, LPCWSTR type, LPCWSTR name, const LanguageRequests& requests,
           DWORD* error) {
  standin::ResourceKey typeKey;
  standin::ResourceKey nameKey;
  if (!module) {
    *error = ERROR_RESOURCE_DATA_NOT_FOUND;  // the program itself has no resources
    return nullptr;
  }
  if (!ReadKey(type, &typeKey) || !ReadKey(name, &nameKey)) {
    *error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!IsLive(module)) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  standin::ResourceLocation location;
  standin::ResourceLookup lookup =
      module->image.FindResource(typeKey, nameKey, &location, requests.first);
  if (lookup == standin::ResourceLookup::kLanguageNotFound && requests.then) {
    lookup = module->image.FindResource(typeKey, nameKey, &location, *requests.then);
  }
  if (lookup != standin::ResourceLookup::kFound) {
    *error = LookupError(lookup);
    return nullptr;
  }
  // As on Windows, the handle is the address of the resource's data entry.
  return reinterpret_cast<HRSRC>(module->bytes.data() + location.dataEntryOffset);
}

std::string TraceKey(LPCWSTR key) {
  if (key && IS_INTRESOURCE(key)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(key));
  return standin::TraceText(key);
}

}  // namespace

namespace standin {

long LiveModuleCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<long>(Modules().size());
}

}  // namespace standin

HMODULE LoadLibraryW(LPCWSTR fileName) {
  return TracedLoad("LoadLibraryW", fileName, nullptr, 0, standin::TraceText(fileName));
}

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags) {
  return TracedLoad("LoadLibraryExW", fileName, file, flags,
                    standin::TraceText(fileName) + ", " + standin::TracePointer(file) + ", " +
                        standin::TraceHex(flags));
}

BOOL FreeLibrary(HMODULE module) {
  BOOL result = FALSE;
  if (const std::optional<DWORD> fault =
          standin::TakeWin32Fault("FreeLibrary", ERROR_INVALID_HANDLE)) {
    SetLastError(*fault);
  } else if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
  } else {
    std::unique_lock<std::mutex> lock(g_mutex);
    if (Modules().erase(module) == 0) {
      lock.unlock();
      SetLastError(ERROR_MOD_NOT_FOUND);
    } else {
      lock.unlock();
      delete module;
      result = TRUE;
    }
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("FreeLibrary", standin::TracePointer(module), std::to_string(result));
  }
  return result;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC result = nullptr;
  DWORD error = ERROR_SUCCESS;
  if (const std::optional<DWORD> fault =
          standin::TakeWin32Fault("FindResourceW", ERROR_RESOURCE_NAME_NOT_FOUND)) {
    error = *fault;
  } else {
    result = Find(module, type, name, {LoaderRequest(), {}}, &error);
  }
  if (!result) SetLastError(error);
  if (standin::TraceEnabled()) {
    standin::TraceCall(
        "FindResourceW",
        standin::TracePointer(module) + ", " + TraceKey(name) + ", " + TraceKey(type),
        standin::TracePointer(result));
  }
  return result;
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  HRSRC result = nullptr;
  DWORD error = ERROR_SUCCESS;
  if (const std::optional<DWORD> fault =
          standin::TakeWin32Fault("FindResourceExW", ERROR_RESOURCE_NAME_NOT_FOUND)) {
    error = *fault;
  } else {
    result = Find(module, type, name, RequestsFor(language), &error);
  }
  if (!result) SetLastError(error);
  if (standin::TraceEnabled()) {
    standin::TraceCall("FindResourceExW",
                       standin::TracePointer(module) + ", " + TraceKey(type) + ", " +
                           TraceKey(name) + ", " + standin::TraceHex(language),
                       standin::TracePointer(result));
  }
  return result;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  HGLOBAL result = nullptr;
  if (const std::optional<DWORD> fault =
          standin::TakeWin32Fault("LoadResource", ERROR_RESOURCE_DATA_NOT_FOUND)) {
    SetLastError(*fault);
  } else {
    std::lock_guard<std::mutex> lock(g_mutex);
    standin::ResourceLocation location;
    if (Resolve(module, resource, &location)) {
      // The bytes stay in the module: valid until FreeLibrary, never freed apart.
      result = module->bytes.data() + location.offset;
    }
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("LoadResource",
                       standin::TracePointer(module) + ", " + standin::TracePointer(resource),
                       standin::TracePointer(result));
  }
  return result;
}

LPVOID LockResource(HGLOBAL resourceData) {
  LPVOID result = resourceData;
  if (const std::optional<DWORD> fault =
          standin::TakeWin32Fault("LockResource", ERROR_INVALID_HANDLE)) {
    SetLastError(*fault);
    result = nullptr;
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("LockResource", standin::TracePointer(resourceData),
                       standin::TracePointer(result));
  }
  return result;
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  DWORD result = 0;
  if (const std::optional<DWORD> fault =
          standin::TakeWin32Fault("SizeofResource", ERROR_RESOURCE_DATA_NOT_FOUND)) {
    SetLastError(*fault);
  } else {
    std::lock_guard<std::mutex> lock(g_mutex);
    standin::ResourceLocation location;
    if (Resolve(module, resource, &location)) result = static_cast<DWORD>(location.size);
  }
  if (standin::TraceEnabled()) {
    standin::TraceCall("SizeofResource",
                       standin::TracePointer(module) + ", " + standin::TracePointer(resource),
                       std::to_string(result));
  }
  return result;
}
