/*
 * Checks the libpng-backed FrameBuffer reader and writer. Files of the accepted kinds, interlaced
 * or not and of any bit depth, are expected as 8-bit pixels in packed rows with alpha first (A, R,
 * G, B), or R, G, B, A when asked, with 16-bit samples rounded rather than cut. The writer takes
 * only width × 4 bytes of each row, so padding never reaches the file. ReadPngInfo looks only at
 * the header before a run. ReadPngFrame refuses bad or alpha-less files with a one-line reason,
 * honours a pixel limit and leaves the buffer empty on failure.
 */
#include "tools/io/png_io.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>

#include "tool_test_support.h"

namespace tfx {
namespace {

using testing::TempDir;

TEST(PngReader, RgbaBecomesAlphaFirstInPackedRows) {
    TempDir dir;
    const uint32_t width = 5;
    const uint32_t height = 3;
    const std::vector<uint8_t> rgba = testing::PatternSamples(width, height, 4);
    // Adam7 interlacing must give the same bytes as a plain file.
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        const std::string path = dir.File(interlaced ? "i.png" : "p.png");
        testing::WriteRawPng(path, width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba, interlaced);
        FrameBuffer frame;
        std::string error;
        ASSERT_TRUE(ReadPngFrame(path, frame, error)) << error;
        EXPECT_EQ(frame.width, 5);
        EXPECT_EQ(frame.height, 3);
        // Width × 4 with no padding: 5 × 4 = 20 bytes a row, and 3 rows give 60.
        EXPECT_EQ(frame.rowBytes, 20);
        ASSERT_EQ(frame.pixels.size(), size_t{60});
        // Byte 3 of each RGBA pixel moves to the front; R, G, B each shift up by one.
        for (size_t i = 0; i < rgba.size(); i += 4) {
            EXPECT_EQ(frame.pixels[i + 0], rgba[i + 3]) << "alpha of pixel " << i / 4;
            EXPECT_EQ(frame.pixels[i + 1], rgba[i + 0]);
            EXPECT_EQ(frame.pixels[i + 2], rgba[i + 1]);
            EXPECT_EQ(frame.pixels[i + 3], rgba[i + 2]);
        }
    }
}

// A frame read into a buffer of another picture holds the new file's pixels alone, whatever the
// old buffer's size, interlaced or not; a failed read leaves it empty.
TEST(PngReader, ReusedBufferHoldsNothingOfTheFrameBefore) {
    TempDir dir;
    const std::vector<uint8_t> pattern = testing::PatternSamples(5, 3, 4);
    for (const bool interlaced : {false, true}) {
        testing::WriteRawPng(dir.File("p.png"), 5, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, pattern,
                             interlaced);
        FrameBuffer fresh;
        std::string error;
        ASSERT_TRUE(ReadPngFrame(dir.File("p.png"), fresh, error)) << error;
        // Buffers equal to, smaller than and larger than the 60 bytes needed: the read must resize
        // and overwrite, leaving no 0xA5 filler.
        for (const size_t before : {size_t{60}, size_t{8}, size_t{400}}) {
            SCOPED_TRACE(before);
            FrameBuffer frame;
            frame.pixels.assign(before, 0xA5);
            // A stale width, to see the header's width replace it.
            frame.width = 99;
            ASSERT_TRUE(ReadPngFrame(dir.File("p.png"), frame, error)) << error;
            EXPECT_EQ(frame.width, 5);
            EXPECT_EQ(frame.rowBytes, 20);
            EXPECT_EQ(frame.pixels, fresh.pixels);
        }
    }
    FrameBuffer frame;
    frame.pixels.assign(60, 0xA5);
    std::string error;
    EXPECT_FALSE(ReadPngFrame(dir.File("missing.png"), frame, error));
    // A failed read clears the pixels rather than keep the old frame.
    EXPECT_TRUE(frame.pixels.empty());
}

TEST(PngReader, GrayAlphaBecomesAlphaThenGrayThreeTimes) {
    TempDir dir;
    const std::vector<uint8_t> ga = testing::PatternSamples(4, 3, 2);
    testing::WriteRawPng(dir.File("ga.png"), 4, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8, ga);
    FrameBuffer frame;
    std::string error;
    ASSERT_TRUE(ReadPngFrame(dir.File("ga.png"), frame, error)) << error;
    // Width 4 gives 16 bytes a row; 12 pixels give 48 bytes.
    EXPECT_EQ(frame.rowBytes, 16);
    ASSERT_EQ(frame.pixels.size(), size_t{48});
    for (size_t p = 0; p < 12; ++p) {
        const uint8_t gray = ga[2 * p];
        const uint8_t alpha = ga[2 * p + 1];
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
    // Each 20-byte row holds 12 bytes of pixels and 8 of padding.
    frame.rowBytes = 3 * 4 + 8;
    frame.pixels.assign(static_cast<size_t>(frame.rowBytes) * 4, 0xEE);  // padding shows if read
    for (int32_t y = 0; y < 4; ++y) {
        // Byte y × 12 + x equals its index in the packed frame, so the check below is simply byte
        // i == i.
        for (int32_t x = 0; x < 12; ++x) frame.Row(y)[x] = static_cast<uint8_t>(y * 12 + x);
    }
    std::string error;
    ASSERT_TRUE(WritePngFrame(dir.File("w.png"), frame, error)) << error;

    FrameBuffer back;
    ASSERT_TRUE(ReadPngFrame(dir.File("w.png"), back, error)) << error;
    EXPECT_EQ(back.rowBytes, 12);
    ASSERT_EQ(back.pixels.size(), size_t{48});
    // Any 0xEE here would mean padding went into the file.
    for (size_t i = 0; i < 48; ++i) EXPECT_EQ(back.pixels[i], i) << "byte " << i;
}

TEST(PngWriter, RejectsFrameSmallerThanItsSizeAndLeavesNoFile) {
    TempDir dir;
    FrameBuffer frame = testing::BlankFrame(4, 4);
    // One byte short of the 4 × 4 × 4 = 64 the size needs.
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
    // A 4 × 4 file has 16 pixels: a limit of 16 accepts it, 15 refuses it.
    EXPECT_TRUE(ReadPngFrame(dir.File("4x4.png"), frame, error, 16)) << error;
    EXPECT_FALSE(ReadPngFrame(dir.File("4x4.png"), frame, error, 15));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    // The failure empties the buffer the earlier read had filled.
    EXPECT_TRUE(frame.pixels.empty());
}

// What renderers write besides 8-bit RGBA: each case's pixels as the host holds them (A, R, G, B).
struct AcceptedFormat {
    const char* name;
    int colorType;
    int bitDepth;
    // Packed as the file stores them, so two 2-bit pixels fit in one byte.
    std::vector<uint8_t> samples;  // two pixels, one row, in file order
    // Values for the tRNS chunk: palette alphas by index, one gray level, or red, green, blue;
    // empty writes no chunk.
    std::vector<uint16_t> transparency;
    // Each pixel's A, R, G, B after reading.
    std::array<std::array<uint8_t, 4>, 2> expected;
};

// Rounding to 8 bits is the nearest value / 257: 32895 → 127.996 → 128, 128 → 0.498 → 0, 129 →
// 0.502 → 1, 65280 → 254.008 → 254. The written palette maps index i to gray i, 2-bit gray scales
// by 85 (1 → 85, 3 → 255), and a tRNS colour makes only exact matches transparent, so blue 31
// stays opaque.
TEST(PngReader, FilesWithAlphaOfEveryKindBecomeEightBitArgb) {
    // 4241 = 257 x 16 + 129: 16.502 in 8 bits, so rounding gives 17 where cutting gives 16.
    const AcceptedFormat cases[] = {
        {"16-bit RGBA",
         PNG_COLOR_TYPE_RGB_ALPHA,
         16,
         {0x10, 0x91, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x7F,   // 4241, 65535, 0, 32895
          0x00, 0x80, 0x00, 0x81, 0xFF, 0x00, 0xFF, 0xFF},  // 128, 129, 65280, 65535
         {},
         {{{128, 17, 255, 0}, {255, 0, 1, 254}}}},
        {"16-bit gray+alpha",
         PNG_COLOR_TYPE_GRAY_ALPHA,
         16,
         {0x10, 0x91, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x91},
         {},
         {{{255, 17, 17, 17}, {17, 255, 255, 255}}}},
        {"palette with transparency",
         PNG_COLOR_TYPE_PALETTE,
         8,
         {1, 5},
         {0, 128},  // entries past the chunk are opaque
         {{{128, 1, 1, 1}, {255, 5, 5, 5}}}},
        {"gray with transparency",
         PNG_COLOR_TYPE_GRAY,
         8,
         {7, 8},
         {7},
         {{{0, 7, 7, 7}, {255, 8, 8, 8}}}},
        {"2-bit gray with transparency",
         PNG_COLOR_TYPE_GRAY,
         2,
         {0x70},  // 1 then 3
         {1},
         {{{0, 85, 85, 85}, {255, 255, 255, 255}}}},
        {"RGB with transparency",
         PNG_COLOR_TYPE_RGB,
         8,
         {10, 20, 30, 10, 20, 31},
         {10, 20, 30},
         {{{0, 10, 20, 30}, {255, 10, 20, 31}}}},
    };
    TempDir dir;
    for (const AcceptedFormat& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("f.png");
        testing::WriteRawPng(path, 2, 1, c.colorType, c.bitDepth, c.samples, false, c.transparency);
        int32_t width = 0;
        int32_t height = 0;
        std::string error;
        // The header check must accept every kind of alpha and report the size.
        EXPECT_TRUE(ReadPngInfo(path, width, height, error)) << error;
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 1);
        FrameBuffer argb;
        FrameBuffer rgba;
        ASSERT_TRUE(ReadPngFrame(path, argb, error)) << error;
        // kMaxDetectPixels fills the limit argument so the order argument can be given.
        ASSERT_TRUE(ReadPngFrame(path, rgba, error, kMaxDetectPixels, PixelOrder::kRgba)) << error;
        ASSERT_EQ(argb.pixels.size(), 8u);
        for (size_t p = 0; p < 2; ++p) {
            for (size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(argb.pixels[4 * p + k], c.expected[p][k])
                    << "pixel " << p << " byte " << k;
                // ARGB byte k sits at RGBA index (k + 3) % 4: alpha 0 → 3, red 1 → 0, green 2 → 1,
                // blue 3 → 2.
                EXPECT_EQ(rgba.pixels[4 * p + (k + 3) % 4], c.expected[p][k])
                    << "straight order, pixel " << p << " byte " << k;
            }
        }
    }
}

TEST(PngReader, SixteenBitAlphaIsRoundedToEightBits) {
    TempDir dir;
    std::vector<uint8_t> samples;
    // Every 16-bit alpha once: 65536 pixels filling 256 × 256, each gray 0 then alpha v, both
    // big-endian.
    for (uint32_t v = 0; v < 65536; ++v) {
        const uint8_t bytes[4] = {0, 0, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        samples.insert(samples.end(), bytes, bytes + 4);
    }
    testing::WriteRawPng(dir.File("ramp.png"), 256, 256, PNG_COLOR_TYPE_GRAY_ALPHA, 16, samples);
    FrameBuffer frame;
    std::string error;
    ASSERT_TRUE(ReadPngFrame(dir.File("ramp.png"), frame, error)) << error;
    int wrong = 0;
    for (uint32_t v = 0; v < 65536; ++v) {
        // Nearest rounding of v × 255 / 65535: v = 128 gives 65407 / 65535 = 0, v = 129 gives
        // 65662 / 65535 = 1; the product stays below 2^32.
        const auto expected = static_cast<uint8_t>((v * 255 + 32767) / 65535);
        // All mismatches are counted, but only the first four are reported.
        if (frame.pixels[4 * v] != expected && ++wrong < 5) {
            ADD_FAILURE() << v << " became " << int{frame.pixels[4 * v]} << ", not "
                          << int{expected};
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The check before a run reads no image data: damage there is found when the frame is decoded.
TEST(PngReader, HeaderCheckRefusesMissingAlphaButCannotSeeDamagedImageData) {
    TempDir dir;
    for (const testing::BadFile& bad : testing::BadFiles()) {
        const std::string name = bad.name;
        // One case fails in its header, the other only in its image data.
        if (name != "Rgb8" && name != "DamagedImageData") continue;
        SCOPED_TRACE(name);
        bad.make(dir.File("f.png"));
        int32_t width = 0;
        int32_t height = 0;
        std::string error;
        // True for DamagedImageData, false for Rgb8.
        EXPECT_EQ(ReadPngInfo(dir.File("f.png"), width, height, error), name != "Rgb8") << error;
    }
}

class PngReaderBadFile : public ::testing::TestWithParam<testing::BadFile> {};

TEST_P(PngReaderBadFile, IsRefusedWithReason) {
    TempDir dir;
    const std::string path = dir.File("frame.png");
    GetParam().make(path);
    FrameBuffer frame;
    // Nonzero, so the test sees a failure reset it to 0.
    frame.width = 7;
    std::string error;
    EXPECT_FALSE(ReadPngFrame(path, frame, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    // The reason must fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(frame.width, 0);
    EXPECT_TRUE(frame.pixels.empty());
    // Where the header alone shows the fault, the check before a run gives the same reason.
    int32_t width = 0;
    int32_t height = 0;
    // Files damaged only past the header pass this check, so only a refusal is compared.
    if (!ReadPngInfo(path, width, height, error)) {
        EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    }
}

// Each test is named by its BadFile name, so names must be unique and valid gtest names.
INSTANTIATE_TEST_SUITE_P(Cases, PngReaderBadFile, ::testing::ValuesIn(testing::BadFiles()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tfx
