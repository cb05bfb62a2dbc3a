/*
 * Blocks every blockable signal on the calling thread only, so the process's signals go to threads
 * that leave them unblocked.
 */
#include "worker_signals.h"

#include <pthread.h>
#include <signal.h>

namespace tfx {

// Threads that the calling thread creates afterwards inherit this blocked mask.
void BlockSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace tfx
