/*
 * Gives each test a fresh Host, with every suite the plug-in uses acquired in the constructor
 * through the same AcquireSuite call a plug-in makes and released again in the destructor from the
 * kAcquired list. MakeScene builds the usual composition and layer, makes the composition active
 * and stores its item in compItem for the tests. A suite pointer stays null when the host refuses
 * that acquisition.
 */
#pragma once
// A host with every suite acquired the way the plug-in acquires them, released at the end.

#include <gtest/gtest.h>

#include "ae_sdk.h"
#include "sim/host.h"

namespace tfx::sim {

// Returns null instead of failing when the host refuses the name or version, leaving the check to
// the caller.
template <class S>
const S* Acquire(Host& host, const char* name, A_long version) {
    const void* suite = nullptr;
    if (host.BasicSuite()->AcquireSuite(name, version, &suite) != A_Err_NONE) return nullptr;
    return static_cast<const S*>(suite);
}

class SimTest : public ::testing::Test {
protected:
    // Members are built before the constructor body runs, so host already exists here.
    SimTest() {
        item = Acquire<AEGP_ItemSuite8>(host, kAEGPItemSuite, kAEGPItemSuiteVersion8);
        comp = Acquire<AEGP_CompSuite10>(host, kAEGPCompSuite, kAEGPCompSuiteVersion10);
        layer = Acquire<AEGP_LayerSuite8>(host, kAEGPLayerSuite, kAEGPLayerSuiteVersion8);
        options = Acquire<AEGP_LayerRenderOptionsSuite2>(host, kAEGPLayerRenderOptionsSuite,
                                                         kAEGPLayerRenderOptionsSuiteVersion2);
        render = Acquire<AEGP_RenderSuite5>(host, kAEGPRenderSuite, kAEGPRenderSuiteVersion5);
        world = Acquire<AEGP_WorldSuite3>(host, kAEGPWorldSuite, kAEGPWorldSuiteVersion3);
        stream = Acquire<AEGP_StreamSuite4>(host, kAEGPStreamSuite, kAEGPStreamSuiteVersion4);
        // Version 7 names a stream into a buffer.
        stream7 = Acquire<AEGP_StreamSuite2>(host, kAEGPStreamSuite, kAEGPStreamSuiteVersion2);
        keys = Acquire<AEGP_KeyframeSuite4>(host, kAEGPKeyframeSuite, kAEGPKeyframeSuiteVersion4);
        effect = Acquire<AEGP_EffectSuite4>(host, kAEGPEffectSuite, kAEGPEffectSuiteVersion4);
        util = Acquire<AEGP_UtilitySuite6>(host, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6);
        memory = Acquire<AEGP_MemorySuite1>(host, kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
        prefs = Acquire<AEGP_PersistentDataSuite3>(host, kAEGPPersistentDataSuite,
                                                   kAEGPPersistentDataSuiteVersion3);
        app = Acquire<PFAppSuite6>(host, kPFAppSuite, kPFAppSuiteVersion6);
        markers = Acquire<AEGP_MarkerSuite3>(host, kAEGPMarkerSuite, kAEGPMarkerSuiteVersion3);
    }

    // The destructor body runs before host is destroyed, so each release still reaches a live
    // host.
    ~SimTest() override {
        for (const auto& [name, version] : kAcquired)
            host.BasicSuite()->ReleaseSuite(name, version);
    }

    // Must name the same 15 acquisitions as the constructor, with the versions as the host counts
    // them, including the Stream Suite twice for its two versions. An entry out of step leaves a
    // suite open or releases one that was never taken.
    static constexpr std::pair<const char*, A_long> kAcquired[] = {
        {kAEGPItemSuite, 13},          {kAEGPCompSuite, 21},
        {kAEGPLayerSuite, 14},         {kAEGPLayerRenderOptionsSuite, 2},
        {kAEGPRenderSuite, 8},         {kAEGPWorldSuite, 3},
        {kAEGPStreamSuite, 9},         {kAEGPStreamSuite, 7},
        {kAEGPKeyframeSuite, 4},       {kAEGPEffectSuite, 4},
        {kAEGPUtilitySuite, 13},       {kAEGPMemorySuite, 1},
        {kAEGPPersistentDataSuite, 3}, {kPFAppSuite, 1},
        {kAEGPMarkerSuite, 3}};

    // A composition at 30 fps, 10 s, active, with one 200 x 100 layer starting at 1 s.
    AEGP_LayerH MakeScene(Content content = SolidContent{}) {
        // Each call adds another composition and points compItem at it.
        compItem = host.AddComp({});
        // Made active so that AEGP_GetActiveItem returns it.
        host.SetActiveItem(compItem);
        LayerSpec spec;
        spec.name = "A";
        spec.width = 200;
        spec.height = 100;
        spec.start = {30, 30};
        spec.content = std::move(content);
        return host.AddLayer(compItem, std::move(spec));
    }

    Host host;
    AEGP_ItemH compItem = nullptr;
    const AEGP_ItemSuite8* item = nullptr;
    const AEGP_CompSuite10* comp = nullptr;
    const AEGP_LayerSuite8* layer = nullptr;
    const AEGP_LayerRenderOptionsSuite2* options = nullptr;
    const AEGP_RenderSuite5* render = nullptr;
    const AEGP_WorldSuite3* world = nullptr;
    const AEGP_StreamSuite4* stream = nullptr;
    const AEGP_StreamSuite2* stream7 = nullptr;
    const AEGP_KeyframeSuite4* keys = nullptr;
    const AEGP_EffectSuite4* effect = nullptr;
    const AEGP_UtilitySuite6* util = nullptr;
    const AEGP_MemorySuite1* memory = nullptr;
    const AEGP_PersistentDataSuite3* prefs = nullptr;
    const PFAppSuite6* app = nullptr;
    const AEGP_MarkerSuite3* markers = nullptr;
};

}  // namespace tfx::sim
