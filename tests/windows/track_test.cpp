// Whole Track runs of the shipped DLL inside a Windows process.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "core/text/message_table.h"
#include "hosted_plugin.h"
#include "scene.h"

namespace tfx::windows_test {
namespace {

// At 4.5 degrees a frame the quadrilateral turns 85.5 degrees by frame 19, so the corner order has
// to be kept by continuity rather than by position.
constexpr int kFrames = 20;

// Each test sets scene itself after StartPlugin, so the fixture's scene is empty until then.
class Track : public HostedPlugin {
protected:
    const std::vector<sim::Key>& NullKeys(int corner) {
        const AEGP_LayerH null = host.FindLayer(scene.comp, kNullNames[corner]);
        EXPECT_NE(null, nullptr) << kNullNames[corner];
        // A missing null yields this static empty list, so callers fail on their size checks
        // instead of dereferencing nothing.
        static const std::vector<sim::Key> none;
        return null != nullptr ? host.GetLayer(null).position.keys : none;
    }

    const sim::EffectInstance* PowerPin() {
        const auto& effects = host.Effects(scene.b);
        // The pin must be the last effect on layer B, which is where the selection check expects
        // it too.
        if (effects.empty() || effects.back().displayName != "CC Power Pin") return nullptr;
        return &effects.back();
    }

    // Every null key is layer A's ordered corner of its frame in composition space, every pin key
    // the same point in layer B's space; and each null stays on one physical corner while the
    // quadrilateral turns.
    void ExpectTracked(int frames, bool subpixel = false) {
        const sim::EffectInstance* pin = PowerPin();
        ASSERT_NE(pin, nullptr);
        // The reference runs the same detector and continuity code in this process, so the DLL's
        // keys should match it to within rounding.
        const auto reference = ReferenceTrack(host, scene, frames, subpixel);
        for (int corner = 0; corner < 4; ++corner) {
            SCOPED_TRACE(kNullNames[corner]);
            const std::vector<sim::Key>& keys = NullKeys(corner);
            const sim::Property* pinParam = pin->FindParam(kPinNames[corner]);
            ASSERT_NE(pinParam, nullptr);
            ASSERT_EQ(keys.size(), size_t(frames));
            ASSERT_EQ(pinParam->keys.size(), size_t(frames));
            for (int i = 0; i < frames; ++i) {
                SCOPED_TRACE("frame " + std::to_string(i));
                const A_Time t{i, 30};
                const A_Matrix4 aToComp = host.LayerToWorld(scene.a, t);
                // Times are compared in seconds, so keys stored on another time scale still match.
                EXPECT_EQ(sim::Seconds(keys[i].time), sim::Seconds(t));
                const sim::Point null{keys[i].value[0], keys[i].value[1]};
                EXPECT_LT(Distance(null, Map(aToComp, reference[i][corner])), 1e-6);
                EXPECT_EQ(NearestTrueCorner(aToComp, i, null), corner);

                EXPECT_EQ(sim::Seconds(pinParam->keys[i].time), sim::Seconds(t));
                const sim::Point inB{pinParam->keys[i].value[0], pinParam->keys[i].value[1]};
                // Mapping the pin key through layer B's own transform must land on the null, which
                // ties the pin to the same composition point.
                EXPECT_LT(Distance(Map(host.LayerToWorld(scene.b, t), inB), null), 1e-6);
            }
        }
    }

    // At frame 0 the physical corners are in upper-left, upper-right, lower-right, lower-left
    // order, so null k must stay on physical corner k.
    static int NearestTrueCorner(const A_Matrix4& aToComp, int frame, sim::Point null) {
        int nearest = -1;
        // A null farther than 2.5 pixels from every true corner returns -1 and fails the caller's
        // comparison.
        double best = 2.5;  // pixels; the corners are over 90 pixels apart
        for (int k = 0; k < 4; ++k) {
            const double d = Distance(null, Map(aToComp, TrueCorners(frame)[k]));
            if (d < best) {
                best = d;
                nearest = k;
            }
        }
        return nearest;
    }

    // Exactly one closed undo group and one disposed progress dialog, whether the run finished,
    // was canceled or had dropped frames.
    void ExpectCleanHost() {
        EXPECT_EQ(host.OpenUndoGroups(), 0);
        ASSERT_EQ(host.UndoGroups().size(), 1u);
        EXPECT_EQ(host.UndoGroups()[0].name, "Tetrafix");
        EXPECT_TRUE(host.Outstanding().empty());
        EXPECT_TRUE(host.Violations().empty());
        ASSERT_EQ(host.ProgressDialogs().size(), 1u);
        EXPECT_TRUE(host.ProgressDialogs()[0].disposed);
    }

    void ExpectBAndPinSelected() {
        const auto& selection = host.Selection(scene.comp);
        ASSERT_EQ(selection.size(), 2u);
        EXPECT_EQ(selection[0].type, AEGP_CollectionItemType_LAYER);
        EXPECT_EQ(selection[0].u.layer.layerH, scene.b);
        EXPECT_EQ(selection[1].type, AEGP_CollectionItemType_EFFECT);
        EXPECT_EQ(selection[1].u.effect.layerH, scene.b);
        // The effect's index is the last one on layer B, which is the pin added by the run.
        EXPECT_EQ(selection[1].u.effect.index, AEGP_EffectIndex(host.Effects(scene.b).size() - 1));
    }

