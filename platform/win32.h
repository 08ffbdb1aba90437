// The one header through which the system reaches the Windows platform.
//
// On Windows it pulls in the SDK headers the system needs; everywhere else it
// pulls in the stand-in's declarations, which use the same names and argument
// lists so that one call compiles on both targets.  Wide literals are written
// W("...") on both.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <msxml.h>
#include <wbemidl.h>
#include <shlobj.h>
#include <shellapi.h>
#include <shlwapi.h>
#define W(text) L##text
#else
#include "standin/api/types.h"
#include "standin/api/com.h"
#include "standin/api/oleauto.h"
#include "standin/api/memory.h"
#include "standin/api/module.h"
#include "standin/api/msxml.h"
#include "standin/api/process.h"
#include "standin/api/file.h"
#include "standin/api/shlwapi.h"
#include "standin/api/registry.h"
#include "standin/api/wbem.h"
#include "standin/api/shell.h"
#endif

#include "platform/gameux.h"

#ifndef STRSAFE_E_INSUFFICIENT_BUFFER
#define STRSAFE_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007A)
#endif
