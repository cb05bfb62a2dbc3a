#pragma once
// Frames whose track deserves a look. The detector answers for one region per frame and never
// says how sure it is; these checks, made on the corners, on the frame's own alpha and on what the
// detector saw, point the user at the frames to inspect instead of every overlay.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/corner_quad.h"
#include "core/track/suspect.h"
#include "frame_buffer.h"

namespace tfx {

// An 8-connected set of pixels whose alpha reaches the threshold; bounds inclusive, in pixels.
struct ForegroundRegion {
    uint64_t pixels = 0;
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;
};

// A frame with more runs of foreground than this is noise, not shapes: it gets no regions, which
// keeps the memory of the check near 100 MB whatever the frame.
inline constexpr size_t kMaxForegroundRuns = size_t{1} << 21;

// The largest regions of a frame, largest first, at most `limit`; none for a frame of noise (see
// kMaxForegroundRuns). Alpha is byte `alphaByte` of each pixel: 0 in the host's layout, 3 in
// straight RGBA.
std::vector<ForegroundRegion> FindForegroundRegions(const FrameBuffer& frame, int32_t threshold,
                                                    size_t limit = 16, size_t alphaByte = 0);

// Every pixel's alpha is 0 (host layout).
bool IsFullyTransparent(const FrameBuffer& frame);

// The rules' tolerances, each next to what it measures.
// border: a corner at or beyond the frame's edge (the fit lies about a pixel outside the shape,
// so a shape touching the border, or one pixel from it, is caught).
inline constexpr double kBorderMargin = 0.0;
// jump: a corner farther than this fraction of the last quadrilateral's shortest side from where
// the last two tracked frames' motion puts it...
inline constexpr double kJumpSideFraction = 0.1;
// ...or, with one tracked frame to go by (no motion known yet), from where it was.
inline constexpr double kFirstStepSideFraction = 0.5;
// degenerate: under one square pixel, or under this fraction of the longest side squared.
inline constexpr double kMinArea = 1.0;
inline constexpr double kSliverAreaFraction = 0.01;
// second_region: another region of at least this fraction of the tracked one's pixels.
inline constexpr double kSecondRegionFraction = 0.25;

// What the judge is told of one frame.
struct JudgedFrame {
    int64_t frame = 0;  // composition frame; frames come in increasing order
    size_t slot = 0;    // the caller's own index, handed back with the verdict
    // The tracked corners in composition space (which is the frame's pixel space); none when
    // the frame has no track.
    std::optional<CornerQuad> quad;
    // The frame's foreground regions; empty when not known.
    std::vector<ForegroundRegion> regions;
    // The frame holds no pixel with any alpha: a dropped render, unless the shape has gone.
    bool transparent = false;
    // The detector found the alpha's outline far from the sides it fitted.
    bool outlineDisagrees = false;
    double outlineGap = 0.0;
};

struct JudgedVerdict {
    int64_t frame = 0;
    size_t slot = 0;
    std::vector<SuspectNote> notes;  // in the order of SuspectKind; empty: nothing to doubt
};

// Judges frames one at a time as their tracks become known, so that overlays drawn during the
// run can show the verdict. Each frame gets exactly one verdict. A transparent frame after a
// tracked one waits for the next tracked frame, which makes it `empty`, or for Finish.
class SuspectJudge {
public:
    SuspectJudge(int32_t width, int32_t height);
    // The verdicts this frame settles: the waiting transparent frames first, then its own unless
    // it waits itself.
    std::vector<JudgedVerdict> Judge(const JudgedFrame& frame);
    // The verdicts still waiting: transparent frames at the end, which are not dropped renders.
    std::vector<JudgedVerdict> Finish();

private:
    void JudgeTrack(const CornerQuad& q, int64_t frame,
                    const std::vector<ForegroundRegion>& regions, std::vector<SuspectNote>& notes);

    int32_t width_;
    int32_t height_;
    // The last tracked frame and the one before it, whose motion predicts the next.
    std::optional<CornerQuad> last_;
    int64_t lastFrame_ = 0;
    std::optional<CornerQuad> previous_;
    int64_t previousFrame_ = 0;
    std::vector<JudgedVerdict> waiting_;
};

// Frames first to last, both included.
struct FrameSpan {
    int64_t first = 0;
    int64_t last = 0;
};

// "3, 7-9, 12": frames in increasing order, runs joined.
std::string FrameListText(const std::vector<int64_t>& frames);
std::string FrameSpansText(const std::vector<FrameSpan>& spans);

}  // namespace tfx
