#pragma once
// One run of the plug-in's Track command on an image sequence, inside the simulated host: the
// plug-in starts through its entry point, reads its settings from the host's preferences and runs
// from its command hook, exactly as in After Effects. Nothing of the plug-in is bypassed.
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frame_buffer.h"

namespace tfx {

// The composition is the frames' size, one layer frame per composition frame, identity layer
// transforms: composition space is layer A's pixel space.
struct TrackScene {
    // One per composition frame, checked beforehand (headers: all of one size); "" where no
    // file carries the frame's number.
    std::vector<std::string> framePaths;
    int32_t width = 0;
    int32_t height = 0;
    double fps = 30;
    // Layer B, selected second; none when both sizes are 0.
    int32_t pinWidth = 0;
    int32_t pinHeight = 0;
    FrameBuffer pinImage;  // empty: a white solid of pinWidth x pinHeight
    // Preference keys of "Settings_Tetrafix" and their text values, written before start-up.
    std::vector<std::pair<std::string, std::string>> prefs;
    // As the plug-in will clamp them; only to explain skipped frames.
    int32_t alphaThreshold = 16;
    int32_t analyzeRange = 0;
    bool swapAB = false;
};

// Values of one output property by frame.
struct CornerSeries {
    std::string name;     // "Corner_UL" ... or "Top Left" ...
    int paramNumber = 0;  // the effect parameter's number, the input layer being #1; 0 for a null
    std::map<int, std::array<double, 2>> values;
};

struct TrackRunResult {
    int frameCount = 0;
    bool nullsMade = false;
    std::array<CornerSeries, 4> nulls;  // UL, UR, LR, LL; composition space
    bool pinApplied = false;
    std::array<CornerSeries, 4> pin;  // Top Left, Top Right, Bottom Right, Bottom Left; B space
    // With the current-frame range the plug-in sets static values instead of keys; they are
    // reported as one value at the current frame.
    bool staticValues = false;
    int currentFrame = 0;
    std::vector<std::string> messages;  // every alert the plug-in showed, in order
    std::vector<std::string> skipped;   // per frame: empty when tracked, else why not
    bool canceled = false;
    int progressUpdates = 0;
    int trackedFrames = 0;
    double seconds = 0;  // wall time of the command
    // Frames that could not be read during the run, each naming its file: the host's render of
    // such a frame came back empty, so it has no keys.
    std::vector<std::string> readErrors;
    bool started = false;
};

struct TrackHooks {
    std::function<void(int done, int total)> onProgress;
    // Each frame as it is decoded for the plug-in, for checks of the tool's own: called on the
    // reader's thread, in order, with the pixels in straight R, G, B, A. What it stores for a
    // frame is visible to the main thread from the frame's onFrameDone on, and after the run.
    std::function<void(int index, const FrameBuffer& rgba)> onFrameDecoded;
    // Read at every progress update; once set, the host's dialog reports Cancel.
    const std::atomic<bool>* cancelRequested = nullptr;
    // Once for every frame, in order, as soon as its outcome is known: during the run from the
    // keys the plug-in has added so far, afterwards from the finished result. picture is the
    // frame in the host's layout (transparent where it could not be read).
    std::function<void(int frame, FrameBuffer picture, const TrackRunResult& sofar)> onFrameDone;
};

TrackRunResult RunTrackSession(const TrackScene& scene, const TrackHooks& hooks);

}  // namespace tfx
