/*
 * Checks the command-line reader against one small table of options. Each case pairs a command
 * line with the text lines it must give; every argument read is turned into such a line, and the
 * two lists are compared whole, so a wrong kind, a wrong order or an extra argument fails the
 * case.
 */
#include "tools/gdfpack/base/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gdfpack {
namespace {

// These values appear as numbers in the expected lines ("O 2 --machine x86" is kMachine), so
// reordering them breaks the cases.
enum Option { kFlag, kOutput, kMachine, kThumbnail };

// The first flag after the names is `takesValue`, the second `joinedValue`: "-o" takes the next
// argument but refuses "-o=m.dll", while "--machine" accepts both forms.
const std::vector<OptionSpec> kOptions = {
    {kFlag, {"-f", "--flag"}},
    {kOutput, {"-o", "--output"}, true},
    {kMachine, {"--machine"}, true, true},
    {kThumbnail, {"--thumbnail"}, true, true},
};

// An argument as a line: "P value", "O id name value", "M id name" or "U name".
std::string Shown(const Argument& argument) {
  switch (argument.kind) {
    case Argument::Kind::kPositional:
      return "P " + argument.value;
    case Argument::Kind::kOption:
      // An option without a value still gets the separating space, which is why the flag cases
      // expect "O 0 -f " with a space at the end.
      return "O " + std::to_string(argument.id) + " " + argument.name + " " + argument.value;
    case Argument::Kind::kMissingValue:
      return "M " + std::to_string(argument.id) + " " + argument.name;
    case Argument::Kind::kUnknown:
      return "U " + argument.name;
  }
  return "?";
}

TEST(ReadArguments, ClassifiesEachArgumentInOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> read;
  } cases[] = {
      {"nothing", {}, {}},
      {"positional values in order, a lone - and an empty one among them",
       {"a.xml", "-", "de-DE=b.xml", ""},
       {"P a.xml", "P -", "P de-DE=b.xml", "P "}},
      {"a flag by either name", {"-f", "--flag"}, {"O 0 -f ", "O 0 --flag "}},
      {"a value after the option, whatever it looks like",
       {"-o", "--flag", "--output", ""},
       {"O 1 -o --flag", "O 1 --output "}},
      {"--name=VALUE where the option takes it, an empty value too",
       {"--machine=x86", "--machine=", "--machine", "x64"},
       {"O 2 --machine x86", "O 2 --machine ", "O 2 --machine x64"}},
      {"--name=VALUE refused where the option does not take it",
       {"--output=m.dll", "-o=m.dll", "--flag=1"},
       {"U --output=m.dll", "U -o=m.dll", "U --flag=1"}},
      {"a repeated option kept each time, in order",
       {"--thumbnail", "a.png", "x.xml", "--thumbnail=de-DE=b.png"},
       {"O 3 --thumbnail a.png", "P x.xml", "O 3 --thumbnail de-DE=b.png"}},
      {"unknown options, and names that only begin like one",
       {"--bogus", "-x", "--machinery", "--machine-x=1"},
       {"U --bogus", "U -x", "U --machinery", "U --machine-x=1"}},
      {"an option missing its value at the end", {"a.xml", "-o"}, {"P a.xml", "M 1 -o"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> read;
    for (const Argument& argument : ReadArguments(c.arguments, kOptions)) {
      read.push_back(Shown(argument));
    }
    // A mismatch is reported with the case's description, and the loop goes on to the remaining
    // cases.
    EXPECT_EQ(read, c.read) << c.what;
  }
}

}  // namespace
}  // namespace gdfpack
