// Factories of the classes that CoCreateInstance can make.  The class table
// in com.cc decides which of them a machine's edition offers.
#pragma once

#include "platform/win32.h"

namespace standin {

HRESULT CreateDomDocument(REFIID iid, void** object);
HRESULT CreateGameExplorer(REFIID iid, void** object);
HRESULT CreateShellLink(REFIID iid, void** object);
HRESULT CreateWbemLocator(REFIID iid, void** object);

}  // namespace standin
