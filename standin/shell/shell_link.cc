// The shell link object (CLSID_ShellLink): a target, arguments and working
// directory, saved to and loaded from .lnk files on the simulated machine
// (standin/shell/lnk_file.h holds the format).
//
// Faults, by site (fault_site.h):
//   IShellLinkW::QueryInterface: kNoInterface succeeds without an interface;
//     kFail returns the armed result, kOutOfMemory E_OUTOFMEMORY.  The out
//     pointer is null.
//   IShellLinkW::SetPath, SetArguments, SetWorkingDirectory, GetPath,
//   GetArguments, GetWorkingDirectory, IPersistFile::Save, IPersistFile::Load:
//     kFail returns the armed result, kOutOfMemory E_OUTOFMEMORY; the link,
//     the caller's buffer and the file are untouched.  kNoInterface is spent
//     without effect, since none of them hands out an object.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "platform/win32.h"
#include "standin/base/fault_site.h"
#include "standin/base/trace.h"
#include "standin/base/unicode.h"
#include "standin/com/com_classes.h"
#include "standin/com/com_object.h"
#include "standin/files/file_path.h"
#include "standin/files/host_errors.h"
#include "standin/files/host_files.h"
#include "standin/shell/lnk_file.h"

namespace standin {
namespace {

// What IPersistFile returns for a host file call's errno: the file
// functions' code (standin/files/host_errors.h) as an HRESULT, in the forms
// COM's storage gives: E_OUTOFMEMORY for want of memory, STG_E_MEDIUMFULL
// for a full disk, E_FAIL for a failure the code says nothing more of.
HRESULT ResultFromErrno(int error, const std::string& host) {
  switch (const DWORD code = ErrorFromErrno(error, host)) {
    case ERROR_NOT_ENOUGH_MEMORY:
      return E_OUTOFMEMORY;
    case ERROR_DISK_FULL:
      return STG_E_MEDIUMFULL;
    case ERROR_GEN_FAILURE:
      return E_FAIL;
    default:
      return HRESULT_FROM_WIN32(code);
  }
}

// The host path of a file named by a Windows path, relative ones taken from
// the current directory; `full` receives the full Windows path.
HRESULT HostFile(LPCOLESTR name, std::u16string* full, std::string* host) {
  ResolvedFilePath resolved;
  if (const DWORD error = ResolveFilePath(WideView(name), &resolved)) {
    return HRESULT_FROM_WIN32(error == ERROR_BAD_PATHNAME ? ERROR_PATH_NOT_FOUND : error);
  }
  // A name is needed: a folder's path ending with its separator is none.
  if (resolved.full.empty() || resolved.full.back() == u'\\') {
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  // The file is opened by its full path, which must fit MAX_PATH with its
  // terminator unless it is a "\\?\" path: the tool's process declares no
  // long-path awareness, and Windows XP knows none.
  if (resolved.full.size() >= MAX_PATH && !resolved.full.starts_with(u"\\\\?\\")) {
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  *full = std::move(resolved.full);
  *host = std::move(resolved.host);
  return S_OK;
}

// Whether a target names something that exists on the machine.
bool TargetExists(std::u16string_view target) {
  ResolvedFilePath resolved;
  struct stat info;
  return ResolveFilePath(target, &resolved) == ERROR_SUCCESS &&
         stat(resolved.host.c_str(), &info) == 0;
}

HRESULT WriteHostFile(const std::string& host, const std::string& bytes) {
  const int error = WriteFileWhole(host, bytes);
  return error == 0 ? S_OK : ResultFromErrno(error, host);
}

HRESULT ReadHostFile(const std::string& host, std::string* bytes) {
  switch (const int error = ReadRegularFile(host, kMaxShellLinkFile, bytes)) {
    case 0:
      return S_OK;
    case EFBIG:  // far larger than a shell link
    case ENODEV:
      return E_FAIL;  // a FIFO or device is no shell link, and is not waited on
    default:
      return ResultFromErrno(error, host);
  }
}

// Copies `text` into a caller's buffer of `size` units, cut to fit.
void CopyOut(std::u16string_view text, LPWSTR buffer, int size) {
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), buffer);
  buffer[count] = 0;
}

class ShellLink final : public IShellLinkW, public IPersistFile, public ComObjectBase {
 public:
  STANDIN_REFERENCE_COUNTING

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    HRESULT result;
    if (auto fault = TakeHresultFault("IShellLinkW::QueryInterface", Yields::kObject)) {
      if (object) *object = nullptr;
      result = *fault;
    } else {
      result = Query(iid, object);
    }
    return TracedHresult("IShellLinkW::QueryInterface",
                         TraceGuid(iid) + ", " + TracePointer(object), result);
  }

  // QueryInterface without fault injection or trace, for the stand-in's own
  // use when the object is created.
  HRESULT Query(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IShellLinkW)) {
      *object = static_cast<IShellLinkW*>(this);
    } else if (IsEqualIID(iid, IID_IPersistFile) || IsEqualIID(iid, IID_IPersist)) {
      *object = static_cast<IPersistFile*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  // IShellLinkW
  HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR pszFile) override {
    HRESULT result;
    if (auto fault = TakeHresultFault("IShellLinkW::SetPath", Yields::kNothing)) {
      result = *fault;
    } else if (!pszFile) {
      result = E_INVALIDARG;
    } else {
      link_.target = WideView(pszFile);
      hasTarget_ = true;
      dirty_ = true;
      // Kept as given; a target that is not there is kept too, and said so.
      result = link_.target.empty() || TargetExists(link_.target) ? S_OK : S_FALSE;
    }
    return TracedHresult("IShellLinkW::SetPath", TraceText(pszFile), result);
  }

  HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR pszArgs) override {
    return SetText("IShellLinkW::SetArguments", pszArgs, &link_.arguments);
  }

  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR pszDir) override {
    return SetText("IShellLinkW::SetWorkingDirectory", pszDir, &link_.workingDirectory);
  }

  HRESULT STDMETHODCALLTYPE GetPath(LPWSTR pszFile, int cch, WIN32_FIND_DATAW* pfd,
                                    DWORD fFlags) override {
    HRESULT result;
    if (auto fault = TakeHresultFault("IShellLinkW::GetPath", Yields::kNothing)) {
      result = *fault;
    } else if (!pszFile || cch <= 0) {
      result = E_INVALIDARG;
    } else {
      CopyOut(link_.target, pszFile, cch);
      result = hasTarget_ ? S_OK : S_FALSE;
    }
    return TracedHresult("IShellLinkW::GetPath",
                         TracePointer(pszFile) + ", " + std::to_string(cch) + ", " +
                             TracePointer(pfd) + ", " + TraceHex(fFlags),
                         result);
  }

  HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR pszArgs, int cch) override {
    return GetText("IShellLinkW::GetArguments", link_.arguments, pszArgs, cch);
  }

  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR pszDir, int cch) override {
    return GetText("IShellLinkW::GetWorkingDirectory", link_.workingDirectory, pszDir, cch);
  }

  // IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_ShellLink;
    return S_OK;
  }

  // IPersistFile
  HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }

  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) override {
    HRESULT result;
    if (auto fault = TakeHresultFault("IPersistFile::Save", Yields::kNothing)) {
      result = *fault;
    } else if (!pszFileName && currentFile_.empty()) {
      result = E_INVALIDARG;
    } else {
      result = SaveTo(pszFileName ? WideView(pszFileName) : currentFile_, fRemember);
    }
    return TracedHresult("IPersistFile::Save",
                         TraceText(pszFileName) + ", " + std::to_string(fRemember), result);
  }

  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD dwMode) override {
    HRESULT result;
    if (auto fault = TakeHresultFault("IPersistFile::Load", Yields::kNothing)) {
      result = *fault;
    } else if (!pszFileName) {
      result = E_INVALIDARG;
    } else {
      result = LoadFrom(WideView(pszFileName));
    }
    return TracedHresult("IPersistFile::Load", TraceText(pszFileName) + ", " + TraceHex(dwMode),
                         result);
  }

 private:
  HRESULT SetText(const char* method, LPCWSTR text, std::optional<std::u16string>* slot) {
    HRESULT result;
    if (auto fault = TakeHresultFault(method, Yields::kNothing)) {
      result = *fault;
    } else if (!text) {
      result = E_INVALIDARG;
    } else {
      *slot = std::u16string(WideView(text));
      dirty_ = true;
      result = S_OK;
    }
    return TracedHresult(method, TraceText(text), result);
  }

  HRESULT GetText(const char* method, const std::optional<std::u16string>& text, LPWSTR buffer,
                  int size) {
    HRESULT result;
    if (auto fault = TakeHresultFault(method, Yields::kNothing)) {
      result = *fault;
    } else if (!buffer || size <= 0) {
      result = E_INVALIDARG;
    } else {
      CopyOut(text ? *text : std::u16string(), buffer, size);
      result = S_OK;
    }
    return TracedHresult(method, TracePointer(buffer) + ", " + std::to_string(size), result);
  }

  HRESULT SaveTo(std::u16string_view name, BOOL remember) {
    const std::u16string nameText(name);
    std::u16string full;
    std::string host;
    HRESULT result = HostFile(nameText.c_str(), &full, &host);
    if (FAILED(result)) return result;
    std::string bytes;
    if (!WriteShellLink(link_, &bytes)) return E_INVALIDARG;
    result = WriteHostFile(host, bytes);
    if (FAILED(result)) return result;
    if (remember) currentFile_ = full;
    dirty_ = false;
    return S_OK;
  }

  HRESULT LoadFrom(std::u16string_view name) {
    const std::u16string nameText(name);
    std::u16string full;
    std::string host;
    HRESULT result = HostFile(nameText.c_str(), &full, &host);
    if (FAILED(result)) return result;
    std::string bytes;
    result = ReadHostFile(host, &bytes);
    if (FAILED(result)) return result;
    ShellLinkData read;
    if (!ReadShellLink(bytes, &read)) return E_FAIL;
    link_ = std::move(read);
    hasTarget_ = true;
    currentFile_ = full;
    dirty_ = false;
    return S_OK;
  }

  ShellLinkData link_;
  bool hasTarget_ = false;  // SetPath called, or a file loaded
  bool dirty_ = false;
  std::u16string currentFile_;
};

}  // namespace

HRESULT CreateShellLink(REFIID iid, void** object) {
  ShellLink* link = new ShellLink;
  const HRESULT result = link->Query(iid, object);
  link->Release();
  return result;
}

}  // namespace standin
