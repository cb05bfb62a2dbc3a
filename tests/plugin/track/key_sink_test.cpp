// The track loop's corners into the host: each frame's matrices are asked for at that frame's own
// time and only for frames that reached the detector, only tracked frames are written, and an
// output whose matrices cannot be had loses its key while the other keeps its.
#include "plugin/track/key_sink.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/settings_table.h"
#include "output_fixture.h"
#include "plugin/output/keyframes.h"

namespace tfx::test {
namespace {

constexpr const char* kPinNames[kCornerCount] = {"Top Left", "Top Right", "Bottom Right",
                                                 "Bottom Left"};

void ExpectXY(const sim::Value3& value, double x, double y) {
    EXPECT_NEAR(value[0], x, 1e-9);
    EXPECT_NEAR(value[1], y, 1e-9);
}

// Corner k at (k, 2k) in A's pixels.
FrameReport Report(int frame, FrameStatus status) {
    FrameReport report;
    report.index = frame;
    report.time = RationalTime{frame, 30};
    report.status = status;
    for (int k = 0; k < kCornerCount; ++k) {
        report.corners.p[k] = Point2d{static_cast<double>(k), 2.0 * k};
    }
    return report;
}

class KeySinkTest : public OutputTest {
protected:
    // A's pixel (x, y) is at (x + 100, y + 50) in the composition at 0 s and moves right by 30
    // over a second; B's space is the composition's moved by (-10, -20) and halved.
    KeySinkTest() {
        sim::LayerSpec a;
        a.name = "A";
        a.transform.anchor = sim::Point{0, 0};
        a.transform.position = sim::Point{100, 50};
        layerA_ = host_.AddLayer(compItem_, a);
        host_.SetKeys(layerA_, AEGP_LayerStream_POSITION,
                      {sim::Key{{0, 30}, {100, 50, 0}}, sim::Key{{30, 30}, {130, 50, 0}}});
        sim::Transform b;
        b.anchor = sim::Point{0, 0};
        b.position = sim::Point{10, 20};
        b.scale = {200, 200};
        host_.SetTransform(layerB_, b);
    }

    void MakeBoth() {
        ASSERT_EQ(MakeNulls(), A_Err_NONE);
        ASSERT_TRUE(ApplyPin());
    }

    // The reports through one sink, then the keys committed as the run commits them. Returns the
    // sink's count of unresolved frames.
    int Feed(const std::vector<FrameReport>& reports, int32_t analyzeRange = kRangeComposition) {
        int unresolved = 0;
        {
            SuiteScope scope;
            KeySink sink(scope, layerA_, Outputs().powerPinApplied ? layerB_ : nullptr, Outputs(),
                         analyzeRange);
            for (const FrameReport& report : reports) sink.OnFrame(report);
            unresolved = sink.UnresolvedFrames();
        }
        EXPECT_EQ(EndKeyBatches(Outputs().keyBatches, true), 0);
        return unresolved;
    }

