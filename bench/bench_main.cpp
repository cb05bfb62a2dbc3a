// The detector against the scan floor T (one pass over every alpha byte) and the OpenCV peer P,
// on synthetic frames from 1080p to 8192 x 8192, with the detector's peak extra heap; and the
// sub-pixel refinement of the quadrilateral's corners against the boundary shape's time.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "alloc_tracking.h"
#include "bench_frames.h"
#include "core/detect/detector.h"
#include "core/detect/subpixel_corners.h"
#include "opencv_peer.h"
#include "scan_floor.h"

namespace tfx::bench {
namespace {

// One alpha threshold for every method, so T and P count the same foreground as the detector.
constexpr int32_t kThreshold = 128;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

struct FrameSize {
    const char* name;
    int32_t width;
    int32_t height;
};

// Only 8192 x 8192 = 67,108,864 pixels exceeds the 20,000,000 bound in RegisterAll, so it alone
// gets the single-call repetitions.
constexpr FrameSize kSizes[] = {{"1080p", 1920, 1080}, {"4K", 3840, 2160}, {"8192", 8192, 8192}};
constexpr FrameKind kKinds[] = {FrameKind::kQuad,  FrameKind::kFull,   FrameKind::kEmpty,
                                FrameKind::kNoise, FrameKind::kSpecks, FrameKind::kChecker};

// kRefine: RefineCorners alone, from the boundary shape's corners of the same frame.
enum class Method { kBoundary, kRowExtent, kScanFloor, kOpenCv, kRefine };
constexpr Method kMethods[] = {Method::kBoundary, Method::kRowExtent, Method::kScanFloor,
                               Method::kOpenCv, Method::kRefine};

// These names form the last part of each key, and thereby of each registered benchmark name that
// MedianReporter records.
const char* MethodName(Method method) {
    switch (method) {
        case Method::kBoundary:
            return "boundary";
        case Method::kRowExtent:
            return "row-extent";
        case Method::kScanFloor:
            return "T";
        case Method::kOpenCv:
            return "P";
        case Method::kRefine:
            return "refine";
    }
    return "?";
}

// For example "4K/quad/boundary"; FrameFor passes an empty what, giving "4K/quad/".
std::string Key(const FrameSize& size, FrameKind kind, const char* what) {
    return std::string(size.name) + "/" + FrameKindName(kind) + "/" + what;
}

// What one untimed detector call on a frame gave, and its peak extra heap.
struct DetectorNote {
    int ret = 0;
    int found = 0;
    double bytesPerPixel = 0.0;
};

// Filled while the benchmarks run and read by Summary after they finish; the function-local static
// is created on first use.
std::map<std::string, DetectorNote>& Notes() {
    static std::map<std::string, DetectorNote> notes;
    return notes;
}

// The refinement's outcome on each frame it was timed on.
std::map<std::string, SubpixelOutcome>& RefineOutcomes() {
    static std::map<std::string, SubpixelOutcome> outcomes;
    return outcomes;
}

// Median CPU time in milliseconds, keyed by benchmark name.
std::map<std::string, double>& MedianMs() {
    static std::map<std::string, double> medians;
    return medians;
}

// Benchmarks run in registration order, grouped by frame, so one frame is kept at a time.
const BenchFrame& FrameFor(const FrameSize& size, FrameKind kind) {
    static std::string cachedKey;
    static std::unique_ptr<BenchFrame> cached;
    const std::string key = Key(size, kind, "");
    if (!cached || cachedKey != key) {
        cached.reset();
        cached = std::make_unique<BenchFrame>(MakeBenchFrame(kind, size.width, size.height));
        cachedKey = key;
    }
    return *cached;
}

int32_t ShapeOf(Method method) {
    return method == Method::kBoundary ? kTargetShapeBoundary : kTargetShapeRowExtent;
}

void Detect(const BenchFrame& frame, int32_t shape, DetectorResult& result, int& ret) {
    // A fresh hint per call, as on the first frame of a run.
    RectangularityHint hint{};
    ret = DetectCorners(frame.pixels.data(), frame.width, frame.height, frame.rowBytes, kThreshold,
                        shape, &hint, &result);
}

// Everything before the for loop is untimed setup; only the loop body is measured.
void RunOne(benchmark::State& state, FrameSize size, FrameKind kind, Method method) {
    const BenchFrame& frame = FrameFor(size, kind);
    const bool detector = method == Method::kBoundary || method == Method::kRowExtent;
    DetectorResult boundary{};
    // The boundary corners are found once, untimed, and the refinement's outcome is recorded from
    // one untimed call on a copy.
    if (method == Method::kRefine) {
        int ret = 0;
        Detect(frame, kTargetShapeBoundary, boundary, ret);
        DetectorResult refined = boundary;
        RefineOutcomes()[Key(size, kind, MethodName(method))] = RefineCorners(
            frame.pixels.data(), frame.width, frame.height, frame.rowBytes, kThreshold, refined);
    }
    if (detector) {
        const std::string key = Key(size, kind, MethodName(method));
        // Heap use is noted once per key, on the first run, outside timing: the peak is reset, the
        // baseline read, and the rise divided by pixels. At 1080p a rise of 2,073,600 bytes gives
        // 1.000 B/px.
        if (Notes().find(key) == Notes().end()) {
            DetectorResult result{};
            int ret = 0;
            ResetHeapPeak();
            const int64_t before = CurrentHeapBytes();
            Detect(frame, ShapeOf(method), result, ret);
            const double extra = static_cast<double>(PeakHeapBytes() - before);
            Notes()[key] = {ret, result.found,
                            extra / (static_cast<double>(size.width) * size.height)};
        }
    }
    for (auto _ : state) {
        switch (method) {
            case Method::kBoundary:
            case Method::kRowExtent: {
                DetectorResult result{};
                int ret = 0;
                Detect(frame, ShapeOf(method), result, ret);
                benchmark::DoNotOptimize(result);
                benchmark::DoNotOptimize(ret);
                break;
            }
            case Method::kScanFloor:
                benchmark::DoNotOptimize(CountForeground(frame.pixels.data(), frame.width,
                                                         frame.height, frame.rowBytes, kThreshold));
                break;
            case Method::kOpenCv:
                benchmark::DoNotOptimize(OpenCvMinAreaRect(
                    frame.pixels.data(), frame.width, frame.height, frame.rowBytes, kThreshold));
                break;
            case Method::kRefine: {
                // Each timed call starts from a fresh copy of the boundary corners, not from the
                // previous call's refined ones.
                DetectorResult refined = boundary;
                benchmark::DoNotOptimize(RefineCorners(frame.pixels.data(), frame.width,
                                                       frame.height, frame.rowBytes, kThreshold,
                                                       refined));
                benchmark::DoNotOptimize(refined);
                break;
            }
        }
    }
}

void RegisterAll() {
    for (const FrameSize& size : kSizes) {
        const bool huge = size.width * int64_t{size.height} > 20'000'000;
        for (FrameKind kind : kKinds) {
            for (Method method : kMethods) {
                // The refinement needs corners: the quadrilateral only.
                if (method == Method::kRefine && kind != FrameKind::kQuad) continue;
                auto* bench = benchmark::RegisterBenchmark(
                    Key(size, kind, MethodName(method)).c_str(),
                    [=](benchmark::State& state) { RunOne(state, size, kind, method); });
                // Only aggregates such as the median are reported, and MedianReporter keeps the
                // median.
                bench->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true);
                if (huge) {
                    // Seconds per call on the adversarial frames: few, single-call repetitions.
                    bench->Iterations(1)->Repetitions(IsAdversarial(kind) ? 3 : 5);
                } else {
                    // Each of the five repetitions runs for at least 0.1 s.
                    bench->MinTime(0.1)->Repetitions(5);
                }
            }
        }
    }
}

// Records each median's CPU time under its benchmark name, then passes every run on to the console
// output unchanged.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Colour only on a terminal, so that a saved log stays plain text.
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.aggregate_name == "median" && !run.error_occurred) {
                // In the unit set at registration, milliseconds; runs that reported an error are
                // left out.
                MedianMs()[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }
};

