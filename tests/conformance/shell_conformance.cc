// The shell: special folders, full paths, folder creation and deletion, and
// shell links saved, loaded and read back.
#include <cstddef>
#include <cstdio>
#include <string>

#include "tests/conformance/conformance.h"
#include "tests/conformance/full_path_cases.h"
#include "tests/conformance/shell_link_cases.h"
#include "tests/conformance/special_folders_cases.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "standin/base/unicode.h"
#include "standin/files/paths.h"
#include "standin/shell/lnk_file.h"
#endif

namespace {

using conformance::DataPath;
using conformance::OwnDataPath;
using conformance::WideString;

unsigned Hex(HRESULT result) { return static_cast<unsigned>(result); }

bool WriteOwnDataFile(const WCHAR* name, const unsigned char* bytes, std::size_t size) {
  const WideString path = OwnDataPath(name);
#ifdef _WIN32
  std::FILE* file = _wfopen(path.c_str(), L"wb");
#else
  std::string hostPath;
  if (!standin::WindowsToHostPath(standin::WideView(path.c_str()), &hostPath)) return false;
  std::FILE* file = std::fopen(hostPath.c_str(), "wb");
#endif
  if (!file) return false;
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

#ifndef _WIN32
// The bytes of a host file; empty when it cannot be read.
std::string ReadHostFile(const std::string& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}
#endif

// One deletion the way the system asks for it: a list, no dialogs.
int DeletePaths(const WideString& list, BOOL* aborted) {
  const WideString terminated = list + WCHAR(0);
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = terminated.c_str();
  operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  operation.fAnyOperationsAborted = 7;
  const int result = SHFileOperationW(&operation);
  *aborted = operation.fAnyOperationsAborted;
  return result;
}

struct LinkTexts {
  HRESULT load = E_FAIL;
  WCHAR target[MAX_PATH] = {0};
  WCHAR arguments[MAX_PATH] = {0};
  WCHAR workingDirectory[MAX_PATH] = {0};
};

// Saves a new link with what is given (NULL: not set).  `setPath` receives
// SetPath's result.
HRESULT SaveLink(const WideString& file, const WCHAR* target, const WCHAR* arguments,
                 const WCHAR* workingDirectory, HRESULT* setPath = nullptr) {
  IShellLinkW* link = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&link));
  ok(result == S_OK && link, "CoCreateInstance(CLSID_ShellLink) got %#x\n", Hex(result));
  if (!link) return E_FAIL;
  if (target) {
    const HRESULT set = link->SetPath(target);
    if (setPath) *setPath = set;
  }
  if (arguments) ok(link->SetArguments(arguments) == S_OK, "SetArguments failed\n");
  if (workingDirectory) {
    ok(link->SetWorkingDirectory(workingDirectory) == S_OK, "SetWorkingDirectory failed\n");
  }
  IPersistFile* persist = nullptr;
  result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  ok(result == S_OK && persist, "QueryInterface(IID_IPersistFile) got %#x\n", Hex(result));
  if (persist) {
    result = persist->Save(file.c_str(), TRUE);
    persist->Release();
  }
  link->Release();
  return result;
}

LinkTexts LoadLink(const WideString& file) {
  LinkTexts texts;
  IShellLinkW* link = nullptr;
  CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                   reinterpret_cast<void**>(&link));
  if (!link) return texts;
  IPersistFile* persist = nullptr;
  link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
  if (persist) {
    texts.load = persist->Load(file.c_str(), STGM_READ);
    link->GetPath(texts.target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetArguments(texts.arguments, MAX_PATH);
    link->GetWorkingDirectory(texts.workingDirectory, MAX_PATH);
    persist->Release();
  }
  link->Release();
  return texts;
}

// `line`: the source line or table row the link comes from, for messages.
void ExpectLink(int line, const WideString& file, const WCHAR* target, const WCHAR* arguments,
                const WCHAR* workingDirectory) {
  const LinkTexts texts = LoadLink(file);
  ok(texts.load == S_OK, "line %d: Load got %#x\n", line, Hex(texts.load));
  ok(conformance::SameText(texts.target, target), "line %d: path [%s], expected [%s]\n", line,
     conformance::Narrow(texts.target).c_str(), conformance::Narrow(target).c_str());
  ok(conformance::SameText(texts.arguments, arguments), "line %d: arguments [%s], expected [%s]\n",
     line, conformance::Narrow(texts.arguments).c_str(), conformance::Narrow(arguments).c_str());
  ok(conformance::SameText(texts.workingDirectory, workingDirectory),
     "line %d: working directory [%s], expected [%s]\n", line,
     conformance::Narrow(texts.workingDirectory).c_str(),
     conformance::Narrow(workingDirectory).c_str());
}

