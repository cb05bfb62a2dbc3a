#pragma once
// `tetrafix detect`: the core's track loop over PNG frames, one JSON line per frame: the
// detector's corners and the same corners as the track keeps them.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/detect/types.h"

namespace tfx {

// One JSON line (with its newline) for one frame; ordered is null when no corners were found,
// subpixel null when sub-pixel corners were not asked for.
std::string FormatDetectLine(std::string_view frame, int ret, const DetectorResult& result,
                             const double* orderedX, const double* orderedY,
                             const char* subpixel = nullptr);

// args are the words after "detect"; returns the exit status.
int RunDetectCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tfx
