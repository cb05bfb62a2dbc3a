/*
 * Tests the bounded text helpers: EscapeForScript, which rewrites text for a double-quoted string,
 * and FormatBounded, a printf-style formatter into a fixed buffer. Buffers carry guard bytes past
 * the size handed to the call, so a write beyond the bound shows as a changed canary. The cases
 * fix the contract: escaping fails with a terminated prefix rather than split an escape, and
 * formatting returns the length written, or -1 when the text did not fit or an argument is
 * missing.
 */
#include "core/text/text_format.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace tfx {
namespace {

constexpr char kCanary = 'X';

// A buffer with guard bytes after the size handed out, to see any write past it.
struct GuardedBuffer {
    // All 64 bytes, the usable ones included, start as canaries; only those from size onward are
    // checked, so size must stay at most 64, and these cases use at most 32.
    explicit GuardedBuffer(size_t usable) : size(usable) {
        std::memset(bytes, kCanary, sizeof bytes);
    }
    bool GuardIntact() const {
        for (size_t i = size; i < sizeof bytes; ++i) {
            if (bytes[i] != kCanary) return false;
        }
        return true;
    }
    size_t size;
    char bytes[64];
};

struct EscapeCase {
    const char* name;
    std::string in;
    std::string expected;
};

class EscapeForScriptTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeForScriptTest, EscapesForADoubleQuotedString) {
    const EscapeCase& c = GetParam();
    char buffer[256];
    std::memset(buffer, kCanary, sizeof buffer);
    ASSERT_TRUE(EscapeForScript(c.in.c_str(), buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), c.expected);
}

// Quote, backslash, newline, tab and carriage return each become a backslash pair; other bytes
// below 0x20 are dropped, while the single quote, DEL and bytes of 0x80 and up pass through, so
// UTF-8 text is unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeForScriptTest,
    testing::Values(
        EscapeCase{"Plain", "Tracking complete.", "Tracking complete."},
        EscapeCase{"Empty", "", ""}, EscapeCase{"Quote", "say \"hi\"", "say \\\"hi\\\""},
        EscapeCase{"Backslash", "C:\\tmp", "C:\\\\tmp"}, EscapeCase{"Newline", "a\nb", "a\\nb"},
        EscapeCase{"Tab", "a\tb", "a\\tb"}, EscapeCase{"CarriageReturn", "a\r\nb", "a\\r\\nb"},
        EscapeCase{"BellDropped", "a\ab", "ab"},
        EscapeCase{"OtherControlsDropped", "\x01x\x1b[0m\x1f", "x[0m"},
        EscapeCase{"SingleQuoteAndDelKept", "it's\x7f", "it's\x7f"},
        EscapeCase{"AllSpecialsTogether", "\"\\\n", "\\\"\\\\\\n"},
        EscapeCase{"JapaneseUnchanged",
                   reinterpret_cast<const char*>(u8"「CC Power Pin」が見つかりません。"),
                   reinterpret_cast<const char*>(u8"「CC Power Pin」が見つかりません。")},
        EscapeCase{"HighBytesKept", "\x80\xff\xc0\xa2", "\x80\xff\xc0\xa2"}),
    [](const testing::TestParamInfo<EscapeCase>& tp) { return tp.param.name; });

