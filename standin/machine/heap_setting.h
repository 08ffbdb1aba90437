// How a process using the machine keeps the memory it frees: the allocator
// setting that registry scans over big keys depend on for their speed.
#pragma once

namespace standin {

// Memory a process frees stays with it: on the virtual machines this runs
// on, a page fault costs tens of microseconds, and glibc's habit of handing
// large blocks and the top of the heap back to the system made every
// registry scan over a big key fault its pages in afresh.  What a process
// uses at its peak is unchanged.  Applied once per process, when it first
// opens its machine (machine.cc), before any registry scan; true when the
// allocator took the setting.
bool KeepFreedMemory();

}  // namespace standin
