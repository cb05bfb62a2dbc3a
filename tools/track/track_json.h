#pragma once
// The JSON record of a `tetrafix track` run: corners by frame in composition space and in layer
// B's space, why frames have none, the gaps in the numbers, the suspect frames, the settings used
// and every message the plug-in would show.
#include "tools/track/keyframe_text.h"

namespace tfx {

struct TrackPlan;
struct TrackRun;

// Handed to `put` entry by entry; a run of any length needs memory for one entry only.
void FormatTrackJson(const TrackPlan& plan, const TrackRun& run, const TextPut& put);

}  // namespace tfx
