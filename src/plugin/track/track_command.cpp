#include "plugin/track/track_command.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/detect/detector.h"
#include "core/detect/subpixel_corners.h"
#include "plugin/render/frame_render.h"
#include "plugin/host/host_handles.h"
#include "core/text/message_table.h"
#include "plugin/host/messages.h"
#include "plugin/host/plugin_globals.h"
#include "plugin/host/progress.h"
#include "core/text/text_format.h"
#include "plugin/output/corner_nulls.h"
#include "plugin/output/corner_outputs.h"
#include "plugin/output/keyframes.h"
#include "plugin/output/power_pin.h"
#include "core/track/continuity.h"
#include "core/track/run_report.h"
#include "core/track/time_math.h"
#include "plugin/track/transforms.h"

namespace tfx {

namespace {

constexpr size_t kUndoNameBytes = 256;

// Both scales non-zero; 32-bit values times 32-bit scales fit in 64 bits.
bool IsEarlier(const A_Time& a, const A_Time& b) {
    return static_cast<int64_t>(a.value) * static_cast<int64_t>(b.scale) <
           static_cast<int64_t>(b.value) * static_cast<int64_t>(a.scale);
}

void Show(MessageId id) {
    ShowMessage(GetMessageText(id));
}

struct ProgressCloser {
    ~ProgressCloser() { CloseProgress(); }
};

// Everything of a run that must be given back to the host. Members are destroyed in reverse order
// of declaration, which is the release order on every way out, an exception included: the render
// receipt, the progress dialog, open key batches (discarded: once the frame loop has begun, every
// way out commits them first), the null streams, the pin streams, the effect, the selection
// collection, and last the undo group.
struct TrackResources {
    explicit TrackResources(SuiteScope& scope)
        : undo(scope), selection(scope), outputs(scope), receipt(scope) {}

    UndoGroup undo;
    OwnedCollection selection;
    CornerOutputs outputs;
    ProgressCloser progress;
    OwnedReceipt receipt;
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

void ShowSummary(const RunCounters& counters, bool cancelled, int32_t frameCount,
                 int failedWrites) {
    char summary[kSummaryBytes] = {};
    if (BuildSummary(counters, cancelled, frameCount, failedWrites, summary)) {
        ShowMessage(summary);
    }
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

}  // namespace

bool IsLayerActiveAt(SuiteScope& scope, AEGP_LayerH layer, const A_Time& compTime) {
    if (layer == nullptr) return true;
    const auto& layers = scope.Get<AEGP_LayerSuite8>();
    A_Time layerTime{0, 1};
    if (layers.AEGP_ConvertCompToLayerTime(layer, &compTime, &layerTime) != A_Err_NONE) return true;
    A_Time duration{0, 1};
    if (layers.AEGP_GetLayerDuration(layer, AEGP_LTimeMode_LayerTime, &duration) != A_Err_NONE) {
        return true;
    }
    // The duration runs from the in point, which trimming moves off layer time 0. A host that
    // cannot say where it is gets 0, the untrimmed layer.
    A_Time inPoint{0, 1};
    if (layers.AEGP_GetLayerInPoint(layer, AEGP_LTimeMode_LayerTime, &inPoint) != A_Err_NONE ||
        inPoint.scale == 0) {
        inPoint = A_Time{0, 1};
    }
    if (layerTime.scale == 0 || duration.scale == 0) return true;
    const A_Time outPoint = AddTimes(&inPoint, &duration);
    return !IsEarlier(layerTime, inPoint) && IsEarlier(layerTime, outPoint);
}

namespace {

// What the frame loop works on; everything in it belongs to the run.
struct FrameLoop {
    SuiteScope& scope;
    const TrackSettings& settings;
    AEGP_LayerH layerA;
    // Gates frames only while it is to receive keys: layer B when the pin was applied, else none.
    AEGP_LayerH pinLayer;
    CornerOutputs& outputs;
    OwnedReceipt& receipt;
    RectangularityHint hint{};
    CornerTrackState continuity{};
    RunCounters counters{};
};

enum class FrameEnd { Next, RenderFailed, TooLarge };

struct FrameOutcome {
    FrameEnd end = FrameEnd::Next;
    // With RenderFailed the render's error; with Next a refused check-in, which the run keeps
    // as its result while it goes on.
    A_Err err = A_Err_NONE;
};

// One frame: activity, render, detection, transforms, continuity and the keys. The frame's
// receipt is checked in before it returns, whatever the outcome.
FrameOutcome TrackFrame(FrameLoop& loop, const A_Time& frameTime) {
    RunCounters& counters = loop.counters;
    if (!IsLayerActiveAt(loop.scope, loop.layerA, frameTime) ||
        !IsLayerActiveAt(loop.scope, loop.pinLayer, frameTime)) {
        ++counters.skipped;
        return {};
    }

    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    const A_Err renderErr = RenderLayerFrame(loop.layerA, &frameTime, loop.receipt.Out(), &pixels,
                                             &width, &height, &rowBytes);
    if (renderErr != A_Err_NONE) {
        loop.receipt.Reset();
        return {FrameEnd::RenderFailed, renderErr};
    }
    if (IsFrameTooLarge(width, height)) {
        loop.receipt.Reset();
        return {FrameEnd::TooLarge, A_Err_NONE};
    }

    if (!loop.receipt || pixels == nullptr || width < 1 || height < 1) {
        ++counters.emptyRenders;
        counters.emptyRender = true;
    } else {
        const TrackSettings& settings = loop.settings;
        CornerOutputs& outputs = loop.outputs;
        DetectorResult detected{};
        const int detectRet =
            DetectCorners(pixels, width, height, rowBytes, settings.AlphaThreshold,
                          settings.TargetShape, &loop.hint, &detected);
        CornerFrameContext frame;
        frame.frameTime = frameTime;
        frame.analyzeRange = settings.AnalyzeRange;
        const ResolvedOutputs resolved = ResolveFrameTransforms(
            loop.scope, loop.layerA, loop.pinLayer, outputs.nullsCreated || outputs.powerPinApplied,
            outputs.powerPinApplied, frameTime, frame.aToComp, frame.compToB);
        frame.nullsResolved = resolved.nulls;
        frame.pinResolved = resolved.pin;

        if (detectRet != 0) {
            counters.detectorFailed = true;
        } else if (detected.found == 0) {
            counters.noForeground = true;
        } else {
            // A frame whose edges cannot be measured keeps its pixel-level corners.
            if (settings.SubpixelCorners) {
                RefineCorners(pixels, width, height, rowBytes, settings.AlphaThreshold, detected);
            }
            double x[4];
            double y[4];
            MatchCornerOrder(detected.x, detected.y, settings.TrackingMode, loop.continuity, x, y);
            if ((outputs.nullsCreated && !resolved.nulls) ||
                (outputs.powerPinApplied && !resolved.pin)) {
                ++counters.unresolvedTransforms;
            }
            for (int corner = 0; corner < 4; ++corner) {
                WriteCorner(outputs, frame, corner, x[corner], y[corner]);
            }
            counters.anyWritten = true;
        }
    }
    return {FrameEnd::Next, loop.receipt.Release()};
}

// How every run that got as far as its outputs stops. The keys are committed first, so that they
// are in the project whatever happens next; then the dialog closes, which enables the host's
// windows again; only then is the user told, because an alert shown while the main window is
// disabled may never appear.
template <class Tell>
void StopRun(CornerOutputs& outputs, Tell&& tell) {
    // A batch the host would not end lost its keys: warned about like any refused write.
    outputs.failedWrites += EndKeyBatches(outputs.keyBatches, true);
    CloseProgress();
    tell();
}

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

