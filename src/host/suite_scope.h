#pragma once
// Host suites for one host-facing operation: acquired on first use, released when the scope ends.
#include "ae_sdk.h"

namespace tfx {

// Every (suite, name, version) the plug-in requests, written once.
template <class Suite>
struct SuiteInfo;

#define TFX_SUITE(Type, Slot, Name, Version)       \
    template <>                                    \
    struct SuiteInfo<Type> {                       \
        static constexpr int slot = Slot;          \
        static constexpr const char* name = Name;  \
        static constexpr A_long version = Version; \
    }

TFX_SUITE(AEGP_CommandSuite1, 0, kAEGPCommandSuite, kAEGPCommandSuiteVersion1);
TFX_SUITE(AEGP_RegisterSuite5, 1, kAEGPRegisterSuite, kAEGPRegisterSuiteVersion5);
TFX_SUITE(AEGP_PersistentDataSuite3, 2, kAEGPPersistentDataSuite, kAEGPPersistentDataSuiteVersion3);
TFX_SUITE(AEGP_UtilitySuite6, 3, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6);
TFX_SUITE(AEGP_MemorySuite1, 4, kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
TFX_SUITE(PFAppSuite6, 5, kPFAppSuite, kPFAppSuiteVersion6);
TFX_SUITE(AEGP_ItemSuite8, 6, kAEGPItemSuite, kAEGPItemSuiteVersion8);
TFX_SUITE(AEGP_CompSuite10, 7, kAEGPCompSuite, kAEGPCompSuiteVersion10);
TFX_SUITE(AEGP_CollectionSuite2, 8, kAEGPCollectionSuite, kAEGPCollectionSuiteVersion2);
TFX_SUITE(AEGP_LayerSuite8, 9, kAEGPLayerSuite, kAEGPLayerSuiteVersion8);
TFX_SUITE(AEGP_LayerRenderOptionsSuite2, 10, kAEGPLayerRenderOptionsSuite,
          kAEGPLayerRenderOptionsSuiteVersion2);
TFX_SUITE(AEGP_RenderSuite5, 11, kAEGPRenderSuite, kAEGPRenderSuiteVersion5);
TFX_SUITE(AEGP_WorldSuite3, 12, kAEGPWorldSuite, kAEGPWorldSuiteVersion3);
TFX_SUITE(AEGP_StreamSuite2, 13, kAEGPStreamSuite, kAEGPStreamSuiteVersion2);
TFX_SUITE(AEGP_StreamSuite4, 14, kAEGPStreamSuite, kAEGPStreamSuiteVersion4);
TFX_SUITE(AEGP_KeyframeSuite4, 15, kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion4);
TFX_SUITE(AEGP_EffectSuite4, 16, kAEGPEffectSuite, kAEGPEffectSuiteVersion4);

#undef TFX_SUITE

constexpr int kSuiteSlotCount = 17;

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
        return *static_cast<const Suite*>(Acquire(Info::slot, Info::name, Info::version));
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
