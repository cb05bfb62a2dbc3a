// Utf8ToUtf16 and Utf8ToOem on any bytes (ill-formed UTF-8 included) into buffers of every size.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "plugin/host/messages.h"
#include <fuzzer/FuzzedDataProvider.h>

namespace {

template <class Unit>
std::unique_ptr<Unit[]> Buffer(size_t units) {
    auto buffer = std::make_unique<Unit[]>(units == 0 ? 1 : units);
    for (size_t i = 0; i < (units == 0 ? 1 : units); ++i) buffer[i] = static_cast<Unit>(0x7f);
    return buffer;
}

template <class Unit>
size_t TerminatorIndex(const Unit* buffer, size_t units) {
    for (size_t i = 0; i < units; ++i) {
        if (buffer[i] == 0) return i;
    }
    return units;
}

// The conversion into a buffer that is surely large enough: what a truncated one must begin with.
std::u16string FullUtf16(const char* text) {
    const size_t units = std::strlen(text) + 2;
    std::vector<A_UTF16Char> wide(units, 0);
    tfx::Utf8ToUtf16(text, wide.data(), units);
    std::u16string out;
    for (size_t i = 0; i < units && wide[i] != 0; ++i) out += static_cast<char16_t>(wide[i]);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const size_t units = in.ConsumeIntegralInRange<size_t>(0, 600);
    const size_t bytes = in.ConsumeIntegralInRange<size_t>(0, 600);
    const std::string text = in.ConsumeRemainingBytesAsString();
    const char* ctext = text.c_str();

    const std::u16string full = FullUtf16(ctext);
    // Well-formed UTF-16 with no terminator inside; every ill-formed input byte became U+FFFD.
    for (size_t i = 0; i < full.size(); ++i) {
        const char16_t u = full[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            FUZZ_CHECK(i + 1 < full.size() && full[i + 1] >= 0xDC00 && full[i + 1] <= 0xDFFF);
            ++i;
        } else {
            FUZZ_CHECK(!(u >= 0xDC00 && u <= 0xDFFF));
        }
    }
    FUZZ_CHECK(full.size() <= std::strlen(ctext));

    auto wide = Buffer<A_UTF16Char>(units);
    tfx::Utf8ToUtf16(ctext, units == 0 ? nullptr : wide.get(), units);
    tfx::Utf8ToUtf16(ctext, wide.get(), 0);  // no room: nothing written
    if (units > 0) {
        const size_t end = TerminatorIndex(wide.get(), units);
        FUZZ_CHECK(end < units);
        // What fits is a prefix of the whole conversion.
        FUZZ_CHECK(end <= full.size());
        for (size_t i = 0; i < end; ++i) FUZZ_CHECK(static_cast<char16_t>(wide[i]) == full[i]);
    } else {
        FUZZ_CHECK(wide[0] == 0x7f);
    }

    auto oem = Buffer<char>(bytes);
    tfx::Utf8ToOem(ctext, bytes == 0 ? nullptr : oem.get(), bytes);
    tfx::Utf8ToOem(ctext, oem.get(), 0);
    if (bytes > 0) {
        const size_t end = TerminatorIndex(oem.get(), bytes);
        FUZZ_CHECK(end < bytes);
        // Never more characters than the text has code points (one byte each at most here).
        FUZZ_CHECK(end <= full.size());
    } else {
        FUZZ_CHECK(oem[0] == 0x7f);
    }
    return 0;
}
