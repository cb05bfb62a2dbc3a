#include "core/track/suspect.h"

namespace tfx {

const char* SuspectKindKey(SuspectKind kind) {
    switch (kind) {
        case SuspectKind::kBorder:
            return "border";
        case SuspectKind::kJump:
            return "jump";
        case SuspectKind::kDegenerate:
            return "degenerate";
        case SuspectKind::kSecondRegion:
            return "second_region";
        case SuspectKind::kEmpty:
            return "empty";
        case SuspectKind::kOutline:
            return "outline";
        case SuspectKind::kUncertain:
            return "uncertain";
    }
    return "";
}

const char* SuspectKindMeaning(SuspectKind kind) {
    switch (kind) {
        case SuspectKind::kBorder:
            return "a corner on or outside the frame's border (the shape is leaving the frame)";
        case SuspectKind::kJump:
            return "a corner jumped away from where the frames before put it (another region "
                   "taken or corners swapped?)";
        case SuspectKind::kDegenerate:
            return "the quadrilateral has (near) zero area or crossing sides";
        case SuspectKind::kSecondRegion:
            return "a second foreground region at least a quarter of the tracked one's size";
        case SuspectKind::kEmpty:
            return "a fully transparent frame between tracked frames (a dropped render?)";
        case SuspectKind::kOutline:
            return "the alpha's outline strays from the fitted quadrilateral (not four straight "
                   "sides?)";
        case SuspectKind::kUncertain:
            return "a corner may be further off than the tolerance";
    }
    return "";
}

}  // namespace tfx
