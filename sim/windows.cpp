// The host's top-level windows. Off Windows they are records served to the portable platform edge;
// on Windows they are real windows, so the platform edge's Win32 calls see them.

#include <algorithm>

#include "sim/state.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace tfx::sim {

#if defined(_WIN32)

namespace {

// Owns the lifetime of the real windows the host creates. When the last shared_ptr from
// InstallWindowSystem releases it, each window still in windowOrder is destroyed and the list is
// emptied, so no handle outlives the State.
class RealWindows {
public:
    explicit RealWindows(State& state) : state_(state) {}
    ~RealWindows() {
        for (platform::WindowHandle window : state_.windowOrder) {
            ::DestroyWindow(static_cast<HWND>(window));
        }
        state_.windowOrder.clear();
    }

private:
    State& state_;
};

}  // namespace

// The returned object keeps the window system alive for as long as it is held, and it is typed
// void so callers hold it the same way on both platforms.
std::shared_ptr<void> InstallWindowSystem(State& state) {
    return std::make_shared<RealWindows>(state);
}

bool WindowIsEnabled(const State&, platform::WindowHandle window) {
    return ::IsWindowEnabled(static_cast<HWND>(window)) != FALSE;
}

// Windows are made on the calling thread; the thread argument is not used here.
platform::WindowHandle Host::AddWindow(bool visible, bool enabled, platform::ThreadId) {
    // A 16 x 16 popup of the predefined STATIC class needs no window class of its own, and
    // WS_VISIBLE is set only when asked.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"Simulated host window",
                                    WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, 16, 16, nullptr,
                                    nullptr, ::GetModuleHandleW(nullptr), nullptr);
    // A window that could not be created is not recorded in windowOrder.
    if (window == nullptr) return nullptr;
    // New windows start enabled, so only a disabled window needs this extra call.
    if (!enabled) ::EnableWindow(window, FALSE);
    state_->windowOrder.push_back(window);
    return window;
}

void Host::RemoveWindow(platform::WindowHandle window) {
    auto& order = state_->windowOrder;
    // Every occurrence is dropped from the order before the handle is destroyed, so MainWindow and
    // the destructor no longer see it.
    order.erase(std::remove(order.begin(), order.end(), window), order.end());
    ::DestroyWindow(static_cast<HWND>(window));
}

// SW_SHOWNA shows the window without activating it.
void Host::SetWindowVisible(platform::WindowHandle window, bool visible) {
    ::ShowWindow(static_cast<HWND>(window), visible ? SW_SHOWNA : SW_HIDE);
}

void Host::SetWindowEnabled(platform::WindowHandle window, bool enabled) {
    ::EnableWindow(static_cast<HWND>(window), enabled ? TRUE : FALSE);
}

#else

namespace {

// Serves the platform edge's window queries from the records in State. It installs itself as the
// current window system on construction and puts the previous one back on destruction, so
// instances must be released in reverse order of creation.
class FakeWindows : public platform::WindowSystem {
public:
    explicit FakeWindows(State& state) : state_(state) {
        previous_ = platform::SetWindowSystem(this);
    }
    ~FakeWindows() override { platform::SetWindowSystem(previous_); }

    // Reports the simulated current thread kept in State, not the operating system's thread.
    platform::ThreadId CurrentThreadId() override { return state_.currentThread; }

    bool EnumThreadWindows(platform::ThreadId thread, platform::WindowCallback callback,
                           void* context) override {
        ServingScope serving;
        // The result is false when the callback stops the walk or when the thread owns no window.
        // It is true only if at least one window was visited and every callback returned true.
        bool any = false;
        // A copy: the callback may add or remove windows.
        const std::vector<platform::WindowHandle> order = state_.windowOrder;
        for (platform::WindowHandle window : order) {
            const FakeWindow* w = Find(window);
            // Windows that the callback removed after the copy was taken are skipped here.
            if (w == nullptr || w->thread != thread) continue;
            any = true;
            if (!callback(window, context)) return false;
        }
        return any;
    }

    bool IsWindowVisible(platform::WindowHandle window) override {
        const FakeWindow* w = Find(window);
        return w != nullptr && w->visible;
    }

    bool IsWindowEnabled(platform::WindowHandle window) override {
        const FakeWindow* w = Find(window);
        return w != nullptr && w->enabled;
    }

    bool IsWindow(platform::WindowHandle window) override { return Find(window) != nullptr; }

    bool EnableWindow(platform::WindowHandle window, bool enable) override {
        FakeWindow* w = Find(window);
        if (w == nullptr) return false;
        // As with Win32 EnableWindow, the result is the previous disabled state, not success. For
        // example, enabling a disabled window returns true. An unknown window returns false.
        const bool wasDisabled = !w->enabled;
        w->enabled = enable;
        return wasDisabled;
    }

private:
    FakeWindow* Find(platform::WindowHandle window) {
        // A handle is its map key cast to a pointer.
        auto it = state_.fakeWindows.find(reinterpret_cast<uintptr_t>(window));
        return it == state_.fakeWindows.end() ? nullptr : &it->second;
    }

    State& state_;
    platform::WindowSystem* previous_ = nullptr;
};

// Unlike Find, an unknown handle throws std::invalid_argument, so Host's setters fail loudly on a
// removed window.
FakeWindow& RequireWindow(State& state, platform::WindowHandle window) {
    auto it = state.fakeWindows.find(reinterpret_cast<uintptr_t>(window));
    if (it == state.fakeWindows.end()) throw std::invalid_argument("unknown window");
    return it->second;
}

}  // namespace

std::shared_ptr<void> InstallWindowSystem(State& state) {
    return std::make_shared<FakeWindows>(state);
}

// An unknown handle reads as disabled.
bool WindowIsEnabled(const State& state, platform::WindowHandle window) {
    auto it = state.fakeWindows.find(reinterpret_cast<uintptr_t>(window));
    return it != state.fakeWindows.end() && it->second.enabled;
}

platform::WindowHandle Host::AddWindow(bool visible, bool enabled, platform::ThreadId thread) {
    const uintptr_t key = state_->NextKey();
    state_->fakeWindows[key] = {thread, visible, enabled};
    auto* window = reinterpret_cast<platform::WindowHandle>(key);
    // windowOrder keeps the creation order that MainWindow and enumeration follow.
    state_->windowOrder.push_back(window);
    return window;
}

void Host::RemoveWindow(platform::WindowHandle window) {
    auto& order = state_->windowOrder;
    order.erase(std::remove(order.begin(), order.end(), window), order.end());
    // Removing an unknown handle leaves both containers unchanged.
    state_->fakeWindows.erase(reinterpret_cast<uintptr_t>(window));
}

void Host::SetWindowVisible(platform::WindowHandle window, bool visible) {
    RequireWindow(*state_, window).visible = visible;
}

void Host::SetWindowEnabled(platform::WindowHandle window, bool enabled) {
    RequireWindow(*state_, window).enabled = enabled;
}

#endif

bool Host::WindowEnabled(platform::WindowHandle window) const {
    return WindowIsEnabled(*state_, window);
}

// The earliest-created window still present is the main one; with no windows the result is null.
platform::WindowHandle Host::MainWindow() const {
    return state_->windowOrder.empty() ? nullptr : state_->windowOrder.front();
}

}  // namespace tfx::sim
