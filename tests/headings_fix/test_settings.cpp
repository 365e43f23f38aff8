// Fixer tables, caption patterns and the LevelSpec value conversions.
#include "tests/headings_fix/helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using test::hfix::J;

// These tests pin the fixer's constant tables, its caption and reference patterns, and the
// functions that turn template values into numbers, alignments, line spacing, twips and fonts.
// Almost all of them run a table of inputs through one function and compare exact results, with
// the failing input printed as the message. The conversion tests feed both numbers and text,
// because a spec value may arrive as either. Each test builds its own tables, so they can run in
// any order.
TEST(FixerTables, BuiltInSpecsAndStyleIds) {
    // The comparison is on one line of written text, so key order and integer against real count
    // too. A line_val of 360 under the auto rule is 1.5 lines, at 240 per line.
    EXPECT_EQ(json::dump(_generic_body, -1),
              R"({"zh_font": "宋体", "sz": 24, "size": "小四", "indent_chars": 2, "indent_type": "first", )"
              R"("line_rule": "auto", "line_val": 360})");
    EXPECT_EQ(json::dump(_generic_heading, -1), R"({"zh_font": "黑体"})");
    EXPECT_EQ(STYLE_FOR.size(), 4u);
    EXPECT_EQ(STYLE_FOR.at(2), "Heading2");
    EXPECT_EQ(STYLE_FOR.at(4), "Heading4");
    EXPECT_EQ(DISP_GENERIC.at(3), std::make_pair(std::string("Heading3"), std::string("标题3")));
    // ASSERT stops the test here on a wrong size, before front(), [6] and back() could read
    // outside the vector.
    ASSERT_EQ(_note_keywords.size(), 14u);
    EXPECT_EQ(_note_keywords.front(), "资料来源");
    EXPECT_EQ(_note_keywords[6], "Source：");
    EXPECT_EQ(_note_keywords.back(), "note:");
}

TEST(FixerTables, CaptionAndEntryPatterns) {
    struct Case {
        // Held by reference, so the regex has to outlive the table and the loop over it.
        const re::Regex& re;
        std::string text;
        bool hit;
    };
    const std::vector<Case> cases = {
        {_cap_table_re(), "表2-1 样本分布", true},
        {_cap_table_re(), "续表 2-1", true},
        {_cap_table_re(), "见（table 3）", true},
        {_cap_table_re(), "Tab.4 Results", true},
        {_cap_table_re(), "表格3 说明", false},
        {_cap_table_re(), "附表1", false},
        {_cap_table_re(), "Table A", false},
        {_cap_figure_re(), "图 3-1 流程", true},
        {_cap_figure_re(), "FIG. 2", true},
        {_cap_figure_re(), "如图3所示", false},
        {_cap_figure_re(), "续图 3", false},
        {_en_tbl_start_re(), "  table 1 Data", true},
        {_en_tbl_start_re(), "Tab. 2", true},
        {_en_tbl_start_re(), "Tablet sales", false},
        {_en_fig_start_re(), "Fig.3", true},
        {_en_fig_start_re(), "Figures", false},
    };
    // A search may hit inside the text, as in "见（table 3）", yet what stands before the word can
    // rule it out: "附表1" contains 表1 and still misses.
    for (const auto& c : cases) EXPECT_EQ(c.re.search(c.text).has_value(), c.hit) << c.re.pattern() << " / " << c.text;
    // Start-of-text patterns only match at the start.
    EXPECT_FALSE(_en_fig_start_re().search("见 Fig.3").has_value());

    struct Entry {
        std::string text;
        std::string number;
    };
    // Group 1 keeps the digits as written, full-width ones included, and takes at most four:
    // "12345 x" gives 1234, so no separator is required after the number.
    for (const auto& e : std::vector<Entry>{{"[12] 张三. 论文", "12"}, {"（3）、王五", "3"}, {" 7. Smith", "7"},
                                            {"１２，李四", "１２"}, {"12345 x", "1234"}}) {
        std::string subject = e.text;
        auto m = _ref_num_re().match(subject);
        ASSERT_TRUE(m) << e.text;
        EXPECT_EQ(m->str(1), e.number) << e.text;
    }
    EXPECT_FALSE(_ref_num_re().match("张三. 论文"));
}

