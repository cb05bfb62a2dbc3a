#pragma once
// `tetrafix track`: a PNG sequence tracked as the plug-in's Track command tracks layer A in the
// host, through the same core loop; keyframe text, a JSON record and overlay pictures come back.
// The run is a short pipeline of typed stages, each in its own file: options
// (track_options.h) -> plan (track_plan.h) -> run (track_run.h) -> outputs (track_outputs.h).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/track/track_options.h"
#include "tools/track/track_run.h"

namespace tfx {

// args are the words after "track".
int RunTrackCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// The pipeline after the command line, for callers that build the options themselves (the demo).
// When `result` is given it receives the run's records and timing.
int RunTrackPipeline(const TrackOptions& options, std::FILE* out, std::FILE* err, const char* name,
                     TrackRun* result = nullptr);

}  // namespace tfx
