/*
 * Converts between Windows locale names and 16-bit language IDs through one constant table. Text
 * that begins with 0x or 0X goes to a hexadecimal parser that does not consult the table; other
 * text is found by a binary search on the name. The way back scans the rows for the ID and writes
 * four hexadecimal digits when no row has it. The search and the compile-time check of the table's
 * order share one case-blind comparison, so changing that comparison can force the rows to be
 * reordered.
 */
#include "tools/languages/locale_names.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace languages {
namespace {

// LanguageName returns the name exactly as spelled in its row, so the letter case of a row matters
// for output although lookups ignore it.
struct Locale {
  std::string_view name;
  // The low ten bits are the primary language and the high six the sublanguage: 0x0407 is
  // sublanguage 1 of language 0x07.
  std::uint16_t id;
};

// The locale names Windows knows and their language IDs (the LCIDs with the
// default sort), from Microsoft's LCID reference: the specific locales and
// the neutral languages.  Sorted by name, letters compared in lower case,
// so that a lookup is a binary search; every ID appears once, so the table
// reads both ways.
constexpr std::array kLocales = std::to_array<Locale>({
    {"af", 0x0036},
    {"af-ZA", 0x0436},
    {"am", 0x005E},
    {"am-ET", 0x045E},
    {"ar", 0x0001},
    {"ar-AE", 0x3801},
    {"ar-BH", 0x3C01},
    {"ar-DZ", 0x1401},
    {"ar-EG", 0x0C01},
    {"ar-IQ", 0x0801},
    {"ar-JO", 0x2C01},
    {"ar-KW", 0x3401},
    {"ar-LB", 0x3001},
    {"ar-LY", 0x1001},
    {"ar-MA", 0x1801},
    {"ar-OM", 0x2001},
    {"ar-QA", 0x4001},
    {"ar-SA", 0x0401},
    {"ar-SY", 0x2801},
    {"ar-TN", 0x1C01},
    {"ar-YE", 0x2401},
    {"arn", 0x007A},
    {"arn-CL", 0x047A},
    {"as", 0x004D},
    {"as-IN", 0x044D},
    {"az", 0x002C},
    {"az-Cyrl-AZ", 0x082C},
    {"az-Latn-AZ", 0x042C},
    {"ba", 0x006D},
    {"ba-RU", 0x046D},
    {"be", 0x0023},
    {"be-BY", 0x0423},
    {"bg", 0x0002},
    {"bg-BG", 0x0402},
    {"bn", 0x0045},
    {"bn-BD", 0x0845},
    {"bn-IN", 0x0445},
    {"bo", 0x0051},
    {"bo-CN", 0x0451},
    {"br", 0x007E},
    {"br-FR", 0x047E},
    {"bs", 0x781A},
    {"bs-Cyrl-BA", 0x201A},
    {"bs-Latn-BA", 0x141A},
    {"ca", 0x0003},
    {"ca-ES", 0x0403},
    {"ca-ES-valencia", 0x0803},
    {"chr", 0x005C},
    {"chr-Cher-US", 0x045C},
    {"co", 0x0083},
    {"co-FR", 0x0483},
    {"cs", 0x0005},
    {"cs-CZ", 0x0405},
    {"cy", 0x0052},
    {"cy-GB", 0x0452},
    {"da", 0x0006},
    {"da-DK", 0x0406},
    {"de", 0x0007},
    {"de-AT", 0x0C07},
    {"de-CH", 0x0807},
    {"de-DE", 0x0407},
    {"de-LI", 0x1407},
    {"de-LU", 0x1007},
    {"dsb-DE", 0x082E},
    {"dv", 0x0065},
    {"dv-MV", 0x0465},
    {"el", 0x0008},
    {"el-GR", 0x0408},
    {"en", 0x0009},
    {"en-029", 0x2409},
    {"en-AU", 0x0C09},
    {"en-BZ", 0x2809},
    {"en-CA", 0x1009},
    {"en-GB", 0x0809},
    {"en-HK", 0x3C09},
    {"en-IE", 0x1809},
    {"en-IN", 0x4009},
    {"en-JM", 0x2009},
    {"en-MY", 0x4409},
    {"en-NZ", 0x1409},
    {"en-PH", 0x3409},
    {"en-SG", 0x4809},
    {"en-TT", 0x2C09},
    {"en-US", 0x0409},
    {"en-ZA", 0x1C09},
    {"en-ZW", 0x3009},
    {"es", 0x000A},
    {"es-419", 0x580A},
    {"es-AR", 0x2C0A},
    {"es-BO", 0x400A},
    {"es-CL", 0x340A},
    {"es-CO", 0x240A},
    {"es-CR", 0x140A},
    {"es-CU", 0x5C0A},
    {"es-DO", 0x1C0A},
    {"es-EC", 0x300A},
    {"es-ES", 0x0C0A},
    {"es-ES_tradnl", 0x040A},
    {"es-GT", 0x100A},
    {"es-HN", 0x480A},
    {"es-MX", 0x080A},
    {"es-NI", 0x4C0A},
    {"es-PA", 0x180A},
    {"es-PE", 0x280A},
    {"es-PR", 0x500A},
    {"es-PY", 0x3C0A},
    {"es-SV", 0x440A},
    {"es-US", 0x540A},
    {"es-UY", 0x380A},
    {"es-VE", 0x200A},
    {"et", 0x0025},
    {"et-EE", 0x0425},
    {"eu", 0x002D},
    {"eu-ES", 0x042D},
    {"fa", 0x0029},
    {"fa-IR", 0x0429},
    {"ff-Latn-NG", 0x0467},
    {"ff-Latn-SN", 0x0867},
    {"fi", 0x000B},
    {"fi-FI", 0x040B},
    {"fil", 0x0064},
    {"fil-PH", 0x0464},
    {"fo", 0x0038},
    {"fo-FO", 0x0438},
    {"fr", 0x000C},
    {"fr-029", 0x1C0C},
    {"fr-BE", 0x080C},
    {"fr-CA", 0x0C0C},
    {"fr-CD", 0x240C},
    {"fr-CH", 0x100C},
    {"fr-CI", 0x300C},
    {"fr-CM", 0x2C0C},
    {"fr-FR", 0x040C},
    {"fr-HT", 0x3C0C},
    {"fr-LU", 0x140C},
    {"fr-MA", 0x380C},
    {"fr-MC", 0x180C},
    {"fr-ML", 0x340C},
    {"fr-RE", 0x200C},
    {"fr-SN", 0x280C},
    {"fy", 0x0062},
    {"fy-NL", 0x0462},
    {"ga", 0x003C},
    {"ga-IE", 0x083C},
    {"gd", 0x0091},
    {"gd-GB", 0x0491},
    {"gl", 0x0056},
    {"gl-ES", 0x0456},
    {"gn-PY", 0x0474},
    {"gsw", 0x0084},
    {"gsw-FR", 0x0484},
    {"gu", 0x0047},
    {"gu-IN", 0x0447},
    {"ha", 0x0068},
    {"ha-Latn-NG", 0x0468},
    {"haw-US", 0x0475},
    {"he", 0x000D},
    {"he-IL", 0x040D},
    {"hi", 0x0039},
    {"hi-IN", 0x0439},
    {"hr", 0x001A},
    {"hr-BA", 0x101A},
    {"hr-HR", 0x041A},
    {"hsb", 0x002E},
    {"hsb-DE", 0x042E},
    {"hu", 0x000E},
    {"hu-HU", 0x040E},
    {"hy", 0x002B},
    {"hy-AM", 0x042B},
    {"id", 0x0021},
    {"id-ID", 0x0421},
    {"ig", 0x0070},
    {"ig-NG", 0x0470},
    {"ii", 0x0078},
    {"ii-CN", 0x0478},
    {"is", 0x000F},
    {"is-IS", 0x040F},
    {"it", 0x0010},
    {"it-CH", 0x0810},
    {"it-IT", 0x0410},
    {"iu", 0x005D},
    {"iu-Cans-CA", 0x045D},
    {"iu-Latn-CA", 0x085D},
    {"ja", 0x0011},
    {"ja-JP", 0x0411},
    {"ka", 0x0037},
    {"ka-GE", 0x0437},
    {"kk", 0x003F},
    {"kk-KZ", 0x043F},
    {"kl", 0x006F},
    {"kl-GL", 0x046F},
    {"km", 0x0053},
    {"km-KH", 0x0453},
    {"kn", 0x004B},
    {"kn-IN", 0x044B},
    {"ko", 0x0012},
    {"ko-KR", 0x0412},
    {"kok", 0x0057},
    {"kok-IN", 0x0457},
    {"ku", 0x0092},
    {"ku-Arab-IQ", 0x0492},
    {"ky", 0x0040},
    {"ky-KG", 0x0440},
    {"la-VA", 0x0476},
    {"lb", 0x006E},
    {"lb-LU", 0x046E},
    {"lo", 0x0054},
    {"lo-LA", 0x0454},
    {"lt", 0x0027},
    {"lt-LT", 0x0427},
    {"lv", 0x0026},
    {"lv-LV", 0x0426},
    {"mi", 0x0081},
    {"mi-NZ", 0x0481},
    {"mk", 0x002F},
    {"mk-MK", 0x042F},
    {"ml", 0x004C},
    {"ml-IN", 0x044C},
    {"mn", 0x0050},
    {"mn-MN", 0x0450},
    {"mn-Mong-CN", 0x0850},
    {"mn-Mong-MN", 0x0C50},
    {"mni-IN", 0x0458},
    {"moh", 0x007C},
    {"moh-CA", 0x047C},
    {"mr", 0x004E},
    {"mr-IN", 0x044E},
    {"ms", 0x003E},
    {"ms-BN", 0x083E},
    {"ms-MY", 0x043E},
    {"mt", 0x003A},
    {"mt-MT", 0x043A},
    {"my-MM", 0x0455},
    {"nb-NO", 0x0414},
    {"ne", 0x0061},
    {"ne-IN", 0x0861},
    {"ne-NP", 0x0461},
    {"nl", 0x0013},
    {"nl-BE", 0x0813},
    {"nl-NL", 0x0413},
    {"nn-NO", 0x0814},
    {"no", 0x0014},
    {"nso", 0x006C},
    {"nso-ZA", 0x046C},
    {"oc", 0x0082},
    {"oc-FR", 0x0482},
    {"om-ET", 0x0472},
    {"or", 0x0048},
    {"or-IN", 0x0448},
    {"pa", 0x0046},
    {"pa-Arab-PK", 0x0846},
    {"pa-IN", 0x0446},
    {"pap-029", 0x0479},
    {"pl", 0x0015},
    {"pl-PL", 0x0415},
    {"prs", 0x008C},
    {"prs-AF", 0x048C},
    {"ps", 0x0063},
    {"ps-AF", 0x0463},
    {"pt", 0x0016},
    {"pt-BR", 0x0416},
    {"pt-PT", 0x0816},
    {"quc", 0x0086},
    {"quc-Latn-GT", 0x0486},
    {"quz", 0x006B},
    {"quz-BO", 0x046B},
    {"quz-EC", 0x086B},
    {"quz-PE", 0x0C6B},
    {"rm", 0x0017},
    {"rm-CH", 0x0417},
    {"ro", 0x0018},
    {"ro-MD", 0x0818},
    {"ro-RO", 0x0418},
    {"ru", 0x0019},
    {"ru-MD", 0x0819},
    {"ru-RU", 0x0419},
    {"rw", 0x0087},
    {"rw-RW", 0x0487},
    {"sa", 0x004F},
    {"sa-IN", 0x044F},
    {"sah", 0x0085},
    {"sah-RU", 0x0485},
    {"sd-Arab-PK", 0x0859},
    {"se", 0x003B},
    {"se-FI", 0x0C3B},
    {"se-NO", 0x043B},
    {"se-SE", 0x083B},
    {"si", 0x005B},
    {"si-LK", 0x045B},
    {"sk", 0x001B},
    {"sk-SK", 0x041B},
    {"sl", 0x0024},
    {"sl-SI", 0x0424},
    {"sma-NO", 0x183B},
    {"sma-SE", 0x1C3B},
    {"smj-NO", 0x103B},
    {"smj-SE", 0x143B},
    {"smn-FI", 0x243B},
    {"sms-FI", 0x203B},
    {"so-SO", 0x0477},
    {"sq", 0x001C},
    {"sq-AL", 0x041C},
    {"sr", 0x7C1A},
    {"sr-Cyrl-BA", 0x1C1A},
    {"sr-Cyrl-CS", 0x0C1A},
    {"sr-Cyrl-ME", 0x301A},
    {"sr-Cyrl-RS", 0x281A},
    {"sr-Latn-BA", 0x181A},
    {"sr-Latn-CS", 0x081A},
    {"sr-Latn-ME", 0x2C1A},
    {"sr-Latn-RS", 0x241A},
    {"st-ZA", 0x0430},
    {"sv", 0x001D},
    {"sv-FI", 0x081D},
    {"sv-SE", 0x041D},
    {"sw", 0x0041},
    {"sw-KE", 0x0441},
    {"syr", 0x005A},
    {"syr-SY", 0x045A},
    {"ta", 0x0049},
    {"ta-IN", 0x0449},
    {"ta-LK", 0x0849},
    {"te", 0x004A},
    {"te-IN", 0x044A},
    {"tg", 0x0028},
    {"tg-Cyrl-TJ", 0x0428},
    {"th", 0x001E},
    {"th-TH", 0x041E},
    {"ti-ER", 0x0873},
    {"ti-ET", 0x0473},
    {"tk", 0x0042},
    {"tk-TM", 0x0442},
    {"tn", 0x0032},
    {"tn-BW", 0x0832},
    {"tn-ZA", 0x0432},
    {"tr", 0x001F},
    {"tr-TR", 0x041F},
    {"ts-ZA", 0x0431},
    {"tt", 0x0044},
    {"tt-RU", 0x0444},
    {"tzm", 0x005F},
    {"tzm-Latn-DZ", 0x085F},
    {"tzm-Tfng-MA", 0x105F},
    {"ug", 0x0080},
    {"ug-CN", 0x0480},
    {"uk", 0x0022},
    {"uk-UA", 0x0422},
    {"ur", 0x0020},
    {"ur-IN", 0x0820},
    {"ur-PK", 0x0420},
    {"uz", 0x0043},
    {"uz-Cyrl-UZ", 0x0843},
    {"uz-Latn-UZ", 0x0443},
    {"ve-ZA", 0x0433},
    {"vi", 0x002A},
    {"vi-VN", 0x042A},
    {"wo", 0x0088},
    {"wo-SN", 0x0488},
    {"xh", 0x0034},
    {"xh-ZA", 0x0434},
    {"yi-001", 0x043D},
    {"yo", 0x006A},
    {"yo-NG", 0x046A},
    {"zh-CN", 0x0804},
    {"zh-Hans", 0x0004},
    {"zh-Hant", 0x7C04},
    {"zh-HK", 0x0C04},
    {"zh-MO", 0x1404},
    {"zh-SG", 0x1004},
    {"zh-TW", 0x0404},
    {"zu", 0x0035},
    {"zu-ZA", 0x0435},
});

// Folds the ASCII letters and passes every other byte through. Unlike std::tolower it does not
// depend on the C locale, and being constexpr it can serve the static_assert below.
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Orders names by their first differing folded character. Folding changes the order and not just
// equality: zh-Hans stands before zh-HK because 'a' is less than 'k', whereas the raw bytes would
// put 'K' before 'a'.
constexpr bool NameLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (Lower(a[i]) != Lower(b[i])) return Lower(a[i]) < Lower(b[i]);
  }
  // Reached when one name is a prefix of the other or both are equal: de comes before de-AT, and
  // two equal names give false both ways, which the lookup uses to recognise a match.
  return a.size() < b.size();
}

