// Whole runs of "Tetrafix: Track" over a shot with a dropped frame and a second region: the frames
// the track loop's judge doubts are marked on the timeline, and nothing else is. Should the loop
// stop handing its verdicts to the sink, the tests that expect a marker say so.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "doubtful_shot.h"
#include "scenario_fixture.h"

namespace tfx::test {
namespace {

constexpr const char* kNoVerdicts = "no marker was placed: no verdict reached the plug-in";

class SuspectMarkerScenario : public ScenarioTest {
protected:
    AEGP_LayerH Null(const Scene& scene, int corner) {
        return host().FindLayer(scene.comp, kNullNames[static_cast<size_t>(corner)]);
    }
};

class SuspectMarkerLanguages : public SuspectMarkerScenario,
                               public ::testing::WithParamInterface<int> {};

// Both frames are frame-level doubts: every null carries a marker at each of them, in the run's
// language, and nothing else is marked. The whole run is one undo step.
TEST_P(SuspectMarkerLanguages, TheDroppedFrameAndTheSecondRegionAreMarkedOnEveryNull) {
    const int language = GetParam();
    host().SetLanguage(language == kLanguageJapanese ? "ja_JP" : "en_US");
    ASSERT_EQ(StartPlugin(), A_Err_NONE);
    const Scene scene = BuildShotScene();
    RunTrackCommand();
    EXPECT_TRUE(Messages().empty());

    long markers = 0;
    for (int corner = 0; corner < 4; ++corner) {
        markers += static_cast<long>(host().GetLayer(Null(scene, corner)).markers.size());
    }
    ASSERT_GT(markers, 0) << kNoVerdicts;
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(kNullNames[static_cast<size_t>(corner)]);
        EXPECT_EQ(KindsMarkedOn({Null(scene, corner)}, language), DoubtfulShot::Expected());
        // The dropped frame has no keys of its own; the tracked ones all have theirs.
        EXPECT_EQ(host().GetLayer(Null(scene, corner)).position.keys.size(),
                  static_cast<size_t>(DoubtfulShot::kFrames - 1));
    }
    EXPECT_TRUE(host().GetLayer(scene.a).markers.empty());
    EXPECT_TRUE(host().GetLayer(scene.b).markers.empty());
    EXPECT_EQ(host().CallCount("AEGP_DisposeMarker"), host().CallCount("AEGP_NewMarker"));

    ASSERT_EQ(host().UndoGroups().size(), 1u);
    ASSERT_TRUE(host().Undo());
    EXPECT_EQ(host().Layers(scene.comp), (std::vector<AEGP_LayerH>{scene.a, scene.b}));
    EXPECT_TRUE(host().Effects(scene.b).empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, SuspectMarkerLanguages,
                         ::testing::Values(kLanguageEnglish, kLanguageJapanese),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(param.param == kLanguageJapanese ? "Japanese"
                                                                                 : "English");
                         });

// Without nulls the markers go on layer B, at composition times though B starts late and plays
// at half speed; layer A keeps no marker.
TEST_F(SuspectMarkerScenario, WithoutNullsLayerBIsMarkedAtCompositionTimes) {
    ASSERT_EQ(StartPlugin(), A_Err_NONE);
    SetSetting("CreateCornerNulls", 0);
    const Scene scene = BuildShotScene();
    RunTrackCommand();
    EXPECT_TRUE(Messages().empty());
    ASSERT_FALSE(host().GetLayer(scene.b).markers.empty()) << kNoVerdicts;
    EXPECT_EQ(KindsMarkedOn({scene.b}, kLanguageEnglish), DoubtfulShot::Expected());
    EXPECT_TRUE(host().GetLayer(scene.a).markers.empty());
}

// The switch off: not one call of the Marker Suite, and no marker stream asked for.
TEST_F(SuspectMarkerScenario, MarkSuspectFramesOffMakesNoMarkerCall) {
    ASSERT_EQ(StartPlugin(), A_Err_NONE);
    SetSetting("MarkSuspectFrames", 0);
    const Scene scene = BuildShotScene();
    RunTrackCommand();
    EXPECT_TRUE(Messages().empty());
    for (const std::string& call : host().CallLog()) {
        EXPECT_EQ(call.find("Marker"), std::string::npos) << call;
    }
    EXPECT_EQ(host().CallCount("AEGP_GetNewLayerStream"), 4);  // the nulls' positions
    EXPECT_EQ(host().CallCount("AEGP_GetKeyframeTime"), 0);
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_TRUE(host().GetLayer(Null(scene, corner)).markers.empty());
    }
}

// A host that will not make markers costs the run no key: every tracked frame is keyed, the run
// says once that markers are missing, and what it made is selected as usual.
TEST_F(SuspectMarkerScenario, MarkersThatCannotBePlacedCostNoKey) {
    ASSERT_EQ(StartPlugin(), A_Err_NONE);
    const Scene scene = BuildShotScene();
    host().FailCall("AEGP_SetMarkerString", A_Err_GENERIC, 1, -1);
    RunTrackCommand();

    ASSERT_GT(host().CallCount("AEGP_NewMarker"), 0) << kNoVerdicts;
    EXPECT_EQ(Messages(), std::vector<std::string>{Summary({Msg(kMsgMarkersFailed)})});
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_TRUE(host().GetLayer(Null(scene, corner)).markers.empty());
        EXPECT_EQ(host().GetLayer(Null(scene, corner)).position.keys.size(),
                  static_cast<size_t>(DoubtfulShot::kFrames - 1));
    }
    EXPECT_EQ(host().CallCount("AEGP_DisposeMarker"), host().CallCount("AEGP_NewMarker"));
    EXPECT_EQ(SelectedLayers(scene.comp), (std::vector<AEGP_LayerH>{scene.b}));
}

}  // namespace
}  // namespace tfx::test
