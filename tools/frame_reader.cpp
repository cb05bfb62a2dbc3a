#include "frame_reader.h"

#include <cstring>
#include <exception>
#include <utility>

#include "cli_options.h"
#include "png_io.h"
#include "worker_signals.h"

namespace tfx {
namespace {

bool HasForeground(const FrameBuffer& rgba, int32_t threshold) {
    for (int32_t y = 0; y < rgba.height; ++y) {
        const uint8_t* row = rgba.Row(y);
        for (int32_t x = 0; x < rgba.width; ++x) {
            if (row[4 * x + 3] >= threshold) return true;
        }
    }
    return false;
}

FrameBuffer AlphaFirst(const FrameBuffer& rgba) {
    FrameBuffer out;
    out.width = rgba.width;
    out.height = rgba.height;
    out.rowBytes = rgba.width * 4;
    out.pixels.resize(static_cast<size_t>(out.rowBytes) * out.height);
    for (int32_t y = 0; y < rgba.height; ++y) {
        const uint8_t* in = rgba.Row(y);
        uint8_t* row = out.Row(y);
        for (int32_t x = 0; x < rgba.width; ++x) {
            row[4 * x] = in[4 * x + 3];
            std::memcpy(row + 4 * x + 1, in + 4 * x, 3);
        }
    }
    return out;
}

}  // namespace

FrameReader::FrameReader(std::vector<std::string> paths, int32_t width, int32_t height,
                         int32_t threshold, bool keepPictures,
                         std::function<void(int, const FrameBuffer&)> onDecoded, size_t ahead)
    : paths_(std::move(paths)),
      width_(width),
      height_(height),
      threshold_(threshold),
      keepPictures_(keepPictures),
      onDecoded_(std::move(onDecoded)),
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
    if (ready_.empty()) return DecodedFrame{};
    DecodedFrame frame = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return frame;
}

DecodedFrame FrameReader::Decode(int index) const {
    DecodedFrame frame;
    frame.index = index;
    const std::string& path = paths_[static_cast<size_t>(index)];
    std::string reason;
    if (path.empty()) {
        frame.missing = true;
    } else if (!ReadPngFrame(path, frame.rgba, reason, kMaxDetectPixels, PixelOrder::kRgba)) {
        frame.error = QuotePath(path) + ": " + reason;
    } else if (frame.rgba.width != width_ || frame.rgba.height != height_) {
        frame.error = QuotePath(path) + ": is now " + std::to_string(frame.rgba.width) + "x" +
                      std::to_string(frame.rgba.height) + ", not " + std::to_string(width_) + "x" +
                      std::to_string(height_) + " as when it was checked";
        frame.rgba = FrameBuffer{};
    }
    if (frame.rgba.pixels.empty()) {
        if (keepPictures_) frame.picture = BlankFrame(width_, height_);
        return frame;
    }
    frame.foreground = HasForeground(frame.rgba, threshold_);
    if (onDecoded_) onDecoded_(index, frame.rgba);
    if (keepPictures_) frame.picture = AlphaFirst(frame.rgba);
    return frame;
}

void FrameReader::Run() {
    // Ctrl-C goes to the main thread, and no read or write here is cut short by it.
    BlockSignals();
    for (size_t i = 0; i < paths_.size(); ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || ready_.size() < ahead_; });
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
