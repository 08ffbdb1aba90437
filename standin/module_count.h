// What tests need to know about loaded modules: how many are loaded and not
// yet freed, so that they can check that every load is balanced.
#pragma once

#include "standin/api/types.h"

// LoadLibrary's result for a file that is not a valid PE image.
#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

namespace standin {

long LiveModuleCount();

}  // namespace standin
