#include "tools/io/flat_png.h"

#include <zlib.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace tfx {
namespace {

constexpr uint64_t kAdlerModulus = 65521;
// Literal bytes between two reductions of the Adler-32 sums: b stays far below 2^64.
constexpr int kAdlerBatch = 4096;
constexpr size_t kLongestMatch = 258;
constexpr size_t kShortestMatch = 3;

// Deflate packs bits from the least significant end; Huffman codes go in most significant bit
// first, so they are stored reversed.
uint32_t Reversed(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) {
        reversed = (reversed << 1) | (code & 1u);
        code >>= 1;
    }
    return reversed;
}

struct Code {
    uint32_t bits = 0;
    int length = 0;
};

// The fixed Huffman code of deflate (RFC 1951, 3.2.6): literals and lengths, and every match
// length from 3 to 258 with its extra bits folded in. A distance of one byte is code 0 in 5 bits.
struct FixedCodes {
    Code symbol[288];
    Code matchLength[kLongestMatch + 1];

    FixedCodes() {
        for (uint32_t s = 0; s < 288; ++s) {
            uint32_t code = 0;
            int length = 0;
            if (s < 144) {
                code = 0x30 + s;
                length = 8;
            } else if (s < 256) {
                code = 0x190 + s - 144;
                length = 9;
            } else if (s < 280) {
                code = s - 256;
                length = 7;
            } else {
                code = 0xC0 + s - 280;
                length = 8;
            }
            symbol[s] = {Reversed(code, length), length};
        }
        static constexpr int kBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                          15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                          67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr int kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (int i = 0; i < 29; ++i) {
            const int end = i + 1 < 29 ? kBase[i + 1] : kBase[i] + 1;
            const Code& code = symbol[257 + i];
            for (int length = kBase[i]; length < end; ++length) {
                matchLength[length] = {code.bits | static_cast<uint32_t>(length - kBase[i])
                                                       << code.length,
                                       code.length + kExtra[i]};
            }
        }
    }
};

const FixedCodes& Codes() {
    static const FixedCodes codes;
    return codes;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    void Put(const Code& code) { Put(code.bits, code.length); }
    void Put(uint32_t bits, int count) {
        buffer_ |= static_cast<uint64_t>(bits) << filled_;
        filled_ += count;
        if (filled_ >= 32) {
            const auto word = static_cast<uint32_t>(buffer_);
            const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                      static_cast<uint8_t>(word >> 16),
                                      static_cast<uint8_t>(word >> 24)};
            out_.insert(out_.end(), bytes, bytes + 4);
            buffer_ >>= 32;
            filled_ -= 32;
        }
    }
    void Flush() {
        while (filled_ > 0) {
            out_.push_back(static_cast<uint8_t>(buffer_));
            buffer_ >>= 8;
            filled_ -= 8;
        }
        filled_ = 0;
        buffer_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t buffer_ = 0;
    int filled_ = 0;
};

// How many bytes from `data` on equal `value`, eight at a time.
size_t RunOf(const uint8_t* data, size_t size, uint8_t value) {
    const uint64_t pattern = 0x0101010101010101ull * value;
    size_t n = 0;
    while (n + 8 <= size) {
        uint64_t word;
        std::memcpy(&word, data + n, 8);
        const uint64_t differ = word ^ pattern;
        if (differ != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return n + static_cast<size_t>(std::countr_zero(differ)) / 8;
            } else {
                return n + static_cast<size_t>(std::countl_zero(differ)) / 8;
            }
        }
        n += 8;
    }
    while (n < size && data[n] == value) ++n;
    return n;
}

// How many bytes from the start of a and b agree, eight at a time.
size_t SameFromStart(const uint8_t* a, const uint8_t* b, size_t size) {
    size_t n = 0;
    while (n + 8 <= size) {
        uint64_t wa;
        uint64_t wb;
        std::memcpy(&wa, a + n, 8);
        std::memcpy(&wb, b + n, 8);
        if (wa != wb) break;
        n += 8;
    }
    while (n < size && a[n] == b[n]) ++n;
    return n;
}

// How many bytes from the end of a and b agree.
size_t SameFromEnd(const uint8_t* a, const uint8_t* b, size_t size) {
    size_t n = 0;
    while (n + 8 <= size) {
        uint64_t wa;
        uint64_t wb;
        std::memcpy(&wa, a + size - n - 8, 8);
        std::memcpy(&wb, b + size - n - 8, 8);
        if (wa != wb) break;
        n += 8;
    }
    while (n < size && a[size - 1 - n] == b[size - 1 - n]) ++n;
    return n;
}

// The filtered rows as one deflate block of literals and runs (matches one byte back), with the
// stream's Adler-32.
class RunCoder {
public:
    explicit RunCoder(std::vector<uint8_t>& out) : bits_(out), codes_(Codes()) {
        bits_.Put(1, 1);  // the last block
        bits_.Put(1, 2);  // fixed Huffman codes
    }

