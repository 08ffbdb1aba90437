// The platform's own reading of a game's GDF, as the Games Explorer does it:
// the module's DATA/__GDF_XML resource in the language it takes, its box art
// (DATA/__GDF_THUMBNAIL), and the game's name from the GDF.  This is
// internal to the stand-in and goes through none of the traced or
// fault-injected platform functions.
//
// Which language: Microsoft says only that the Games Explorer "will
// automatically select the properly localized GDF and thumbnail resource
// depending on the system's current language setting".  The GDF and the
// thumbnail are each taken among their own languages by
// languages::ExplorerChoice (the user's language, its parent, then the
// resource loader's order; tools/languages/resource_languages.h), so a
// module whose German GDF has no German box art shows the neutral one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "standin/api/types.h"
#include "standin/gameux/game_registrations.h"

namespace standin {

// What the Games Explorer takes from a module.
struct ModuleGdf {
  std::string gdf;                         // the GDF's bytes in the language taken
  std::uint16_t language = 0;              // that language (a LANGID; 0 neutral)
  std::u16string name;                     // the game's name as that GDF gives it
  std::optional<GameThumbnail> thumbnail;  // none when the module holds none
};

// Reads the module at `windowsPath` for a user of `userLanguage`.  Why it
// could not be read, as an HRESULT: the file is missing (0x80070002), it is
// not a module or has no GDF resource (0x80070714), or the GDF taken is not
// a well-formed document (0x8007000D).  A thumbnail that is no image is
// taken all the same (format kNone): it is the module's, good or not.
HRESULT ReadModuleGdf(std::u16string_view windowsPath, std::uint16_t userLanguage, ModuleGdf* read);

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
