/*
 * Runs the track command from start to finish inside one undo group. It finds the active
 * composition and its first two selected layers, then creates the requested outputs: corner nulls,
 * a power pin on layer B, or both. It then walks the analysis frames. For each frame it checks
 * that both layers are active, renders layer A, detects corners, puts them in a stable order,
 * writes them to the outputs and checks the render back in. TrackResources holds every host
 * handle, so early returns and exceptions release them in one fixed order. RunCounters gathers
 * each frame's outcome, and the closing summary or message is chosen from it.
 */
#include "track/track_command.h"

#include <cstring>
#include <new>
#include <utility>

#include "detect/detector.h"
#include "detect/render.h"
#include "host/host_handles.h"
#include "host/message_table.h"
#include "host/messages.h"
#include "host/plugin_globals.h"
#include "host/progress.h"
#include "host/text_format.h"
#include "output/corner_nulls.h"
#include "output/corner_outputs.h"
#include "output/keyframes.h"
#include "output/power_pin.h"
#include "track/continuity.h"
#include "track/time_math.h"
#include "track/transforms.h"

namespace tfx {

namespace {

// Holds the warnings header plus one "\n- " line per warning; AppendLine drops lines once the
// buffer is nearly full.
constexpr size_t kSummaryBytes = 1024;
constexpr size_t kLineBytes = 256;
constexpr size_t kUndoNameBytes = 256;

void Show(MessageId id) {
    ShowMessage(GetMessageText(id));
}

// Closes the progress dialog when TrackResources is destroyed, so an early return or an exception
// never leaves it open; TrackCommand also closes it itself before showing a message.
struct ProgressCloser {
    ~ProgressCloser() { CloseProgress(); }
};

// Everything of a run that must be given back to the host. Members are destroyed in reverse order
// of declaration, which is the release order on every way out, an exception included: the render
// receipt, the progress dialog, open key batches (discarded), the null streams, the pin streams,
// the effect, the selection collection, and last the undo group.
struct TrackResources {
    // The undo group is declared first so that it is destroyed last, after every handle created
    // inside it has been released.
    explicit TrackResources(SuiteScope& scope)
        : undo(scope), selection(scope), outputs(scope), receipt(scope) {}

