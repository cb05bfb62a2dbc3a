// The markers of suspect frames: which frames and targets a verdict marks, what each comment says
// in both languages, and how they land on the nulls or layer B, with the verdicts fed by hand.
#include "plugin/output/suspect_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/message_table.h"
#include "output_fixture.h"
#include "plugin/track/key_sink.h"
#include "sim/state.h"

namespace tfx::test {
namespace {

// Builds a note whose corners field is a bit mask of kUL..kLL, where 0 names no corner, and whose
// figure is the kind's number. The reason text set here appears in none of the expected comments
// below. Those comments are built from the kind, the corners, the figure and the frame's own
// uncertainties.
SuspectNote Note(SuspectKind kind, uint8_t corners = 0, double figure = 0.0) {
    SuspectNote note;
    note.kind = kind;
    note.corners = corners;
    note.figure = figure;
    note.reason = "as the judge says it";
    return note;
}

// The defaults describe a side measured over its whole length, with no extrapolation and no blur.
// The last three fields fill the parenthesis of an uncertain-corner comment; for example,
// measuredShare 0.18 prints as "18%".
CornerUncertainty Uncertainty(double px, UncertaintySource source, double measuredShare = 1.0,
                              double extrapolationPx = 0.0, double blurPx = 0.0) {
    CornerUncertainty u;
    u.px = px;
    u.source = source;
    u.measuredShare = measuredShare;
    u.extrapolationPx = extrapolationPx;
    u.blurPx = blurPx;
    return u;
}

// A tracked frame at composition frame `frame` whose upper-right corner is 2.4 px uncertain for
// want of side, lower-right 1.6 px for extrapolation.
SuspectFrame Frame(int frame, std::vector<SuspectNote> notes) {
    SuspectFrame f;
    // FrameTime counts at 30 fps, so frame 3 is 3/30 s.
    f.time = FrameTime(frame);
    f.tracked = true;
    // Uncertainty is indexed by corner in the order UL, UR, LR, LL. This is the same order as the
    // bits of kUL..kLL and the four nulls. UR, at 2.4 px, is the largest, so a note naming no
    // corner picks it.
    f.uncertainty[0] = Uncertainty(0.2, UncertaintySource::kEdgeScatter);
    f.uncertainty[1] = Uncertainty(2.4, UncertaintySource::kPartialSide, 0.18);
    // The extrapolation of 12.5 px prints as "extrapolated 12.5 px beyond what its sides show".
    // The blur width on the next line prints as "a blurred edge 3.2 px wide".
    f.uncertainty[2] = Uncertainty(1.6, UncertaintySource::kExtrapolated, 0.9, 12.5);
    f.uncertainty[3] = Uncertainty(1.3, UncertaintySource::kBlur, 1.0, 0.0, 3.2);
    f.notes = std::move(notes);
    return f;
}

// Fills a zeroed buffer of kMarkerCommentBytes through SuspectMarkerComment. It then checks that
// the bool answer is true exactly when something was written, so every caller also tests that
// contract.
std::string Comment(const SuspectFrame& frame, int target, int cornerOffset = 0,
                    int language = kLanguageEnglish) {
    char comment[kMarkerCommentBytes] = {};
    const bool any = SuspectMarkerComment(frame, target, cornerOffset, language, comment);
    EXPECT_EQ(any, comment[0] != '\0');
    return comment;
}

// Bit i stands for corner i of the uncertainty array and for null layer i. The target kPinTarget
// addresses layer B instead of a null.
constexpr uint8_t kUL = 1, kUR = 2, kLR = 4, kLL = 8;

TEST(SuspectFrames, KeepTheFramesWhoseVerdictHasANoteAtTheirReportedTime) {
    SuspectFrames frames;
    // Report i sits at (100 + 2i)/60 s with a UR uncertainty of 3 + i px. So frame 2 is kept at
    // 104/60 with 5 px, and frame 1 at 102/60.
    auto report = [&](int index, FrameStatus status) {
        FrameReport r;
        r.index = index;
        r.time = RationalTime{100 + 2 * index, 60};
        r.status = status;
        r.uncertainty[1].px = 3.0 + index;
        frames.OnFrame(r);
    };
    FrameVerdict verdict;
    report(0, FrameStatus::kTracked);
    verdict.index = 0;
    frames.OnVerdict(verdict);  // nothing to doubt
    report(1, FrameStatus::kNoForeground);
    report(2, FrameStatus::kTracked);
    verdict.index = 2;
    verdict.notes = {Note(SuspectKind::kUncertain, kUR, 5.0)};
    frames.OnVerdict(verdict);
    verdict.index = 1;  // an empty frame's verdict waits for the tracked frame after it
    verdict.notes = {Note(SuspectKind::kEmpty)};
    frames.OnVerdict(verdict);
    verdict.index = 9;  // never reported: no time to mark it at
    frames.OnVerdict(verdict);

    const std::vector<SuspectFrame>& kept = frames.Frames();
    // Only two frames survive: frame 0's verdict has no notes, and frame 9 was never reported.
    // They are kept in the order their verdicts came, so frame 2 precedes frame 1.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].time.value, 104);
    EXPECT_EQ(kept[0].time.scale, 60u);
    EXPECT_TRUE(kept[0].tracked);
    // The uncertainty is taken from the report, not from the note's figure, although the two agree
    // here.
    EXPECT_EQ(kept[0].uncertainty[1].px, 5.0);
    EXPECT_EQ(kept[0].notes[0].kind, SuspectKind::kUncertain);
    EXPECT_EQ(kept[1].time.value, 102);
    // Frame 1 was reported as kNoForeground, and it is kept as not tracked.
    EXPECT_FALSE(kept[1].tracked);
    EXPECT_EQ(kept[1].notes[0].kind, SuspectKind::kEmpty);
}

// Each case holds one expected comment. The target is a null index 0..3 or kPinTarget, and
// cornerOffset only changes which pin corner name is printed on layer B.
struct CommentCase {
    const char* name;
    std::vector<SuspectNote> notes;
    int target;
    int cornerOffset;
    int language;
    const char8_t* expected;  // "" for no marker on that target
};

// On layer B, the expected pin names follow (corner + cornerOffset) mod 4 over Top Left, Top
// Right, Bottom Right, Bottom Left. With offset 1, UR, LR and LL read Bottom Right, Bottom Left
// and Top Left. Each line carries its own corner's px (2.4, 1.6, 1.3), not the note's figure.
class SuspectMarkerCommentTest : public ::testing::TestWithParam<CommentCase> {};

// In these cases, uncertain, border and outline notes land only on the nulls of the corners they
// name. An uncertain note naming none goes to the least certain corner, and a border note naming
// none goes to every null. Jump, second-region, empty and degenerate notes land on whichever
// target is asked. Figures print with one decimal, so 14.21 becomes 14.2. Shares print as
// percentages, so 0.4 becomes 40%. Several notes give one line each, in note order, joined by
// newlines.
TEST_P(SuspectMarkerCommentTest, SaysTheKindAndTheFigure) {
    const CommentCase& c = GetParam();
    // Every case uses Frame(3, ...), so the parenthesised details come from that frame's fixed
    // uncertainties.
    EXPECT_EQ(Comment(Frame(3, c.notes), c.target, c.cornerOffset, c.language),
              reinterpret_cast<const char*>(c.expected));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, SuspectMarkerCommentTest,
    ::testing::Values(
        CommentCase{"UncertainOnItsNull", {Note(SuspectKind::kUncertain, kUR, 2.4)}, 1, 0,
                    kLanguageEnglish,
                    u8"Tetrafix: corner UR may be 2.4 px off (a side measured over 18% of its length)"},
        CommentCase{"UncertainNotOnAnotherNull", {Note(SuspectKind::kUncertain, kUR, 2.4)}, 0, 0,
                    kLanguageEnglish, u8""},
        CommentCase{"UncertainInJapanese", {Note(SuspectKind::kUncertain, kUR, 2.4)}, 1, 0,
                    kLanguageJapanese,
                    u8"Tetrafix: コーナー UR は 2.4 px ずれている可能性があります (辺の長さの 18% しか測れていません)"},
        CommentCase{"UncertainOnLayerBALineACornerByPinName",
                    {Note(SuspectKind::kUncertain, kUR | kLR | kLL, 2.4)}, kPinTarget, 1,
                    kLanguageEnglish,
                    u8"Tetrafix: corner Bottom Right may be 2.4 px off (a side measured over 18% of its length)\n"
                    u8"Tetrafix: corner Bottom Left may be 1.6 px off (extrapolated 12.5 px beyond what its sides show)\n"
                    u8"Tetrafix: corner Top Left may be 1.3 px off (a blurred edge 3.2 px wide)"},
        CommentCase{"UncertainNamingNoCornerIsTheLeastCertain",
                    {Note(SuspectKind::kUncertain, 0, 2.4)}, 1, 0, kLanguageEnglish,
                    u8"Tetrafix: corner UR may be 2.4 px off (a side measured over 18% of its length)"},
        CommentCase{"BorderOnEachCornersNull", {Note(SuspectKind::kBorder, kUL | kLR)}, 2, 0,
                    kLanguageEnglish,
                    u8"Tetrafix: corner LR at the frame's border: the shape may be leaving the frame"},
        CommentCase{"BorderOnLayerBNamesBoth", {Note(SuspectKind::kBorder, kUL | kLR)},
                    kPinTarget, 0, kLanguageEnglish,
                    u8"Tetrafix: corners Top Left, Bottom Right at the frame's border: the shape may be leaving the frame"},
        CommentCase{"BorderNamingNoCornerGoesOnEveryNull", {Note(SuspectKind::kBorder)}, 3, 0,
                    kLanguageJapanese,
                    u8"Tetrafix: いずれかのコーナー がフレームの端にあります。形がフレームの外に出かけている可能性があります"},
        CommentCase{"JumpIsTheWholeFramesWhateverItNames", {Note(SuspectKind::kJump, kUL, 14.21)},
                    3, 0, kLanguageEnglish,
                    u8"Tetrafix: the track may have jumped: a corner moved 14.2 px since the last good frame (another region taken, or corners swapped?)"},
        CommentCase{"SecondRegionInPercent", {Note(SuspectKind::kSecondRegion, 0, 0.4)}, 0, 0,
                    kLanguageEnglish,
                    u8"Tetrafix: a second foreground region, 40% the size of the tracked one: the corners may be on the wrong one"},
        CommentCase{"Empty", {Note(SuspectKind::kEmpty)}, kPinTarget, 0, kLanguageJapanese,
                    u8"Tetrafix: 追跡できたフレームの間で、このフレームには前景がありません (レンダリングの欠落?)。キーはありません"},
        CommentCase{"Degenerate", {Note(SuspectKind::kDegenerate)}, 2, 0, kLanguageEnglish,
                    u8"Tetrafix: the quadrilateral has (nearly) no area, crossing sides, or is too thin for its corners to be told apart"},
        CommentCase{"OutlineOfACorner", {Note(SuspectKind::kOutline, kLL, 3.0)}, 3, 0,
                    kLanguageEnglish,
                    u8"Tetrafix: the alpha's outline strays up to 3.0 px from the fitted sides (not four straight sides?)"},
        CommentCase{"OutlineNotOnAnotherCorner", {Note(SuspectKind::kOutline, kLL, 3.0)}, 0, 0,
                    kLanguageEnglish, u8""},
        CommentCase{"TwoNotesTwoLines",
                    {Note(SuspectKind::kJump, 0, 9.0), Note(SuspectKind::kUncertain, kUL, 0.2)},
                    0, 0, kLanguageEnglish,
                    u8"Tetrafix: the track may have jumped: a corner moved 9.0 px since the last good frame (another region taken, or corners swapped?)\n"
                    u8"Tetrafix: corner UL may be 0.2 px off (the edge points of its sides scatter)"}),
    [](const ::testing::TestParamInfo<CommentCase>& param) { return std::string(param.param.name); });
// clang-format on

// A frame's pixel-level corner names the blur's reach.
TEST(SuspectMarkerComment, PixelLevelCornerNamesTheBlursReach) {
    SuspectFrame frame = Frame(0, {Note(SuspectKind::kUncertain, kUL, 2.0)});
    // Corner UL is replaced by a kPixelLevel one, whose comment names the blur width of 1.5 px as
    // the edge blur's reach.
    frame.uncertainty[0] = Uncertainty(2.0, UncertaintySource::kPixelLevel, 1.0, 0.0, 1.5);
    EXPECT_EQ(Comment(frame, 0),
              "Tetrafix: corner UL may be 2.0 px off (pixel-level corner; the edge's blur reaches "
              "1.5 px)");
}

// Lines that would not fit are left out whole; the comment stays within its buffer.
TEST(SuspectMarkerComment, ALongCommentKeepsWholeLines) {
    // Forty identical jump lines cannot all fit in the buffer.
    std::vector<SuspectNote> notes(40, Note(SuspectKind::kJump, 0, 1.0));
    const std::string comment = Comment(Frame(0, notes), 0);
    EXPECT_LT(comment.size(), kMarkerCommentBytes);
    const std::string line = Comment(Frame(0, {notes[0]}), 0);
    // If k whole lines of length L fit, joined by k - 1 newlines, the size is k(L + 1) - 1. So
    // size + 1 must be a multiple of L + 1, which a cut-off line would break.
    EXPECT_EQ((comment.size() + 1) % (line.size() + 1), 0u) << comment;
}

class SuspectMarkersTest : public OutputTest {
protected:
    MarkerOutcome Place(const MarkerTargets& targets, const std::vector<SuspectFrame>& frames,
                        int language = kLanguageEnglish) {
        // Each placement runs in its own SuiteScope, as MakeNulls does.
        SuiteScope scope;
        return PlaceSuspectMarkers(scope, targets, frames, language);
    }

