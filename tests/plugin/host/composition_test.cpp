// What the Track command asks of the host about its composition: the active composition, the
// first two selected layers, the frames to analyse, and the selection it leaves behind.
#include "plugin/host/composition.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/settings_table.h"
#include "core/time/frame_range.h"
#include "host_fixture.h"

namespace tfx {
namespace {

using test::HostTest;

// Picks the item the host reports as active: none at all, a footage item, or the composition that
// each case builds.
enum class Active { kNothing, kFootage, kComp };

// One row pairs an active item and an optional host refusal with the status and error that
// FindActiveComp must give back.
struct ActiveCase {
    const char* name;
    Active active;
    const char* failing;  // a host call made to fail with 42, or null
    ActiveCompStatus status;
    A_Err err;
};

class ActiveCompTest : public HostTest, public ::testing::WithParamInterface<ActiveCase> {};

// A composition and a footage item are built in every case, so the choice of active item is the
// only thing that differs between rows.
TEST_P(ActiveCompTest, SaysWhyThereIsNoComposition) {
    const ActiveCase& c = GetParam();
    const AEGP_ItemH comp = host().AddComp();
    const AEGP_ItemH footage = host().AddFootage("Clip");
    host().SetActiveItem(c.active == Active::kComp      ? comp
                         : c.active == Active::kFootage ? footage
                                                        : nullptr);
    // The refusal is armed just before the call under test, and its 42 is the error that the
    // refusal rows expect back.
    if (c.failing != nullptr) host().FailCall(c.failing, 42);
    SuiteScope scope;
    ActiveComp found;
    EXPECT_EQ(FindActiveComp(scope, found), c.err);
    EXPECT_EQ(found.status, c.status);
    // The handles are checked only for a found composition; the other statuses say nothing about
    // them.
    if (c.status == ActiveCompStatus::kFound) {
        EXPECT_EQ(found.item, comp);
        EXPECT_EQ(found.comp, host().CompOf(comp));
    }
}

// The rows show how refusals are classed. A refused AEGP_GetActiveItem reports kHostFailed, but a
// refused type or composition lookup reports kNotAComp. Every refusal still passes the 42 back as
// the error.
INSTANTIATE_TEST_SUITE_P(
    Items, ActiveCompTest,
    ::testing::Values(
        ActiveCase{"Comp", Active::kComp, nullptr, ActiveCompStatus::kFound, A_Err_NONE},
        ActiveCase{"Nothing", Active::kNothing, nullptr, ActiveCompStatus::kNoActiveItem,
                   A_Err_NONE},
        ActiveCase{"Footage", Active::kFootage, nullptr, ActiveCompStatus::kNotAComp, A_Err_NONE},
        ActiveCase{"ActiveItemRefused", Active::kComp, "AEGP_GetActiveItem",
                   ActiveCompStatus::kHostFailed, 42},
        ActiveCase{"ItemTypeRefused", Active::kComp, "AEGP_GetItemType",
                   ActiveCompStatus::kNotAComp, 42},
        ActiveCase{"CompRefused", Active::kComp, "AEGP_GetCompFromItem",
                   ActiveCompStatus::kNotAComp, 42}),
    [](const ::testing::TestParamInfo<ActiveCase>& param) { return param.param.name; });

// One composition holding layers L1, L2 and L3. layers_ keeps them in the order they were added,
// so layers_[0] is L1.
class CompositionTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        item_ = host().AddComp();
        comp_ = host().CompOf(item_);
        for (const char* name : {"L1", "L2", "L3"}) {
            sim::LayerSpec spec;
            spec.name = name;
            layers_.push_back(host().AddLayer(item_, spec));
        }
    }

    // The tests need both the project item and its composition handle: ReadCompTimes takes both,
    // ScanSelection and ReplaceSelection the composition, and the simulator's selection calls the
    // item.
    AEGP_ItemH item_ = nullptr;
    AEGP_CompH comp_ = nullptr;
    std::vector<AEGP_LayerH> layers_;
};

// The order the layers were selected in decides, not their order in the composition.
TEST_F(CompositionTest, TheFirstTwoSelectedLayersInSelectionOrder) {
    // The selection order 3, 1, 2 differs from the layer order on purpose, so a result taken in
    // composition order would fail.
    host().Select(item_, {layers_[2], layers_[0], layers_[1]});
    SuiteScope scope;
    OwnedCollection collection(scope);
    SelectedLayers selected;
    EXPECT_EQ(ScanSelection(scope, comp_, collection, selected), A_Err_NONE);
    EXPECT_EQ(selected.first, layers_[2]);
    EXPECT_EQ(selected.second, layers_[0]);
    // The owner is empty even after a successful scan, so ScanSelection releases the collection on
    // that path too.
    EXPECT_FALSE(collection);
}