    UndoGroup undo;
    OwnedCollection selection;
    CornerOutputs outputs;
    ProgressCloser progress;
    OwnedReceipt receipt;
};

// Layers in the collection's order; second stays null when fewer than two layers are selected.
struct SelectedLayers {
    AEGP_LayerH first = nullptr;
    AEGP_LayerH second = nullptr;
};

// The first two selected layers in the host's collection order. Returns the scan's first error.
A_Err ScanSelection(SuiteScope& scope, AEGP_CompH comp, OwnedCollection& collection,
                    SelectedLayers& layers) {
    // Non-layer items are skipped without counting. An item error ends the loop at the next
    // condition check, because the loop only runs while err is A_Err_NONE.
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
    // The collection is disposed even after a failed scan, and a scan error takes precedence over
    // the dispose error.
    const A_Err disposeErr = collections.AEGP_DisposeCollection(collection.Take());
    return err != A_Err_NONE ? err : disposeErr;
}

// Per-run tallies that choose the closing text. skipped counts frames where A or B was inactive.
// emptyRender and emptyRenders mark frames that rendered no pixels. noForeground and
// detectorFailed mark detector outcomes. cancelFrame is the 1-based frame at which the user
// cancelled.
struct RunCounters {
    int skipped = 0;
    int emptyRenders = 0;
    bool emptyRender = false;
    bool noForeground = false;
    bool detectorFailed = false;
    int unresolvedTransforms = 0;
    bool anyWritten = false;
    int32_t cancelFrame = 0;
};

// Appends "\n- line" while there is room; truncates rather than overflows.
void AppendLine(char (&summary)[kSummaryBytes], const char* line) {
    const size_t length = std::strlen(summary);
    // Needs room for "\n- ", at least one character and the terminator: at length 1019 only the
    // line's first character fits, and at 1020 nothing is appended.
    if (length + 4 < kSummaryBytes) {
        FormatBounded(summary + length, kSummaryBytes - length, "\n- %s", line);
    }
}

void ShowSummary(const RunCounters& counters, bool cancelled, int32_t frameCount,
                 int failedWrites) {
    char summary[kSummaryBytes] = {};
    // The header is always written, but the message is shown only if at least one warning line
    // follows it.
    FormatBounded(summary, sizeof summary, "%s", GetMessageText(kMsgWarningsHeader));
    bool anyWarning = false;
    // cancelFrame is 1-based, so 0 means the loop never recorded a cancel.
    if (cancelled && counters.cancelFrame > 0) {
        char line[kLineBytes] = {};
        FormatMessageLongs(line, sizeof line, kMsgCanceledAtFrame, counters.cancelFrame,
                           frameCount);
        AppendLine(summary, line);
        anyWarning = true;
    }
    const struct {
        bool applies;
        MessageId id;
    } warnings[] = {
        {counters.emptyRenders > 0 && counters.anyWritten, kMsgEmptyRenders},
        {counters.unresolvedTransforms > 0, kMsgUnresolvedTransforms},
        {failedWrites > 0, kMsgWritesFailed},
    };
    for (const auto& warning : warnings) {
        if (!warning.applies) continue;
        AppendLine(summary, GetMessageText(warning.id));
        anyWarning = true;
    }
    if (anyWarning) ShowMessage(summary);
}

// Why nothing was written, when the run was not cancelled.
MessageId ClosingMessage(const RunCounters& c) {
    if (c.skipped > 0 && !c.noForeground && !c.detectorFailed) {
        return c.emptyRender ? kMsgRenderedNothing : kMsgNoDetectableRange;
    }
    if (c.emptyRender && !c.noForeground) {
        return c.detectorFailed ? kMsgNoCorners : kMsgRenderedNothing;
    }
    if (c.detectorFailed && !c.noForeground) return kMsgNoCorners;
    return kMsgNoForeground;
}

// Selects layer B and its new effect, or else the corner nulls. The keys are already in the
// project, so any failure here, a missing suite included, only leaves the selection as it was.
void SelectOutputs(AEGP_CompH comp, AEGP_LayerH layerB, AEGP_EffectIndex effectIndex,
                   const CornerOutputs& outputs) {
    // Exceptions other than out of memory are swallowed because the keys are already written;
    // bad_alloc is rethrown to TrackCommand's caller.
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
        // With layer B, the layer is pushed and then its effect, the effect only when effectIndex
        // is non-negative. Without B, the created nulls are pushed, stopping after the first push
        // that fails.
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
        // The selection changes only when every push succeeded, so a partial collection is never
        // applied.
        if (pushed) scope.Get<AEGP_CompSuite10>().AEGP_SetSelection(comp, collection.Get());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
    }
}

}  // namespace

// Treats the layer as active when it is null or when any time query fails, so a layer the host
// can't answer for never makes a frame skip. Otherwise the layer time must lie in [0, duration),
// compared by cross-multiplying in 64 bits. Example: a time of 30/30 against a duration of 60/24
// gives 30*24 = 720 < 60*30 = 1800, so the layer is active.
bool IsLayerActiveAt(SuiteScope& scope, AEGP_LayerH layer, const A_Time& compTime) {
    if (layer == nullptr) return true;
    const auto& layers = scope.Get<AEGP_LayerSuite8>();
    A_Time layerTime{0, 1};
    if (layers.AEGP_ConvertCompToLayerTime(layer, &compTime, &layerTime) != A_Err_NONE) return true;
    A_Time duration{0, 1};
    if (layers.AEGP_GetLayerDuration(layer, AEGP_LTimeMode_LayerTime, &duration) != A_Err_NONE) {
        return true;
    }
    if (layerTime.scale == 0 || duration.scale == 0) return true;
    if (layerTime.value < 0) return false;
    return static_cast<int64_t>(layerTime.value) * static_cast<int64_t>(duration.scale) <
           static_cast<int64_t>(duration.value) * static_cast<int64_t>(layerTime.scale);
}

