/*
 * Turns an argument vector into one command line and back under the Windows quoting rules, and
 * keeps the process's own vector and line. SetProcessArguments builds the line with
 * BuildCommandLine and stores both under a mutex; ProcessArguments and ProcessCommandLine return
 * pointers or references into that store. The lock covers just the lookup, so a caller must not go
 * on using them across another SetProcessArguments.
 */
#include "standin/process/command_line.h"

#include <algorithm>
#include <mutex>

#include "standin/base/unicode.h"

namespace standin {
namespace {

// The members are a pair: line is what BuildCommandLine gives for argv, from these defaults on.
struct KeptArguments {
  std::vector<std::u16string> argv{u"quorvane"};
  std::u16string line = u"quorvane";
};

std::mutex g_mutex;

KeptArguments& Current() {
  static KeptArguments current;
  return current;
}

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

bool HasBlank(std::u16string_view text) {
  return text.find_first_of(u" \t") != std::u16string_view::npos;
}

// Element 0: a quoted run without escapes up to the next quote, or anything
// up to the next space or tab.
void AppendProgramName(std::u16string_view name, std::u16string* line) {
  std::u16string written(name);
  if (written.find(u'"') != std::u16string::npos && (HasBlank(written) || written[0] == u'"')) {
    std::erase(written, u'"');
  }
  // Tested after the erasure: a name that was a single quote is empty by now and still has to be
  // written as "" to keep its place.
  if (written.empty() || HasBlank(written)) {
    *line += u'"';
    *line += written;
    *line += u'"';
  } else {
    *line += written;
  }
}

// Any later element: bare when nothing in it is special, else quoted, with
// the backslashes before each quote (and before the closing quote) doubled.
void AppendArgument(std::u16string_view argument, std::u16string* line) {
  if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string_view::npos) {
    *line += argument;
    return;
  }
  *line += u'"';
  // Backslashes are held back until the next unit shows whether a quote follows. One backslash and
  // a quote come out as 2 * 1 + 1 = 3 backslashes and the quote.
  std::size_t backslashes = 0;
  for (char16_t unit : argument) {
    if (unit == u'\\') {
      ++backslashes;
      continue;
    }
    if (unit == u'"') {
      line->append(2 * backslashes + 1, u'\\');
    } else {
      line->append(backslashes, u'\\');
    }
    backslashes = 0;
    *line += unit;
  }
  line->append(2 * backslashes, u'\\');
  *line += u'"';
}

}  // namespace

void SetProcessArguments(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(Utf8ToUtf16(argv[i]));
  if (arguments.empty()) arguments.push_back(u"quorvane");
  std::u16string line = BuildCommandLine(arguments);
  // Conversion and quoting worked on locals, so the lock is held just for the two moves.
  std::lock_guard<std::mutex> lock(g_mutex);
  Current().argv = std::move(arguments);
  Current().line = std::move(line);
}

const std::vector<std::u16string>& ProcessArguments() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Current().argv;
}

char16_t* ProcessCommandLine() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Current().line.data();
}

std::u16string BuildCommandLine(const std::vector<std::u16string>& argv) {
  std::u16string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i == 0) {
      AppendProgramName(argv[i], &line);
    } else {
      line += u' ';
      AppendArgument(argv[i], &line);
    }
  }
  return line;
}

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> argv;
  if (line.empty()) return argv;

  std::size_t at = 0;
  if (line[0] == u'"') {
    const std::size_t close = line.find(u'"', 1);
    // Without a closing quote the name takes the rest of the line and no arguments follow.
    const std::size_t end = close == std::u16string_view::npos ? line.size() : close;
    argv.emplace_back(line.substr(1, end - 1));
    at = close == std::u16string_view::npos ? line.size() : close + 1;
  } else {
    while (at < line.size() && !IsBlank(line[at])) ++at;
    // A line that starts with a blank gives an empty element 0.
    argv.emplace_back(line.substr(0, at));
  }

  while (true) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    // Checked after skipping blanks, so trailing ones add no empty argument.
    if (at == line.size()) break;
    std::u16string argument;
    bool quoted = false;
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
      const char16_t unit = line[at];
      if (unit == u'\\') {
        std::size_t run = 0;
        while (at < line.size() && line[at] == u'\\') {
          ++run;
          ++at;
        }
        // Three backslashes and a quote give one backslash and a literal quote. Two and a quote
        // give one backslash, and the quote is left for the next pass to open or close a run.
        if (at < line.size() && line[at] == u'"') {
          argument.append(run / 2, u'\\');
          if (run % 2 == 1) {
            argument += u'"';
            ++at;
          }
        } else {
          argument.append(run, u'\\');
        }
      } else if (unit == u'"') {
        // Inside quotes, "" is a literal quote and ends the quoted run.
        if (quoted && at + 1 < line.size() && line[at + 1] == u'"') {
          argument += u'"';
          quoted = false;
          at += 2;
        } else {
          quoted = !quoted;
          ++at;
        }
      } else {
        argument += unit;
        ++at;
      }
    }
    argv.push_back(std::move(argument));
  }
  return argv;
}

}  // namespace standin
