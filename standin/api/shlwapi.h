// Path helpers of the shell's lightweight utility library.
#pragma once

#include "standin/api/types.h"

LPWSTR PathCombineW(LPWSTR destination, LPCWSTR directory, LPCWSTR file);
