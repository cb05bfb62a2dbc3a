#pragma once
// The track's doubts on the timeline: after the keys, a red point marker at every frame the
// judge doubts, saying why. It goes on the corner null of each corner concerned, on all four for
// a doubt about the whole frame, or on layer B, naming the pin's corners, when no nulls are made.
// Never on layer A, whose own markers are the user's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "ae_sdk.h"
#include "core/corner_quad.h"
#include "core/detect/corner_uncertainty.h"
#include "core/track/suspect.h"
#include "core/track/track_loop.h"
#include "plugin/host/suite_scope.h"

namespace tfx {

// A marker's comment: a line a note, UTF-8; lines that do not fit are left out whole.
inline constexpr size_t kMarkerCommentBytes = 1024;
// The host's label colours are 1 to 16; 1 is red in its default set.
inline constexpr A_long kSuspectMarkerLabel = 1;

// One frame the judge doubts.
struct SuspectFrame {
    A_Time time{0, 1};  // composition time: the nulls' keys are there too
    bool tracked = false;
    CornerUncertainty uncertainty[kCornerCount]{};  // tracked frames, in corner order
    std::vector<SuspectNote> notes;
};

// What the track loop says of each frame, kept for the frames whose verdict holds a note. A
// frame's time and uncertainties wait for its verdict, which may come frames later.
class SuspectFrames {
public:
    void OnFrame(const FrameReport& report);
    // A verdict for a frame never reported has no time to be marked at: it is dropped.
    void OnVerdict(const FrameVerdict& verdict);
    const std::vector<SuspectFrame>& Frames() const noexcept { return frames_; }

private:
    std::map<int32_t, SuspectFrame> waiting_;  // by the loop's frame index
    std::vector<SuspectFrame> frames_;         // in the order their verdicts came
};

// Where the markers go: the four nulls when the run made them, else layer B with its pin.
struct MarkerTargets {
    std::array<AEGP_LayerH, kCornerCount> nulls{};
    bool onNulls = false;
    AEGP_LayerH pinLayer = nullptr;
    int cornerOffset = 0;  // which pin corner each corner drives, for the names on layer B
};

// The marker of a target at a frame: targets 0 to 3 are the nulls by corner, kPinTarget is layer
// B. False, with an empty comment, when no note of the frame concerns the target. Allocates
// nothing.
inline constexpr int kPinTarget = kCornerCount;
bool SuspectMarkerComment(const SuspectFrame& frame, int target, int cornerOffset, int language,
                          char (&comment)[kMarkerCommentBytes]) noexcept;

struct MarkerOutcome {
    int placed = 0;
    int kept = 0;    // the layer already had a marker at that time, which stays as it was
    int failed = 0;  // could not be placed; the keys are not touched
};

// Places every marker the frames call for, in the run's language. Never throws: a refused call,
// a missing suite or memory running out costs markers, not keys, and is counted in `failed`.
MarkerOutcome PlaceSuspectMarkers(SuiteScope& scope, const MarkerTargets& targets,
                                  const std::vector<SuspectFrame>& frames, int language) noexcept;

}  // namespace tfx
