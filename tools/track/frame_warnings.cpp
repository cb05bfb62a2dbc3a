/*
 * Groups frame numbers into runs of consecutive frames and prints them as "3, 7-9, 12".
 */
#include "tools/track/frame_warnings.h"

namespace tfx {

std::vector<FrameSpan> SpansOf(const std::vector<int64_t>& frames) {
    std::vector<FrameSpan> spans;
    for (int64_t frame : frames) {
        // A frame joins the last span only when it is exactly one past it; a repeated 3 after 3
        // starts a new span 3-3.
        if (!spans.empty() && spans.back().last + 1 == frame) {
            spans.back().last = frame;
        } else {
            spans.push_back({frame, frame});
        }
    }
    return spans;
}

std::string FrameListText(const std::vector<int64_t>& frames) {
    return FrameSpansText(SpansOf(frames));
}

std::string FrameSpansText(const std::vector<FrameSpan>& spans) {
    std::string text;
    for (const FrameSpan& span : spans) {
        text += (text.empty() ? "" : ", ") + std::to_string(span.first);
        // A one-frame span prints a single number.
        if (span.last > span.first) text += "-" + std::to_string(span.last);
    }
    return text;
}

}  // namespace tfx
