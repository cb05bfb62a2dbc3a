#include "tools/track/track_outputs.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tools/io/atomic_file.h"
#include "tools/io/cli_options.h"
#include "tools/track/frame_names.h"
#include "tools/io/interrupts.h"
#include "tools/track/keyframe_text.h"
#include "tools/io/output_paths.h"
#include "tools/track/track_json.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;

// Text made in pieces, straight into the output.
std::function<bool(std::FILE*)> TextProducer(const std::function<void(const TextPut&)>& format) {
    return [format](std::FILE* file) {
        bool ok = true;
        format([&](std::string_view piece) {
            ok = ok && std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
        });
        return ok;
    };
}

bool WriteText(const std::string& path, std::FILE* out,
               const std::function<void(const TextPut&)>& format, std::string& error,
               OutputWait& wait) {
    return WriteOutput(ResolveOutput(path), out, TextProducer(format), error, &wait);
}

// The keyframe text into a file or a stream.
bool WriteKeyframeFile(const TrackPlan& plan, const TrackRun& run, std::FILE* out,
                       std::string& error, OutputWait& wait) {
    const std::string& path = plan.options.keyframes;
    if (WriteText(
            path, out, [&](const TextPut& put) { FormatKeyframeData(plan, run, put); }, error,
            wait)) {
        return true;
    }
    error = QuotePath(path) + ": " + error;
    return false;
}

// A folder: one file per target, replaced together with the removal of the earlier run's files
// of targets without keys this time, or not at all.
bool WriteKeyframeFolder(const TrackPlan& plan, const TrackRun& run, std::FILE* out,
                         std::string& error, OutputWait& wait) {
    const std::string& folder = plan.options.keyframes;
    const std::vector<std::string> earlier = OutputsIn(folder, &IsKeyframeFileName);
    if (!MakeOutputFolder(folder, error)) return false;
    FileSet set;
    std::set<std::string> written;
    std::vector<std::pair<OutputTarget, const KeyframeFile*>> inPlace;
    const std::vector<KeyframeFile> files = KeyframeFiles(plan, run);
    for (const KeyframeFile& file : files) {
        const std::string path = (fs::path(folder) / file.name).string();
        const OutputTarget target = ResolveOutput(path);
        written.insert(file.name);
        if (target.kind != OutputKind::kReplace) {
            inPlace.emplace_back(target, &file);
        } else if (!set.Stage(target.path, TextProducer(file.format), error)) {
            error = "--keyframes " + QuotePath(folder) + ": " + QuotePath(path) + ": " + error +
                    (earlier.empty() ? "; nothing was written there"
                                     : "; the files of an earlier run there were left as they "
                                       "were");
            return false;
        }
    }
    if (!set.Commit(StaleOutputs(folder, &IsKeyframeFileName, written), error)) {
        error = "--keyframes " + QuotePath(folder) + ": " + error;
        return false;
    }
    // A named pipe or a device among them can only be written where it is, after the rest.
    for (const auto& [target, file] : inPlace) {
        if (!WriteOutput(target, out, TextProducer(file->format), error, &wait)) {
            error = QuotePath(target.path) + ": " + error;
            return false;
        }
    }
    return true;
}

// A run without a key writes no keyframe text: an earlier run's is worth more than none.
std::string KeepKeyframes(const TrackPlan& plan) {
    const std::string& path = plan.options.keyframes;
    const std::string named = "--keyframes " + QuotePath(path);
    const std::string nothing = named + ": no frame was tracked, so no keyframe text was written";
    if (IsStandardOutput(path)) return nothing;
    if (IsFolderPath(path)) {
        return OutputsIn(path, &IsKeyframeFileName).empty()
                   ? nothing
                   : named +
                         ": no frame was tracked, so the keyframe files of an earlier run "
                         "there were left as they were";
    }
    const OutputTarget target = ResolveOutput(path);
    EndWaitingReader(target);
    std::error_code ec;
    if (target.kind == OutputKind::kReplace && fs::is_regular_file(target.path, ec)) {
        return named + ": no frame was tracked, so the file was left as it was";
    }
    return nothing;
}

void ReportMessages(const TrackRun& run, std::FILE* err, const char* name) {
    for (const std::string& message : run.messages) {
        std::string indented;
        for (char c : message) {
            indented += c;
            if (c == '\n') indented += "    ";
        }
        std::fprintf(err, "%s: the plug-in says: %s\n", name, indented.c_str());
    }
}

// One line per kind that occurs: "<name>: warning: <meaning> in frames 3, 7-9". Returns how many
// frames have at least one note.
int ReportSuspects(const TrackPlan& plan, const TrackRun& run, std::FILE* err, const char* name) {
    for (SuspectKind kind : kSuspectKinds) {
        const std::vector<int64_t> frames = FramesSuspectOf(run, kind);
        if (frames.empty()) continue;
        std::fprintf(err, "%s: warning: %s in %s\n", name, SuspectKindMeaning(kind),
                     NameFrames(plan, frames).c_str());
    }
    return static_cast<int>(std::count_if(run.records.begin(), run.records.end(),
                                          [](const FrameRecord& r) { return !r.suspect.empty(); }));
}

