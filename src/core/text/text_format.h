#pragma once
// Bounded text helpers: nothing here writes past the buffer it is given.
#include <cstddef>

// Lets the compiler check printf-style arguments. mingw-w64 names the archetype of the printf it
// links (its C99 one or the system's).
#if defined(__MINGW_PRINTF_FORMAT)
#define TFX_PRINTF_FORMAT(formatIndex, firstArg) \
    __attribute__((format(__MINGW_PRINTF_FORMAT, formatIndex, firstArg)))
#elif defined(__GNUC__) || defined(__clang__)
#define TFX_PRINTF_FORMAT(formatIndex, firstArg) \
    __attribute__((format(printf, formatIndex, firstArg)))
#else
#define TFX_PRINTF_FORMAT(formatIndex, firstArg)
#endif

namespace tfx {

// Makes UTF-8 text safe inside a double-quoted script string: escapes tab, newline, carriage
// return, quote and backslash, drops other control bytes, keeps everything from 32 up. Fails,
// with the text so far terminated, rather than overflow. A null text gives "" and true.
bool EscapeForScript(const char* text, char* buffer, size_t size);

// snprintf that always terminates. Returns the length written, or -1 when the text was truncated,
// formatting failed, or there is no buffer.
int FormatBounded(char* buffer, size_t size, const char* format, ...) TFX_PRINTF_FORMAT(3, 4);

}  // namespace tfx