    TrackScene scene;
};

TEST_F(Track, MovingTurningQuadrilateral) {
    StartPlugin();
    scene = MakeTrackScene(host, kFrames);
    const sim::CommandResult result = RunTrack();
    EXPECT_EQ(result.err, A_Err_NONE);
    EXPECT_TRUE(result.handled);

    ExpectTracked(kFrames);
    // One progress update per frame, so 20 here.
    EXPECT_EQ(host.ProgressDialogs()[0].updates.size(), size_t(kFrames));
    EXPECT_TRUE(host.Alerts().empty());
    EXPECT_TRUE(host.InfoMessages().empty());
    ExpectBAndPinSelected();
    ExpectCleanHost();
}

// With SubpixelCorners the DLL keys the true corners of the anti-aliased edge, within 0.25 px.
TEST_F(Track, SubpixelCornersLieOnTheTrueCorners) {
    // Set before StartPlugin, because the plug-in reads its preferences when it starts.
    host.SetPref(kSection, "SubpixelCorners", "1");
    StartPlugin();
    scene = MakeTrackScene(host, kFrames);
    const sim::CommandResult result = RunTrack();
    EXPECT_EQ(result.err, A_Err_NONE);
    EXPECT_TRUE(result.handled);
    EXPECT_TRUE(host.Alerts().empty());

    ExpectTracked(kFrames, true);
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(kNullNames[corner]);
        const std::vector<sim::Key>& keys = NullKeys(corner);
        ASSERT_EQ(keys.size(), size_t(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            const A_Matrix4 aToComp = host.LayerToWorld(scene.a, {i, 30});
            // The simulator's pixel (x, y) covers x - 0.5 .. x + 0.5; layer A is not scaled.
            const sim::Point truth = TrueCorners(i)[corner];
            // At frame 0 the first true corner is (130, 105), so its key is expected at the
            // composition point that (130.5, 105.5) maps to.
            const sim::Point expected = Map(aToComp, {truth.x + 0.5, truth.y + 0.5});
            EXPECT_LT(Distance({keys[i].value[0], keys[i].value[1]}, expected), 0.25)
                << "frame " << i;
        }
    }
    ExpectCleanHost();
}

TEST_F(Track, CancelKeepsTheFramesWritten) {
    StartPlugin();
    scene = MakeTrackScene(host, kFrames);
    // Canceling at update 6 must leave frames 0 to 4 keyed, five in all, with the alert naming
    // frame 6 of 20.
    host.CancelProgressAt(6);
    const sim::CommandResult result = RunTrack();
    EXPECT_EQ(result.err, A_Err_NONE);
    EXPECT_TRUE(result.handled);

    ExpectTracked(5);
    ASSERT_EQ(host.Alerts().size(), 1u);
    EXPECT_EQ(host.Alerts()[0].text,
              "Tracking finished with warnings:\n"
              "- Canceled at frame 6 of 20; the remaining frames were not written.");
    EXPECT_EQ(host.Alerts()[0].title, "Tetrafix");
    ExpectBAndPinSelected();
    ExpectCleanHost();
}

// A dropped frame between tracked ones is marked on every null after the keys, in Japanese: the
// comment goes through the DLL's UTF-8 to UTF-16 conversion into the Marker Suite.
TEST_F(Track, ADroppedFrameIsMarkedOnEveryNull) {
    constexpr int kDropped = 7;
    host.SetLanguage("ja_JP");
    StartPlugin();
    scene = MakeTrackScene(host, kFrames);
    sim::QuadContent quad;
    quad.corners = [](double layerSeconds) {
        // Rounded, so floating error in the layer time cannot miss frame 7; there the corners are
        // all zero.
        const bool dropped = std::lround(layerSeconds * 30) == kDropped;
        return dropped ? std::array<sim::Point, 4>{} : TrueCorners(layerSeconds * 30);
    };
    // Replaced after the scene is built and before the run, so only the dropped frame's content
    // differs.
    host.state().FindLayer(scene.a)->content = quad;
    const sim::CommandResult result = RunTrack();
    EXPECT_EQ(result.err, A_Err_NONE);
    EXPECT_TRUE(host.Alerts().empty());

    // The expected text comes from the message table and the simulator's own conversion, which is
    // independent of the DLL's.
    const std::u16string comment =
        sim::ToUtf16(GetMarkerTextIn(kLanguageJapanese, MarkerText::kEmpty));
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(kNullNames[corner]);
        const AEGP_LayerH null = host.FindLayer(scene.comp, kNullNames[corner]);
        ASSERT_NE(null, nullptr);
        // The dropped frame gets no key, leaving 19, and instead gets a single marker at 7/30 s on
        // each null.
        EXPECT_EQ(host.GetLayer(null).position.keys.size(), size_t(kFrames - 1));
        const std::vector<sim::MarkerKey>& markers = host.GetLayer(null).markers;
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_EQ(sim::CompareTimes(markers[0].time, {kDropped, 30}), 0);
        EXPECT_EQ(markers[0].marker.Comment(), comment);
        EXPECT_EQ(markers[0].marker.label, 1);
    }
    // Markers go only on the four nulls, never on the tracked layer or the pinned one.
    EXPECT_TRUE(host.GetLayer(scene.a).markers.empty());
    EXPECT_TRUE(host.GetLayer(scene.b).markers.empty());
    ExpectCleanHost();
}

}  // namespace
}  // namespace tfx::windows_test
