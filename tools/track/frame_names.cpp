/*
 * Turns composition frame numbers into the text shown to the user. When the plan's sequence is
 * numbered, its first file number is added as an offset, and the composition numbering follows in
 * parentheses whenever that offset is nonzero. Every function here takes its offset from Offset,
 * so one message never mixes the two numberings. DescribeGap goes the other way: its gap holds
 * file numbers, and it subtracts the offset.
 */
#include "tools/track/frame_names.h"

#include "tools/track/track_plan.h"

namespace tfx {
namespace {

// An unnumbered sequence has offset 0, so file and composition numbers coincide; with firstNumber
// 1001, composition frame 6 reads as 1007.
int64_t Offset(const TrackPlan& plan) {
    return plan.sequence.numbered ? plan.sequence.firstNumber : 0;
}

// "3, 5-7"; a span that reaches below zero reads "-5 to -3".
std::string SpansText(const std::vector<FrameSpan>& spans, int64_t offset) {
    std::string text;
    for (const FrameSpan& span : spans) {
        if (!text.empty()) text += ", ";
        const int64_t first = span.first + offset;
        const int64_t last = span.last + offset;
        text += std::to_string(first);
        // A hyphen would be unclear next to a negative number, so a span whose first frame is
        // below zero uses " to ": -5..-3 gives "-5 to -3", while 5..7 gives "5-7".
        if (last != first) text += (first < 0 ? " to " : "-") + std::to_string(last);
    }
    return text;
}

}  // namespace

int64_t FileNumberOf(const TrackPlan& plan, int64_t compositionFrame) {
    return compositionFrame + Offset(plan);
}

std::string NameFrames(const TrackPlan& plan, const std::vector<FrameSpan>& compositionSpans) {
    // The singular noun is used only for one single-frame span; an empty list takes the plural.
    const bool one =
        compositionSpans.size() == 1 && compositionSpans[0].first == compositionSpans[0].last;
    const std::string noun = one ? "frame " : "frames ";
    const int64_t offset = Offset(plan);
    std::string text = noun + SpansText(compositionSpans, offset);
    // The second SpansText call uses offset 0, so the parenthesised numbers are composition
    // frames.
    if (offset != 0) text += " (composition " + noun + SpansText(compositionSpans, 0) + ")";
    return text;
}

std::string NameFrames(const TrackPlan& plan, const std::vector<int64_t>& compositionFrames) {
    return NameFrames(plan, SpansOf(compositionFrames));
}

std::string NameFrame(const TrackPlan& plan, int64_t compositionFrame, const std::string& aside) {
    const int64_t offset = Offset(plan);
    std::string text = "frame " + std::to_string(compositionFrame + offset) + " (";
    if (offset != 0) text += "composition frame " + std::to_string(compositionFrame) + ", ";
    return text + aside + ")";
}

std::string DescribeGap(const TrackPlan& plan, const FrameGap& gap) {
    std::string text = DescribeGap(gap);
    const int64_t offset = Offset(plan);
    if (offset == 0) return text;
    // Gap bounds are file numbers: 1004 - 1001 gives composition frame 3.
    const int64_t first = gap.first - offset;
    const int64_t last = gap.last - offset;
    return text + (first == last ? " (composition frame " + std::to_string(first) + ")"
                                 : " (composition frames " + std::to_string(first) + " to " +
                                       std::to_string(last) + ")");
}

}  // namespace tfx
