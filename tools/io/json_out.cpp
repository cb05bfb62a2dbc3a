#include "tools/io/json_out.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tfx {
namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    // lo and hi bound the second byte only; later continuation bytes always take the full
    // 0x80-0xBF range. Narrowing the second byte per lead byte rejects overlong forms, surrogates
    // and code points past U+10FFFF, e.g. E0 80 80 fails because 0x80 < 0xA0.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 never start a sequence here, since they could only encode code points below 0x80,
    // which would be overlong.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) lo = 0xA0;  // overlong
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) lo = 0x90;  // overlong
        if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid instead of being read past the
    // end.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        char escaped[8];
                        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                        out += escaped;
                    } else {
                        out += static_cast<char>(c);
                    }
                    break;
            }
            ++i;
            continue;
        }
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\\ufffd";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    out += '"';
}

void AppendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Shortest round-trip form; integral values print without a fraction ("10"), which JSON
    // reads as the same number.
    char text[32];
    // The shortest form of any double fits in 32 chars, e.g. -1.7976931348623157e+308 takes 24;
    // the error branch is only a guard.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc{}) {
        out += "null";
        return;
    }
    out.append(text, end);
}

void AppendJsonNumberArray(std::string& out, const double* values, size_t count) {
    out += '[';
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        AppendJsonNumber(out, values[i]);
    }
    out += ']';
}

}  // namespace tfx
