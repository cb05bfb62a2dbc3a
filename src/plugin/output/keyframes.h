#pragma once
// Writing tracked corners into the null and pin streams, as batched keys over a range or as a
// single value at the current frame.
#include "ae_sdk.h"
#include "core/track/corner_mapping.h"
#include "plugin/output/corner_outputs.h"

namespace tfx {

// Maps corner x, y of layer A's pixels into composition space for the null and into layer B's space
// for the pin, and writes both. Refused writes are counted in failedWrites; a missing suite throws.
void WriteCorner(CornerOutputs& outputs, const CornerFrameContext& frame, int corner, double x,
                 double y);

// Adds a key to the slot's batch, opening the batch at the stream's first key; the batch stays
// open until EndKeyBatches.
A_Err WriteBatchKey(KeyBatches& batches, int slot, AEGP_StreamRefH stream, const A_Time& compTime,
                    double x, double y);

// Sets the static value of a stream without keys, or inserts and sets a key on one with keys.
A_Err WriteAtTime(AEGP_StreamRefH stream, const A_Time& compTime, double x, double y);

// Ends every open batch through the scope it is bound to, adding its keys when commit is set.
// Never throws. Returns how many open batches did not end well (refused by the
// host, or forgotten): their keys are not in the project, which the caller counts as failed writes.
int EndKeyBatches(KeyBatches& batches, bool commit) noexcept;

}  // namespace tfx
