// How a run ends when something is missing or goes wrong: the one message the user sees, what is
// left in the project, and the selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>

#include "allocation_fault.h"
#include "plugin/host/settings.h"
#include "scenario_fixture.h"
#include "sim/state.h"

namespace tfx::test {
namespace {

// The selection the run must leave: as it was, B followed by its new pin effect, or the four
// nulls.
enum class Selected { Unchanged, LayerBAndPin, Nulls };

// The defaults describe a run that makes the nulls, applies the pin, keys no frame and leaves the
// selection alone; messages is called only after the run.
struct FailureCase {
    const char* name = "";
    SceneOptions scene{};
    std::function<void(sim::Host&, const Scene&)> arrange{};
    std::function<std::vector<std::string>()> messages{};
    bool nullsMade = true;
    std::vector<int> keyed{};  // frames with keys on every null and every pin corner
    std::optional<std::vector<int>> pinKeyed{};  // the pin's, where they differ
    bool pinApplied = true;
    Selected selection = Selected::Unchanged;
};

// For example, Frames(5, 5) gives frames 5 to 9.
std::vector<int> Frames(int first, int count) {
    std::vector<int> frames(static_cast<size_t>(count));
    std::iota(frames.begin(), frames.end(), first);
    return frames;
}

// Frames 0 to 9, matching the ten-frame scenes, minus those skipped; AllBut({2, 5}) gives eight
// frames.
std::vector<int> AllBut(std::vector<int> skipped) {
    std::vector<int> frames;
    for (int f = 0; f < 10; ++f) {
        if (std::find(skipped.begin(), skipped.end(), f) == skipped.end()) frames.push_back(f);
    }
    return frames;
}

// Runs the action once, inside the progress update of the given frame (1-based), while the
// run is under way.
void AtUpdate(sim::Host& host, int update, std::function<void(sim::Host&)> action) {
    // Only the update whose 1-based count equals update runs the action; the rest do nothing.
    host.OnProgressUpdate([update, action](sim::Host& h, A_long done, A_long) {
        if (done == update) action(h);
    });
}

// Layer time in seconds times kFps, rounded to the nearest whole frame, so times that land just
// off a frame boundary still give their frame number.
int FrameOf(A_Time layerTime) {
    return static_cast<int>(std::lround(sim::Seconds(layerTime) * kFps));
}

// Ten frames; layers A and B selected, both active throughout.
const FailureCase kFailureCases[] = {
    {.name = "NoActiveItem",
     .arrange = [](sim::Host& host, const Scene&) { host.SetActiveItem(nullptr); },
     .messages = [] { return std::vector{Msg(kMsgNoActiveComp)}; },
     .nullsMade = false,
     .pinApplied = false},
    {.name = "ActiveItemIsFootage",
     .arrange =
         [](sim::Host& host, const Scene&) {
             host.SetActiveItem(host.AddFootage("clip.mov", FrameTime(10)));
         },
     .messages = [] { return std::vector{Msg(kMsgNotAComp)}; },
     .nullsMade = false,
     .pinApplied = false},
    {.name = "ActiveItemIsFolder",
     .arrange = [](sim::Host& host, const Scene&) { host.SetActiveItem(host.AddFolder("Shots")); },
     .messages = [] { return std::vector{Msg(kMsgNotAComp)}; },
     .nullsMade = false,
     .pinApplied = false},
    {.name = "NoLayerSelected",
     .arrange = [](sim::Host& host, const Scene& scene) { host.Select(scene.comp, {}); },
     .messages = [] { return std::vector{Msg(kMsgSelectLayerA)}; },
     .nullsMade = false,
     .pinApplied = false},
    {.name = "NothingToOutput",
     .scene = {.withB = false},
     .arrange = [](sim::Host& host,
                   const Scene&) { host.SetPref(kSettingsSection, "CreateCornerNulls", "0"); },
     .messages = [] { return std::vector{Msg(kMsgNothingToOutput)}; },
     .nullsMade = false,
     .pinApplied = false},
    {.name = "PowerPinNotInstalled",
     .arrange = [](sim::Host& host, const Scene&) { host.ClearInstalledEffects(); },
     .messages = [] { return std::vector{Msg(kMsgPowerPinMissing)}; },
     .keyed = Frames(0, 10),
     .pinApplied = false,
     .selection = Selected::Nulls},
    {.name = "PowerPinCornersUnresolved",
     .arrange =
         [](sim::Host& host, const Scene&) {
             host.ClearInstalledEffects();
             // An effect under the pin's name with only two of its four corners, so the corners
             // cannot all be found; the nulls are still keyed and selected.
             host.InstallEffect({"CC Power Pin",
                                 "CC Power Pin",
                                 {{"Layer", "", AEGP_StreamType_LAYER_ID, {}},
                                  {"Top Left", "", AEGP_StreamType_TwoD_SPATIAL, {}},
                                  {"Top Right", "", AEGP_StreamType_TwoD_SPATIAL, {}},
                                  {"Perspective", "", AEGP_StreamType_OneD, {}}}});
         },
     .messages = [] { return std::vector{Msg(kMsgPowerPinUnresolved)}; },
     .keyed = Frames(0, 10),
     .pinApplied = false,
     .selection = Selected::Nulls},
    // B takes no keys without the pin, so it has no say in which frames are analysed.
    {.name = "LayerBInactiveWithoutThePin",
     .scene = {.bStart = FrameTime(5)},
     .arrange = [](sim::Host& host, const Scene&) { host.ClearInstalledEffects(); },
     .messages = [] { return std::vector{Msg(kMsgPowerPinMissing)}; },
     .keyed = Frames(0, 10),
     .pinApplied = false,
     .selection = Selected::Nulls},
    {.name = "LayerBInactiveAtFirst",
     .scene = {.bStart = FrameTime(5)},
     .messages = [] { return std::vector<std::string>{}; },
     .keyed = Frames(5, 5),
     .selection = Selected::LayerBAndPin},
    {.name = "CancelAtTheFirstUpdate",
     .arrange = [](sim::Host& host, const Scene&) { host.CancelProgressAt(1); },
     .messages = [] { return std::vector{Summary({CanceledLine(1, 10)})}; }},
    {.name = "CancelInTheMiddle",
     .arrange = [](sim::Host& host, const Scene&) { host.CancelProgressAt(4); },
     .messages = [] { return std::vector{Summary({CanceledLine(4, 10)})}; },
     .keyed = Frames(0, 3),
     .selection = Selected::LayerBAndPin},
    {.name = "RenderErrorInTheMiddle",
     .arrange =
         [](sim::Host& host, const Scene&) {
             // The fourth render, frame 3, fails; frames 0 to 2 keep their keys.
             host.FailCall("AEGP_RenderAndCheckoutLayerFrame", A_Err_GENERIC, 4);
         },
     .messages = [] { return std::vector{Msg(kMsgRenderFailed)}; },
     .keyed = Frames(0, 3)},
    {.name = "FrameTooLarge",
     .arrange =
         [](sim::Host& host, const Scene& scene) {
             host.SetRowPadding(0);
             // Layer A grows at the fourth update, so frame 3 is rendered too large and frames 0
             // to 2 keep their keys.
             AtUpdate(host, 4, [a = scene.a](sim::Host& h) {
                 // 16385 x 4096 pixels: just over the detector's limit.
                 sim::Layer* layer = h.state().FindLayer(a);
                 layer->width = 16385;
                 layer->height = 4096;
             });
         },
     .messages = [] { return std::vector{Msg(kMsgFrameTooLarge)}; },
     .keyed = Frames(0, 3)},
    {.name = "LayerAInactiveAtEveryFrame",
     .scene = {.aStart = FrameTime(20)},
     .messages = [] { return std::vector{Msg(kMsgNoDetectableRange)}; }},
    {.name = "EveryFrameEmpty",
     .arrange = [](sim::Host& host,
                   const Scene&) { host.SetRenderOutcome(sim::RenderOutcome::NoWorld); },
     .messages = [] { return std::vector{Msg(kMsgRenderedNothing)}; }},
    {.name = "SomeFramesEmpty",
     .arrange =
         [](sim::Host& host, const Scene&) {
             // Frames 2 and 5 render with no receipt; the others are tracked, and the summary
             // names the empty renders.
             host.SetRenderOutcome([](AEGP_LayerH, A_Time layerTime) {
                 const int frame = FrameOf(layerTime);
                 return frame == 2 || frame == 5 ? sim::RenderOutcome::NoReceipt
                                                 : sim::RenderOutcome::Normal;
             });
         },
     .messages = [] { return std::vector{Summary({Msg(kMsgEmptyRenders)})}; },
     .keyed = AllBut({2, 5}),
     .selection = Selected::LayerBAndPin},
    {.name = "NoForegroundInSomeFrames",
     .scene = {.emptyFrames = {3, 6}},
     .messages = [] { return std::vector<std::string>{}; },
     .keyed = AllBut({3, 6}),
     .selection = Selected::LayerBAndPin},
    {.name = "LayerBScaledToZero",
     .arrange =
         [](sim::Host& host, const Scene& scene) {
             // B keeps a scale of 120 x 80 through frame 3 and reaches zero at frame 4, where it
             // stays; from frame 4 on B has no inverse, so the pin keys only frames 0 to 3 while
             // the nulls key all ten.
             host.SetKeys(scene.b, AEGP_LayerStream_SCALE,
                          {{FrameTime(0), {120, 80, 100}},
                           {FrameTime(3), {120, 80, 100}},
                           {FrameTime(4), {0, 0, 100}}});
         },
     .messages = [] { return std::vector{Summary({Msg(kMsgUnresolvedTransforms)})}; },
     .keyed = Frames(0, 10),
     .pinKeyed = Frames(0, 4),
     .selection = Selected::LayerBAndPin},
    // A frame adds eight keys: the first eight are frame 0's.
    {.name = "RefusedKeyWrites",
     .arrange = [](sim::Host& host,
                   const Scene&) { host.FailCall("AEGP_AddKeyframes", A_Err_GENERIC, 1, 8); },
     .messages = [] { return std::vector{Summary({Msg(kMsgWritesFailed)})}; },
     .keyed = Frames(1, 9),
     .selection = Selected::LayerBAndPin},
    // The keys of the frames before the exception are the user's work: they stay.
    {.name = "OutOfMemory",
     .arrange = [](sim::Host& host,
                   const Scene&) { AtUpdate(host, 4, [](sim::Host&) { FailNextAllocation(); }); },
     .messages = [] { return std::vector{Msg(kMsgOutOfMemory)}; },
     .keyed = Frames(0, 3)},
    {.name = "SuiteWithheldDuringTheRun",
     .arrange =
         [](sim::Host& host, const Scene&) {
             // From the fourth update the world suite is gone, so frame 3 cannot be processed and
             // frames 0 to 2 keep their keys.
             AtUpdate(host, 4, [](sim::Host& h) { h.WithholdSuite("AEGP World Suite"); });
         },
     .messages = [] { return std::vector{Msg(kMsgInternalError)}; },
     .keyed = Frames(0, 3)},
    // A refusal that no message of its own explains must not look like nothing happened.
    {.name = "ActiveItemQueryRefused",
     .arrange = [](sim::Host& host,
                   const Scene&) { host.FailCall("AEGP_GetActiveItem", A_Err_GENERIC); },
     .messages = [] { return std::vector{Msg(kMsgInternalError)}; },
     .nullsMade = false,
     .pinApplied = false},
    {.name = "FrameDurationRefused",
     .arrange = [](sim::Host& host,
                   const Scene&) { host.FailCall("AEGP_GetCompFrameDuration", A_Err_GENERIC); },
     .messages = [] { return std::vector{Msg(kMsgInternalError)}; },
     .nullsMade = false,
     .pinApplied = false},
    {.name = "NullCreationRefused",
     .arrange = [](sim::Host& host,
                   const Scene&) { host.FailCall("AEGP_CreateNullInComp", A_Err_GENERIC); },
     .messages = [] { return std::vector{Msg(kMsgInternalError)}; },
     .nullsMade = false,
     .pinApplied = false},
};

class FailureScenario : public TrackScenarioTest,
                        public ::testing::WithParamInterface<FailureCase> {};

// Runs each case and checks the message list, the single ended undo group, the keys on the nulls
// and the pin, and the selection.
TEST_P(FailureScenario, TellsTheUserOnceAndLeavesAConsistentProject) {
    const FailureCase& c = GetParam();
    const Scene scene = BuildScene(c.scene);
    if (c.arrange) c.arrange(host(), scene);
    // Recorded after arrange, so Unchanged compares with what the run itself was given.
    const std::vector<AEGP_CollectionItemV2> selectedBefore = host().Selection(scene.comp);

    RunTrackCommand();

    EXPECT_EQ(Messages(), c.messages());
    // Out of memory is reported exactly when the armed allocation failure was thrown.
    EXPECT_EQ(TakeAllocationFailure(), Messages() == std::vector{Msg(kMsgOutOfMemory)});
    // Every case, including those refused before any work, opens exactly one undo group and ends
    // it.
    ASSERT_EQ(host().UndoGroups().size(), 1u);
    EXPECT_TRUE(host().UndoGroups()[0].ended);

    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(kNullNames[corner]);
        const sim::Property* null = NullPosition(scene, corner);
        // The four nulls are expected all together or not at all.
        ASSERT_EQ(null != nullptr, c.nullsMade);
        if (null != nullptr) {
            EXPECT_EQ(KeyFrames(*null), c.keyed);
        }
    }
    // Scenes built without B skip the pin checks.
    if (scene.b != nullptr) {
        const sim::EffectInstance* pin = NewestPowerPin(scene.b);
        ASSERT_EQ(pin != nullptr, c.pinApplied);
        if (!c.pinApplied) {
            // Where no pin is expected, B must carry no effect at all.
            EXPECT_TRUE(host().Effects(scene.b).empty());
        }
        for (int corner = 0; pin != nullptr && corner < 4; ++corner) {
            SCOPED_TRACE(kPinNames[corner]);
            EXPECT_EQ(KeyFrames(*pin->FindParam(kPinNames[corner])), c.pinKeyed.value_or(c.keyed));
        }
    }

