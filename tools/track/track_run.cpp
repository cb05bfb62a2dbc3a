#include "tools/track/track_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "core/text/message_table.h"
#include "core/time/frame_range.h"
#include "core/track/corner_mapping.h"
#include "core/track/run_report.h"
#include "core/track/suspect_judge.h"
#include "tools/io/cli_options.h"
#include "tools/io/interrupts.h"
#include "tools/io/output_paths.h"
#include "tools/track/frame_names.h"
#include "tools/track/frame_reader.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;

FrameView ViewOf(const FrameBuffer& frame) {
    return FrameView{frame.pixels.data(), frame.width, frame.height, frame.rowBytes};
}

// The decoded sequence as the host's render of layer A: a frame that cannot be read renders
// empty, as the host's render of lost footage does. With SwapAB layer A is the pin layer, the
// same picture at every frame, and the footage is decoded only for the overlays.
class SequenceSource final : public FrameSource {
public:
    SequenceSource(const TrackPlan& plan, bool forOverlays, TrackRun& run)
        : plan_(plan), run_(run) {
        if (plan.swapped && !forOverlays) return;
        std::vector<std::string> paths;
        for (const PlannedFrame& frame : plan.analysed) {
            if (frame.file >= 0) paths.push_back(plan.sequence.frames[frame.file].path);
        }
        if (paths.empty()) return;
        reader_ = std::make_unique<FrameReader>(std::move(paths), plan.width, plan.height);
    }

    FrameFetch Fetch(int32_t index, const RationalTime&) override {
        current_ = DecodedFrame{};
        const PlannedFrame& planned = plan_.analysed[static_cast<size_t>(index)];
        if (reader_ && planned.file >= 0) {
            current_ = reader_->Next();
            if (current_.index < 0) {
                current_.error = QuotePath(plan_.sequence.frames[planned.file].path) + ": not read";
            }
            if (!current_.error.empty()) run_.readErrors.push_back(current_.error);
        }
        FrameFetch fetch;
        if (plan_.swapped) {
            fetch.status = FetchStatus::kFrame;
            fetch.view = ViewOf(plan_.layerAPicture);
        } else if (current_.error.empty() && !current_.frame.pixels.empty()) {
            fetch.status = FetchStatus::kFrame;
            fetch.view = ViewOf(current_.frame);
        }
        return fetch;
    }

    int32_t Release() override {
        if (reader_) reader_->Recycle(std::move(current_.frame));
        current_ = DecodedFrame{};
        return 0;
    }

    // The footage of the frame in hand, for the overlay.
    DecodedFrame& Current() { return current_; }

private:
    const TrackPlan& plan_;
    TrackRun& run_;
    std::unique_ptr<FrameReader> reader_;
    DecodedFrame current_;
};

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

FrameOutcome OutcomeOf(FrameStatus status) {
    switch (status) {
        case FrameStatus::kTracked:
            return FrameOutcome::kTracked;
        case FrameStatus::kNoCorners:
            return FrameOutcome::kNoCorners;
        case FrameStatus::kEmpty:
            return FrameOutcome::kUnreadable;
        case FrameStatus::kInactive:
        case FrameStatus::kNoForeground:
            break;
    }
    return FrameOutcome::kNoForeground;
}

// The progress dialog: a line on stderr, and Ctrl-C as its Cancel button.
class RunProgress final : public TrackProgress {
public:
    RunProgress(const TrackPlan& plan, ProgressDisplay& display) : plan_(plan), display_(display) {}

    bool Update(int32_t done, int32_t total) override {
        if (Interrupted()) {
            Tell(done);
            return false;
        }
        // The test's Ctrl-C, seen at the next frame as a real one is.
        if (plan_.options.cancelAfter > 0 && done == plan_.options.cancelAfter) std::raise(SIGINT);
        display_.Update("frame", done, total);
        return true;
    }

private:
    // Once: the frame the run stopped at, the JSON's first canceled one, named as every line
    // names frames and as the plug-in's cancel message counts it, and what the cancel still
    // lets be written.
    void Tell(int32_t done) {
        if (told_) return;
        told_ = true;
        const TrackOptions& options = plan_.options;
        const int64_t frame = plan_.analysed[static_cast<size_t>(done - 1)].frame;
        std::string text =
            "Ctrl-C: stopped at " +
            NameFrame(plan_, frame,
                      "the plug-in's frame " + std::to_string(frame - plan_.rangeFirst + 1) +
                          " of " + std::to_string(plan_.rangeCount));
        std::string rest;
        if (!options.keyframes.empty()) rest += ", the keys tracked so far";
        if (!options.json.empty()) rest += ", the JSON";
        if (!options.overlay.empty()) rest += ", the overlays of the frames tracked";
        if (!rest.empty()) text += "; writing" + rest.substr(1);
        display_.Say(text + "; Ctrl-C again ends at once");
    }

