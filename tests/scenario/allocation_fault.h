#pragma once
// Out of memory on demand: this test program replaces the global operator new, so that the next
// allocation after arming, whoever makes it, throws std::bad_alloc once.

namespace tfx::test {

void FailNextAllocation();
// True when an armed failure has been thrown since the last call; clears the record and disarms.
bool TakeAllocationFailure();

}  // namespace tfx::test
