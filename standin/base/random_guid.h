// New GUIDs on the simulated machine: random (version 4) GUIDs from the
// host's random source, which stands for Windows' own (RtlGenRandom, that
// CoCreateGuid draws from).  The one maker of the stand-in: CoCreateGuid and
// the Games Explorer's instance IDs both come from here, and both fail when
// the source gives nothing, which a test makes happen by arming a fault at
// the site "RtlGenRandom".
#pragma once

#include "standin/api/types.h"

namespace standin {

// Fills `guid` with a new GUID and returns S_OK; E_FAIL, with `guid`
// untouched, when the random source gives nothing.
HRESULT NewRandomGuid(GUID* guid);

}  // namespace standin