    const TrackPlan& plan_;
    ProgressDisplay& display_;
    bool told_ = false;
};

// What the plug-in would show at the end of the run, in the order it shows it.
void CollectMessages(const TrackPlan& plan, TrackRun& run) {
    if (!run.started) {
        run.messages.emplace_back(GetMessageText(kMsgNothingToOutput));
        return;
    }
    const TrackLoopResult& loop = run.loop;
    if (loop.end == LoopEnd::kTooLarge) {
        run.messages.emplace_back(GetMessageText(kMsgFrameTooLarge));
        return;
    }
    RunCounters counters = CountRun(loop);
    // A gap renders transparent in the host; here it never reaches the loop.
    counters.noForeground = counters.noForeground || plan.gapInRange;
    // Only the frames with files are analysed; the dialog counts composition frames.
    counters.cancelFrame = 0;
    if (run.canceled && static_cast<size_t>(loop.stopIndex) < plan.analysed.size()) {
        counters.cancelFrame =
            static_cast<int32_t>(plan.analysed[loop.stopIndex].frame - plan.rangeFirst + 1);
    }
    char summary[kSummaryBytes] = {};
    if (BuildSummary(counters, run.canceled, static_cast<int32_t>(plan.rangeCount), 0, summary)) {
        run.messages.emplace_back(summary);
    }
    if (!counters.anyWritten && !run.canceled) {
        run.messages.emplace_back(GetMessageText(ClosingMessage(counters)));
    }
}

}  // namespace

std::vector<int64_t> FramesSuspectOf(const TrackRun& run, SuspectKind kind) {
    std::vector<int64_t> frames;
    for (const FrameRecord& record : run.records) {
        if (std::any_of(record.suspect.begin(), record.suspect.end(),
                        [&](const SuspectNote& n) { return n.kind == kind; })) {
            frames.push_back(record.planned.frame);
        }
    }
    return frames;
}

const char* SkipReason(FrameOutcome outcome) {
    switch (outcome) {
        case FrameOutcome::kTracked:
            return "";
        case FrameOutcome::kNotReached:
            return "not reached";
        case FrameOutcome::kCanceled:
            return "canceled";
        case FrameOutcome::kNoForeground:
            return "no foreground";
        case FrameOutcome::kNoCorners:
            return "no corners";
        case FrameOutcome::kUnreadable:
            return "unreadable";
    }
    return "";
}

BlurNotice PixelLevelBlurNotice(const TrackRun& run) {
    BlurNotice notice;
    for (const FrameRecord& record : run.records) {
        if (record.pixelLevelBlurPx > kBlurNoticePx) {
            notice.frames.push_back(record.planned.frame);
            notice.mostPx = std::max(notice.mostPx, record.pixelLevelBlurPx);
        }
    }
    return notice;
}

std::string PixelLevelBlurText(const BlurNotice& notice) {
    char most[32];
    std::snprintf(most, sizeof most, "%.1f", notice.mostPx);
    return std::string("pixel-level corners: the blur pushes corners out by up to ") + most +
           " px, the mode's known bias; --subpixel-corners 1 measures the edge itself";
}

TrackSink::TrackSink(const TrackPlan& plan, TrackRun& run, std::function<DecodedFrame*()> footage)
    : plan_(plan), run_(run), footage_(std::move(footage)) {}

