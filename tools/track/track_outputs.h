#pragma once
// `tetrafix track`, stage 4 of 4: what a run says and writes. The keys and the JSON are written
// the moment the tracking has stopped; the overlays still in work are finished last, so that a
// second Ctrl-C while they are written loses nothing else.
#include <cstdio>

#include "tools/track/progress_display.h"
#include "tools/track/track_plan.h"
#include "tools/track/track_run.h"

namespace tfx {

// Exit status when the user cancelled: what a shell reports for an interrupted program.
constexpr int kExitCanceled = 130;
// With --strict, a run whose only fault is a suspect frame.
constexpr int kExitSuspect = 3;

// Reports the run on `err` (the plug-in's messages, unreadable frames, suspect frames, holes in
// the keyframe rows), writes the outputs ("-" is `out`) and returns the exit status.
int WriteTrackOutputs(const TrackPlan& plan, TrackRun& run, ProgressDisplay& progress,
                      std::FILE* out, std::FILE* err, const char* name);

}  // namespace tfx
