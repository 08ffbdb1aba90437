// The one reader of gdfpack's command lines (`gdfpack` and `gdfpack
// check`): each argument classified against the options a command takes,
// in the order given, so that the command words its own refusals and keeps
// repeated options and several positional values in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gdfpack {

// One option a command takes.
struct OptionSpec {
  int id;                               // the command's own name for it
  std::vector<std::string_view> names;  // as written: "-o", "--output"
  bool takesValue = false;              // the argument after it is its value
  bool joinedValue = false;             // "--name=VALUE" is taken as well
};

// One argument as read.
struct Argument {
  enum class Kind {
    kPositional,    // `value`; a lone "-" is one too
    kOption,        // the option `id`, with its `value` when it takes one
    kMissingValue,  // the option `id` takes a value, and the command line ends
    kUnknown,       // `name` begins with "-" and is no option of the command
  };
  Kind kind = Kind::kPositional;
  int id = -1;        // OptionSpec::id, for an option
  std::string name;   // the option as written ("-o", "--machine", "--bad")
  std::string value;  // a positional value or an option's value
};

// `arguments` (after the program's name and command) read against
// `options`, one Argument each, an option's value with it.  Never fails:
// the caller refuses what it will not take, in the order given.
std::vector<Argument> ReadArguments(const std::vector<std::string>& arguments,
                                    const std::vector<OptionSpec>& options);

}  // namespace gdfpack
