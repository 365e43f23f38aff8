/*
 * Pins down the text and number helpers through tables of literal inputs with their expected
 * results, and through sweeps over code points with ICU as the reference. The tables fix the
 * chosen edge cases: invalid UTF-8, empty input, overflow and characters lying across byte-word
 * edges. The sweeps guard shortcuts that answer without asking ICU. Tests share no fixture and may
 * run in any order, but the printf test switches the process-wide numeric locale and has to put it
 * back.
 */
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace vlm;

TEST(Text, HoldsAsciiOfASetInAnyScript) {
    struct Case {
        const char* s;
        const char* set;
        bool want;
    };
    const Case cases[] = {
        {"", "=", false},
        {"第一章绪论第一章绪论", "=(", false},
        {"第一章绪论第一章绪论=", "=(", true},  // after whole words of Chinese bytes
        {"第一章=绪论第一章绪论", "=(", true},
        {"a(b", "=(", true},
        {"abcdefgh", "=(", false},
        {"数据TC", "TC\\", true},
        {"\\", "TC\\", true},
        {"第一章（绪论）", "()", false},  // full-width brackets are not the ASCII ones
    };
    // The input is streamed into the failure message because the cases share one assertion and
    // would otherwise be indistinguishable.
    for (const Case& c : cases) EXPECT_EQ(text::holds_ascii_of(c.s, c.set), c.want) << c.s;
}

TEST(Text, CountsCodePointsAndSlices) {
    EXPECT_EQ(text::length("第一章 a"), 5u);
    // Texts longer than a word of bytes, with characters across its edges; a byte of no valid
    // sequence counts as one unless it is a continuation byte.
    struct Case {
        std::string in;
        std::size_t want;
    };
    // The sixth case adds up as 0 for two stray continuation bytes, 8 for the letters, 1 for \xff
    // and 1 for the two-byte é, giving 10. Its literal is split after \x80 because a hex escape
    // would swallow the hex digits that follow it.
    const Case cases[] = {
        {"", 0},
        {"abcdefgh", 8},
        {"abcdefg第", 8},
        {"ab第一章绪论cd", 9},
        {"第一章绪论第一章绪论第一章绪论 x", 17},
        {"\x80\x80" "abcdefgh\xff\xc3\xa9", 10},
        {"\U0001F600\U0001F600\U0001F600", 3},
    };
    // The conditional in the bounds below keeps the empty text's 0 - 1 from wrapping to a huge
    // size_t. The size / 4 bounds matter because a code point takes at most four bytes: three
    // emoji are 12 bytes, so 12 / 4 is exactly their count and "longer than 3" must be false.
    for (const auto& c : cases) {
        EXPECT_EQ(text::length(c.in), c.want) << c.in;
        // The bound told from the byte count agrees with the count at and around it.
        for (std::size_t n : {c.want, c.want + 1, c.want ? c.want - 1 : 0, c.in.size() / 4, c.in.size() / 4 + 1})
            EXPECT_EQ(text::longer_than(c.in, n), c.want > n) << c.in << " " << n;
    }
    // Positions are code points and the end is exclusive: 1 to 3 takes the second and third
    // characters.
    EXPECT_EQ(text::slice("第一章绪论", 1, 3), "一章");
    // A negative start counts from the end, and an end past the text is clamped to its length.
    EXPECT_EQ(text::slice("第一章绪论", -2, 100), "绪论");
    EXPECT_EQ(text::left("第一章绪论", 2), "第一");
    EXPECT_EQ(text::slice("abc", 2, 1), "");
}

