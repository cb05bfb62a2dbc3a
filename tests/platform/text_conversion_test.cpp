// The text conversions count, truncate, terminate and replace as the Win32 calls do: the plug-in's
// buffers are sized against that behaviour. The same cases run against the portable stand-in and,
// in the Windows build, against Win32 itself.

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace tfx::platform {
namespace {

std::u16string Wide(const char* text) {
    const int needed = Utf8ToWide(text, nullptr, 0);
    std::u16string out(static_cast<size_t>(needed), u'\0');
    EXPECT_EQ(Utf8ToWide(text, out.data(), needed), needed);
    out.pop_back();  // the terminator
    return out;
}

struct DecodeCase {
    const char* name;
    const char* utf8;
    std::u16string expected;
};

class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, MatchesExpectedUnits) {
    EXPECT_EQ(Wide(GetParam().utf8), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    ::testing::Values(
        DecodeCase{"Empty", "", u""}, DecodeCase{"Ascii", "Corner_UL", u"Corner_UL"},
        DecodeCase{"TwoAndThreeBytes", "\xC3\xA9\xE3\x82\xA2", u"\u00E9\u30A2"},
        DecodeCase{"SurrogatePair", "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
        DecodeCase{"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        DecodeCase{"LoneContinuation", "a\x80z", u"a\uFFFDz"},
        DecodeCase{"InvalidLeads", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"OverlongTwoByte", "\xC0\xAF", u"\uFFFD\uFFFD"},
        // A wrong second byte is swallowed with its lead.
        DecodeCase{"OverlongThreeByte", "\xE0\x80\xAF", u"\uFFFD\uFFFD"},
        DecodeCase{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD"},
        DecodeCase{"LastBeforeSurrogates", "\xED\x9F\xBF", u"\uD7FF"},
        DecodeCase{"BeyondUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"BrokenAfterTwo", "\xE1\x80\x41", u"\uFFFDA"},
        // A truncated sequence is one replacement, and the byte that broke it is read afresh.
        DecodeCase{"TruncatedThenAscii", "\xE3\x82z", u"\uFFFDz"},
        DecodeCase{"TruncatedAtEnd", "a\xF0\x9F\x98", u"a\uFFFD"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Utf8ToWide, CountsTheTerminator) {
    EXPECT_EQ(Utf8ToWide("", nullptr, 0), 1);
    EXPECT_EQ(Utf8ToWide("ab", nullptr, 0), 3);
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80", nullptr, 0), 3);
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(Utf8ToWide("ab", buffer, 4), 3);
    EXPECT_EQ(buffer[2], u'\0');
    EXPECT_EQ(buffer[3], u'x');
}

TEST(Utf8ToWide, TooSmallWritesWhatFitsAndReturnsZero) {
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(Utf8ToWide("abcd", buffer, 3), 0);
    EXPECT_EQ(std::u16string(buffer, 4), u"abcx");  // no terminator, nothing past the size

    // The exact size without room for the terminator fails too.
    EXPECT_EQ(Utf8ToWide("abc", buffer, 3), 0);
}

// Half a pair may be left at the end; callers that terminate the buffer themselves must expect it.
TEST(Utf8ToWide, FillsTheBufferEvenWithHalfASurrogatePair) {
    char16_t buffer[3] = {u'x', u'x', u'x'};
    EXPECT_EQ(Utf8ToWide("a\xF0\x9F\x98\x80", buffer, 2), 0);
    EXPECT_EQ(buffer[0], u'a');
    EXPECT_EQ(buffer[1], char16_t{0xD83D});
    EXPECT_EQ(buffer[2], u'x');
}

TEST(Utf8ToWide, RejectsBadArguments) {
    char16_t buffer[2] = {};
    EXPECT_EQ(Utf8ToWide(nullptr, buffer, 2), 0);
    EXPECT_EQ(Utf8ToWide("a", nullptr, 2), 0);
    EXPECT_EQ(Utf8ToWide("a", buffer, -1), 0);
}

TEST(WideToOem, ReplacesEachUnitItCannotShow) {
    char buffer[16] = {};
    // A pair is two units and becomes two '?', as in any single-byte code page.
    EXPECT_EQ(WideToOem(u"T\U0001F600x\xD800y", buffer, 16), 7);
    EXPECT_STREQ(buffer, "T??x?y");
}

#if !defined(_WIN32)
// The stand-in's code page is ASCII; a real OEM code page shows more.
TEST(WideToOem, StandInKeepsOnlyAscii) {
    char buffer[8] = {};
    EXPECT_EQ(WideToOem(u"\u00E9\u30A2~", buffer, 8), 4);
    EXPECT_STREQ(buffer, "??~");
}
#endif

TEST(WideToOem, SizesAndTruncatesLikeWin32) {
    EXPECT_EQ(WideToOem(u"Tetrafix", nullptr, 0), 9);
    char buffer[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(WideToOem(u"Tetrafix", buffer, 5), 0);
    EXPECT_EQ(std::string(buffer, 6), "Tetrax");
    EXPECT_EQ(WideToOem(nullptr, buffer, 5), 0);
}

}  // namespace
}  // namespace tfx::platform
