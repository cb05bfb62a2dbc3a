// The suspect judge's time per frame against the boundary shape's on the same 4K frame: a plain
// card (the outline follows its sides) and a card with rounded corners, whose disagreeing outline
// also costs the detector its outside and side-offset measures. The judge's goal is within 0.05x
// the boundary shape's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/detect/detector.h"
#include "core/track/suspect_judge.h"
#include "support/synth.h"

namespace tfx::bench {
namespace {

// Every frame, detection and report below uses this one 4K size.
constexpr int32_t kWidth = 3840;
constexpr int32_t kHeight = 2160;

// Four bytes per pixel with no row padding; only the first byte of each pixel carries coverage.
struct Frame {
    std::vector<uint8_t> pixels;
};

// Adds the axis-aligned box as a four-corner polygon, clockwise on screen from top-left, at full
// weight.
void AddBox(double x0, double y0, double x1, double y1, std::vector<double>& coverage) {
    const double x[4] = {x0, x1, x1, x0};
    const double y[4] = {y0, y0, y1, y1};
    AddPolygonCoverage(x, y, 4, kWidth, kHeight, 1.0, coverage);
}

// A 1600 x 1000 card at (1100.3, 580.6), its corners rounded to `radius` (0: square).
Frame MakeCard(double radius) {
    std::vector<double> coverage(static_cast<size_t>(kWidth) * kHeight, 0.0);
    const double x0 = 1100.3, y0 = 580.6, x1 = 2700.3, y1 = 1580.6, r = radius;
    // The middle box spans the card's full height, narrowed by r at each side; with r = 0 it is
    // the whole 1600 x 1000 card. For r > 0, two side strips and four corner fans fill in the
    // rest.
    AddBox(x0 + r, y0, x1 - r, y1, coverage);
    if (r > 0) {
        AddBox(x0, y0 + r, x0 + r, y1 - r, coverage);
        AddBox(x1 - r, y0 + r, x1, y1 - r, coverage);
        const double cx[4] = {x0 + r, x1 - r, x1 - r, x0 + r};
        const double cy[4] = {y0 + r, y0 + r, y1 - r, y1 - r};
        // Each fan is the arc's centre plus 7 arc points at 15-degree steps across 90 degrees from
        // 180 + 90c, with y downward. c = 0 covers 180 to 270 (upper left) and c = 2 covers 360 to
        // 450 (lower right), matching cx and cy.
        for (int c = 0; c < 4; ++c) {
            double fx[8];
            double fy[8];
            fx[0] = cx[c];
            fy[0] = cy[c];
            for (int i = 0; i <= 6; ++i) {
                const double a = (180.0 + 90.0 * c + 15.0 * i) * 3.14159265358979323846 / 180.0;
                fx[i + 1] = cx[c] + r * std::cos(a);
                fy[i + 1] = cy[c] + r * std::sin(a);
            }
            AddPolygonCoverage(fx, fy, 8, kWidth, kHeight, 1.0, coverage);
        }
    }
    Frame frame;
    frame.pixels.assign(coverage.size() * 4, 0);
    for (size_t i = 0; i < coverage.size(); ++i) {
        // Coverage is clamped to [0, 1] and rounded to a byte, e.g. 0.5 gives 127.5, which lround
        // makes 128.
        frame.pixels[4 * i] =
            static_cast<uint8_t>(std::lround(std::clamp(coverage[i], 0.0, 1.0) * 255.0));
    }
    return frame;
}

// Each card is rendered once on first use and shared by both benchmarks; any nonzero argument
// returns the radius-120 card.
const Frame& CardOf(int64_t radius) {
    static const Frame plain = MakeCard(0);
    static const Frame rounded = MakeCard(120);
    return radius == 0 ? plain : rounded;
}

FrameReport ReportOf(const Frame& frame) {
    FrameReport report;
    report.status = FrameStatus::kTracked;
    report.width = kWidth;
    report.height = kHeight;
    DetectorResult result{};
    RectangularityHint hint{};
    // Diagnostics are written into report.detection, the only detector output besides the corners
    // that the judge receives here.
    DetectCorners(frame.pixels.data(), kWidth, kHeight, 0, 16, kTargetShapeBoundary, &hint, &result,
                  &report.detection);
    report.corners = CornerQuadFrom(result);
    for (CornerUncertainty& u : report.uncertainty) u.px = 0.1;
    return report;
}

void BM_BoundaryShape(benchmark::State& state) {
    const Frame& frame = CardOf(state.range(0));
    for (auto _ : state) {
        DetectorResult result{};
        DetectorDiagnostics seen;
        RectangularityHint hint{};
        DetectCorners(frame.pixels.data(), kWidth, kHeight, 0, 16, kTargetShapeBoundary, &hint,
                      &result, &seen);
        benchmark::DoNotOptimize(result);
    }
}

void BM_Judge(benchmark::State& state) {
    // The report is built once, outside the timing. Its index advances each iteration, so every
    // Judge call sees a new frame, and `settled` is cleared so it does not grow.
    FrameReport report = ReportOf(CardOf(state.range(0)));
    SuspectJudge judge;
    std::vector<FrameVerdict> settled;
    for (auto _ : state) {
        judge.Judge(report, settled);
        benchmark::DoNotOptimize(settled.data());
        settled.clear();
        ++report.index;
    }
}

// Argument 0 gives the plain card and 120 the rounded one; the judge is reported in microseconds
// and the detector in milliseconds.
BENCHMARK(BM_BoundaryShape)->Arg(0)->Arg(120)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Judge)->Arg(0)->Arg(120)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tfx::bench

BENCHMARK_MAIN();
