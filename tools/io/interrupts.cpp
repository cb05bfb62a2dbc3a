#include "tools/io/interrupts.h"

#include <signal.h>

#include <atomic>

#include "tools/io/atomic_file.h"

namespace tfx {
namespace {

// Lock-free, so the signal handler may set it.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
    if (!gInterrupted.exchange(true)) return;
    RemoveTemporaryFilesFromSignal();
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
}

}  // namespace

struct CtrlCScope::Saved {
    struct sigaction previous {};
    bool installed = false;
};

CtrlCScope::CtrlCScope() : saved_(new Saved) {
    gInterrupted.store(false);
    // A SIGINT ignored on entry is not for this program: a script's background job has it so,
    // and a Ctrl-C at the terminal then goes to the script alone.
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Calls under way go on: the cancel is seen where the run looks for it, not as a failed
    // read or write.
    action.sa_flags = SA_RESTART;
    saved_->installed = sigaction(SIGINT, &action, &saved_->previous) == 0;
}

CtrlCScope::~CtrlCScope() {
    if (saved_->installed) sigaction(SIGINT, &saved_->previous, nullptr);
    delete saved_;
}

bool Interrupted() {
    return gInterrupted.load();
}

}  // namespace tfx
