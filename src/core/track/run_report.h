#pragma once
// How a run reports its end: the warnings summary and the one message that says why nothing was
// written.
#include <cstddef>
#include <cstdint>

#include "core/text/message_table.h"

namespace tfx {

inline constexpr size_t kSummaryBytes = 1024;

// What the frame loop saw, all zero or false before the first frame.
struct RunCounters {
    int skipped = 0;  // layer A, or layer B while it takes the pin's keys, not active
    int emptyRenders = 0;
    bool emptyRender = false;
    bool noForeground = false;
    bool detectorFailed = false;
    int unresolvedTransforms = 0;
    bool anyWritten = false;
    int32_t cancelFrame = 0;
};

struct TrackLoopResult;

// A track loop's result in the report's terms. Unresolved transforms are not the loop's to know:
// the plug-in's sink counts them and adds them.
RunCounters CountRun(const TrackLoopResult& result);

// Appends "\n- line" only while the text plus 4 bytes stays below the buffer; truncates rather
// than overflows.
void AppendSummaryLine(char (&summary)[kSummaryBytes], const char* line);

// The warnings header and a line per warning that applies, in a fixed order: cancel, empty
// renders, unresolved transforms, failed writes. False when no warning applies.
bool BuildSummary(const RunCounters& counters, bool cancelled, int32_t frameCount, int failedWrites,
                  char (&summary)[kSummaryBytes]);

// Why nothing was written, for a run that was not cancelled.
MessageId ClosingMessage(const RunCounters& counters);

}  // namespace tfx
