#include "plugin/track/track_command.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/text/message_table.h"
#include "core/time/frame_range.h"
#include "core/track/corner_mapping.h"
#include "core/track/run_report.h"
#include "core/track/track_loop.h"
#include "plugin/host/host_handles.h"
#include "plugin/host/host_time.h"
#include "plugin/host/messages.h"
#include "plugin/host/plugin_globals.h"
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

struct SelectedLayers {
    AEGP_LayerH first = nullptr;
    AEGP_LayerH second = nullptr;
};

// The first two selected layers in the host's collection order. Returns the scan's first error.
A_Err ScanSelection(SuiteScope& scope, AEGP_CompH comp, OwnedCollection& collection,
                    SelectedLayers& layers) {
    const auto& comps = scope.Get<AEGP_CompSuite10>();
    A_Err err =
        comps.AEGP_GetNewCollectionFromCompSelection(Globals().pluginId, comp, collection.Out());
    if (err != A_Err_NONE || !collection) return err;

    const auto& collections = scope.Get<AEGP_CollectionSuite2>();
    A_u_long count = 0;
    err = collections.AEGP_GetCollectionNumItems(collection.Get(), &count);
    int found = 0;
    for (A_u_long i = 0; err == A_Err_NONE && i < count && found < 2; ++i) {
        AEGP_CollectionItemV2 item;
        std::memset(&item, 0, sizeof item);
        err = collections.AEGP_GetCollectionItemByIndex(collection.Get(), i, &item);
        if (err != A_Err_NONE || item.type != AEGP_CollectionItemType_LAYER) continue;
        (found == 0 ? layers.first : layers.second) = item.u.layer.layerH;
        ++found;
    }
    const A_Err disposeErr = collection.Release();
    return err != A_Err_NONE ? err : disposeErr;
}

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
// project, so any failure here, a missing suite included, only leaves the selection as it was.
void SelectOutputs(AEGP_CompH comp, AEGP_LayerH layerB, AEGP_EffectIndex effectIndex,
                   const CornerOutputs& outputs) {
    // Without the pin, layer B holds nothing this run made: the keys are on the nulls.
    if (!outputs.powerPinApplied) layerB = nullptr;
    try {
        SuiteScope scope;
        const auto& collections = scope.Get<AEGP_CollectionSuite2>();
        OwnedCollection collection(scope);
        if (collections.AEGP_NewCollection(Globals().pluginId, collection.Out()) != A_Err_NONE ||
            !collection) {
            return;
        }
        auto push = [&](AEGP_CollectionItemType type, AEGP_LayerH layer, AEGP_EffectIndex index) {
            AEGP_CollectionItemV2 item;
            std::memset(&item, 0, sizeof item);
            item.type = type;
            if (type == AEGP_CollectionItemType_EFFECT) {
                item.u.effect.layerH = layer;
                item.u.effect.index = index;
            } else {
                item.u.layer.layerH = layer;
            }
            return collections.AEGP_CollectionPushBack(collection.Get(), &item) == A_Err_NONE;
        };
        bool pushed = true;
        if (layerB != nullptr) {
            pushed = push(AEGP_CollectionItemType_LAYER, layerB, 0);
            if (pushed && effectIndex >= 0) {
                pushed = push(AEGP_CollectionItemType_EFFECT, layerB, effectIndex);
            }
        } else if (outputs.nullsCreated) {
            for (AEGP_LayerH nullLayer : outputs.nullLayers) {
                if (nullLayer != nullptr && pushed) {
                    pushed = push(AEGP_CollectionItemType_LAYER, nullLayer, 0);
                }
            }
        }
        if (pushed) scope.Get<AEGP_CompSuite10>().AEGP_SetSelection(comp, collection.Get());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
    }
}

// The composition's times that the analysed frames are made from, as the host gives them.
struct CompTimes {
    A_Time frameDuration{0, 1};
    A_Time duration{0, 1};
    A_Time workAreaStart{0, 1};
    A_Time workAreaDuration{0, 1};
    A_Time currentTime{0, 1};
};

A_Err ReadCompTimes(SuiteScope& scope, AEGP_ItemH item, AEGP_CompH comp, CompTimes& times) {
    const auto& comps = scope.Get<AEGP_CompSuite10>();
    const auto& items = scope.Get<AEGP_ItemSuite8>();
    A_Err err = A_Err_NONE;
    if ((err = comps.AEGP_GetCompFrameDuration(comp, &times.frameDuration)) != A_Err_NONE ||
        (err = items.AEGP_GetItemDuration(item, &times.duration)) != A_Err_NONE ||
        (err = comps.AEGP_GetCompWorkAreaStart(comp, &times.workAreaStart)) != A_Err_NONE ||
        (err = comps.AEGP_GetCompWorkAreaDuration(comp, &times.workAreaDuration)) != A_Err_NONE) {
        return err;
    }
    return items.AEGP_GetItemCurrentTime(item, &times.currentTime);
}

// The frames the AnalyzeRange setting picks. A frame duration with a zero value or scale is taken
// as one second, so that the range still has a scale and a step.
FrameRange AnalysisFrames(int32_t analyzeRange, const CompTimes& times) {
    FrameRange range;
    range.frameDuration = FromHostTime(times.frameDuration);
    if (range.frameDuration.value == 0 || range.frameDuration.scale == 0) {
        range.frameDuration = RationalTime{1, 1};
    }
    const RationalTime duration = FromHostTime(times.duration);
    const RationalTime workAreaStart = FromHostTime(times.workAreaStart);
    const RationalTime workAreaDuration = FromHostTime(times.workAreaDuration);
    const RationalTime currentTime = FromHostTime(times.currentTime);
    ComputeAnalysisRange(analyzeRange, &duration, &workAreaStart, &workAreaDuration, &currentTime,
                         &range.frameDuration, &range.first, &range.count);
    return range;
}

