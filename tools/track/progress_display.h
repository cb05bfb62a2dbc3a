#pragma once
// One line of progress on stderr for each phase of a run (checking, tracking, writing overlays):
// a bar with rate and time left on a terminal, a plain line at each tenth (at most one a second)
// otherwise.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tfx {

class ProgressDisplay {
public:
    ProgressDisplay(std::FILE* err, const char* name);

    // Step `done` (1 .. total) of a phase comes before item `done` is worked on: done - 1 are
    // finished. A new `what` starts a new phase.
    void Update(const char* what, int64_t done, int64_t total);
    // A line of its own, under the bar.
    void Say(const std::string& text);
    void Finish();

private:
    std::FILE* err_;
    const char* name_;
    bool terminal_;
    bool shown_ = false;
    const char* what_ = nullptr;
    int64_t startDone_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastLine_{};
};

}  // namespace tfx
