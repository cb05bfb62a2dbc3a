// Whole runs of "Tetrafix: Track": every key against an independent track of the same frames, each
// corner null on one physical corner through a quarter turn, and the settings that change what is
// made.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <utility>

#include "scenario_fixture.h"
#include "sim/state.h"

namespace tfx::test {
namespace {

std::vector<int> FrameRange(int first, int count) {
    std::vector<int> frames(static_cast<size_t>(count));
    std::iota(frames.begin(), frames.end(), first);
    return frames;
}

TEST_F(TrackScenarioTest, QuarterTurnIsBakedOntoNullsAndPowerPin) {
    const Scene scene = BuildMainScene();
    RunTrackCommand();
    EXPECT_TRUE(Messages().empty());

    Expectation expected;
    expected.a = scene.a;
    expected.b = scene.b;
    expected.frames = FrameRange(0, scene.frames);
    ExpectTrackedOutputs(scene, expected);

    // The detector relabels the corners as the quadrilateral turns past 45 degrees; each null must
    // still follow one physical corner. It reports each side about a pixel outside the
    // anti-aliased edge.
    ExpectNullsFollowTheCorners(scene, Measured::kInComposition, 2.0);

    const sim::EffectInstance* pin = NewestPowerPin(scene.b);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(host().Effects(scene.b).size(), 1u);
    const std::vector<AEGP_CollectionItemV2>& selection = host().Selection(scene.comp);
    ASSERT_EQ(selection.size(), 2u);
    EXPECT_EQ(selection[0].type, AEGP_CollectionItemType_LAYER);
    EXPECT_EQ(selection[0].u.layer.layerH, scene.b);
    EXPECT_EQ(selection[1].type, AEGP_CollectionItemType_EFFECT);
    EXPECT_EQ(selection[1].u.effect.layerH, scene.b);
    EXPECT_EQ(selection[1].u.effect.index, 0);

    ASSERT_EQ(host().UndoGroups().size(), 1u);
    EXPECT_EQ(host().UndoGroups()[0].name, "Tetrafix");
    EXPECT_EQ(host().UndoGroups()[0].depth, 1);
    EXPECT_TRUE(host().UndoGroups()[0].ended);
    ASSERT_EQ(host().ProgressDialogs().size(), 1u);
    EXPECT_EQ(host().ProgressDialogs()[0].updates.size(), static_cast<size_t>(scene.frames));
}

// With SubpixelCorners the keys sit on the true corners of the anti-aliased quadrilateral, within
// the accuracy goal of 0.25 px, through every transform; each null still follows one corner.
TEST_F(TrackScenarioTest, SubpixelCornersAreKeyedOnTheTrueCorners) {
    SetSetting("SubpixelCorners", 1);
    const Scene scene = BuildMainScene();
    RunTrackCommand();
    EXPECT_TRUE(Messages().empty());

    Expectation expected;
    expected.a = scene.a;
    expected.b = scene.b;
    expected.frames = FrameRange(0, scene.frames);
    expected.subpixel = true;
    ExpectTrackedOutputs(scene, expected);

    // Measured in layer A's pixels, where the goal is stated.
    ExpectNullsFollowTheCorners(scene, Measured::kInLayerA, 0.25);
}

// Only the nulls are made without layer B, and they are what the run selects.
TEST_F(TrackScenarioTest, WithoutLayerBTheNullsAreKeyedAndSelected) {
    const Scene scene = BuildScene({.withB = false});
    RunTrackCommand();
    EXPECT_TRUE(Messages().empty());

    Expectation expected;
    expected.a = scene.a;
    expected.frames = FrameRange(0, scene.frames);
    ExpectTrackedOutputs(scene, expected);
    std::vector<AEGP_LayerH> nulls;
    for (const char* name : kNullNames) nulls.push_back(host().FindLayer(scene.comp, name));
    EXPECT_EQ(SelectedLayers(scene.comp), nulls);
}

TEST_F(TrackScenarioTest, ARunAddsANewPowerPinAndLeavesAnEarlierOneAlone) {
    const Scene scene = BuildScene();
    host().AddEffect(scene.b, host().FindInstalledEffect("CC Power Pin"));
    RunTrackCommand();

    ASSERT_EQ(host().Effects(scene.b).size(), 2u);
    for (const sim::Property& param : host().Effects(scene.b)[0].params) {
        EXPECT_TRUE(param.keys.empty()) << param.englishName;
    }
    Expectation expected;
    expected.a = scene.a;
    expected.b = scene.b;
    expected.frames = FrameRange(0, scene.frames);
    ExpectTrackedOutputs(scene, expected);
    EXPECT_EQ(host().Selection(scene.comp).back().u.effect.index, 1);
}

// A and B start after the composition, play stretched and move. The nulls follow A's matrix at
// each frame's composition time, every key lands at a composition time (B's layer time differs
// from it), and the frames are those where both layers are there: B's start and A's end bound them.
TEST_F(TrackScenarioTest, LateStretchedAnimatedLayersAreKeyedInCompositionTime) {
    const Scene scene = BuildMainScene();
    sim::Layer& a = *host().state().FindLayer(scene.a);
    a.start = FrameTime(6);
    a.stretch = {3, 2};
    a.duration = A_Time{30, 30};  // 45 frames of the composition: 6 to 50
    sim::Layer& b = *host().state().FindLayer(scene.b);
    b.start = FrameTime(9);
    b.stretch = {2, 1};
    b.duration = A_Time{40, 30};  // 80 frames of the composition: 9 to the end
    host().SetKeys(scene.a, AEGP_LayerStream_POSITION,
                   {{FrameTime(6), {300, 170, 0}}, {FrameTime(50), {340, 150, 0}}});
    host().SetKeys(scene.a, AEGP_LayerStream_SCALE,
                   {{FrameTime(10), {80, 120, 100}}, {FrameTime(45), {95, 100, 100}}});
    host().SetKeys(scene.a, AEGP_LayerStream_ROTATION,
                   {{FrameTime(6), {15, 0, 0}}, {FrameTime(50), {40, 0, 0}}});
    host().SetKeys(scene.b, AEGP_LayerStream_POSITION,
                   {{FrameTime(9), {340, 190, 0}}, {FrameTime(59), {300, 210, 0}}});
    host().SetKeys(scene.b, AEGP_LayerStream_SCALE,
                   {{FrameTime(9), {70, 90, 100}}, {FrameTime(59), {90, 75, 100}}});
    host().SetKeys(scene.b, AEGP_LayerStream_ROTATION,
                   {{FrameTime(9), {-25, 0, 0}}, {FrameTime(59), {10, 0, 0}}});

    RunTrackCommand();
    EXPECT_TRUE(Messages().empty());

    Expectation expected;
    expected.a = scene.a;
    expected.b = scene.b;
    expected.frames = FrameRange(9, 42);
    ExpectTrackedOutputs(scene, expected);
}

// Trimming moves the in point: the layer is active from there for its duration, not from its
// layer time 0.
TEST_F(TrackScenarioTest, TrimmedLayerIsTrackedFromItsInPoint) {
    const Scene scene = BuildMainScene();
    sim::Layer& a = *host().state().FindLayer(scene.a);
    a.start = FrameTime(6);
    a.stretch = {3, 2};
    a.inPoint = A_Time{4, 30};
    a.duration = A_Time{20, 30};  // composition frames 6 + 1.5 * 4 = 12 to 41

    RunTrackCommand();
    EXPECT_TRUE(Messages().empty());

    Expectation expected;
    expected.a = scene.a;
    expected.b = scene.b;
    expected.frames = FrameRange(12, 30);
    ExpectTrackedOutputs(scene, expected);
}

// In the host's collection order; C is a third layer.
enum class Selection { AB, BA, A, ABC };

struct SettingsCase {
    const char* name = "";
    std::vector<std::pair<const char*, int>> prefs{};
    Selection selection = Selection::AB;
    std::function<void(sim::Host&, AEGP_ItemH comp)> arrange{};
    std::vector<int> frames{};  // of a ten-frame composition
    bool nulls = true;
    bool staticValues = false;
    std::array<const char*, 4> pinForCorner = kPinNames;
    int targetShape = 0;
    bool subpixel = false;
};

// The work area covers frames 3 to 6, and the current time is frame 5.
const SettingsCase kSettingsCases[] = {
    {.name = "Defaults", .frames = FrameRange(0, 10)},
    {.name = "BoundaryShape", .prefs = {{"TargetShape", 0}}, .frames = FrameRange(0, 10)},
    {.name = "RowExtentShape",
     .prefs = {{"TargetShape", 1}},
     .frames = FrameRange(0, 10),
     .targetShape = 1},
    {.name = "SubpixelCorners",
     .prefs = {{"SubpixelCorners", 1}},
     .frames = FrameRange(0, 10),
     .subpixel = true},
    {.name = "WholeComposition", .prefs = {{"AnalyzeRange", 0}}, .frames = FrameRange(0, 10)},
    {.name = "WorkArea", .prefs = {{"AnalyzeRange", 1}}, .frames = FrameRange(3, 4)},
    {.name = "CurrentFrameSetsStaticValues",
     .prefs = {{"AnalyzeRange", 2}},
     .frames = {5},
     .staticValues = true},
    // A span without frames falls back to the current frame, keyed rather than set.
    {.name = "EmptyCompositionTracksTheCurrentFrame",
     .arrange = [](sim::Host& h, AEGP_ItemH comp) { h.SetCompDuration(comp, FrameTime(0)); },
     .frames = {5}},
    {.name = "EmptyWorkAreaTracksTheCurrentFrame",
     .prefs = {{"AnalyzeRange", 1}},
     .arrange = [](sim::Host& h,
                   AEGP_ItemH comp) { h.SetWorkArea(comp, FrameTime(3), FrameTime(0)); },
     .frames = {5}},
    {.name = "SwapAB",
     .prefs = {{"SwapAB", 1}},
     .selection = Selection::BA,
     .frames = FrameRange(0, 10)},
    {.name = "SwapABWithOneLayer",
     .prefs = {{"SwapAB", 1}},
     .selection = Selection::A,
     .frames = FrameRange(0, 10)},
    {.name = "ThirdSelectedLayerIsIgnored",
     .selection = Selection::ABC,
     .frames = FrameRange(0, 10)},
    {.name = "NoCornerNulls",
     .prefs = {{"CreateCornerNulls", 0}},
     .frames = FrameRange(0, 10),
     .nulls = false},
    {.name = "Orientation0",
     .prefs = {{"PowerPinOrientation", 0}},
     .frames = FrameRange(0, 10),
     .pinForCorner = {"Top Left", "Top Right", "Bottom Right", "Bottom Left"}},
    {.name = "Orientation90",
     .prefs = {{"PowerPinOrientation", 90}},
     .frames = FrameRange(0, 10),
     .pinForCorner = {"Bottom Left", "Top Left", "Top Right", "Bottom Right"}},
    {.name = "Orientation180",
     .prefs = {{"PowerPinOrientation", 180}},
     .frames = FrameRange(0, 10),
     .pinForCorner = {"Bottom Right", "Bottom Left", "Top Left", "Top Right"}},
    {.name = "OrientationMinus90",
     .prefs = {{"PowerPinOrientation", -90}},
     .frames = FrameRange(0, 10),
     .pinForCorner = {"Top Right", "Bottom Right", "Bottom Left", "Top Left"}},
};

class SettingsScenario : public TrackScenarioTest,
                         public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsScenario, OutputsFollowTheStoredSettings) {
    const SettingsCase& c = GetParam();
    const Scene scene = BuildScene();
    host().SetWorkArea(scene.comp, FrameTime(3), FrameTime(4));
    host().SetCurrentTime(scene.comp, FrameTime(5));
    sim::LayerSpec third;
    third.name = "C";
    const AEGP_LayerH c3 = host().AddLayer(scene.comp, third);
    switch (c.selection) {
        case Selection::AB:
            break;
        case Selection::BA:
            host().Select(scene.comp, {scene.b, scene.a});
            break;
        case Selection::A:
            host().Select(scene.comp, {scene.a});
            break;
        case Selection::ABC:
            host().Select(scene.comp, {scene.a, scene.b, c3});
            break;
    }
    if (c.arrange) c.arrange(host(), scene.comp);
    for (const auto& [key, value] : c.prefs) SetSetting(key, value);

    RunTrackCommand();
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(host().Effects(scene.a).empty()) << "layer A must not be pinned";
    EXPECT_TRUE(host().Effects(c3).empty());
    const bool pinned = c.selection != Selection::A;
    if (!pinned) {
        EXPECT_TRUE(host().Effects(scene.b).empty());
    }

    Expectation expected;
    expected.a = scene.a;
    expected.b = pinned ? scene.b : nullptr;
    expected.frames = c.frames;
    expected.nulls = c.nulls;
    expected.staticValues = c.staticValues;
    expected.pinForCorner = c.pinForCorner;
    expected.targetShape = c.targetShape;
    expected.subpixel = c.subpixel;
    ExpectTrackedOutputs(scene, expected);
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsScenario, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Settings are read afresh for every run: a second run with another shape keys new nulls with that
// shape's corners.
TEST_F(TrackScenarioTest, SettingsAreReadAtEveryRun) {
    const Scene scene = BuildScene({.withB = false});
    RunTrackCommand();
    SetSetting("TargetShape", 1);
    SetSetting("AnalyzeRange", 2);
    host().SetCurrentTime(scene.comp, FrameTime(7));
    // The first run selected its nulls.
    host().Select(scene.comp, {scene.a});
    RunTrackCommand();
    EXPECT_TRUE(Messages().empty());

    // The second run's nulls are the topmost layers of those names.
    Expectation expected;
    expected.a = scene.a;
    expected.frames = {7};
    expected.staticValues = true;
    expected.targetShape = 1;
    ExpectTrackedOutputs(scene, expected);
    EXPECT_EQ(host().UndoGroups().size(), 2u);
}

}  // namespace
}  // namespace tfx::test