// Sub-pixel corners asked for but not had: the track is still the pixel-level one, so this is
// said, not counted as suspect.
void ReportPixelLevel(const TrackPlan& plan, const TrackRun& run, std::FILE* err,
                      const char* name) {
    std::map<SubpixelOutcome, std::vector<int64_t>> byReason;
    for (const FrameRecord& record : run.records) {
        if (record.pixelLevel) byReason[record.subpixel].push_back(record.planned.frame);
    }
    for (const auto& [outcome, frames] : byReason) {
        // Refined but for a corner at the border: that corner alone kept its place.
        if (outcome == SubpixelOutcome::kRefinedBesideBorder) {
            std::fprintf(err, "%s: sub-pixel corners: %s: %s\n", name,
                         NameFrames(plan, frames).c_str(), SubpixelOutcomeText(outcome));
            continue;
        }
        std::fprintf(err, "%s: sub-pixel corners: %s kept %s pixel-level corners: %s\n", name,
                     NameFrames(plan, frames).c_str(), frames.size() == 1 ? "its" : "their",
                     SubpixelOutcomeText(outcome));
    }
}

// Rows missing from the keyframe text, or what --fill wrote in their place.
void ReportHoles(const TrackPlan& plan, const TrackRun& run, std::FILE* err, const char* name) {
    if (plan.options.keyframes.empty() || run.loop.tracked == 0) return;
    const std::vector<FrameSpan> filled = FilledFrames(plan, run);
    if (!filled.empty()) {
        const bool hold = plan.options.fill == FillMode::kHold;
        std::fprintf(err, "%s: %s: %s %s no track; their rows %s\n", name,
                     FillOption(plan.options.fill), NameFrames(plan, filled).c_str(),
                     filled.size() == 1 && filled[0].first == filled[0].last ? "has" : "have",
                     hold ? "hold the last tracked frame's values (the first tracked frame's "
                            "before it)"
                          : "take values between the tracked frames around them (the first or "
                            "last tracked frame's before or after them all)");
    }
    const std::vector<FrameSpan> holes = KeyframeHoles(plan, run);
    if (holes.empty()) return;
    const bool one = holes.size() == 1 && holes[0].first == holes[0].last;
    std::fprintf(err,
                 "%s: warning: the keyframe text has no row%s for %s, which %s no track; the "
                 "host interpolates over them, but a script that takes the n-th row for the "
                 "n-th frame shifts after them; --fill hold or --fill linear writes a row for "
                 "every frame\n",
                 name, one ? "" : "s", NameFrames(plan, holes).c_str(), one ? "has" : "have");
}

// Overlay names in the folder that are not this run's: left by an earlier run and kept (read-only,
// or no file). Said, so that the folder is not taken for one run's set.
void ReportStrayOverlays(const TrackPlan& plan, TrackRun& run, std::FILE* err, const char* name) {
    std::set<std::string> ours;
    for (const FrameRecord& record : run.records) {
        if (record.outcome != FrameOutcome::kCanceled &&
            record.outcome != FrameOutcome::kNotReached) {
            ours.insert(OverlayFileName(record.planned.frame));
        }
    }
    run.strayOverlays.clear();
    for (const std::string& left : run.leftOverlays) {
        if (ours.count(left) == 0) run.strayOverlays.push_back(left);
    }
    for (const std::string& stray : run.strayOverlays) {
        std::fprintf(err,
                     "%s: warning: %s is not this run's: an earlier run left it and it could not "
                     "be removed (read-only?); remove it by hand\n",
                     name, QuotePath((fs::path(plan.options.overlay) / stray).string()).c_str());
    }
}

bool GoesToStandardOutput(const std::string& path) {
    return !path.empty() && ResolveOutput(path).descriptor == 1;
}

// Everything stderr says of the run before the outputs are written; the number of suspect
// frames.
int ReportRun(const TrackPlan& plan, TrackRun& run, std::FILE* err, const char* name) {
    ReportMessages(run, err, name);
    for (const std::string& failure : run.readErrors) {
        std::fprintf(err, "%s: %s; the frame was not tracked\n", name, failure.c_str());
    }
    const int suspectFrames = ReportSuspects(plan, run, err, name);
    const BlurNotice blur = PixelLevelBlurNotice(run);
    if (!blur.frames.empty()) {
        std::fprintf(err, "%s: %s (%s)\n", name, PixelLevelBlurText(blur).c_str(),
                     NameFrames(plan, blur.frames).c_str());
    }
    ReportPixelLevel(plan, run, err, name);
    ReportHoles(plan, run, err, name);
    if (!plan.options.overlay.empty()) ReportStrayOverlays(plan, run, err, name);
    return suspectFrames;
}

