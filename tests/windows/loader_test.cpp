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

TEST(PluginLoad, UnloadsAndLoadsAgain) {
    {
        PluginModule first(TETRAFIX_AEX_PATH);
        ASSERT_EQ(first.error(), "");
    }
    PluginModule second(TETRAFIX_AEX_PATH);
    EXPECT_EQ(second.error(), "");
}

#if defined(TETRAFIX_FAKE_PLUGIN)
struct SeenAcquire {
    std::string name;
    A_long version = 0;
} seen;

SPErr RecordAcquire(const char* name, A_long version, const void** suite) {
    seen = {name, version};
    *suite = nullptr;
    return 0;
}

TEST(PluginLoad, EntryIsEnteredWithTheHostsArguments) {
    PluginModule plugin(TETRAFIX_AEX_PATH);
    ASSERT_EQ(plugin.error(), "");
    SPBasicSuite basic{};
    basic.AcquireSuite = RecordAcquire;
    auto refcon = reinterpret_cast<AEGP_GlobalRefcon>(&basic);
    EXPECT_EQ(plugin.entry()(&basic, 1, 2, 40, &refcon), 0);
    EXPECT_EQ(refcon, nullptr);
    EXPECT_EQ(seen.name, "Tetrafix Fake Entry");
    EXPECT_EQ(seen.version, 43);
}
#endif

}  // namespace
}  // namespace tfx::windows_test
