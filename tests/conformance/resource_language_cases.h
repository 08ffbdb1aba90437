// Which of a resource's languages the resource loader takes, where a program
// sees it: FindResourceW, and FindResourceExW given the neutral language or a
// language of its own, on modules that hold the GDF (DATA/__GDF_XML) in
// chosen sets of languages, for users of five languages.
// tools/languages/resource_languages.h states the order these rows pin.
//
// The data folder's languages/NAME.xml is a GDF whose name says its language
// (languages/de-AT.xml: "Language de-AT"; languages/neutral.xml, the neutral
// one), and each module below holds those of its languages (packed by
// tests/conformance/pack_data.cmake), so the bytes found tell which language
// was taken.  The conformance program checks the loader's rows of the user's
// language (GetUserDefaultUILanguage); the tests run it once per language of
// the rows: natively on a machine of that language, under Wine with LANG and
// LC_ALL of that locale.  The rows of a requested language hold for any user.
//
// Each row names its source:
//   kWine           Wine 8 (x64) and Wine 10 (x64 and x86), which answer alike.
//   kDocumentation  Microsoft's documentation alone (where Wine differs, the row
//                   carries the `wine` mark).
//   kBoth           both.  The documents: "INFO: Resource Language Loading
//                   Order" (KB 169483: neutral, the thread's language, US
//                   English, then any other); LOCALE_SPARENT's reference (from
//                   Windows Vista on, a specific locale's first fallback is its
//                   parent, de-AT -> de); FindResourceExW's reference (the
//                   resource "with the specified type, name, and language"; the
//                   neutral language stands for the thread's).
// Which other language comes last, when none of the loader's is there, is
// Wine's answer alone: the documentation says "any other".  So is what
// FindResourceExW does with a language the module lacks.  FindResourceExW
// given MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT) answers as FindResourceW in
// every loader row: Wine's answer too.
#pragma once

#include "platform/win32.h"

