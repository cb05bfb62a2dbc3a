#include "plugin/track/track_command.h"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "core/text/message_table.h"
#include "core/time/frame_range.h"
#include "core/track/corner_mapping.h"
#include "core/track/run_report.h"
#include "core/track/track_loop.h"
#include "plugin/host/composition.h"
#include "plugin/host/host_handles.h"
#include "plugin/host/messages.h"
#include "plugin/host/progress.h"
#include "plugin/host/suite_scope.h"
#include "plugin/output/corner_nulls.h"
#include "plugin/output/corner_outputs.h"
#include "plugin/output/keyframes.h"
#include "plugin/output/power_pin.h"
#include "plugin/output/suspect_markers.h"
#include "plugin/track/host_frame_source.h"
#include "plugin/track/key_sink.h"

namespace tfx {

namespace {

constexpr size_t kUndoNameBytes = 256;

void Show(MessageId id) {
    ShowMessage(GetMessageText(id));
}

struct ProgressCloser {
    ~ProgressCloser() { CloseProgress(); }
};

// Everything of a run that must be given back to the host. Members are destroyed in reverse order
// of declaration, which is the release order on every way out, an exception included: the progress
// dialog, open key batches (discarded: once the frame loop has begun, every way out commits them
// first), the null streams, the pin streams, the effect, the selection collection, and last the
// undo group. The render receipt belongs to the frame source, which is made after these and so
// goes first.
struct TrackResources {
    explicit TrackResources(SuiteScope& scope) : undo(scope), selection(scope), outputs(scope) {}

    UndoGroup undo;
    OwnedCollection selection;
    CornerOutputs outputs;
    ProgressCloser progress;
};

// The track loop's progress is the host's dialog, whose Cancel button stops the run.
class DialogProgress final : public TrackProgress {
public:
    bool Update(int32_t done, int32_t total) override { return UpdateProgress(done, total); }
};

// Markers that could not be placed are the summary's last line.
void ShowSummary(const RunCounters& counters, bool cancelled, int32_t frameCount, int failedWrites,
                 int failedMarkers) {
    char summary[kSummaryBytes] = {};
    bool anyWarning = BuildSummary(counters, cancelled, frameCount, failedWrites, summary);
    if (failedMarkers > 0) {
        AppendSummaryLine(summary, GetMessageText(kMsgMarkersFailed));
        anyWarning = true;
    }
    if (anyWarning) ShowMessage(summary);
}

// The judge's doubts as markers on what the run made: the nulls, else layer B. Returns how many
// could not be placed.
int MarkSuspectFrames(SuiteScope& scope, const CornerOutputs& outputs, AEGP_LayerH pinLayer,
                      const SuspectFrames& suspects) noexcept {
    MarkerTargets targets;
    targets.onNulls = outputs.nullsCreated;
    targets.nulls = outputs.nullLayers;
    targets.pinLayer = outputs.powerPinApplied ? pinLayer : nullptr;
    targets.cornerOffset = outputs.cornerOffset;
    return PlaceSuspectMarkers(scope, targets, suspects.Frames(), GetUiLanguage()).failed;
}

// Selects layer B and its new effect, or else the corner nulls. The keys are already in the
// project, so a failure here only leaves the selection as it was.
void SelectOutputs(AEGP_CompH comp, AEGP_LayerH layerB, AEGP_EffectIndex effectIndex,
                   const CornerOutputs& outputs) {
    std::array<SelectionItem, kCornerCount> items{};
    size_t count = 0;
    // Without the pin, layer B holds nothing this run made: the keys are on the nulls.
    if (outputs.powerPinApplied && layerB != nullptr) {
        items[count++] = SelectionItem{layerB, -1};
        if (effectIndex >= 0) items[count++] = SelectionItem{layerB, effectIndex};
    } else if (outputs.nullsCreated) {
        for (AEGP_LayerH nullLayer : outputs.nullLayers) {
            if (nullLayer != nullptr) items[count++] = SelectionItem{nullLayer, -1};
        }
    }
    ReplaceSelection(comp, items.data(), count);
}

// How every run that got as far as its outputs stops. The keys are committed first, so that they
// are in the project whatever happens next, and the markers follow them, in the same undo group;
// then the dialog closes, which enables the host's windows again; only then is the user told,
// because an alert shown while the main window is disabled may never appear.
template <class Mark, class Tell>
void StopRun(CornerOutputs& outputs, Mark&& mark, Tell&& tell) {
    // A batch the host would not end lost its keys: warned about like any refused write.
    outputs.failedWrites += EndKeyBatches(outputs.keyBatches, true);
    mark();
    CloseProgress();
    tell();
}

void NoMarkers() {}

// What the steps of one run share. told is set once the user has been told how the run ended, by
// a message or by the selection of what was made.
struct Run {
    Run(const TrackSettings& trackSettings, bool& pinApplied, bool& cancelFlag, bool& toldFlag)
        : settings(trackSettings),
          powerPinApplied(pinApplied),
          cancelled(cancelFlag),
          told(toldFlag) {}

