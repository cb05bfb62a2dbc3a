/*
 * Pins the user-visible message table byte for byte in English and Japanese, together with its
 * fallbacks: an empty Japanese entry shows English, ids outside the table read as empty strings,
 * and unknown languages read as English. It also checks the stored UI language that GetMessageText
 * follows, FormatMessageLongs' substitution of two longs and its truncation, and the separate
 * marker-text table, whose formatter refuses arguments of the wrong kind. Tests that change the
 * global language restore English afterwards.
 */
#include "core/text/message_table.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace tfx {
namespace {

// In C++20, u8 literals are char8_t, a distinct type, so the bytes are reinterpreted as char to
// compare with the table's strings.
std::string Text(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

// The texts users see, byte for byte. An empty Japanese text means the English one is shown.
struct Expected {
    MessageId id;
    const char8_t* english;
    const char8_t* japanese;
};

// clang-format off
constexpr Expected kExpected[] = {
    {1, u8"Tetrafix: Track",
     u8""},
    {2, u8"No active comp.",
     u8"アクティブなコンポジションがありません。"},
    {3, u8"Select one layer (layer A) to track.",
     u8"解析するレイヤー (レイヤー A) を 1 枚選択してください。"},
    {4, u8"Active item is not a composition.",
     u8"アクティブな項目がコンポジションではありません。"},
    {5, u8"Frame render failed.",
     u8"フレームのレンダリングに失敗しました。"},
    {6, u8"No foreground (alpha) pixels found for the given threshold.",
     u8"指定したしきい値では前景 (アルファ) の画素が見つかりませんでした。"},
    {7, u8"Could not find four corners in layer A's alpha. Try a different Alpha Threshold, or switch Target Shape.",
     u8"レイヤー A のアルファから四隅を検出できませんでした。アルファしきい値を変えるか、ターゲット形状を切り替えてください。"},
    {8, u8"Could not register menu command.",
     u8"メニューコマンドを登録できませんでした。"},
    {9, u8"Could not find the 'CC Power Pin' effect. Is it installed?",
     u8"「CC Power Pin」エフェクトが見つかりません。インストールされているか確認してください。"},
    {10, u8"CC Power Pin was applied but its 4 corner params could not be resolved. Removed the effect.",
     u8"CC Power Pin を適用しましたが、4 つのコーナーパラメータを解決できませんでした。エフェクトは削除しました。"},
    {11, u8"Nothing to output: Corner Nulls are disabled and no second layer (B) is selected for CC Power Pin.",
     u8"出力先がありません: 「コーナーにヌルを作成」が off で、CC Power Pin を適用する 2 枚目のレイヤー (B) も選択されていません。"},
    {12, u8"Tracking complete.",
     u8"トラッキングが完了しました。"},
    {13, u8"Canceled.",
     u8"キャンセルしました。"},
    {14, u8"CC Power Pin applied to layer B.",
     u8"レイヤー B に CC Power Pin を適用しました。"},
    {15, u8"Some keyframes could not be written; the tracked result may be incomplete.",
     u8"一部のキーフレームを書き込めませんでした。トラッキング結果が不完全な可能性があります。"},
    {16, u8"Some frames returned an empty render and were skipped.",
     u8"一部のフレームはレンダリング結果が空だったためスキップしました。"},
    {17, u8"Layer A has no detectable range. Check the state of the selected layer.",
     u8"レイヤー A に解析できる範囲がありません。選択したレイヤーの状態を確認してください。"},
    {18, u8"Some frames were skipped because a layer's transform could not be resolved (for example layer B scaled to 0%).",
     u8"レイヤーのトランスフォームを解決できなかったため、一部のフレームをスキップしました (例: レイヤー B のスケールが 0%)。"},
    {19, u8"Out of memory while analyzing. Try a smaller composition, a shorter frame range, or close other projects.",
     u8"解析中にメモリが不足しました。コンポジションを小さくする、フレーム範囲を短くする、他のプロジェクトを閉じる、のいずれかをお試しください。"},
    {20, u8"The frame is too large for corner detection.",
     u8"フレームが大きすぎるため四隅を検出できません。"},
    {21, u8"Layer A rendered nothing to analyze -- the frame was empty or zero-sized. A layer scaled to 0%, with no source, or entirely outside the comp has nothing to detect.",
     u8"レイヤー A のレンダリング結果が空でした (フレームが空、またはサイズが 0)。スケール 0%、ソース無し、コンポジションの外に完全に出ているレイヤーには検出対象がありません。"},
    {22, u8"An internal error stopped the analysis.",
     u8"内部エラーにより解析を中止しました。"},
    {23, u8"Tracking finished with warnings:",
     u8"トラッキングは完了しましたが、警告があります:"},
    {24, u8"Canceled at frame %ld of %ld; the remaining frames were not written.",
     u8"%ld / %ld フレーム目でキャンセルしました。残りのフレームは書き込まれていません。"},
    {25, u8"Some markers of suspect frames could not be placed; the keyframes are not affected.",
     u8"疑わしいフレームを示すマーカーの一部を配置できませんでした。キーフレームには影響ありません。"},
    {29, u8"Tetrafix",
     u8"Tetrafix"},
    {30, u8"Analyzing Alpha Corners...",
     u8"アルファの四隅を解析中..."},
    {31, u8"Tetrafix: Analyzing...",
     u8"Tetrafix: 解析中..."},
    {32, u8"Frame %ld / %ld",
     u8"フレーム %ld / %ld"},
    {33, u8"Frame %ld",
     u8"フレーム %ld"},
    {34, u8"Canceling...",
     u8"キャンセル中..."},
    {35, u8"Cancel",
     u8"キャンセル"},
    {36, u8"Tetrafix",
     u8"Tetrafix"},
};
// clang-format on

const Expected* Find(MessageId id) {
    // Linear search. Ids absent from kExpected, such as 0 and 26 to 28, give null, and the test
    // then expects empty text in both languages.
    for (const Expected& e : kExpected) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

class MessageTableTest : public testing::TestWithParam<MessageId> {
protected:
    // Restores English even when an ASSERT ends the test early, so no later test starts in
    // Japanese.
    void TearDown() override { SetUiLanguage(kLanguageEnglish); }
};

TEST_P(MessageTableTest, TextsMatchInBothLanguages) {
    const MessageId id = GetParam();
    const Expected* e = Find(id);
    const std::string english = e != nullptr ? Text(e->english) : "";
    std::string japanese = e != nullptr ? Text(e->japanese) : "";
    if (japanese.empty()) japanese = english;

    // These ASSERTs stop the test on a null result, which could not be compared with a std::string
    // below.
    ASSERT_NE(GetMessageTextIn(kLanguageEnglish, id), nullptr);
    ASSERT_NE(GetMessageTextIn(kLanguageJapanese, id), nullptr);
    EXPECT_EQ(GetMessageTextIn(kLanguageEnglish, id), english);
    EXPECT_EQ(GetMessageTextIn(kLanguageJapanese, id), japanese);

    // GetMessageText reads whichever language was stored last.
    SetUiLanguage(kLanguageJapanese);
    EXPECT_EQ(GetMessageText(id), japanese);
    SetUiLanguage(kLanguageEnglish);
    EXPECT_EQ(GetMessageText(id), english);
}

// The range excludes kMessageCount itself, so each id from 0 to kMessageCount - 1 is checked.
INSTANTIATE_TEST_SUITE_P(AllIds, MessageTableTest, testing::Range(0, kMessageCount));

TEST(MessageTable, MenuNameIsEnglishInJapanese) {
    // Entry 1's Japanese text is empty in kExpected, so the menu name is its English text in both
    // languages.
    EXPECT_STREQ(GetMessageTextIn(kLanguageJapanese, kMsgMenuCommand), "Tetrafix: Track");
}

TEST(MessageTable, IdsOutsideTheTableReadAsEmpty) {
    // Besides ids just past the table, both int32 extremes and -1 must read as empty, in either
    // language and through GetMessageText.
    for (MessageId id : {40, 45, 1000, INT32_MAX, -1, INT32_MIN}) {
        SCOPED_TRACE(id);
        for (int language : {kLanguageEnglish, kLanguageJapanese}) {
            const char* text = GetMessageTextIn(language, id);
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, "");
        }
        EXPECT_STREQ(GetMessageText(id), "");
    }
}

TEST(MessageTable, UnknownLanguagesReadAsEnglish) {
    // -1, 2 and 99 are languages the table does not know.
    for (int language : {-1, 2, 99}) {
        SCOPED_TRACE(language);
        EXPECT_STREQ(GetMessageTextIn(language, kMsgNoActiveComp), "No active comp.");
    }
}

TEST(UiLanguage, StoresOnlyEnglishOrJapanese) {
    // Holds only while no earlier test has left another language stored; each fixture's TearDown
    // restores English.
    EXPECT_EQ(GetUiLanguage(), kLanguageEnglish);  // until the host's language is known
    SetUiLanguage(kLanguageJapanese);
    EXPECT_EQ(GetUiLanguage(), kLanguageJapanese);
    EXPECT_EQ(std::string(GetMessageText(kMsgCancelButton)), Text(u8"キャンセル"));
    // An unknown value does not keep the previous Japanese setting; it stores English.
    SetUiLanguage(7);
    EXPECT_EQ(GetUiLanguage(), kLanguageEnglish);
    EXPECT_STREQ(GetMessageText(kMsgCancelButton), "Cancel");
    SetUiLanguage(-1);
    EXPECT_EQ(GetUiLanguage(), kLanguageEnglish);
}

struct LongsCase {
    int language;
    int32_t first;
    int32_t second;
    const char8_t* expected;
};

class FormatMessageLongsTest : public testing::TestWithParam<LongsCase> {
protected:
    void TearDown() override { SetUiLanguage(kLanguageEnglish); }
};

// The values pass through a 32-bit long on Windows and a 64-bit one elsewhere; extremes show a
// wrongly sized or wrongly signed argument.
TEST_P(FormatMessageLongsTest, FormatsTheCancelLine) {
    const LongsCase& c = GetParam();
    SetUiLanguage(c.language);
    char buffer[256];
    const int length =
        FormatMessageLongs(buffer, sizeof buffer, kMsgCanceledAtFrame, c.first, c.second);
    EXPECT_EQ(std::string(buffer), Text(c.expected));
    // When the text fits, the result is its length without the terminator.
    EXPECT_EQ(length, static_cast<int>(std::strlen(buffer)));
}

// The third case sends both int32 extremes through the two %ld conversions, and the fourth sends a
// negative number and zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatMessageLongsTest,
    testing::Values(
        LongsCase{kLanguageEnglish, 1, 300,
                  u8"Canceled at frame 1 of 300; the remaining frames were not written."},
        LongsCase{
            kLanguageJapanese, 12, 90,
            u8"12 / 90 フレーム目でキャンセルしました。残りのフレームは書き込まれていません。"},
        LongsCase{kLanguageEnglish, INT32_MAX, INT32_MIN,
                  u8"Canceled at frame 2147483647 of -2147483648; the remaining frames were not "
                  u8"written."},
        LongsCase{kLanguageEnglish, -1, 0,
                  u8"Canceled at frame -1 of 0; the remaining frames were not written."}));

TEST(FormatMessageLongs, OtherConversionsAreCopiedAsText) {
    char buffer[256];
    const char* text = GetMessageText(kMsgUnresolvedTransforms);  // holds "0%)"
    // "%)" is not a %ld conversion, so the output equals the stored text, the length matches it,
    // and the arguments 1 and 2 go unused.
    EXPECT_EQ(FormatMessageLongs(buffer, sizeof buffer, kMsgUnresolvedTransforms, 1, 2),
              static_cast<int>(std::strlen(text)));
    EXPECT_STREQ(buffer, text);
}

TEST(FormatMessageLongs, TruncatesIntoSmallBuffers) {
    char buffer[16];
    // A 16-byte buffer keeps 15 characters and the terminator. The result is -1 because the text
    // did not fit, but the prefix is still written.
    EXPECT_EQ(FormatMessageLongs(buffer, sizeof buffer, kMsgCanceledAtFrame, 1, 2), -1);
    EXPECT_STREQ(buffer, "Canceled at fra");
}

// The marker texts' own table: every text in both languages, the Japanese one never empty, and a
// text formatted only with the arguments it takes.
TEST(MarkerTexts, EveryTextInBothLanguages) {
    // Unlike the message table, this table allows no fallback: each marker text must exist in both
    // languages and differ between them, and an unknown language (7) reads English.
    for (int i = 0; i < static_cast<int>(MarkerText::kCount); ++i) {
        SCOPED_TRACE(i);
        const std::string english = GetMarkerTextIn(kLanguageEnglish, static_cast<MarkerText>(i));
        const std::string japanese = GetMarkerTextIn(kLanguageJapanese, static_cast<MarkerText>(i));
        EXPECT_FALSE(english.empty());
        EXPECT_FALSE(japanese.empty());
        EXPECT_NE(english, japanese);
        EXPECT_EQ(GetMarkerTextIn(7, static_cast<MarkerText>(i)), english);
    }
    // kCount itself and -1 lie outside the table and read as empty.
    EXPECT_STREQ(GetMarkerTextIn(kLanguageEnglish, MarkerText::kCount), "");
    EXPECT_STREQ(GetMarkerTextIn(kLanguageEnglish, static_cast<MarkerText>(-1)), "");
}

TEST(MarkerTexts, FormatOnlyWithTheArgumentsTheyTake) {
    // The buffer starts with text so the first call can show that a refused format leaves an empty
    // string.
    char buffer[256] = "left over";
    // A string given to kJump, a double given to kCorner, and kCount at all are each refused with
    // -1.
    EXPECT_EQ(FormatMarkerText(buffer, sizeof buffer, kLanguageEnglish, MarkerText::kJump, "UL"),
              -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(FormatMarkerText(buffer, sizeof buffer, kLanguageEnglish, MarkerText::kCorner, 1.0),
              -1);
    EXPECT_EQ(FormatMarkerText(buffer, sizeof buffer, kLanguageEnglish, MarkerText::kCount), -1);

    EXPECT_GT(
        FormatMarkerText(buffer, sizeof buffer, kLanguageJapanese, MarkerText::kPartialSide, 18.4),
        0);
    // 18.4 is printed as 18, with no decimals.
    EXPECT_EQ(std::string(buffer), Text(u8"辺の長さの 18% しか測れていません"));
    EXPECT_GT(FormatMarkerText(buffer, sizeof buffer, kLanguageEnglish, MarkerText::kUncertain,
                               "corner UL", 2.44, "why"),
              0);
    // 2.44 is printed with one decimal, as 2.4.
    EXPECT_STREQ(buffer, "Tetrafix: corner UL may be 2.4 px off (why)");
    // Twelve bytes hold eleven characters and the terminator. The text does not fit, so the result
    // is -1 with the prefix kept, as FormatMessageLongs does.
    EXPECT_EQ(FormatMarkerText(buffer, 12, kLanguageEnglish, MarkerText::kDegenerate), -1);
    EXPECT_STREQ(buffer, "Tetrafix: t");
}

}  // namespace
}  // namespace tfx
