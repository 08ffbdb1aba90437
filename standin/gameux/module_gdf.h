// The platform's own reading of a game's GDF, as the Games Explorer does it:
// the module's DATA/__GDF_XML resource, and the game's name from it.  This
// is internal to the stand-in and goes through none of the traced or
// fault-injected platform functions.
#pragma once

#include <string>
#include <string_view>

#include "standin/api/types.h"

namespace standin {

// Why a module's GDF could not be read, as an HRESULT: the file is missing
// (0x80070002), it is not a module or has no GDF resource (0x80070714), or
// the GDF is not a well-formed document (0x8007000D).
HRESULT ReadModuleGdf(std::u16string_view windowsPath, std::string* gdf);

// The text of GameDefinitionFile/GameDefinition/Name; false when the GDF is
// not a well-formed document.  No entity or DTD is ever loaded.
bool ReadGdfGameName(const std::string& gdf, std::u16string* name);

// Judges a GDF as the Games Explorer does before it registers the game, and
// gives the game's name as ReadGdfGameName does.  The root element's first
// child (a comment counts, white space does not) must be the GameDefinition
// element, else E_NOINTERFACE; its gameID, when it has one, must be a GUID in
// braces, else CO_E_CLASSSTRING.  E_FAIL when the GDF is not well formed.
HRESULT JudgeGdf(const std::string& gdf, std::u16string* name);

}  // namespace standin