TrackLoopSettings LoopSettings(const TrackSettings& settings) {
    TrackLoopSettings loop;
    loop.targetShape = settings.TargetShape;
    loop.alphaThreshold = settings.AlphaThreshold;
    loop.trackingMode = settings.TrackingMode;
    loop.subpixelCorners = settings.SubpixelCorners;
    return loop;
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

// The run itself. told is set once the user has been told how it ended, by a message or by the
// selection of what was made.
int RunTrackSteps(const TrackSettings& settings, bool& powerPinApplied, bool& cancelled,
                  bool& told) {
    SuiteScope scope;
    TrackResources resources(scope);
    CornerOutputs& outputs = resources.outputs;
    auto tellOnce = [&told](MessageId id) {
        Show(id);
        told = true;
    };

    char undoName[kUndoNameBytes] = {};
    Utf8ToOem(GetMessageText(kMsgUndoGroupName), undoName, sizeof undoName);
    A_Err err = resources.undo.Start(undoName);
    if (err != A_Err_NONE) return err;

    const auto& items = scope.Get<AEGP_ItemSuite8>();
    AEGP_ItemH item = nullptr;
    err = items.AEGP_GetActiveItem(&item);
    if (err != A_Err_NONE) return err;
    if (item == nullptr) {
        tellOnce(kMsgNoActiveComp);
        return 0;
    }
    AEGP_ItemType itemType = AEGP_ItemType_NONE;
    err = items.AEGP_GetItemType(item, &itemType);
    if (err != A_Err_NONE || itemType != AEGP_ItemType_COMP) {
        tellOnce(kMsgNotAComp);
        return err;
    }
    const auto& comps = scope.Get<AEGP_CompSuite10>();
    AEGP_CompH comp = nullptr;
    err = comps.AEGP_GetCompFromItem(item, &comp);
    if (err != A_Err_NONE || comp == nullptr) {
        tellOnce(kMsgNotAComp);
        return err;
    }

    SelectedLayers selected;
    const A_Err scanErr = ScanSelection(scope, comp, resources.selection, selected);
    AEGP_LayerH layerA = selected.first;
    AEGP_LayerH layerB = selected.second;
    if (settings.SwapAB && layerB != nullptr) std::swap(layerA, layerB);
    if (layerA == nullptr) {
        tellOnce(kMsgSelectLayerA);
        return scanErr;
    }
    if (scanErr != A_Err_NONE) return scanErr;

    CompTimes times;
    if ((err = ReadCompTimes(scope, item, comp, times)) != A_Err_NONE) return err;
    const FrameRange range = AnalysisFrames(settings.AnalyzeRange, times);

    if (settings.CreateCornerNulls) {
        MakeCornerNulls(scope, comp, times.duration, outputs);
        if (!outputs.nullsCreated) return 1;
    }

    PowerPinOutcome pin;
    if (layerB != nullptr) {
        powerPinApplied = ApplyPowerPin(scope, layerB, outputs, pin);
        if (!powerPinApplied) {
            // A refused application leaves the same state as a removed effect: no pin on B.
            Show(pin.notFound ? kMsgPowerPinMissing : kMsgPowerPinUnresolved);
        }
    }
    if (!outputs.nullsCreated && !outputs.powerPinApplied) {
        if (layerB == nullptr) Show(kMsgNothingToOutput);
        told = true;
        return 0;
    }
    outputs.cornerOffset = CornerOffsetFromOrientation(settings.PowerPinOrientation);

    OpenProgress(GetMessageText(kMsgProgressTitle));

    // Layer B has a say in which frames are analysed only while it is to receive keys.
    const AEGP_LayerH pinLayer = outputs.powerPinApplied ? layerB : nullptr;
    HostFrameSource source(scope, layerA, pinLayer);
    SuspectFrames suspects;
    KeySink sink(scope, layerA, pinLayer, outputs, settings.AnalyzeRange,
                 settings.MarkSuspectFrames ? &suspects : nullptr);
    DialogProgress progress;
    TrackLoopResult loop;
    try {
        loop = RunTrackLoop(LoopSettings(settings), range, source, sink, progress);
    } catch (...) {
        // Out of memory or a lost suite: the keys written so far are the user's work. RunTrack
        // tells the user once this has unwound.
        source.Discard();
        StopRun(outputs, NoMarkers, [] {});
        throw;
    }

    told = true;
    cancelled = loop.end == LoopEnd::kCanceled;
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
    counters.unresolvedTransforms = sink.UnresolvedFrames();
    int failedMarkers = 0;
    const auto mark = [&] {
        failedMarkers = MarkSuspectFrames(scope, outputs, pinLayer, suspects);
    };
    StopRun(outputs, mark, [&] {
        ShowSummary(counters, cancelled, range.count, outputs.failedWrites, failedMarkers);
        if (counters.anyWritten) {
            SelectOutputs(comp, layerB, pin.effectIndex, outputs);
        } else if (!cancelled) {
            Show(ClosingMessage(counters));
        }
    });
    // A frame the host would not take back does not stop the run, but the run reports it.
    return loop.error;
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
