#pragma once
// `tetrafix track`, stage 2 of 4: the options checked against the file system and turned into the
// host scene the plug-in would run in. The composition is the frames' size, one frame per number
// at the options' rate; layer A is the footage at identity (composition space is the frames' pixel
// space); layer B, the pin layer, is centred in it. Every frame's header and every output are
// checked here, before anything is decoded or written.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/time/rational_time.h"
#include "core/track/matrix.h"
#include "tools/io/frame_buffer.h"
#include "tools/io/sequence_input.h"
#include "tools/track/track_options.h"

namespace tfx {

// Layer B, the one that receives the CC Power Pin.
struct PinLayer {
    bool present = false;
    int32_t width = 0;
    int32_t height = 0;
    std::string file;  // "" for a white solid
    bool fileHasAlpha = true;
};

// One frame the run analyses.
struct PlannedFrame {
    int64_t frame = 0;  // composition frame
    int file = -1;      // index into the sequence's files; -1 where no file carries the number
};

struct TrackPlan {
    TrackOptions options;
    FrameSequence sequence;  // the files there are, and the gaps between their numbers
    int32_t width = 0;       // the composition: the frames' size
    int32_t height = 0;
    int64_t compFrames = 0;  // frames in the composition: the span of the numbers
    RationalTime frameDuration{1, 30};
    double fps = 30;  // as the frame duration gives it

    // The analysis range, in composition frames.
    int64_t rangeFirst = 0;
    int64_t rangeCount = 0;
    bool staticValues = false;  // the current frame only: values, not keys

    PinLayer pin;
    // SwapAB with a layer B: layer A, the one analysed, is the pin layer and the footage is B.
    bool swapped = false;
    FrameBuffer layerAPicture;  // with swapped: what the host renders of the pin layer
    int32_t layerBWidth = 0;    // B's size, the space of the pin's values
    int32_t layerBHeight = 0;
    Matrix4 aToComp{};
    Matrix4 compToB{};
    bool nulls = true;        // CreateCornerNulls
    bool pinApplied = false;  // a layer B takes the CC Power Pin
    int cornerOffset = 0;     // quarter turns of the pin's corner assignment

    // What the plug-in analyses, in order; empty when there is nothing to output.
    std::vector<PlannedFrame> analysed;
    // Frames of the range without a file: rendered, they would hold no foreground.
    bool gapInRange = false;

    int64_t FrameOfFile(size_t file) const;
};

enum class PlanOutcome {
    kReady,
    kUsage,
    kUnusable,
    kCanceled,  // progress said stop (Ctrl-C) while the frames were checked
};

// Lists and checks the frames (each header once; progress(done, total) before each, false
// stops), the pin layer and the outputs. `notes` receives lines worth saying that stop nothing.
PlanOutcome MakeTrackPlan(const TrackOptions& options, TrackPlan& plan,
                          std::vector<std::string>& notes, std::string& error,
                          const std::function<bool(int done, int total)>& progress);

}  // namespace tfx
