/*
 * Replaces the test binary's global operator new and delete with wrappers around malloc and free.
 * While an AllocationWatch is alive, they count every allocation attempt, make the failAt-th
 * attempt fail and track blocks allocated minus blocks released. With no watch, they only forward.
 */
#include "alloc_hook.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace tfx::test {
namespace {

std::atomic<bool> gWatching{false};
std::atomic<uint64_t> gFailAt{0};
std::atomic<uint64_t> gAllocations{0};
// Also counts releases of blocks allocated before the watch began, so it can fall below zero.
std::atomic<int64_t> gOutstanding{0};
std::atomic<bool> gFailed{false};

void* Allocate(std::size_t size) noexcept {
    if (gWatching.load(std::memory_order_relaxed)) {
        // n is 1-based, so a failAt of 0 never matches and the watch only counts.
        const uint64_t n = gAllocations.fetch_add(1) + 1;
        if (n == gFailAt.load()) {
            gFailed = true;
            return nullptr;
        }
    }
    // A zero-byte request takes one byte, so a successful allocation never returns null and can't
    // be mistaken for a failure.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p && gWatching.load(std::memory_order_relaxed)) ++gOutstanding;
    return p;
}

void Release(void* p) noexcept {
    if (!p) return;
    if (gWatching.load(std::memory_order_relaxed)) --gOutstanding;
    std::free(p);
}

void* AllocateOrThrow(std::size_t size) {
    void* p = Allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

AllocationWatch::AllocationWatch(uint64_t failAt) {
    // gWatching is set last, after the counters and the fail point are in place.
    gAllocations = 0;
    gOutstanding = 0;
    gFailed = false;
    gFailAt = failAt;
    gWatching = true;
}

AllocationWatch::~AllocationWatch() {
    // Watching stops first, so no allocation after this point is counted or made to fail.
    gWatching = false;
    gFailAt = 0;
}

uint64_t AllocationWatch::allocations() const {
    return gAllocations;
}
int64_t AllocationWatch::outstanding() const {
    return gOutstanding;
}
bool AllocationWatch::failed() const {
    return gFailed;
}

}  // namespace tfx::test

void* operator new(std::size_t size) {
    return tfx::test::AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return tfx::test::AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return tfx::test::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return tfx::test::Allocate(size);
}
void operator delete(void* p) noexcept {
    tfx::test::Release(p);
}
void operator delete[](void* p) noexcept {
    tfx::test::Release(p);
}
// The sized and nothrow deletes ignore their extra argument and go through the same Release.
void operator delete(void* p, std::size_t) noexcept {
    tfx::test::Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    tfx::test::Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    tfx::test::Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    tfx::test::Release(p);
}
