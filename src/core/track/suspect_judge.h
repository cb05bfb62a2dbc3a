#pragma once
// The one judge of a track run: which frames deserve a look, and why. The track loop runs it on
// every frame it finishes, so the plug-in's markers and the tool's warnings name the same frames
// for the same reasons. It reads only what the loop already has: the corners and their
// uncertainties, and what the detector saw of the frame's regions and outline. Everything is in
// the frame's own pixel space (layer A's pixels: continuous coordinates, the frame's top-left
// corner at (0, 0)).
//
// A flag means "a corner here may be wrong". Motion a camera makes (shake, stops, reversals,
// whip pans) changes where the card is, not what it is, so nothing here predicts positions: the
// checks read what camera motion leaves alone (the quadrilateral's size, the way its sides point,
// its winding, where the other regions lie around it). What leaves the corners right is said as
// information, not suspect: an outline inside the sides (rounded corners, a feather, a notch, an
// occluder that leaves each side measurable), a corner extrapolated within the tolerance.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/corner_quad.h"
#include "core/track/suspect.h"
#include "core/track/track_loop.h"

namespace tfx {

// The rules' tolerances, each next to what it measures.
//
// border: a corner at or beyond the frame's edge (figure: how far beyond, 0 on it). The fit lies
// about a pixel outside the shape, so a shape touching the border is caught.
inline constexpr double kBorderMargin = 0.0;
// degenerate (figure: the area in square pixels, or the width across for a thin bar): under one
// square pixel, under this fraction of the longest side squared, crossing sides, or narrower
// across than kThinAcrossPx (a 1-3 px bar, whose corners cannot be told apart). A degenerate
// frame gets no other flag but border, and is no reference for the next frame's jump.
inline constexpr double kMinArea = 1.0;
inline constexpr double kSliverAreaFraction = 0.01;
inline constexpr double kThinAcrossPx = 6.0;
// jump (figure: the farthest any corner moved since the reference, the last tracked frame that
// was not degenerate), for any of:
// - the corners' names swapped: the sides turned by more than this on the whole (a name passed
//   on to the next corner turns them by about 90 degrees; a camera rolls a few degrees a frame),
//   or the winding reversed;
inline constexpr double kRenamedDegrees = 45.0;
// - both of the quadrilateral's dimensions (the mean lengths of its opposite sides) changed by
//   more than this factor (a zoom changes them by a fraction a frame; the blur of a whip pan or a
//   card turning away changes one of them);
inline constexpr double kSizeJumpRatio = 2.0;
// - the other large regions around the tracked one moved, relative to it, by more than this
//   fraction of the square root of its pixel count, as many as before (camera motion moves them
//   all alike).
inline constexpr double kArrangementFraction = 0.5;
// second_region (figure: its share of the tracked pixels): another region, not part of the
// traced shape and with its centre outside the quadrilateral, of at least this share.
inline constexpr double kSecondRegionFraction = 0.25;
// outline (figure: pixels): a stretch of the outline outside the quadrilateral (the detector's
// outlineOutside); the shape fitted as its hull's rectangle for want of four sides; or a side
// whose median distance to the outline along it exceeds the detector's kOutlineTolerance
// (outlineSideOffset: a side fitted to a tab, or spanning a blob beside the card), unless the
// refinement measured every side on its own edge with each corner within the tolerance. An
// outline inside sides that follow it for the most part (rounded corners, a feather, a notch),
// or inside sides so measured (an occluder over most of a side), is the information
// kOutlineInside.
// uncertain (figure: the worst excess in pixels): a corner whose uncertainty less the mode's
// known bias (px - biasPx; biasPx is 0 for sub-pixel corners) exceeds the run's tolerance
// (TrackLoopSettings::suspectTolerance, 1 px by default). A corner extrapolated or measured in
// part within the tolerance is the information kPartlyMeasured.
// empty (figure 0): a frame without foreground (no pixel reaching the threshold, or no pixels at
// all) after a tracked frame waits; the next tracked frame makes it empty, the end of the run
// leaves it unflagged (the shape has gone). Inactive frames and frames without corners neither
// wait nor end the wait.
//
// With pixel-level corners, how far the blur pushes corners out is the mode's known bias, not a
// suspect; a run says once when it reaches beyond this (see PixelLevelBlurPx).
inline constexpr double kBlurNoticePx = 1.0;

// The pixel-level blur reach of a tracked frame run without sub-pixel corners: its corners'
// largest blurPx; 0 for any other frame.
double PixelLevelBlurPx(const FrameReport& report);

class SuspectJudge {
public:
    explicit SuspectJudge(double tolerance = 1.0);
    // Appends the verdicts this frame settles: those waiting on it first, then its own unless it
    // waits itself. Frames come in the loop's order.
    void Judge(const FrameReport& report, std::vector<FrameVerdict>& settled);
    // Appends the verdicts still waiting, as they stand: the end of the run leaves no tracked
    // frame after them.
    void Finish(std::vector<FrameVerdict>& settled);

private:
    // What the next frame's jump check compares with.
    struct Reference {
        int32_t index = 0;
        CornerQuad quad{};
        double signedArea = 0.0;
        double wide = 0.0;            // mean length of the top and bottom sides
        double tall = 0.0;            // of the left and right sides
        std::vector<Point2d> others;  // large other regions, from the traced shape's centre
    };

    void JudgeTracked(const FrameReport& report, FrameVerdict& verdict);
    static Reference ReferenceOf(const FrameReport& report, double tracedPixels,
                                 const Point2d& tracedCentre);
    static void NoteJump(const Reference& ref, const Reference& now, double tracedPixels,
                         bool regionsKnown, std::vector<SuspectNote>& out);

    double tolerance_;
    std::optional<Reference> reference_;
    bool trackedBefore_ = false;
    int32_t lastTracked_ = 0;
    std::vector<FrameVerdict> waiting_;
};

}  // namespace tfx
