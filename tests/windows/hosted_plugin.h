#pragma once
// The simulated host with the shipped DLL loaded into it through its PiPL, as at host start-up.

#include <gtest/gtest.h>

#include <string>

#include "ae_sdk.h"
#include "plugin_loader.h"
#include "sim/host.h"

namespace tfx::windows_test {

inline constexpr const char* kSection = "Settings_Tetrafix";

class HostedPlugin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(plugin_.error(), "") << TETRAFIX_AEX_PATH; }

    // Calls the entry found through the PiPL; the test's preferences must be set before.
    void StartPlugin() {
        ASSERT_EQ(host.LoadPlugin(plugin_.entry()), A_Err_NONE);
        const sim::MenuItem* item = host.FindMenuItem("Tetrafix: Track");
        ASSERT_NE(item, nullptr);
        command = item->command;
    }

    sim::CommandResult RunTrack() { return host.RunCommand(command); }

    // Declared first, so the plug-in is unloaded before the host goes.
    sim::Host host;
    AEGP_Command command = 0;

private:
    PluginModule plugin_{TETRAFIX_AEX_PATH};
};

}  // namespace tfx::windows_test
