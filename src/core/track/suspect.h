#pragma once
// What a track's judge says of a frame whose corners deserve a look, in terms both adapters use:
// the tool's JSON, stderr and overlays, and the plug-in's layer markers.
#include <cstdint>
#include <string>
#include <vector>

namespace tfx {

enum class SuspectKind : uint8_t {
    kBorder,
    kJump,
    kDegenerate,
    kSecondRegion,
    kEmpty,
    kOutline,
    kUncertain,
};
inline constexpr SuspectKind kSuspectKinds[] = {
    SuspectKind::kBorder,       SuspectKind::kJump,  SuspectKind::kDegenerate,
    SuspectKind::kSecondRegion, SuspectKind::kEmpty, SuspectKind::kOutline,
    SuspectKind::kUncertain};

// JSON key: "border", "jump", "degenerate", "second_region", "empty", "outline", "uncertain".
const char* SuspectKindKey(SuspectKind kind);
// What the kind means, for a summary line.
const char* SuspectKindMeaning(SuspectKind kind);

struct SuspectNote {
    SuspectKind kind = SuspectKind::kBorder;
    // Bit k: corner k (UL, UR, LR, LL) is concerned; 0: the frame as a whole.
    uint8_t corners = 0;
    // The kind's own figure: pixels off or jumped, a share of the tracked region.
    double figure = 0.0;
    std::string reason;  // one line, plain ASCII English
};

// The judge's word on one frame of the loop; every frame the loop finished gets exactly one.
struct FrameVerdict {
    int32_t index = 0;               // the loop's frame index
    std::vector<SuspectNote> notes;  // in the order of SuspectKind; empty: nothing to doubt
};

}  // namespace tfx