    AEGP_LayerH layerA_ = nullptr;
};

TEST_F(KeySinkTest, KeysEachTrackedFrameAtItsTimeInBothSpaces) {
    MakeBoth();
    EXPECT_EQ(Feed({Report(0, FrameStatus::kTracked), Report(15, FrameStatus::kTracked)}), 0);
    for (int k = 0; k < kCornerCount; ++k) {
        SCOPED_TRACE(k);
        const std::vector<sim::Key>& nullKeys = NullPosition(k).keys;
        ASSERT_EQ(nullKeys.size(), 2u);
        EXPECT_EQ(sim::CompareTimes(nullKeys[0].time, A_Time{0, 30}), 0);
        EXPECT_EQ(sim::CompareTimes(nullKeys[1].time, A_Time{15, 30}), 0);
        ExpectXY(nullKeys[0].value, k + 100, 2 * k + 50);
        ExpectXY(nullKeys[1].value, k + 115, 2 * k + 50);

        const std::vector<sim::Key>& pinKeys = PinParam(kPinNames[k]).keys;
        ASSERT_EQ(pinKeys.size(), 2u);
        EXPECT_EQ(sim::CompareTimes(pinKeys[1].time, A_Time{15, 30}), 0);
        ExpectXY(pinKeys[0].value, (k + 100 - 10) / 2.0, (2 * k + 50 - 20) / 2.0);
        ExpectXY(pinKeys[1].value, (k + 115 - 10) / 2.0, (2 * k + 50 - 20) / 2.0);
    }
}

struct StatusCase {
    const char* name;
    FrameStatus status;
    long matrixCalls;  // A's and B's
    bool keyed;
};

class KeySinkStatusTest : public KeySinkTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(KeySinkStatusTest, OnlyFramesThatReachedTheDetectorAskForMatrices) {
    MakeBoth();
    host_.ClearCallLog();
    EXPECT_EQ(Feed({Report(3, GetParam().status)}), 0);
    EXPECT_EQ(host_.CallCount("AEGP_GetLayerToWorldXform"), GetParam().matrixCalls);
    for (int k = 0; k < kCornerCount; ++k) {
        EXPECT_EQ(NullPosition(k).keys.size(), GetParam().keyed ? 1u : 0u) << k;
        EXPECT_EQ(PinParam(kPinNames[k]).keys.size(), GetParam().keyed ? 1u : 0u) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, KeySinkStatusTest,
    ::testing::Values(StatusCase{"Tracked", FrameStatus::kTracked, 2, true},
                      StatusCase{"NoForeground", FrameStatus::kNoForeground, 2, false},
                      StatusCase{"NoCorners", FrameStatus::kNoCorners, 2, false},
                      StatusCase{"Inactive", FrameStatus::kInactive, 0, false},
                      StatusCase{"Empty", FrameStatus::kEmpty, 0, false}),
    [](const ::testing::TestParamInfo<StatusCase>& param) { return param.param.name; });

// B scaled to nothing has no inverse: the pin loses the frame, the nulls keep theirs, and only
// the tracked frame counts as unresolved.
TEST_F(KeySinkTest, AnUnusableBCostsThePinItsKeyOnly) {
    MakeBoth();
    sim::Transform flat;
    flat.position = sim::Point{10, 20};
    flat.scale = {0, 0};
    host_.SetTransform(layerB_, flat);
    EXPECT_EQ(Feed({Report(0, FrameStatus::kTracked), Report(1, FrameStatus::kNoCorners)}), 1);
    for (int k = 0; k < kCornerCount; ++k) {
        EXPECT_EQ(NullPosition(k).keys.size(), 1u) << k;
        EXPECT_TRUE(PinParam(kPinNames[k]).keys.empty()) << k;
    }
}

TEST_F(KeySinkTest, WithoutTheMatrixOfANothingIsWritten) {
    MakeBoth();
    host_.FailCall("AEGP_GetLayerToWorldXform", A_Err_GENERIC);
    EXPECT_EQ(Feed({Report(0, FrameStatus::kTracked)}), 1);
    for (int k = 0; k < kCornerCount; ++k) {
        EXPECT_TRUE(NullPosition(k).keys.empty()) << k;
        EXPECT_TRUE(PinParam(kPinNames[k]).keys.empty()) << k;
    }
}

TEST_F(KeySinkTest, TheCurrentFrameSetsValuesNotKeys) {
    MakeBoth();
    EXPECT_EQ(Feed({Report(15, FrameStatus::kTracked)}, kRangeCurrentFrame), 0);
    for (int k = 0; k < kCornerCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(NullPosition(k).keys.empty());
        ExpectXY(NullPosition(k).value, k + 115, 2 * k + 50);
        EXPECT_TRUE(PinParam(kPinNames[k]).keys.empty());
        ExpectXY(PinParam(kPinNames[k]).value, (k + 115 - 10) / 2.0, (2 * k + 50 - 20) / 2.0);
    }
}

}  // namespace
}  // namespace tfx::test