// Requires strict order between neighbours, so a name entered twice fails too, even if the two
// differ only in letter case. The IDs are not checked here, so their uniqueness has to be kept by
// hand.
constexpr bool TableIsSorted() {
  for (std::size_t i = 1; i < kLocales.size(); ++i) {
    if (!NameLess(kLocales[i - 1].name, kLocales[i].name)) return false;
  }
  return true;
}
static_assert(TableIsSorted(), "kLocales must stay sorted by name, without regard to case");

constexpr std::string_view kAccepted =
    "(a Windows locale name such as de-DE, or a language ID such as 0x0407)";

// Gives 0 to 15, or -1 for any other character; the caller must test for -1 before converting to
// unsigned.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appended piece by piece: GCC 12 warns wrongly of overlapping copies
// in `"'" + std::string(text) + "'"` when optimising.
std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

// Needs a text that starts with a two-character prefix, as ParseLanguage has checked; substr would
// throw on a shorter one. Digits are taken from the left: 0x0407 runs through 0, 4, 64 and 1031,
// which is 0x0407. The result has either a nonzero ID or an error.
ParsedLanguage ParseHexadecimal(std::string_view text) {
  ParsedLanguage result;
  const std::string_view digits = text.substr(2);
  std::uint32_t value = 0;
  for (char c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0) {
      result.error =
          "language ID " + Quoted(text) + " is not a hexadecimal number " + std::string(kAccepted);
      return result;
    }
    // Cannot overflow: value is at most 0xFFFF before this step, so the result is at most 0xFFFFF.
    value = value * 16 + static_cast<std::uint32_t>(digit);
    // Tested after each digit rather than by length, so leading zeros do no harm (0x00000407 is
    // 0x0407) and a long input stops early: 0x123456789 is refused at the 5.
    if (value > 0xFFFF) {
      result.error =
          "language ID " + Quoted(text) + " is larger than 0xFFFF " + std::string(kAccepted);
      return result;
    }
  }
  // A text without digits also leaves value at 0, so this test has to come before the one for the
  // neutral language, and that one before the mask test, which 0 would satisfy as well.
  if (digits.empty()) {
    result.error = "language ID " + Quoted(text) + " has no digits " + std::string(kAccepted);
  } else if (value == 0) {
    result.error = "language ID " + Quoted(text) +
                   " is the neutral language, which the plain GDF (given without a "
                   "language) already is";
  } else if ((value & 0x3FF) == 0) {
    // The mask keeps the primary language; 0x0400 has those ten bits clear and just a sublanguage
    // set, so it is refused.
    result.error = "language ID " + Quoted(text) +
                   " names no language (a default or custom placeholder) " + std::string(kAccepted);
  } else {
    // value is between 1 and 0xFFFF here, so the cast loses nothing. The ID need not be in the
    // table: 0x0ABC is accepted though it has no name.
    result.id = static_cast<std::uint16_t>(value);
  }
  return result;
}

}  // namespace

