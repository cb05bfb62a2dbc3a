#pragma once
// `tetrafix detect`: the detector and the corner order over a sequence of PNG frames.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/detect/types.h"

namespace tfx {

// One JSON line (with its newline) for one frame; ordered is null when no corners were found.
std::string FormatDetectLine(std::string_view frame, int ret, const DetectorResult& result,
                             const double* orderedX, const double* orderedY);

// args are the words after "detect"; returns the exit status.
int RunDetectCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tfx