// Makes row `index` of the shared table full and checks the path, its
// length and the final component.
void ExpectFullPath(std::size_t index, const full_path_cases::Case& c) {
  const conformance::Row marked("full_path_cases::kFullPaths", index, c.wine);
  const int row = static_cast<int>(index);
  const WideString full(c.full);
  WCHAR buffer[MAX_PATH];
  for (WCHAR& unit : buffer) unit = W('#');
  LPWSTR filePart = buffer;
  const DWORD length = GetFullPathNameW(c.path, MAX_PATH, buffer, &filePart);
  ok(length == full.size() && conformance::SameText(buffer, c.full),
     "row %d: [%s] gave %u [%s], expected [%s]\n", row, conformance::Narrow(c.path).c_str(),
     static_cast<unsigned>(length),
     length > 0 && length < MAX_PATH ? conformance::Narrow(buffer).c_str() : "",
     conformance::Narrow(c.full).c_str());
  if (c.filePart) {
    ok(filePart && conformance::SameText(filePart, c.filePart) &&
           filePart == buffer + (full.size() - WideString(c.filePart).size()),
       "row %d: [%s] final component [%s], expected [%s]\n", row,
       conformance::Narrow(c.path).c_str(),
       filePart ? conformance::Narrow(filePart).c_str() : "NULL",
       conformance::Narrow(c.filePart).c_str());
  } else {
    ok(filePart == nullptr, "row %d: [%s] final component [%s], expected NULL\n", row,
       conformance::Narrow(c.path).c_str(), filePart ? conformance::Narrow(filePart).c_str() : "");
  }
}

// What the stand-in's shell link writer makes of the target
// C:\Games\Spél\game.exe, the arguments -fullscreen "x y" and the working
// directory C:\Games\Spél\ (natively the writer is checked against it).
const unsigned char kStandinLink[] = {
    0x4C, 0x00, 0x00, 0x00, 0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x46, 0xB2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7D, 0x00, 0x00, 0x00,
    0x24, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x35, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x4C, 0x00, 0x00, 0x00, 0x4D, 0x00, 0x00, 0x00, 0x7B, 0x00, 0x00, 0x00,
    0x11, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
    0x00, 0x43, 0x3A, 0x5C, 0x47, 0x61, 0x6D, 0x65, 0x73, 0x5C, 0x53, 0x70, 0xE9, 0x6C, 0x5C, 0x67,
    0x61, 0x6D, 0x65, 0x2E, 0x65, 0x78, 0x65, 0x00, 0x00, 0x43, 0x00, 0x3A, 0x00, 0x5C, 0x00, 0x47,
    0x00, 0x61, 0x00, 0x6D, 0x00, 0x65, 0x00, 0x73, 0x00, 0x5C, 0x00, 0x53, 0x00, 0x70, 0x00, 0xE9,
    0x00, 0x6C, 0x00, 0x5C, 0x00, 0x67, 0x00, 0x61, 0x00, 0x6D, 0x00, 0x65, 0x00, 0x2E, 0x00, 0x65,
    0x00, 0x78, 0x00, 0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x43, 0x00, 0x3A, 0x00, 0x5C,
    0x00, 0x47, 0x00, 0x61, 0x00, 0x6D, 0x00, 0x65, 0x00, 0x73, 0x00, 0x5C, 0x00, 0x53, 0x00, 0x70,
    0x00, 0xE9, 0x00, 0x6C, 0x00, 0x5C, 0x00, 0x11, 0x00, 0x2D, 0x00, 0x66, 0x00, 0x75, 0x00, 0x6C,
    0x00, 0x6C, 0x00, 0x73, 0x00, 0x63, 0x00, 0x72, 0x00, 0x65, 0x00, 0x65, 0x00, 0x6E, 0x00, 0x20,
    0x00, 0x22, 0x00, 0x78, 0x00, 0x20, 0x00, 0x79, 0x00, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00,
};

const WCHAR* const kSampleTarget = W("C:\\Games\\Sp\u00E9l\\game.exe");
const WCHAR* const kSampleArguments = W("-fullscreen \"x y\"");
const WCHAR* const kSampleDirectory = W("C:\\Games\\Sp\u00E9l\\");

}  // namespace

