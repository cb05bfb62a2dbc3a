#include "tools/track/frame_reader.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "tools/io/cli_options.h"
#include "tools/io/png_io.h"
#include "tools/io/worker_signals.h"

namespace tfx {

int DefaultDecodeThreads() {
    const int threads = WorkerThreads();
    return threads <= 1 ? 0 : std::min(threads, 4);
}

FrameReader::FrameReader(std::vector<std::string> paths, int32_t width, int32_t height,
                         int threads, size_t ahead)
    : paths_(std::move(paths)),
      width_(width),
      height_(height),
      ahead_(std::max(ahead, static_cast<size_t>(std::max(threads, 0)) + 1)),
      ring_(threads > 0 ? ahead_ : 0) {
    // Recycle, called from a source's Release, never allocates.
    spare_.reserve(2);
    try {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
    } catch (...) {
        Stop();
        for (std::thread& thread : threads_) thread.join();
        throw;
    }
}

FrameReader::~FrameReader() {
    Stop();
    for (std::thread& thread : threads_) thread.join();
}

void FrameReader::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

DecodedFrame FrameReader::Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (threads_.empty()) {
        if (stopping_ || next_ >= paths_.size()) return DecodedFrame{};
        const size_t index = next_++;
        lock.unlock();
        return Decode(index);
    }
    Slot& slot = ring_[next_ % ahead_];
    changed_.wait(lock, [&] {
        return claimed_ == next_ ? stopping_ || claimed_ >= paths_.size() : slot.ready;
    });
    if (claimed_ == next_) return DecodedFrame{};
    DecodedFrame frame = std::move(slot.decoded);
    slot = Slot{};
    ++next_;
    changed_.notify_all();
    return frame;
}

void FrameReader::Recycle(FrameBuffer&& frame) {
    if (frame.pixels.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < 2) spare_.push_back(std::move(frame));
}

DecodedFrame FrameReader::Decode(size_t index) {
    DecodedFrame decoded;
    decoded.index = static_cast<int>(index);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
            decoded.frame = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    const std::string& path = paths_[index];
    try {
        std::string reason;
        if (!ReadPngFrame(path, decoded.frame, reason)) {
            decoded.error = QuotePath(path) + ": " + reason;
            return decoded;
        }
        const bool anySize = width_ == 0 && height_ == 0;
        if (!anySize && (decoded.frame.width != width_ || decoded.frame.height != height_)) {
            decoded.error = QuotePath(path) + ": is now " + std::to_string(decoded.frame.width) +
                            "x" + std::to_string(decoded.frame.height) + ", not " +
                            std::to_string(width_) + "x" + std::to_string(height_) +
                            " as when it was checked";
            decoded.frame = FrameBuffer{};
            return decoded;
        }
    } catch (const std::exception&) {
        // Out of memory: this frame is lost, the run goes on.
        decoded = DecodedFrame{};
        decoded.index = static_cast<int>(index);
        decoded.error = QuotePath(path) + ": out of memory";
    }
    return decoded;
}

void FrameReader::Run() {
    // Ctrl-C goes to the main thread, and no read or write here is cut short by it.
    BlockSignals();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A frame is taken up only while the frames in work stay within `ahead` of the one the
        // loop asks for next: that bounds the memory whatever the sequence's length.
        changed_.wait(lock, [this] {
            return stopping_ || claimed_ >= paths_.size() || claimed_ < next_ + ahead_;
        });
        if (stopping_ || claimed_ >= paths_.size()) break;
        const size_t index = claimed_++;
        lock.unlock();
        DecodedFrame decoded = Decode(index);
        lock.lock();
        Slot& slot = ring_[index % ahead_];
        slot.decoded = std::move(decoded);
        slot.ready = true;
        changed_.notify_all();
    }
    // Next may be waiting to learn that nothing more comes.
    changed_.notify_all();
}

}  // namespace tfx
