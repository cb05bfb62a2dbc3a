// The overlay's picture of the frame: straight alpha over the grey checker, in every kind of
// 16-pixel square and in a square cut short by the frame's edge.
#include "tools/drawing/overlay.h"

#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace tfx {
namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb At(const RgbPicture& picture, int32_t x, int32_t y) {
    const uint8_t* p = picture.Row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

void Put(FrameBuffer& frame, int32_t x, int32_t y, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = frame.Row(y) + 4 * x;
    p[0] = a;
    p[1] = r;
    p[2] = g;
    p[3] = b;
}

TEST(TrackOverlayPicture, FrameOverTheChecker) {
    FrameBuffer frame = testing::BlankFrame(37, 40);
    Put(frame, 3, 3, 128, 200, 100, 50);                               // half covered
    Put(frame, 20, 5, 255, 1, 2, 3);                                   // opaque, in a mixed square
    for (int32_t x = 0; x < 16; ++x) Put(frame, x, 10, 255, 9, 8, x);  // an opaque square
    Put(frame, 35, 20, 255, 4, 5, 6);                                  // in the cut square
    // Corners far outside: nothing of the track lands on the picture.
    const CornerQuad away = {{{-900, -900}, {-800, -900}, {-800, -800}, {-900, -800}}};
    const RgbPicture picture = DrawOverlay(&frame, 37, 40, away, "");
    auto blend = [](int v, int checker) { return (v * 128 + checker * 127 + 127) / 255; };
    EXPECT_EQ(At(picture, 3, 3), (Rgb{blend(200, 96), blend(100, 96), blend(50, 96)}));
    EXPECT_EQ(At(picture, 20, 5), (Rgb{1, 2, 3}));
    EXPECT_EQ(At(picture, 21, 5), (Rgb{128, 128, 128}));
    EXPECT_EQ(At(picture, 7, 10), (Rgb{9, 8, 7}));
    EXPECT_EQ(At(picture, 35, 20), (Rgb{4, 5, 6}));
    EXPECT_EQ(At(picture, 36, 20), (Rgb{128, 128, 128}));  // squares alternate by band
    EXPECT_EQ(At(picture, 36, 0), (Rgb{96, 96, 96}));
    EXPECT_EQ(At(picture, 17, 17), (Rgb{96, 96, 96}));

    // Without a frame: the checker alone, and the red border of a frame without a track.
    const RgbPicture blank = DrawOverlay(nullptr, 37, 40, std::nullopt, "");
    EXPECT_EQ(At(blank, 20, 34), (Rgb{128, 128, 128}));
    EXPECT_EQ(At(blank, 0, 39), (Rgb{255, 32, 32}));
}

}  // namespace
}  // namespace tfx