// Every row of the shared table, letter case included: the folder's path,
// and that the folder is there (natively: under exactly that name).
CONFORMANCE_TEST(shell_special_folders) {
  const WideString profiles(special_folders_cases::kProfiles);
  std::size_t index = 0;
  for (const special_folders_cases::Case& c : special_folders_cases::kFolders) {
    const conformance::Row marked("special_folders_cases::kFolders", index++, c.wine);
    const WCHAR* const expected = conformance::Wow64() && c.wow64Path ? c.wow64Path : c.path;
    WCHAR path[MAX_PATH];
    const HRESULT result = SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    ok(result == S_OK, "CSIDL %#x got %#x\n", static_cast<unsigned>(c.csidl), Hex(result));
    if (result != S_OK) continue;
    const WideString got(path);
    bool same = false;
    if (c.inProfile) {
      // C:\users\NAME\PATH, for the one NAME of this user.
      const WideString tail = W("\\") + WideString(expected);
      const std::size_t name = profiles.size();
      same = got.size() > name + tail.size() && got.compare(0, name, profiles) == 0 &&
             got.compare(got.size() - tail.size(), tail.size(), tail) == 0 &&
             got.find(W('\\'), name) == got.size() - tail.size();
    } else {
      same = got == expected;
    }
    ok(same, "CSIDL %#x gave [%s], expected [%s%s]\n", static_cast<unsigned>(c.csidl),
       conformance::Narrow(path).c_str(), c.inProfile ? "C:\\users\\*\\" : "",
       conformance::Narrow(expected).c_str());
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path);
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    std::string host;
    struct stat info;
    const bool folder = standin::WindowsToHostPath(standin::WideView(path), &host) &&
                        stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    ok(!folder || standin::HostToWindowsPath(host) == got,
       "CSIDL %#x: the folder on the host is not named [%s]\n", static_cast<unsigned>(c.csidl),
       conformance::Narrow(path).c_str());
#endif
    ok(folder, "CSIDL %#x: no folder [%s]\n", static_cast<unsigned>(c.csidl),
       conformance::Narrow(path).c_str());
  }

  WCHAR path[MAX_PATH];
  const HRESULT result =
      SHGetFolderPathW(nullptr, special_folders_cases::kUnknown, nullptr, SHGFP_TYPE_CURRENT, path);
  ok(result == E_INVALIDARG, "unknown CSIDL got %#x\n", Hex(result));
}

// Every row of the shared table.
CONFORMANCE_TEST(shell_full_path) {
  const conformance::CurrentFolder current(full_path_cases::kCurrentFolder);
  ok(current.entered(), "cannot enter %s\n",
     conformance::Narrow(full_path_cases::kCurrentFolder).c_str());
  if (!current.entered()) return;
  std::size_t index = 0;
  for (const full_path_cases::Case& c : full_path_cases::kFullPaths) ExpectFullPath(index++, c);
}

CONFORMANCE_TEST(shell_full_path_sizes) {
  const WideString path(full_path_cases::kSizedPath);
  std::size_t index = 0;
  for (const full_path_cases::SizeCase& c : full_path_cases::kSizes) {
    const conformance::Row marked("full_path_cases::kSizes", index++, c.wine);
    WCHAR buffer[32];
    for (WCHAR& unit : buffer) unit = W('#');
    LPWSTR filePart = buffer;
    const DWORD length = GetFullPathNameW(path.c_str(), c.size, c.size ? buffer : nullptr,
                                          c.size ? &filePart : nullptr);
    ok(length == c.returned, "%u units: got %u, expected %u\n", static_cast<unsigned>(c.size),
       static_cast<unsigned>(length), static_cast<unsigned>(c.returned));
    if (c.written) {
      ok(conformance::SameText(buffer, path.c_str()), "%u units: got [%s]\n",
         static_cast<unsigned>(c.size), conformance::Narrow(buffer).c_str());
      ok(filePart == buffer + 13, "%u units: final component at %d, expected 13\n",
         static_cast<unsigned>(c.size), filePart ? static_cast<int>(filePart - buffer) : -1);
      ok(c.size >= 32 || buffer[path.size() + 1] == W('#'),
         "%u units: written past the terminator\n", static_cast<unsigned>(c.size));
    } else {
      ok(buffer[0] == W('#'), "%u units: the buffer was written\n", static_cast<unsigned>(c.size));
      ok(c.size == 0 || filePart == nullptr, "%u units: final component set\n",
         static_cast<unsigned>(c.size));
    }
  }
  index = 0;
  for (const full_path_cases::FailureCase& c : full_path_cases::kFailures) {
    const conformance::Row marked("full_path_cases::kFailures", index++, c.wine);
    WCHAR buffer[32];
    SetLastError(0);
    const DWORD length = GetFullPathNameW(c.path, 32, buffer, nullptr);
    const DWORD error = GetLastError();
    ok(length == 0, "[%s] has a full path: got %u\n", conformance::Narrow(c.path).c_str(),
       static_cast<unsigned>(length));
    ok(error == c.error, "[%s] error %u, expected %u\n", conformance::Narrow(c.path).c_str(),
       static_cast<unsigned>(error), static_cast<unsigned>(c.error));
  }
}

