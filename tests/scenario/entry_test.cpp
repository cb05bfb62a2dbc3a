// Start-up, the menu item and the two hooks, as the host calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "plugin/host/plugin_globals.h"
#include "plugin/host/settings.h"
#include "scenario_fixture.h"

namespace tfx::test {
namespace {

// An error code the tests make a host call return, so that the same value can be recognised when
// start-up or a hook passes it back unchanged.
constexpr A_Err kRefused = 77;

// Searches the whole record of preference writes, so a write counts even if a later one overwrote
// it; section, key and value must all match exactly.
bool Wrote(const sim::Host& host, const std::string& key, const std::string& value) {
    const auto& writes = host.PrefWrites();
    return std::any_of(writes.begin(), writes.end(), [&](const sim::PrefWrite& w) {
        return w.section == kSettingsSection && w.key == key && w.value == value;
    });
}

class LanguageScenario : public ScenarioTest, public ::testing::WithParamInterface<const char*> {};

// The menu name is expected to be the same in both languages; only the run's messages follow the
// host's language.
TEST_P(LanguageScenario, TheMenuItemReadsTetrafixTrackAtTheBottomOfTheLayerMenu) {
    // Only "ja_JP" is treated as Japanese here; every other locale is expected to give English.
    const bool japanese = std::string(GetParam()) == "ja_JP";
    host().SetLanguage(GetParam());
    ASSERT_EQ(StartPlugin(), A_Err_NONE);

    // Start-up leaves the plug-in's refcon null, and the command hook is later called with that
    // value.
    EXPECT_EQ(host().PluginRefcon(), nullptr);
    ASSERT_EQ(host().MenuItems().size(), 1u);
    const sim::MenuItem& item = host().MenuItems()[0];
    EXPECT_EQ(item.name, "Tetrafix: Track");
    EXPECT_EQ(item.menu, AEGP_Menu_LAYER);
    EXPECT_EQ(item.position, AEGP_MENU_INSERT_AT_BOTTOM);
    ASSERT_EQ(host().CommandHooks().size(), 1u);
    EXPECT_EQ(host().CommandHooks()[0].plugin, host().PluginId());
    EXPECT_EQ(host().CommandHooks()[0].priority, AEGP_HP_BeforeAE);
    EXPECT_EQ(host().CommandHooks()[0].command, AEGP_Command_ALL);
    ASSERT_EQ(host().UpdateMenuHooks().size(), 1u);
    EXPECT_EQ(host().UpdateMenuHooks()[0].plugin, host().PluginId());
    // The version stamp and the language code are both written to the settings section during
    // start-up.
    EXPECT_TRUE(Wrote(host(), "PluginVersion", "1.0.0"));
    EXPECT_TRUE(Wrote(host(), "UILang", japanese ? "ja" : "en"));
    EXPECT_TRUE(Messages().empty());

    // The run speaks the chosen language.
    host().SetActiveItem(nullptr);
    // With no active item the run stops at its first check, so the only message is the
    // no-active-composition text, looked up in the language start-up chose.
    RunTrackCommand();
    const int language = japanese ? kLanguageJapanese : kLanguageEnglish;
    EXPECT_EQ(Messages(), std::vector<std::string>{GetMessageTextIn(language, kMsgNoActiveComp)});
}

// Test names take the locale's first two letters: "en" and "ja".
INSTANTIATE_TEST_SUITE_P(Languages, LanguageScenario, ::testing::Values("en_US", "ja_JP"),
                         [](const auto& p) { return std::string(p.param).substr(0, 2); });

// One active item and the menu state expected after the update; a non-zero itemTypeFault is both
// the error injected into the item-type query and the error the update must return.
struct MenuStateCase {
    const char* name;
    std::function<AEGP_ItemH(sim::Host&)> activate;  // returns the item to make active
    bool enabled;
    A_Err itemTypeFault = A_Err_NONE;
};

// Only a composition enables the command, except when the type query fails and the earlier state
// is kept.
const MenuStateCase kMenuStateCases[] = {
    {"Composition", [](sim::Host& h) { return h.AddComp(); }, true},
    {"Footage", [](sim::Host& h) { return h.AddFootage("clip.mov"); }, false},
    {"Folder", [](sim::Host& h) { return h.AddFolder("Shots"); }, false},
    {"NoActiveItem", [](sim::Host&) { return AEGP_ItemH{nullptr}; }, false},
    // A failed query leaves the item as it was.
    {"ItemTypeQueryFails", [](sim::Host& h) { return h.AddFolder("Shots"); }, true, kRefused},
};

class MenuStateScenario : public TrackScenarioTest,
                          public ::testing::WithParamInterface<MenuStateCase> {};

TEST_P(MenuStateScenario, TheCommandIsEnabledExactlyForAComposition) {
    const MenuStateCase& c = GetParam();
    // Start from the opposite state, so that the update has something to change.
    host().SetActiveItem(c.enabled ? host().AddFolder("Other") : host().AddComp());
    ASSERT_EQ(host().UpdateMenus(), A_Err_NONE);
    // Asserting that the state differs here ensures the final check sees a change made by the
    // update under test, not a leftover state.
    ASSERT_NE(host().MenuItems()[0].enabled, c.enabled);
    // For the fault case the command is first enabled with a composition, and the query failure is
    // armed only for the update under test.
    if (c.itemTypeFault != A_Err_NONE) {
        // The item before the failed query was the composition, so the item stays enabled.
        host().SetActiveItem(host().AddComp());
        ASSERT_EQ(host().UpdateMenus(), A_Err_NONE);
        host().FailCall("AEGP_GetItemType", c.itemTypeFault);
    }

    host().SetActiveItem(c.activate(host()));
    EXPECT_EQ(host().UpdateMenus(), c.itemTypeFault);
    EXPECT_EQ(host().MenuItems()[0].enabled, c.enabled);
}

INSTANTIATE_TEST_SUITE_P(ActiveItems, MenuStateScenario, ::testing::ValuesIn(kMenuStateCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Any command other than the plug-in's own must come back with its handled flag untouched and no
// host calls made.
TEST_F(TrackScenarioTest, OtherCommandsPassThroughUntouched) {
    const Scene scene = BuildScene();
    const sim::CommandHookRecord hook = host().CommandHooks().at(0);
    // Taken after the scene is built, so only calls the hook makes are counted.
    const long calls = host().CallCount();
    for (A_Boolean handled : {A_Boolean{0}, A_Boolean{1}}) {
        A_Boolean flag = handled;
        EXPECT_EQ(hook.hook(host().PluginRefcon(), hook.refcon, TrackCommandId() + 1,
                            AEGP_HP_BeforeAE, handled, &flag),
                  A_Err_NONE);
        EXPECT_EQ(flag, handled);
    }
    // Through the host as well: the command is reported unhandled and nothing in the project
    // changes.
    const sim::CommandResult result = host().RunCommand(TrackCommandId() + 1);
    EXPECT_EQ(result.err, A_Err_NONE);
    EXPECT_FALSE(result.handled);
    EXPECT_EQ(host().CallCount(), calls) << "another command made the plug-in call the host";
    EXPECT_TRUE(host().UndoGroups().empty());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(NullPosition(scene, 0), nullptr);
}

// Choosing the command again while the progress dialog is open is reported as handled and starts
// nothing: a single undo group, dialog and effect result, and every frame is still tracked.
TEST_F(TrackScenarioTest, TheCommandChosenAgainDuringARunDoesNothing) {
    const Scene scene = BuildScene();
    std::vector<sim::CommandResult> nested;
    const AEGP_Command command = TrackCommandId();
    host().OnProgressUpdate([&](sim::Host& h, A_long done, A_long) {
        // The host's windows stay disabled while the dialog is open.
        EXPECT_FALSE(h.WindowEnabled(h.MainWindow()));
        // Fires on the second update only, so exactly one nested command is issued mid-run.
        if (done == 2) nested.push_back(h.RunCommand(command));
    });
    RunTrackCommand();

    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0].err, A_Err_NONE);
    EXPECT_TRUE(nested[0].handled);
    EXPECT_EQ(host().UndoGroups().size(), 1u);
    EXPECT_EQ(host().ProgressDialogs().size(), 1u);
    EXPECT_EQ(host().Effects(scene.b).size(), 1u);
    EXPECT_TRUE(Messages().empty());
    Expectation expected;
    expected.a = scene.a;
    expected.b = scene.b;
    expected.frames.resize(static_cast<size_t>(scene.frames));
    // Every frame of the scene, 0 through frames - 1, is expected to be tracked.
    std::iota(expected.frames.begin(), expected.frames.end(), 0);
    ExpectTrackedOutputs(scene, expected);
}

// The hook's own steps fail before any run: the host hears of it, the user does not.
TEST_F(TrackScenarioTest, AMissingPreferencesSuiteEndsTheCommandQuietly) {
    BuildScene();
    host().WithholdSuite("AEGP Persistent Data Suite");
    const sim::CommandResult result = host().RunCommand(TrackCommandId());
    // The hook returns error 1 to the host yet marks the command handled; no undo group shows it
    // failed before a run began.
    EXPECT_EQ(result.err, 1);
    EXPECT_TRUE(result.handled);
    EXPECT_TRUE(host().UndoGroups().empty());
    EXPECT_TRUE(Messages().empty());
}

// The registration call to refuse, and how many menu items and command hooks must exist once
// start-up stops.
struct RegistrationCase {
    const char* refusedCall;
    size_t menuItems;
    size_t commandHooks;
};

class RegistrationScenario : public ScenarioTest,
                             public ::testing::WithParamInterface<RegistrationCase> {};

// Registration goes menu item, command hook, update-menu hook; a refusal stops the later steps,
// the error comes back as kRefused, and the version stamp is still written.
TEST_P(RegistrationScenario, ARefusedStepStopsTheLaterOnesAndIsReportedOnce) {
    const RegistrationCase& c = GetParam();
    host().FailCall(c.refusedCall, kRefused);
    EXPECT_EQ(StartPlugin(), kRefused);

    EXPECT_EQ(Messages(), std::vector<std::string>{Msg(kMsgRegisterFailed)});
    EXPECT_EQ(host().MenuItems().size(), c.menuItems);
    EXPECT_EQ(host().CommandHooks().size(), c.commandHooks);
    EXPECT_TRUE(host().UpdateMenuHooks().empty());
    EXPECT_TRUE(Wrote(host(), "PluginVersion", "1.0.0"));
}

INSTANTIATE_TEST_SUITE_P(Steps, RegistrationScenario,
                         ::testing::Values(RegistrationCase{"AEGP_InsertMenuCommand", 0, 0},
                                           RegistrationCase{"AEGP_RegisterCommandHook", 1, 0},
                                           RegistrationCase{"AEGP_RegisterUpdateMenuHook", 1, 1}),
                         [](const auto& p) { return std::string(p.param.refusedCall); });

// Without the register suite no hook can be registered, so no menu item may be left behind that
// would do nothing when chosen.
TEST_F(ScenarioTest, AMissingRegisterSuiteLeavesNoMenuItem) {
    host().WithholdSuite("AEGP Register Suite");
    // Start-up returns error 1 and registers nothing, not even the menu item.
    EXPECT_EQ(StartPlugin(), 1);
    EXPECT_TRUE(host().MenuItems().empty());
    EXPECT_TRUE(host().CommandHooks().empty());
    EXPECT_TRUE(host().UpdateMenuHooks().empty());
}

// A way to make reading or writing preferences fail during start-up.
struct RetryCase {
    const char* name;
    std::function<void(sim::Host&)> fail;  // makes both start-up attempts fail
};

const RetryCase kRetryCases[] = {
    {"PreferencesRefused",
     [](sim::Host& h) { h.FailCall("AEGP_GetApplicationBlob", kRefused, 1, 2); }},
    {"PreferencesSuiteMissing",
     [](sim::Host& h) { h.WithholdSuite("AEGP Persistent Data Suite"); }},
};

class RetryScenario : public ScenarioTest, public ::testing::WithParamInterface<RetryCase> {};

// Start-up still succeeds, with English and no stamp; the next menu update retries both once the
// faults are cleared.
TEST_P(RetryScenario, LanguageAndVersionStampAreRetriedUntilTheySucceed) {
    host().SetLanguage("ja_JP");
    GetParam().fail(host());
    ASSERT_EQ(StartPlugin(), A_Err_NONE);
    EXPECT_EQ(host().CommandHooks().size(), 1u);
    EXPECT_FALSE(Wrote(host(), "PluginVersion", "1.0.0"));
    EXPECT_EQ(GetUiLanguage(), kLanguageEnglish);
    // Without this the retry in the next update would fail again.
    host().ClearFaults();

    host().SetActiveItem(host().AddComp());
    EXPECT_EQ(host().UpdateMenus(), A_Err_NONE);
    EXPECT_TRUE(host().MenuItems()[0].enabled);
    EXPECT_TRUE(Wrote(host(), "PluginVersion", "1.0.0"));
    EXPECT_TRUE(Wrote(host(), "UILang", "ja"));
    EXPECT_EQ(GetUiLanguage(), kLanguageJapanese);

    // Once both have succeeded they are not tried again, and the language stays.
    const size_t writes = host().PrefWrites().size();
    const long blobCalls = host().CallCount("AEGP_GetApplicationBlob");
    // Changing the host's language after success shows the stored language is not read again.
    host().SetLanguage("en_US");
    EXPECT_EQ(host().UpdateMenus(), A_Err_NONE);
    EXPECT_EQ(host().CallCount("AEGP_GetApplicationBlob"), blobCalls);
    EXPECT_EQ(host().PrefWrites().size(), writes);
    EXPECT_EQ(GetUiLanguage(), kLanguageJapanese);
    EXPECT_TRUE(Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Failures, RetryScenario, ::testing::ValuesIn(kRetryCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tfx::test
