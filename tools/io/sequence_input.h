#pragma once
// The frames of an image sequence: a folder of PNG files, or a numbered file-name pattern. A
// frame's number comes from its file name, so a missing file leaves a gap instead of moving the
// frames after it.
#include <limits>
#include <string>
#include <vector>

namespace tfx {

// A pattern holds exactly one integer field: %d, %i or %u with an optional 0 flag and width
// (f_%04d.png); %% stands for a percent sign. False with the reason for anything else. The
// pattern is never handed to printf: FormatFramePattern fills the field itself, as printf would
// (f_%04d.png writes -1 as f_-001.png; %u takes no negative numbers).
bool ParseFramePattern(const std::string& pattern, std::string& error);
std::string FormatFramePattern(const std::string& pattern, long number);

struct SequenceFrame {
    long number = 0;  // from the file name; the place in name order when names carry none
    std::string path;
};

// Numbers first to last without a file, both included.
struct FrameGap {
    long first = 0;
    long last = 0;
};

// Only the files that exist are listed, so that a sequence costs what its files cost however
// far apart their numbers are.
struct FrameSequence {
    std::vector<SequenceFrame> frames;  // in increasing number
    std::vector<FrameGap> gaps;
    long firstNumber = 0;  // composition frame 0
    long lastNumber = 0;
    bool numbered = false;
    long Span() const { return lastNumber - firstNumber + 1; }
};

constexpr long kNoStart = std::numeric_limits<long>::min();
// File names carry at most nine digits of frame number, with a minus sign for handles before
// frame 0 (shot_-005.png).
constexpr long kMaxFrameNumber = 999999999;
constexpr long kMinFrameNumber = -kMaxFrameNumber;

enum class ListOutcome {
    kListed,
    kBadPattern,  // the command line itself is wrong
    kUnusable,    // the files are
};

// A folder whose PNG names all carry a number (the last run of digits, negative when a minus
// sign stands before it that does not follow a letter or digit: shot_-005, not shot-005) gives
// them in numeric order from the first number, or from start, to the last, with gaps where
// numbers are missing; names without a number come in byte order. AppleDouble files ("._name.png",
// a Mac's notes beside copied files) are not frames. A pattern does the same with the files that
// match it. Otherwise a one-line reason.
ListOutcome ListSequenceFrames(const std::string& source, long start, FrameSequence& sequence,
                               std::string& error);

// A frame file to read, or a path that could not be used and why.
struct FrameInput {
    std::string path;
    std::string error;
};

// The frames named on a command line: files as given, a folder's frames as ListSequenceFrames
// orders them (its frame numbers, gaps closed up).
std::vector<FrameInput> ExpandFrameInputs(const std::vector<std::string>& paths);

// "frame 12 is missing" or "frames 12 to 14 are missing".
std::string DescribeGap(const FrameGap& gap);

// A file at `path` would be listed as a frame of `source` (a folder or a pattern): a name a
// later run would take for a frame, and so no name for an output.
bool WouldBeListedAsFrame(const std::string& source, const std::string& path);

}  // namespace tfx