void TrackSink::OnFrame(const FrameReport& report) {
    FrameRecord& record = run_.records[static_cast<size_t>(report.index)];
    current_ = report.index;
    record.outcome = OutcomeOf(report.status);
    if (report.status != FrameStatus::kTracked) return;
    const MappedQuad mapped =
        MapCornerQuad(plan_.aToComp, plan_.compToB, report.corners, plan_.cornerOffset);
    record.composition = mapped.composition;
    record.layerB = mapped.layerB;
    for (int k = 0; k < kCornerCount; ++k) record.uncertainty[k] = report.uncertainty[k];
    record.pixelLevel = report.subpixelTried && report.subpixel != SubpixelOutcome::kRefined;
    record.subpixel = report.subpixel;
    record.pixelLevelBlurPx = PixelLevelBlurPx(report);
}

// The overlay is drawn once the verdict is known. A verdict that waited came after its frame's
// footage was given back: that frame has no foreground, and the checker alone shows it.
void TrackSink::OnVerdict(const FrameVerdict& verdict) {
    FrameRecord& record = run_.records[static_cast<size_t>(verdict.index)];
    record.suspect = verdict.notes;
    record.info = verdict.info;
    if (!run_.overlays) return;
    DecodedFrame* footage = verdict.index == current_ && footage_ ? footage_() : nullptr;
    std::string caption = "FRAME " + std::to_string(FileNumberOf(plan_, record.planned.frame));
    if (FileNumberOf(plan_, 0) != 0)
        caption += " (COMP " + std::to_string(record.planned.frame) + ")";
    const char* why = SkipReason(record.outcome);
    if (*why != '\0') caption += std::string(" - ") + Upper(why);
    std::vector<std::string> warnings;
    uint8_t doubtful = 0;
    for (const SuspectNote& note : record.suspect) {
        warnings.push_back(Upper(note.reason));
        if (note.kind == SuspectKind::kUncertain) doubtful |= note.corners;
    }
    std::optional<OverlayTrack> track;
    if (record.outcome == FrameOutcome::kTracked) {
        track = OverlayTrack{record.composition, {}, doubtful};
        for (int k = 0; k < kCornerCount; ++k) track->uncertaintyPx[k] = record.uncertainty[k].px;
    }
    auto shared = std::make_shared<FrameBuffer>();
    if (footage != nullptr) *shared = std::move(footage->frame);
    const int32_t width = plan_.width;
    const int32_t height = plan_.height;
    const std::string path =
        (fs::path(plan_.options.overlay) / OverlayFileName(record.planned.frame)).string();
    run_.overlays->Add(WriteTarget(path), [shared, width, height, track, caption, warnings] {
        return DrawTrackOverlay(shared->pixels.empty() ? nullptr : shared.get(), width, height,
                                track, caption, warnings);
    });
    ++run_.overlaysQueued;
}

TrackRun RunTrack(const TrackPlan& plan, ProgressDisplay& progress) {
    SetUiLanguage(plan.options.language);
    TrackRun run;
    // Without nulls and without a layer B the plug-in stops before its first frame.
    run.started = plan.nulls || plan.pinApplied;
    if (!run.started) {
        CollectMessages(plan, run);
        return run;
    }
    run.records.resize(plan.analysed.size());
    for (size_t i = 0; i < plan.analysed.size(); ++i) run.records[i].planned = plan.analysed[i];
    if (!plan.options.overlay.empty()) run.overlays = std::make_unique<OverlayWriter>();

    const TrackOptions& options = plan.options;
    const TrackLoopSettings settings = LoopSettingsFrom(options.settings, options.suspectTolerance);
    // The loop's frames are the analysed ones; their composition frames come from the plan, so
    // the times past a gap in the numbers are not the frames' own and nothing here reads them.
    const FrameRange range =
        FramesFrom(plan.analysed.empty() ? 0 : plan.analysed.front().frame,
                   static_cast<int32_t>(plan.analysed.size()), plan.frameDuration);

    SequenceSource source(plan, run.overlays != nullptr, run);
    TrackSink sink(plan, run, [&source] { return &source.Current(); });
    RunProgress dialog(plan, progress);
    const auto start = std::chrono::steady_clock::now();
    run.loop = RunTrackLoop(settings, range, source, sink, dialog);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    progress.Finish();

    run.canceled = run.loop.end == LoopEnd::kCanceled;
    for (size_t i = static_cast<size_t>(run.loop.stopIndex); i < run.records.size(); ++i) {
        run.records[i].outcome = run.canceled ? FrameOutcome::kCanceled : FrameOutcome::kNotReached;
    }
    CollectMessages(plan, run);
    return run;
}

}  // namespace tfx
