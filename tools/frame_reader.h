#pragma once
// Decodes the frames of a sequence in order on a thread of its own, a few frames ahead of the
// one in use, so that reading files overlaps the plug-in's work. Every frame is decoded once.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame_buffer.h"

namespace tfx {

struct DecodedFrame {
    int index = -1;           // -1: past the end, or the reader was stopped
    bool missing = false;     // no file carries this frame's number
    std::string error;        // the file could not be read; names it
    FrameBuffer rgba;         // straight R, G, B, A, as the simulated host takes footage
    FrameBuffer picture;      // the host's layout (alpha first), when pictures are kept
    bool foreground = false;  // some alpha reaches the threshold
};

class FrameReader {
public:
    // paths: "" where a frame is missing. Frames of another size than width x height are
    // errors. keepPictures adds the host-layout copy that overlays are drawn from. onDecoded
    // sees every frame that was read, on the reader's thread.
    FrameReader(std::vector<std::string> paths, int32_t width, int32_t height, int32_t threshold,
                bool keepPictures,
                std::function<void(int index, const FrameBuffer& rgba)> onDecoded = nullptr,
                size_t ahead = 3);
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
    const int32_t threshold_;
    const bool keepPictures_;
    const std::function<void(int, const FrameBuffer&)> onDecoded_;
    const size_t ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<DecodedFrame> ready_;
    bool stopping_ = false;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace tfx
