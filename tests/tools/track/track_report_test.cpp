// What a run reports of what the detector and the judge said, fed with frame reports of the
// tests' own, judged as the track loop judges them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/track/matrix.h"
#include "core/track/suspect_judge.h"
#include "tool_test_support.h"
#include "tools/track/track_outputs.h"
#include "tools/track/track_run.h"

namespace tfx {
namespace {
using testing::Contains;

std::string ReadAll(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
}

// Frames of 100 x 60 with a still card; nulls only, composition space the frames' own.
struct ReportFixture {
    testing::TempDir dir;
    TrackPlan plan;
    TrackRun run;

    explicit ReportFixture(int frames = 3) {
        plan.width = 100;
        plan.height = 60;
        plan.compFrames = frames;
        plan.rangeCount = frames;
        SetIdentity(&plan.aToComp);
        SetIdentity(&plan.compToB);
        for (int i = 0; i < frames; ++i) {
            plan.sequence.frames.push_back({i, dir.File("f_" + std::to_string(i) + ".png")});
            plan.analysed.push_back({i, i});
        }
        plan.sequence.lastNumber = frames - 1;
        plan.options.json = dir.File("track.json");
        plan.options.settings.SubpixelCorners = true;
        run.started = true;
        run.records.resize(static_cast<size_t>(frames));
        for (size_t i = 0; i < run.records.size(); ++i) run.records[i].planned = plan.analysed[i];
    }

    void Feed(const std::vector<FrameReport>& reports) {
        TrackSink sink(plan, run, nullptr);
        SuspectJudge judge(plan.options.suspectTolerance);
        std::vector<FrameVerdict> verdicts;
        for (const FrameReport& report : reports) {
            // The loop's own count, as RunTrackLoop keeps it.
            if (report.status == FrameStatus::kTracked) ++run.loop.tracked;
            sink.OnFrame(report);
            judge.Judge(report, verdicts);
            for (const FrameVerdict& v : verdicts) sink.OnVerdict(v);
            verdicts.clear();
        }
        judge.Finish(verdicts);
        for (const FrameVerdict& v : verdicts) sink.OnVerdict(v);
        run.loop.stopIndex = static_cast<int32_t>(reports.size());
    }