    const std::vector<AEGP_CollectionItemV2>& selected = host().Selection(scene.comp);
    switch (c.selection) {
        case Selected::Unchanged:
            ASSERT_EQ(selected.size(), selectedBefore.size());
            for (size_t i = 0; i < selected.size(); ++i) {
                EXPECT_EQ(selected[i].type, selectedBefore[i].type);
                EXPECT_EQ(selected[i].u.layer.layerH, selectedBefore[i].u.layer.layerH);
            }
            break;
        case Selected::LayerBAndPin:
            ASSERT_EQ(selected.size(), 2u);
            // B comes first, then its effect at index 0.
            EXPECT_EQ(selected[0].u.layer.layerH, scene.b);
            EXPECT_EQ(selected[1].type, AEGP_CollectionItemType_EFFECT);
            EXPECT_EQ(selected[1].u.effect.index, 0);
            break;
        case Selected::Nulls:
            ASSERT_EQ(selected.size(), 4u);
            for (size_t i = 0; i < selected.size(); ++i) {
                EXPECT_EQ(selected[i].type, AEGP_CollectionItemType_LAYER);
                // The nulls are expected in corner order, matched by name.
                EXPECT_EQ(selected[i].u.layer.layerH, host().FindLayer(scene.comp, kNullNames[i]));
            }
            break;
    }
}

// Each case is named after its name field.
INSTANTIATE_TEST_SUITE_P(Failures, FailureScenario, ::testing::ValuesIn(kFailureCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tfx::test
