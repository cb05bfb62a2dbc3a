// What a run reports of what the detector said, fed with frame reports of the tests' own: the
// detector on this branch never disagrees with its outline nor keeps pixel-level corners.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/track/matrix.h"
#include "tool_test_support.h"
#include "track_outputs.h"
#include "track_run.h"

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
        plan.options.settings[kSubpixelCornersSetting] = 1;
        run.started = true;
        run.records.resize(static_cast<size_t>(frames));
        for (size_t i = 0; i < run.records.size(); ++i) run.records[i].planned = plan.analysed[i];
    }

    void Feed(const std::vector<FrameReport>& reports) {
        TrackSink sink(plan, run, nullptr);
        for (const FrameReport& report : reports) sink.OnFrame(report);
        sink.Finish();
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
    report.corners = {{{20, 10}, {60, 10}, {60, 40}, {20, 40}}};
    report.subpixelTried = true;
    return report;
}

// A quadrilateral the outline strays from is suspect: a line of its own, the JSON, --strict.
TEST(TrackReport, OutlineThatDisagreesIsSuspect) {
    ReportFixture fixture;
    FrameReport strays = Tracked(1);
    strays.detection.outlineDisagrees = true;
    strays.detection.outlineGap = 6.5;
    fixture.Feed({Tracked(0), strays, Tracked(2)});
    std::string err;
    std::string json;
    EXPECT_EQ(fixture.Report(err, json), 0) << err;
    EXPECT_TRUE(Contains(err,
                         "t: warning: the alpha's outline strays from the fitted "
                         "quadrilateral (not four straight sides?) in frame 1\n"))
        << err;
    EXPECT_TRUE(Contains(json, "\"outline\": [1]")) << json;
    EXPECT_TRUE(Contains(json,
                         "\"suspect\": [{\"kind\": \"outline\", \"reason\": \"the alpha's "
                         "outline lies up to 6.5 px from the fitted sides\"}]"))
        << json;

    fixture.plan.options.strict = true;
    EXPECT_EQ(fixture.Report(err, json), 3) << err;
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
