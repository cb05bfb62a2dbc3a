// The host's way in: the DLL loads, its PiPL names a general plug-in and an entry that exists.

#include <gtest/gtest.h>

#include "plugin_loader.h"

namespace tfx::windows_test {
namespace {

TEST(PluginLoad, PiplLeadsToTheEntryPoint) {
    PluginModule plugin(TETRAFIX_AEX_PATH);
    ASSERT_EQ(plugin.error(), "");
    EXPECT_EQ(plugin.piplBytes().size(), 142u);
    EXPECT_EQ(plugin.kind(), "AEgx");
    EXPECT_EQ(plugin.name(), "Tetrafix");
    EXPECT_EQ(plugin.category(), "General Plugin");
    EXPECT_EQ(plugin.entryName(), "EntryPointFunc");
    EXPECT_NE(plugin.entry(), nullptr);
}

}  // namespace
}  // namespace tfx::windows_test
