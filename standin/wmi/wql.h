// The WQL that the stand-in's WMI answers: data queries of one class, with at
// most one condition that compares a property with a string literal.
//
//   SELECT * FROM class
//   SELECT * FROM class WHERE property = "literal"     (or 'literal')
//
// Keywords in any letter case, whitespace anywhere between tokens.  Inside a
// literal a backslash takes the next character as it is: \\ gives \, \" gives
// ", \' gives ' and \x gives x.  Every other text is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin {

struct WqlCondition {
  std::u16string property;  // as written in the query
  std::u16string literal;   // with its escapes resolved
};

struct WqlQuery {
  std::u16string className;  // as written in the query
  std::optional<WqlCondition> where;
};

// Parses `text`; nullopt when it is not one of the forms above.
std::optional<WqlQuery> ParseWql(std::u16string_view text);

}  // namespace standin