    void Tell(MessageId id) {
        Show(id);
        told = true;
    }

    const TrackSettings& settings;
    bool& powerPinApplied;
    bool& cancelled;
    bool& told;
    SuiteScope scope;
    TrackResources resources{scope};
    ActiveComp active;
    AEGP_LayerH layerA = nullptr;
    AEGP_LayerH layerB = nullptr;
    CompTimes times;
    FrameRange range;
    PowerPinOutcome pin;
};

// A step's result: empty to go on, else the command's result.
using Outcome = std::optional<int>;

Outcome StartUndoGroup(Run& run) {
    char undoName[kUndoNameBytes] = {};
    Utf8ToOem(GetMessageText(kMsgUndoGroupName), undoName, sizeof undoName);
    const A_Err err = run.resources.undo.Start(undoName);
    if (err != A_Err_NONE) return err;
    return std::nullopt;
}

// The active composition and layers A and B, the first two selected, swapped if so set.
Outcome FindLayers(Run& run) {
    const A_Err err = FindActiveComp(run.scope, run.active);
    switch (run.active.status) {
        case ActiveCompStatus::kHostFailed:
            return err;
        case ActiveCompStatus::kNoActiveItem:
            run.Tell(kMsgNoActiveComp);
            return 0;
        case ActiveCompStatus::kNotAComp:
            run.Tell(kMsgNotAComp);
            return err;
        case ActiveCompStatus::kFound:
            break;
    }
    SelectedLayers selected;
    const A_Err scanErr =
        ScanSelection(run.scope, run.active.comp, run.resources.selection, selected);
    run.layerA = selected.first;
    run.layerB = selected.second;
    if (run.settings.SwapAB && run.layerB != nullptr) std::swap(run.layerA, run.layerB);
    if (run.layerA == nullptr) {
        run.Tell(kMsgSelectLayerA);
        return scanErr;
    }
    if (scanErr != A_Err_NONE) return scanErr;
    return std::nullopt;
}

Outcome ReadRange(Run& run) {
    const A_Err err = ReadCompTimes(run.scope, run.active.item, run.active.comp, run.times);
    if (err != A_Err_NONE) return err;
    run.range = AnalysisFrames(run.settings.AnalyzeRange, run.times);
    return std::nullopt;
}

// The corner nulls if so set, and the pin on layer B if there is one. A run with neither ends.
Outcome MakeOutputs(Run& run) {
    CornerOutputs& outputs = run.resources.outputs;
    if (run.settings.CreateCornerNulls) {
        MakeCornerNulls(run.scope, run.active.comp, run.times.duration, outputs);
        if (!outputs.nullsCreated) return 1;
    }
    if (run.layerB != nullptr) {
        run.powerPinApplied = ApplyPowerPin(run.scope, run.layerB, outputs, run.pin);
        if (!run.powerPinApplied) {
            // A refused application leaves the same state as a removed effect: no pin on B.
            Show(run.pin.notFound ? kMsgPowerPinMissing : kMsgPowerPinUnresolved);
        }
    }
    if (!outputs.nullsCreated && !outputs.powerPinApplied) {
        if (run.layerB == nullptr) Show(kMsgNothingToOutput);
        run.told = true;
        return 0;
    }
    outputs.cornerOffset = CornerOffsetFromOrientation(run.settings.PowerPinOrientation);
    return std::nullopt;
}

// How a loop that ran to its end, or was cancelled, or stopped at a frame, closes the run.
int EndRun(Run& run, const TrackLoopResult& loop, int unresolvedFrames,
           const SuspectFrames& suspects) {
    CornerOutputs& outputs = run.resources.outputs;
    run.told = true;
    run.cancelled = loop.end == LoopEnd::kCanceled;
    switch (loop.end) {
        case LoopEnd::kSourceFailed:
            // The run ends with its one message; the frames before are left unmarked.
            StopRun(outputs, NoMarkers, [] { Show(kMsgRenderFailed); });
            return loop.error;
        case LoopEnd::kTooLarge:
            StopRun(outputs, NoMarkers, [] { Show(kMsgFrameTooLarge); });
            return 0;
        case LoopEnd::kFinished:
        case LoopEnd::kCanceled:
            break;
    }
    RunCounters counters = CountRun(loop);
    counters.unresolvedTransforms = unresolvedFrames;
    int failedMarkers = 0;
    const auto mark = [&] {
        failedMarkers = MarkSuspectFrames(run.scope, outputs, run.layerB, suspects);
    };
    StopRun(outputs, mark, [&] {
        ShowSummary(counters, run.cancelled, run.range.count, outputs.failedWrites, failedMarkers);
        if (counters.anyWritten) {
            SelectOutputs(run.active.comp, run.layerB, run.pin.effectIndex, outputs);
        } else if (!run.cancelled) {
            Show(ClosingMessage(counters));
        }
    });
    // A frame the host would not take back does not stop the run, but the run reports it.
    return loop.error;
}

// The core's track loop with layer A's renders as its frames and the outputs as its sink.
int TrackFrames(Run& run) {
    OpenProgress(GetMessageText(kMsgProgressTitle));
    // Layer B has a say in which frames are analysed only while it is to receive keys.
    CornerOutputs& outputs = run.resources.outputs;
    const AEGP_LayerH pinLayer = outputs.powerPinApplied ? run.layerB : nullptr;
    HostFrameSource source(run.scope, run.layerA, pinLayer);
    SuspectFrames suspects;
    KeySink sink(run.scope, run.layerA, pinLayer, outputs, run.settings.AnalyzeRange,
                 run.settings.MarkSuspectFrames ? &suspects : nullptr);
    DialogProgress progress;
    TrackLoopResult loop;
    try {
        loop = RunTrackLoop(LoopSettingsFrom(run.settings), run.range, source, sink, progress);
    } catch (...) {
        // Out of memory or a lost suite: the keys written so far are the user's work. RunTrack
        // tells the user once this has unwound.
        source.Discard();
        StopRun(outputs, NoMarkers, [] {});
        throw;
    }
    return EndRun(run, loop, sink.UnresolvedFrames(), suspects);
}

int RunTrackSteps(const TrackSettings& settings, bool& powerPinApplied, bool& cancelled,
                  bool& told) {
    Run run(settings, powerPinApplied, cancelled, told);
    if (const Outcome ended = StartUndoGroup(run)) return *ended;
    if (const Outcome ended = FindLayers(run)) return *ended;
    if (const Outcome ended = ReadRange(run)) return *ended;
    if (const Outcome ended = MakeOutputs(run)) return *ended;
    return TrackFrames(run);
}

}  // namespace

int TrackCommand(const TrackSettings* settings, bool* powerPinApplied, bool* cancelled) {
    if (settings == nullptr) return 1;
    bool pinFlag = false;
    bool cancelFlag = false;
    if (powerPinApplied == nullptr) powerPinApplied = &pinFlag;
    if (cancelled == nullptr) cancelled = &cancelFlag;

    bool told = false;
    const int result = RunTrackSteps(*settings, *powerPinApplied, *cancelled, told);
    // A host refusal that no message explains would look as if the command did nothing.
    if (result != 0 && !told) Show(kMsgInternalError);
    return result;
}

}  // namespace tfx
