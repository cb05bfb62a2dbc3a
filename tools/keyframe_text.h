#pragma once
// After Effects keyframe text ("Adobe After Effects 8.0 Keyframe Data") from a track: one file
// with every block, or one paste-ready file per target.
#include <string>
#include <vector>

#include "track_session.h"

namespace tfx {

// Every block in one file: one per corner null (UL, UR, LR, LL), then one per CC Power Pin
// corner in parameter order. Each block is pasted onto its own property.
std::string FormatKeyframeData(const TrackScene& scene, const TrackRunResult& result);

struct KeyframeFile {
    std::string name;  // file name within the keyframes folder
    std::string text;
};

// One file per corner null with its position block, and one with the four pin blocks whose
// header gives layer B's size (the pin's values are in its space). Targets without keys get none.
std::vector<KeyframeFile> FormatKeyframeFiles(const TrackScene& scene,
                                              const TrackRunResult& result);

// Every name FormatKeyframeFiles can give.
std::vector<std::string> KeyframeFileNames();
bool IsKeyframeFileName(const std::string& name);

}  // namespace tfx
