/*
 * Replaces every global operator new and delete so that each allocation goes through malloc or
 * posix_memalign and is counted by its usable size in a process-wide running total with a
 * high-water mark. Release subtracts the same usable size before freeing, so the size and
 * alignment arguments given to delete are never needed. The intended order is ResetHeapPeak, then
 * CurrentHeapBytes as a baseline, then the measured work, then PeakHeapBytes minus that baseline.
 * The counters are relaxed atomics, so concurrent updates never lose a count but impose no
 * ordering on other memory.
 */
#include "alloc_tracking.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace tfx::bench {
namespace {

// Usable sizes, so that a delete without a size subtracts exactly what its new added.
std::atomic<int64_t> gCurrent{0};
std::atomic<int64_t> gPeak{0};

void Track(void* block) {
    const auto bytes = static_cast<int64_t>(malloc_usable_size(block));
    // The running total after this block is added; it is compared with the peak below.
    const int64_t now = gCurrent.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    // Raises the peak only while this total is larger. A failed compare_exchange_weak reloads
    // peak, and the loop retries until peak is at least now or the store succeeds; the weak form
    // may also fail spuriously, hence the loop.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void Untrack(void* block) {
    // Deleting null is legal, and malloc_usable_size is kept away from a null pointer.
    if (block) {
        gCurrent.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)),
                           std::memory_order_relaxed);
    }
}

void* Allocate(std::size_t size, std::size_t alignment) {
    // A zero-byte new must still return a distinct non-null pointer, so it is served as one byte.
    if (size == 0) size = 1;
    void* block = nullptr;
    // The plain forms pass alignment 0, which lands here and is served by malloc.
    if (alignment <= alignof(std::max_align_t)) {
        block = std::malloc(size);
    } else if (posix_memalign(&block, alignment, size) != 0) {
        block = nullptr;
    }
    if (block) Track(block);
    return block;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
    void* block = Allocate(size, alignment);
    // Only the throwing forms come through here; the nothrow forms call Allocate and return null
    // on failure.
    if (!block) throw std::bad_alloc();
    return block;
}

void Release(void* block) {
    Untrack(block);
    std::free(block);
}

}  // namespace

int64_t CurrentHeapBytes() {
    return gCurrent.load(std::memory_order_relaxed);
}
int64_t PeakHeapBytes() {
    return gPeak.load(std::memory_order_relaxed);
}
void ResetHeapPeak() {
    // Makes the peak equal to what is in use now, so a later PeakHeapBytes minus CurrentHeapBytes
    // taken now gives the extra high-water of the code that runs in between.
    gPeak.store(gCurrent.load(std::memory_order_relaxed));
}

}  // namespace tfx::bench

using tfx::bench::Allocate;
using tfx::bench::AllocateOrThrow;
using tfx::bench::Release;

void* operator new(std::size_t size) {
    return AllocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t al) {
    return AllocateOrThrow(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
    return AllocateOrThrow(size, static_cast<std::size_t>(al));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(al));
}

// Every delete form, plain, sized, aligned or nothrow, ends in Release; std::free also releases
// blocks that came from posix_memalign.
void operator delete(void* block) noexcept {
    Release(block);
}
void operator delete[](void* block) noexcept {
    Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    Release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(block);
}
