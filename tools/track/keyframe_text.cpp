/*
 * Writes After Effects keyframe text from a run's tracked records: a header with rate and source
 * size, a block of rows per target, then a footer. FormatKeyframeData sends every block through
 * one TextPut. KeyframeFiles wraps the same header, block and footer steps in closures that hold
 * plan and run by reference, so both must outlive the returned files. Without a fill, rows list
 * only tracked frames; with one, every frame from the range start to LastFilledFrame gets a row.
 * KeyframeHoles and FilledFrames report the frames that each way leaves out or makes up.
 */
#include "tools/track/keyframe_text.h"

#include <algorithm>
#include <cstdio>

#include "core/output_names.h"
#include "tools/io/json_out.h"
#include "tools/track/track_run.h"

namespace tfx {
namespace {

constexpr const char* kPinFileName = "CC_Power_Pin.txt";
constexpr const char* kFooter = "End of Keyframe Data\n";
// The pin's corners in the effect's parameter order: Top Left, Top Right, Bottom Left, Bottom
// Right (slots of CornerQuad order).
constexpr int kPinParameterOrder[kOutputCorners] = {0, 1, 3, 2};
// Rows are handed on in pieces of about this size.
constexpr size_t kPieceBytes = size_t{1} << 16;

// Fixed notation: the host's keyframe text takes no exponents. A tenth of a thousandth of a
// pixel is far below anything a track can resolve.
void AppendFixed(std::string& out, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    // "%.4f" prints a value such as -0.00003 as "-0.0000", which is written as "0.0000" so no
    // signed zero appears.
    out += std::string_view(text) == "-0.0000" ? "0.0000" : text;
}

// Null files pass the composition size, and the pin file passes layer B's size.
std::string Header(double fps, int32_t width, int32_t height) {
    std::string rate;
    AppendJsonNumber(rate, fps);
    std::string text = "Adobe After Effects 8.0 Keyframe Data\n\n";
    text += "\tUnits Per Second\t" + rate + "\n";
    text += "\tSource Width\t" + std::to_string(width) + "\n";
    text += "\tSource Height\t" + std::to_string(height) + "\n";
    text += "\tSource Pixel Aspect Ratio\t1\n";
    text += "\tComp Pixel Aspect Ratio\t1\n\n";
    return text;
}

// The corner a block follows: a null's (composition space) or a pin parameter's (layer B space).
struct Series {
    bool null = true;
    int corner = 0;
    Point2d At(const FrameRecord& record) const {
        // A null block reads composition corner `corner`; a pin block reads layer B slot `corner`.
        return null ? record.composition.p[corner] : record.layerB.p[corner];
    }
};

// The pointers keep record order and point into run.records, so run must stay unchanged while they
// are used.
std::vector<const FrameRecord*> Tracked(const TrackRun& run) {
    std::vector<const FrameRecord*> tracked;
    for (const FrameRecord& record : run.records) {
        if (record.outcome == FrameOutcome::kTracked) tracked.push_back(&record);
    }
    return tracked;
}

// The last frame whose row a fill writes: the range's end, or the last frame the run reached.
int64_t LastFilledFrame(const TrackPlan& plan, const TrackRun& run) {
    int64_t last = plan.rangeFirst + plan.rangeCount - 1;
    // A stopped run ends at the planned frame of the record just before stopIndex. A stopIndex of
    // 0 gives rangeFirst - 1, so the fill loop writes no rows.
    if (run.loop.end != LoopEnd::kFinished && !run.records.empty()) {
        const auto stop = static_cast<size_t>(run.loop.stopIndex);
        last = stop > 0 ? run.records[stop - 1].planned.frame : plan.rangeFirst - 1;
    }
    return last;
}

void AppendRow(std::string& text, int64_t frame, const Point2d& value, bool withZ) {
    text += '\t';
    text += std::to_string(frame);
    text += '\t';
    AppendFixed(text, value.x);
    text += '\t';
    AppendFixed(text, value.y);
    // Null position rows carry a constant zero Z column.
    if (withZ) text += "\t0.0000";
    text += '\n';
}

void AppendBlock(const TrackPlan& plan, const TrackRun& run, const std::string& title,
                 const Series& series, const TextPut& put) {
    const std::vector<const FrameRecord*> tracked = Tracked(run);
    // Without a tracked frame the whole block, title included, is left out.
    if (tracked.empty()) return;
    const bool withZ = series.null;
    std::string text = title + "\n";
    text += withZ ? "\tFrame\tX pixels\tY pixels\tZ pixels\n" : "\tFrame\tX pixels\tY pixels\n";
    // Static values always write tracked rows only, whatever fill option was chosen.
    const FillMode fill = plan.staticValues ? FillMode::kNone : plan.options.fill;
    if (fill == FillMode::kNone) {
        for (const FrameRecord* record : tracked) {
            AppendRow(text, record->planned.frame, series.At(*record), withZ);
            // Text is handed on once it passes kPieceBytes, so memory stays near one piece however
            // long the run.
            if (text.size() > kPieceBytes) {
                put(text);
                text.clear();
            }
        }
    } else {
        // Before the first track the first values hold, after the last the last.
        const int64_t last = LastFilledFrame(plan, run);
        size_t next = 0;  // the first tracked frame at or after `frame`
        for (int64_t frame = plan.rangeFirst; frame <= last; ++frame) {
            while (next < tracked.size() && tracked[next]->planned.frame < frame) ++next;
            Point2d value;
            if (next < tracked.size() && tracked[next]->planned.frame == frame) {
                value = series.At(*tracked[next]);
            } else if (next == 0) {
                value = series.At(*tracked.front());
            } else if (next == tracked.size() || fill == FillMode::kHold) {
                value = series.At(*tracked[next - 1]);
            } else {
                const FrameRecord& a = *tracked[next - 1];
                const FrameRecord& b = *tracked[next];
                // Linear interpolation: tracks at frames 10 and 14 give t = 0.25 at frame 11.
                const double t = static_cast<double>(frame - a.planned.frame) /
                                 static_cast<double>(b.planned.frame - a.planned.frame);
                const Point2d pa = series.At(a);
                const Point2d pb = series.At(b);
                value = {pa.x + (pb.x - pa.x) * t, pa.y + (pb.y - pa.y) * t};
            }
            AppendRow(text, frame, value, withZ);
            if (text.size() > kPieceBytes) {
                put(text);
                text.clear();
            }
        }
    }
    // A blank line closes the block before the footer or the next block.
    text += "\n";
    put(text);
}

void AppendNullBlock(const TrackPlan& plan, const TrackRun& run, int corner, const TextPut& put) {
    AppendBlock(plan, run, "Transform\tPosition", Series{true, corner}, put);
}

// The pin's blocks in parameter order, each named by its parameter's match name.
void AppendPinBlocks(const TrackPlan& plan, const TrackRun& run, const TextPut& put) {
    // kPinParameterOrder {0, 1, 3, 2} lists the slots in parameter order, so slot 2 is written
    // last.
    for (int slot : kPinParameterOrder) {
        AppendBlock(plan, run,
                    std::string("Effects\tCC Power Pin #1\t") + kPinParamMatchNames[slot],
                    Series{false, slot}, put);
    }
}

bool AnyTracked(const TrackRun& run) {
    return std::any_of(run.records.begin(), run.records.end(), [](const FrameRecord& record) {
        return record.outcome == FrameOutcome::kTracked;
    });
}

}  // namespace

void FormatKeyframeData(const TrackPlan& plan, const TrackRun& run, const TextPut& put) {
    put(Header(plan.fps, plan.width, plan.height));
    if (plan.nulls) {
        for (int corner = 0; corner < kOutputCorners; ++corner) {
            AppendNullBlock(plan, run, corner, put);
        }
    }
    if (plan.pinApplied) AppendPinBlocks(plan, run, put);
    put(kFooter);
}

std::vector<KeyframeFile> KeyframeFiles(const TrackPlan& plan, const TrackRun& run) {
    std::vector<KeyframeFile> files;
    // With no tracked frame at all, no file is returned, since every block would be empty.
    if (!AnyTracked(run)) return files;
    if (plan.nulls) {
        for (int corner = 0; corner < kOutputCorners; ++corner) {
            files.push_back({std::string(kNullNames[corner]) + ".txt",
                             [&plan, &run, corner](const TextPut& put) {
                                 put(Header(plan.fps, plan.width, plan.height));
                                 AppendNullBlock(plan, run, corner, put);
                                 put(kFooter);
                             }});
        }
    }
    if (plan.pinApplied) {
        files.push_back({kPinFileName, [&plan, &run](const TextPut& put) {
                             put(Header(plan.fps, plan.layerBWidth, plan.layerBHeight));
                             AppendPinBlocks(plan, run, put);
                             put(kFooter);
                         }});
    }
    return files;
}

std::vector<FrameSpan> KeyframeHoles(const TrackPlan& plan, const TrackRun& run) {
    std::vector<FrameSpan> holes;
    // Holes exist only when rows are written for tracked frames alone.
    if (plan.options.fill != FillMode::kNone || plan.staticValues) return holes;
    int64_t next = plan.rangeFirst;  // the first frame not yet known to have a row
    for (const FrameRecord& record : run.records) {
        if (record.outcome != FrameOutcome::kTracked) continue;
        // Frames before the first track are holes, and frames after the last are not. With the
        // range starting at 10 and tracks at 12, 13 and 16, the holes are 10-11 and 14-15.
        if (record.planned.frame > next) holes.push_back({next, record.planned.frame - 1});
        next = record.planned.frame + 1;
    }
    return holes;
}

std::vector<FrameSpan> FilledFrames(const TrackPlan& plan, const TrackRun& run) {
    std::vector<FrameSpan> filled;
    if (plan.options.fill == FillMode::kNone || plan.staticValues || !AnyTracked(run)) {
        return filled;
    }
    const int64_t last = LastFilledFrame(plan, run);
    int64_t next = plan.rangeFirst;  // the first frame not yet known to have a track
    auto fill = [&](int64_t upTo) {
        if (upTo >= next) filled.push_back({next, upTo});
    };
    for (const FrameRecord& record : run.records) {
        if (record.outcome != FrameOutcome::kTracked) continue;
        // Clamping to last + 1 keeps frames past the last reached one out. With the range starting
        // at 10, last 20 and tracks at 12 and 15, the filled spans are 10-11, 13-14 and 16-20.
        fill(std::min(record.planned.frame, last + 1) - 1);
        next = record.planned.frame + 1;
    }
    // After the final track the fill runs to `last`, and gives nothing once a track reached it.
    fill(last);
    return filled;
}

std::vector<std::string> KeyframeFileNames() {
    std::vector<std::string> names;
    // The list holds every possible name, nulls first and then the pin file, whatever the plan
    // asks for.
    for (const char* null : kNullNames) names.push_back(std::string(null) + ".txt");
    names.emplace_back(kPinFileName);
    return names;
}

bool IsKeyframeFileName(const std::string& name) {
    const std::vector<std::string> names = KeyframeFileNames();
    // The list is rebuilt on each call.
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace tfx
