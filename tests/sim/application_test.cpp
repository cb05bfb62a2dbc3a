// Preferences, language, undo, scripts, the info dialog, progress, commands and windows.

#include <cstring>

#include "sim_fixture.h"

namespace tfx::sim {
namespace {

// With a buffer size of 6, GetString writes five characters and a terminator, leaves the later
// bytes alone, and reports the full size: nine digits plus the terminator gives 10.
TEST_F(SimTest, GetStringTruncatesTerminatesAndReportsTheFullSize) {
    host.SetPref("Settings_Tetrafix", "AlphaThreshold", "123456789");
    AEGP_PersistentBlobH blob = nullptr;
    ASSERT_EQ(prefs->AEGP_GetApplicationBlob(&blob), A_Err_NONE);
    char buffer[8];
    // Filling with 'x' shows which bytes the call wrote; buffer[6] still holding 'x' proves
    // nothing past the given size was touched.
    std::memset(buffer, 'x', sizeof buffer);
    A_u_long actual = 0;
    ASSERT_EQ(prefs->AEGP_GetString(blob, "Settings_Tetrafix", "AlphaThreshold", nullptr, 6, buffer,
                                    &actual),
              A_Err_NONE);
    EXPECT_STREQ(buffer, "12345");
    EXPECT_EQ(buffer[6], 'x');
    EXPECT_EQ(actual, 10u);

    // Starting at 1 means a 0 afterwards can only have come from the call.
    A_Boolean exists = 1;
    ASSERT_EQ(prefs->AEGP_DoesKeyExist(blob, "Settings_Tetrafix", "TargetShape", &exists),
              A_Err_NONE);
    EXPECT_EQ(exists, 0);
    // A missing key: the default when one is given, else an error.
    ASSERT_EQ(
        prefs->AEGP_GetString(blob, "Settings_Tetrafix", "TargetShape", "d", 8, buffer, nullptr),
        A_Err_NONE);
    EXPECT_STREQ(buffer, "d");
    // Without a default, a missing key is an error.
    EXPECT_NE(prefs->AEGP_GetString(blob, "Settings_Tetrafix", "TargetShape", nullptr, 8, buffer,
                                    nullptr),
              A_Err_NONE);
    // Returning the default does not store it as a preference.
    EXPECT_FALSE(host.Pref("Settings_Tetrafix", "TargetShape").has_value());

    ASSERT_EQ(prefs->AEGP_SetString(blob, "Settings_Tetrafix", "UILang", "ja"), A_Err_NONE);
    EXPECT_EQ(host.Pref("Settings_Tetrafix", "UILang"), "ja");
    // Each SetString is logged as a write, so this counts the one call above.
    ASSERT_EQ(host.PrefWrites().size(), 1u);
    EXPECT_EQ(host.PrefWrites()[0].key, "UILang");
}

TEST_F(SimTest, LanguageTagFitsSixBytes) {
    host.SetLanguage("ja_JP_extra");
    // Two spare bytes past the tag size let the test see an overrun; "ja_JP_extra" is cut to the
    // five characters that fit with the terminator.
    char tag[PF_APP_LANG_TAG_SIZE + 2];
    std::memset(tag, 'x', sizeof tag);
    ASSERT_EQ(app->PF_AppGetLanguage(tag), A_Err_NONE);
    EXPECT_STREQ(tag, "ja_JP");
    EXPECT_EQ(tag[PF_APP_LANG_TAG_SIZE], 'x');
}

// Groups are recorded in the order they start, each with its nesting depth (Outer 1, Inner 2);
// ending with no group open is refused.
TEST_F(SimTest, UndoGroupsRecordNamesAndNesting) {
    ASSERT_EQ(util->AEGP_StartUndoGroup("Outer"), A_Err_NONE);
    ASSERT_EQ(util->AEGP_StartUndoGroup("Inner"), A_Err_NONE);
    ASSERT_EQ(util->AEGP_EndUndoGroup(), A_Err_NONE);
    EXPECT_EQ(host.OpenUndoGroups(), 1);
    ASSERT_EQ(util->AEGP_EndUndoGroup(), A_Err_NONE);
    EXPECT_NE(util->AEGP_EndUndoGroup(), A_Err_NONE);
    ASSERT_EQ(host.UndoGroups().size(), 2u);
    EXPECT_EQ(host.UndoGroups()[1].name, "Inner");
    EXPECT_EQ(host.UndoGroups()[1].depth, 2);
    EXPECT_TRUE(host.UndoGroups()[0].ended);
}

// recognised says whether the host should accept the script as an alert; text is the alert text it
// should record.
struct ScriptCase {
    const char* name;
    const char* script;
    bool recognised;
    const char* text;
};

class AlertScripts : public SimTest, public ::testing::WithParamInterface<ScriptCase> {};

// An accepted script records one alert titled Tetrafix, returns a result handle holding "1" and no
// error handle; a refused one returns an error, records no alert and gives only an error handle.
// Either way the test frees both handles and then checks that no memory handle is left and no rule
// was broken.
TEST_P(AlertScripts, AreParsedWithStringLiteralRules) {
    AEGP_MemHandle result = nullptr;
    AEGP_MemHandle error = nullptr;
    const A_Err err =
        util->AEGP_ExecuteScript(host.PluginId(), GetParam().script, 0, &result, &error);
    if (GetParam().recognised) {
        ASSERT_EQ(err, A_Err_NONE);
        ASSERT_EQ(host.Alerts().size(), 1u);
        EXPECT_EQ(host.Alerts()[0].text, GetParam().text);
        EXPECT_EQ(host.Alerts()[0].title, "Tetrafix");
        void* text = nullptr;
        ASSERT_EQ(memory->AEGP_LockMemHandle(result, &text), A_Err_NONE);
        EXPECT_STREQ(static_cast<const char*>(text), "1");
        memory->AEGP_UnlockMemHandle(result);
        EXPECT_EQ(error, nullptr);
    } else {
        EXPECT_NE(err, A_Err_NONE);
        EXPECT_TRUE(host.Alerts().empty());
        EXPECT_EQ(result, nullptr);
        EXPECT_NE(error, nullptr);
    }
    if (result != nullptr) memory->AEGP_FreeMemHandle(result);
    if (error != nullptr) memory->AEGP_FreeMemHandle(error);
    EXPECT_TRUE(host.Outstanding().count("memory handle") == 0);
    EXPECT_TRUE(host.Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlertScripts,
    ::testing::Values(
        ScriptCase{"Plain", R"(alert("Done.", "Tetrafix"); "1")", true, "Done."},
        ScriptCase{"Escapes", R"(alert("a\"b\\c\nd\te", "Tetrafix"); "1")", true, "a\"b\\c\nd\te"},
        ScriptCase{"Utf8", "alert(\"\xE5\xAE\x8C\xE4\xBA\x86\", \"Tetrafix\"); \"1\"", true,
                   "\xE5\xAE\x8C\xE4\xBA\x86"},
        ScriptCase{"UnicodeEscape", R"(alert("\u00e9", "Tetrafix"); "1")", true, "\xC3\xA9"},
        ScriptCase{"UnescapedQuote", R"(alert("say "hi"", "Tetrafix"); "1")", false, ""},
        ScriptCase{"RawNewline", "alert(\"a\nb\", \"Tetrafix\"); \"1\"", false, ""},
        ScriptCase{"TrailingBackslash", R"(alert("a\", "Tetrafix"); "1")", false, ""},
        ScriptCase{"OtherResult", R"(alert("a", "Tetrafix"); "0")", false, ""},
        ScriptCase{"InjectedCode", R"(alert("a", "Tetrafix"); app.quit(); "1")", false, ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SimTest, ScriptEngineCanBeSwitchedOffOrAnswerOtherwise) {
    AEGP_MemHandle result = nullptr;
    AEGP_MemHandle error = nullptr;
    const char* script = R"(alert("x", "Tetrafix"); "1")";
    // With the engine switched off, every script call returns the given error, 77 here, and yields
    // no result, though an error handle is still allocated.
    host.SetScriptEngine(false, 77);
    EXPECT_EQ(util->AEGP_ExecuteScript(host.PluginId(), script, 0, &result, &error), 77);
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(error, nullptr);  // the caller still has a handle to free
    memory->AEGP_FreeMemHandle(error);

    host.SetScriptEngine(true);
    // Overrides the text the result handle holds; passing no error pointer is accepted.
    host.SetScriptResult("undefined");
    ASSERT_EQ(util->AEGP_ExecuteScript(host.PluginId(), script, 0, &result, nullptr), A_Err_NONE);
    void* text = nullptr;
    memory->AEGP_LockMemHandle(result, &text);
    EXPECT_STREQ(static_cast<const char*>(text), "undefined");
    memory->AEGP_UnlockMemHandle(result);
    memory->AEGP_FreeMemHandle(result);

    // While the main window is disabled the host refuses scripts.
    host.SetScriptResult(std::nullopt);
    const platform::WindowHandle main = host.AddWindow();
    host.SetWindowEnabled(main, false);
    EXPECT_NE(util->AEGP_ExecuteScript(host.PluginId(), script, 0, &result, nullptr), A_Err_NONE);
    host.SetWindowEnabled(main, true);
    EXPECT_EQ(util->AEGP_ExecuteScript(host.PluginId(), script, 0, &result, nullptr), A_Err_NONE);
    memory->AEGP_FreeMemHandle(result);
    // Freeing a handle a second time is refused with an error.
    EXPECT_NE(memory->AEGP_FreeMemHandle(result), A_Err_NONE);  // twice
    EXPECT_EQ(host.Alerts().size(), 2u);
}

TEST_F(SimTest, InfoDialogRecordsUtf16Text) {
    const std::u16string text = u"Fehler \u00FC";
    ASSERT_EQ(util->AEGP_ReportInfoUnicode(host.PluginId(),
                                           reinterpret_cast<const A_UTF16Char*>(text.c_str())),
              A_Err_NONE);
    ASSERT_EQ(host.InfoMessages().size(), 1u);
    // The message is kept as UTF-16 and compared unchanged, including the non-ASCII character.
    EXPECT_EQ(host.InfoMessages()[0], text);
}

TEST_F(SimTest, ProgressCancelsFromTheChosenUpdateAndRunsTheCallback) {
    const std::u16string title = u"Analyzing";
    const std::u16string cancel = u"Cancel";
    // From update 2 onward every update returns PF_Interrupt_CANCEL, yet the update callback still
    // runs for each one, so it sees 1, 2 and 3.
    host.CancelProgressAt(2);
    std::vector<A_long> seen;
    host.OnProgressUpdate([&](Host&, A_long done, A_long) { seen.push_back(done); });
    PF_AppProgressDialogP dialog = nullptr;
    ASSERT_EQ(app->PF_CreateNewAppProgressDialog(
                  reinterpret_cast<const A_UTF16Char*>(title.c_str()),
                  reinterpret_cast<const A_UTF16Char*>(cancel.c_str()), 0, &dialog),
              A_Err_NONE);
    EXPECT_EQ(app->PF_AppProgressDialogUpdate(dialog, 1, 3), A_Err_NONE);
    EXPECT_EQ(app->PF_AppProgressDialogUpdate(dialog, 2, 3), PF_Interrupt_CANCEL);
    EXPECT_EQ(app->PF_AppProgressDialogUpdate(dialog, 3, 3), PF_Interrupt_CANCEL);
    // The dialog counts as outstanding until it is disposed.
    EXPECT_EQ(host.Outstanding()["progress dialog"], 1);
    ASSERT_EQ(app->PF_DisposeAppProgressDialog(dialog), A_Err_NONE);
    EXPECT_EQ(seen, (std::vector<A_long>{1, 2, 3}));
    const ProgressRecord& record = host.ProgressDialogs().at(0);
    EXPECT_EQ(record.title, title);
    EXPECT_EQ(record.cancelLabel, cancel);
    EXPECT_TRUE(record.cancelReported);
    EXPECT_TRUE(record.disposed);
    EXPECT_EQ(record.updates.size(), 3u);
}

// A stand-in plug-in: registers a command at the bottom of the Layer menu and two hooks.
AEGP_Command g_command = 0;
SPBasicSuite* g_basic = nullptr;
AEGP_PluginID g_id = 0;
int g_runs = 0;

// Registered for every command, so it ignores all but its own and leaves handled untouched for
// them; for its own it marks the command handled and returns 5, a value the test expects
// RunCommand to pass through.
A_Err TestCommandHook(AEGP_GlobalRefcon, AEGP_CommandRefcon, AEGP_Command command,
                      AEGP_HookPriority, A_Boolean, A_Boolean* handled) {
    if (command != g_command) return A_Err_NONE;
    ++g_runs;
    *handled = 1;
    return 5;
}

// Enables the command each time menus are updated; the suite is released after use so nothing
// stays outstanding.
A_Err TestUpdateMenuHook(AEGP_GlobalRefcon, AEGP_UpdateMenuRefcon, AEGP_WindowType) {
    const void* suite = nullptr;
    g_basic->AcquireSuite(kAEGPCommandSuite, 1, &suite);
    const A_Err err = static_cast<const AEGP_CommandSuite1*>(suite)->AEGP_EnableCommand(g_command);
    g_basic->ReleaseSuite(kAEGPCommandSuite, 1);
    return err;
}

// Each registration step runs only if the one before succeeded, so the first error is returned;
// both suites are released on every path.
A_Err TestEntry(SPBasicSuite* basic, A_long, A_long, AEGP_PluginID id, AEGP_GlobalRefcon* refcon) {
    g_basic = basic;
    g_id = id;
    *refcon = nullptr;
    const void* command = nullptr;
    const void* reg = nullptr;
    basic->AcquireSuite(kAEGPCommandSuite, 1, &command);
    basic->AcquireSuite(kAEGPRegisterSuite, 6, &reg);
    auto c = static_cast<const AEGP_CommandSuite1*>(command);
    auto r = static_cast<const AEGP_RegisterSuite5*>(reg);
    A_Err err = c->AEGP_GetUniqueCommand(&g_command);
    if (!err)
        err = c->AEGP_InsertMenuCommand(g_command, "Test: Run", AEGP_Menu_LAYER,
                                        AEGP_MENU_INSERT_AT_BOTTOM);
    if (!err) {
        err = r->AEGP_RegisterCommandHook(id, AEGP_HP_BeforeAE, AEGP_Command_ALL, TestCommandHook,
                                          nullptr);
    }
    if (!err) err = r->AEGP_RegisterUpdateMenuHook(id, TestUpdateMenuHook, nullptr);
    basic->ReleaseSuite(kAEGPCommandSuite, 1);
    basic->ReleaseSuite(kAEGPRegisterSuite, 6);
    return err;
}

TEST(SimPlugin, EntryCommandsMenusAndHooks) {
    Host host;
    ASSERT_EQ(host.LoadPlugin(TestEntry), A_Err_NONE);
    EXPECT_EQ(host.PluginRefcon(), nullptr);
    EXPECT_EQ(g_id, host.PluginId());
    const MenuItem* menu = host.FindMenuItem("Test: Run");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menu, AEGP_Menu_LAYER);
    EXPECT_EQ(menu->position, AEGP_MENU_INSERT_AT_BOTTOM);
    // The item stays disabled until UpdateMenus runs the update hook.
    EXPECT_FALSE(menu->enabled);
    EXPECT_EQ(host.UpdateMenus(), A_Err_NONE);
    EXPECT_TRUE(host.FindMenuItem("Test: Run")->enabled);

    g_runs = 0;
    // g_command + 1 is a command this plug-in never inserted, so its hook returns without handling
    // it.
    const CommandResult other = host.RunCommand(g_command + 1);
    EXPECT_EQ(other.err, A_Err_NONE);
    EXPECT_FALSE(other.handled);
    const CommandResult mine = host.RunCommand(g_command);
    EXPECT_EQ(mine.err, 5);
    EXPECT_TRUE(mine.handled);
    EXPECT_EQ(g_runs, 1);
    // Every suite the plug-in acquired was released.
    EXPECT_TRUE(host.Outstanding().empty());
}

TEST(SimPlugin, InsertRefusedStopsTheEntry) {
    Host host;
    // Makes AEGP_InsertMenuCommand return 3; the entry returns that error and skips both hook
    // registrations.
    host.FailCall("AEGP_InsertMenuCommand", 3);
    EXPECT_EQ(host.LoadPlugin(TestEntry), 3);
    EXPECT_TRUE(host.MenuItems().empty());
    EXPECT_TRUE(host.CommandHooks().empty());
}

#if !defined(_WIN32)
// Off Windows, the platform window calls are answered by the simulated host: enumeration lists
// only the windows of the given thread, hidden ones included, and EnableWindow returns true only
// if the window was disabled before the call.
TEST(SimWindows, ServedToThePlatformEdgeByThread) {
    Host host;
    const auto visible = host.AddWindow();
    const auto hidden = host.AddWindow(false);
    // A window owned by another thread, which must not appear in the enumeration.
    host.AddWindow(true, true, Host::kMainThread + 1);
    std::vector<platform::WindowHandle> seen;
    auto collect = [](platform::WindowHandle w, void* context) {
        static_cast<std::vector<platform::WindowHandle>*>(context)->push_back(w);
        return true;
    };
    EXPECT_TRUE(platform::EnumThreadWindows(platform::CurrentThreadId(), collect, &seen));
    EXPECT_EQ(seen, (std::vector<platform::WindowHandle>{visible, hidden}));
    EXPECT_FALSE(platform::IsWindowVisible(hidden));
    EXPECT_FALSE(platform::EnableWindow(visible, false));  // was enabled
    EXPECT_FALSE(host.WindowEnabled(visible));
    EXPECT_TRUE(platform::EnableWindow(visible, true));  // was disabled
    host.RemoveWindow(hidden);
    // A removed window is no longer reported as a window.
    EXPECT_FALSE(platform::IsWindow(hidden));
}
#endif

}  // namespace
}  // namespace tfx::sim
