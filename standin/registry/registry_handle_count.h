// What tests need to know about registry key handles: how many are open, so
// that they can check that every open is balanced by a close.
#pragma once

namespace standin {

long LiveRegistryHandleCount();  // registry key handles not yet closed

}  // namespace standin
