#include "tools/io/json_out.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace tfx {
namespace {

// Both helpers start from an empty string, so each result is only the appended text.
std::string Number(double value) {
    std::string out;
    AppendJsonNumber(out, value);
    return out;
}

std::string String(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

TEST(JsonNumber, ReadsBackAsTheSameDouble) {
    for (const double value :
         {0.1, 10.5, 1.0 / 3.0, -2.5e-300, 1e300, 123456789.123456789,
          std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()}) {
        const std::string text = Number(value);
        // Exact equality: every digit needed for the round trip must be printed, down to
        // denorm_min and up to max.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

TEST(JsonNumber, PlainFormsForIntegralAndNonFiniteValues) {
    EXPECT_EQ(Number(10.0), "10");
    EXPECT_EQ(Number(0.0), "0");
    EXPECT_EQ(Number(-0.0), "-0");
    EXPECT_EQ(Number(1e21), "1e+21");
    EXPECT_EQ(Number(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(Number(-std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonNumber, ArrayOfNoneAndSome) {
    std::string out;
    AppendJsonNumberArray(out, nullptr, 0);
    EXPECT_EQ(out, "[]");
    const double values[] = {10.5, 109.5, 0.25};
    out.clear();
    AppendJsonNumberArray(out, values, 3);
    EXPECT_EQ(out, "[10.5, 109.5, 0.25]");
}

TEST(JsonString, EscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(String("a\"b\\c"), R"("a\"b\\c")");
    EXPECT_EQ(String("line\nnext\ttab\r"), R"("line\nnext\ttab\r")");
    // DEL (0x7f) is escaped as well as bytes below 0x20; the explicit lengths keep embedded NUL
    // bytes in the view.
    EXPECT_EQ(String(std::string_view("\x01\x1b[31m\x7f", 7)), R"("\u0001\u001b[31m\u007f")");
    EXPECT_EQ(String(std::string_view("nul\0x", 5)), R"("nul\u0000x")");
}

TEST(JsonString, KeepsUtf8AndReplacesInvalidBytes) {
    EXPECT_EQ(String("\xe3\x83\x95\xe3\x83\xac\xe3\x83\xbc\xe3\x83\xa0.png"),
              "\"\xe3\x83\x95\xe3\x83\xac\xe3\x83\xbc\xe3\x83\xa0.png\"");
    EXPECT_EQ(String("\xf0\x9f\x8e\xac"), "\"\xf0\x9f\x8e\xac\"");
    EXPECT_EQ(String("a\xff"
                     "b"),
              R"("a\ufffdb")");
    // Each byte of a rejected sequence gets its own replacement: two bytes give two, three give
    // three.
    EXPECT_EQ(String("\xc0\xaf"), R"("\ufffd\ufffd")");            // overlong slash
    EXPECT_EQ(String("\xed\xa0\x80"), R"("\ufffd\ufffd\ufffd")");  // surrogate
    EXPECT_EQ(String("end\xe3\x83"), R"("end\ufffd\ufffd")");      // cut sequence
}

}  // namespace
}  // namespace tfx
