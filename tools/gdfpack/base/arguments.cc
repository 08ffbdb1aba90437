/*
 * Walks a command line once, left to right, and sorts it into positional values, options and
 * refusals. Text that looks like an option is looked up in the caller's table, where the first
 * match wins, and the form it is written in decides whether its value comes from the same text or
 * from the next argument.
 */
#include "tools/gdfpack/base/arguments.h"

#include <utility>

namespace gdfpack {

namespace {

// A lone "-" and an empty string both fail the size test, so they are read as positional values.
bool IsOptionLike(std::string_view text) { return text.size() > 1 && text[0] == '-'; }

// The option `text` names, or null.  With `joined` set when it is written
// as "--name=VALUE" for an option that takes that form.
const OptionSpec* FindOption(std::string_view text, const std::vector<OptionSpec>& options,
                             bool* joined) {
  *joined = false;
  for (const OptionSpec& option : options) {
    for (std::string_view name : option.names) {
      if (text == name) return &option;
      // The size test comes first so that `text[name.size()]` stays in range; requiring '=' there
      // keeps "--machine-x=1" from matching "--machine".
      if (option.joinedValue && text.size() > name.size() && text.substr(0, name.size()) == name &&
          text[name.size()] == '=') {
        *joined = true;
        return &option;
      }
    }
  }
  return nullptr;
}

}  // namespace

std::vector<Argument> ReadArguments(const std::vector<std::string>& arguments,
                                    const std::vector<OptionSpec>& options) {
  std::vector<Argument> read;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& text = arguments[i];
    Argument argument;
    bool joined = false;
    const OptionSpec* option = IsOptionLike(text) ? FindOption(text, options, &joined) : nullptr;
    if (!IsOptionLike(text)) {
      argument.value = text;
    } else if (!option) {
      argument.kind = Argument::Kind::kUnknown;
      argument.name = text;
    } else {
      argument.kind = Argument::Kind::kOption;
      argument.id = option->id;
      // Both cuts are at the first '=', so "--thumbnail=de-DE=b.png" gives the name "--thumbnail"
      // and the value "de-DE=b.png".
      argument.name = joined ? text.substr(0, text.find('=')) : text;
      if (joined) {
        argument.value = text.substr(text.find('=') + 1);
      } else if (option->takesValue && i + 1 < arguments.size()) {
        // Advancing `i` consumes the value, so the loop does not classify it again, even when it
        // looks like an option.
        argument.value = arguments[++i];
      } else if (option->takesValue) {
        argument.kind = Argument::Kind::kMissingValue;
      }
    }
    read.push_back(std::move(argument));
  }
  return read;
}

}  // namespace gdfpack
