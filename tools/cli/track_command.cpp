#include "tools/cli/track_command.h"

#include <malloc.h>

#include <csignal>
#include <limits>

#include "tools/io/atomic_file.h"
#include "tools/io/cli_options.h"
#include "tools/io/interrupts.h"
#include "tools/io/output_paths.h"
#include "tools/track/frame_names.h"
#include "tools/track/progress_display.h"
#include "tools/track/track_outputs.h"
#include "tools/track/track_plan.h"

namespace tfx {

int RunTrackCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    constexpr const char* kName = "tetrafix track";
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(TrackUsage().c_str(), out);
            return kExitOk;
        }
        if (arg == "--version") {
            std::fprintf(out, "tetrafix %s\n", TETRAFIX_VERSION);
            return kExitOk;
        }
    }
    TrackOptions options;
    std::vector<std::string> notes;
    std::string error;
    if (!ParseTrackOptions(args, options, notes, error)) {
        std::fprintf(err, "%s: %s\n%s", kName, error.c_str(), TrackUsage().c_str());
        return kExitUsage;
    }
    for (const std::string& note : notes) std::fprintf(err, "%s: %s\n", kName, note.c_str());
    return RunTrackPipeline(options, out, err, kName);
}

int RunTrackPipeline(const TrackOptions& options, std::FILE* out, std::FILE* err, const char* name,
                     TrackRun* result) {
    InstallTemporaryFileCleanup();
    // Ctrl-C is the cancel from the check of the first frame on, and stays it while the outputs
    // are written, so that a second one can still remove the temporary files.
    CtrlCScope interrupts;
    ProgressDisplay progress(err, name);
    TrackPlan plan;
    std::vector<std::string> notes;
    std::string error;
    const PlanOutcome planned =
        MakeTrackPlan(options, plan, notes, error, [&](int done, int total) {
            // The test's Ctrl-C, seen as a real one is.
            if (options.cancelCheckAfter > 0 && done == options.cancelCheckAfter) {
                std::raise(SIGINT);
            }
            if (Interrupted()) return false;
            progress.Update("checking frame", done, total);
            return true;
        });
    progress.Finish();
    if (planned == PlanOutcome::kUsage) {
        std::fprintf(err, "%s: %s\n%s", name, error.c_str(), TrackUsage().c_str());
        return kExitUsage;
    }
    if (planned == PlanOutcome::kCanceled) {
        std::fprintf(err, "%s: Ctrl-C: %s, before the tracking; nothing was written\n", name,
                     error.c_str());
        return kExitCanceled;
    }
    if (planned == PlanOutcome::kUnusable) {
        std::fprintf(err, "%s: %s\n", name, error.c_str());
        return kExitBadInput;
    }
    for (const std::string& note : notes) progress.Say(note);
    const FrameSequence& sequence = plan.sequence;
    if (sequence.numbered) {
        progress.Say("frames " + std::to_string(sequence.firstNumber) + " to " +
                     std::to_string(sequence.lastNumber) + " are composition frames 0 to " +
                     std::to_string(plan.compFrames - 1));
    }
    const FillMode fill = plan.staticValues ? FillMode::kNone : options.fill;
    for (const FrameGap& gap : sequence.gaps) {
        progress.Say("warning: " + DescribeGap(plan, gap) +
                     "; the composition keeps its length and " +
                     (fill == FillMode::kNone || options.keyframes.empty()
                          ? std::string("the gap gets no keys")
                          : std::string(FillOption(fill)) + " writes the gap's rows"));
    }
    // Made and held before the run, which writes overlays as it goes, and before the other
    // outputs, which may have been put inside it. An earlier run's overlays go first, so that
    // whatever ends this run, the folder never holds overlays of two runs.
    FolderLock overlayLock;
    std::vector<std::string> leftOverlays;
    if (!options.overlay.empty()) {
        bool busy = false;
        if (!MakeOutputFolder(options.overlay, error)) {
            std::fprintf(err, "%s: %s\n", name, error.c_str());
            return kExitBadInput;
        }
        if (!overlayLock.Acquire(options.overlay, busy) && busy) {
            std::fprintf(err,
                         "%s: --overlay %s: another run is writing overlays there; wait for it "
                         "to end or give another folder\n",
                         name, QuotePath(options.overlay).c_str());
            return kExitBadInput;
        }
        RemoveStaleOutputs(options.overlay, &IsOverlayFileName, {});
        leftOverlays = OutputsIn(options.overlay, &IsOverlayFileName);
    }

    // Freed frame buffers stay with the process, as in a long-running host: otherwise every
    // frame's buffers are fresh pages, and faulting them in costs about as much as decoding.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());

    TrackRun run = RunTrack(plan, progress);
    run.leftOverlays = std::move(leftOverlays);
    const int status = WriteTrackOutputs(plan, run, progress, out, err, name);
    if (result != nullptr) *result = std::move(run);
    return status;
}

}  // namespace tfx
