#pragma once
// Draws and writes overlay pictures on a thread of its own, beside the tracking; on the caller's
// thread when the program runs on one.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tools/drawing/overlay.h"
#include "tools/io/worker_signals.h"

namespace tfx {

class OverlayWriter {
public:
    // Each queued picture holds its frame until it is drawn: `queued` bounds that memory.
    explicit OverlayWriter(size_t queued = 3, bool threaded = WorkerThreads() > 1);
    ~OverlayWriter();  // waits for what is queued
    OverlayWriter(const OverlayWriter&) = delete;
    OverlayWriter& operator=(const OverlayWriter&) = delete;

    // Waits while the queue is full. After the first failure later pictures are dropped.
    void Add(std::string path, std::function<RgbPicture()> draw);
    // Waits until everything queued is written, telling `written` each time the count grows;
    // false with the first failure.
    bool Finish(std::string& error, const std::function<void(size_t written)>& written = nullptr);
    size_t Written();

private:
    struct Job {
        std::string path;
        std::function<RgbPicture()> draw;
    };
    void Run();
    // Draws and writes one picture; false with the reason.
    static bool Write(const Job& job, std::string& reason);
    void Done(const std::string& path, bool ok, const std::string& reason);

    const size_t queued_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool closing_ = false;
    size_t written_ = 0;
    std::string error_;
    std::thread thread_;
};

}  // namespace tfx
