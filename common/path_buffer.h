// The fixed size of every path buffer: 260 UTF-16 units including the
// terminator, so at most 259 characters.
#pragma once

#include <cstddef>

constexpr std::size_t kPathBufferSize = 260;
