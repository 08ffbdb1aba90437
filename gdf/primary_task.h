// Whether a GDF declares the game's primary play task.
#pragma once

#include "platform/win32.h"

#define GDF_PRIMARY_TASK_PATH \
  W("//GameDefinitionFile/GameDefinition/ExtendedProperties/GameTasks/Play/Primary")

// S_OK with *hasPrimary true when the Primary element exists, S_FALSE with
// false when it does not; E_FAIL when the GDF cannot be loaded; 0x8007000D
// when the selection fails; E_INVALIDARG for a missing argument.  Initialises
// COM for itself and balances it.
HRESULT HasPrimaryPlayTask(const WCHAR* modulePath, bool* hasPrimary);
