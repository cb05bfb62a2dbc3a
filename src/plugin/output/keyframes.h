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

// Times are composition times, and the host is told so: a stream's layer may start late or play
// stretched, so its own layer time is another clock. Both writers return the first host error, or
// A_Err_PARAMETER for a null stream or a slot outside 0..7; a missing suite throws.

// Adds a key to the slot's batch, opening the batch at the stream's first key; the batch stays
// open until EndKeyBatches. A batch the host would not open leaves the slot empty for the next try.
A_Err WriteBatchKey(KeyBatches& batches, int slot, AEGP_StreamRefH stream, const A_Time& compTime,
                    double x, double y);

// Sets the static value of a stream without keys (its third component kept), or inserts a key at
// compTime on one with keys and sets it (third component 0).
A_Err WriteAtTime(AEGP_StreamRefH stream, const A_Time& compTime, double x, double y);

// Ends every open batch through the scope it is bound to, adding its keys when commit is set.
// Never throws. Returns how many open batches did not end well (refused by the
// host, or forgotten): their keys are not in the project, which the caller counts as failed writes.
int EndKeyBatches(KeyBatches& batches, bool commit) noexcept;

}  // namespace tfx