TEST_F(CompositionTest, AFailedScanKeepsWhatItFoundAndReleasesTheCollection) {
    host().Select(item_, {layers_[1], layers_[2]});
    // The third argument lets the first lookup through and refuses the second, as the expectations
    // below require: layers_[1] is read, then the scan stops with 42.
    host().FailCall("AEGP_GetCollectionItemByIndex", 42, 2);
    SuiteScope scope;
    OwnedCollection collection(scope);
    SelectedLayers selected;
    EXPECT_EQ(ScanSelection(scope, comp_, collection, selected), 42);
    EXPECT_EQ(selected.first, layers_[1]);
    EXPECT_EQ(selected.second, nullptr);
    EXPECT_FALSE(collection);
}

// A frame duration of 0/30 is replaced by one second (1/1). The composition's 90/30 = 3 seconds
// then gives a count of 3. No host call is made, so no SuiteScope is needed.
TEST_F(CompositionTest, AZeroFrameDurationStepsBySeconds) {
    CompTimes times;
    times.frameDuration = A_Time{0, 30};
    times.duration = A_Time{90, 30};
    const FrameRange range = AnalysisFrames(kRangeComposition, times);
    EXPECT_EQ(range.frameDuration.value, 1);
    EXPECT_EQ(range.frameDuration.scale, 1u);
    EXPECT_EQ(range.count, 3);
}

// The work area starts at 30/30 and the range keeps that value and scale unchanged. Its count of
// 15 spans the 15/30 work-area length.
TEST_F(CompositionTest, TheCompositionsTimesGiveTheRange) {
    host().SetWorkArea(item_, A_Time{30, 30}, A_Time{15, 30});
    SuiteScope scope;
    CompTimes times;
    ASSERT_EQ(ReadCompTimes(scope, item_, comp_, times), A_Err_NONE);
    const FrameRange range = AnalysisFrames(kRangeWorkArea, times);
    EXPECT_EQ(range.first.value, 30);
    EXPECT_EQ(range.first.scale, 30u);
    EXPECT_EQ(range.count, 15);
}

// Each SelectionItem becomes one selection entry in the given order: index -1 makes a layer entry,
// and any other index makes an effect entry on that layer.
TEST_F(CompositionTest, ALayerAndItsEffectBecomeTheSelection) {
    const int effect = host().AddEffect(
        layers_[1], host().FindInstalledEffect(sim::Host::PowerPinSpec().displayName));
    const SelectionItem items[] = {{layers_[1], -1}, {layers_[1], effect}};
    ReplaceSelection(comp_, items, 2);
    const std::vector<AEGP_CollectionItemV2>& selection = host().Selection(item_);
    ASSERT_EQ(selection.size(), 2u);
    EXPECT_EQ(selection[0].type, AEGP_CollectionItemType_LAYER);
    EXPECT_EQ(selection[0].u.layer.layerH, layers_[1]);
    EXPECT_EQ(selection[1].type, AEGP_CollectionItemType_EFFECT);
    EXPECT_EQ(selection[1].u.effect.layerH, layers_[1]);
    EXPECT_EQ(selection[1].u.effect.index, effect);
}

// Half a selection would look like the run's whole output: all of it or nothing changes.
TEST_F(CompositionTest, AnItemRefusedLeavesTheSelectionAsItWas) {
    // The starting selection is a single layer, which the refused replacement must leave in place.
    host().Select(item_, {layers_[0]});
    // Only the second push-back is refused, so the first item has already been added when the
    // failure comes.
    host().FailCall("AEGP_CollectionPushBack", 42, 2);
    const SelectionItem items[] = {{layers_[1], -1}, {layers_[2], -1}};
    ReplaceSelection(comp_, items, 2);
    const std::vector<AEGP_CollectionItemV2>& selection = host().Selection(item_);
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_EQ(selection[0].u.layer.layerH, layers_[0]);
    // AEGP_SetSelection is never reached, so the collection built so far is dropped rather than
    // applied.
    EXPECT_EQ(host().CallCount("AEGP_SetSelection"), 0);
}

// ReplaceSelection returns nothing; a missing suite must neither throw out of it nor touch the
// current selection.
TEST_F(CompositionTest, WithoutItsSuitesTheSelectionStaysAndNothingEscapes) {
    host().Select(item_, {layers_[0]});
    host().WithholdSuite(kAEGPCollectionSuite);
    const SelectionItem items[] = {{layers_[1], -1}};
    EXPECT_NO_THROW(ReplaceSelection(comp_, items, 1));
    EXPECT_EQ(host().Selection(item_).size(), 1u);
}

}  // namespace
}  // namespace tfx
