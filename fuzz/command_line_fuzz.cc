// libFuzzer target for the process command line of the stand-in.  The input,
// read as UTF-16 units, is a command line that CommandLineToArgvW must split
// as a plain character-by-character reading of Windows' rules does; the same
// units, cut at each NUL, are an argv that BuildCommandLine must write so
// that it splits back into exactly that argv; and the input's bytes, cut at
// each NUL, are a host argv whose GetCommandLineW splits back into it.  Every
// block CommandLineToArgvW hands out is freed with LocalFree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"
#include "standin/base/unicode.h"
#include "standin/process/command_line.h"
#include "standin/testing/test_controls.h"

namespace {

using Argv = std::vector<std::u16string>;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// Windows' splitting, one unit at a time: the program name is a quoted run
// without escapes or a run up to a blank; after it, 2n backslashes and a
// quote give n backslashes and toggle quoting, 2n+1 give n and a literal
// quote, other backslashes are literal, and "" inside quotes is a literal
// quote that also ends the quoted run.
Argv ReferenceSplit(std::u16string_view line) {
  Argv argv;
  if (line.empty()) return argv;
  std::size_t at = 0;
  std::u16string name;
  if (line[0] == u'"') {
    for (at = 1; at < line.size() && line[at] != u'"'; ++at) name += line[at];
    if (at < line.size()) ++at;  // the closing quote
  } else {
    for (; at < line.size() && !IsBlank(line[at]); ++at) name += line[at];
  }
  argv.push_back(name);

  std::u16string argument;
  bool inArgument = false;
  bool quoted = false;
  std::size_t backslashes = 0;
  for (; at < line.size(); ++at) {
    const char16_t unit = line[at];
    if (unit == u'\\') {
      ++backslashes;
      inArgument = true;
      continue;
    }
    if (unit == u'"') {
      argument.append(backslashes / 2, u'\\');
      if (backslashes % 2 == 1) {
        argument += u'"';
      } else if (quoted && at + 1 < line.size() && line[at + 1] == u'"') {
        argument += u'"';
        quoted = false;
        ++at;
      } else {
        quoted = !quoted;
      }
      backslashes = 0;
      inArgument = true;
      continue;
    }
    argument.append(backslashes, u'\\');
    backslashes = 0;
    if (IsBlank(unit) && !quoted) {
      if (inArgument) argv.push_back(argument);
      argument.clear();
      inArgument = false;
      continue;
    }
    argument += unit;
    inArgument = true;
  }
  argument.append(backslashes, u'\\');
  if (inArgument) argv.push_back(argument);
  return argv;
}

// CommandLineToArgvW's answer as a vector; its block is freed.
Argv SplitWithWindowsCall(const std::u16string& line) {
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  Check(argv != nullptr && count >= 1);
  Argv out;
  for (int i = 0; i < count; ++i) out.emplace_back(argv[i]);
  Check(argv[count] == nullptr);
  Check(LocalFree(argv) == nullptr);
  return out;
}

// What the program name becomes on the command line: a name that cannot be
// written with its double quotes loses them (no Windows file name has any).
std::u16string WrittenProgramName(std::u16string name) {
  const bool blank = name.find_first_of(u" \t") != std::u16string::npos;
  if (name.find(u'"') != std::u16string::npos && (blank || name[0] == u'"')) {
    std::erase(name, u'"');
  }
  return name;
}

Argv CutAtNul(std::u16string_view units) {
  Argv argv(1);
  for (char16_t unit : units) {
    if (unit == 0) {
      argv.emplace_back();
    } else {
      argv.back() += unit;
    }
  }
  return argv;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  const long blocks = standin::LiveGlobalBlockCount();

  // Splitting: the units up to the first NUL are the command line.
  const std::u16string line = units.substr(0, units.find(u'\0'));
  if (!line.empty()) Check(SplitWithWindowsCall(line) == ReferenceSplit(line));
  Check(standin::SplitCommandLine(line) == ReferenceSplit(line));

  // Writing an argv and splitting it back.
  Argv argv = CutAtNul(units);
  const std::u16string written = standin::BuildCommandLine(argv);
  argv[0] = WrittenProgramName(argv[0]);
  Check(SplitWithWindowsCall(written) == argv);

  // The process's own command line, from host (UTF-8) arguments.
  std::vector<std::string> host(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      host.emplace_back();
    } else {
      host.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<char*> pointers;
  for (std::string& argument : host) pointers.push_back(argument.data());
  standin::SetProcessArguments(static_cast<int>(pointers.size()), pointers.data());
  Argv expected;
  for (const std::string& argument : host) expected.push_back(standin::Utf8ToUtf16(argument));
  Check(standin::ProcessArguments() == expected);
  expected[0] = WrittenProgramName(expected[0]);
  Check(SplitWithWindowsCall(std::u16string(standin::WideView(GetCommandLineW()))) == expected);

  Check(standin::LiveGlobalBlockCount() == blocks);
  return 0;
}
