// The host's real top-level windows while a run's progress dialog is open.

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <future>
#include <thread>

#include "hosted_plugin.h"
#include "scene.h"

namespace tfx::windows_test {
namespace {

HWND MakeWindow() {
    return ::CreateWindowExW(0, L"STATIC", L"Test window", WS_POPUP | WS_VISIBLE, 0, 0, 16, 16,
                             nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

// A visible, enabled window owned by another thread, which the plug-in must leave alone.
class OtherThreadWindow {
public:
    OtherThreadWindow() {
        std::promise<HWND> made;
        std::future<HWND> window = made.get_future();
        thread_ = std::thread([this, &made] {
            HWND own = MakeWindow();
            made.set_value(own);
            done_.get_future().wait();
            ::DestroyWindow(own);
        });
        window_ = window.get();
    }
    ~OtherThreadWindow() {
        done_.set_value();
        thread_.join();
    }
    HWND get() const { return window_; }

private:
    std::promise<void> done_;
    std::thread thread_;
    HWND window_ = nullptr;
};

bool Enabled(HWND window) {
    return ::IsWindowEnabled(window) != FALSE;
}

using HostWindows = HostedPlugin;

TEST_F(HostWindows, DisabledWhileTheDialogIsOpen) {
    StartPlugin();
    const TrackScene scene = MakeTrackScene(host, 3);
    const auto main = static_cast<HWND>(host.AddWindow());
    const auto hidden = static_cast<HWND>(host.AddWindow(false, true));
    const auto alreadyDisabled = static_cast<HWND>(host.AddWindow(true, false));
    const auto destroyed = static_cast<HWND>(host.AddWindow());
    const HWND unknownToHost = MakeWindow();
    OtherThreadWindow other;
    for (HWND window : {main, hidden, alreadyDisabled, destroyed, unknownToHost, other.get()}) {
        ASSERT_NE(window, nullptr);
    }

    int updates = 0;
    host.OnProgressUpdate([&](sim::Host& h, A_long done, A_long) {
        ++updates;
        SCOPED_TRACE("update " + std::to_string(done));
        EXPECT_FALSE(Enabled(main));
        EXPECT_FALSE(Enabled(unknownToHost));
        EXPECT_FALSE(Enabled(alreadyDisabled));
        EXPECT_TRUE(Enabled(hidden));
        EXPECT_TRUE(Enabled(other.get()));
        if (done == 1) {
            EXPECT_FALSE(Enabled(destroyed));
            h.RemoveWindow(destroyed);
        }
    });
    const sim::CommandResult result = RunTrack();
    EXPECT_EQ(result.err, A_Err_NONE);
    EXPECT_EQ(updates, 3);

    EXPECT_TRUE(Enabled(main));
    EXPECT_TRUE(Enabled(unknownToHost));
    EXPECT_TRUE(Enabled(hidden));
    EXPECT_TRUE(Enabled(other.get()));
    EXPECT_FALSE(Enabled(alreadyDisabled));
    EXPECT_FALSE(::IsWindow(destroyed));
    // Nothing to warn about, and the keys are there.
    EXPECT_TRUE(host.Alerts().empty());
    EXPECT_EQ(host.GetLayer(host.FindLayer(scene.comp, "Corner_UL")).position.keys.size(), 3u);
    ::DestroyWindow(unknownToHost);
}

// A warning after a cancel is shown by script, which fails while the main window is disabled: it
// reaches the user only because the windows are enabled again before it.
TEST_F(HostWindows, SummaryAlertAfterTheWindowsAreBack) {
    StartPlugin();
    MakeTrackScene(host, 3);
    const auto main = static_cast<HWND>(host.AddWindow());
    host.CancelProgressAt(2);
    RunTrack();
    EXPECT_TRUE(Enabled(main));
    ASSERT_EQ(host.Alerts().size(), 1u);
    EXPECT_NE(host.Alerts()[0].text.find("Canceled at frame 2 of 3"), std::string::npos);
    EXPECT_TRUE(host.InfoMessages().empty());
}

}  // namespace
}  // namespace tfx::windows_test