// A ratio that involves a missing median is NaN and prints "-".
std::string Format(const char* format, double value) {
    if (!std::isfinite(value)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// NaN for a benchmark that did not run, for example one left out by a filter argument.
double Median(const FrameSize& size, FrameKind kind, Method method) {
    const auto it = MedianMs().find(Key(size, kind, MethodName(method)));
    return it == MedianMs().end() ? kNan : it->second;
}

struct Goal {
    std::string text;
    double value;
    double limit;
};

std::string Summary() {
    std::string out =
        "| size | frame | boundary ms | row-extent ms | T ms | P ms | boundary/T "
        "| row-extent/T | boundary/P | row-extent/P | boundary B/px "
        "| row-extent B/px | boundary ret, found | row-extent ret, found |\n";
    out += "|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|:-:|:-:|\n";
    std::vector<Goal> goals;
    for (const FrameSize& size : kSizes) {
        for (FrameKind kind : kKinds) {
            const double boundary = Median(size, kind, Method::kBoundary);
            const double rowExtent = Median(size, kind, Method::kRowExtent);
            const double floor = Median(size, kind, Method::kScanFloor);
            const double peer = Median(size, kind, Method::kOpenCv);
            // A size and kind for which none of the four methods ran gets no row and no goals.
            if (std::isnan(boundary) && std::isnan(rowExtent) && std::isnan(floor) &&
                std::isnan(peer)) {
                continue;
            }
            const auto note = [&](Method method) {
                const auto it = Notes().find(Key(size, kind, MethodName(method)));
                // A detector that was not run shows -1, -1 and "-" bytes per pixel.
                return it == Notes().end() ? DetectorNote{-1, -1, kNan} : it->second;
            };
            const DetectorNote b = note(Method::kBoundary);
            const DetectorNote r = note(Method::kRowExtent);
            out += std::string("| ") + size.name + " | " + FrameKindName(kind) + " | " +
                   Format("%.3f", boundary) + " | " + Format("%.3f", rowExtent) + " | " +
                   Format("%.3f", floor) + " | " + Format("%.3f", peer) + " | " +
                   Format("%.2f", boundary / floor) + " | " + Format("%.3f", rowExtent / floor) +
                   " | " + Format("%.2f", boundary / peer) + " | " +
                   Format("%.3f", rowExtent / peer) + " | " + Format("%.3f", b.bytesPerPixel) +
                   " | " + Format("%.3f", r.bytesPerPixel) + " | " + std::to_string(b.ret) + ", " +
                   std::to_string(b.found) + " | " + std::to_string(r.ret) + ", " +
                   std::to_string(r.found) + " |\n";

            const std::string where = std::string(size.name) + " " + FrameKindName(kind);
            // The quad frame sets the speed goals: boundary within 3x the scan floor at 1080p and
            // 2.5x above, and at most 0.75 of the OpenCV peer's time.
            if (kind == FrameKind::kQuad) {
                const bool small = size.width == 1920;
                goals.push_back({"boundary / T, " + where, boundary / floor, small ? 3.0 : 2.5});
                goals.push_back({"boundary / P, " + where, boundary / peer, 0.75});
            }
            // On empty and noise frames row-extent must stay within 1.1 of the single-pass floor.
            if (kind == FrameKind::kEmpty || kind == FrameKind::kNoise) {
                goals.push_back({"row-extent / T, " + where, rowExtent / floor, 1.1});
            }
            // On the full 4K frame row-extent must take at most a tenth of the floor's time.
            if (kind == FrameKind::kFull && size.width == 3840) {
                goals.push_back({"row-extent / T, " + where, rowExtent / floor, 0.1});
            }
            if (kind == FrameKind::kQuad || kind == FrameKind::kFull) {
                goals.push_back(
                    {"boundary peak extra bytes per pixel, " + where, b.bytesPerPixel, 1.1});
            }
        }
    }
    out += "\n| size | frame | boundary ms | refine ms | refine / boundary | refine outcome |\n";
    out += "|---|---|--:|--:|--:|---|\n";
    for (const FrameSize& size : kSizes) {
        const double boundary = Median(size, FrameKind::kQuad, Method::kBoundary);
        const double refine = Median(size, FrameKind::kQuad, Method::kRefine);
        if (std::isnan(refine)) continue;
        const auto it = RefineOutcomes().find(Key(size, FrameKind::kQuad, "refine"));
        out += std::string("| ") + size.name + " | quad | " + Format("%.3f", boundary) + " | " +
               Format("%.3f", refine) + " | " + Format("%.3f", refine / boundary) + " | " +
               (it == RefineOutcomes().end() ? "-" : SubpixelOutcomeText(it->second)) + " |\n";
        // The 8192 row is printed but sets no goal.
        if (size.width != 8192) {
            goals.push_back({std::string("refine / boundary, ") + size.name + " quad",
                             refine / boundary, 0.15});
        }
    }
    out += "\n| goal | measured | limit | |\n|---|--:|--:|---|\n";
    for (const Goal& goal : goals) {
        // NaN compares false with everything, so it is caught first as "not run"; otherwise a
        // ratio of 0.12 against the limit 0.15 is met.
        const char* verdict = std::isnan(goal.value)     ? "not run"
                              : goal.value <= goal.limit ? "met"
                                                         : "MISSED";
        out += "| " + goal.text + " | " + Format("%.3f", goal.value) + " | " +
               Format("%.2f", goal.limit) + " | " + verdict + " |\n";
    }
    return out;
}

}  // namespace
}  // namespace tfx::bench

