/*
 * Reads a sequence ahead of its consumer. The constructor starts Run on its own thread; Run
 * decodes each path in order into ready_ while fewer than ahead_ frames wait, and Next hands them
 * out one at a time. One mutex and one condition variable guard ready_, stopping_ and finished_,
 * and each change to them wakes all waiters on both sides. The destructor calls Stop and then
 * joins, so the thread ends before the members it reads are destroyed.
 */
#include "frame_reader.h"

#include <exception>
#include <utility>

#include "cli_options.h"
#include "png_io.h"
#include "worker_signals.h"

namespace tfx {

// An ahead of 0 is raised to 1, because Run waits for ready_.size() < ahead_ and would otherwise
// never decode.
FrameReader::FrameReader(std::vector<std::string> paths, int32_t width, int32_t height,
                         size_t ahead)
    : paths_(std::move(paths)),
      width_(width),
      height_(height),
      ahead_(ahead < 1 ? 1 : ahead),
      thread_([this] { Run(); }) {}

FrameReader::~FrameReader() {
    Stop();
    thread_.join();
}

void FrameReader::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

DecodedFrame FrameReader::Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
    // The queue can be empty here only after Run has finished, so the default frame with index -1
    // ends the sequence.
    if (ready_.empty()) return DecodedFrame{};
    DecodedFrame frame = std::move(ready_.front());
    ready_.pop_front();
    // Taking a frame frees room, which wakes Run if it is waiting to decode more.
    changed_.notify_all();
    return frame;
}

DecodedFrame FrameReader::Decode(int index) const {
    DecodedFrame decoded;
    decoded.index = index;
    const std::string& path = paths_[static_cast<size_t>(index)];
    std::string reason;
    if (!ReadPngFrame(path, decoded.frame, reason)) {
        decoded.error = QuotePath(path) + ": " + reason;
        return decoded;
    }
    if (decoded.frame.width != width_ || decoded.frame.height != height_) {
        decoded.error = QuotePath(path) + ": is now " + std::to_string(decoded.frame.width) + "x" +
                        std::to_string(decoded.frame.height) + ", not " + std::to_string(width_) +
                        "x" + std::to_string(height_) + " as when it was checked";
        decoded.frame = FrameBuffer{};
        return decoded;
    }
    return decoded;
}

void FrameReader::Run() {
    // Ctrl-C goes to the main thread, and no read or write here is cut short by it.
    BlockSignals();
    for (size_t i = 0; i < paths_.size(); ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || ready_.size() < ahead_; });
            // Breaking out still sets finished_ below, so a Next that waits after Stop returns.
            if (stopping_) break;
        }
        DecodedFrame frame;
        try {
            frame = Decode(static_cast<int>(i));
        } catch (const std::exception&) {
            // Out of memory: this frame is lost, the run goes on.
            frame = DecodedFrame{};
            frame.index = static_cast<int>(i);
            frame.error = QuotePath(paths_[i]) + ": out of memory";
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ready_.push_back(std::move(frame));
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

}  // namespace tfx