namespace resource_language_cases {

enum class Source { kWine, kDocumentation, kBoth };

inline constexpr WORD kEnUs = 0x0409, kEnGb = 0x0809, kDe = 0x0007, kDeDe = 0x0407;
inline constexpr WORD kDeAt = 0x0C07, kDeCh = 0x0807, kFrFr = 0x040C, kJaJp = 0x0411;

// The languages of the GDFs, by the name of their file in languages/.
struct Language {
  WORD id;
  const WCHAR* name;
};

inline constexpr Language kLanguages[] = {
    {0x0000, W("neutral")}, {kEnUs, W("en-US")}, {kEnGb, W("en-GB")}, {kDe, W("de")},
    {kDeDe, W("de-DE")},    {kDeAt, W("de-AT")}, {kDeCh, W("de-CH")}, {kFrFr, W("fr-FR")},
    {kJaJp, W("ja-JP")},  // a user's language only: no GDF is in it
};

// The modules, in the data folder; each name lists the module's languages.
inline constexpr const WCHAR* kNeutral = W("languages-neutral.dll");
inline constexpr const WCHAR* kNeutralEnUs = W("languages-neutral-en-US.dll");
inline constexpr const WCHAR* kOnlyDeDe = W("languages-de-DE.dll");
inline constexpr const WCHAR* kEnUsDeDe = W("languages-en-US-de-DE.dll");
inline constexpr const WCHAR* kDeDeDeAt = W("languages-de-DE-de-AT.dll");
inline constexpr const WCHAR* kDeEnUsFrFr = W("languages-de-en-US-fr-FR.dll");
inline constexpr const WCHAR* kEnGbDeDe = W("languages-en-GB-de-DE.dll");
inline constexpr const WCHAR* kDeChFrFr = W("languages-de-CH-fr-FR.dll");

// What FindResourceW and FindResourceExW(..., 0) take for a user of `user`.
struct LoaderCase {
  const WCHAR* module;
  WORD user;
  const WCHAR* taken;  // the language's name (kLanguages)
  Source source;
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

inline constexpr LoaderCase kLoaderCases[] = {
    // The neutral language first, whatever the user's.
    {kNeutral, kEnUs, W("neutral"), Source::kBoth},
    {kNeutral, kDeDe, W("neutral"), Source::kBoth},
    {kNeutral, kDeAt, W("neutral"), Source::kBoth},
    {kNeutral, kFrFr, W("neutral"), Source::kBoth},
    {kNeutral, kJaJp, W("neutral"), Source::kBoth},
    {kNeutralEnUs, kEnUs, W("neutral"), Source::kBoth},  // before the user's own
    {kNeutralEnUs, kDeDe, W("neutral"), Source::kBoth},
    {kNeutralEnUs, kDeAt, W("neutral"), Source::kBoth},
    {kNeutralEnUs, kFrFr, W("neutral"), Source::kBoth},
    {kNeutralEnUs, kJaJp, W("neutral"), Source::kBoth},
    // A module of one language gives it to everybody.
    {kOnlyDeDe, kEnUs, W("de-DE"), Source::kBoth},
    {kOnlyDeDe, kDeDe, W("de-DE"), Source::kBoth},
    {kOnlyDeDe, kDeAt, W("de-DE"), Source::kBoth},
    {kOnlyDeDe, kFrFr, W("de-DE"), Source::kBoth},
    {kOnlyDeDe, kJaJp, W("de-DE"), Source::kBoth},
    // The user's language, else US English (de-AT takes no step to de-DE).
    {kEnUsDeDe, kEnUs, W("en-US"), Source::kBoth},
    {kEnUsDeDe, kDeDe, W("de-DE"), Source::kBoth},
    {kEnUsDeDe, kDeAt, W("en-US"), Source::kBoth},
    {kEnUsDeDe, kFrFr, W("en-US"), Source::kBoth},
    {kEnUsDeDe, kJaJp, W("en-US"), Source::kBoth},
    // Two sublanguages: each its own; for the others the first listed, de-DE.
    {kDeDeDeAt, kEnUs, W("de-DE"), Source::kWine},
    {kDeDeDeAt, kDeDe, W("de-DE"), Source::kBoth},
    {kDeDeDeAt, kDeAt, W("de-AT"), Source::kBoth},
    {kDeDeDeAt, kFrFr, W("de-DE"), Source::kWine},
    {kDeDeDeAt, kJaJp, W("de-DE"), Source::kWine},
    // The parent (de) before US English.
    {kDeEnUsFrFr, kEnUs, W("en-US"), Source::kBoth},
    {kDeEnUsFrFr, kDeDe, W("de"), Source::kBoth},
    {kDeEnUsFrFr, kDeAt, W("de"), Source::kBoth},
    {kDeEnUsFrFr, kFrFr, W("fr-FR"), Source::kBoth},
    {kDeEnUsFrFr, kJaJp, W("en-US"), Source::kBoth},
    // No step from en-US to another English: the first listed (de-DE, 0x0407,
    // before en-GB, 0x0809).
    {kEnGbDeDe, kEnUs, W("de-DE"), Source::kWine},
    {kEnGbDeDe, kDeDe, W("de-DE"), Source::kBoth},
    {kEnGbDeDe, kDeAt, W("de-DE"), Source::kWine},
    {kEnGbDeDe, kFrFr, W("de-DE"), Source::kWine},
    {kEnGbDeDe, kJaJp, W("de-DE"), Source::kWine},
    // Nor from de-AT to de-CH: fr-FR (0x040C) is listed before de-CH (0x0807).
    {kDeChFrFr, kEnUs, W("fr-FR"), Source::kWine},
    {kDeChFrFr, kDeDe, W("fr-FR"), Source::kWine},
    {kDeChFrFr, kDeAt, W("fr-FR"), Source::kWine},
    {kDeChFrFr, kFrFr, W("fr-FR"), Source::kBoth},
    {kDeChFrFr, kJaJp, W("fr-FR"), Source::kWine},
};

// What FindResourceExW takes given a language of its own, whoever the user.
struct RequestCase {
  const WCHAR* module;
  WORD requested;
  const WCHAR* taken;  // nullptr: none, ERROR_RESOURCE_LANG_NOT_FOUND
  Source source;
  const char* wine = nullptr;
};

inline constexpr RequestCase kRequestCases[] = {
    // The language asked for, when the module has it.
    {kNeutralEnUs, kEnUs, W("en-US"), Source::kBoth},
    {kOnlyDeDe, kDeDe, W("de-DE"), Source::kBoth},
    {kEnUsDeDe, kDeDe, W("de-DE"), Source::kBoth},
    {kDeDeDeAt, kDeAt, W("de-AT"), Source::kBoth},
    {kDeEnUsFrFr, kFrFr, W("fr-FR"), Source::kBoth},
    {kEnGbDeDe, kEnGb, W("en-GB"), Source::kBoth},
    {kDeChFrFr, kDeCh, W("de-CH"), Source::kBoth},
    // Else its parent, else the neutral language.
    {kDeEnUsFrFr, kDeAt, W("de"), Source::kWine},
    {kDeEnUsFrFr, kDeCh, W("de"), Source::kWine},
    {kNeutral, kDeDe, W("neutral"), Source::kWine},
    {kNeutralEnUs, kDeAt, W("neutral"), Source::kWine},
    // Else nothing: no sibling, no child, no US English, no first.
    {kOnlyDeDe, kEnUs, nullptr, Source::kWine},
    {kOnlyDeDe, kDeAt, nullptr, Source::kWine},
    {kOnlyDeDe, kDe, nullptr, Source::kWine},
    {kEnUsDeDe, kFrFr, nullptr, Source::kWine},
    {kEnUsDeDe, kJaJp, nullptr, Source::kWine},
    {kDeDeDeAt, kDeCh, nullptr, Source::kWine},
    {kDeEnUsFrFr, kEnGb, nullptr, Source::kWine},
    {kEnGbDeDe, kEnUs, nullptr, Source::kWine},
    {kDeChFrFr, kDeAt, nullptr, Source::kWine},
};

}  // namespace resource_language_cases
