#pragma once
// Host suites for one host-facing operation: acquired on first use, released when the scope ends.
#include <type_traits>

#include "ae_sdk.h"

namespace tfx {

// Every (suite, name, version) the plug-in requests, written once.
template <class Suite>
struct SuiteInfo;

#define TFX_SUITE(Type, Name, Version)             \
    template <>                                    \
    struct SuiteInfo<Type> {                       \
        static constexpr const char* name = Name;  \
        static constexpr A_long version = Version; \
    }

TFX_SUITE(AEGP_CommandSuite1, kAEGPCommandSuite, kAEGPCommandSuiteVersion1);
TFX_SUITE(AEGP_RegisterSuite5, kAEGPRegisterSuite, kAEGPRegisterSuiteVersion5);
TFX_SUITE(AEGP_PersistentDataSuite3, kAEGPPersistentDataSuite, kAEGPPersistentDataSuiteVersion3);
TFX_SUITE(AEGP_UtilitySuite6, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6);
TFX_SUITE(AEGP_MemorySuite1, kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
TFX_SUITE(PFAppSuite6, kPFAppSuite, kPFAppSuiteVersion6);
TFX_SUITE(AEGP_ItemSuite8, kAEGPItemSuite, kAEGPItemSuiteVersion8);
TFX_SUITE(AEGP_CompSuite10, kAEGPCompSuite, kAEGPCompSuiteVersion10);
TFX_SUITE(AEGP_CollectionSuite2, kAEGPCollectionSuite, kAEGPCollectionSuiteVersion2);
TFX_SUITE(AEGP_LayerSuite8, kAEGPLayerSuite, kAEGPLayerSuiteVersion8);
TFX_SUITE(AEGP_LayerRenderOptionsSuite2, kAEGPLayerRenderOptionsSuite,
          kAEGPLayerRenderOptionsSuiteVersion2);
TFX_SUITE(AEGP_RenderSuite5, kAEGPRenderSuite, kAEGPRenderSuiteVersion5);
TFX_SUITE(AEGP_WorldSuite3, kAEGPWorldSuite, kAEGPWorldSuiteVersion3);
TFX_SUITE(AEGP_StreamSuite2, kAEGPStreamSuite, kAEGPStreamSuiteVersion2);
TFX_SUITE(AEGP_StreamSuite4, kAEGPStreamSuite, kAEGPStreamSuiteVersion4);
TFX_SUITE(AEGP_KeyframeSuite4, kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion4);
TFX_SUITE(AEGP_EffectSuite4, kAEGPEffectSuite, kAEGPEffectSuiteVersion4);
TFX_SUITE(AEGP_MarkerSuite3, kAEGPMarkerSuite, kAEGPMarkerSuiteVersion3);

#undef TFX_SUITE

template <class... Suites>
struct SuiteList {
    static constexpr int count = sizeof...(Suites);

    // A suite's slot is its position in the list; a suite listed twice or not at all has none.
    template <class Suite>
    static constexpr int SlotOf() {
        int slot = -1;
        int index = 0;
        int seen = 0;
        ((std::is_same_v<Suite, Suites> ? (slot = index, ++seen, ++index) : ++index), ...);
        return seen == 1 ? slot : -1;
    }
};

// The suites a scope can hold; each one's slot in a scope follows from its place here.
using HeldSuites =
    SuiteList<AEGP_CommandSuite1, AEGP_RegisterSuite5, AEGP_PersistentDataSuite3,
              AEGP_UtilitySuite6, AEGP_MemorySuite1, PFAppSuite6, AEGP_ItemSuite8, AEGP_CompSuite10,
              AEGP_CollectionSuite2, AEGP_LayerSuite8, AEGP_LayerRenderOptionsSuite2,
              AEGP_RenderSuite5, AEGP_WorldSuite3, AEGP_StreamSuite2, AEGP_StreamSuite4,
              AEGP_KeyframeSuite4, AEGP_EffectSuite4, AEGP_MarkerSuite3>;

constexpr int kSuiteSlotCount = HeldSuites::count;

// A missing suite travels as this integer exception to the nearest host entry point.
constexpr A_Err kMissingSuiteError = PF_Err_BAD_CALLBACK_PARAM;

class SuiteScope {
public:
    // Throws kMissingSuiteError when there is no basic suite.
    explicit SuiteScope(SPBasicSuite* basicSuite);
    // On the basic suite stored by the entry call.
    SuiteScope();
    ~SuiteScope();

    SuiteScope(const SuiteScope&) = delete;
    SuiteScope& operator=(const SuiteScope&) = delete;

    // Throws kMissingSuiteError when the host cannot hand the suite out.
    template <class Suite>
    const Suite& Get() {
        using Info = SuiteInfo<Suite>;
        constexpr int slot = HeldSuites::SlotOf<Suite>();
        static_assert(slot >= 0 && slot < kSuiteSlotCount, "suite not listed once in HeldSuites");
        return *static_cast<const Suite*>(Acquire(slot, Info::name, Info::version));
    }

    // Releases every acquired suite now; later Get calls acquire again.
    void ReleaseAll() noexcept;

private:
    const void* Acquire(int slot, const char* name, A_long version);

    SPBasicSuite* basic_;
    const void* slots_[kSuiteSlotCount] = {};
    const char* names_[kSuiteSlotCount] = {};
    A_long versions_[kSuiteSlotCount] = {};
};

}  // namespace tfx
