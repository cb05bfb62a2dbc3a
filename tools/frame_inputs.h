#pragma once
// Turns command-line paths into the list of frames to read.
#include <string>
#include <vector>

namespace tfx {

// A frame file to read, or a path that could not be used and why.
struct FrameInput {
    std::string path;
    std::string error;
};

// Files are taken as given; a folder gives its *.png files (any letter case) in byte order of
// their names, so zero-padded frame numbers come out in sequence. AppleDouble files ("._name")
// are left out.
std::vector<FrameInput> ExpandFrameInputs(const std::vector<std::string>& paths);

}  // namespace tfx
