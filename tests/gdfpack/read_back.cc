// Reads a packed GDF back through the stand-in's module API, as the system
// reads it: `gdfpack_read_back MODULE [x64|x86]` writes the bytes of the
// module's DATA/__GDF_XML resource to standard output.  With a machine named,
// it also fails when the module was built for another one.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win32.h"
#include "standin/files/paths.h"
#include "standin/loader/pe_image.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: gdfpack_read_back MODULE [x64|x86]\n");
    return 2;
  }
  const std::string host = std::filesystem::absolute(argv[1]).string();
  if (argc == 3) {
    std::ifstream in(host, std::ios::binary);
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string bytes = whole.str();
    standin::PeImage image;
    if (!image.Parse(bytes) || image.is64() != (std::string(argv[2]) == "x64")) {
      std::fprintf(stderr, "gdfpack_read_back: %s is not an %s module\n", argv[1], argv[2]);
      return 1;
    }
  }
  const std::u16string path = standin::HostToWindowsPath(host);
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    std::fprintf(stderr, "gdfpack_read_back: LoadLibraryExW failed: %u\n", GetLastError());
    return 1;
  }
  int status = 1;
  HRSRC info = FindResourceW(module, W("__GDF_XML"), W("DATA"));
  HGLOBAL data = info ? LoadResource(module, info) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  const DWORD size = info ? SizeofResource(module, info) : 0;
  if (bytes && size > 0) {
    status = std::fwrite(bytes, 1, size, stdout) == size ? 0 : 1;
  } else {
    std::fprintf(stderr, "gdfpack_read_back: no DATA/__GDF_XML resource: %u\n", GetLastError());
  }
  FreeLibrary(module);
  return status;
}
