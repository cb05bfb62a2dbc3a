/*
 * Reads and writes 8-bit four-channel frames through libpng on a FILE stream. A read runs
 * OpenAndCheck (signature, header, alpha and size tests) and then ReadRows, which has libpng
 * expand every colour type and depth to 8-bit RGBA and moves alpha to byte 0 when host order is
 * asked for; ReadPngInfo stops after the checks. libpng errors longjmp back to setjmp calls kept
 * in small functions, and OnPngError copies the message into a PngErrorSink that callers put into
 * their one-line reason. A write hands ARGB rows to libpng, which swaps alpha back to the end,
 * then flushes and closes by hand and deletes the file on any failure.
 */
#include "tools/io/png_io.h"

#include <png.h>
#include <zlib.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace tfx {
namespace {

constexpr size_t kSignatureBytes = 8;

// libpng reports through these; the message is kept for the caller's one-line reason.
struct PngErrorSink {
    // Longer libpng messages are cut to fit by snprintf.
    char message[160] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message ? message : "unknown error");
    // png_longjmp does not return; it jumps to the setjmp in ReadHeader, ReadRows or WriteRows.
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop a read or a write.
void OnPngWarning(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

class PngReader {
public:
    explicit PngReader(PngErrorSink* sink) {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, sink, OnPngError, OnPngWarning);
        // info_ stays null when png_ could not be made; callers test both and report out of
        // memory.
        if (png_) info_ = png_create_info_struct(png_);
    }
    // Runs when the caller's scope ends, outside the setjmp functions, so a longjmp never skips
    // it.
    ~PngReader() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

class PngWriter {
public:
    explicit PngWriter(PngErrorSink* sink) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, OnPngError, OnPngWarning);
        // As in PngReader, info_ stays null without png_, and callers test both.
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~PngWriter() { png_destroy_write_struct(&png_, info_ ? &info_ : nullptr); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    bool transparency = false;  // a tRNS chunk
};

// The functions that call setjmp hold only plain data, so a longjmp out of libpng skips no
// destructor. Everything with a destructor lives in their callers.
bool ReadHeader(png_structp png, png_infop info, std::FILE* file, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // OpenAndCheck has already read and checked the 8 signature bytes, so libpng is told to start
    // after them.
    png_set_sig_bytes(png, static_cast<int>(kSignatureBytes));
    // The frame-size check below is ours; libpng's own width limit would reject long thin frames.
    png_set_user_limits(png, 0x7fffffffu, 0x7fffffffu);
    png_read_info(png, info);
    png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colorType,
                 &header->interlace, nullptr, nullptr);
    // A tRNS chunk gives a palette or a single colour transparency, so it counts as alpha.
    header->transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    return true;
}

// RGBA to ARGB in place, alpha to byte 0 as the host has it: one rotation of each pixel's word,
// while the row is still in the cache (libpng's own swap goes byte by byte).
void AlphaToFront(png_bytep row, png_size_t bytes) {
    // On little-endian, bytes R G B A load as a word with A on top; rotating left by 8 stores A R
    // G B. A trailing partial pixel is left alone.
    for (png_size_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, row + i, 4);
        pixel =
            std::endian::native == std::endian::little ? std::rotl(pixel, 8) : std::rotr(pixel, 8);
        std::memcpy(row + i, &pixel, 4);
    }
}

