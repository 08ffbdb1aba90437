// What AddGame and InstallGame make of the modules of the conformance
// program's data folder: one row per file, with the result the Games Explorer
// gives.  NAME.dll is NAME.xml of tests/conformance/data (or of samples/)
// packed as gdfpack packs it, broken or not; "explorer_valid.xml" is that GDF
// itself, no module; "no-such-module.dll" is not there.  The conformance
// program checks every row against the platform it runs on (the stand-in, or
// Wine).
#pragma once

#include "platform/win32.h"

namespace explorer_cases {

struct JudgedCase {
  const WCHAR* file;
  HRESULT result;                 // of AddGame and InstallGame alike
  const char* wine = nullptr;     // why Wine gets the row wrong; nullptr: it does not
  bool skippedUnderWine = false;  // Wine cannot run the row at all (it would crash)
};

inline constexpr JudgedCase kJudged[] = {
    {W("explorer_valid.dll"), S_OK},
    {W("demo_game.dll"), S_OK},
    {W("explorer_lower_case_game_id.dll"), S_OK},
    {W("explorer_no_game_id.dll"), S_OK},
    {W("explorer_no_name.dll"), S_OK,
     "stops the process with a page fault on a definition that holds no Name", true},
    {W("explorer_other_root.dll"), S_OK},
    {W("explorer_unbraced_game_id.dll"), CO_E_CLASSSTRING},
    {W("explorer_bad_game_id.dll"), CO_E_CLASSSTRING},
    {W("explorer_spaced_game_id.dll"), CO_E_CLASSSTRING},
    {W("explorer_no_definition.dll"), E_NOINTERFACE},
    {W("explorer_comment_first.dll"), E_NOINTERFACE},
    {W("explorer_element_first.dll"), E_NOINTERFACE},
    {W("explorer_definition_other_name.dll"), E_NOINTERFACE,
     "takes the root's first child for the definition, whatever its name"},
    {W("explorer_not_well_formed.dll"), E_FAIL},
    {W("no-such-module.dll"), E_FAIL},
    {W("explorer_valid.xml"), E_FAIL},
};

}  // namespace explorer_cases

namespace explorer_cases {

// The registrations of one module for the current user and for all users,
// step by step: each row one call on explorer_valid.dll, its result, and
// whether Wine gets it wrong.  A row that starts afresh first takes away
// every registration of the module (Wine's extra ones too).  RemoveGame and
// UpdateGame act on the ID the last AddGame row gave.
enum class ScopeCall { kAddGame, kInstallGame, kUninstallGame, kRemoveGame, kUpdateGame };

// Wine's AddGame registers a module a second time, under a new ID, instead
// of refusing it in the other scope.
inline constexpr char kWineAddsAgain[] =
    "registers the module again in the other scope instead of failing";

// The reason of a row marked wrongInWow64 (below), in a 32-bit process.
inline constexpr char kWineWow64Update[] =
    "UpdateGame in a 32-bit process finds no game AddGame added";

struct ScopeCase {
  const char* what;
  ScopeCall call;
  GAME_INSTALL_SCOPE scope;  // of AddGame and InstallGame
  HRESULT result;
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
  // Wine gets it wrong in a 32-bit process only (kWineWow64Update): its
  // UpdateGame there, InstallGame's update too, looks in the 32-bit view of
  // the registry for the games its AddGame keeps in the 64-bit view.
  bool wrongInWow64 = false;
  bool afresh = false;
};

// Not constexpr: HRESULT_FROM_WIN32 is a function.
inline const ScopeCase kScopes[] = {
    {"AddGame for the current user", ScopeCall::kAddGame, GIS_CURRENT_USER, S_OK, nullptr, false,
     true},
    {"UpdateGame of the current user's", ScopeCall::kUpdateGame, GIS_CURRENT_USER, S_OK, nullptr,
     true},
    {"AddGame for all users of the current user's", ScopeCall::kAddGame, GIS_ALL_USERS, E_FAIL,
     kWineAddsAgain},
    {"InstallGame for all users of the current user's: an update", ScopeCall::kInstallGame,
     GIS_ALL_USERS, S_OK, nullptr, true},
    {"RemoveGame of the current user's", ScopeCall::kRemoveGame, GIS_CURRENT_USER, S_OK},
    {"RemoveGame of the current user's again", ScopeCall::kRemoveGame, GIS_CURRENT_USER,
     HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    {"InstallGame for the current user", ScopeCall::kInstallGame, GIS_CURRENT_USER, S_OK, nullptr,
     false, true},
    {"UninstallGame of the current user's", ScopeCall::kUninstallGame, GIS_CURRENT_USER, S_OK},
    {"UninstallGame of the current user's again", ScopeCall::kUninstallGame, GIS_CURRENT_USER,
     S_FALSE},
    {"AddGame for all users", ScopeCall::kAddGame, GIS_ALL_USERS, S_OK, nullptr, false, true},
    {"AddGame for the current user of all users'", ScopeCall::kAddGame, GIS_CURRENT_USER, E_FAIL,
     kWineAddsAgain},
    {"InstallGame for the current user of all users': an update", ScopeCall::kInstallGame,
     GIS_CURRENT_USER, S_OK, nullptr, true},
    {"RemoveGame of all users'", ScopeCall::kRemoveGame, GIS_ALL_USERS, S_OK},
};

}  // namespace explorer_cases
