#pragma once
// Decodes the frames of a sequence in order on a thread of its own, a few frames ahead of the one
// in use, so that reading files overlaps the tracking. Every frame is decoded once, straight into
// the layout the detector reads and the overlays are drawn from.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame_buffer.h"

namespace tfx {

struct DecodedFrame {
    int index = -1;     // -1: past the end, or the reader was stopped
    std::string error;  // the file could not be read; names it
    FrameBuffer frame;  // the host's layout: A, R, G, B; empty with an error
};

class FrameReader {
public:
    // Frames of another size than width x height are errors.
    FrameReader(std::vector<std::string> paths, int32_t width, int32_t height, size_t ahead = 3);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The next frame in order; waits for it.
    DecodedFrame Next();
    // Ends the decoding; Next then returns frames already decoded, then index -1.
    void Stop();

private:
    void Run();
    DecodedFrame Decode(int index) const;

    const std::vector<std::string> paths_;
    const int32_t width_;
    const int32_t height_;
    const size_t ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<DecodedFrame> ready_;
    bool stopping_ = false;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace tfx
