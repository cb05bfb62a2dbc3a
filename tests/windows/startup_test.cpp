// Start-up inside a Windows process: the entry found through the PiPL registers the command and
// both hooks and stamps the version.

#include <gtest/gtest.h>

#include <string>

#include "hosted_plugin.h"

namespace tfx::windows_test {
namespace {

using StartUp = HostedPlugin;

TEST_F(StartUp, RegistersTheCommandAndHooks) {
    StartPlugin();
    const sim::MenuItem* item = host.FindMenuItem("Tetrafix: Track");
    ASSERT_NE(item, nullptr);
    EXPECT_NE(item->command, 0);
    EXPECT_EQ(item->menu, AEGP_Menu_LAYER);
    EXPECT_EQ(item->position, AEGP_MENU_INSERT_AT_BOTTOM);

    ASSERT_EQ(host.CommandHooks().size(), 1u);
    EXPECT_EQ(host.CommandHooks()[0].priority, AEGP_HP_BeforeAE);
    EXPECT_EQ(host.CommandHooks()[0].command, AEGP_Command_ALL);
    EXPECT_EQ(host.CommandHooks()[0].plugin, host.PluginId());
    ASSERT_EQ(host.UpdateMenuHooks().size(), 1u);
    EXPECT_EQ(host.UpdateMenuHooks()[0].plugin, host.PluginId());

    EXPECT_EQ(host.PluginRefcon(), nullptr);
    EXPECT_EQ(host.Pref(kSection, "PluginVersion"), "1.0.0");
    EXPECT_TRUE(host.Outstanding().empty());
    EXPECT_TRUE(host.Violations().empty());
}

TEST_F(StartUp, MenuFollowsTheActiveItem) {
    StartPlugin();
    const AEGP_ItemH comp = host.AddComp({});
    const AEGP_ItemH footage = host.AddFootage("clip");
    host.SetActiveItem(comp);
    EXPECT_EQ(host.UpdateMenus(), A_Err_NONE);
    EXPECT_TRUE(host.FindMenuItem("Tetrafix: Track")->enabled);
    host.SetActiveItem(footage);
    EXPECT_EQ(host.UpdateMenus(), A_Err_NONE);
    EXPECT_FALSE(host.FindMenuItem("Tetrafix: Track")->enabled);
}

TEST_F(StartUp, OtherCommandsPassThrough) {
    StartPlugin();
    const sim::CommandResult result = host.RunCommand(command + 1);
    EXPECT_EQ(result.err, A_Err_NONE);
    EXPECT_FALSE(result.handled);
}

// The host unloads general plug-ins when it quits; a plug-in that was entered must unload cleanly
// and start from fresh state when loaded again.
TEST(Reload, StartsAgainAfterAnUnload) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        sim::Host host;
        PluginModule plugin(TETRAFIX_AEX_PATH);
        ASSERT_EQ(plugin.error(), "");
        ASSERT_EQ(host.LoadPlugin(plugin.entry()), A_Err_NONE);
        EXPECT_NE(host.FindMenuItem("Tetrafix: Track"), nullptr);
        EXPECT_EQ(host.Pref(kSection, "PluginVersion"), "1.0.0");
    }
}

}  // namespace
}  // namespace tfx::windows_test
