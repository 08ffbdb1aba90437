// How FindResourceW finds the GDF in a module that holds it as resource
// "__GDF_XML" of type "DATA": string names and types compare without regard
// to case; anything else is not found, with Windows' error.  The conformance
// program checks every row against the platform it runs on (the stand-in, or
// Wine), for every module of its data folder that holds a GDF.
#pragma once

#include "platform/win32.h"

namespace resource_cases {

struct LookupCase {
  const WCHAR* name;
  const WCHAR* type;
  DWORD error;                 // GetLastError() when nothing is found; 0: found
  const char* wine = nullptr;  // why Wine gets the row wrong; nullptr: it does not
};

inline constexpr LookupCase kGdfLookups[] = {
    {W("__GDF_XML"), W("DATA"), 0},
    {W("__gdf_xml"), W("data"), 0},
    {W("__Gdf_Xml"), W("Data"), 0},
    {W("__GDF_XML"), W("XML"), ERROR_RESOURCE_TYPE_NOT_FOUND},
    {W("GDF_XML"), W("DATA"), ERROR_RESOURCE_NAME_NOT_FOUND},
    {W("__GDF_XML2"), W("DATA"), ERROR_RESOURCE_NAME_NOT_FOUND},
    {nullptr, W("DATA"), ERROR_RESOURCE_NAME_NOT_FOUND},
    {W("__GDF_XML"), nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
};

}  // namespace resource_cases
