#pragma once
// Threads of the tools' own block every blockable signal, so that signals reach the main thread.

namespace tfx {

void BlockSignals();

}  // namespace tfx
