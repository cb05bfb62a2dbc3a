#pragma once
// `tetrafix track`, stage 1 of 4: the command line as typed values (options -> plan -> run ->
// outputs). Nothing here touches a file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings_table.h"
#include "core/text/message_table.h"
#include "core/track/suspect.h"
#include "tools/io/sequence_input.h"

namespace tfx {

// Rows of the keyframe text for frames without a track: none (the host interpolates over the
// hole), the last tracked values, or values interpolated between the tracked neighbours.
enum class FillMode { kNone, kHold, kLinear };

// "--fill hold", "--fill linear"; "" for none.
const char* FillOption(FillMode fill);

struct TrackOptions {
    std::string source;  // a folder, or a pattern such as frames/f_%04d.png
    long start = kNoStart;
    std::string keyframes;  // "" none, "-" standard output, a file, or a folder (DIR/)
    std::string json;       // "" none, "-" standard output, or a file
    std::string overlay;    // "" none, or a folder
    std::string pinLayer;   // "" none, a size such as 1920x1080, or a PNG file
    double fps = 30;
    int language = kLanguageEnglish;
    bool strict = false;
    FillMode fill = FillMode::kNone;
    // A corner that may be further off than this many pixels makes its frame suspect.
    double suspectTolerance = kDefaultSuspectTolerance;
    // Every setting as the plug-in would use it: clamped as it clamps a stored value.
    TrackSettings settings;
    // For tests: acts as Ctrl-C once this many frames have been started; 0 never.
    long cancelAfter = 0;
    // For tests: acts as Ctrl-C once this many frames' headers have been checked; 0 never.
    long cancelCheckAfter = 0;

    int32_t Setting(SettingIndex index) const { return SettingValue(settings, index); }
};

// False with a one-line reason for a command line that is wrong. `notes` receives a line for
// each setting given out of range and clamped.
bool ParseTrackOptions(const std::vector<std::string>& args, TrackOptions& options,
                       std::vector<std::string>& notes, std::string& error);

// The help text: every option, each setting's range and default, the limits of frames and
// numbers.
std::string TrackUsage();

}  // namespace tfx
