// Text helpers of the simulated host: UTF-16 in and out, bounded copies into plug-in buffers.

#include <algorithm>
#include <cstring>

#include "sim/state.h"

namespace tfx::sim {

namespace {

// Encodes one code point as one to four UTF-8 bytes, chosen by its range. For example, U+00E9
// takes the two-byte branch and gives 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// A high surrogate followed by a low surrogate is combined into one code point. For example, D83D
// DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner becomes
// U+FFFD.
std::string ToUtf8(std::u16string_view utf16) {
    std::string out;
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t code = utf16[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendUtf8(out, code);
    }
    return out;
}

std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte's top bits give the number of continuation bytes. A byte in 0x80–0xBF gets
        // -1, and the ok check then rejects it.
        int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        // The mask keeps only the lead's payload bits: 0x1F for two-byte, 0x0F for three-byte and
        // 0x07 for four-byte sequences.
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        // For extra > 0 this requires the last continuation byte to lie inside the view. For ASCII
        // (extra == 0) the + 1 makes the test always true.
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < utf8.size() + (extra == 0);
        for (int k = 1; ok && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            ok = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // An invalid byte yields U+FFFD and advances by only one byte. The following bytes are
        // then re-examined as possible leads.
        if (!ok) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        // Code points above the BMP are split into a surrogate pair. For example, 0x1F600 becomes
        // 0xF600, which gives D83D and DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

// Returns true only when a zero unit is found within maxUnits. The zero itself is not stored. A
// null pointer, or no terminator within the limit, returns false; in the second case out still
// holds the maxUnits units read.
bool ReadUtf16(const A_UTF16Char* text, size_t maxUnits, std::u16string& out) {
    out.clear();
    if (text == nullptr) return false;
    for (size_t i = 0; i < maxUnits; ++i) {
        if (text[i] == 0) return true;
        out += static_cast<char16_t>(text[i]);
    }
    return false;
}

// Writes at most size - 1 bytes and then a terminator. For example, "hello" with size 4 gives
// "hel". A null buffer or a size of 0 writes nothing.
void CopyBounded(const std::string& text, A_char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace tfx::sim
