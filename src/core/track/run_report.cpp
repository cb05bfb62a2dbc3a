/*
 * Turns a track loop's tallies into report counters, and those into a bounded warnings summary and
 * the single closing message for a run that wrote nothing. CountRun feeds both BuildSummary and
 * ClosingMessage, but leaves unresolvedTransforms at zero, so that count has to be filled in
 * before BuildSummary reads it.
 */
#include "core/track/run_report.h"

#include <cstring>

#include "core/text/text_format.h"
#include "core/track/track_loop.h"

namespace tfx {

namespace {

// Room for one formatted warning line, such as the cancel message, passed as the bound when that
// line is formatted.
constexpr size_t kLineBytes = 256;

}  // namespace

RunCounters CountRun(const TrackLoopResult& result) {
    RunCounters counters;
    counters.skipped = result.inactive;
    counters.emptyRenders = result.empty;
    // The flags record only whether a cause occurred at all; ClosingMessage ranks them.
    counters.emptyRender = result.empty > 0;
    counters.noForeground = result.noForeground > 0;
    counters.detectorFailed = result.noCorners > 0;
    counters.anyWritten = result.tracked > 0;
    // Numbered from 1, as the progress dialog shows it.
    if (result.end == LoopEnd::kCanceled) counters.cancelFrame = result.stopIndex + 1;
    return counters;
}

void AppendSummaryLine(char (&summary)[kSummaryBytes], const char* line) {
    const size_t length = std::strlen(summary);
    // The 4 covers the three bytes of "\n- " and the terminator. A summary already too full takes
    // no more lines, and FormatBounded cuts a line that does not fit whole.
    if (length + 4 < kSummaryBytes) {
        FormatBounded(summary + length, kSummaryBytes - length, "\n- %s", line);
    }
}

bool BuildSummary(const RunCounters& counters, bool cancelled, int32_t frameCount, int failedWrites,
                  char (&summary)[kSummaryBytes]) {
    // Cleared first so that a buffer reused from an earlier run carries no old text.
    summary[0] = '\0';
    FormatBounded(summary, kSummaryBytes, "%s", GetMessageText(kMsgWarningsHeader));
    bool anyWarning = false;
    if (cancelled && counters.cancelFrame > 0) {
        char line[kLineBytes] = {};
        FormatMessageLongs(line, sizeof line, kMsgCanceledAtFrame, counters.cancelFrame,
                           frameCount);
        AppendSummaryLine(summary, line);
        anyWarning = true;
    }
    // Empty renders warn only when something was written; with nothing written, they are a matter
    // for the closing message instead.
    const struct {
        bool applies;
        MessageId id;
    } warnings[] = {
        {counters.emptyRenders > 0 && counters.anyWritten, kMsgEmptyRenders},
        {counters.unresolvedTransforms > 0, kMsgUnresolvedTransforms},
        {failedWrites > 0, kMsgWritesFailed},
    };
    for (const auto& warning : warnings) {
        if (!warning.applies) continue;
        AppendSummaryLine(summary, GetMessageText(warning.id));
        anyWarning = true;
    }
    return anyWarning;
}

// Checked from most specific to the fallback. Skipped frames decide only when no foreground or
// detector failure was seen; then an empty render, then a detector failure. Anything else ends on
// kMsgNoForeground. Example: skipped 2 and emptyRender true, with the rest false, gives
// kMsgRenderedNothing.
MessageId ClosingMessage(const RunCounters& c) {
    if (c.skipped > 0 && !c.noForeground && !c.detectorFailed) {
        return c.emptyRender ? kMsgRenderedNothing : kMsgNoDetectableRange;
    }
    if (c.emptyRender && !c.noForeground) {
        return c.detectorFailed ? kMsgNoCorners : kMsgRenderedNothing;
    }
    if (c.detectorFailed && !c.noForeground) return kMsgNoCorners;
    return kMsgNoForeground;
}

}  // namespace tfx
