#pragma once
// What a track's judge says of a frame whose corners deserve a look, in terms both adapters use:
// the tool's JSON, stderr and overlays, and the plug-in's layer markers.
#include <cstdint>
#include <string>
#include <vector>

namespace tfx {

// A corner whose uncertainty exceeds this many pixels makes its frame suspect, unless a run
// says otherwise (`tetrafix track --suspect-tolerance`).
inline constexpr double kDefaultSuspectTolerance = 1.0;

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
    // The kind's own figure (see SuspectJudge): pixels off, beyond the border or jumped; a share
    // of the tracked region; square pixels of area.
    double figure = 0.0;
    std::string reason;  // one line, plain ASCII English
};

// What the judge noticed of a frame that leaves its corners trustworthy: said, not suspect.
enum class InfoKind : uint8_t {
    kOutlineInside,   // the outline strays inside the sides: rounded corners, a feather, a notch
    kPartlyMeasured,  // a corner extrapolated or a side measured in part, still within tolerance
};
inline constexpr InfoKind kInfoKinds[] = {InfoKind::kOutlineInside, InfoKind::kPartlyMeasured};

// JSON key: "outline_inside", "partly_measured".
const char* InfoKindKey(InfoKind kind);

struct InfoNote {
    InfoKind kind = InfoKind::kOutlineInside;
    uint8_t corners = 0;  // as SuspectNote's
    double figure = 0.0;  // pixels: how far inside, how far extrapolated
    std::string reason;   // one line, plain ASCII English
};

// The judge's word on one frame of the loop; every frame the loop finished gets exactly one.
struct FrameVerdict {
    int32_t index = 0;               // the loop's frame index
    std::vector<SuspectNote> notes;  // in the order of SuspectKind; empty: nothing to doubt
    std::vector<InfoNote> info;      // in the order of InfoKind
};

}  // namespace tfx
