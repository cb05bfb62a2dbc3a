#pragma once
// Decodes the frames of a sequence ahead of the one in use, on threads of their own, so that
// reading files overlaps the tracking and keeps every core busy. Frames are independent of each
// other until the track loop's corner continuity, so several are decoded at once and handed out
// in order; at most `ahead` frames are decoded or in work beyond the one in hand, however long
// the sequence. Every frame is decoded once, straight into the layout the detector reads and the
// overlays are drawn from.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/io/frame_buffer.h"

namespace tfx {

struct DecodedFrame {
    int index = -1;     // -1: past the end, or the reader was stopped
    std::string error;  // the file could not be read; names it
    FrameBuffer frame;  // the host's layout: A, R, G, B; empty with an error
};

// Decoding threads by default: one per worker thread of the program, none (decoding in Next) when
// the program runs on one thread. More than a few only hold more frames: the loop and the
// overlays keep pace with about four.
int DefaultDecodeThreads();

class FrameReader {
public:
    // Frames of another size than width x height are errors; 0 x 0 takes any size. threads 0
    // decodes each frame in Next, on the caller's thread; ahead 0 is one frame more than the
    // threads.
    FrameReader(std::vector<std::string> paths, int32_t width, int32_t height,
                int threads = DefaultDecodeThreads(), size_t ahead = 0);
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The next frame in order; waits for it.
    DecodedFrame Next();
    // Ends the decoding; Next then returns the frames already in work, then index -1.
    void Stop();
    // A frame done with: its buffer takes a later frame of the same size.
    void Recycle(FrameBuffer&& frame);

private:
    struct Slot {
        bool ready = false;
        DecodedFrame decoded;
    };
    void Run();
    DecodedFrame Decode(size_t index);

    const std::vector<std::string> paths_;
    const int32_t width_;
    const int32_t height_;
    const size_t ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Frame i is in ring_[i % ahead_] from when a thread takes it up (claimed_) until Next
    // hands it out (next_): at most ahead_ of them.
    std::vector<Slot> ring_;
    size_t next_ = 0;
    size_t claimed_ = 0;
    bool stopping_ = false;
    std::vector<FrameBuffer> spare_;  // at most two
    std::vector<std::thread> threads_;
};

}  // namespace tfx
