#include "plugin/host/progress.h"

#include <new>

#include "ae_sdk.h"
#include "core/text/message_table.h"
#include "plugin/host/messages.h"
#include "plugin/host/suite_scope.h"

namespace tfx {

namespace {

constexpr size_t kTitleUnits = 256;
constexpr size_t kCancelLabelUnits = 128;

struct ProgressState {
    PF_AppProgressDialogP dialog = nullptr;
    bool cancelLatched = false;
    DisabledWindowList disabled;
    // The scope that opened the dialog lives until it is closed, so that updating and disposing
    // need no acquisition the host could refuse. Kept in place, not in an optional: the state is
    // a static and must not call into a host that may be gone when the DLL unloads.
    alignas(SuiteScope) unsigned char scopeStorage[sizeof(SuiteScope)];
    SuiteScope* scope = nullptr;
    const PFAppSuite6* app = nullptr;
};

void ReleaseScope(ProgressState& state) noexcept {
    if (state.scope == nullptr) return;
    state.scope->~SuiteScope();
    state.scope = nullptr;
    state.app = nullptr;
}

ProgressState& State() {
    static ProgressState state;
    return state;
}

// Only collects: the host's dialog may be a visible, enabled window of this thread from the moment
// it exists, and disabling it would take the Cancel button away from the user.
bool CollectWindow(platform::WindowHandle window, void* context) {
    auto& list = *static_cast<DisabledWindowList*>(context);
    // Windows the user cannot reach anyway are not ours to enable later.
    if (window == nullptr || !platform::IsWindowVisible(window) ||
        !platform::IsWindowEnabled(window)) {
        return true;
    }
    for (int i = 0; i < list.count; ++i) {
        if (list.windows[i] == window) return true;
    }
    if (list.count >= kMaxDisabledWindows) return false;
    list.windows[list.count++] = window;
    return true;
}

}  // namespace

bool OpenProgress(const char* title) noexcept {
    ProgressState& state = State();
    // A dialog left open would leak, and its disabled windows would stay disabled for good.
    if (state.dialog != nullptr) CloseProgress();
    state.cancelLatched = false;
    state.dialog = nullptr;
    state.disabled = DisabledWindowList{};
    platform::EnumThreadWindows(platform::CurrentThreadId(), CollectWindow, &state.disabled);
    try {
        A_UTF16Char title16[kTitleUnits];
        A_UTF16Char cancel16[kCancelLabelUnits];
        Utf8ToUtf16(title != nullptr ? title : "", title16, kTitleUnits);
        Utf8ToUtf16(GetMessageText(kMsgCancelButton), cancel16, kCancelLabelUnits);

        state.scope = new (state.scopeStorage) SuiteScope();
        state.app = &state.scope->Get<PFAppSuite6>();
        PF_AppProgressDialogP dialog = nullptr;
        if (state.app->PF_CreateNewAppProgressDialog(title16, cancel16, 0, &dialog) == 0) {
            state.dialog = dialog;
        }
    } catch (...) {
        state.dialog = nullptr;
    }
    if (state.dialog == nullptr) {
        state.disabled = DisabledWindowList{};
        ReleaseScope(state);
        return false;
    }
    DisabledWindowList& list = state.disabled;
    for (int i = 0; i < list.count; ++i) {
        if (platform::IsWindow(list.windows[i])) platform::EnableWindow(list.windows[i], false);
    }
    return true;
}

bool UpdateProgress(int32_t done, int32_t total) noexcept {
    ProgressState& state = State();
    if (state.dialog == nullptr) return true;
    if (state.cancelLatched) return false;
    const PF_Err err = state.app->PF_AppProgressDialogUpdate(state.dialog, done, total);
    if (err == PF_Interrupt_CANCEL) {
        state.cancelLatched = true;
        return false;
    }
    return true;
}

void CloseProgress() noexcept {
    ProgressState& state = State();
    DisabledWindowList& list = state.disabled;
    for (int i = list.count - 1; i >= 0; --i) {
        if (platform::IsWindow(list.windows[i])) platform::EnableWindow(list.windows[i], true);
        list.windows[i] = nullptr;
    }
    list.count = 0;
    if (state.dialog != nullptr) state.app->PF_DisposeAppProgressDialog(state.dialog);
    state.dialog = nullptr;
    ReleaseScope(state);
    state.cancelLatched = false;
}

}  // namespace tfx