int main(int argc, char** argv) {
    // --summary=PATH also writes the summary tables to a file.
    std::string summaryPath;
    // --summary is removed before benchmark::Initialize sees the arguments, so it is not reported
    // as unrecognised; argv[0] stays.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--summary=", 10) == 0) {
            summaryPath = argv[i] + 10;
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    // A terminating null as in argv; count excludes it.
    args.push_back(nullptr);

    // Freed memory stays with the process, as in a long-running host: on this kind of virtual
    // machine the first touch of a fresh page costs about 3 ms per MB, which would otherwise be
    // charged to every call that allocates a frame-sized buffer.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    // OpenCV is held to one thread, and the banner prints the count it reports.
    cv::setNumThreads(1);
    std::printf("OpenCV %s, %d thread(s); threshold %d; rows padded by 64 bytes; heap kept\n",
                cv::getVersionString().c_str(), cv::getNumThreads(), tfx::bench::kThreshold);
    tfx::bench::RegisterAll();
    benchmark::Initialize(&count, args.data());
    // Any argument the benchmark library did not consume ends the run with exit code 1.
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    tfx::bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Built only after all runs, since the medians, notes and outcomes are filled during them.
    const std::string summary = tfx::bench::Summary();
    std::printf(
        "\nMedians of CPU time; T = one pass counting alpha >= threshold, P = OpenCV.\n\n%s",
        summary.c_str());
    // The file gets the summary tables only, not the per-run console log.
    if (!summaryPath.empty()) {
        std::ofstream file(summaryPath);
        file << summary;
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", summaryPath.c_str());
            return 1;
        }
    }
    return 0;
}
