#pragma once
// `tetrafix sample`: writes a short synthetic sequence to try the other commands on.
#include <cstdio>
#include <string>
#include <vector>

namespace tfx {

int RunSampleCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tfx