    // Exit status, stderr and the JSON.
    int Report(std::string& err, std::string& json) {
        std::FILE* out = std::tmpfile();
        std::FILE* errFile = std::tmpfile();
        ProgressDisplay progress(errFile, "t");
        const int status = WriteTrackOutputs(plan, run, progress, out, errFile, "t");
        err = ReadAll(errFile);
        std::fclose(out);
        std::fclose(errFile);
        const std::vector<uint8_t> bytes = testing::ReadBytes(plan.options.json);
        json.assign(bytes.begin(), bytes.end());
        return status;
    }
};

FrameReport Tracked(int index) {
    FrameReport report;
    report.index = index;
    report.status = FrameStatus::kTracked;
    report.width = 100;
    report.height = 60;
    report.corners = {{{20, 10}, {60, 10}, {60, 40}, {20, 40}}};
    report.subpixelTried = true;
    for (CornerUncertainty& u : report.uncertainty) u.px = 0.25;
    return report;
}

// An outline that reaches outside the quadrilateral is suspect: a line of its own, the JSON with
// the corners and the figure, --strict. One inside the sides (rounded corners) is information.
TEST(TrackReport, OutlineOutsideTheSidesIsSuspectInsideIsInformation) {
    ReportFixture fixture;
    FrameReport strays = Tracked(1);
    strays.detection.outlineDisagrees = true;
    strays.detection.outlineGap = 6.5;
    strays.detection.outlineOutside = 6.5;
    FrameReport rounded = Tracked(2);
    rounded.detection.outlineDisagrees = true;
    rounded.detection.outlineGap = 8.75;
    fixture.Feed({Tracked(0), strays, rounded});
    std::string err;
    std::string json;
    EXPECT_EQ(fixture.Report(err, json), 0) << err;
    EXPECT_TRUE(Contains(err,
                         "t: warning: part of the alpha's outline lies outside the fitted "
                         "quadrilateral, or the shape has no four sides in frame 1\n"))
        << err;
    EXPECT_TRUE(Contains(json, "\"outline\": [1]")) << json;
    EXPECT_TRUE(Contains(json,
                         "\"suspect\": [{\"kind\": \"outline\", \"corners\": [], \"figure\": "
                         "6.5, \"reason\": \"the alpha's outline reaches 6.5 px outside the fitted "
                         "sides\"}]"))
        << json;
    EXPECT_TRUE(Contains(json,
                         "\"info\": [{\"kind\": \"outline_inside\", \"corners\": [], "
                         "\"figure\": 8.75, \"reason\": \"the alpha's outline lies up to 8.8 "
                         "px inside"))
        << json;
    EXPECT_TRUE(Contains(json,
                         "\"uncertainty_px\": {\"UL\": 0.25, \"UR\": 0.25, \"LR\": "
                         "0.25, \"LL\": 0.25}"))
        << json;

    fixture.plan.options.strict = true;
    EXPECT_EQ(fixture.Report(err, json), 3) << err;
}

// A corner that may be off by more than the run's tolerance makes its frame suspect, named with
// its corners; the tolerance is the option's.
TEST(TrackReport, CornersOverTheToleranceAreSuspect) {
    for (const double tolerance : {1.0, 2.0}) {
        SCOPED_TRACE(tolerance);
        ReportFixture fixture;
        fixture.plan.options.suspectTolerance = tolerance;
        FrameReport unsure = Tracked(1);
        unsure.uncertainty[0].px = 1.5;
        unsure.uncertainty[2].px = 1.25;
        fixture.Feed({Tracked(0), unsure, Tracked(2)});
        std::string err;
        std::string json;
        EXPECT_EQ(fixture.Report(err, json), 0) << err;
        const bool flagged = tolerance < 1.5;
        EXPECT_EQ(Contains(err,
                           "t: warning: a corner may be further off than the tolerance in "
                           "frame 1\n"),
                  flagged)
            << err;
        EXPECT_EQ(Contains(json,
                           "{\"kind\": \"uncertain\", \"corners\": [\"UL\", \"LR\"], "
                           "\"figure\": 1.5, \"reason\": \"corner UL, LR may be 1.50 px "
                           "off, over the 1.00 px tolerance\"}"),
                  flagged)
            << json;
        EXPECT_TRUE(Contains(json, "\"suspect_tolerance_px\": " + std::to_string(int(tolerance))))
            << json;
    }
}

// Without sub-pixel corners, a blur that pushes corners out by more than a pixel is the mode's
// known bias: said once, in a line and in the JSON, and not suspect.
TEST(TrackReport, PixelLevelBlurIsSaidOnce) {
    ReportFixture fixture(4);
    fixture.plan.options.settings.SubpixelCorners = false;
    fixture.plan.options.strict = true;
    std::vector<FrameReport> reports;
    for (int i = 0; i < 4; ++i) {
        FrameReport r = Tracked(i);
        r.subpixelTried = false;
        for (CornerUncertainty& u : r.uncertainty) {
            u = {3.0, 2.75, i >= 2 ? 1.75 : 0.5, UncertaintySource::kPixelLevel};
        }
        reports.push_back(r);
    }
    fixture.Feed(reports);
    std::string err;
    std::string json;
    EXPECT_EQ(fixture.Report(err, json), 0) << err;
    const std::string text =
        "pixel-level corners: the blur pushes corners out by up to 1.8 px, the mode's known "
        "bias; --subpixel-corners 1 measures the edge itself";
    EXPECT_TRUE(Contains(err, "t: " + text + " (frames 2-3)\n")) << err;
    EXPECT_TRUE(Contains(json,
                         "\"pixel_level_blur\": {\"most_px\": 1.75, \"frames\": [2, 3], "
                         "\"note\": \"" +
                             text + "\"}"))
        << json;
    EXPECT_EQ(err.find("pixel-level corners:"), err.rfind("pixel-level corners:")) << err;

    ReportFixture sharp;
    sharp.Feed({Tracked(0)});
    EXPECT_EQ(sharp.Report(err, json), 0) << err;
    EXPECT_TRUE(Contains(json, "\"pixel_level_blur\": null")) << json;
}

// Sub-pixel corners asked for and not had: named with the reason, in a line and in the JSON,
// but the pixel-level track stands, so it is not suspect.
TEST(TrackReport, FramesThatKeptPixelLevelCornersAreNamed) {
    ReportFixture fixture(4);
    FrameReport kept = Tracked(1);
    kept.subpixel = SubpixelOutcome::kTooFewEdgePoints;
    FrameReport keptToo = Tracked(2);
    keptToo.subpixel = SubpixelOutcome::kTooFewEdgePoints;
    FrameReport beside = Tracked(3);
    beside.subpixel = SubpixelOutcome::kRefinedBesideBorder;
    fixture.Feed({Tracked(0), kept, keptToo, beside});
    fixture.plan.options.strict = true;
    std::string err;
    std::string json;
    EXPECT_EQ(fixture.Report(err, json), 0) << err;
    const std::string reason = SubpixelOutcomeText(SubpixelOutcome::kTooFewEdgePoints);
    EXPECT_TRUE(Contains(
        err, "t: sub-pixel corners: frames 1-2 kept their pixel-level corners: " + reason + "\n"))
        << err;
    // Refined but for a corner at the border: said as such, not as a frame that kept all four.
    EXPECT_TRUE(Contains(
        err, "t: sub-pixel corners: frame 3: " +
                 std::string(SubpixelOutcomeText(SubpixelOutcome::kRefinedBesideBorder)) + "\n"))
        << err;
    EXPECT_TRUE(Contains(json, "\"pixel_level_corners\": [1, 2, 3]")) << json;
    EXPECT_TRUE(Contains(json, "\"subpixel\": \"" + reason + "\"")) << json;
    EXPECT_FALSE(Contains(json,
                          "{\"frame\": 0, \"composition\": {\"UL\": [20, 10], \"UR\": "
                          "[60, 10], \"LR\": [60, 40], \"LL\": [20, 40]}, \"subpixel\""))
        << json;
}

}  // namespace
}  // namespace tfx
