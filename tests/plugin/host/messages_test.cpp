// Alerts go through the host's script engine with the text escaped into a string literal; when the
// engine does not answer "1", the same text reaches the host's info dialog.
#include "plugin/host/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "host_fixture.h"
#include "core/text/message_table.h"
#include "plugin/host/suite_scope.h"

namespace tfx {
namespace {

using test::HostTest;

const char kJapanese[] = "レイヤー A のアルファ「CC Power Pin」";

TEST_F(HostTest, AlertScriptEscapesTheText) {
    ShowMessage("say \"hi\"\\path\nnext\x07!");
    ASSERT_EQ(host().Scripts().size(), 1u);
    EXPECT_EQ(host().Scripts()[0],
              "alert(\"say \\\"hi\\\"\\\\path\\nnext!\", \"Tetrafix\"); \"1\"");
    ASSERT_EQ(host().Alerts().size(), 1u);
    EXPECT_EQ(host().Alerts()[0].text, "say \"hi\"\\path\nnext!");
    EXPECT_EQ(host().Alerts()[0].title, "Tetrafix");
    EXPECT_FALSE(host().Alerts()[0].platformEncoding);
    EXPECT_TRUE(host().InfoMessages().empty());
}

TEST_F(HostTest, JapaneseReachesTheScriptByteForByte) {
    SetUiLanguage(kLanguageJapanese);
    EXPECT_TRUE(ScriptAlert(kJapanese));
    ASSERT_EQ(host().Scripts().size(), 1u);
    EXPECT_EQ(host().Scripts()[0],
              std::string("alert(\"") + kJapanese + "\", \"Tetrafix\"); \"1\"");
    ASSERT_EQ(host().Alerts().size(), 1u);
    EXPECT_EQ(host().Alerts()[0].text, kJapanese);
}

TEST_F(HostTest, NoEngineFallsBackToTheInfoDialog) {
    host().SetScriptEngine(false);
    ShowMessage(kJapanese);
    EXPECT_TRUE(host().Alerts().empty());
    ASSERT_EQ(host().InfoMessages().size(), 1u);
    EXPECT_EQ(host().InfoMessages()[0], sim::ToUtf16(kJapanese));
}

// Anything but exactly "1" means the alert may not have been seen.
class ScriptResultTest : public HostTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ScriptResultTest, FallsBack) {
    host().SetScriptResult(std::string(GetParam()));
    EXPECT_FALSE(ScriptAlert("Frame render failed."));
    ShowMessage("Frame render failed.");
    ASSERT_EQ(host().InfoMessages().size(), 1u);
    EXPECT_EQ(host().InfoMessages()[0], u"Frame render failed.");
}

INSTANTIATE_TEST_SUITE_P(Results, ScriptResultTest, ::testing::Values("", "0", "11", "1 ", "true"));

// A failure at any host call of the script path still frees the script's handles and still shows
// the message once.
class ScriptCallFailureTest : public HostTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ScriptCallFailureTest, FallsBackAndLeaksNothing) {
    host().FailCall(GetParam(), A_Err_GENERIC);
    ShowMessage("Canceled.");
    ASSERT_EQ(host().InfoMessages().size(), 1u);
    EXPECT_EQ(host().InfoMessages()[0], u"Canceled.");
}

INSTANTIATE_TEST_SUITE_P(HostCalls, ScriptCallFailureTest,
                         ::testing::Values("AEGP_ExecuteScript", "AEGP_LockMemHandle"));

// The alert was seen; what the host then refuses to unlock or free is the host's own.
class ScriptReleaseFailureTest : public HostTest,
                                 public ::testing::WithParamInterface<const char*> {};

TEST_P(ScriptReleaseFailureTest, StillCountsAsShown) {
    host().FailCall(GetParam(), A_Err_GENERIC);
    EXPECT_TRUE(ScriptAlert("one"));
    EXPECT_TRUE(host().InfoMessages().empty());
    AllowOutstandingNow();
    AllowViolation("freed while locked");
}

INSTANTIATE_TEST_SUITE_P(HostCalls, ScriptReleaseFailureTest,
                         ::testing::Values("AEGP_UnlockMemHandle", "AEGP_FreeMemHandle"));

