// WOW64's registry redirector: which view of HKEY_LOCAL_MACHINE\SOFTWARE a
// path opened from the predefined root reaches.
#pragma once

#include <string>

#include "platform/win32.h"
#include "standin/registry/registry_handles.h"

namespace standin {

// The machine is 64-bit Windows; a path from HKEY_LOCAL_MACHINE into
// SOFTWARE is taken to SOFTWARE\Wow6432Node, the 32-bit view, for a tool
// running as a 32-bit process unless KEY_WOW64_64KEY asks for the 64-bit
// view, and for a 64-bit one that asks for the 32-bit view with
// KEY_WOW64_32KEY.  The subkeys Windows shares between the two views
// (Classes and a list of Microsoft's own keys) are not modelled; the GameUX
// keys are not among them.  `path` is in the store's form.
void RedirectForWow64(const KeyHandle& parent, REGSAM access, std::u16string* path);

}  // namespace standin
