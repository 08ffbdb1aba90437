// Bytes handed to the platform's XML DOM as a stream, as the tool itself
// hands it a GDF (gdf/): packing's well-formedness check on Windows and
// `gdfpack check` on both platforms read through it.
#pragma once

#include <string>

#include "platform/win32.h"

namespace gdfpack {

// A stream over a copy of `bytes` in a movable memory block, which it frees
// on its last release; null when the block cannot be had.  The block holds
// one byte at least (Windows has no usable block of none): the stream of no
// bytes is one byte long until its caller sets its size.
IStream* StreamOverCopy(const std::string& bytes);

}  // namespace gdfpack
