#include "entry/parse_arguments.h"

#include "common/run_log.h"
#include "common/wide_string.h"

namespace {

WCHAR AsciiLower(WCHAR c) { return c >= W('A') && c <= W('Z') ? static_cast<WCHAR>(c + 32) : c; }

// True when `word` is exactly `expected` (lower-case ASCII), ignoring the
// case of the letters A to Z.
bool IsSwitchWord(const WCHAR* word, const WCHAR* expected) {
  while (*expected) {
    if (AsciiLower(*word) != *expected) return false;
    ++word;
    ++expected;
  }
  return *word == 0;
}

// Opens the log that a -log among `arguments[from..count)` names (the last
// one, as a later -log replaces an earlier one): a run refused before its
// -log is read still says why.
void OpenLaterLog(LPWSTR* arguments, int from, int count) {
  for (int i = from; i + 1 < count; ++i) {
    const WCHAR* element = arguments[i];
    if ((element[0] == W('-') || element[0] == W('/')) && IsSwitchWord(element + 1, W("log"))) {
      OpenRunLog(arguments[++i]);
    }
  }
}

}  // namespace

ParsedArguments ParseArguments(RunOptions* options) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  // A command line that cannot be split at all is taken as one without
  // arguments: the defaults stand.
  if (!arguments) return ParsedArguments::kRun;
  if (count <= 1) {
    LocalFree(arguments);
    return ParsedArguments::kRun;
  }

  for (int i = 1; i < count; ++i) {
    const WCHAR* element = arguments[i];
    if (element[0] != W('-') && element[0] != W('/')) {
      // A module argument, joined with the install directory as it stands now.
      PathCombineW(options->modulePath, options->installDirectory, element);
      continue;
    }
    const WCHAR* word = element + 1;
    if (IsSwitchWord(word, W("remove"))) {
      options->removeOnly = true;
    } else if (IsSwitchWord(word, W("game"))) {
      if (i + 1 >= count) {
        LogStep(W("-game has no directory after it: nothing done, the run fails"));
        LocalFree(arguments);
        return ParsedArguments::kNoDirectory;
      }
      // An empty directory (a quoted folder variable that came out empty) is no
      // directory either: joined with it, the module and every task target
      // would be relative paths.
      if (arguments[i + 1][0] == 0) {
        OpenLaterLog(arguments, i + 2, count);
        LogStep(W("-game has an empty directory after it: nothing done, the run fails"));
        LocalFree(arguments);
        return ParsedArguments::kNoDirectory;
      }
      // At most 259 characters are kept; a longer directory is cut.
      BoundedCopy(options->installDirectory, kPathBufferSize, arguments[++i]);
    } else if (IsSwitchWord(word, W("log"))) {
      // The file is the caller's own, taken as written; a later -log
      // replaces it.  Without a file the switch is dropped: the log never
      // changes what the run does.
      if (i + 1 < count) OpenRunLog(arguments[++i]);
    } else if (IsSwitchWord(word, W("?"))) {
      LogStep(W("Message box \"%s\": %s"), USAGE_MESSAGE_CAPTION, USAGE_MESSAGE_TEXT);
      MessageBoxW(nullptr, USAGE_MESSAGE_TEXT, USAGE_MESSAGE_CAPTION, MB_OK);
      LocalFree(arguments);
      return ParsedArguments::kUsageShown;
    }
    // Any other switch is ignored.
  }
  LocalFree(arguments);
  return ParsedArguments::kRun;
}