TEST(Text, StripUsesUnicodeWhiteSpace) {
    EXPECT_EQ(text::strip("\u3000\u00a0 宋体\t\n\u3000"), "宋体");
    EXPECT_EQ(text::strip("\u3000"), "");
    // The view is the same part of the text it was given, not a copy.
    const std::string padded = " \u3000参考文献\t";
    const std::string_view v = text::strip_view(padded);
    EXPECT_EQ(v, "参考文献");
    // The leading blanks take 4 bytes, one for the space and three for U+3000, so the view has to
    // start at offset 4 of the original buffer.
    EXPECT_EQ(v.data(), padded.data() + 4);
    EXPECT_EQ(text::strip_view("\u3000 \n"), "");
    EXPECT_EQ(text::remove_spaces("参 考\u3000文\u00a0献"), "参考文献");
    // Each end on its own, ASCII or not; bytes of no valid sequence are never white space.
    struct Case {
        std::string in, both, front, back;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"x", "x", "x", "x"},
        {"a b", "a b", "a b", "a b"},
        {"a\u3000", "a", "a\u3000", "a"},
        {"\u00a0a", "a", "a", "\u00a0a"},
        {"宋 ", "宋", "宋 ", "宋"},
        {"\x1c" "x\x1f", "x", "x\x1f", "\x1c" "x"},
        {"\u2028\u0085\u205f", "", "", ""},
        {"\xff x \xe4", "\xff x \xe4", "\xff x \xe4", "\xff x \xe4"},
        {" \xff ", "\xff", "\xff ", " \xff"},
        {"a\x80", "a\x80", "a\x80", "a\x80"},
    };
    // Goes through each space of the BMP in turn. Non-spaces are skipped before encoding, so
    // surrogates are not handed to append_utf8.
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
        if (!text::is_space(cp)) continue;
        std::string sp;
        text::append_utf8(sp, cp);
        ASSERT_EQ(text::strip_view(sp + "x中"), "x中") << static_cast<unsigned>(cp);
        ASSERT_EQ(text::strip_view("中x" + sp), "中x") << static_cast<unsigned>(cp);
    }
    for (const Case& c : cases) {
        EXPECT_EQ(text::strip_view(c.in), c.both) << c.in;
        EXPECT_EQ(text::strip(c.in), c.both) << c.in;
        EXPECT_EQ(text::lstrip(c.in), c.front) << c.in;
        EXPECT_EQ(text::rstrip(c.in), c.back) << c.in;
    }
}

TEST(Text, InvalidUtf8NeverBreaksHelpers) {
    // Holds two bytes that can start no sequence, then a three-byte character cut after its second
    // byte. The literal is split so that "c" isn't read as part of the hex escape.
    std::string bad = "ab\xff\xfe" "c\xe4\xb8";
    EXPECT_FALSE(text::valid_utf8(bad));
    EXPECT_TRUE(text::valid_utf8(text::sanitize_utf8(bad)));
    EXPECT_NO_THROW(text::lower(bad));
    EXPECT_NO_THROW(text::strip(bad));
}

TEST(Text, LowerIsUnicode) {
    EXPECT_EQ(text::lower("SimSun"), "simsun");
    EXPECT_EQ(text::lower("ÄBC 宋体"), "äbc 宋体");
    EXPECT_EQ(text::lower("ＡＢ"), "ａｂ");
    // Mappings that grow the text, and invalid bytes on the general path.
    EXPECT_EQ(text::lower("\u0130X"), "i\u0307x");
    EXPECT_EQ(text::upper("straße 宋"), "STRASSE 宋");
    EXPECT_EQ(text::upper("é\xff"), "É\uFFFD");
    // Chinese punctuation and ideographs are mapped without ICU: they must have no case there.
    for (char32_t cp = 0x3000; cp <= 0x9FFF; ++cp) {
        // Leaves 0x3000-0x303F and 0x3400-0x9FFF, skipping the kana and other blocks between them.
        if (cp > 0x303F && cp < 0x3400) continue;
        UChar one[2], mapped[8];
        int32_t n = 0;
        UErrorCode err = U_ZERO_ERROR;
        U16_APPEND_UNSAFE(one, n, static_cast<UChar32>(cp));
        const std::string utf8 = text::to_utf8(std::u32string(1, cp));
        for (auto map : {u_strToLower, u_strToUpper}) {
            // One BMP code point is one UTF-16 unit, so n is 1 and comparing the length and first
            // unit proves the mapping changed nothing.
            const int32_t m = map(mapped, 8, one, n, "", &err);
            ASSERT_TRUE(U_SUCCESS(err) && m == n && mapped[0] == one[0]) << static_cast<unsigned>(cp);
        }
        ASSERT_EQ(text::lower("A" + utf8), "a" + utf8);
        ASSERT_EQ(text::upper(utf8 + "b"), utf8 + "B");
    }
}

