#pragma once
// Frames whose track deserves a look. The detector answers for one region per frame and never
// says how sure it is; these checks, made on the corners and on the frame's own alpha, point the
// user at the frames to inspect instead of every overlay.
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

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

enum class SuspectKind { kBorder, kJump, kDegenerate, kSecondRegion };
inline constexpr SuspectKind kSuspectKinds[] = {
    SuspectKind::kBorder, SuspectKind::kJump, SuspectKind::kDegenerate, SuspectKind::kSecondRegion};

// JSON key: "border", "jump", "degenerate", "second_region".
const char* SuspectKindKey(SuspectKind kind);
// What the kind means, for the summary line on stderr.
const char* SuspectKindMeaning(SuspectKind kind);

struct SuspectNote {
    SuspectKind kind;
    std::string reason;  // one line, plain ASCII
};

// Corners UL, UR, LR, LL in the frame's pixel space.
using FrameQuad = std::array<std::array<double, 2>, 4>;

struct SuspectInput {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::optional<FrameQuad>> quads;         // per frame; none where untracked
    std::vector<std::vector<ForegroundRegion>> regions;  // per frame; empty when not known
};

// Judges frames one at a time in increasing order, as their tracks become known, so that
// overlays drawn during the run can show the verdict; a jump is measured from the last tracked
// frame judged before.
class SuspectJudge {
public:
    SuspectJudge(int32_t width, int32_t height);
    // What looks wrong with the frame's track, in the order of SuspectKind; nothing when the
    // frame has no quad. regions: empty when not known.
    std::vector<SuspectNote> Judge(int frame, const std::optional<FrameQuad>& quad,
                                   const std::vector<ForegroundRegion>& regions);

private:
    int32_t width_;
    int32_t height_;
    std::optional<FrameQuad> last_;
    int lastFrame_ = -1;
};

// Per frame, what looks wrong with its track, in the order of SuspectKind.
std::vector<std::vector<SuspectNote>> FindSuspectFrames(const SuspectInput& input);

// "3, 7-9, 12": frames of a list in increasing order, runs joined.
std::string FrameListText(const std::vector<int>& frames);

// One line per kind that occurs: "<name>: warning: <meaning> in frames 3, 7-9". Returns how many
// frames have at least one note.
int PrintSuspectSummary(const std::vector<std::vector<SuspectNote>>& notes, std::FILE* err,
                        const char* name);

}  // namespace tfx
