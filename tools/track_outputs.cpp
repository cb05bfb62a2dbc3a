/*
 * Turns a finished run into what the user sees and keeps. All reports go to err before anything is
 * written: the plug-in's messages, read failures, suspect frames, blur, pixel-level corners and
 * holes in the keyframe text. Then the keyframe text, the JSON record and the overlays are
 * written, and files left by earlier runs that this run did not produce are removed. Last come a
 * timing summary and the exit status. The run is taken by non-const reference because its overlay
 * writer is finished and released here.
 */
#include "track_outputs.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "atomic_file.h"
#include "cli_options.h"
#include "keyframe_text.h"
#include "output_paths.h"
#include "track_json.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;

// Text made in pieces, straight into the output.
bool WriteText(const std::string& path, std::FILE* out,
               const std::function<void(const TextPut&)>& format, std::string& error) {
    // The formatter streams its pieces straight into the file opened by WriteOutput, so no whole
    // copy of the text is built.
    return WriteOutput(
        ResolveOutput(path), out,
        [&](std::FILE* file) {
            bool ok = true;
            format([&](std::string_view piece) {
                // Once one write falls short, && skips fwrite for every later piece, and the write
                // as a whole reports failure.
                ok = ok && std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
            });
            return ok;
        },
        error);
}

// The keyframe text into a file, a folder (one file per target) or a stream.
bool WriteKeyframes(const TrackPlan& plan, const TrackRun& run, std::FILE* out,
                    std::string& error) {
    const std::string& path = plan.options.keyframes;
    // Standard output and plain file paths get all targets in one text; only a folder path splits
    // them into one file per target.
    if (IsStandardOutput(path) || !IsFolderPath(path)) {
        if (WriteText(
                path, out, [&](const TextPut& put) { FormatKeyframeData(plan, run, put); },
                error)) {
            return true;
        }
        // The path is put in front of the error here, so the caller prints the error as it stands.
        error = QuotePath(path) + ": " + error;
        return false;
    }
    // The folder must exist before any target file is written into it.
    if (!MakeOutputFolder(path, error)) return false;
    // The names written this run are collected so that RemoveStaleOutputs can keep them and drop
    // the other keyframe files.
    std::set<std::string> written;
    for (const KeyframeFile& file : KeyframeFiles(plan, run)) {
        const std::string target = (fs::path(path) / file.name).string();
        if (!WriteText(target, out, file.format, error)) {
            error = QuotePath(target) + ": " + error;
            return false;
        }
        written.insert(file.name);
    }
    // A target without keys this time keeps no file from an earlier run.
    RemoveStaleOutputs(path, &IsKeyframeFileName, written);
    return true;
}

void ReportMessages(const TrackRun& run, std::FILE* err, const char* name) {
    for (const std::string& message : run.messages) {
        std::string indented;
        // Each line after a newline is indented by four spaces so a message keeps its lines
        // together under the prefix: "a\nb" becomes "a\n    b".
        for (char c : message) {
            indented += c;
            if (c == '\n') indented += "    ";
        }
        std::fprintf(err, "%s: the plug-in says: %s\n", name, indented.c_str());
    }
}

// One line per kind that occurs: "<name>: warning: <meaning> in frames 3, 7-9". Returns how many
// frames have at least one note.
int ReportSuspects(const TrackRun& run, std::FILE* err, const char* name) {
    for (SuspectKind kind : kSuspectKinds) {
        const std::vector<int64_t> frames = FramesSuspectOf(run, kind);
        if (frames.empty()) continue;
        std::fprintf(err, "%s: warning: %s in frame%s %s\n", name, SuspectKindMeaning(kind),
                     frames.size() == 1 ? "" : "s", FrameListText(frames).c_str());
    }
    // Frames are counted, not notes, so a frame with two kinds counts once; this count is what
    // --strict checks.
    return static_cast<int>(std::count_if(run.records.begin(), run.records.end(),
                                          [](const FrameRecord& r) { return !r.suspect.empty(); }));
}

// Sub-pixel corners asked for but not had: the track is still the pixel-level one, so this is
// said, not counted as suspect.
void ReportPixelLevel(const TrackRun& run, std::FILE* err, const char* name) {
    // std::map groups frames by outcome in enum order, and within a group the frames keep the
    // order of the records.
    std::map<SubpixelOutcome, std::vector<int64_t>> byReason;
    for (const FrameRecord& record : run.records) {
        if (record.pixelLevel) byReason[record.subpixel].push_back(record.planned.frame);
    }
    for (const auto& [outcome, frames] : byReason) {
        const char* plural = frames.size() == 1 ? "" : "s";
        // Refined but for a corner at the border: that corner alone kept its place.
        if (outcome == SubpixelOutcome::kRefinedBesideBorder) {
            std::fprintf(err, "%s: sub-pixel corners: frame%s %s: %s\n", name, plural,
                         FrameListText(frames).c_str(), SubpixelOutcomeText(outcome));
            continue;
        }
        // Every other outcome means the frame kept all its pixel-level corners, so the wording
        // names the frames as keeping them.
        std::fprintf(err, "%s: sub-pixel corners: frame%s %s kept %s pixel-level corners: %s\n",
                     name, plural, FrameListText(frames).c_str(),
                     frames.size() == 1 ? "its" : "their", SubpixelOutcomeText(outcome));
    }
}

