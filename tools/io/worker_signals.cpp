/*
 * Blocks every signal on the calling thread so that signals go to threads that have not blocked
 * them, and picks a worker count from TETRAFIX_THREADS or the core count.
 */
#include "tools/io/worker_signals.h"

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tfx {

void BlockSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

int WorkerThreads() {
    if (const char* text = std::getenv("TETRAFIX_THREADS")) {
        int value = 0;
        const char* end = text + std::strlen(text);
        const auto parsed = std::from_chars(text, end, value);
        // from_chars must consume the whole text, so "8x", " 8" or an empty value fall through to
        // the core count.
        if (parsed.ec == std::errc{} && parsed.ptr == end && value >= 1 && value <= 64) {
            return value;
        }
    }
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0, which gives 1.
    return cores < 1 ? 1 : static_cast<int>(cores > 64 ? 64 : cores);
}

}  // namespace tfx
