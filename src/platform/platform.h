#pragma once
// The platform edge: text conversion and top-level windows with the semantics of the Win32 calls
// they wrap. Windows builds call Win32; other builds use a portable stand-in whose windows belong
// to whoever installs a WindowSystem (the simulated host).

#include <cstdint>

namespace tfx::platform {

// Like MultiByteToWideChar(CP_UTF8, 0, text, -1, buffer, units): converts up to and including the
// terminating zero and returns the units written. With units 0 it returns the units needed. When
// the buffer is too small it writes what fits and returns 0. Invalid UTF-8 becomes U+FFFD.
int Utf8ToWide(const char* text, char16_t* buffer, int units);

// Like WideCharToMultiByte(CP_OEMCP, 0, wide, -1, buffer, bytes, nullptr, nullptr), with the same
// counting, sizing and truncation rules as Utf8ToWide.
int WideToOem(const char16_t* wide, char* buffer, int bytes);

using WindowHandle = void*;
using ThreadId = uint32_t;
// Returns true to go on with the enumeration.
using WindowCallback = bool (*)(WindowHandle window, void* context);

ThreadId CurrentThreadId();
// False when the callback stopped the enumeration or the thread has no windows, as in Win32.
bool EnumThreadWindows(ThreadId thread, WindowCallback callback, void* context);
bool IsWindowVisible(WindowHandle window);
bool IsWindowEnabled(WindowHandle window);
bool IsWindow(WindowHandle window);
// Returns true when the window was disabled before the call, as in Win32.
bool EnableWindow(WindowHandle window, bool enable);

#if !defined(_WIN32)
// Owner of the portable build's windows. With none installed there are no windows.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    virtual ThreadId CurrentThreadId() = 0;
    virtual bool EnumThreadWindows(ThreadId thread, WindowCallback callback, void* context) = 0;
    virtual bool IsWindowVisible(WindowHandle window) = 0;
    virtual bool IsWindowEnabled(WindowHandle window) = 0;
    virtual bool IsWindow(WindowHandle window) = 0;
    virtual bool EnableWindow(WindowHandle window, bool enable) = 0;
};

// Installs the window owner (nullptr removes it) and returns the one installed before.
WindowSystem* SetWindowSystem(WindowSystem* system);
#endif

}  // namespace tfx::platform
