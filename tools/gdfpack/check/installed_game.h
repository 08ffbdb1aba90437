// How the tool's run left the game installed on the current simulated
// machine (`gdfpack check`, Linux), read from the places of the
// installation's scope: for all users (quorvane, elevated) the Games
// Explorer's all-users registrations, the machine's upgrade key and the
// common application data; for the current user (quorvane-user, run by a
// standard user) the user's registrations, upgrade key and local
// application data.
#pragma once

#include <string>

#include "platform/win32.h"

namespace gdfpack {

// Whom the previewed installation is for.
enum class PreviewScope {
  kAllUsers,     // quorvane, elevated: GIS_ALL_USERS
  kCurrentUser,  // quorvane-user, a standard user: GIS_CURRENT_USER
};

// How the run left the game registered, read from the machine afterwards.
enum class Mechanism {
  kNothing,       // no registration, no upgrade entry
  kUpgradeEntry,  // an entry under GamesToFindOnWindowsUpgrade (no Games Explorer)
  kExplorer,      // IGameExplorer::AddGame, then the tool's task shortcuts
  kExplorer2,     // IGameExplorer2::InstallGame: the Games Explorer keeps the tasks
};

// The mechanism in words, for an installation of `scope`.
std::string MechanismText(Mechanism mechanism, PreviewScope scope);

// How the module at `modulePath` stands registered for `scope` on the
// current machine.  Of a Games Explorer registration, IGameExplorer2 made
// it when the machine offers that interface and the GDF declares a primary
// play task: the tool's own rule.
Mechanism ReadMechanism(const std::u16string& modulePath, PreviewScope scope);

// What the machine's Games Explorer answers when asked to register the
// module for `scope` (installed in `gameFolder`): S_OK, or why it refuses;
// S_OK as well when there is none to ask.
HRESULT ExplorerVerdict(const std::u16string& modulePath, const std::u16string& gameFolder,
                        PreviewScope scope);

// The folder below which the tool keeps the task folders of an
// installation of `scope` (...\Microsoft\Windows\GameExplorer); empty when
// the machine gives no such folder.
std::u16string TaskFoldersRoot(PreviewScope scope);

}  // namespace gdfpack
