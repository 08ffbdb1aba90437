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
