/*
 * Checks the PNG reader and writer on FrameBuffer. RGBA and gray-with-alpha files must read as
 * 8-bit A, R, G, B in packed rows, interlaced or not. A padded frame must be written without its
 * padding, and a frame too small for its size refused with no file left. The pixel limit is
 * inclusive, and each file from BadFiles is refused with its reason on one line and an emptied,
 * zero-width buffer.
 */
#include "png_io.h"

#include <gtest/gtest.h>
#include <png.h>

#include "tool_test_support.h"

namespace tfx {
namespace {

using testing::TempDir;

TEST(PngReader, RgbaBecomesAlphaFirstInPackedRows) {
    TempDir dir;
    const uint32_t width = 5;
    const uint32_t height = 3;
    const std::vector<uint8_t> rgba = testing::PatternSamples(width, height, 4);
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        const std::string path = dir.File(interlaced ? "i.png" : "p.png");
        testing::WriteRawPng(path, width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba, interlaced);
        FrameBuffer frame;
        std::string error;
        ASSERT_TRUE(ReadPngFrame(path, frame, error)) << error;
        EXPECT_EQ(frame.width, 5);
        EXPECT_EQ(frame.height, 3);
        // 5 × 4 bytes a row, no padding, 60 bytes in all.
        EXPECT_EQ(frame.rowBytes, 20);
        ASSERT_EQ(frame.pixels.size(), size_t{60});
        for (size_t i = 0; i < rgba.size(); i += 4) {
            // Alpha from byte 3 leads; R, G, B follow it.
            EXPECT_EQ(frame.pixels[i + 0], rgba[i + 3]) << "alpha of pixel " << i / 4;
            EXPECT_EQ(frame.pixels[i + 1], rgba[i + 0]);
            EXPECT_EQ(frame.pixels[i + 2], rgba[i + 1]);
            EXPECT_EQ(frame.pixels[i + 3], rgba[i + 2]);
        }
    }
}

TEST(PngReader, GrayAlphaBecomesAlphaThenGrayThreeTimes) {
    TempDir dir;
    const std::vector<uint8_t> ga = testing::PatternSamples(4, 3, 2);
    testing::WriteRawPng(dir.File("ga.png"), 4, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8, ga);
    FrameBuffer frame;
    std::string error;
    ASSERT_TRUE(ReadPngFrame(dir.File("ga.png"), frame, error)) << error;
    EXPECT_EQ(frame.rowBytes, 16);
    ASSERT_EQ(frame.pixels.size(), size_t{48});
    for (size_t p = 0; p < 12; ++p) {
        const uint8_t gray = ga[2 * p];
        const uint8_t alpha = ga[2 * p + 1];
        // The gray sample is repeated into R, G and B.
        EXPECT_EQ(frame.pixels[4 * p + 0], alpha) << "pixel " << p;
        EXPECT_EQ(frame.pixels[4 * p + 1], gray);
        EXPECT_EQ(frame.pixels[4 * p + 2], gray);
        EXPECT_EQ(frame.pixels[4 * p + 3], gray);
    }
}

TEST(PngWriter, PaddedFrameRoundTripsToPackedRows) {
    TempDir dir;
    FrameBuffer frame;
    frame.width = 3;
    frame.height = 4;
    // 8 bytes of padding per row, filled with 0xEE.
    frame.rowBytes = 3 * 4 + 8;
    frame.pixels.assign(static_cast<size_t>(frame.rowBytes) * 4, 0xEE);  // padding shows if read
    for (int32_t y = 0; y < 4; ++y) {
        // Each pixel byte holds its packed index, y × 12 + x.
        for (int32_t x = 0; x < 12; ++x) frame.Row(y)[x] = static_cast<uint8_t>(y * 12 + x);
    }
    std::string error;
    ASSERT_TRUE(WritePngFrame(dir.File("w.png"), frame, error)) << error;

    FrameBuffer back;
    ASSERT_TRUE(ReadPngFrame(dir.File("w.png"), back, error)) << error;
    EXPECT_EQ(back.rowBytes, 12);
    ASSERT_EQ(back.pixels.size(), size_t{48});
    for (size_t i = 0; i < 48; ++i) EXPECT_EQ(back.pixels[i], i) << "byte " << i;
}

TEST(PngWriter, RejectsFrameSmallerThanItsSizeAndLeavesNoFile) {
    TempDir dir;
    FrameBuffer frame = testing::BlankFrame(4, 4);
    // One byte short of the 64 a 4 × 4 frame needs.
    frame.pixels.resize(frame.pixels.size() - 1);
    std::string error;
    EXPECT_FALSE(WritePngFrame(dir.File("short.png"), frame, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("short.png")));
}

TEST(PngReader, PixelLimitIsCheckedInclusively) {
    TempDir dir;
    testing::WriteRawPng(dir.File("4x4.png"), 4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                         testing::PatternSamples(4, 4, 4));
    FrameBuffer frame;
    std::string error;
    // 16 pixels: a limit of 16 accepts, 15 refuses.
    EXPECT_TRUE(ReadPngFrame(dir.File("4x4.png"), frame, error, 16)) << error;
    EXPECT_FALSE(ReadPngFrame(dir.File("4x4.png"), frame, error, 15));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_TRUE(frame.pixels.empty());
}

class PngReaderBadFile : public ::testing::TestWithParam<testing::BadFile> {};

TEST_P(PngReaderBadFile, IsRefusedWithReason) {
    TempDir dir;
    const std::string path = dir.File("frame.png");
    GetParam().make(path);
    FrameBuffer frame;
    // Set so the test sees a failure reset it to 0.
    frame.width = 7;
    std::string error;
    EXPECT_FALSE(ReadPngFrame(path, frame, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(frame.width, 0);
    EXPECT_TRUE(frame.pixels.empty());
}

// Each case is named by its BadFile name.
INSTANTIATE_TEST_SUITE_P(Cases, PngReaderBadFile, ::testing::ValuesIn(testing::BadFiles()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tfx
