// What the corners' uncertainty costs on the detector benchmark's quadrilateral frames, against
// the boundary shape's time: the refinement with and without its uncertainty (sub-pixel corners)
// and the pixel-level estimate (what the track loop runs when sub-pixel corners are off). Prints
// the medians and the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_frames.h"
#include "core/detect/detector.h"
#include "core/detect/subpixel_corners.h"

namespace tfx::bench {
namespace {

// Every detector call below uses this same threshold, so all four steps work from one mask
// setting.
constexpr int32_t kThreshold = 16;

struct Size {
    const char* name;
    int32_t width;
    int32_t height;
};
// Each size's name starts the keys in Times(), so the names must stay distinct or two sizes would
// pool their samples.
constexpr Size kSizes[] = {{"1080p", 1920, 1080}, {"4K", 3840, 2160}};

enum class Step { kBoundary, kRefine, kRefineWithUncertainty, kPixelLevelEstimate };
// Benchmarks are registered and table rows printed in this order; kBoundary's median is the
// denominator of every ratio.
constexpr Step kSteps[] = {Step::kBoundary, Step::kRefine, Step::kRefineWithUncertainty,
                           Step::kPixelLevelEstimate};

// The returned name is used in the benchmark's name, its Times() key and the table, so all three
// stay in step; main's literal " boundary" key must match the kBoundary text.
const char* StepName(Step step) {
    switch (step) {
        case Step::kBoundary:
            return "boundary";
        case Step::kRefine:
            return "refine";
        case Step::kRefineWithUncertainty:
            return "refine+uncertainty";
        case Step::kPixelLevelEstimate:
            return "pixel-level estimate";
    }
    // Reached only for a value outside the enum.
    return "?";
}

// A function-local static map shared by every registered run, keyed "size step". Run appends
// samples while the library runs, including its repeated calls to settle an iteration count, and
// Median reads the samples only after all benchmarks finish.
std::map<std::string, std::vector<double>>& Times() {
    static std::map<std::string, std::vector<double>> times;
    return times;
}

void Run(benchmark::State& state, const Size& size, Step step) {
    const BenchFrame frame = MakeBenchFrame(FrameKind::kQuad, size.width, size.height);
    RectangularityHint hint{};
    DetectorResult corners{};
    // Untimed setup: one boundary-shape detection whose corners are the starting point for the
    // refine and estimate steps.
    DetectCorners(frame.pixels.data(), frame.width, frame.height, frame.rowBytes, kThreshold,
                  kTargetShapeBoundary, &hint, &corners);
    // std::map references stay valid as other keys are inserted, so this one can be held across
    // the whole loop.
    std::vector<double>& times = Times()[std::string(size.name) + " " + StepName(step)];
    for (auto _ : state) {
        // Each iteration is timed separately here, alongside the library's own timing, so main can
        // report a median rather than a mean.
        const auto start = std::chrono::steady_clock::now();
        switch (step) {
            case Step::kBoundary: {
                // Fresh hint and result each iteration, so no call sees what an earlier one left
                // in them.
                RectangularityHint h{};
                DetectorResult r{};
                benchmark::DoNotOptimize(DetectCorners(frame.pixels.data(), frame.width,
                                                       frame.height, frame.rowBytes, kThreshold,
                                                       kTargetShapeBoundary, &h, &r));
                benchmark::DoNotOptimize(r);
                break;
            }
            case Step::kRefine: {
                // Copied inside the timed region, so every refinement starts from the same
                // detected corners and `corners` stays as detected.
                DetectorResult r = corners;
                benchmark::DoNotOptimize(RefineCorners(
                    frame.pixels.data(), frame.width, frame.height, frame.rowBytes, kThreshold, r));
                benchmark::DoNotOptimize(r);
                break;
            }
            case Step::kRefineWithUncertainty: {
                DetectorResult r = corners;
                // Only the uncertainty output is kept from optimisation here; the refined corners
                // are not.
                CornerUncertainty u[4];
                benchmark::DoNotOptimize(RefineCorners(frame.pixels.data(), frame.width,
                                                       frame.height, frame.rowBytes, kThreshold, r,
                                                       u));
                benchmark::DoNotOptimize(u);
                break;
            }
            case Step::kPixelLevelEstimate: {
                CornerUncertainty u[4];
                // Works straight from the detected corners with no refinement, as the pixel-level
                // path does.
                EstimatePixelLevelUncertainty(frame.pixels.data(), frame.width, frame.height,
                                              frame.rowBytes, kThreshold, corners, u);
                benchmark::DoNotOptimize(u);
                break;
            }
        }
        // Milliseconds as a double, matching the table's unit.
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
}

// Copies the samples because nth_element reorders them. For an even count this picks the upper
// middle, e.g. 4 samples give index 2, the third smallest. A missing key is inserted empty and
// gives 0, which main prints as ratio 0.
double Median(const std::string& key) {
    std::vector<double> v = Times()[key];
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace
}  // namespace tfx::bench

int main(int argc, char** argv) {
    using namespace tfx::bench;
    // 2 sizes times 4 steps give 8 benchmarks named like "4K/quad/refine"; the lambda captures
    // size and step by value, so each keeps its own pair.
    for (const Size& size : kSizes) {
        for (Step step : kSteps) {
            benchmark::RegisterBenchmark(
                (std::string(size.name) + "/quad/" + StepName(step)).c_str(),
                [size, step](benchmark::State& state) { Run(state, size, step); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    // Registration must come before Initialize; the table is printed only after Shutdown, once
    // every sample is in.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n| size | step | median ms | / boundary |\n|---|---|--:|--:|\n");
    for (const Size& size : kSizes) {
        const double boundary = Median(std::string(size.name) + " boundary");
        for (Step step : kSteps) {
            const double ms = Median(std::string(size.name) + " " + StepName(step));
            // The ratio falls back to 0 when the boundary median is 0, that is, when no boundary
            // samples exist.
            std::printf("| %s | %s | %.3f | %.3f |\n", size.name, StepName(step), ms,
                        boundary > 0.0 ? ms / boundary : 0.0);
        }
    }
    return 0;
}
