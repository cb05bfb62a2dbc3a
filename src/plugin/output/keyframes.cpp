/*
 * Turns one tracked corner into two stream writes: the null's composition-space position and the
 * Power Pin's layer-B point. Each write is made either as a key added to an open batch or as a
 * value at the current frame. WriteCorner picks the streams and batch slots, and WritePoint picks
 * the mode from analyzeRange. The batched path keeps one open key batch per slot in CornerOutputs
 * across frames, until EndKeyBatches ends them all, committing or discarding.
 */
#include "plugin/output/keyframes.h"

#include "core/settings_table.h"
#include "core/time/rational_time.h"
#include "core/track/corner_mapping.h"
#include "plugin/host/host_matrix.h"
#include "plugin/host/plugin_globals.h"
#include "plugin/host/suite_scope.h"

namespace tfx {

namespace {

// z is set to 0 for every point built here.
AEGP_StreamValue2 PointValue(AEGP_StreamRefH stream, double x, double y) {
    AEGP_StreamValue2 value{};
    value.streamH = stream;
    value.val.three_d.x = x;
    value.val.three_d.y = y;
    value.val.three_d.z = 0.0;
    return value;
}

A_Err WritePoint(CornerOutputs& outputs, const CornerFrameContext& frame, int slot,
                 AEGP_StreamRefH stream, double x, double y) {
    // Current-frame runs never open a batch, so their writes take effect at once.
    if (frame.analyzeRange == kRangeCurrentFrame) {
        return WriteAtTime(stream, frame.frameTime, x, y);
    }
    return WriteBatchKey(outputs.keyBatches, slot, stream, frame.frameTime, x, y);
}

}  // namespace

void WriteCorner(CornerOutputs& outputs, const CornerFrameContext& frame, int corner, double x,
                 double y) {
    if (corner < 0 || corner >= kCornerCount) return;
    const MappedCorner mapped =
        MapCorner(FromHostMatrix(frame.aToComp), FromHostMatrix(frame.compToB), x, y);

    // The two outputs are independent: a refusal or an unusable matrix on one does not hold back
    // the other.
    const OwnedStream& nullStream = outputs.nullPositionStreams[corner];
    // nullsResolved is this frame's matrix check, while nullsCreated and a held stream come from
    // the run's setup. A corner whose null was never made is skipped without counting a failure.
    if (frame.nullsResolved && outputs.nullsCreated && nullStream) {
        if (WritePoint(outputs, frame, corner, nullStream.Get(), mapped.compX, mapped.compY) !=
            A_Err_NONE) {
            ++outputs.failedWrites;
        }
    }
    if (!frame.pinResolved || !outputs.powerPinApplied) return;
    // The pin index depends on cornerOffset, so tracked corner 0 need not land on pin 0. The batch
    // slot is kPinBatchBase plus the pin index, so pin 2 uses slot 6.
    const int pin = PinIndexForCorner(corner, outputs.cornerOffset);
    const OwnedStream& pinStream = outputs.pinCornerStreams[pin];
    if (!pinStream) return;
    if (WritePoint(outputs, frame, kPinBatchBase + pin, pinStream.Get(), mapped.layerBX,
                   mapped.layerBY) != A_Err_NONE) {
        ++outputs.failedWrites;
    }
}

A_Err WriteBatchKey(KeyBatches& batches, int slot, AEGP_StreamRefH stream, const A_Time& compTime,
                    double x, double y) {
    if (slot < 0 || slot >= kKeyBatchCount || stream == nullptr) return A_Err_PARAMETER;
    // Each call opens its own scope for the keyframe suite and releases it on return.
    SuiteScope scope;
    const auto& keys = scope.Get<AEGP_KeyframeSuite4>();
    OwnedKeyBatch& batch = batches[slot];
    // The first key for this slot opens the batch, and later frames add to the same one.
    if (!batch) {
        const A_Err err = keys.AEGP_StartAddKeyframes(stream, batch.Out());
        if (err != A_Err_NONE) {
            // The slot stays empty so that the next frame tries again.
            batch.Reset();
            return err;
        }
        // The host reported success but handed back no batch.
        if (!batch) return A_Err_GENERIC;
    }
    A_long index = 0;
    // The host gives the new key's index within the batch, which AEGP_SetAddKeyframe then fills.
    const A_Err err =
        keys.AEGP_AddKeyframes(batch.Get(), AEGP_LTimeMode_CompTime, &compTime, &index);
    if (err != A_Err_NONE) return err;
    const AEGP_StreamValue2 value = PointValue(stream, x, y);
    return keys.AEGP_SetAddKeyframe(batch.Get(), index, &value);
}

A_Err WriteAtTime(AEGP_StreamRefH stream, const A_Time& compTime, double x, double y) {
    if (stream == nullptr) return A_Err_PARAMETER;
    SuiteScope scope;
    const auto& keys = scope.Get<AEGP_KeyframeSuite4>();
    A_long keyCount = 0;
    A_Err err = keys.AEGP_GetStreamNumKFs(stream, &keyCount);
    if (err != A_Err_NONE) return err;

    // The stream has no keys, so its static value is written instead of a key.
    if (keyCount == 0) {
        // No key is made on a stream without keys: its static value follows the current frame.
        const auto& streams = scope.Get<AEGP_StreamSuite4>();
        const AEGP_PluginID plugin = Globals().pluginId;
        AEGP_StreamValue2 value{};
        // Reading the stream's current value first keeps every field except x and y.
        err = streams.AEGP_GetNewStreamValue(plugin, stream, AEGP_LTimeMode_CompTime, &compTime, 0,
                                             &value);
        if (err != A_Err_NONE) return err;
        value.val.three_d.x = x;  // z keeps what the stream had
        value.val.three_d.y = y;
        const A_Err setErr = streams.AEGP_SetStreamValue(plugin, stream, &value);
        // The value is disposed even when the set failed. The set error is returned in preference
        // to the dispose error.
        const A_Err disposeErr = streams.AEGP_DisposeStreamValue(&value);
        return setErr != A_Err_NONE ? setErr : disposeErr;
    }

    AEGP_KeyframeIndex index = 0;
    err = keys.AEGP_InsertKeyframe(stream, AEGP_LTimeMode_CompTime, &compTime, &index);
    if (err != A_Err_NONE) return err;
    // Unlike the static path, the keyed path writes z as 0.
    const AEGP_StreamValue2 value = PointValue(stream, x, y);
    return keys.AEGP_SetKeyframeValue(stream, index, &value);
}

int EndKeyBatches(KeyBatches& batches, bool commit) noexcept {
    int failed = 0;
    // Each batch is ended on its own, so one refusal does not stop the others.
    for (OwnedKeyBatch& batch : batches) {
        // A refused end loses every key of the batch: the run must not look complete.
        if (batch && batch.Release(commit) != A_Err_NONE) ++failed;
    }
    // For example, three open batches with one refused gives 1.
    return failed;
}

}  // namespace tfx
