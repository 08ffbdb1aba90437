// What tests need to know about loaded modules: how many are loaded and not
// yet freed, so that they can check that every load is balanced.
#pragma once

#include "standin/api/types.h"

namespace standin {

long LiveModuleCount();

}  // namespace standin