    void Code(const uint8_t* data, size_t size) {
        size_t i = 0;
        while (i < size) {
            const size_t run = started_ ? RunOf(data + i, size - i, last_) : 0;
            if (run >= kShortestMatch) {
                CodeRepeat(last_, run);
                i += run;
                continue;
            }
            const uint8_t byte = data[i++];
            bits_.Put(codes_.symbol[byte]);
            a_ += byte;
            b_ += a_;
            if (++batch_ == kAdlerBatch) Reduce();
            last_ = byte;
            started_ = true;
        }
    }

    // `count` bytes of `value`, without reading them.
    void CodeRepeat(uint8_t value, size_t count) {
        // A run repeats the byte before it: the first goes as a literal when that is another.
        if (count > 0 && (!started_ || last_ != value)) {
            Code(&value, 1);
            --count;
        }
        while (count >= kShortestMatch) {
            const size_t length = count < kLongestMatch ? count : kLongestMatch;
            bits_.Put(codes_.matchLength[length]);
            bits_.Put(0, 5);  // distance 1
            AddRun(value, length);
            count -= length;
        }
        for (; count > 0; --count) Code(&value, 1);
    }

    // Ends the block; returns the Adler-32 of everything coded.
    uint32_t Finish() {
        bits_.Put(codes_.symbol[256]);
        bits_.Flush();
        Reduce();
        return static_cast<uint32_t>(b_ << 16 | a_);
    }

private:
    // `length` bytes of `value`: a grows by length x value, b by the sum of a after each byte.
    void AddRun(uint8_t value, size_t length) {
        const uint64_t n = length;
        b_ += n * a_ + value * (n * (n + 1) / 2);
        a_ += n * value;
        Reduce();
    }
    void Reduce() {
        a_ %= kAdlerModulus;
        b_ %= kAdlerModulus;
        batch_ = 0;
    }

    BitWriter bits_;
    const FixedCodes& codes_;
    uint64_t a_ = 1;
    uint64_t b_ = 0;
    int batch_ = 0;
    uint8_t last_ = 0;
    bool started_ = false;  // a match needs a byte before it
};

void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    AppendBigEndian(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    AppendBigEndian(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool WriteFlatPng(const std::string& path, int32_t width, int32_t height, const uint8_t* rgb,
                  std::string& error) {
    error.clear();
    // A chunk holds less than 2^31 bytes; a row of literals codes to at most 9/8 of its size.
    const uint64_t rowBytes = static_cast<uint64_t>(width) * 3;
    if (width < 1 || height < 1 || rgb == nullptr ||
        (rowBytes + 1) * static_cast<uint64_t>(height) > (uint64_t{1} << 30)) {
        error = "invalid picture";
        return false;
    }
    std::vector<uint8_t> file;
    try {
        std::vector<uint8_t> stream = {0x78, 0x01};  // deflate, 32K window, no dictionary
        std::vector<uint8_t> row(rowBytes);
        uint32_t adler = 0;
        {
            RunCoder coder(stream);
            const uint8_t up = 2;  // Up: each byte less the one above; above the first row, zero
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* current = rgb + rowBytes * static_cast<uint64_t>(y);
                coder.Code(&up, 1);
                if (y == 0) {
                    coder.Code(current, rowBytes);
                    continue;
                }
                // Only the stretch that differs from the row above is filtered; what lies
                // before and after it codes as zeros.
                const uint8_t* above = current - rowBytes;
                const size_t first = SameFromStart(current, above, rowBytes);
                if (first == rowBytes) {
                    coder.CodeRepeat(0, rowBytes);
                    continue;
                }
                const size_t end = rowBytes - SameFromEnd(current, above, rowBytes);
                for (size_t x = first; x < end; ++x) {
                    row[x - first] = static_cast<uint8_t>(current[x] - above[x]);
                }
                coder.CodeRepeat(0, first);
                coder.Code(row.data(), end - first);
                coder.CodeRepeat(0, rowBytes - end);
            }
            adler = coder.Finish();
        }
        AppendBigEndian(stream, adler);

        static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        file.assign(kSignature, kSignature + 8);
        std::vector<uint8_t> header;
        AppendBigEndian(header, static_cast<uint32_t>(width));
        AppendBigEndian(header, static_cast<uint32_t>(height));
        // 8 bits, colour type 2 (RGB), compression, filter and interlace methods 0.
        header.insert(header.end(), {8, 2, 0, 0, 0});
        AppendChunk(file, "IHDR", header.data(), header.size());
        AppendChunk(file, "IDAT", stream.data(), stream.size());
        AppendChunk(file, "IEND", nullptr, 0);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }

    errno = 0;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        error = std::string("cannot create: ") + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    const int writeError = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        error = std::string("cannot write: ") + std::strerror(writeError ? writeError : errno);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace tfx