bool ReadRows(png_structp png, png_infop info, const PngHeader& header, bool alphaFirst,
              png_size_t rowBytes, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    // These transforms together make every input 8-bit RGB(A): palette and low-depth gray expand,
    // tRNS becomes a full alpha channel, 16-bit scales down, and gray is copied into R, G and B.
    if (header.colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (header.colorType == PNG_COLOR_TYPE_GRAY && header.bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (header.transparency) png_set_tRNS_to_alpha(png);
    // round(v x 255 / 65535), what an 8-bit render of deeper footage holds.
    if (header.bitDepth == 16) png_set_scale_16(png);
    if ((header.colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    const bool alpha = (header.colorType & PNG_COLOR_MASK_ALPHA) != 0 || header.transparency;
    if (!alpha) {
        // Only plates are read without alpha: opaque, the filler where alpha goes.
        png_set_add_alpha(png, 0xFF, alphaFirst ? PNG_FILLER_BEFORE : PNG_FILLER_AFTER);
    }
    // With alphaFirst the filler already lands in byte 0, so only files with real alpha need
    // rotating.
    const bool rotate = alpha && alphaFirst;
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The caller sized each row as width x 4; any other layout after the transforms would overrun
    // the rows, so it is an error.
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row layout");
    // Interlaced files fill each row over several passes, so rows are rotated only after
    // png_read_image ends; otherwise each row is rotated right after it is decoded.
    if (passes > 1 || !rotate) {
        png_read_image(png, rows);
        for (png_uint_32 y = 0; rotate && y < header.height; ++y) AlphaToFront(rows[y], rowBytes);
    } else {
        for (png_uint_32 y = 0; y < header.height; ++y) {
            png_read_row(png, rows[y], nullptr);
            AlphaToFront(rows[y], rowBytes);
        }
    }
    // Reads the chunks after the image data, so a file cut off there fails too.
    png_read_end(png, nullptr);
    return true;
}

bool WriteRows(png_structp png, png_infop info, std::FILE* file, png_uint_32 width,
               png_uint_32 height, int compression, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // A negative compression keeps libpng's defaults.
    if (compression >= 0) {
        png_set_compression_level(png, compression);
        // At the fastest levels the adaptive filter choice costs more than it saves, and after
        // the Sub filter flat areas are runs of zeros, which run-length matching finds at once.
        if (compression <= 2) {
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
            png_set_compression_strategy(png, Z_RLE);
        }
    }
    // Always 8-bit RGBA and not interlaced, whatever the frame was read from.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // e.g. the bytes A R G B of a row are written as R G B A.
    png_set_swap_alpha(png);  // our ARGB rows become RGBA in the file
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

std::string DescribeFormat(const PngHeader& header) {
    const char* kind = "unknown colour type";
    switch (header.colorType) {
        case PNG_COLOR_TYPE_GRAY:
            kind = "gray without alpha";
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            kind = "gray+alpha";
            break;
        case PNG_COLOR_TYPE_RGB:
            kind = "RGB without alpha";
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            kind = "RGBA";
            break;
        case PNG_COLOR_TYPE_PALETTE:
            kind = "palette";
            break;
        default:
            break;
    }
    // e.g. "16-bit RGB without alpha".
    return std::to_string(header.bitDepth) + "-bit " + kind;
}

std::string SystemError(const char* what, int code) {
    return std::string(what) + ": " + std::strerror(code);
}

}  // namespace

namespace {

bool HasAlpha(const PngHeader& header) {
    return (header.colorType & PNG_COLOR_MASK_ALPHA) != 0 || header.transparency;
}

// Opens the file and reads everything before the image data: the checks that need no pixels.
bool OpenAndCheck(const std::string& path, int64_t maxPixels, bool alphaOptional, FilePtr& file,
                  PngReader& reader, PngErrorSink& sink, PngHeader& header, std::string& error) {
    // errno is cleared so that the reason reflects this call.
    errno = 0;
    file.reset(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = SystemError("cannot open", errno);
        return false;
    }
    png_byte signature[kSignatureBytes] = {};
    errno = 0;
    const size_t got = std::fread(signature, 1, kSignatureBytes, file.get());
    // A short read caused by a file error is reported as one; a short read at end of file falls
    // through and is reported as not a PNG.
    if (got != kSignatureBytes && std::ferror(file.get())) {
        error = SystemError("cannot read", errno);
        return false;
    }
    if (got != kSignatureBytes || png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
        error = "not a PNG file";
        return false;
    }
    if (!reader.png() || !reader.info()) {
        error = "out of memory";
        return false;
    }
    if (!ReadHeader(reader.png(), reader.info(), file.get(), &header)) {
        error = std::string("corrupt or truncated PNG (") + sink.message + ")";
        return false;
    }
    // Only callers that accept opaque files pass alphaOptional; for the rest, a file with neither
    // alpha nor tRNS is refused.
    if (!HasAlpha(header) && !alphaOptional) {
        error = DescribeFormat(header) +
                ": the file has no alpha channel and no transparency chunk, so there is no "
                "outline to track; render it with alpha";
        return false;
    }
    // Multiplied in 64 bits because two 32-bit dimensions can overflow 32 bits, e.g. 70000 x
    // 70000; zero dimensions are refused with the same message.
    const uint64_t pixelCount = uint64_t{header.width} * header.height;
    if (header.width == 0 || header.height == 0 || pixelCount > static_cast<uint64_t>(maxPixels)) {
        error = "frame too large (" + std::to_string(header.width) + " x " +
                std::to_string(header.height) + " pixels; at most " + std::to_string(maxPixels) +
                ")";
        return false;
    }
    return true;
}

}  // namespace

bool ReadPngInfo(const std::string& path, int32_t& width, int32_t& height, std::string& error,
                 int64_t maxPixels, bool* hasAlpha) {
    width = 0;
    height = 0;
    error.clear();
    FilePtr file;
    PngErrorSink sink;
    PngReader reader(&sink);
    PngHeader header;
    // A non-null hasAlpha makes alpha optional: a caller asking whether there is alpha accepts
    // either answer.
    if (!OpenAndCheck(path, maxPixels, hasAlpha != nullptr, file, reader, sink, header, error)) {
        return false;
    }
    width = static_cast<int32_t>(header.width);
    height = static_cast<int32_t>(header.height);
    if (hasAlpha != nullptr) *hasAlpha = HasAlpha(header);
    return true;
}

namespace {

bool ReadFrame(const std::string& path, FrameBuffer& frame, std::string& error, int64_t maxPixels,
               PixelOrder order, bool alphaOptional) {
    // A buffer of the right size is decoded into as it is: a fresh one would be cleared first,
    // about a twentieth of the decoding's time, for bytes that are all written again.
    std::vector<uint8_t> pixels = std::move(frame.pixels);
    // frame is reset first, so on any failure it is left empty with zero sizes.
    frame = FrameBuffer{};
    error.clear();
    FilePtr file;
    PngErrorSink sink;
    PngReader reader(&sink);
    PngHeader header;
    if (!OpenAndCheck(path, maxPixels, alphaOptional, file, reader, sink, header, error)) {
        return false;
    }

    // maxPixels keeps width x 4 within int32 for any limit the detector can take.
    const size_t rowBytes = size_t{header.width} * 4;
    std::vector<png_bytep> rows;
    try {
        // resize keeps the reused buffer's bytes and grows it only when needed; bad_alloc becomes
        // an error message instead of escaping.
        pixels.resize(rowBytes * header.height);
        rows.resize(header.height);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    // Rows lie back to back with no padding, so the frame's rowBytes is exactly width x 4.
    for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = pixels.data() + rowBytes * y;
    if (!ReadRows(reader.png(), reader.info(), header, order == PixelOrder::kAlphaFirst, rowBytes,
                  rows.data())) {
        error = std::string("corrupt or truncated PNG (") + sink.message + ")";
        return false;
    }

    // frame is filled only after a full decode.
    frame.width = static_cast<int32_t>(header.width);
    frame.height = static_cast<int32_t>(header.height);
    frame.rowBytes = static_cast<int32_t>(rowBytes);
    frame.pixels = std::move(pixels);
    return true;
}

}  // namespace

bool ReadPngFrame(const std::string& path, FrameBuffer& frame, std::string& error,
                  int64_t maxPixels, PixelOrder order) {
    // Alpha is required, and the caller chooses the pixel order.
    return ReadFrame(path, frame, error, maxPixels, order, false);
}

bool ReadPngOpaqueOrAlpha(const std::string& path, FrameBuffer& frame, std::string& error,
                          int64_t maxPixels) {
    // Alpha is optional and the order is always the host's, so an opaque file gets 0xFF in byte 0.
    return ReadFrame(path, frame, error, maxPixels, PixelOrder::kAlphaFirst, true);
}

bool WritePngFrame(const std::string& path, const FrameBuffer& frame, std::string& error,
                   int compression) {
    error.clear();
    // The last row needs only width x 4 bytes, e.g. width 10, rowBytes 48 and height 3 need 48 x 2
    // + 40 = 136 bytes.
    if (frame.width < 1 || frame.height < 1 ||
        frame.rowBytes < static_cast<int64_t>(frame.width) * 4 ||
        frame.pixels.size() <
            static_cast<size_t>(frame.rowBytes) * static_cast<size_t>(frame.height - 1) +
                static_cast<size_t>(frame.width) * 4) {
        error = "invalid frame";
        return false;
    }
    std::vector<png_bytep> rows;
    try {
        rows.resize(static_cast<size_t>(frame.height));
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    for (int32_t y = 0; y < frame.height; ++y) {
        // libpng's row type is not const, but writing only reads the rows.
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(frame.Row(y));
    }

    errno = 0;
    std::FILE* raw = std::fopen(path.c_str(), "wb");
    if (!raw) {
        error = SystemError("cannot create", errno);
        return false;
    }
    FilePtr file(raw);
    bool ok = false;
    {
        // The writer is destroyed at the end of this block, before the file is flushed and closed.
        PngErrorSink sink;
        PngWriter writer(&sink);
        if (!writer.png() || !writer.info()) {
            error = "out of memory";
        } else if (!WriteRows(writer.png(), writer.info(), file.get(),
                              static_cast<png_uint_32>(frame.width),
                              static_cast<png_uint_32>(frame.height), compression, rows.data())) {
            error = std::string("cannot write PNG (") + sink.message + ")";
        } else {
            ok = true;
        }
    }
    errno = 0;
    // Buffered data may reach the file only at fflush or fclose, so a full disk can first show
    // here even after libpng succeeded.
    const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
    const int flushError = errno;
    // release() hands the FILE to fclose directly, so FilePtr does not close it again.
    const bool closed = std::fclose(file.release()) == 0;
    if (ok && !(flushed && closed)) {
        // The flush's errno is preferred; if it set none, the one left by fclose is used.
        error = SystemError("cannot write", flushError ? flushError : errno);
        ok = false;
    }
    // Any failure after the file was created removes it, so no partial PNG stays at path.
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace tfx
