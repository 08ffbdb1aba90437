// gdfpack.exe's entry: the wide-character arguments, so that any file name
// reaches it whole, each converted to UTF-8.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tools/gdfpack/gdfpack_main.h"
#include "tools/gdfpack/base/wide_text.h"

extern "C" int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(gdfpack::Utf8(argv[i]));
  const int status = RunGdfpack(arguments);
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}
