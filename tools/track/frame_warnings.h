#pragma once
// Frame lists as the warnings say them. Which frames are suspect is the core judge's word
// (core/track/suspect_judge.h), run by the track loop.
#include <cstdint>
#include <string>
#include <vector>

namespace tfx {

// Frames first to last, both included.
struct FrameSpan {
    int64_t first = 0;
    int64_t last = 0;
};

// Frames in increasing order as runs of consecutive frames.
std::vector<FrameSpan> SpansOf(const std::vector<int64_t>& frames);

// "3, 7-9, 12": frames in increasing order, runs joined.
std::string FrameListText(const std::vector<int64_t>& frames);
std::string FrameSpansText(const std::vector<FrameSpan>& spans);

}  // namespace tfx
