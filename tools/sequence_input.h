#pragma once
// The frames of an image sequence: a folder of PNG files, or a numbered file-name pattern.
#include <string>
#include <vector>

namespace tfx {

// A pattern holds exactly one integer field: %d, %i or %u with an optional 0 flag and width
// (f_%04d.png); %% stands for a percent sign. False with the reason for anything else. The
// pattern is never handed to printf: FormatFramePattern fills the field itself.
bool ParseFramePattern(const std::string& pattern, std::string& error);
std::string FormatFramePattern(const std::string& pattern, long number);

// A folder gives its *.png files in name order; a pattern counts from 0 (or 1 when there is no
// frame 0) up to the first missing number. False with a one-line reason when nothing usable is
// found.
bool ListSequenceFrames(const std::string& source, std::vector<std::string>& paths,
                        std::string& error);

}  // namespace tfx