void ReportHoles(const TrackPlan& plan, const TrackRun& run, std::FILE* err, const char* name) {
    // Holes are reported only when keyframe text was asked for.
    if (plan.options.keyframes.empty()) return;
    const std::vector<FrameSpan> holes = KeyframeHoles(plan, run);
    if (holes.empty()) return;
    // The singular wording is used only for a single span that covers a single frame.
    const bool one = holes.size() == 1 && holes[0].first == holes[0].last;
    std::fprintf(err,
                 "%s: warning: the keyframe text has no row%s for frame%s %s (no track there); "
                 "the host interpolates over them, but a script that takes the n-th row for the "
                 "n-th frame shifts after them; --fill hold or --fill linear writes a row for "
                 "every frame\n",
                 name, one ? "" : "s", one ? "" : "s", FrameSpansText(holes).c_str());
}

bool GoesToStandardOutput(const std::string& path) {
    // An empty path means the output was not asked for; descriptor 1 is the process's standard
    // output.
    return !path.empty() && ResolveOutput(path).descriptor == 1;
}

}  // namespace

int WriteTrackOutputs(const TrackPlan& plan, TrackRun& run, ProgressDisplay& progress,
                      std::FILE* out, std::FILE* err, const char* name) {
    const TrackOptions& options = plan.options;
    // Every report goes out before any write, so the user sees problems even when a write then
    // fails.
    ReportMessages(run, err, name);
    for (const std::string& failure : run.readErrors) {
        std::fprintf(err, "%s: %s; the frame was not tracked\n", name, failure.c_str());
    }
    const int suspectFrames = ReportSuspects(run, err, name);
    const BlurNotice blur = PixelLevelBlurNotice(run);
    if (!blur.frames.empty()) {
        std::fprintf(err, "%s: %s (frame%s %s)\n", name, PixelLevelBlurText(blur).c_str(),
                     blur.frames.size() == 1 ? "" : "s", FrameListText(blur.frames).c_str());
    }
    ReportPixelLevel(run, err, name);
    ReportHoles(plan, run, err, name);

    bool written = true;
    std::string error;
    // The same error string is reused for each output; the keyframe error already carries its
    // path, while the JSON error gets its path prefixed here.
    if (!options.keyframes.empty() && !WriteKeyframes(plan, run, out, error)) {
        std::fprintf(err, "%s: %s\n", name, error.c_str());
        written = false;
    }
    if (!options.json.empty() &&
        !WriteText(
            options.json, out, [&](const TextPut& put) { FormatTrackJson(plan, run, put); },
            error)) {
        std::fprintf(err, "%s: %s: %s\n", name, QuotePath(options.json).c_str(), error.c_str());
        written = false;
    }
    if (run.overlays) {
        const size_t total = run.overlaysQueued;
        // The shown count is one ahead of what is finished and capped at the total: with 5 queued
        // it shows 1/5 at count 0 and 5/5 at count 4 or 5.
        const bool done = run.overlays->Finish(error, [&](size_t count) {
            if (total > 0) {
                progress.Update("writing overlay", static_cast<int64_t>(std::min(count + 1, total)),
                                static_cast<int64_t>(total));
            }
        });
        // The progress line is closed whether or not the overlays were finished.
        progress.Finish();
        if (!done) {
            std::fprintf(err, "%s: %s\n", name, error.c_str());
            written = false;
        } else {
            // Overlays of an earlier, longer run would pass for frames of this one.
            std::set<std::string> ours;
            for (const FrameRecord& record : run.records) {
                // Frames that were canceled or never reached made no overlay this run, so their
                // old files count as stale and go too.
                if (record.outcome != FrameOutcome::kCanceled &&
                    record.outcome != FrameOutcome::kNotReached) {
                    ours.insert(OverlayFileName(record.planned.frame));
                }
            }
            RemoveStaleOutputs(options.overlay, &IsOverlayFileName, ours);
        }
        // Releasing the writer here means a second call finds no overlays to finish.
        run.overlays.reset();
    }
    // This only warns: the exit status is still decided below as for any run.
    if (options.keyframes.empty() && options.json.empty() && options.overlay.empty()) {
        std::fprintf(err, "%s: nothing was written: give --keyframes, --json or --overlay\n", name);
    }

    // Data on standard output keeps it to itself.
    std::FILE* report =
        GoesToStandardOutput(options.keyframes) || GoesToStandardOutput(options.json) ? err : out;
    const auto analysed = static_cast<int>(run.records.size());
    // The time per frame divides by the loop's stop index, which is at least 1 so an empty run
    // does not divide by zero.
    const int finished = std::max(1, run.loop.stopIndex);
    std::fprintf(report, "tracked %d of %d frames in %.2f s (%.1f ms per frame)%s\n", run.tracked,
                 analysed, run.seconds, 1000.0 * run.seconds / finished,
                 run.canceled ? "; canceled" : "");

    // The checks go in order of weight: a failed write or read wins over a cancel, so a canceled
    // run with an unreadable frame returns kExitBadInput.
    if (!written || !run.readErrors.empty()) return kExitBadInput;
    if (run.canceled) return kExitCanceled;
    if (run.tracked == 0) {
        std::fprintf(err, "%s: no frame was tracked\n", name);
        return kExitBadInput;
    }
    // Suspect frames change the status only with --strict and only when nothing above failed.
    if (options.strict && suspectFrames > 0) {
        std::fprintf(err, "%s: %d suspect frame%s (--strict)\n", name, suspectFrames,
                     suspectFrames == 1 ? "" : "s");
        return kExitSuspect;
    }
    return kExitOk;
}

}  // namespace tfx