CONFORMANCE_TEST(shell_create_and_delete_folders) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const WideString base = OwnDataPath(W("shell-folders"));
  BOOL aborted = TRUE;
  DeletePaths(base, &aborted);  // left over from an earlier run

  const WideString deep = base + W("\\a\\b\\c");
  int result = SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr);
  ok(result == ERROR_SUCCESS, "new folder tree got %d\n", result);
  result = SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr);
  ok(result == ERROR_ALREADY_EXISTS, "existing folder got %d\n", result);
  result = SHCreateDirectoryExW(nullptr, (base + W("\\trailing\\")).c_str(), nullptr);
  ok(result == ERROR_SUCCESS, "trailing separator got %d\n", result);
  result = SHCreateDirectoryExW(nullptr, W("shell-relative\\x"), nullptr);
  ok(result == ERROR_BAD_PATHNAME, "relative path got %d\n", result);

  const WideString file = base + W("\\file.lnk");
  ok(SaveLink(file, W("C:\\x.exe"), nullptr, nullptr) == S_OK, "cannot save %s\n",
     conformance::Narrow(file.c_str()).c_str());
  result = SHCreateDirectoryExW(nullptr, (file + W("\\sub")).c_str(), nullptr);
  ok(result == ERROR_PATH_NOT_FOUND, "below a file got %d\n", result);
  result = SHCreateDirectoryExW(nullptr, file.c_str(), nullptr);
  ok(result == ERROR_ALREADY_EXISTS, "a file's name got %d\n", result);

  // Deletion of a tree; a folder made again afterwards is new.
  aborted = TRUE;
  result = DeletePaths(base + W("\\a"), &aborted);
  ok(result == 0 && !aborted, "deleting a tree got %d, aborted %d\n", result, aborted);
  ok(SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr) == ERROR_SUCCESS,
     "the tree is still there\n");

  aborted = TRUE;
  result = DeletePaths(base + W("\\missing"), &aborted);
  ok(result == ERROR_FILE_NOT_FOUND && !aborted, "deleting a missing path got %d, aborted %d\n",
     result, aborted);
  // Paths are deleted in order; the first failure ends the operation.
  result = DeletePaths(base + W("\\a") + WCHAR(0) + base + W("\\missing"), &aborted);
  ok(result == ERROR_FILE_NOT_FOUND, "a list ending with a missing path got %d\n", result);
  ok(SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr) == ERROR_SUCCESS,
     "the first path of the list is still there\n");
  result = DeletePaths(base + W("\\missing") + WCHAR(0) + base + W("\\a"), &aborted);
  ok(result == ERROR_FILE_NOT_FOUND, "a list starting with a missing path got %d\n", result);
  ok(SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr) == ERROR_ALREADY_EXISTS,
     "the path after the missing one was deleted\n");

  result = DeletePaths(base, &aborted);
  ok(result == 0, "deleting everything got %d\n", result);
  CoUninitialize();
}

