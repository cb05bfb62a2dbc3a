// The platform edge off Windows: a UTF-8 decoder and an ASCII-only OEM code page with the counting
// and truncation rules of the Win32 calls, and windows owned by an installed WindowSystem.

#include "platform/platform.h"

namespace tfx::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text and advances it, replacing ill-formed input the way Windows does
// (as far as Wine shows it): a bad lead byte is one U+FFFD; a lead byte and the continuation bytes
// read before the sequence proved bad are one U+FFFD together, so a wrong second byte of a
// three- or four-byte sequence (overlong, surrogate, beyond U+10FFFF) is swallowed with its lead.
char32_t DecodeUtf8(const unsigned char*& text) {
    const unsigned char lead = *text++;
    if (lead < 0x80) return lead;
    int trailing = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        code = lead & 0x07;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < trailing; ++i) {
        const unsigned char next = *text;
        if ((next & 0xC0) != 0x80) return kReplacement;
        ++text;
        code = (code << 6) | (next & 0x3F);
        if (i == 0 && ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next > 0x9F) ||
                       (lead == 0xF0 && next < 0x90) || (lead == 0xF4 && next > 0x8F))) {
            return kReplacement;
        }
    }
    return code;
}

// Converts a zero-terminated source, terminator included, with the Win32 sizing rules: when the
// buffer runs out, what fits is written (even half a surrogate pair) and the result is 0.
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
            for (int i = 0; i < length; ++i) {
                if (written == units) return 0;
                buffer[written++] = piece[i];
            }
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
    // Unit by unit, as for any single-byte code page: a surrogate pair becomes two '?'.
    const char16_t* cursor = wide;
    auto decode = [&]() -> char32_t { return *cursor++; };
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
