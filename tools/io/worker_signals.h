#pragma once
// The tools' own threads: how many to keep busy, and the signals they leave to the main thread.

namespace tfx {

// Threads of the tools' own block every blockable signal, so that signals reach the main thread.
void BlockSignals();

// How many threads the program keeps busy: TETRAFIX_THREADS when it is a number from 1 to 64
// (1: everything on the main thread, as a reference run or on a machine shared with a render),
// otherwise the machine's cores.
int WorkerThreads();

}  // namespace tfx
