#pragma once
// What `tetrafix track` hands back besides the keyframe text (keyframe_text.h): a JSON record of
// the run.
#include <string>
#include <utility>
#include <vector>

#include "frame_warnings.h"
#include "track_session.h"

namespace tfx {

// Corners by frame in composition space and in layer B space, why frames were skipped and every
// message the plug-in showed; with `suspects` (one list per frame) the frames to look at.
std::string FormatTrackJson(const TrackScene& scene, const TrackRunResult& result,
                            const std::vector<std::vector<SuspectNote>>* suspects = nullptr);

}  // namespace tfx
