// What tests may change in WMI's answers: a GAME object's InstanceID, so that
// the system's handling of an ID it cannot read can be reached.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin {

// WMI's GAME object of the game registered with `gdfBinaryPath` (compared
// without regard to case) answers "InstanceID" with `text` in place of the
// registration's ID text, or with VT_NULL when `text` is nullopt.  Overrides
// last until ClearWmiOverrides; ScopedTestMachine clears them both ways.
void OverrideWmiInstanceId(std::u16string_view gdfBinaryPath, std::optional<std::u16string> text);
void ClearWmiOverrides();

}  // namespace standin
