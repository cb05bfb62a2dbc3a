#pragma once
// `tetrafix track`, stage 3 of 4: the plan run through the core's track loop, the same loop the
// plug-in's Track command runs in the host. The frame source is the decoded PNG sequence; the
// sink keeps each frame's corners in composition space and in layer B's space with the loop's
// verdict on them, and hands the overlays to their own thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/corner_quad.h"
#include "core/detect/subpixel_corners.h"
#include "core/track/track_loop.h"
#include "tools/track/frame_reader.h"
#include "tools/drawing/overlay_writer.h"
#include "tools/track/progress_display.h"
#include "tools/track/track_plan.h"

namespace tfx {

enum class FrameOutcome : uint8_t {
    kNotReached,    // the run stopped before it
    kCanceled,      // Ctrl-C came before it
    kTracked,       // keys
    kNoForeground,  // no pixel reaches the threshold
    kNoCorners,     // foreground, but no four corners
    kUnreadable,    // the file could not be decoded: the host's render came back empty
};

// Why a frame has no keys, as the JSON and the overlays say it; "" for a tracked frame.
const char* SkipReason(FrameOutcome outcome);

// One analysed frame.
struct FrameRecord {
    PlannedFrame planned;
    FrameOutcome outcome = FrameOutcome::kNotReached;
    CornerQuad composition{};  // the nulls' values: UL, UR, LR, LL
    CornerQuad layerB{};       // the pin's values by parameter: Top Left, Top Right, Bottom
                               // Right, Bottom Left
    // How far each corner (composition order) may be off, in layer A pixels: both spaces' corners
    // come from the same frame pixel corners.
    CornerUncertainty uncertainty[kCornerCount]{};
    // Without sub-pixel corners: how far the blur pushes the corners out (PixelLevelBlurPx).
    double pixelLevelBlurPx = 0;
    // The loop's verdict.
    std::vector<SuspectNote> suspect;
    std::vector<InfoNote> info;
    // With sub-pixel corners asked for: the frame kept its pixel-level corners, and why.
    bool pixelLevel = false;
    SubpixelOutcome subpixel = SubpixelOutcome::kRefined;
};

struct TrackRun {
    std::vector<FrameRecord> records;  // one per analysed frame, in order
    TrackLoopResult loop;
    bool started = false;  // the plug-in got as far as its frame loop
    bool canceled = false;
    std::vector<std::string> messages;    // every alert the plug-in would show, in order
    std::vector<std::string> readErrors;  // frames that could not be decoded, each naming its file
    double seconds = 0;                   // wall time of the frame loop
    // Still drawing and writing: finished last, after the keys and the JSON.
    std::unique_ptr<OverlayWriter> overlays;
    size_t overlaysQueued = 0;
    // Overlay names an earlier run left in the folder that could not be removed before this one.
    std::vector<std::string> leftOverlays;
    // Of those, the ones this run did not write over: named on stderr and in the JSON.
    std::vector<std::string> strayOverlays;
};

// The frames with a note of that kind, in composition numbers and order.
std::vector<int64_t> FramesSuspectOf(const TrackRun& run, SuspectKind kind);

// The frames without sub-pixel corners whose blur pushes corners out by more than
// kBlurNoticePx, in composition numbers, and the most it does; said once per run.
struct BlurNotice {
    std::vector<int64_t> frames;
    double mostPx = 0;
};
BlurNotice PixelLevelBlurNotice(const TrackRun& run);
// What the notice says, without the frames.
std::string PixelLevelBlurText(const BlurNotice& notice);

// The run's sink: each finished frame's corners in both spaces, its verdict and its overlay. Open
// for tests, which feed it reports and verdicts of their own.
class TrackSink final : public CornerSink {
public:
    // footage() gives the decoded frame in hand (its pixels are taken for the overlay), or null.
    TrackSink(const TrackPlan& plan, TrackRun& run, std::function<DecodedFrame*()> footage);
    void OnFrame(const FrameReport& report) override;
    void OnVerdict(const FrameVerdict& verdict) override;

private:
    const TrackPlan& plan_;
    TrackRun& run_;
    std::function<DecodedFrame*()> footage_;
    int32_t current_ = -1;  // the frame whose footage is in hand
};

// Runs the plan's frames; Ctrl-C (see interrupts.h) cancels at the next frame.
TrackRun RunTrack(const TrackPlan& plan, ProgressDisplay& progress);

}  // namespace tfx
