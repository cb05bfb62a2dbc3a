// EscapeForScript and FormatBounded with every buffer size from 0 up, on any bytes, and the alert
// script built from them the way the alert builds it.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "core/text/text_format.h"
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// The escaped form of one byte.
std::string Piece(unsigned char byte) {
    switch (byte) {
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        default:
            return byte < 32 ? std::string() : std::string(1, static_cast<char>(byte));
    }
}

// A heap buffer of exactly the size given, so that a write past it is caught.
std::unique_ptr<char[]> Buffer(size_t size, char fill) {
    auto buffer = std::make_unique<char[]>(size == 0 ? 1 : size);
    std::memset(buffer.get(), fill, size == 0 ? 1 : size);
    return buffer;
}

bool TerminatedWithin(const char* buffer, size_t size) {
    return std::memchr(buffer, '\0', size) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const size_t escapeSize = in.ConsumeIntegralInRange<size_t>(0, 300);
    const size_t formatSize = in.ConsumeIntegralInRange<size_t>(0, 300);
    const std::string text = in.ConsumeRemainingBytesAsString();
    const char* ctext = text.c_str();  // stops at the first zero byte, as the callers' texts do

    // Escaping: the whole text when it fits with its terminator, otherwise the whole pieces
    // that fit, terminated, and false.
    std::string escaped;
    std::string fitting;
    bool fits = true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(ctext); *p != 0; ++p) {
        const std::string piece = Piece(*p);
        escaped += piece;
        if (fits && fitting.size() + piece.size() + 1 <= escapeSize) {
            fitting += piece;
        } else {
            fits = false;
        }
    }
    auto buffer = Buffer(escapeSize, '\x7f');
    const bool ok =
        tfx::EscapeForScript(ctext, escapeSize == 0 ? nullptr : buffer.get(), escapeSize);
    if (escapeSize == 0) {
        FUZZ_CHECK(!ok);
    } else {
        FUZZ_CHECK(TerminatedWithin(buffer.get(), escapeSize));
        FUZZ_CHECK(ok == (escaped.size() + 1 <= escapeSize));
        FUZZ_CHECK(std::string(buffer.get()) == (ok ? escaped : fitting));
    }
    FUZZ_CHECK(!tfx::EscapeForScript(ctext, buffer.get(), 0));

    // Bounded formatting: at most size - 1 bytes, always terminated, -1 when cut.
    auto line = Buffer(formatSize, '\x7f');
    const int length =
        tfx::FormatBounded(formatSize == 0 ? nullptr : line.get(), formatSize, "\n- %s", ctext);
    const std::string full = "\n- " + std::string(ctext);
    if (formatSize == 0) {
        FUZZ_CHECK(length == -1);
    } else {
        FUZZ_CHECK(TerminatedWithin(line.get(), formatSize));
        FUZZ_CHECK(length == (full.size() < formatSize ? static_cast<int>(full.size()) : -1));
        FUZZ_CHECK(std::string(line.get()) == full.substr(0, formatSize - 1));
    }

    // The alert script, sized as the alert sizes it, never fails for want of room.
    const size_t textSize = 2 * std::strlen(ctext) + 64;
    const char title[] = "Tetrafix";
    const size_t titleSize = 2 * std::strlen(title) + 64;
    auto escapedText = Buffer(textSize, 0);
    auto escapedTitle = Buffer(titleSize, 0);
    FUZZ_CHECK(tfx::EscapeForScript(ctext, escapedText.get(), textSize));
    FUZZ_CHECK(tfx::EscapeForScript(title, escapedTitle.get(), titleSize));
    const size_t scriptSize = textSize + titleSize + 64;
    auto script = Buffer(scriptSize, 0);
    const int scriptLength =
        tfx::FormatBounded(script.get(), scriptSize, "alert(\"%s\", \"%s\"); \"1\"",
                           escapedText.get(), escapedTitle.get());
    FUZZ_CHECK(scriptLength >= 0);
    // The escaped text cannot end the script's string early: every quote in it is escaped.
    const std::string body(escapedText.get());
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '"') {
            size_t backslashes = 0;
            for (size_t j = i; j > 0 && body[j - 1] == '\\'; --j) ++backslashes;
            FUZZ_CHECK(backslashes % 2 == 1);
        }
        FUZZ_CHECK(static_cast<unsigned char>(body[i]) >= 32);
    }
    return 0;
}
