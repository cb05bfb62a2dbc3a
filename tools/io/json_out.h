#pragma once
// Appends JSON values to a line that is written out only once it is complete.
#include <cstddef>
#include <string>
#include <string_view>

namespace tfx {

// Invalid UTF-8 becomes U+FFFD so that the line stays valid JSON whatever bytes a file name holds.
void AppendJsonString(std::string& out, std::string_view text);

// Shortest text that reads back as the same double; NaN and infinities become null.
void AppendJsonNumber(std::string& out, double value);

void AppendJsonNumberArray(std::string& out, const double* values, size_t count);

}  // namespace tfx
