// Cards a path-tracing renderer made, with their true corners, in both corner modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>

#include "core/detect/detector.h"
#include "core/detect/subpixel_corners.h"
#include "tools/io/png_io.h"

namespace tfx {
namespace {

struct Card {
    const char* name;
    const char* file;
    std::array<Point2d, 4> truth;  // continuous coordinates: pixel (0, 0) covers [0, 1] x [0, 1]
};

const Card kCards[] = {
    {"Slanted",
     "slanted-card-1280x720.png",
     {{{300.434, 303.004}, {626.193, 373.892}, {617.358, 562.895}, {311.972, 478.887}}}},
    {"Keystone",
     "keystone-card-1280x720.png",
     {{{567.658, 303.093}, {807.863, 227.140}, {935.840, 311.821}, {694.146, 410.255}}}},
};

struct Case {
    Card card;
    int32_t threshold;
    bool subpixel;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.card.name << " at " << c.threshold << (c.subpixel ? ", sub-pixel" : ", pixel-level");
}

class RenderedCardTest : public testing::TestWithParam<Case> {};

// Sub-pixel: the accuracy goal, worst corner 0.25 px and mean 0.05 px. Pixel-level: the fit's
// one-pixel outward margin puts a corner about 1 / sin(angle / 2) outside the true one, under 2 px
// for these cards; 3 px leaves room for the fit, and a side fitted to the wrong line misses it.
TEST_P(RenderedCardTest, CornersAreNearTheTrueCorners) {
    const Case& c = GetParam();
    FrameBuffer frame;
    std::string error;
    ASSERT_TRUE(ReadPngFrame(std::string(TETRAFIX_FIXTURES) + "/" + c.card.file, frame, error))
        << error;
    RectangularityHint hint{};
    DetectorResult r{};
    ASSERT_EQ(DetectCorners(frame.pixels.data(), frame.width, frame.height, frame.rowBytes,
                            c.threshold, kTargetShapeBoundary, &hint, &r),
              0);
    ASSERT_EQ(r.found, 1);
    if (c.subpixel) {
        ASSERT_EQ(RefineCorners(frame.pixels.data(), frame.width, frame.height, frame.rowBytes,
                                c.threshold, r),
                  SubpixelOutcome::kRefined);
    }
    const double worst = c.subpixel ? 0.25 : 3.0;
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        double nearest = 1e300;
        for (int j = 0; j < 4; ++j) {
            nearest = std::min(nearest,
                               std::hypot(r.x[j] - c.card.truth[k].x, r.y[j] - c.card.truth[k].y));
        }
        EXPECT_LE(nearest, worst) << "true corner " << k;
        sum += nearest;
    }
    if (c.subpixel) {
        EXPECT_LE(sum / 4, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(SubpixelCorners, RenderedCardTest,
                         testing::Values(Case{kCards[0], 16, true}, Case{kCards[0], 128, true},
                                         Case{kCards[1], 16, true}, Case{kCards[1], 128, true}),
                         [](const auto& p) {
                             return std::string(p.param.card.name) +
                                    std::to_string(p.param.threshold);
                         });

INSTANTIATE_TEST_SUITE_P(PixelLevel, RenderedCardTest,
                         testing::Values(Case{kCards[0], 16, false}, Case{kCards[0], 128, false},
                                         Case{kCards[1], 16, false}, Case{kCards[1], 128, false}),
                         [](const auto& p) {
                             return std::string(p.param.card.name) +
                                    std::to_string(p.param.threshold);
                         });

}  // namespace
}  // namespace tfx