CONFORMANCE_TEST(shell_link_round_trip) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const WideString file = OwnDataPath(W("shell-link.lnk"));

  // Every row of the shared table.
  int row = 0;
  for (const shell_link_cases::Case& c : shell_link_cases::kRoundTrips) {
    const conformance::Row marked("shell_link_cases::kRoundTrips", static_cast<std::size_t>(row),
                                  c.wine);
    ok(SaveLink(file, c.target, c.arguments, c.workingDirectory) == S_OK, "row %d: save failed\n",
       row);
    ExpectLink(row, file, c.target, c.arguments ? c.arguments : W(""),
               c.workingDirectory ? c.workingDirectory : W(""));
#ifndef _WIN32
    // The file itself says whether arguments and a directory were set.
    std::string hostPath;
    standin::ShellLinkData read;
    const bool parsed = standin::WindowsToHostPath(standin::WideView(file.c_str()), &hostPath) &&
                        standin::ReadShellLink(ReadHostFile(hostPath), &read);
    ok(parsed, "row %d: the saved file does not read as a link\n", row);
    ok(parsed && read.target == c.target, "row %d: the file holds the target [%s]\n", row,
       conformance::Narrow(read.target.c_str()).c_str());
    ok(parsed && read.arguments.has_value() == (c.arguments != nullptr) &&
           (!c.arguments || *read.arguments == c.arguments),
       "row %d: the file's arguments differ from what was set\n", row);
    ok(parsed && read.workingDirectory.has_value() == (c.workingDirectory != nullptr),
       "row %d: the file's working directory is %s\n", row,
       read.workingDirectory ? "there" : "absent");
#endif
    ++row;
  }

  // SetPath tells whether the target is there.
  HRESULT setPath = E_FAIL;
  const WideString existing = DataPath(W("demo_game.xml"));
  SaveLink(file, existing.c_str(), nullptr, nullptr, &setPath);
  ok(setPath == S_OK, "SetPath of an existing file got %#x\n", Hex(setPath));
  ExpectLink(__LINE__, file, existing.c_str(), W(""), W(""));
  SaveLink(file, W("C:\\no\\such\\game.exe"), nullptr, nullptr, &setPath);
  ok(setPath == S_FALSE, "SetPath of a missing file got %#x\n", Hex(setPath));
  CoUninitialize();
}

CONFORMANCE_TEST(shell_link_save_errors) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const HRESULT result =
      SaveLink(OwnDataPath(W("no-such-folder\\task.lnk")), W("C:\\x.exe"), nullptr, nullptr);
  ok(result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "saving into a missing folder got %#x\n",
     Hex(result));

  // A second save replaces the file.
  const WideString file = OwnDataPath(W("shell-replaced.lnk"));
  ok(SaveLink(file, W("C:\\a\\rather\\long\\target\\game.exe"), W("-a -b -c -d"), W("C:\\a\\")) ==
         S_OK,
     "first save failed\n");
  ok(SaveLink(file, W("C:\\b.exe"), nullptr, nullptr) == S_OK, "second save failed\n");
  ExpectLink(__LINE__, file, W("C:\\b.exe"), W(""), W(""));

  // The link's path must fit MAX_PATH with its terminator.
  const struct {
    std::size_t length;
    HRESULT result;
    const char* wine;
  } lengths[] = {
      {MAX_PATH - 1, S_OK, nullptr},
      {MAX_PATH, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
       "Wine saves a link whose path is longer than MAX_PATH allows"},
  };
  std::size_t index = 0;
  for (const auto& c : lengths) {
    const conformance::Row row("shell_link_save_lengths", index++, c.wine);
    WideString path = OwnDataPath(W("L"));
    path.insert(path.size() - 1, c.length - path.size() - 4, W('n'));
    path += W(".lnk");
    const HRESULT saved = SaveLink(path, W("C:\\x.exe"), nullptr, nullptr);
    ok(saved == c.result, "saving a link at a path of %u units got %#x\n",
       static_cast<unsigned>(path.size()), Hex(saved));
  }
  CoUninitialize();
}

CONFORMANCE_TEST(shell_link_reads_standin_file) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
#ifndef _WIN32
  std::string bytes;
  standin::ShellLinkData sample;
  sample.target = kSampleTarget;
  sample.arguments = kSampleArguments;
  sample.workingDirectory = kSampleDirectory;
  ok(standin::WriteShellLink(sample, &bytes) &&
         bytes == std::string(reinterpret_cast<const char*>(kStandinLink), sizeof kStandinLink),
     "the stand-in no longer writes the sample's bytes\n");
#endif
  ok(WriteOwnDataFile(W("standin-written.lnk"), kStandinLink, sizeof kStandinLink),
     "cannot write the sample\n");
  ExpectLink(__LINE__, OwnDataPath(W("standin-written.lnk")), kSampleTarget, kSampleArguments,
             kSampleDirectory);
  CoUninitialize();
}
