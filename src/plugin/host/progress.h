#pragma once
// The host's progress dialog for a run, with its Cancel button. While it is open the host's other
// top-level windows on this thread are disabled, so the user can only watch or cancel.
#include <cstdint>

#include "platform/platform.h"

namespace tfx {

inline constexpr int kMaxDisabledWindows = 128;

// The windows OpenProgress disabled, in the order found; CloseProgress enables them again.
struct DisabledWindowList {
    platform::WindowHandle windows[kMaxDisabledWindows] = {};
    int count = 0;
};

// True when a dialog is open. Without one the run goes on, but cannot be cancelled.
bool OpenProgress(const char* title) noexcept;

// False once the user has cancelled; the host is not asked again until the dialog is closed.
bool UpdateProgress(int32_t done, int32_t total) noexcept;

// Safe to call with nothing open.
void CloseProgress() noexcept;

}  // namespace tfx
