// The platform edge on Windows: the Win32 calls themselves.

#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The reinterpret_casts below between char16_t and wchar_t rest on this size match.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units are wchar_t on Windows");

namespace tfx::platform {

int Utf8ToWide(const char* text, char16_t* buffer, int units) {
    // With a source length of -1 the terminating zero is converted and counted, as Utf8ToWide
    // promises.
    return ::MultiByteToWideChar(CP_UTF8, 0, text, -1, reinterpret_cast<wchar_t*>(buffer), units);
}

int WideToOem(const char16_t* wide, char* buffer, int bytes) {
    return ::WideCharToMultiByte(CP_OEMCP, 0, reinterpret_cast<const wchar_t*>(wide), -1, buffer,
                                 bytes, nullptr, nullptr);
}

ThreadId CurrentThreadId() {
    return static_cast<ThreadId>(::GetCurrentThreadId());
}

namespace {

// Carries the portable callback and its context through the single LPARAM that the Win32
// enumeration passes on.
struct EnumContext {
    WindowCallback callback;
    void* context;
};

BOOL CALLBACK EnumThunk(HWND window, LPARAM param) {
    auto* enumContext = reinterpret_cast<EnumContext*>(param);
    // TRUE continues the enumeration and FALSE stops it, matching the bool contract of
    // WindowCallback.
    return enumContext->callback(window, enumContext->context) ? TRUE : FALSE;
}

}  // namespace

bool EnumThreadWindows(ThreadId thread, WindowCallback callback, void* context) {
    if (callback == nullptr) return false;
    EnumContext enumContext{callback, context};
    // The context lives on this stack frame, which is enough because the enumeration calls the
    // thunk before returning.
    return ::EnumThreadWindows(static_cast<DWORD>(thread), EnumThunk,
                               reinterpret_cast<LPARAM>(&enumContext)) != FALSE;
}

bool IsWindowVisible(WindowHandle window) {
    return ::IsWindowVisible(static_cast<HWND>(window)) != FALSE;
}

bool IsWindowEnabled(WindowHandle window) {
    return ::IsWindowEnabled(static_cast<HWND>(window)) != FALSE;
}

bool IsWindow(WindowHandle window) {
    return ::IsWindow(static_cast<HWND>(window)) != FALSE;
}

bool EnableWindow(WindowHandle window, bool enable) {
    // A nonzero result means the window was disabled before the call, not that the call succeeded.
    return ::EnableWindow(static_cast<HWND>(window), enable ? TRUE : FALSE) != FALSE;
}

}  // namespace tfx::platform
