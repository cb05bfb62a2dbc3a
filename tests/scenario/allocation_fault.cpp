#include "allocation_fault.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<bool> g_fired{false};

}  // namespace

namespace tfx::test {

void FailNextAllocation() {
    g_armed = true;
}

bool TakeAllocationFailure() {
    g_armed = false;
    return g_fired.exchange(false);
}

}  // namespace tfx::test

// The array, nothrow and sized forms of the standard library all come through these two.
void* operator new(std::size_t size) {
    if (g_armed.exchange(false)) {
        g_fired = true;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
