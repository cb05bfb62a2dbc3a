#pragma once
// Heap use of the whole process, seen through a replaced global operator new and delete.
#include <cstdint>

namespace tfx::bench {

int64_t CurrentHeapBytes();
int64_t PeakHeapBytes();

// Starts a new peak from the bytes in use now.
void ResetHeapPeak();

}  // namespace tfx::bench
