#pragma once
// What `tetrafix track` hands back: After Effects keyframe text and a JSON record of the run.
#include <string>
#include <utility>
#include <vector>

#include "track_session.h"

namespace tfx {

// "Adobe After Effects 8.0 Keyframe Data": one block per corner null (UL, UR, LR, LL), then one
// per CC Power Pin corner in parameter order; each block is pasted onto its own property.
std::string FormatKeyframeData(const TrackScene& scene, const TrackRunResult& result);

// Corners by frame in composition space and in layer B space, why frames were skipped and every
// message the plug-in showed.
std::string FormatTrackJson(const TrackScene& scene, const TrackRunResult& result);

}  // namespace tfx
