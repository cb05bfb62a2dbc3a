/*
 * Two bounded writers into caller buffers. One escapes text byte by byte for a double-quoted
 * script string. The other wraps vsnprintf, always terminates the buffer, and reports truncation
 * as -1. Both refuse a null or zero-size buffer before touching it.
 */
#include "core/text/text_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tfx {

namespace {

// The letter that follows the backslash, or 0 when the byte needs no escape.
char EscapeLetter(unsigned char byte) {
    switch (byte) {
        case '\t':
            return 't';
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        case '"':
            return '"';
        case '\\':
            return '\\';
        default:
            return '\0';
    }
}

}  // namespace

bool EscapeForScript(const char* text, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return false;
    buffer[0] = '\0';
    if (text == nullptr) return true;

    size_t written = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        // Each byte becomes a piece of zero, one or two bytes before the room check, so the check
        // also covers escapes.
        char piece[2] = {static_cast<char>(*p), '\0'};
        size_t length = 1;
        const char escaped = EscapeLetter(*p);
        if (escaped != '\0') {
            piece[0] = '\\';
            piece[1] = escaped;
            length = 2;
        } else if (*p < 32) {
            length = 0;  // other control bytes could end or corrupt the script string
        }
        // The +1 keeps room for the terminator. With size 4 and text ab" the two letters fit, but
        // the escaped quote needs 2 + 2 + 1 = 5, so the call fails and leaves "ab".
        if (written + length + 1 > size) {
            buffer[written] = '\0';
            return false;
        }
        std::memcpy(buffer + written, piece, length);
        written += length;
    }
    buffer[written] = '\0';
    return true;
}

int FormatBounded(char* buffer, size_t size, const char* format, ...) {
    if (buffer == nullptr || size == 0) return -1;
    if (format == nullptr) {
        buffer[0] = '\0';
        return -1;
    }
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // Some C runtimes leave a truncated buffer unterminated.
    buffer[size - 1] = '\0';
    // vsnprintf returns the length the whole text would need, so a value of size or more means it
    // was cut: size 8 and a 10-character result give -1, with 7 characters kept.
    if (length < 0 || static_cast<size_t>(length) >= size) return -1;
    return length;
}

}  // namespace tfx