// The keyframe text and the JSON, each to its file, folder or stream. A named pipe nobody reads
// is said at once, and a Ctrl-C there gives that output up (gaveUp). After a cancel the first
// Ctrl-C has been spent, and the next ends the program.
class OutputWriter {
public:
    OutputWriter(ProgressDisplay& progress, std::FILE* err, const char* name)
        : err_(err), name_(name) {
        const bool canceledBefore = Interrupted();
        wait_.waiting = [&progress, canceledBefore](const std::string& path) {
            progress.Say("waiting for a reader on " + QuotePath(path) +
                         (canceledBefore ? "; Ctrl-C again ends at once" : "; Ctrl-C gives it up"));
        };
        wait_.giveUp = [canceledBefore] { return !canceledBefore && Interrupted(); };
    }

    // False when an output failed for another reason than a Ctrl-C at its pipe.
    bool Write(const TrackPlan& plan, const TrackRun& run, std::FILE* out) {
        const TrackOptions& options = plan.options;
        bool written = true;
        std::string error;
        if (!options.keyframes.empty()) {
            const bool folder =
                !IsStandardOutput(options.keyframes) && IsFolderPath(options.keyframes);
            if (run.loop.tracked == 0) {
                std::fprintf(err_, "%s: %s\n", name_, KeepKeyframes(plan).c_str());
            } else if (!(folder ? WriteKeyframeFolder(plan, run, out, error, wait_)
                                : WriteKeyframeFile(plan, run, out, error, wait_))) {
                written = Failed("--keyframes", options.keyframes, error) && written;
            }
        }
        if (!options.json.empty() &&
            !WriteText(
                options.json, out, [&](const TextPut& put) { FormatTrackJson(plan, run, put); },
                error, wait_)) {
            written =
                Failed("--json", options.json, QuotePath(options.json) + ": " + error) && written;
        }
        return written;
    }

    bool gaveUp() const { return gaveUp_; }

private:
    // True when the output was given up by a Ctrl-C at its pipe, which is no failure.
    bool Failed(const std::string& option, const std::string& path, const std::string& why) {
        if (!wait_.gaveUp) {
            std::fprintf(err_, "%s: %s\n", name_, why.c_str());
            return false;
        }
        wait_.gaveUp = false;
        gaveUp_ = true;
        std::fprintf(err_, "%s: Ctrl-C: no reader came to %s; %s was not written\n", name_,
                     QuotePath(path).c_str(), option.c_str());
        return true;
    }

    std::FILE* err_;
    const char* name_;
    OutputWait wait_;
    bool gaveUp_ = false;
};

// The overlays still drawing and writing, finished last; false when one could not be written.
bool FinishOverlays(TrackRun& run, ProgressDisplay& progress, std::FILE* err, const char* name) {
    if (!run.overlays) return true;
    const size_t total = run.overlaysQueued;
    std::string error;
    const bool done = run.overlays->Finish(error, [&](size_t count) {
        if (total > 0) {
            progress.Update("writing overlay", static_cast<int64_t>(std::min(count + 1, total)),
                            static_cast<int64_t>(total));
        }
    });
    progress.Finish();
    if (!done) std::fprintf(err, "%s: %s\n", name, error.c_str());
    run.overlays.reset();
    return done;
}

}  // namespace

int WriteTrackOutputs(const TrackPlan& plan, TrackRun& run, ProgressDisplay& progress,
                      std::FILE* out, std::FILE* err, const char* name) {
    const TrackOptions& options = plan.options;
    const int suspectFrames = ReportRun(plan, run, err, name);
    OutputWriter writer(progress, err, name);
    bool written = writer.Write(plan, run, out);
    written = FinishOverlays(run, progress, err, name) && written;
    if (options.keyframes.empty() && options.json.empty() && options.overlay.empty()) {
        std::fprintf(err, "%s: nothing was written: give --keyframes, --json or --overlay\n", name);
    }

    // Data on standard output keeps it to itself.
    std::FILE* report =
        GoesToStandardOutput(options.keyframes) || GoesToStandardOutput(options.json) ? err : out;
    const auto analysed = static_cast<int>(run.records.size());
    const int finished = std::max(1, run.loop.stopIndex);
    std::fprintf(report, "tracked %d of %d frames in %.2f s (%.1f ms per frame)%s\n",
                 run.loop.tracked, analysed, run.seconds, 1000.0 * run.seconds / finished,
                 run.canceled ? "; canceled" : "");

    if (!written || !run.readErrors.empty()) return kExitBadInput;
    if (run.canceled || writer.gaveUp()) return kExitCanceled;
    if (run.loop.tracked == 0) {
        std::fprintf(err, "%s: no frame was tracked\n", name);
        return kExitBadInput;
    }
    if (options.strict && suspectFrames > 0) {
        std::fprintf(err, "%s: %d suspect frame%s (--strict)\n", name, suspectFrames,
                     suspectFrames == 1 ? "" : "s");
        return kExitSuspect;
    }
    return kExitOk;
}

}  // namespace tfx
