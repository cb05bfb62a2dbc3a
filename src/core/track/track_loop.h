#pragma once
// One track run without a host: frames come from a source, each is detected, its corners are kept
// on the same physical corners from frame to frame, and every frame's outcome goes to a sink.
// Progress and cancel go through a small interface. The plug-in's Track command (frames rendered
// by the host, keys written into its streams) and `tetrafix track` (decoded PNG files in; keyframe
// text, JSON and overlays out) are the two adapters around it.
#include <cstdint>

#include "core/corner_quad.h"
#include "core/detect/corner_uncertainty.h"
#include "core/detect/detector.h"
#include "core/detect/subpixel_corners.h"
#include "core/settings_table.h"
#include "core/time/frame_range.h"
#include "core/track/suspect.h"

namespace tfx {

// The settings the loop itself reads; the adapters read the rest.
struct TrackLoopSettings {
    int32_t targetShape = kSettingSpecs[kTargetShapeSetting].defaultValue;
    int32_t alphaThreshold = kSettingSpecs[kAlphaThresholdSetting].defaultValue;
    int32_t trackingMode = kSettingSpecs[kTrackingModeSetting].defaultValue;
    bool subpixelCorners = kSettingSpecs[kSubpixelCornersSetting].defaultValue != 0;
    double suspectTolerance = kDefaultSuspectTolerance;
};

// What the loop reads of a run's settings: the plug-in, `tetrafix track` and `tetrafix detect`
// all derive theirs here.
TrackLoopSettings LoopSettingsFrom(const TrackSettings& settings,
                                   double suspectTolerance = kDefaultSuspectTolerance);

// A frame as the detector reads it: 4 bytes a pixel, alpha in byte 0, rows rowBytes apart
// (0: packed). The memory belongs to the source and stays valid until its Release.
struct FrameView {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
};

enum class FetchStatus : uint8_t {
    kFrame,     // view holds the frame
    kInactive,  // nothing is to be analysed at this time (a layer is not active there)
    kEmpty,     // the frame came back without pixels: an empty render, an unreadable file
    kFailed,    // the source cannot go on: the run stops here with `error`
};

struct FrameFetch {
    FetchStatus status = FetchStatus::kEmpty;
    FrameView view;
    int32_t error = 0;  // with kFailed, the source's own error code
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual FrameFetch Fetch(int32_t index, const RationalTime& time) = 0;
    // Gives back the frame fetched last, whatever its status; called once per Fetch. A non-zero
    // error is kept as the run's result while the run goes on.
    virtual int32_t Release() = 0;
};

enum class FrameStatus : uint8_t {
    kTracked,       // corners found and passed on
    kInactive,      // the source had nothing to analyse
    kEmpty,         // the frame came back without pixels
    kNoForeground,  // no pixel reaches the threshold
    kNoCorners,     // foreground, but no four corners
};

// One frame's outcome, as the sink receives it.
struct FrameReport {
    int32_t index = 0;
    RationalTime time;
    FrameStatus status = FrameStatus::kEmpty;
    // The frame's size in pixels when it came with pixels; 0 otherwise.
    int32_t width = 0;
    int32_t height = 0;
    // kTracked: UL, UR, LR, LL after corner continuity, in the frame's pixel coordinates.
    CornerQuad corners{};
    // Frames that reached the detector: what it saw.
    DetectorDiagnostics detection;
    // kTracked with sub-pixel corners asked for: whether the corners were refined, else why not.
    bool subpixelTried = false;
    SubpixelOutcome subpixel = SubpixelOutcome::kRefined;
    // kTracked: how far each corner (same order as corners) may be from the true one.
    CornerUncertainty uncertainty[kCornerCount]{};
};

class CornerSink {
public:
    virtual ~CornerSink() = default;
    // Every frame the loop finished, in order, before the source's Release of it.
    virtual void OnFrame(const FrameReport& report) = 0;
    // The judge's verdict (core/track/suspect_judge.h) on a frame already reported, once per
    // frame. Mostly right after its OnFrame, still before the source's Release of it. A frame
    // without foreground after a tracked one waits: its verdict comes right before the next
    // tracked frame's, or, when the run ends first (finished, canceled, the source failed, a
    // frame too large), before RunTrackLoop returns, after every other verdict. An exception out
    // of the source, sink or progress loses the waiting verdicts with the run.
    virtual void OnVerdict(const FrameVerdict&) {}
};

class TrackProgress {
public:
    virtual ~TrackProgress() = default;
    // Before frame `done` (1 .. total) is fetched; false cancels the run there.
    virtual bool Update(int32_t done, int32_t total) = 0;
};

enum class LoopEnd : uint8_t {
    kFinished,
    kCanceled,      // TrackProgress said so before frame `stopIndex`
    kSourceFailed,  // Fetch gave kFailed at frame `stopIndex`; `error` is its code
    kTooLarge,      // the frame at `stopIndex` has more pixels than the detector takes
};

struct TrackLoopResult {
    LoopEnd end = LoopEnd::kFinished;
    int32_t stopIndex = 0;  // the first frame not finished; count when the run finished
    int32_t error = 0;      // kSourceFailed: the source's code; otherwise the last refused Release
    // Frames by outcome.
    int32_t tracked = 0;
    int32_t inactive = 0;
    int32_t empty = 0;
    int32_t noForeground = 0;
    int32_t noCorners = 0;
};

// Runs frames 0 .. range.count - 1 in order. Exceptions of the source, sink or progress pass
// through unchanged, as does std::bad_alloc from the judge's notes; the loop holds nothing that
// needs releasing.
TrackLoopResult RunTrackLoop(const TrackLoopSettings& settings, const FrameRange& range,
                             FrameSource& source, CornerSink& sink, TrackProgress& progress);

}  // namespace tfx
