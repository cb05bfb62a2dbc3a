#pragma once
// Out of memory on demand: this test program replaces the global operator new, so that the next
// allocation after arming, whoever makes it, throws std::bad_alloc once. Armed inside a run, that
// is usually the simulator's bookkeeping of the next host call, so the exception comes out of that
// call into the plug-in, as an allocation failure anywhere in the run would.

namespace tfx::test {

void FailNextAllocation();
// True when an armed failure has been thrown since the last call; clears the record and disarms.
bool TakeAllocationFailure();

}  // namespace tfx::test
