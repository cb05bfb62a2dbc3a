/*
 * Holds host suites acquired through the basic suite, one slot per suite type. It releases them
 * when the scope is destroyed or ReleaseAll is called.
 */
#include "plugin/host/suite_scope.h"

#include "plugin/host/plugin_globals.h"

namespace tfx {

SuiteScope::SuiteScope(SPBasicSuite* basicSuite) : basic_(basicSuite) {
    if (basic_ == nullptr) throw kMissingSuiteError;
}

SuiteScope::SuiteScope() : SuiteScope(Globals().basicSuite) {}

SuiteScope::~SuiteScope() {
    ReleaseAll();
}

const void* SuiteScope::Acquire(int slot, const char* name, A_long version) {
    // A repeated Get returns the cached pointer, so a slot is acquired at most once until
    // released.
    if (slots_[slot] != nullptr) return slots_[slot];
    const void* suite = nullptr;
    if (basic_->AcquireSuite(name, version, &suite) != 0 || suite == nullptr) {
        throw kMissingSuiteError;
    }
    slots_[slot] = suite;
    names_[slot] = name;
    versions_[slot] = version;
    return suite;
}

void SuiteScope::ReleaseAll() noexcept {
    for (int slot = 0; slot < kSuiteSlotCount; ++slot) {
        if (slots_[slot] == nullptr) continue;
        // Released with the name and version recorded at acquisition.
        basic_->ReleaseSuite(names_[slot], versions_[slot]);
        slots_[slot] = nullptr;
    }
}

}  // namespace tfx
