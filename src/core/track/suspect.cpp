/*
 * Maps each suspect kind and info kind to its JSON key and to a one-line meaning for summaries.
 * Each switch covers every enumerator, so the empty string after it is returned only for a value
 * outside the enum.
 */
#include "core/track/suspect.h"

namespace tfx {

// One lowercase key per kind, with underscores between words, matching the list in the header.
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

// Each meaning is a phrase that completes a summary line, so it starts lowercase and has no full
// stop.
const char* SuspectKindMeaning(SuspectKind kind) {
    switch (kind) {
        case SuspectKind::kBorder:
            return "a corner on or outside the frame's border (the shape is leaving the frame)";
        case SuspectKind::kJump:
            return "the track changed what it follows: another region taken or the corners' names "
                   "swapped";
        case SuspectKind::kDegenerate:
            return "the quadrilateral is a thin bar, has (near) zero area or crossing sides";
        case SuspectKind::kSecondRegion:
            return "a second foreground region at least a quarter of the tracked one's size";
        case SuspectKind::kEmpty:
            return "a frame without foreground between tracked frames (a dropped render?)";
        case SuspectKind::kOutline:
            return "part of the alpha's outline lies outside the fitted quadrilateral, or the "
                   "shape has no four sides";
        case SuspectKind::kUncertain:
            return "a corner may be further off than the tolerance";
    }
    return "";
}

// The same mapping for the two info kinds, whose notes leave the frame's corners trusted.
const char* InfoKindKey(InfoKind kind) {
    switch (kind) {
        case InfoKind::kOutlineInside:
            return "outline_inside";
        case InfoKind::kPartlyMeasured:
            return "partly_measured";
    }
    return "";
}

}  // namespace tfx