    A_Time frameDuration{0, 1};
    A_Time compDuration{0, 1};
    A_Time workAreaStart{0, 1};
    A_Time workAreaDuration{0, 1};
    A_Time currentTime{0, 1};
    if ((err = comps.AEGP_GetCompFrameDuration(comp, &frameDuration)) != A_Err_NONE ||
        (err = items.AEGP_GetItemDuration(item, &compDuration)) != A_Err_NONE ||
        (err = comps.AEGP_GetCompWorkAreaStart(comp, &workAreaStart)) != A_Err_NONE ||
        (err = comps.AEGP_GetCompWorkAreaDuration(comp, &workAreaDuration)) != A_Err_NONE ||
        (err = items.AEGP_GetItemCurrentTime(item, &currentTime)) != A_Err_NONE) {
        return err;
    }
    if (frameDuration.value == 0 || frameDuration.scale == 0) frameDuration = A_Time{1, 1};

    A_Time firstFrame{0, 1};
    int32_t frameCount = 1;
    ComputeAnalysisRange(settings.AnalyzeRange, &compDuration, &workAreaStart, &workAreaDuration,
                         &currentTime, &frameDuration, &firstFrame, &frameCount);

    if (settings.CreateCornerNulls) {
        MakeCornerNulls(scope, comp, compDuration, outputs);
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

    FrameLoop loop{scope,   settings,         layerA, outputs.powerPinApplied ? layerB : nullptr,
                   outputs, resources.receipt};
    int result = 0;
    FrameOutcome stop;
    try {
        for (int32_t i = 0; i < frameCount && stop.end == FrameEnd::Next; ++i) {
            const A_Time frameTime = FrameTimeAt(&firstFrame, &frameDuration, i);
            if (!UpdateProgress(i + 1, frameCount)) {
                cancelled = true;
                loop.counters.cancelFrame = i + 1;
                break;
            }
            const FrameOutcome outcome = TrackFrame(loop, frameTime);
            if (outcome.end == FrameEnd::Next) {
                if (outcome.err != A_Err_NONE) result = outcome.err;
            } else {
                stop = outcome;
            }
        }
    } catch (...) {
        // Out of memory or a lost suite: the keys written so far are the user's work. RunTrack
        // tells the user once this has unwound.
        resources.receipt.Reset();
        StopRun(outputs, [] {});
        throw;
    }

    told = true;
    switch (stop.end) {
        case FrameEnd::RenderFailed:
            StopRun(outputs, [] { Show(kMsgRenderFailed); });
            return stop.err;
        case FrameEnd::TooLarge:
            StopRun(outputs, [] { Show(kMsgFrameTooLarge); });
            return 0;
        case FrameEnd::Next:
            break;
    }
    StopRun(outputs, [&] {
        ShowSummary(loop.counters, cancelled, frameCount, outputs.failedWrites);
        if (loop.counters.anyWritten) {
            SelectOutputs(comp, layerB, pin.effectIndex, outputs);
        } else if (!cancelled) {
            Show(ClosingMessage(loop.counters));
        }
    });
    return result;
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
