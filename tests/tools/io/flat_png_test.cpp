// The overlays' own PNG coder, read back by libpng (which checks every CRC and the Adler-32).
#include "tools/io/flat_png.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tool_test_support.h"
#include "tools/io/png_io.h"

namespace tfx {
namespace {

// One picture to encode: sample gives the byte for channel 0, 1 or 2 (red, green, blue) of pixel
// (x, y).
struct FlatCase {
    const char* name;
    int32_t width;
    int32_t height;
    std::function<uint8_t(int32_t x, int32_t y, int channel)> sample;
};

// Depends only on pixel and channel, so a failing case repeats on every run; the mixing spreads
// bytes over every value with few repeats.
uint8_t Noise(int32_t x, int32_t y, int c) {
    uint32_t v = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u ^
                 static_cast<uint32_t>(c) * 97u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return static_cast<uint8_t>(v >> 24);
}

TEST(FlatPng, ReadsBackExactly) {
    const FlatCase cases[] = {
        {"one pixel", 1, 1, [](int32_t, int32_t, int) { return uint8_t{200}; }},
        {"one flat row, runs past 258", 700, 1, [](int32_t, int32_t, int) { return uint8_t{0}; }},
        {"flat, rows alike", 300, 40, [](int32_t, int32_t, int) { return uint8_t{96}; }},
        {"checker with a gradient card", 333, 97,
         [](int32_t x, int32_t y, int c) {
             // The card spans x 101..249 and y 21..79: red 120, green 200 (120 + 80 × c), blue a
             // gradient of (x + y) / 16.
             if (x > 100 && x < 250 && y > 20 && y < 80) {
                 return static_cast<uint8_t>(c == 2 ? (x + y) / 16 : 120 + 80 * c);
             }
             // A 16-pixel checker of 96 and 128 outside the card.
             return static_cast<uint8_t>(((x / 16) + (y / 16)) % 2 == 0 ? 96 : 128);
         }},
        // Every literal length (8 and 9 bits) and no runs to speak of.
        {"noise", 257, 31, Noise},
        // Rows alike but for their last pixel, or their first.
        {"rows differing at an end", 5, 9,
         [](int32_t x, int32_t y, int) {
             // Value y at x = 4 and at x = y % 2 (x 0 on even rows, 1 on odd), 7 elsewhere, so
             // each row differs from the one before only at an end.
             return static_cast<uint8_t>(x == 4 || x == y % 2 ? y : 7);
         }},
        // Runs of one and two bytes, which stay literals.
        {"short runs", 101, 7,
         [](int32_t x, int32_t y, int c) { return static_cast<uint8_t>((x + c) / 2 + y); }},
    };
    // One folder for every case; each case overwrites flat.png.
    testing::TempDir dir;
    for (const FlatCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rgb;
        for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.width; ++x) {
                // Three bytes a pixel, no padding, row after row: the layout WriteFlatPng takes.
                for (int k = 0; k < 3; ++k) rgb.push_back(c.sample(x, y, k));
            }
        }
        const std::string path = dir.File("flat.png");
        std::string error;
        ASSERT_TRUE(WriteFlatPng(path, c.width, c.height, rgb.data(), error)) << error;
        FrameBuffer back;
        ASSERT_TRUE(ReadPngOpaqueOrAlpha(path, back, error)) << error;
        ASSERT_EQ(back.width, c.width);
        ASSERT_EQ(back.height, c.height);
        size_t at = 0;
        for (int32_t y = 0; y < c.height; ++y) {
            const uint8_t* row = back.Row(y);
            for (int32_t x = 0; x < c.width; ++x, at += 3) {
                // No alpha is written, so each pixel must read back opaque, with R, G, B at
                // offsets 1 to 3 in alpha-first order.
                ASSERT_EQ(row[4 * x], 255);
                ASSERT_EQ(row[4 * x + 1], rgb[at]) << x << ", " << y;
                ASSERT_EQ(row[4 * x + 2], rgb[at + 1]) << x << ", " << y;
                ASSERT_EQ(row[4 * x + 3], rgb[at + 2]) << x << ", " << y;
            }
        }
    }
}

TEST(FlatPng, RefusesWhatItCannotWrite) {
    testing::TempDir dir;
    const uint8_t pixel[3] = {1, 2, 3};
    std::string error;
    // Zero width and null pixels are refused; then a file in a folder that does not exist cannot
    // be created, and only that last error text is checked.
    EXPECT_FALSE(WriteFlatPng(dir.File("a.png"), 0, 1, pixel, error));
    EXPECT_FALSE(WriteFlatPng(dir.File("a.png"), 1, 1, nullptr, error));
    EXPECT_FALSE(WriteFlatPng(dir.File("no/a.png"), 1, 1, pixel, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

}  // namespace
}  // namespace tfx
