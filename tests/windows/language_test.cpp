// Japanese chosen by preference, with the texts converted by Windows itself.

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "hosted_plugin.h"
#include "scene.h"

namespace tfx::windows_test {
namespace {

std::string ToOem(const wchar_t* text) {
    char buffer[64] = {};
    ::WideCharToMultiByte(CP_OEMCP, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    return buffer;
}

class Japanese : public HostedPlugin {
protected:
    void SetUp() override {
        HostedPlugin::SetUp();
        host.SetPref(kSection, "UILangOverride", "ja");
        StartPlugin();
    }
};

TEST_F(Japanese, ChosenAtStartUpWithTheMenuInEnglish) {
    EXPECT_EQ(host.Pref(kSection, "UILang"), "ja");
    EXPECT_NE(host.FindMenuItem("Tetrafix: Track"), nullptr);
}

// The info dialog takes UTF-16, made by MultiByteToWideChar; the undo group's name is in the OEM
// code page, made by WideCharToMultiByte.
TEST_F(Japanese, InfoDialogAndUndoNameConvertedByWindows) {
    host.SetScriptEngine(false);
    RunTrack();  // nothing active
    ASSERT_EQ(host.InfoMessages().size(), 1u);
    EXPECT_EQ(host.InfoMessages()[0], u"アクティブなコンポジションがありません。");
    ASSERT_EQ(host.UndoGroups().size(), 1u);
    SCOPED_TRACE("OEM code page " + std::to_string(::GetOEMCP()));
    EXPECT_EQ(host.UndoGroups()[0].name, ToOem(L"Tetrafix"));
    EXPECT_EQ(host.UndoGroups()[0].name, "Tetrafix");
}

TEST_F(Japanese, ProgressDialogAndSummary) {
    MakeTrackScene(host, 3);
    host.CancelProgressAt(2);
    RunTrack();
    ASSERT_EQ(host.ProgressDialogs().size(), 1u);
    EXPECT_EQ(host.ProgressDialogs()[0].title, u"アルファの四隅を解析中...");
    EXPECT_EQ(host.ProgressDialogs()[0].cancelLabel, u"キャンセル");
    ASSERT_EQ(host.Alerts().size(), 1u);
    EXPECT_EQ(host.Alerts()[0].text,
              "トラッキングは完了しましたが、警告があります:\n"
              "- 2 / 3 フレーム目でキャンセルしました。残りのフレームは書き込まれていません。");
    EXPECT_EQ(host.Alerts()[0].title, "Tetrafix");
}

}  // namespace
}  // namespace tfx::windows_test
