/*
 * Drives the corner writer against a simulated host with the nulls and the pin effect in place,
 * and checks where each corner value lands. With an analyze range of 0, writes go into key batches
 * held in eight slots: 0 to 3 for the null positions and 4 to 7 for the pin corners. These stay
 * open across frames and reach the streams only when EndKeyBatches ends them; releasing the
 * outputs discards them instead. With a range of 2 the current frame is written directly, as a
 * static value or, on a stream that has keys, as an inserted key.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "plugin/output/keyframes.h"
#include "output_fixture.h"
#include "sim/state.h"

namespace tfx::test {
namespace {

constexpr const char* kPinNames[4] = {"Top Left", "Top Right", "Bottom Right", "Bottom Left"};

void ExpectValue(const sim::Value3& value, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(value[0], x);
    EXPECT_DOUBLE_EQ(value[1], y);
    EXPECT_DOUBLE_EQ(value[2], z);
}

void ExpectXY(const sim::Value3& value, double x, double y) {
    EXPECT_DOUBLE_EQ(value[0], x);
    EXPECT_DOUBLE_EQ(value[1], y);
}

// Checks the inclusive slot range first..last for any batch still open.
bool AnyOpen(const KeyBatches& batches, int first, int last) {
    for (int slot = first; slot <= last; ++slot) {
        if (batches[slot]) return true;
    }
    return false;
}

class KeyframesTest : public OutputTest {
protected:
    // ASSERT inside a void helper returns only from the helper, so the calling test goes on and
    // its later checks fail as well.
    void MakeBoth() {
        ASSERT_EQ(MakeNulls(), A_Err_NONE);
        ASSERT_TRUE(ApplyPin());
    }

    // A at twice the size, moved by (10, 20); B sits at (100, 50) in the composition.
    static CornerFrameContext Mapped(int frame, int analyzeRange = 0) {
        // Worked example: corner value (3, 2) in A becomes (2*3+10, 2*2+20) = (16, 24) in the
        // composition, which the null gets, and (16-100, 24-50) = (-84, -26) in B, which the pin
        // gets.
        CornerFrameContext context = Frame(frame, analyzeRange);
        context.aToComp = ScaleTranslate(2, 10, 20);
        context.compToB = ScaleTranslate(1, -100, -50);
        return context;
    }

    // Each corner c is written at (base+10c, base+5c), so corner 2 with base 1 writes (21, 11).
    void WriteAll(const CornerFrameContext& frame, double base) {
        for (int corner = 0; corner < 4; ++corner) {
            WriteCorner(Outputs(), frame, corner, base + 10 * corner, base + 5 * corner);
        }
    }
};

TEST_F(KeyframesTest, BatchKeysAcrossFramesAreCommittedOnce) {
    MakeBoth();
    for (int frame = 0; frame < 3; ++frame) WriteAll(Mapped(frame), frame);

    // Eight batches, four null positions and four pin corners, are started once each over the
    // three frames, not once per write.
    EXPECT_EQ(host_.CallCount("AEGP_StartAddKeyframes"), 8);
    // Keys wait in the open batches, so before EndKeyBatches the null's position has none.
    EXPECT_TRUE(NullPosition(0).keys.empty()) << "keys reached the stream before the commit";
    EndKeyBatches(Outputs().keyBatches, true);
    EXPECT_EQ(host_.CallCount("AEGP_EndAddKeyframes"), 8);
    EXPECT_FALSE(AnyOpen(Outputs().keyBatches, 0, 7));

    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(corner);
        const auto& nullKeys = NullPosition(corner).keys;
        const auto& pinKeys = PinParam(kPinNames[corner]).keys;
        ASSERT_EQ(nullKeys.size(), 3u);
        ASSERT_EQ(pinKeys.size(), 3u);
        for (int frame = 0; frame < 3; ++frame) {
            // For frame 2, corner 1 writes (12, 7), which gives (34, 34) on the null and (-66,
            // -16) on the pin, keyed at 2/30 s.
            const double cx = 2 * (frame + 10 * corner) + 10;
            const double cy = 2 * (frame + 5 * corner) + 20;
            EXPECT_DOUBLE_EQ(sim::Seconds(nullKeys[frame].time), frame / 30.0);
            ExpectValue(nullKeys[frame].value, cx, cy, 0);
            EXPECT_DOUBLE_EQ(sim::Seconds(pinKeys[frame].time), frame / 30.0);
            ExpectXY(pinKeys[frame].value, cx - 100, cy - 50);
        }
    }
    EXPECT_EQ(Outputs().failedWrites, 0);
}

TEST_F(KeyframesTest, OpenBatchesAreDiscardedOnReleaseBeforeTheStreamsAndTheEffect) {
    MakeBoth();
    WriteAll(Mapped(0), 1);
    const auto nullLayers = Outputs().nullLayers;
    host_.ClearCallLog();

    // Dropping the outputs while eight batches are open must end each batch before any stream is
    // disposed, dispose the effect last, and leave the keys off the streams.
    outputs_.reset();

    std::vector<std::string> releases;
    for (const std::string& call : host_.CallLog()) {
        // Keeps only the log entries whose names start with AEGP_, so the order of host releases
        // can be compared as a whole.
        if (call.rfind("AEGP_", 0) == 0) releases.push_back(call);
    }
    std::vector<std::string> expected(8, "AEGP_EndAddKeyframes");
    expected.insert(expected.end(), 8, "AEGP_DisposeStream");
    expected.push_back("AEGP_DisposeEffect");
    EXPECT_EQ(releases, expected);
    for (AEGP_LayerH layer : nullLayers) EXPECT_TRUE(host_.GetLayer(layer).position.keys.empty());
    EXPECT_TRUE(host_.Effects(layerB_).back().FindParam("Top Left")->keys.empty());
}

TEST_F(KeyframesTest, CurrentFrameSetsStaticValuesOnStreamsWithoutKeys) {
    MakeBoth();
    // Frame 7 with range 2 takes the current-frame path. Base 3 gives corner 1 the values (13, 8),
    // hence (36, 36) on the null and (-64, -14) on the pin, with no batch or key call made.
    WriteAll(Mapped(7, 2), 3);

    EXPECT_EQ(host_.CallCount("AEGP_StartAddKeyframes"), 0);
    EXPECT_EQ(host_.CallCount("AEGP_InsertKeyframe"), 0);
    EXPECT_FALSE(AnyOpen(Outputs().keyBatches, 0, 7));
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(corner);
        const double cx = 2 * (3 + 10 * corner) + 10;
        const double cy = 2 * (3 + 5 * corner) + 20;
        EXPECT_TRUE(NullPosition(corner).keys.empty());
        ExpectXY(NullPosition(corner).value, cx, cy);
        EXPECT_TRUE(PinParam(kPinNames[corner]).keys.empty());
        ExpectXY(PinParam(kPinNames[corner]).value, cx - 100, cy - 50);
    }
    EXPECT_EQ(Outputs().failedWrites, 0);
}

TEST_F(KeyframesTest, StaticValueKeepsTheStreamsThirdComponent) {
    sim::EffectSpec spec = sim::Host::PowerPinSpec();
    // Gives every parameter a third component of 7, which a static write of x and y must leave as
    // it was.
    for (sim::EffectParamSpec& param : spec.params) param.value[2] = 7;
    host_.ClearInstalledEffects();
    host_.InstallEffect(spec);
    ASSERT_TRUE(ApplyPin());

    ASSERT_EQ(WriteAtTime(Outputs().pinCornerStreams[0].Get(), FrameTime(2), 4, 5), A_Err_NONE);
    ExpectValue(PinParam("Top Left").value, 4, 5, 7);
}

TEST_F(KeyframesTest, CurrentFrameInsertsAKeyOnStreamsWithKeys) {
    ASSERT_EQ(MakeNulls(), A_Err_NONE);
    // Only corner 0's null gets a key, at frame 0, so only that stream takes the keyed branch.
    host_.SetKeys(Outputs().nullLayers[0], AEGP_LayerStream_POSITION,
                  {sim::Key{FrameTime(0), {1, 2, 3}}});

    WriteAll(Frame(7, 2), 30);

    const auto& keys = NullPosition(0).keys;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_DOUBLE_EQ(sim::Seconds(keys[1].time), 7 / 30.0);
    // The unmapped frame passes the written (30, 30) through unchanged, and the new key follows
    // the frame-0 one.
    ExpectValue(keys[1].value, 30, 30, 0);
    EXPECT_TRUE(NullPosition(1).keys.empty()) << "a stream without keys got one";
    EXPECT_EQ(Outputs().failedWrites, 0);
}

// A layer that starts late and plays stretched has a layer time unlike composition time: the key
// must land at the composition time it was given, between the keys around it.
TEST_F(KeyframesTest, CurrentFrameKeyOnALateStretchedLayerLandsAtTheCompositionTime) {
    ASSERT_EQ(MakeNulls(), A_Err_NONE);
    const AEGP_LayerH null = Outputs().nullLayers[0];
    sim::Layer& layer = *host_.state().FindLayer(null);
    // Starting at frame 6 with a stretch of 3/2 makes layer time differ from composition time, so
    // the key's position tells composition time apart from layer time.
    layer.start = FrameTime(6);
    layer.stretch = {3, 2};
    host_.SetKeys(null, AEGP_LayerStream_POSITION,
                  {sim::Key{FrameTime(6), {1, 2, 0}}, sim::Key{FrameTime(30), {3, 4, 0}}});

    ASSERT_EQ(WriteAtTime(Outputs().nullPositionStreams[0].Get(), FrameTime(12), 50, 60),
              A_Err_NONE);

    const auto& keys = NullPosition(0).keys;
    ASSERT_EQ(keys.size(), 3u);
    // The key must sit second, between the frame-6 and frame-30 keys, at exactly frame 12. On
    // failure the message shows the frame it landed on.
    EXPECT_EQ(sim::CompareTimes(keys[1].time, FrameTime(12)), 0)
        << "key at " << sim::Seconds(keys[1].time) * 30 << " frames";
    ExpectValue(keys[1].value, 50, 60, 0);
}

TEST_F(KeyframesTest, UnresolvedTransformsWriteNothingAndSpareTheNeighbours) {
    MakeBoth();
    host_.ClearCallLog();
    CornerFrameContext unresolved = Mapped(0);
    // With neither transform resolved, WriteAll must make no host call at all, not even to open a
    // batch.
    unresolved.nullsResolved = false;
    unresolved.pinResolved = false;
    WriteAll(unresolved, 1);
    EXPECT_TRUE(host_.CallLog().empty());

    // The next frame still writes normally, so each stream ends with exactly one key, the one at
    // 1/30 s.
    WriteAll(Mapped(1), 1);
    EndKeyBatches(Outputs().keyBatches, true);
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(corner);
        ASSERT_EQ(NullPosition(corner).keys.size(), 1u);
        EXPECT_DOUBLE_EQ(sim::Seconds(NullPosition(corner).keys[0].time), 1 / 30.0);
        EXPECT_EQ(PinParam(kPinNames[corner]).keys.size(), 1u);
    }
    EXPECT_EQ(Outputs().failedWrites, 0);
}

// Layer B's matrix is the pin's alone: without it the nulls are still keyed.
TEST_F(KeyframesTest, AnUnresolvedPinLeavesTheNullsTheirKeys) {
    MakeBoth();
    CornerFrameContext frame = Mapped(0);
    frame.pinResolved = false;
    WriteAll(frame, 1);
    EndKeyBatches(Outputs().keyBatches, true);
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(corner);
        EXPECT_EQ(NullPosition(corner).keys.size(), 1u);
        EXPECT_TRUE(PinParam(kPinNames[corner]).keys.empty());
    }
    // Skipping the pin for want of its matrix does not count as a failed write.
    EXPECT_EQ(Outputs().failedWrites, 0);
}

TEST_F(KeyframesTest, WithoutNullsOnlyThePinSlotsOpen) {
    ASSERT_TRUE(ApplyPin());
    // Only the pin is applied, so null slots 0 to 3 stay empty while pin slots 4 and 7 open.
    WriteAll(Frame(0), 1);
    EXPECT_FALSE(AnyOpen(Outputs().keyBatches, 0, 3));
    EXPECT_TRUE(Outputs().keyBatches[4] && Outputs().keyBatches[7]);
    EndKeyBatches(Outputs().keyBatches, true);
}

TEST_F(KeyframesTest, EndKeyBatchesCountsTheBatchesTheHostRefusedToEnd) {
    ASSERT_EQ(MakeNulls(), A_Err_NONE);
    WriteAll(Frame(0), 1);
    // Refuses the second EndAddKeyframes. With no pin only the four null batches are open, so the
    // refused batch is corner 1's.
    host_.FailCall("AEGP_EndAddKeyframes", A_Err_GENERIC, 2);

    // The return value counts refused ends, here 1. Every slot is cleared even so, and a second
    // call finds nothing to end.
    EXPECT_EQ(EndKeyBatches(Outputs().keyBatches, true), 1);
    EXPECT_FALSE(AnyOpen(Outputs().keyBatches, 0, 7));
    EXPECT_EQ(NullPosition(0).keys.size(), 1u);
    EXPECT_TRUE(NullPosition(1).keys.empty()) << "the refused batch's key was added";
    EXPECT_EQ(EndKeyBatches(Outputs().keyBatches, true), 0) << "nothing is left to end";

    // The host kept the refused batch: it is all that stays open.
    outputs_.reset();
    outputsScope_.reset();
    EXPECT_EQ(host_.Outstanding(), (std::map<std::string, long>{{"key batch", 1}}))
        << Describe(host_.Outstanding());
    // Outstanding work is expected here, so the final check that everything was released is turned
    // off.
    expectAllReleased_ = false;
}

// The batches end through the outputs' scope, which took the keyframe suite before the first
// batch was started: a suite the host stops handing out cannot strand them.
TEST_F(KeyframesTest, EndKeyBatchesNeedsNoSuiteTheHostCouldWithhold) {
    ASSERT_EQ(MakeNulls(), A_Err_NONE);
    WriteAll(Frame(0), 1);
    // The suite is withheld only after the batches were started under the outputs' scope.
    host_.WithholdSuite("AEGP Keyframe Suite");

    int failed = -1;
    EXPECT_NO_THROW(failed = EndKeyBatches(Outputs().keyBatches, true));
    EXPECT_EQ(failed, 0);
    EXPECT_FALSE(AnyOpen(Outputs().keyBatches, 0, 7));
    EXPECT_EQ(NullPosition(0).keys.size(), 1u);
}

struct Orientation {
    A_long degrees;
    std::array<const char*, 4> pinByCorner;
};

void PrintTo(const Orientation& orientation, std::ostream* out) {
    *out << orientation.degrees;
}

class OrientationTest : public KeyframesTest, public ::testing::WithParamInterface<Orientation> {};

TEST_P(OrientationTest, RotatesTheCornersOntoThePinParameters) {
    ASSERT_TRUE(ApplyPin());
    // The offset decides which pin parameter each corner feeds. The table below puts corner c on
    // pin index (c + offset) mod 4, so at 90 degrees the offset is -1 and corner 0 goes to Bottom
    // Left.
    Outputs().cornerOffset = CornerOffsetFromOrientation(GetParam().degrees);
    for (int corner = 0; corner < 4; ++corner) {
        WriteCorner(Outputs(), Frame(0), corner, 100 + corner, 200 + corner);
    }
    EndKeyBatches(Outputs().keyBatches, true);
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(corner);
        const auto& keys = PinParam(GetParam().pinByCorner[corner]).keys;
        ASSERT_EQ(keys.size(), 1u);
        ExpectXY(keys[0].value, 100 + corner, 200 + corner);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Degrees, OrientationTest,
    ::testing::Values(Orientation{0, {"Top Left", "Top Right", "Bottom Right", "Bottom Left"}},
                      Orientation{90, {"Bottom Left", "Top Left", "Top Right", "Bottom Right"}},
                      Orientation{180, {"Bottom Right", "Bottom Left", "Top Left", "Top Right"}},
                      Orientation{-90, {"Top Right", "Bottom Right", "Bottom Left", "Top Left"}},
                      Orientation{45, {"Top Left", "Top Right", "Bottom Right", "Bottom Left"}}));

class CornerOffsetTest : public ::testing::TestWithParam<std::pair<A_long, int>> {};

TEST_P(CornerOffsetTest, TruncatesTowardZero) {
    // The offset is minus degrees/90, truncated toward zero: 179 gives -1, 180 gives -2, -89 gives
    // 0 and -90 gives 1.
    EXPECT_EQ(CornerOffsetFromOrientation(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Degrees, CornerOffsetTest,
                         ::testing::Values(std::pair{-90, 1}, std::pair{-89, 0}, std::pair{89, 0},
                                           std::pair{90, -1}, std::pair{179, -1},
                                           std::pair{180, -2}));

struct Refusal {
    const char* call;
    int analyzeRange;
    bool nullHasKeys;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.call << " range " << refusal.analyzeRange;
}

class RefusedWriteTest : public KeyframesTest, public ::testing::WithParamInterface<Refusal> {};

// The null is written first, so the first call of each name belongs to it.
TEST_P(RefusedWriteTest, IsCountedWhileThePinAndLaterFramesAreWritten) {
    // The named call is refused once, on the null's write. That counts as one failed write, yet
    // the pin still gets (11, 12) at frame 3, and frame 4 writes both streams with the count still
    // at 1.
    const Refusal& refusal = GetParam();
    MakeBoth();
    if (refusal.nullHasKeys) {
        host_.SetKeys(Outputs().nullLayers[0], AEGP_LayerStream_POSITION,
                      {sim::Key{FrameTime(0), {1, 2, 0}}});
    }
    host_.FailCall(refusal.call, A_Err_GENERIC);
    // A value whose disposal was refused stays with the host.
    expectAllReleased_ = std::string(refusal.call) != "AEGP_DisposeStreamValue";

    WriteCorner(Outputs(), Frame(3, refusal.analyzeRange), 0, 11, 12);
    EndKeyBatches(Outputs().keyBatches, true);
    EXPECT_EQ(Outputs().failedWrites, 1);
    ExpectXY(PinParam("Top Left").ValueAt(3 / 30.0), 11, 12);

    WriteCorner(Outputs(), Frame(4, refusal.analyzeRange), 0, 21, 22);
    EndKeyBatches(Outputs().keyBatches, true);
    EXPECT_EQ(Outputs().failedWrites, 1);
    ExpectXY(NullPosition(0).ValueAt(4 / 30.0), 21, 22);
}

// Each row pairs a call with the analyze range, and with keys on the null or not, so that the
// write makes that call. Batch calls use range 0 and current-frame calls use range 2; the insert
// calls need a null that already has a key.
INSTANTIATE_TEST_SUITE_P(Calls, RefusedWriteTest,
                         ::testing::Values(Refusal{"AEGP_StartAddKeyframes", 0, false},
                                           Refusal{"AEGP_AddKeyframes", 0, false},
                                           Refusal{"AEGP_SetAddKeyframe", 1, false},
                                           Refusal{"AEGP_GetStreamNumKFs", 2, false},
                                           Refusal{"AEGP_GetNewStreamValue", 2, false},
                                           Refusal{"AEGP_SetStreamValue", 2, false},
                                           Refusal{"AEGP_DisposeStreamValue", 2, false},
                                           Refusal{"AEGP_InsertKeyframe", 2, true},
                                           Refusal{"AEGP_SetKeyframeValue", 2, true}));

struct MissingSuite {
    const char* suite;
    A_long version;
    int analyzeRange;
};

void PrintTo(const MissingSuite& missing, std::ostream* out) {
    *out << missing.suite << " " << missing.version << " range " << missing.analyzeRange;
}

class WriteSuiteTest : public KeyframesTest, public ::testing::WithParamInterface<MissingSuite> {};

TEST_P(WriteSuiteTest, MissingSuiteThrows) {
    MakeBoth();
    host_.WithholdSuite(GetParam().suite, GetParam().version);
    try {
        WriteCorner(Outputs(), Frame(0, GetParam().analyzeRange), 0, 1, 1);
        ADD_FAILURE() << "no exception";
    } catch (A_Err err) {
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    // A missing suite is thrown as PF_Err_BAD_CALLBACK_PARAM rather than counted, so failedWrites
    // stays 0.
    EXPECT_EQ(Outputs().failedWrites, 0);
}

INSTANTIATE_TEST_SUITE_P(Suites, WriteSuiteTest,
                         ::testing::Values(MissingSuite{"AEGP Keyframe Suite", 0, 0},
                                           MissingSuite{"AEGP Keyframe Suite", 0, 2},
                                           MissingSuite{"AEGP Stream Suite", 9, 2}));

}  // namespace
}  // namespace tfx::test
