#pragma once
// Frames as `tetrafix track` names them to the user: by the number in the file's name, with the
// composition frame beside it when the two differ (a shot numbered from 1001), so that one run
// never speaks of one frame in two numberings. The keyframe rows, the JSON and the overlays' file
// names count composition frames, as the host does.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/track/frame_warnings.h"
#include "tools/io/sequence_input.h"

namespace tfx {

struct TrackPlan;

// The number a composition frame's file carries, or would carry in a gap.
int64_t FileNumberOf(const TrackPlan& plan, int64_t compositionFrame);

// "frame 1007 (composition frame 6)", "frames 1004, 1006-1008 (composition frames 3, 5-7)";
// "frame 6", "frames 3, 5-7" when the numbers are the composition frames. Frames in increasing
// order.
std::string NameFrames(const TrackPlan& plan, const std::vector<int64_t>& compositionFrames);
std::string NameFrames(const TrackPlan& plan, const std::vector<FrameSpan>& compositionSpans);

// One frame, with an aside in the parentheses: "frame 1003 (composition frame 2, <aside>)",
// "frame 2 (<aside>)".
std::string NameFrame(const TrackPlan& plan, int64_t compositionFrame, const std::string& aside);

// "frame 1004 is missing (composition frame 3)", "frames 1003 to 1004 are missing (composition
// frames 2 to 3)".
std::string DescribeGap(const TrackPlan& plan, const FrameGap& gap);

}  // namespace tfx
