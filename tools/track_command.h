#pragma once
// `tetrafix track`: the plug-in's own Track command on an image sequence, inside the simulated
// host; keyframe text, a JSON record and overlay pictures come back.
#include <cstdio>
#include <string>
#include <vector>

#include "track_session.h"

namespace tfx {

// Exit status when the user cancelled: what a shell reports for an interrupted program.
constexpr int kExitCanceled = 130;
// With --strict, a run whose only fault is a suspect frame.
constexpr int kExitSuspect = 3;

// args are the words after "track". When result is given it receives the run, for callers that
// measure it (the demo).
int RunTrackCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                    TrackRunResult* result = nullptr, const char* name = "tetrafix track");

}  // namespace tfx
