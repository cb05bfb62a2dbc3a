// RefineCorners and EstimatePixelLevelUncertainty on frames holding a shape: a quadrilateral of
// exact coverage, possibly leaving the frame, at any opacity, with a hole, a soft edge and grain,
// over any alpha the fuzzer's bytes give; or the fuzzer's frame alone. The detector's corners are
// refined as they are, or moved first.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/detect/detector.h"
#include "core/detect/subpixel_corners.h"
#include "frame_input.h"
#include "fuzz_check.h"
#include "support/synth.h"

namespace {

constexpr int32_t kMaxSide = 96;

bool SameResult(const tfx::DetectorResult& a, const tfx::DetectorResult& b) {
    return std::memcmp(a.x, b.x, sizeof a.x) == 0 && std::memcmp(a.y, b.y, sizeof a.y) == 0 &&
           a.found == b.found;
}

bool SameUncertainty(const tfx::CornerUncertainty a[4], const tfx::CornerUncertainty b[4]) {
    for (int k = 0; k < 4; ++k) {
        if (std::memcmp(&a[k].px, &b[k].px, sizeof a[k].px) != 0 ||
            std::memcmp(&a[k].biasPx, &b[k].biasPx, sizeof a[k].biasPx) != 0 ||
            a[k].source != b[k].source) {
            return false;
        }
    }
    return true;
}

void CheckUncertainty(const tfx::CornerUncertainty u[4]) {
    for (int k = 0; k < 4; ++k) {
        FUZZ_CHECK(std::isfinite(u[k].px) && u[k].px >= 0.0);
        FUZZ_CHECK(std::isfinite(u[k].biasPx) && u[k].biasPx >= 0.0 && u[k].biasPx <= u[k].px);
        FUZZ_CHECK(std::isfinite(u[k].blurPx) && u[k].blurPx >= 0.0);
        FUZZ_CHECK(u[k].measuredShare >= 0.0 && u[k].measuredShare <= 1.0);
        FUZZ_CHECK(std::isfinite(u[k].extrapolationPx) && u[k].extrapolationPx >= 0.0);
    }
}

// A quadrilateral's alpha over the fuzzer's: its corners up to a fifth of the frame beyond it.
void PaintShape(FuzzedDataProvider& in, tfx::fuzz::FrameInput& frame) {
    const int32_t w = frame.width;
    const int32_t h = frame.height;
    std::vector<double> plane(static_cast<size_t>(w) * h, 0.0);
    double x[4];
    double y[4];
    for (int k = 0; k < 4; ++k) {
        x[k] = in.ConsumeFloatingPointInRange<double>(-0.2 * w, 1.2 * w);
        y[k] = in.ConsumeFloatingPointInRange<double>(-0.2 * h, 1.2 * h);
    }
    // Sorted by angle about their mean, so that the quadrilateral is simple.
    const double cx = 0.25 * (x[0] + x[1] + x[2] + x[3]);
    const double cy = 0.25 * (y[0] + y[1] + y[2] + y[3]);
    int order[4] = {0, 1, 2, 3};
    std::sort(order, order + 4, [&](int a, int b) {
        return std::atan2(y[a] - cy, x[a] - cx) < std::atan2(y[b] - cy, x[b] - cx);
    });
    double sx[4];
    double sy[4];
    for (int k = 0; k < 4; ++k) {
        sx[k] = x[order[k]];
        sy[k] = y[order[k]];
    }
    const double opacity = in.ConsumeFloatingPointInRange<double>(0.05, 1.0);
    tfx::AddPolygonCoverage(sx, sy, 4, w, h, opacity, plane);
    if (in.ConsumeBool()) {  // a hole about the middle
        const double r = in.ConsumeFloatingPointInRange<double>(0.5, 0.5 + 0.25 * std::min(w, h));
        const double hx[4] = {cx - r, cx + r, cx + r, cx - r};
        const double hy[4] = {cy - r, cy - r, cy + r, cy + r};
        tfx::AddPolygonCoverage(hx, hy, 4, w, h, -opacity, plane);
    }
    const double sigma = in.ConsumeFloatingPointInRange<double>(0.0, 4.0);
    if (sigma > 0.3) tfx::GaussianBlur(plane, w, h, sigma);
    const double grain = in.ConsumeFloatingPointInRange<double>(0.0, 0.05);
    tfx::SynthRandom random(in.ConsumeIntegral<uint64_t>());
    for (int32_t yy = 0; yy < h; ++yy) {
        for (int32_t xx = 0; xx < w; ++xx) {
            uint8_t& a = frame.bytes[(static_cast<size_t>(yy) * frame.stridePixels + xx) * 4];
            const double v = std::clamp(
                plane[static_cast<size_t>(yy) * w + xx] + grain * random.Normal(), 0.0, 1.0);
            // The fuzzer's alpha shows through where the shape leaves room.
            a = std::max(a, static_cast<uint8_t>(std::lround(v * 255.0)));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int32_t threshold = in.ConsumeIntegralInRange<int32_t>(1, 255);
    const bool shape = in.ConsumeBool();
    const bool moved = in.ConsumeBool();
    tfx::fuzz::FrameInput frame = tfx::fuzz::ReadFrame(in, kMaxSide);
    if (shape) PaintShape(in, frame);
    const int32_t rowBytes = frame.stridePixels * 4;

    tfx::RectangularityHint hint{};
    tfx::DetectorResult pixel;
    const int ret = tfx::DetectCorners(frame.bytes.data(), frame.width, frame.height, rowBytes,
                                       threshold, tfx::kTargetShapeBoundary, &hint, &pixel);
    if (ret != 0 || pixel.found != 1) return 0;
    if (moved) {  // corners the detector would not give: far, crossed, on one line
        for (int k = 0; k < 4; ++k) {
            pixel.x[k] += in.ConsumeFloatingPointInRange<double>(-20.0, 20.0);
            pixel.y[k] += in.ConsumeFloatingPointInRange<double>(-20.0, 20.0);
        }
    }

    tfx::DetectorResult refined = pixel;
    tfx::CornerUncertainty u[4];
    const tfx::SubpixelOutcome outcome = tfx::RefineCorners(
        frame.bytes.data(), frame.width, frame.height, rowBytes, threshold, refined, u);
    FUZZ_CHECK(tfx::SubpixelOutcomeText(outcome)[0] != '\0');
    const bool moves = outcome == tfx::SubpixelOutcome::kRefined ||
                       outcome == tfx::SubpixelOutcome::kRefinedBesideBorder;
    if (!moves) FUZZ_CHECK(SameResult(refined, pixel));
    for (int k = 0; k < 4; ++k) {
        FUZZ_CHECK(std::isfinite(refined.x[k]) && std::isfinite(refined.y[k]));
    }
    CheckUncertainty(u);

    // The same frame and corners give the same result, with or without the uncertainty.
    tfx::DetectorResult again = pixel;
    FUZZ_CHECK(tfx::RefineCorners(frame.bytes.data(), frame.width, frame.height, rowBytes,
                                  threshold, again) == outcome);
    FUZZ_CHECK(SameResult(refined, again));
    tfx::DetectorResult third = pixel;
    tfx::CornerUncertainty v[4];
    FUZZ_CHECK(tfx::RefineCorners(frame.bytes.data(), frame.width, frame.height, rowBytes,
                                  threshold, third, v) == outcome);
    FUZZ_CHECK(SameResult(refined, third) && SameUncertainty(u, v));

    tfx::CornerUncertainty p[4];
    tfx::EstimatePixelLevelUncertainty(frame.bytes.data(), frame.width, frame.height, rowBytes,
                                       threshold, pixel, p);
    CheckUncertainty(p);
    return 0;
}