    // Aims at the four null layers made by MakeNulls and leaves the pin layer unset.
    MarkerTargets OnNulls() const {
        MarkerTargets targets;
        targets.onNulls = true;
        targets.nulls = outputs_->nullLayers;
        return targets;
    }

    // Turns marker times into 30 fps frame numbers, so the scale must be a multiple of 30. For
    // example, value 6 at scale 60 gives frame 3.
    static std::vector<int> Frames(const std::vector<sim::MarkerKey>& markers) {
        std::vector<int> frames;
        for (const sim::MarkerKey& key : markers) {
            EXPECT_EQ(key.time.scale % 30, 0u);
            frames.push_back(static_cast<int>(key.time.value * 30 / key.time.scale));
        }
        return frames;
    }
};

TEST_F(SuspectMarkersTest, RedPointMarkersOnTheNullsConcernedAtTheFramesTimes) {
    ASSERT_EQ(MakeNulls(), A_Err_NONE);
    host_.SetKeys(Outputs().nullLayers[0], AEGP_LayerStream_POSITION,
                  {{FrameTime(3), {11, 12, 0}}});
    const std::vector<SuspectFrame> frames = {
        Frame(3, {Note(SuspectKind::kUncertain, kUL | kLL, 2.4)}),
        Frame(5, {Note(SuspectKind::kEmpty)}),
    };
    const MarkerOutcome outcome = Place(OnNulls(), frames);
    // Six markers are expected. The frame 3 note names UL and LL, so it goes on nulls 0 and 3. The
    // empty frame 5 goes on all four nulls.
    EXPECT_EQ(outcome.placed, 6);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(outcome.kept, 0);

    const std::vector<int> expected[4] = {{3, 5}, {5}, {5}, {3, 5}};
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(corner);
        const std::vector<sim::MarkerKey>& markers =
            host_.GetLayer(Outputs().nullLayers[corner]).markers;
        EXPECT_EQ(Frames(markers), expected[corner]);
        for (const sim::MarkerKey& key : markers) {
            // Label 1 and zero duration are what the test name calls red point markers.
            EXPECT_EQ(key.marker.label, 1);
            EXPECT_EQ(key.marker.duration.value, 0);
            EXPECT_EQ(key.marker.Comment().rfind(u"Tetrafix: ", 0), 0u);
        }
    }
    // Null 3's marker reports its own LL uncertainty, 1.3 px from blur, although the note's figure
    // is 2.4.
    EXPECT_EQ(host_.GetLayer(Outputs().nullLayers[3]).markers[0].marker.Comment(),
              u"Tetrafix: corner LL may be 1.3 px off (a blurred edge 3.2 px wide)");
    // With onNulls set, layer B receives nothing.
    EXPECT_TRUE(host_.GetLayer(layerB_).markers.empty());
    // The keys are the keys.
    ASSERT_EQ(NullPosition(0).keys.size(), 1u);
    EXPECT_EQ(NullPosition(0).keys[0].value[0], 11);
    // Every marker object made through the host must also be disposed of.
    EXPECT_EQ(host_.CallCount("AEGP_DisposeMarker"), host_.CallCount("AEGP_NewMarker"));
}

// Without nulls the markers go on layer B, at composition times though B starts late and plays
// stretched, naming the pin's corners; a marker the user has there stays as it was.
TEST_F(SuspectMarkersTest, OnLayerBAtCompositionTimesKeepingTheUsersMarker) {
    sim::Layer& b = *host_.state().FindLayer(layerB_);
    // B starts at frame 2 and plays stretched 3/2, so its layer time differs from composition
    // time. The markers must still read frames 4, 7 and 9 in composition time.
    b.start = FrameTime(2);
    b.stretch = {3, 2};
    sim::Marker mine;
    mine.strings[AEGP_MarkerString_COMMENT] = u"mine";
    // The user's marker sits at frame 7, the same time as the second-region frame.
    host_.SetMarkers(layerB_, {{FrameTime(7), mine}});
    MarkerTargets targets;
    targets.pinLayer = layerB_;
    // Offset 2 turns corner UL into the pin corner Bottom Right.
    targets.cornerOffset = 2;
    const std::vector<SuspectFrame> frames = {
        Frame(4, {Note(SuspectKind::kBorder, kUL)}),
        Frame(7, {Note(SuspectKind::kSecondRegion, 0, 0.5)}),
        Frame(9, {Note(SuspectKind::kJump, 0, 20.0)}),
    };
    const MarkerOutcome outcome = Place(targets, frames, kLanguageJapanese);
    EXPECT_EQ(outcome.placed, 2);
    // The frame 7 suspect marker is not placed, because the user's marker already holds that time;
    // it counts as kept.
    EXPECT_EQ(outcome.kept, 1);
    EXPECT_EQ(outcome.failed, 0);

    const std::vector<sim::MarkerKey>& markers = host_.GetLayer(layerB_).markers;
    EXPECT_EQ(Frames(markers), (std::vector<int>{4, 7, 9}));
    EXPECT_EQ(sim::ToUtf8(markers[0].marker.Comment()),
              "Tetrafix: コーナー Bottom Right がフレームの端にあります。形がフレームの外に出かけて"
              "いる可能性があります");
    EXPECT_EQ(markers[1].marker.Comment(), u"mine");
    // The user's marker keeps its label 0 and its comment.
    EXPECT_EQ(markers[1].marker.label, 0);
}

TEST_F(SuspectMarkersTest, NoFramesNoCall) {
    ASSERT_EQ(MakeNulls(), A_Err_NONE);
    const long before = host_.CallCount();
    EXPECT_EQ(Place(OnNulls(), {}).placed, 0);
    // No frames means the host's call count must not move at all.
    EXPECT_EQ(host_.CallCount(), before);
}

// A refused value leaves no empty marker behind; without the Marker Suite nothing is placed and
// nothing escapes. Either way every marker made is disposed of.
TEST_F(SuspectMarkersTest, AMarkerThatCannotBePlacedLeavesNothing) {
    ASSERT_EQ(MakeNulls(), A_Err_NONE);
    const std::vector<SuspectFrame> frames = {Frame(2, {Note(SuspectKind::kUncertain, kUL, 2.4)}),
                                              Frame(6, {Note(SuspectKind::kUncertain, kUL, 2.4)})};
    host_.FailCall("AEGP_SetKeyframeValue", A_Err_GENERIC);
    MarkerOutcome outcome = Place(OnNulls(), frames);
    // The refused value makes the frame 2 marker fail and leaves nothing on null 0. Frame 6 goes
    // through.
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.placed, 1);
    EXPECT_EQ(Frames(host_.GetLayer(Outputs().nullLayers[0]).markers), std::vector<int>{6});