int TrackCommand(const TrackSettings* settings, bool* powerPinApplied, bool* cancelled) {
    // Null out-pointers are redirected to locals so the rest of the function can write through
    // them without checks.
    if (settings == nullptr) return 1;
    bool pinFlag = false;
    bool cancelFlag = false;
    if (powerPinApplied == nullptr) powerPinApplied = &pinFlag;
    if (cancelled == nullptr) cancelled = &cancelFlag;

    SuiteScope scope;
    TrackResources resources(scope);
    CornerOutputs& outputs = resources.outputs;

    char undoName[kUndoNameBytes] = {};
    Utf8ToOem(GetMessageText(kMsgUndoGroupName), undoName, sizeof undoName);
    // Started before any change to the project, so the nulls, the pin and every key fall in the
    // one undo group.
    A_Err err = resources.undo.Start(undoName);
    if (err != A_Err_NONE) return err;

    const auto& items = scope.Get<AEGP_ItemSuite8>();
    AEGP_ItemH item = nullptr;
    err = items.AEGP_GetActiveItem(&item);
    if (err != A_Err_NONE) return err;
    if (item == nullptr) {
        Show(kMsgNoActiveComp);
        return 0;
    }
    AEGP_ItemType itemType = AEGP_ItemType_NONE;
    err = items.AEGP_GetItemType(item, &itemType);
    // err is A_Err_NONE when the item simply isn't a composition, so that case returns 0 after its
    // message.
    if (err != A_Err_NONE || itemType != AEGP_ItemType_COMP) {
        Show(kMsgNotAComp);
        return err;
    }
    const auto& comps = scope.Get<AEGP_CompSuite10>();
    AEGP_CompH comp = nullptr;
    err = comps.AEGP_GetCompFromItem(item, &comp);
    if (err != A_Err_NONE || comp == nullptr) {
        Show(kMsgNotAComp);
        return err;
    }

    SelectedLayers selected;
    const A_Err scanErr = ScanSelection(scope, comp, resources.selection, selected);
    AEGP_LayerH layerA = selected.first;
    AEGP_LayerH layerB = selected.second;
    // The swap applies only with two layers, so a single selected layer always stays layer A.
    if (settings->SwapAB && layerB != nullptr) std::swap(layerA, layerB);
    // With no layer the user is told so and the scan's error is returned; with a layer but a
    // failed scan, the error is returned with no message.
    if (layerA == nullptr) {
        Show(kMsgSelectLayerA);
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
    // A zero frame duration falls back to one second so that successive frame times still advance.
    if (frameDuration.value == 0 || frameDuration.scale == 0) frameDuration = A_Time{1, 1};

    A_Time firstFrame{0, 1};
    int32_t frameCount = 1;
    // The loop below runs frameCount frames from firstFrame in steps of frameDuration, both set
    // here for the chosen AnalyzeRange.
    ComputeAnalysisRange(settings->AnalyzeRange, &compDuration, &workAreaStart, &workAreaDuration,
                         &currentTime, &frameDuration, &firstFrame, &frameCount);

    if (settings->CreateCornerNulls) {
        MakeCornerNulls(scope, comp, compDuration, outputs);
        // A failed null creation ends the run with 1 before any pin is applied.
        if (!outputs.nullsCreated) return 1;
    }

    PowerPinOutcome pin;
    if (layerB != nullptr) {
        *powerPinApplied = ApplyPowerPin(scope, layerB, outputs, pin);
        if (!*powerPinApplied) {
            // A refused application leaves the same state as a removed effect: no pin on B.
            Show(pin.notFound ? kMsgPowerPinMissing : kMsgPowerPinUnresolved);
        }
    }
    // With no output there is nothing to track; the message is needed only without B, because a
    // failed pin was reported above.
    if (!outputs.nullsCreated && !outputs.powerPinApplied) {
        if (layerB == nullptr) Show(kMsgNothingToOutput);
        return 0;
    }
    outputs.cornerOffset = CornerOffsetFromOrientation(settings->PowerPinOrientation);

    OpenProgress(GetMessageText(kMsgProgressTitle));

    RunCounters counters;
    // hint and continuity carry over from frame to frame: the detector's rectangularity hint, and
    // the previous corner order that MatchCornerOrder rotates against.
    RectangularityHint hint{};
    CornerTrackState continuity{};
    int result = 0;
    for (int32_t i = 0; i < frameCount; ++i) {
        const A_Time frameTime = FrameTimeAt(&firstFrame, &frameDuration, i);
        // Progress is checked before the layer test, so a cancel is recorded against the frame
        // about to run: cancelling on the third frame sets cancelFrame to 3.
        if (!UpdateProgress(i + 1, frameCount)) {
            *cancelled = true;
            counters.cancelFrame = i + 1;
            break;
        }
        // A null layer B counts as active, so without B only layer A's time decides.
        if (!IsLayerActiveAt(scope, layerA, frameTime) ||
            !IsLayerActiveAt(scope, layerB, frameTime)) {
            ++counters.skipped;
            continue;
        }

        const uint8_t* pixels = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        int32_t rowBytes = 0;
        const A_Err renderErr = RenderLayerFrame(layerA, &frameTime, resources.receipt.Out(),
                                                 &pixels, &width, &height, &rowBytes);
        // A render error ends the run at once. The receipt is dropped, open key batches are ended,
        // the dialog is closed before the message, and the host error is returned.
        if (renderErr != A_Err_NONE) {
            resources.receipt.Reset();
            EndKeyBatches(outputs.keyBatches, true);
            CloseProgress();
            Show(kMsgRenderFailed);
            return renderErr;
        }
        // An oversized frame stops the run the same way, but returns 0 because the failure has
        // been reported.
        if (IsFrameTooLarge(width, height)) {
            EndKeyBatches(outputs.keyBatches, true);
            CloseProgress();
            Show(kMsgFrameTooLarge);
            return 0;
        }

        // A missing receipt, no pixels or a non-positive size counts as an empty render, not as an
        // error.
        if (!resources.receipt || pixels == nullptr || width < 1 || height < 1) {
            ++counters.emptyRenders;
            counters.emptyRender = true;
        } else {
            DetectorResult detected{};
            const int detectRet =
                DetectCorners(pixels, width, height, rowBytes, settings->AlphaThreshold,
                              settings->TargetShape, &hint, &detected);
            CornerFrameContext frame;
            frame.frameTime = frameTime;
            frame.analyzeRange = settings->AnalyzeRange;
            // Transforms are resolved before the detector's result is looked at, but only frames
            // that write corners count an unresolved transform.
            frame.transformsResolved = ResolveFrameTransforms(
                scope, layerA, layerB, outputs.nullsCreated || outputs.powerPinApplied,
                outputs.powerPinApplied, frameTime, frame.aToComp, frame.compToB);

            if (detectRet != 0) {
                counters.detectorFailed = true;
            } else if (detected.found == 0) {
                counters.noForeground = true;
            } else {
                double x[4];
                double y[4];
                // Rotates the detected corners so each stays on the same physical corner as in the
                // previous frame before it is written.
                MatchCornerOrder(detected.x, detected.y, settings->TrackingMode, continuity, x, y);
                if (!frame.transformsResolved) ++counters.unresolvedTransforms;
                for (int corner = 0; corner < 4; ++corner) {
                    WriteCorner(outputs, frame, corner, x[corner], y[corner]);
                }
                counters.anyWritten = true;
            }
        }

        // Each frame's render is checked in before the next frame. A refused check-in doesn't stop
        // the loop, and the last refused one becomes the return value.
        if (resources.receipt) {
            const auto& render = scope.Get<AEGP_RenderSuite5>();
            const A_Err checkinErr = render.AEGP_CheckinFrame(resources.receipt.Take());
            if (checkinErr != A_Err_NONE) result = checkinErr;
        }
    }

    // A batch the host would not end lost its keys: warned about like any refused write.
    outputs.failedWrites += EndKeyBatches(outputs.keyBatches, true);
    CloseProgress();

    ShowSummary(counters, *cancelled, frameCount, outputs.failedWrites);
    // Outputs are selected only when some frame was written; otherwise, unless the user cancelled,
    // a message says why nothing was written.
    if (counters.anyWritten) {
        SelectOutputs(comp, layerB, pin.effectIndex, outputs);
    } else if (!*cancelled) {
        Show(ClosingMessage(counters));
    }
    return result;
}

}  // namespace tfx
