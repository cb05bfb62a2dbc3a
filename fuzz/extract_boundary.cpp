// ExtractBoundary on small frames, with the default working limits and with tight ones that reach
// the contour-length paths.
#include <cstdint>

#include "core/detect/boundary.h"
#include "frame_input.h"
#include "fuzz_check.h"

namespace {

// True only when (px, py) lies inside width by height, both values are whole numbers, and the
// first byte of that pixel is at least threshold. The pixel's four bytes are found through
// stridePixels. NaN fails the range test, and 2.5 fails the whole-number test.
bool IsForeground(const tfx::fuzz::FrameInput& f, int32_t threshold, double px, double py) {
    if (!(px >= 0 && px < f.width && py >= 0 && py < f.height)) return false;
    const auto x = static_cast<int64_t>(px);
    const auto y = static_cast<int64_t>(py);
    if (static_cast<double>(x) != px || static_cast<double>(y) != py) return false;
    return f.bytes[static_cast<size_t>(y * f.stridePixels + x) * 4] >= threshold;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int32_t threshold = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(1, 255)
                                               : in.ConsumeIntegral<int32_t>();
    const bool tight = in.ConsumeBool();
    tfx::detail::BoundaryLimits tightLimits{};
    // Small limits, 1..64 points and a drop point of 0..64, let even tiny frames reach the
    // kBoundaryTooLong path.
    tightLimits.maxContourPoints = in.ConsumeIntegralInRange<uint64_t>(1, 64);
    tightLimits.traceDroppedFrom = in.ConsumeIntegralInRange<uint64_t>(0, 64);
    const tfx::fuzz::FrameInput frame = tfx::fuzz::ReadFrame(in);

    bool anyForeground = false;
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x)
            anyForeground |= IsForeground(frame, threshold, x, y);
    }

    const auto defaults = tfx::detail::DefaultBoundaryLimits();
    auto run = [&](const tfx::detail::BoundaryLimits& limits, tfx::PointList& out) {
        // Three (-1, -1) points are put in first, so a call that fails to clear out leaves them
        // visible to the checks below.
        out.assign(3, tfx::Point2d{-1.0, -1.0});  // must be emptied on entry
        const int32_t ret = tfx::detail::ExtractBoundaryWithLimits(
            frame.bytes.data(), frame.width, frame.height,
            static_cast<uint32_t>(frame.stridePixels), threshold, limits, out);
        FUZZ_CHECK(ret == tfx::kBoundaryFound || ret == tfx::kBoundaryNoForeground ||
                   ret == tfx::kBoundaryTooLong);
        FUZZ_CHECK((ret == tfx::kBoundaryNoForeground) == !anyForeground);
        if (ret != tfx::kBoundaryFound) {
            FUZZ_CHECK(out.empty());
        } else {
            FUZZ_CHECK(!out.empty());
            // Every boundary point is a foreground pixel of the frame.
            for (const tfx::Point2d& p : out) {
                FUZZ_CHECK(IsForeground(frame, threshold, p.x, p.y));
            }
        }
        return ret;
    };

    tfx::PointList out;
    const int32_t ret = run(defaults, out);
    FUZZ_CHECK(ret != tfx::kBoundaryTooLong);  // a 48 x 48 frame cannot reach 2^24 points

    // The public entry is the same call with the default limits.
    tfx::PointList viaEntry(2, tfx::Point2d{-1.0, -1.0});
    // The public entry must give the same code and the same points in the same order. viaEntry is
    // also prefilled, so it must be cleared too.
    FUZZ_CHECK(tfx::ExtractBoundary(frame.bytes.data(), frame.width, frame.height,
                                    static_cast<uint32_t>(frame.stridePixels), threshold,
                                    viaEntry) == ret);
    FUZZ_CHECK(viaEntry.size() == out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        FUZZ_CHECK(viaEntry[i].x == out[i].x && viaEntry[i].y == out[i].y);
    }

    // The tight run's return value is dropped here. Its checks all happen inside run, which resets
    // out before the call.
    if (tight) run(tightLimits, out);
    return 0;
}
