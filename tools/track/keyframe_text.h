#pragma once
// After Effects keyframe text ("Adobe After Effects 8.0 Keyframe Data") from a track: one file
// with every block, or one paste-ready file per target.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/track/frame_warnings.h"

namespace tfx {

struct TrackPlan;
struct TrackRun;

// Text goes to `put` in pieces as it is made, so that a long run needs no memory of its size.
using TextPut = std::function<void(std::string_view)>;

// Every block in one file: one per corner null (UL, UR, LR, LL), then one per CC Power Pin
// corner in parameter order. Each block is pasted onto its own property.
void FormatKeyframeData(const TrackPlan& plan, const TrackRun& run, const TextPut& put);

struct KeyframeFile {
    std::string name;  // file name within the keyframes folder
    std::function<void(const TextPut&)> format;
};

// One file per corner null with its position block, and one with the four pin blocks whose
// header gives layer B's size (the pin's values are in its space). Targets without keys get none.
std::vector<KeyframeFile> KeyframeFiles(const TrackPlan& plan, const TrackRun& run);

// Frames of the range, up to the last tracked one, that have no row: a script that takes the
// n-th row for the n-th frame would shift past them. None with a fill.
std::vector<FrameSpan> KeyframeHoles(const TrackPlan& plan, const TrackRun& run);

// Frames whose rows a fill writes without a track of their own: those of the range up to the
// last one reached. None without a fill, or without any track to fill from.
std::vector<FrameSpan> FilledFrames(const TrackPlan& plan, const TrackRun& run);

// Every name KeyframeFiles can give.
std::vector<std::string> KeyframeFileNames();
bool IsKeyframeFileName(const std::string& name);

}  // namespace tfx
