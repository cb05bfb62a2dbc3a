// The progress dialog: the host's other windows are disabled while it is open and enabled again
// afterwards, and a cancel is latched so that the host is asked only until it first says so.
#include "plugin/host/progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "host_fixture.h"
#include "core/text/message_table.h"
#include "plugin/host/suite_scope.h"

namespace tfx {
namespace {

using test::HostTest;
using Window = platform::WindowHandle;

std::vector<Window> AddWindows(sim::Host& host, int count) {
    std::vector<Window> windows;
    for (int i = 0; i < count; ++i) windows.push_back(host.AddWindow());
    return windows;
}

TEST_F(HostTest, OpenShowsTheDialogAndDisablesTheWindows) {
    const std::vector<Window> windows = AddWindows(host(), 3);
    ASSERT_TRUE(OpenProgress("Analyzing Alpha Corners..."));
    ASSERT_EQ(host().ProgressDialogs().size(), 1u);
    const sim::ProgressRecord& dialog = host().ProgressDialogs()[0];
    EXPECT_EQ(dialog.title, u"Analyzing Alpha Corners...");
    EXPECT_EQ(dialog.cancelLabel, u"Cancel");
    EXPECT_FALSE(dialog.indeterminate);
    for (Window w : windows) EXPECT_FALSE(host().WindowEnabled(w));

    EXPECT_TRUE(UpdateProgress(1, 10));
    CloseProgress();
    EXPECT_TRUE(host().ProgressDialogs()[0].disposed);
    ASSERT_EQ(host().ProgressDialogs()[0].updates.size(), 1u);
    EXPECT_EQ(host().ProgressDialogs()[0].updates[0], std::make_pair(A_long{1}, A_long{10}));
    for (Window w : windows) EXPECT_TRUE(host().WindowEnabled(w));
}

// The host's dialog is a visible, enabled window of this thread as soon as it exists: disabling it
// with the others would leave a Cancel button that cannot be pressed.
TEST_F(HostTest, TheDialogItselfStaysEnabledAndCanBeCancelled) {
    const Window main = host().AddWindow();
    host().CancelProgressAt(2);
    ASSERT_TRUE(OpenProgress("t"));
    const Window dialog = host().ProgressDialogs()[0].window;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(host().WindowEnabled(dialog));
    EXPECT_FALSE(host().WindowEnabled(main));
    EXPECT_TRUE(UpdateProgress(1, 3));
    EXPECT_FALSE(UpdateProgress(2, 3));
    EXPECT_TRUE(host().ProgressDialogs()[0].cancelReported);
    CloseProgress();
    EXPECT_TRUE(host().WindowEnabled(main));
}

TEST_F(HostTest, TheCancelLabelFollowsTheLanguage) {
    SetUiLanguage(kLanguageJapanese);
    ASSERT_TRUE(OpenProgress(nullptr));
    EXPECT_EQ(host().ProgressDialogs()[0].title, u"");
    EXPECT_EQ(host().ProgressDialogs()[0].cancelLabel, u"キャンセル");
    CloseProgress();
}

TEST_F(HostTest, AtMost128WindowsAreDisabled) {
    const std::vector<Window> windows = AddWindows(host(), kMaxDisabledWindows + 5);
    ASSERT_TRUE(OpenProgress("t"));
    int disabled = 0;
    for (Window w : windows) disabled += host().WindowEnabled(w) ? 0 : 1;
    EXPECT_EQ(disabled, kMaxDisabledWindows);
    CloseProgress();
    for (Window w : windows) EXPECT_TRUE(host().WindowEnabled(w));
}

// Only what the dialog disabled is enabled again; hidden windows are not ours.
TEST_F(HostTest, WindowsItDidNotDisableAreLeftAlone) {
    const Window disabled = host().AddWindow(true, false);
    const Window hidden = host().AddWindow(false, true);
    const Window ours = host().AddWindow();
    ASSERT_TRUE(OpenProgress("t"));
    EXPECT_TRUE(host().WindowEnabled(hidden));
    EXPECT_FALSE(host().WindowEnabled(ours));
    CloseProgress();
    EXPECT_FALSE(host().WindowEnabled(disabled));
    EXPECT_TRUE(host().WindowEnabled(hidden));
    EXPECT_TRUE(host().WindowEnabled(ours));
}

#if !defined(_WIN32)
// The simulated host can place a window on another thread only off Windows.
TEST_F(HostTest, AnotherThreadsWindowsAreLeftAlone) {
    const Window otherThread = host().AddWindow(true, true, sim::Host::kMainThread + 1);
    ASSERT_TRUE(OpenProgress("t"));
    EXPECT_TRUE(host().WindowEnabled(otherThread));
    CloseProgress();
}
#endif

TEST_F(HostTest, AWindowDestroyedWhileDisabledIsSkipped) {
    const Window gone = host().AddWindow();
    const Window kept = host().AddWindow();
    ASSERT_TRUE(OpenProgress("t"));
    host().RemoveWindow(gone);
#if !defined(_WIN32)
    // A dead handle may name a new, unrelated window: it must not even be touched.
    struct Recorder : platform::WindowSystem {
        platform::WindowSystem* inner = nullptr;
        std::vector<Window> enabled;
        platform::ThreadId CurrentThreadId() override { return inner->CurrentThreadId(); }
        bool EnumThreadWindows(platform::ThreadId thread, platform::WindowCallback callback,
                               void* context) override {
            return inner->EnumThreadWindows(thread, callback, context);
        }
        bool IsWindowVisible(Window w) override { return inner->IsWindowVisible(w); }
        bool IsWindowEnabled(Window w) override { return inner->IsWindowEnabled(w); }
        bool IsWindow(Window w) override { return inner->IsWindow(w); }
        bool EnableWindow(Window w, bool enable) override {
            if (enable) enabled.push_back(w);
            return inner->EnableWindow(w, enable);
        }
    } recorder;
    recorder.inner = platform::SetWindowSystem(&recorder);
    CloseProgress();
    platform::SetWindowSystem(recorder.inner);
    EXPECT_EQ(recorder.enabled, std::vector<Window>{kept});
#else
    CloseProgress();
#endif
    EXPECT_TRUE(host().WindowEnabled(kept));
}

TEST_F(HostTest, ACancelIsLatchedAndAskedOnce) {
    host().CancelProgressAt(2);
    ASSERT_TRUE(OpenProgress("t"));
    EXPECT_TRUE(UpdateProgress(1, 5));
    EXPECT_FALSE(UpdateProgress(2, 5));
    EXPECT_FALSE(UpdateProgress(3, 5));
    EXPECT_FALSE(UpdateProgress(4, 5));
    EXPECT_EQ(host().ProgressDialogs()[0].updates.size(), 2u);
    CloseProgress();

    // A new dialog starts uncancelled.
    host().CancelProgressAt(0);
    ASSERT_TRUE(OpenProgress("t"));
    EXPECT_TRUE(UpdateProgress(1, 5));
    CloseProgress();
}

TEST_F(HostTest, OtherUpdateErrorsGoOn) {
    ASSERT_TRUE(OpenProgress("t"));
    host().FailCall("PF_AppProgressDialogUpdate", A_Err_GENERIC);
    EXPECT_TRUE(UpdateProgress(1, 2));
    EXPECT_TRUE(UpdateProgress(2, 2));
    CloseProgress();
}

TEST_F(HostTest, WithoutADialogTheRunGoesOnUncancellable) {
    const Window w = host().AddWindow();
    host().FailCall("PF_CreateNewAppProgressDialog", A_Err_GENERIC);
    host().CancelProgressAt(1);
    EXPECT_FALSE(OpenProgress("t"));
    EXPECT_TRUE(host().WindowEnabled(w));
    EXPECT_TRUE(UpdateProgress(1, 2));
    EXPECT_EQ(host().CallCount("PF_AppProgressDialogUpdate"), 0);
    CloseProgress();
    EXPECT_EQ(host().CallCount("PF_DisposeAppProgressDialog"), 0);
}

TEST_F(HostTest, AWithheldAppSuiteOpensNothing) {
    const Window w = host().AddWindow();
    host().WithholdSuite(kPFAppSuite);
    EXPECT_FALSE(OpenProgress("t"));
    EXPECT_TRUE(host().WindowEnabled(w));
    EXPECT_TRUE(UpdateProgress(1, 2));
    CloseProgress();
}

// The dialog keeps the suite that opened it: one the host stops handing out afterwards cannot
// stop the cancel from being seen or leave the dialog on screen.
TEST_F(HostTest, AnAppSuiteWithheldWhileOpenChangesNothing) {
    const Window w = host().AddWindow();
    ASSERT_TRUE(OpenProgress("t"));
    host().WithholdSuite(kPFAppSuite);
    host().CancelProgressAt(1);
    EXPECT_FALSE(UpdateProgress(1, 2));
    CloseProgress();
    EXPECT_TRUE(host().WindowEnabled(w));
    EXPECT_EQ(host().CallCount("PF_DisposeAppProgressDialog"), 1);
}

TEST_F(HostTest, AFailedDisposeStillCloses) {
    const Window w = host().AddWindow();
    ASSERT_TRUE(OpenProgress("t"));
    host().FailCall("PF_DisposeAppProgressDialog", A_Err_GENERIC);
    CloseProgress();
    EXPECT_TRUE(host().WindowEnabled(w));
    EXPECT_TRUE(UpdateProgress(1, 2));
    EXPECT_EQ(host().CallCount("PF_AppProgressDialogUpdate"), 0);
    AllowOutstandingNow();
}

TEST_F(HostTest, CloseWithNothingOpenDoesNothing) {
    const Window w = host().AddWindow(true, false);
    CloseProgress();
    EXPECT_EQ(host().CallCount(), 0);
    EXPECT_FALSE(host().WindowEnabled(w));
}

// Opening over an open dialog must not lose the first one or the windows it disabled.
TEST_F(HostTest, OpeningAgainClosesTheFirstDialog) {
    const Window w = host().AddWindow();
    ASSERT_TRUE(OpenProgress("first"));
    ASSERT_TRUE(OpenProgress("second"));
    ASSERT_EQ(host().ProgressDialogs().size(), 2u);
    EXPECT_TRUE(host().ProgressDialogs()[0].disposed);
    EXPECT_FALSE(host().WindowEnabled(w));
    CloseProgress();
    EXPECT_TRUE(host().WindowEnabled(w));
}

}  // namespace
}  // namespace tfx
