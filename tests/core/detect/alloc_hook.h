#pragma once
// Watches the global operator new of the test binary. Without a watch the hook only forwards to
// malloc and free, so tests that never create one are unaffected.
#include <cstdint>

namespace tfx::test {

class AllocationWatch {
public:
    // failAt > 0: the failAt-th allocation from now on throws std::bad_alloc (nothrow forms
    // return null). 0 only counts.
    explicit AllocationWatch(uint64_t failAt = 0);
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    uint64_t allocations() const;  // attempts, the failed one included
    int64_t outstanding() const;   // successful allocations minus releases since the start
    bool failed() const;
};

}  // namespace tfx::test
