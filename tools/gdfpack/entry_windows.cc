// gdfpack.exe's entry: the wide-character arguments, so that any file name
// reaches it whole, each converted to UTF-8.  The console shows the UTF-8
// messages as they are written while it runs; its code page is given back
// at the end.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tools/gdfpack/gdfpack_main.h"
#include "tools/gdfpack/wide_text.h"

extern "C" int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(gdfpack::Utf8(argv[i]));
  const UINT codePage = GetConsoleOutputCP();
  if (codePage != 0) SetConsoleOutputCP(CP_UTF8);
  const int status = RunGdfpack(arguments);
  std::fflush(stdout);
  std::fflush(stderr);
  if (codePage != 0) SetConsoleOutputCP(codePage);
  return status;
}