    host_.WithholdSuite(kAEGPMarkerSuite);
    outcome = Place(OnNulls(), {Frame(8, {Note(SuspectKind::kEmpty)})});
    // Without the Marker Suite, all four null markers of the empty frame count as failed.
    EXPECT_EQ(outcome.failed, 4);
    EXPECT_EQ(host_.CallCount("AEGP_DisposeMarker"), host_.CallCount("AEGP_NewMarker"));
}

// The run's key sink keeps the frames for the markers only when asked to.
TEST_F(SuspectMarkersTest, TheKeySinkKeepsVerdictsWhenMarkingIsOn) {
    SuiteScope scope;
    SuspectFrames suspects;
    // Only the sink given &suspects records frames. The quiet sink takes the same calls and keeps
    // nothing, and neither sink calls the host for them.
    KeySink marking(scope, nullptr, nullptr, Outputs(), 0, &suspects);
    KeySink quiet(scope, nullptr, nullptr, Outputs(), 0);
    FrameReport report;
    report.index = 3;
    report.time = RationalTime{3, 30};
    report.status = FrameStatus::kNoForeground;
    FrameVerdict verdict;
    verdict.index = 3;
    verdict.notes = {Note(SuspectKind::kEmpty)};
    for (KeySink* sink : {&marking, &quiet}) {
        sink->OnFrame(report);
        sink->OnVerdict(verdict);
    }
    ASSERT_EQ(suspects.Frames().size(), 1u);
    EXPECT_EQ(suspects.Frames()[0].time.value, 3);
    EXPECT_EQ(host_.CallCount(), 0);
}

}  // namespace
}  // namespace tfx::test