// Finds the first row not less than the name, then checks that it is the name. The comparator
// takes a row and then a bare key because std::lower_bound passes the element first.
std::optional<std::uint16_t> LocaleNameToLangId(std::string_view name) {
  const auto found = std::lower_bound(
      kLocales.begin(), kLocales.end(), name,
      [](const Locale& locale, std::string_view key) { return NameLess(locale.name, key); });
  // The row found is not less than the name, so the two match unless the name is less than the
  // row. de-XX lands on dsb-DE and is refused. A name that sorts after zu-ZA reaches the end,
  // which must be tested first because it cannot be dereferenced.
  if (found == kLocales.end() || NameLess(name, found->name)) return std::nullopt;
  return found->id;
}

// Chooses the parser by prefix alone. Nothing is trimmed and decimal numbers have no form of their
// own, so "de-DE " and 1031 go to the name lookup and are refused there.
ParsedLanguage ParseLanguage(std::string_view text) {
  // The length test comes first so that the indexing stays inside an empty or one-character text.
  // No name in the table starts with a digit, so the prefix cannot hide one.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseHexadecimal(text);
  }
  ParsedLanguage result;
  if (text.empty()) {
    result.error = "empty language " + std::string(kAccepted);
  } else if (const auto id = LocaleNameToLangId(text)) {
    result.id = *id;
  } else {
    result.error = "unknown locale name " + Quoted(text) + " " + std::string(kAccepted);
  }
  return result;
}

std::string LanguageName(std::uint16_t id) {
  // Zero has no row and would otherwise come out as 0x0000. ParseLanguage does not accept
  // "neutral" in return.
  if (id == 0) return "neutral";
  for (const Locale& locale : kLocales) {
    if (locale.id == id) return std::string(locale.name);
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  // Shifts of 12, 8, 4 and 0 take the four digits from the left, leading zeros included: 0x0499
  // gives 0, 4, 9, 9. ParseLanguage reads this form back unless the low ten bits are zero.
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(id >> shift) & 0xF];
  return text;
}

}  // namespace languages