TEST_F(HostTest, AFailedInfoDialogIsSwallowed) {
    host().SetScriptEngine(false);
    host().FailCall("AEGP_ReportInfoUnicode", A_Err_GENERIC);
    ShowMessage("Canceled.");
    EXPECT_EQ(host().CallCount("AEGP_ReportInfoUnicode"), 1);
}

class MessageSuiteTest : public HostTest, public ::testing::WithParamInterface<const char*> {};

// Without the memory suite the script is not even run: its handles could not be freed.
TEST_P(MessageSuiteTest, AWithheldSuiteNeverEscapes) {
    host().WithholdSuite(GetParam());
    EXPECT_FALSE(ScriptAlert("Canceled."));
    ShowMessage("Canceled.");
    EXPECT_EQ(host().CallCount("AEGP_ExecuteScript"), 0);
}

INSTANTIATE_TEST_SUITE_P(Suites, MessageSuiteTest,
                         ::testing::Values(kAEGPUtilitySuite, kAEGPMemorySuite));

TEST_F(HostTest, EmptyTextShowsNothing) {
    ShowMessage(nullptr);
    ShowMessage("");
    ShowMessage(GetMessageText(45));
    EXPECT_EQ(host().CallCount(), 0);
}

TEST_F(HostTest, InfoTextIsCutToItsBuffer) {
    host().SetScriptEngine(false);
    const std::string longText(2000, 'w');
    ShowMessage(longText.c_str());
    ASSERT_EQ(host().InfoMessages().size(), 1u);
    EXPECT_EQ(host().InfoMessages()[0], std::u16string(kInfoTextUnits - 1, u'w'));
}

// Escaping can double a text; the script buffer must hold even that.
TEST_F(HostTest, TextOfOnlyEscapedBytesFits) {
    const std::string quotes(500, '"');
    EXPECT_TRUE(ScriptAlert(quotes.c_str()));
    ASSERT_EQ(host().Alerts().size(), 1u);
    EXPECT_EQ(host().Alerts()[0].text, quotes);
}

TEST(Utf8ToUtf16, ConvertsAndAlwaysTerminates) {
    A_UTF16Char buffer[8];
    Utf8ToUtf16("ア", buffer, 8);
    EXPECT_EQ(buffer[0], 0x30A2);
    EXPECT_EQ(buffer[1], 0);

    std::fill(std::begin(buffer), std::end(buffer), A_UTF16Char{0xFFFF});
    Utf8ToUtf16("abcdefghij", buffer, 4);
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(buffer[0], 'a');

    // Cut inside a surrogate pair: the lone half is dropped, not handed to the host.
    std::fill(std::begin(buffer), std::end(buffer), A_UTF16Char{0xFFFF});
    Utf8ToUtf16("ab\xF0\x9F\x98\x80", buffer, 4);
    EXPECT_EQ(buffer[1], 'b');
    EXPECT_EQ(buffer[2], 0);
    Utf8ToUtf16("a\xF0\x9F\x98\x80", buffer, 4);
    EXPECT_EQ(buffer[1], 0xD83D);
    EXPECT_EQ(buffer[2], 0xDE00);
    EXPECT_EQ(buffer[3], 0);

    buffer[0] = 0xFFFF;
    Utf8ToUtf16(nullptr, buffer, 8);
    EXPECT_EQ(buffer[0], 0);
    buffer[0] = 0xFFFF;
    Utf8ToUtf16("x", buffer, 0);
    EXPECT_EQ(buffer[0], 0xFFFF);
    Utf8ToUtf16("x", nullptr, 8);
}

TEST(Utf8ToOem, ConvertsAndAlwaysTerminates) {
    char buffer[8];
    Utf8ToOem("Tetrafix", buffer, sizeof buffer);
    EXPECT_EQ(buffer[7], '\0');
    EXPECT_STREQ(buffer, "Tetrafi");

    Utf8ToOem("Undo", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Undo");

    buffer[0] = 'q';
    Utf8ToOem("", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'q';
    Utf8ToOem("x", buffer, 0);
    EXPECT_EQ(buffer[0], 'q');
    Utf8ToOem("x", nullptr, 8);
}

}  // namespace
}  // namespace tfx