// A null input counts as empty text: the call succeeds and writes only the terminator.
TEST(EscapeForScript, NullTextGivesEmptyText) {
    char buffer[4] = {kCanary, kCanary, kCanary, kCanary};
    EXPECT_TRUE(EscapeForScript(nullptr, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

// With no buffer, or no room even for a terminator, the call fails, and the zero-size call leaves
// the first byte as it was.
TEST(EscapeForScript, NoBufferFails) {
    char buffer[4] = {kCanary, kCanary, kCanary, kCanary};
    EXPECT_FALSE(EscapeForScript("a", nullptr, 4));
    EXPECT_FALSE(EscapeForScript("a", buffer, 0));
    EXPECT_EQ(buffer[0], kCanary);
}

struct EscapeBoundCase {
    const char* name;
    const char* in;
    size_t size;
    bool ok;
    const char* expected;
};

class EscapeBoundsTest : public testing::TestWithParam<EscapeBoundCase> {};

// On failure the buffer still holds a terminated prefix, and no byte past size changes.
TEST_P(EscapeBoundsTest, FailsRatherThanOverflows) {
    const EscapeBoundCase& c = GetParam();
    GuardedBuffer buffer(c.size);
    EXPECT_EQ(EscapeForScript(c.in, buffer.bytes, buffer.size), c.ok);
    EXPECT_STREQ(buffer.bytes, c.expected);
    EXPECT_TRUE(buffer.GuardIntact());
}

// The letter a and a quote escape to three bytes, so 4 fit; at 3 only "a" is kept, since a lone
// backslash would break the escape. Four backslashes double to eight bytes and need 9; at 8 only
// three pairs fit, 6 bytes plus the terminator. Dropped bell bytes take no room, so "ab" fits in
// 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeBoundsTest,
    testing::Values(EscapeBoundCase{"ExactFit", "abc", 4, true, "abc"},
                    EscapeBoundCase{"OneShort", "abc", 3, false, "ab"},
                    EscapeBoundCase{"OnlyTheTerminator", "abc", 1, false, ""},
                    EscapeBoundCase{"EmptyInOneByte", "", 1, true, ""},
                    EscapeBoundCase{"EscapeExactFit", "a\"", 4, true, "a\\\""},
                    EscapeBoundCase{"EscapeNotSplit", "a\"", 3, false, "a"},
                    EscapeBoundCase{"DroppedBytesNeedNoRoom", "ab\a\a", 3, true, "ab"},
                    EscapeBoundCase{"WorstCaseDoubles", "\\\\\\\\", 9, true, "\\\\\\\\\\\\\\\\"},
                    EscapeBoundCase{"WorstCaseOneShort", "\\\\\\\\", 8, false, "\\\\\\\\\\\\"}),
    [](const testing::TestParamInfo<EscapeBoundCase>& tp) { return tp.param.name; });

TEST(FormatBounded, ReturnsTheLength) {
    char buffer[32];
    EXPECT_EQ(FormatBounded(buffer, sizeof buffer, "Frame %ld / %ld", 3L, 120L), 13);
    EXPECT_STREQ(buffer, "Frame 3 / 120");
    EXPECT_EQ(FormatBounded(buffer, sizeof buffer, "%s", ""), 0);
    EXPECT_STREQ(buffer, "");
}

struct BoundCase {
    const char* name;
    size_t size;
    int result;
    const char* expected;
};

class FormatBoundedTest : public testing::TestWithParam<BoundCase> {};

TEST_P(FormatBoundedTest, TruncatesAndTerminates) {
    const BoundCase& c = GetParam();
    GuardedBuffer buffer(c.size);
    EXPECT_EQ(FormatBounded(buffer.bytes, buffer.size, "%s-%d", "abcd", 5), c.result);
    EXPECT_STREQ(buffer.bytes, c.expected);
    EXPECT_TRUE(buffer.GuardIntact());
}

// "abcd-5" is 6 characters, so 7 bytes fit exactly; at 6 the call returns -1 yet keeps the first 5
// characters, terminated, and at 1 only the terminator.
INSTANTIATE_TEST_SUITE_P(Cases, FormatBoundedTest,
                         testing::Values(BoundCase{"Roomy", 32, 6, "abcd-5"},
                                         BoundCase{"ExactFit", 7, 6, "abcd-5"},
                                         BoundCase{"OneShort", 6, -1, "abcd-"},
                                         BoundCase{"TerminatorOnly", 1, -1, ""}),
                         [](const testing::TestParamInfo<BoundCase>& tp) { return tp.param.name; });

// A null format fails too, but unlike the two calls before it, it writes the terminator, so the
// buffer reads as empty.
TEST(FormatBounded, NoBufferOrFormatFails) {
    char buffer[4] = {kCanary, kCanary, kCanary, kCanary};
    EXPECT_EQ(FormatBounded(nullptr, 4, "%s", "a"), -1);
    EXPECT_EQ(FormatBounded(buffer, 0, "%s", "a"), -1);
    EXPECT_EQ(buffer[0], kCanary);
    const char* noFormat = nullptr;
    EXPECT_EQ(FormatBounded(buffer, sizeof buffer, noFormat), -1);
    EXPECT_STREQ(buffer, "");
}

TEST(FormatBounded, AppendsLikeTheSummary) {
    // The summary appends lines at its end with the bytes that remain.
    char text[40];
    int length = FormatBounded(text, sizeof text, "%s", "Tracking finished with warnings:");
    ASSERT_EQ(length, 32);
    // 32 characters plus the terminator leave 8 bytes at text + 32; "\n- Canceled." needs 12, so
    // the call returns -1 and keeps the 7 characters that fit, filling text to 39.
    EXPECT_EQ(FormatBounded(text + length, sizeof text - length, "\n- %s", "Canceled."), -1);
    EXPECT_EQ(std::strlen(text), sizeof text - 1);
    EXPECT_STREQ(text + length, "\n- Canc");
}

}  // namespace
}  // namespace tfx
