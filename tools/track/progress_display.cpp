/*
 * Shows one progress line per phase on `err`. On a terminal it redraws the line with a carriage
 * return and erase-to-end; otherwise it prints occasional lines prefixed with the program name.
 * The phase state (what_, start_, startDone_) resets whenever a different `what` pointer arrives.
 * Say and Finish end a redrawn line, so later output starts on a line of its own.
 */
#include "tools/track/progress_display.h"

#include <unistd.h>

#include <algorithm>

namespace tfx {

ProgressDisplay::ProgressDisplay(std::FILE* err, const char* name)
    : err_(err), name_(name), terminal_(isatty(fileno(err)) == 1) {}

void ProgressDisplay::Update(const char* what, int64_t done, int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    // Phases are told apart by pointer, not by text.
    if (what != what_) {
        Finish();
        what_ = what;
        start_ = now;
        // The rate counts only items finished since this phase began.
        startDone_ = done - 1;
    }
    const int64_t finished = std::max<int64_t>(0, done - 1);
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const int64_t counted = finished - startDone_;
    // The first call of a phase has nothing counted, so no rate or time left is shown.
    const double rate = seconds > 0 && counted > 0 ? static_cast<double>(counted) / seconds : 0;
    const long left =
        rate > 0 ? static_cast<long>(static_cast<double>(total - finished) / rate + 0.5) : -1;
    char timing[64] = "";
    if (rate > 0) {
        std::snprintf(timing, sizeof timing, "  %.1f/s  %ld:%02ld left", rate, left / 60,
                      left % 60);
    }
    if (terminal_) {
        constexpr int kWidth = 30;
        // With 15 of 60 items finished, the 30-character bar gets 7 '#' characters.
        const int filled = total > 0 ? static_cast<int>(kWidth * finished / total) : 0;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(kWidth, '.');
        std::fprintf(err_, "\r[%s] %s %lld of %lld%s\x1b[K", bar.c_str(), what,
                     static_cast<long long>(done), static_cast<long long>(total), timing);
        std::fflush(err_);
        shown_ = true;
        return;
    }
    // A log gets a line at each tenth, at most one a second, and the first and last.
    const int64_t step = std::max<int64_t>(1, total / 10);
    // The first and last steps always print, and other steps print only at multiples of a tenth at
    // least a second apart.
    if (done == 1 || done == total ||
        (done % step == 0 && now - lastLine_ >= std::chrono::seconds(1))) {
        std::fprintf(err_, "%s: %s %lld of %lld%s\n", name_, what, static_cast<long long>(done),
                     static_cast<long long>(total), timing);
        lastLine_ = now;
    }
}

void ProgressDisplay::Say(const std::string& text) {
    Finish();
    std::fprintf(err_, "%s: %s\n", name_, text.c_str());
    // Clearing what_ makes the next Update start a new phase below the said line.
    what_ = nullptr;
}

void ProgressDisplay::Finish() {
    if (terminal_ && shown_) std::fputs("\n", err_);
    shown_ = false;
}

}  // namespace tfx
