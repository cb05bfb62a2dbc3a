// The platform edge off Windows: a UTF-8 decoder and an ASCII-only OEM code page with the counting
// and truncation rules of the Win32 calls, and windows owned by an installed WindowSystem.

#include "platform/platform.h"

namespace tfx::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text and advances it. An ill-formed sequence yields U+FFFD for its
// maximal valid prefix, so decoding resumes at the first byte that could not continue it.
char32_t DecodeUtf8(const unsigned char*& text) {
    const unsigned char lead = *text++;
    if (lead < 0x80) return lead;
    int trailing = 0;
    char32_t code = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return kReplacement;
    }
    for (int i = 0; i < trailing; ++i) {
        const unsigned char next = *text;
        if (next < low || next > high) return kReplacement;
        code = (code << 6) | (next & 0x3F);
        ++text;
        low = 0x80;
        high = 0xBF;
    }
    return code;
}

// Converts a zero-terminated source, terminator included, with the Win32 sizing rules. A code point
// that does not fit whole is not split.
template <class Unit, class Decode, class Encode>
int Convert(Decode decode, Encode encode, Unit* buffer, int units) {
    if (units < 0 || (units > 0 && buffer == nullptr)) return 0;
    int written = 0;
    for (;;) {
        const char32_t code = decode();
        Unit piece[2];
        const int length = encode(code, piece);
        if (units == 0) {
            written += length;
        } else {
            if (written + length > units) return 0;
            for (int i = 0; i < length; ++i) buffer[written + i] = piece[i];
            written += length;
        }
        if (code == 0) return written;
    }
}

int EncodeUtf16(char32_t code, char16_t* piece) {
    if (code < 0x10000) {
        piece[0] = static_cast<char16_t>(code);
        return 1;
    }
    code -= 0x10000;
    piece[0] = static_cast<char16_t>(0xD800 + (code >> 10));
    piece[1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    return 2;
}

WindowSystem* g_windowSystem = nullptr;

}  // namespace

int Utf8ToWide(const char* text, char16_t* buffer, int units) {
    if (text == nullptr) return 0;
    auto* cursor = reinterpret_cast<const unsigned char*>(text);
    return Convert<char16_t>([&] { return DecodeUtf8(cursor); }, EncodeUtf16, buffer, units);
}

int WideToOem(const char16_t* wide, char* buffer, int bytes) {
    if (wide == nullptr) return 0;
    const char16_t* cursor = wide;
    // A surrogate pair is one character and becomes one '?'.
    auto decode = [&]() -> char32_t {
        const char16_t unit = *cursor++;
        if (unit >= 0xD800 && unit <= 0xDBFF && *cursor >= 0xDC00 && *cursor <= 0xDFFF) {
            ++cursor;
            return 0x10000;
        }
        return unit;
    };
    auto encode = [](char32_t code, char* piece) {
        piece[0] = code < 0x80 ? static_cast<char>(code) : '?';
        return 1;
    };
    return Convert<char>(decode, encode, buffer, bytes);
}

WindowSystem* SetWindowSystem(WindowSystem* system) {
    WindowSystem* previous = g_windowSystem;
    g_windowSystem = system;
    return previous;
}

ThreadId CurrentThreadId() {
    return g_windowSystem != nullptr ? g_windowSystem->CurrentThreadId() : 1;
}

bool EnumThreadWindows(ThreadId thread, WindowCallback callback, void* context) {
    if (g_windowSystem == nullptr || callback == nullptr) return false;
    return g_windowSystem->EnumThreadWindows(thread, callback, context);
}

bool IsWindowVisible(WindowHandle window) {
    return g_windowSystem != nullptr && g_windowSystem->IsWindowVisible(window);
}

bool IsWindowEnabled(WindowHandle window) {
    return g_windowSystem != nullptr && g_windowSystem->IsWindowEnabled(window);
}

bool IsWindow(WindowHandle window) {
    return g_windowSystem != nullptr && g_windowSystem->IsWindow(window);
}

bool EnableWindow(WindowHandle window, bool enable) {
    return g_windowSystem != nullptr && g_windowSystem->EnableWindow(window, enable);
}

}  // namespace tfx::platform