TEST(Conversions, NumReadsNumbersAndUnitTextNeverFailing) {
    struct Case {
        Json v;
        Json dflt;
        std::string want;  // written form: integer vs real matters
    };
    // Text keeps its digits, points and minus signs and drops the rest before it is read, so "1e3"
    // becomes 13 and "1,000" becomes 1000. A full-width digit counts but a full-width point does
    // not, hence "１．５" gives 15. What then reads as no number, such as "1.5.2" or "5-", gives the
    // default. Whole text values turn into integers ("2.0" gives 2), while a real 2.0 stays real.
    const std::vector<Case> cases = {
        {"2字符", 0, "2"},       {"20磅", 0, "20"},       {"0.74厘米", 0, "0.74"}, {"1.5倍", 0, "1.5"},
        {"-0.5", 0, "-0.5"},     {"2.0", 0, "2"},         {"1,000", 0, "1000"},    {"1e3", 0, "13"},
        {"+3", 0, "3"},          {"１．５", 0, "15"},     {"１２", 0, "12"},       {"5.", 0, "5"},
        {".5", 0, "0.5"},        {"小四", 0, "0"},        {"", 7, "7"},            {"1.5.2", 0, "0"},
        {"-", 0, "0"},           {".", 0, "0"},           {"5-", 9, "9"},          {"--5", 9, "9"},
        {nullptr, 5, "5"},       {nullptr, nullptr, "null"}, {2.0, 0, "2.0"},      {24, 0, "24"},
        {true, 0, "1"},          {false, 9, "0"},         {J("[1, 2]"), 0, "12"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::dump(_num(c.v, c.dflt), -1), c.want) << json::dump(c.v, -1);
    // A digit run too long for a real reads as infinity, without failing.
    Json huge = _num(std::string(400, '9'));
    // Infinity has to stay a real, since converting it to an integer is undefined in C++.
    ASSERT_TRUE(huge.is_number_float());
    EXPECT_TRUE(std::isinf(huge.get<double>()));
}

TEST(Conversions, NumStrUsesPercentG) {
    struct Case {
        Json v;
        std::string suffix;
        std::string want;
    };
    // %g keeps six significant digits, so 1234567 becomes 1.23457e+06, and it drops a trailing .0.
    // The suffix goes on after the number is formatted.
    const std::vector<Case> cases = {
        {2, "", "2"},         {"2字符", "", "2"}, {0.74, "", "0.74"},          {1.5, "", "1.5"},
        {2.0, "", "2"},       {nullptr, "", "0"}, {20, "磅", "20磅"},          {"小四", "", "0"},
        {1234567, "", "1.23457e+06"}, {0.00001, "", "1e-05"}, {18.5, "磅", "18.5磅"},
    };
    for (const auto& c : cases) EXPECT_EQ(_num_str(c.v, c.suffix), c.want) << json::dump(c.v, -1);
    // The third argument is the fallback for text without a number. It is formatted as a number as
    // well, so a text fallback throws.
    EXPECT_EQ(_num_str("abc", "", 3), "3");
    EXPECT_THROW(_num_str("abc", "", "n/a"), Error);
}

TEST(Conversions, AlignByExactKey) {
    struct Case {
        Json v;
        std::string want;
    };
    // Case and spaces matter: "Center" and " left" match no key and fall to "both", as do null and
    // numbers.
    const std::vector<Case> cases = {
        {"center", "center"}, {"居中", "center"}, {"both", "both"},   {"两端", "both"},   {"justify", "both"},
        {"left", "left"},     {"左", "left"},     {"right", "right"}, {"右", "right"},    {"Center", "both"},
        {" left", "both"},    {"", "both"},       {nullptr, "both"},  {"start", "both"},  {1, "both"},
    };
    for (const auto& c : cases) EXPECT_EQ(_align(c.v), c.want) << json::dump(c.v, -1);
}

TEST(Conversions, LineSpacingRulesAndValues) {
    struct Case {
        const char* spec;
        std::optional<std::string> rule;
        std::optional<long long> value;
    };
    // Exact and atLeast values are cut to whole points and then multiplied by 20: 20.5 gives 400,
    // not 410. Auto values are only cut to an integer, and single is 240 whatever line_val says. A
    // missing or null rule counts as exact, but an empty or unknown one gives nothing, as does a
    // zero or unreadable value.
    const std::vector<Case> cases = {
        {R"({"line_rule": "single"})", "auto", 240},
        {R"({"line_rule": "single", "line_val": 500})", "auto", 240},
        {R"({"line_rule": "exact", "line_val": 20})", "exact", 400},
        {R"({"line_rule": "exact", "line_val": 20.5})", "exact", 400},
        {R"({"line_rule": "exact", "line_val": "18磅"})", "exact", 360},
        {R"({"line_rule": "atLeast", "line_val": 12.9})", "atLeast", 240},
        {R"({"line_rule": "auto", "line_val": 360})", "auto", 360},
        {R"({"line_rule": "auto", "line_val": 360.7})", "auto", 360},
        {R"({"line_val": 18})", "exact", 360},
        {R"({"line_rule": null, "line_val": 18})", "exact", 360},
        {R"({"line_val": 0})", std::nullopt, std::nullopt},
        {R"({"line_rule": "", "line_val": 18})", std::nullopt, std::nullopt},
        {R"({"line_rule": "multiple", "line_val": 360})", std::nullopt, std::nullopt},
        {R"({"line_rule": "Exact", "line_val": 20})", std::nullopt, std::nullopt},
        {R"({"line_rule": "exact"})", std::nullopt, std::nullopt},
        {R"({"line_rule": "exact", "line_val": "固定"})", std::nullopt, std::nullopt},
        {R"({})", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        LineSpacing got = _line(J(c.spec));
        EXPECT_EQ(got.rule, c.rule) << c.spec;
        EXPECT_EQ(got.value, c.value) << c.spec;
    }
    // A value with no whole number of twips writes no spacing rather than failing.
    Json huge = {{"line_rule", "exact"}, {"line_val", std::string(400, '9')}};
    EXPECT_EQ(_line(huge), LineSpacing{});
    // A null spec gives empty spacing, but a list is an error.
    EXPECT_THROW(_line(J("[1]")), Error);
}

TEST(Conversions, CentimetresToTwips) {
    struct Case {
        Json v;
        std::optional<long long> want;
    };
    // The result is cm × 1440 / 2.54, rounded to nearest: 2.8 gives 1587.4, so 1587, where a flat
    // 567 per cm would give 1588. Unlike the looser number reading above, the whole text must be a
    // finite number apart from outer spaces, so "2.5cm" gives nothing. Zero is a real result,
    // distinct from no value.
    const std::vector<Case> cases = {
        {2.54, 1440}, {1, 567},      {2, 1134},     {2.5, 1417},         {"2.5", 1417},       {2.8, 1587},
        {3, 1701},    {"3", 1701},   {3.17, 1797},  {3.18, 1803},        {0, 0},              {" 2.5 ", 1417},
        {"2.5e0", 1417}, {"2.5cm", std::nullopt}, {"", std::nullopt}, {nullptr, std::nullopt}, {"inf", std::nullopt},
        {std::string(400, '9'), std::nullopt}, {J("[2]"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(_cm_to_twips(c.v), c.want) << json::dump(c.v, -1);
}

TEST(Conversions, EffectiveLatinFont) {
    struct Case {
        Json spec;
        std::string want;
    };
    // SimSun is the Latin name of 宋体, a Chinese font, so either name in any of these spellings
    // yields the default Latin font. Other names pass through unchanged, outer spaces included.
    const std::vector<Case> cases = {
        {J(R"({"en_font": "宋体"})"), "Times New Roman"},
        {J(R"({"en_font": "SimSun"})"), "Times New Roman"},
        {J(R"({"en_font": "SIMSUN"})"), "Times New Roman"},
        {J(R"({"en_font": ""})"), "Times New Roman"},
        {J(R"({"en_font": null})"), "Times New Roman"},
        {J(R"({"zh_font": "黑体"})"), "Times New Roman"},
        {nullptr, "Times New Roman"},
        {J(R"({"en_font": "Arial"})"), "Arial"},
        {J(R"({"en_font": " Arial "})"), " Arial "},
    };
    for (const auto& c : cases) EXPECT_EQ(_eff_en(c.spec), c.want) << json::dump(c.spec, -1);
}

}  // namespace
}  // namespace vlm::headings_fix
