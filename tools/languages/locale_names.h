// The languages Windows knows by name, as gdfpack's command line and
// quorvane-machine's --language name them: a Windows locale name (de-DE,
// sr-Latn-RS, ...), compared without regard to letter case as Windows'
// LocaleNameToLCID compares it, or a language ID in hexadecimal (0x0407),
// turned into its LANGID; and back, a LANGID's name for messages and
// listings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace languages {

// A language given on the command line: the LANGID, or why it is refused
// (`error` empty on success).
struct ParsedLanguage {
  std::uint16_t id = 0;
  std::string error;

  bool ok() const { return error.empty(); }
};

// "de-DE", "DE-de", "0x0407", "0x407" -> 0x0407.  Refused: an empty text,
// a name Windows does not know, a hexadecimal form that is not a language
// (0, above 0xFFFF, or primary language 0: the neutral, default and custom
// placeholders), anything else.  The plain GDF is the neutral one: a
// language given here is never 0.
ParsedLanguage ParseLanguage(std::string_view text);

// The LANGID of a Windows locale name (letter case ignored), if Windows
// knows the name; no hexadecimal forms.
std::optional<std::uint16_t> LocaleNameToLangId(std::string_view name);

// The locale name of a LANGID as Windows writes it ("de-DE"); "neutral" for
// 0; the hexadecimal form ("0x0499") for an ID without a name.
std::string LanguageName(std::uint16_t id);

}  // namespace languages
