// What a registry key handle may do: the rights asked for, mapped onto a
// key's own, and which roots the process may write to.
#pragma once

#include "platform/win32.h"
#include "standin/registry_store/registry_path.h"

namespace standin {

// Whether `access` (mapped) holds a right that changes the key or what it
// holds.
bool AsksToWrite(DWORD access);

// The machine-wide roots are writable only by an elevated process; the
// user's own hive always is.
bool MayWrite(RegistryRoot root);

// Generic rights mapped onto the key's own.  MAXIMUM_ALLOWED grants what the
// process may have on that root.
DWORD MapAccess(DWORD access, RegistryRoot root);

}  // namespace standin