TEST(Text, NumberParsersFollowTheirGrammar) {
    struct Case {
        const char* in;
        std::optional<double> f;
        std::optional<long long> i;
    };
    // Full-width digits and surrounding blanks are accepted, while hex, inf and nan are not. The
    // last row exceeds long long, so the integer parser yields nothing where the float parser
    // still rounds to a double.
    const std::vector<Case> cases = {
        {"12", 12.0, 12},
        {"１２", 12.0, 12},
        {" -3 ", -3.0, -3},
        {"2.5", 2.5, std::nullopt},
        {".5", 0.5, std::nullopt},
        {"1e3", 1000.0, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"1.2.3", std::nullopt, std::nullopt},
        {"99999999999999999999999", 1e23, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::parse_float(c.in), c.f) << c.in;
        EXPECT_EQ(text::parse_int(c.in), c.i) << c.in;
    }
    // Out-of-range magnitudes are still values, not parse failures: too small gives 0, too large
    // gives infinity, although the word "inf" is rejected.
    EXPECT_EQ(text::parse_float("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_EQ(text::parse_float("1" + std::string(400, '0')), std::numeric_limits<double>::infinity());
    EXPECT_EQ(text::parse_float("1e-400"), 0.0);
    EXPECT_EQ(text::parse_digits("٣٤"), 34);
    EXPECT_EQ(text::parse_digits("3a"), std::nullopt);
}

TEST(NumberText, ReprMatchesTheShortestRoundTripForm) {
    struct Case {
        double v;
        const char* out;
    };
    // Whole numbers keep ".0", and exponents have at least two digits. The rows bracket the switch
    // to exponent form: 0.0001 stays positional but 1e-05 does not, and 1234567890123456.0 does
    // but 1e16 does not.
    const std::vector<Case> cases = {
        {3.0, "3.0"},          {0.7407407407407407, "0.7407407407407407"},
        {1e-05, "1e-05"},      {0.0001, "0.0001"},
        {100000.0, "100000.0"}, {1e16, "1e+16"},
        {1234567890123456.0, "1234567890123456.0"},
        {-2.5, "-2.5"},        {0.1 + 0.2, "0.30000000000000004"},
        {1.5e300, "1.5e+300"}, {-0.0, "-0.0"},
        {2.54, "2.54"},        {12.0, "12.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(numfmt::repr(c.v), c.out);
}

TEST(NumberText, PrintfFormsIgnoreTheLocaleAndRoundHalfEven) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied before the switch, since a later setlocale call may overwrite the string that old
    // points to.
    std::string saved = old ? old : "C";
    // A decimal-comma locale must not change the output (Tk may switch the locale).
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // 2.25 is exact in binary, so this is a true tie and goes to the even digit. 1.005 is stored
    // slightly below its written value, so it rounds down without being a tie.
    EXPECT_EQ(numfmt::format("%.1f", 2.25), "2.2");
    EXPECT_EQ(numfmt::format("%.2f", 1.005), "1.00");
    EXPECT_EQ(numfmt::format("%g", 10.5), "10.5");
    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this restore.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(numfmt::round_half_even(2.675, 2), 2.67);
    EXPECT_EQ(numfmt::round_half_even(0.125, 2), 0.12);
    EXPECT_EQ(numfmt::round_int(20.5), 20);
    EXPECT_EQ(numfmt::round_int(21.5), 22);
    // -300 / 240 is -1.25: flooring gives -2, where C++ integer division would truncate to -1.
    EXPECT_EQ(numfmt::floor_div(-300, 240), -2);
    EXPECT_EQ(numfmt::floor_div(300, 240), 1);
}

TEST(Text, SpaceTestAgreesWithIcuEverywhere) {
    // The answers decided without ICU must be ICU's (spaces: plus the four separators).
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        const bool want = (cp >= 0x1C && cp <= 0x1F) || u_isUWhiteSpace(static_cast<UChar32>(cp));
        // ASSERT stops at the first mismatch, since one wrong range could otherwise report
        // thousands of code points.
        ASSERT_EQ(text::is_space(cp), want) << static_cast<unsigned>(cp);
        const auto u = static_cast<UChar32>(cp);
        const bool digit = u_charType(u) == U_DECIMAL_DIGIT_NUMBER;
        ASSERT_EQ(text::is_digit(cp), digit) << static_cast<unsigned>(cp);
        // Anything outside the decimal digit category must give -1, which keeps it distinct from
        // the digit zero.
        ASSERT_EQ(text::digit_value(cp), digit ? u_charDigitValue(u) : -1) << static_cast<unsigned>(cp);
    }
    EXPECT_EQ(text::remove_spaces(" a\u3000b\t\u00a0c\u2028 "), "abc");
    EXPECT_EQ(text::remove_spaces("ab\xff c"), "ab\xff" "c");
}
