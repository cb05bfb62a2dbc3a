/*
 * Shows one host progress dialog at a time, kept in function-local static state shared by all
 * three calls. The calls go in the order OpenProgress, then UpdateProgress any number of times,
 * then CloseProgress. While the dialog is open, the current thread's visible, enabled top-level
 * windows are disabled and listed. CloseProgress enables them again. A cancel seen once stays
 * latched until the next open or close.
 */
#include "host/progress.h"

#include "ae_sdk.h"
#include "host/message_table.h"
#include "host/messages.h"
#include "host/suite_scope.h"

namespace tfx {

namespace {

constexpr size_t kTitleUnits = 256;
constexpr size_t kCancelLabelUnits = 128;

struct ProgressState {
    PF_AppProgressDialogP dialog = nullptr;
    bool cancelLatched = false;
    DisabledWindowList disabled;
};

// Built on first use; only one dialog and one disabled-window list exist for the whole plug-in.
ProgressState& State() {
    static ProgressState state;
    return state;
}

bool CollectWindow(platform::WindowHandle window, void* context) {
    auto& list = *static_cast<DisabledWindowList*>(context);
    // Windows the user cannot reach anyway are not ours to enable later.
    if (window == nullptr || !platform::IsWindowVisible(window) ||
        !platform::IsWindowEnabled(window)) {
        return true;
    }
    // A window already in the list is neither disabled nor recorded again.
    for (int i = 0; i < list.count; ++i) {
        if (list.windows[i] == window) return true;
    }
    // Returning false stops the enumeration once the list is full; windows past the limit stay
    // enabled.
    if (list.count >= kMaxDisabledWindows) return false;
    list.windows[list.count++] = window;
    // Disabled only after it is recorded, so every window disabled here is one CloseProgress can
    // re-enable.
    platform::EnableWindow(window, false);
    return true;
}

}  // namespace

bool OpenProgress(const char* title) noexcept {
    ProgressState& state = State();
    // A dialog left open would leak, and its disabled windows would stay disabled for good.
    if (state.dialog != nullptr) CloseProgress();
    state.cancelLatched = false;
    state.dialog = nullptr;
    try {
        A_UTF16Char title16[kTitleUnits];
        A_UTF16Char cancel16[kCancelLabelUnits];
        Utf8ToUtf16(title != nullptr ? title : "", title16, kTitleUnits);
        Utf8ToUtf16(GetMessageText(kMsgCancelButton), cancel16, kCancelLabelUnits);

        SuiteScope scope;
        PF_AppProgressDialogP dialog = nullptr;
        if (scope.Get<PFAppSuite1>().PF_CreateNewAppProgressDialog(title16, cancel16, 0, &dialog) ==
            0) {
            state.dialog = dialog;
        }
    } catch (...) {
        state.dialog = nullptr;
        return false;
    }
    if (state.dialog == nullptr) return false;

    // Windows are disabled only once the dialog exists, so a failed open leaves the interface
    // untouched.
    state.disabled = DisabledWindowList{};
    platform::EnumThreadWindows(platform::CurrentThreadId(), CollectWindow, &state.disabled);
    return true;
}

bool UpdateProgress(int32_t done, int32_t total) noexcept {
    ProgressState& state = State();
    // With no dialog there is nothing to cancel, so the caller is told to go on.
    if (state.dialog == nullptr) return true;
    if (state.cancelLatched) return false;
    PF_Err err = PF_Err_NONE;
    try {
        SuiteScope scope;
        err = scope.Get<PFAppSuite1>().PF_AppProgressDialogUpdate(state.dialog, done, total);
    } catch (...) {
        // A failed update is treated as no cancel.
        return true;
    }
    if (err == PF_Interrupt_CANCEL) {
        state.cancelLatched = true;
        return false;
    }
    return true;
}

void CloseProgress() noexcept {
    ProgressState& state = State();
    DisabledWindowList& list = state.disabled;
    // Re-enabled in reverse order of disabling; a window destroyed meanwhile is skipped but still
    // dropped from the list.
    for (int i = list.count - 1; i >= 0; --i) {
        if (platform::IsWindow(list.windows[i])) platform::EnableWindow(list.windows[i], true);
        list.windows[i] = nullptr;
    }
    list.count = 0;
    if (state.dialog != nullptr) {
        try {
            SuiteScope scope;
            scope.Get<PFAppSuite1>().PF_DisposeAppProgressDialog(state.dialog);
        } catch (...) {
        }
        state.dialog = nullptr;
    }
    state.cancelLatched = false;
}

}  // namespace tfx
