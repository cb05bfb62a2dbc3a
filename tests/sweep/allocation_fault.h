#pragma once
// Out of memory on demand for the sweep: this test program replaces the global operator new.
// While armed it counts the plug-in's allocations (the simulated host's own are left alone) and
// throws std::bad_alloc at the chosen one.
#include <cstdint>

namespace tfx::sweep {

class AllocationFault {
public:
    // failAt 0 only counts.
    explicit AllocationFault(uint64_t failAt);
    ~AllocationFault();
    AllocationFault(const AllocationFault&) = delete;
    AllocationFault& operator=(const AllocationFault&) = delete;

    uint64_t Count() const;
    bool Fired() const;
};

}  // namespace tfx::sweep
