// What tests need to know about COM, BSTRs and global memory: counts of what
// is not yet balanced, so that they can check that every path gives back what
// it took.  test_controls.h hands them to tests.
#pragma once

namespace standin {

// CoInitializeEx calls not yet balanced on the calling thread.
int ComInitCount();
long LiveObjectCount();       // stand-in COM objects alive in this process
long LiveBstrCount();         // BSTRs not yet freed
long LiveGlobalBlockCount();  // GlobalAlloc blocks not yet freed

}  // namespace standin
