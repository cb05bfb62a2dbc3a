#pragma once
// The frames of an image sequence: a folder of PNG files, or a numbered file-name pattern. A
// frame's number comes from its file name, so a missing file leaves a gap instead of moving the
// frames after it.
#include <string>
#include <vector>

namespace tfx {

// A pattern holds exactly one integer field: %d, %i or %u with an optional 0 flag and width
// (f_%04d.png); %% stands for a percent sign. False with the reason for anything else. The
// pattern is never handed to printf: FormatFramePattern fills the field itself.
bool ParseFramePattern(const std::string& pattern, std::string& error);
std::string FormatFramePattern(const std::string& pattern, long number);

struct SequenceFrame {
    long number = 0;   // from the file name; the place in name order when names carry none
    std::string path;  // empty: no file carries this number
};

struct FrameGap {
    long first = 0;
    long last = 0;
};

struct FrameSequence {
    std::vector<SequenceFrame> frames;  // one per composition frame, gaps included
    std::vector<FrameGap> gaps;
    bool numbered = false;
};

constexpr long kNoStart = -1;

// A folder whose PNG names all carry a number (the last run of digits) gives them in numeric
// order from the first number, or from start, to the last, with gaps where numbers are missing;
// names without a number come in byte order. A pattern does the same with the files that match
// it. False with a one-line reason when nothing usable is found or numbers clash.
bool ListSequenceFrames(const std::string& source, long start, FrameSequence& sequence,
                        std::string& error);

// "frame 12 is missing" or "frames 12 to 14 are missing".
std::string DescribeGap(const FrameGap& gap);

}  // namespace tfx
