// Which language of the GDF the resource loader takes
// (resource_language_cases.h): the rows of the user's language for
// FindResourceW and FindResourceExW given a neutral language, and for any user
// the rows of FindResourceExW given a language of its own.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/conformance/conformance.h"
#include "tests/conformance/resource_language_cases.h"

namespace {

using namespace resource_language_cases;

const char* SourceName(Source source) {
  switch (source) {
    case Source::kWine:
      return "Wine";
    case Source::kDocumentation:
      return "documentation";
    case Source::kBoth:
      break;
  }
  return "Wine and documentation";
}

// The name of a language of kLanguages, else its number.
std::string LanguageName(WORD id) {
  for (const Language& language : kLanguages) {
    if (language.id == id) return conformance::Narrow(language.name);
  }
  char number[16];
  std::snprintf(number, sizeof number, "0x%04X", static_cast<unsigned>(id));
  return number;
}

// The language whose GDF a found resource holds, by its bytes: "(none)" for
// no resource, "(other)" for bytes of none of them.
std::string TakenLanguage(HMODULE module, HRSRC info) {
  if (!info) return "(none)";
  const DWORD size = SizeofResource(module, info);
  HGLOBAL data = LoadResource(module, info);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return "(other)";
  static std::string gdfs[sizeof kLanguages / sizeof kLanguages[0]];  // read once
  std::size_t index = 0;
  for (const Language& language : kLanguages) {
    std::string& gdf = gdfs[index++];
    if (gdf.empty()) {
      gdf = conformance::ReadDataFile(
          (W("languages\\") + conformance::WideString(language.name) + W(".xml")).c_str());
    }
    if (!gdf.empty() && gdf.size() == size && std::memcmp(bytes, gdf.data(), size) == 0) {
      return conformance::Narrow(language.name);
    }
  }
  return "(other)";
}

// A module of the data folder, loaded as data for as long as the object lives.
class Module {
 public:
  explicit Module(const WCHAR* name) : name_(conformance::Narrow(name)) {
    handle_ =
        LoadLibraryExW(conformance::DataPath(name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ok(handle_ != nullptr, "cannot load %s: error %lu\n", name_.c_str(),
       static_cast<unsigned long>(GetLastError()));
  }
  ~Module() {
    if (handle_) ok(FreeLibrary(handle_) != FALSE, "FreeLibrary failed\n");
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  HMODULE handle() const { return handle_; }
  const char* name() const { return name_.c_str(); }

  // What FindResourceExW takes given `language`, and its error when none.
  std::string TakenFor(WORD language, DWORD* error) const {
    SetLastError(0);
    HRSRC info = FindResourceExW(handle_, W("DATA"), W("__GDF_XML"), language);
    *error = GetLastError();
    return TakenLanguage(handle_, info);
  }

 private:
  std::string name_;
  HMODULE handle_ = nullptr;
};

void CheckLoaderRow(const LoaderCase& c) {
  const Module module(c.module);
  if (!module.handle()) return;
  const std::string expected = conformance::Narrow(c.taken);
  const char* source = SourceName(c.source);
  SetLastError(0);
  const std::string plain =
      TakenLanguage(module.handle(), FindResourceW(module.handle(), W("__GDF_XML"), W("DATA")));
  const DWORD plainError = GetLastError();
  ok(plain == expected, "%s: FindResourceW took %s (error %lu), expected %s [%s]\n", module.name(),
     plain.c_str(), static_cast<unsigned long>(plainError), expected.c_str(), source);
  for (const WORD language :
       {MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)}) {
    DWORD error = 0;
    const std::string taken = module.TakenFor(language, &error);
    ok(taken == expected, "%s: FindResourceExW(0x%04X) took %s (error %lu), expected %s [%s]\n",
       module.name(), static_cast<unsigned>(language), taken.c_str(),
       static_cast<unsigned long>(error), expected.c_str(), source);
  }
}

void CheckRequestRow(const RequestCase& c) {
  const Module module(c.module);
  if (!module.handle()) return;
  DWORD error = 0;
  const std::string taken = module.TakenFor(c.requested, &error);
  const std::string asked = LanguageName(c.requested);
  const char* source = SourceName(c.source);
  if (c.taken) {
    const std::string expected = conformance::Narrow(c.taken);
    ok(taken == expected, "%s: FindResourceExW(%s) took %s (error %lu), expected %s [%s]\n",
       module.name(), asked.c_str(), taken.c_str(), static_cast<unsigned long>(error),
       expected.c_str(), source);
  } else {
    ok(taken == "(none)" && error == ERROR_RESOURCE_LANG_NOT_FOUND,
       "%s: FindResourceExW(%s) took %s, error %lu, expected none, error %lu [%s]\n", module.name(),
       asked.c_str(), taken.c_str(), static_cast<unsigned long>(error),
       static_cast<unsigned long>(ERROR_RESOURCE_LANG_NOT_FOUND), source);
  }
}

}  // namespace

CONFORMANCE_TEST(resource_languages) {
  const WORD user = GetUserDefaultUILanguage();
  // The tests that run this once per language read this line back.
  std::printf("resource_languages: the user's language is %s\n", LanguageName(user).c_str());
  int userRows = 0;
  std::size_t index = 0;
  for (const LoaderCase& c : kLoaderCases) {
    const std::size_t row = index++;
    if (c.user != user) continue;
    const conformance::Row marked("resource_language_cases::kLoaderCases", row, c.wine);
    ++userRows;
    CheckLoaderRow(c);
  }
  if (userRows == 0) {
    std::printf("resource_languages: no loader rows for this language: none checked\n");
  }
  index = 0;
  for (const RequestCase& c : kRequestCases) {
    const conformance::Row marked("resource_language_cases::kRequestCases", index++, c.wine);
    CheckRequestRow(c);
  }
}
