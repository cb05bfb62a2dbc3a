#include "allocation_fault.h"

#include <cstdlib>
#include <new>

#include "sim/host.h"

namespace tfx::sweep {

namespace {

// The sweep is single-threaded; plain globals keep the hook cheap.
bool g_armed = false;
uint64_t g_failAt = 0;
uint64_t g_count = 0;
bool g_fired = false;

// Null only for the chosen allocation.
void* Allocate(std::size_t size) noexcept {
    if (g_armed && !sim::Host::Serving()) {
        if (++g_count == g_failAt) {
            g_fired = true;
            return nullptr;
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

AllocationFault::AllocationFault(uint64_t failAt) {
    g_count = 0;
    g_fired = false;
    g_failAt = failAt;
    g_armed = true;
}

AllocationFault::~AllocationFault() {
    g_armed = false;
    g_failAt = 0;
}

uint64_t AllocationFault::Count() const {
    return g_count;
}
bool AllocationFault::Fired() const {
    return g_fired;
}

}  // namespace tfx::sweep

// Every form that allocates through malloc is paired with a delete that frees, so a sanitizer
// sees matching calls.
void* operator new(std::size_t size) {
    return tfx::sweep::AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return tfx::sweep::AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return tfx::sweep::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return tfx::sweep::Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
