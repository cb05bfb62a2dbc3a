/*
 * Writes overlay pictures as PNG files, either on the caller's thread or on one worker thread fed
 * through a bounded queue. Add hands in a path and a drawing function, and Run or Add draws the
 * picture and writes it with WriteFlatPngAtomically. Done then counts the write or records the
 * first failure. One mutex guards all the shared state and one condition variable announces every
 * change. Finish waits for the queue to drain, and the destructor lets the worker write whatever
 * is still queued before joining it.
 */
#include "tools/drawing/overlay_writer.h"

#include <exception>
#include <utility>

#include "tools/io/atomic_file.h"
#include "tools/io/cli_options.h"
#include "tools/io/worker_signals.h"

namespace tfx {

// A limit under 1 becomes 1, so Add can always queue one job.
OverlayWriter::OverlayWriter(size_t queued, bool threaded) : queued_(queued < 1 ? 1 : queued) {
    if (threaded) thread_ = std::thread([this] { Run(); });
}

OverlayWriter::~OverlayWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Run returns only once closing_ is set and the queue is empty, so the jobs still queued
        // are written before the join.
        closing_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void OverlayWriter::Add(std::string path, std::function<RgbPicture()> draw) {
    // Without a worker the job is drawn and written here at once, unless an earlier job failed.
    if (!thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!error_.empty()) return;
        }
        Job job{std::move(path), std::move(draw)};
        std::string reason;
        const bool ok = Write(job, reason);
        Done(job.path, ok, reason);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks while the queue holds queued_ jobs; Run's pop or Done's clearing wakes it. After a
    // failure the job is dropped.
    changed_.wait(lock, [this] { return jobs_.size() < queued_; });
    if (!error_.empty()) return;
    jobs_.push_back({std::move(path), std::move(draw)});
    changed_.notify_all();
}

bool OverlayWriter::Finish(std::string& error, const std::function<void(size_t)>& written) {
    std::unique_lock<std::mutex> lock(mutex_);
    size_t told = written_;
    if (written) {
        // The callback runs with the mutex released, so it may call Written without locking itself
        // out.
        lock.unlock();
        written(told);
        lock.lock();
    }
    for (;;) {
        // Wakes when all the work is done, or when the count has moved and must be reported.
        changed_.wait(lock, [&] { return (jobs_.empty() && !busy_) || written_ != told; });
        if (written_ == told) break;
        // Without a listener too, or the wait would spin on the count it has not taken in.
        told = written_;
        if (written) {
            lock.unlock();
            written(told);
            lock.lock();
        }
    }
    error = error_;
    return error_.empty();
}

size_t OverlayWriter::Written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

void OverlayWriter::Run() {
    // Ctrl-C goes to the main thread, and no read or write here is cut short by it.
    BlockSignals();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !jobs_.empty() || closing_; });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // busy_ covers a job from leaving the queue until Done, so Finish does not take an
            // empty queue for a finished one while that job is being written.
            busy_ = true;
            // Frees a slot for an Add that waits on a full queue.
            changed_.notify_all();
        }
        std::string reason;
        const bool ok = Write(job, reason);
        Done(job.path, ok, reason);
    }
}

bool OverlayWriter::Write(const Job& job, std::string& reason) {
    try {
        const RgbPicture picture = job.draw();
        return WriteFlatPngAtomically(job.path, picture.width, picture.height, picture.pixels.get(),
                                      reason);
    } catch (const std::exception&) {
        reason = "out of memory";
    }
    return false;
}

void OverlayWriter::Done(const std::string& path, bool ok, const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = false;
    if (ok) {
        ++written_;
    } else if (error_.empty()) {
        error_ = QuotePath(path) + ": " + reason;
        jobs_.clear();
    }
    changed_.notify_all();
}

}  // namespace tfx
