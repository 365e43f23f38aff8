// The numeral reader and the comment text parser.
#include "tests/format_profile/helpers.hpp"
#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/platform/json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_profile;

namespace {

using test::profile::one_line;

}  // namespace

// Checks the numeral reader and the parser that turns the free text of a comment into a JSON spec.
// Most tables pair a text with the exact one-line dump, so a changed key, value, number type or
// key order fails. Two absences must be kept apart: a missing key means the rule found nothing,
// while null means that the rule was recognised but its number could not be read. The later tests
// cover font alternatives, huge numbers, damaged text and sizes written with Arabic digits.
TEST(Cn2Int, DigitsAndNumerals) {
    struct Case {
        std::optional<std::string> in;
        long long want;
    };
    // Text made of digits alone, full-width ones included, is read as a number; one stray
    // character or a leading space gives 0, and so does a value too large for the result type.
    // Otherwise the first 十 divides tens from units, and a front part that is not a single numeral
    // counts as one ten: "二十三" is 2 * 10 + 3, while "一百二十" and "x十" give 10. In "十五十六" reading
    // stops before the second 十, giving 15.
    const std::vector<Case> cases = {
        {std::nullopt, 0},  {"", 0},           {"0", 0},       {"7", 7},          {"12", 12},
        {"１２", 12},       {"五", 5},         {"十", 10},     {"十五", 15},      {"二十", 20},
        {"二十三", 23},     {"两", 0},         {"百", 0},      {"一百二十", 10},  {"十五十六", 15},
        {"十十", 10},       {"二十x", 20},     {"x十", 10},    {"12a", 0},        {" 7", 0},
        {"99999999999999999999999", 0},
    };
    for (const auto& c : cases) {
        // An absent input stays an empty optional and so is tested apart from "".
        std::optional<std::string_view> arg;
        if (c.in) arg = *c.in;
        EXPECT_EQ(cn2int(arg), c.want) << (c.in ? *c.in : "<null>");
    }
}

TEST(ParseCommentSpec, WorkedExamplesKeepKeysValuesAndOrder) {
    struct Case {
        std::string text;
        std::string want;
    };
    // The first text shows the conversions: 小三 is 15 points and sz counts half-points, hence 30,
    // and "无缩进" becomes 0 with type none. In the second, hanging_cm repeats the first hanging
    // indent in the text, 0.6, and "段前0行" leaves no key because spacing is read in 磅, not in
    // lines. Indents in characters differ in type: indent_chars is the integer 2, hanging_chars
    // the real 1.0.
    const std::vector<Case> cases = {
        {"黑体小三号，加粗，居中无缩进，大纲级别1级，段前24磅，段后18磅，单倍行距。",
         R"({"zh_font": "黑体", "size": "小三", "sz": 30, "bold": true, "outline_level": 1, "align": "center", )"
         R"("indent_chars": 0, "indent_type": "none", "before_pt": 24, "after_pt": 18, "line_rule": "single"})"},
        {"中文字体为宋体，西文字体为Times New Roman，小四号，两端对齐，大纲级别正文文本，段前0行，段后0行，固定值20磅。"
         "编号1-9悬挂缩进0.6厘米编号10-99悬挂缩进0.74厘米编号100以上悬挂缩进0.9厘米",
         R"({"zh_font": "宋体", "en_font": "Times New Roman", "size": "小四", "sz": 24, "outline_level": 0, )"
         R"("align": "both", "hanging_cm": 0.6, "hanging_tiers": [{"digits": 1, "cm": 0.6}, {"digits": 2, "cm": 0.74}, )"
         R"({"digits": 3, "cm": 0.9}], "line_rule": "exact", "line_val": 20})"},
        // Every rule at once: the keys stand in rule order, whatever the order of the text.
        {"另起一页，最小值18磅，段后3磅，段前6磅，编号1-9悬挂缩进0.5厘米，悬挂缩进1字符，首行缩进2字符，右对齐，"
         "大纲级别2级，加粗，三号，西文字体为Arial，中文字体为黑体",
         R"({"zh_font": "黑体", "en_font": "Arial", "size": "三号", "sz": 32, "bold": true, "outline_level": 2, )"
         R"("align": "right", "indent_chars": 2, "indent_type": "first", "hanging_cm": 0.5, "hanging_chars": 1.0, )"
         R"("hanging_tiers": [{"digits": 1, "cm": 0.5}], "before_pt": 6, "after_pt": 3, "line_rule": "atLeast", )"
         R"("line_val": 18, "page_break_before": true})"},
    };
    for (const auto& c : cases) EXPECT_EQ(one_line(parse_comment_spec(c.text)), c.want) << c.text;
}

// When a text states a thing twice, the rule's own preference decides, not the last mention. "居中"
// wins over "两端对齐", "单倍行距" over "固定值", and a size name over points. A plain "加粗" holds even if
// another clause says "不加粗".
TEST(ParseCommentSpec, RuleCases) {
    struct Case {
        std::string text;
        std::string want;
    };
    // Point sizes double into sz, and a half goes to the even neighbour: 10.25pt gives 20.5 and so
    // 20, 10.75pt gives 21.5 and so 22. The size text keeps six significant digits, yet sz is
    // computed from the full value. The unit decides the rule: "段前12pt" is a size and no spacing,
    // and "固定值20pt" sets the rule but leaves line_val null. Names are searched as plain
    // substrings, so "字体大小五号" yields 小五.
    const std::vector<Case> cases = {
        {"", "{}"},
        {"请参照学校要求", "{}"},
        // Chinese font: stated, or a known name before the first size name.
        {"中文字体为宋体小四号", R"({"zh_font": "宋体小四", "size": "小四", "sz": 24})"},
        {"中文字体： 楷体", R"({"zh_font": "楷体"})"},
        // A font written right after the size is that size's font; one further off is not.
        {"小四号宋体", R"({"zh_font": "宋体", "size": "小四", "sz": 24})"},
        {"一级标题：小二号，加粗（正文为宋体小四号）", R"({"size": "小二", "sz": 36, "bold": true})"},
        {"宋体小四号", R"({"zh_font": "宋体", "size": "小四", "sz": 24})"},
        {"一级标题用小3号字，黑体", R"({"zh_font": "黑体", "size": "小三", "sz": 30})"},
        {"宋体标题，黑体小三号", R"({"zh_font": "黑体", "size": "小三", "sz": 30})"},
        {"标题用黑体", "{}"},
        {"Chapter 标题黑体", R"({"zh_font": "黑体"})"},
        {"仿宋，加粗", R"({"zh_font": "仿宋", "bold": true})"},
        // Latin font ends at a listed mark or the end of the text only.
        {"西文字体为Times New Roman、小四号", R"({"size": "小四", "sz": 24})"},
        {"西文字体：Arial ", R"({"en_font": "Arial"})"},
        // Size: table order, not text order; points only without a name.
        {"正文五号，表格小四", R"({"size": "小四", "sz": 24})"},
        {"字体大小五号", R"({"size": "小五", "sz": 18})"},
        {"字号12pt", R"({"size": "12pt", "sz": 24})"},
        {"10.5 PT", R"({"size": "10.5pt", "sz": 21})"},
        {"10.25pt", R"({"size": "10.25pt", "sz": 20})"},
        {"10.75pt", R"({"size": "10.75pt", "sz": 22})"},
        {"１２pt", R"({"size": "12pt", "sz": 24})"},
        {"1234567pt", R"({"size": "1.23457e+06pt", "sz": 2469134})"},
        {"段前12pt", R"({"size": "12pt", "sz": 24})"},
        {"固定值20pt", R"({"size": "20pt", "sz": 40, "line_rule": "exact", "line_val": null})"},
        {"小四号，12pt", R"({"size": "小四", "sz": 24})"},
        {"字号12磅", "{}"},
        // Names searched for that have no size: no size by name, and no larger size in their place.
        {"宋体小七号", R"({"zh_font": "宋体"})"},
        {"小八号", "{}"},
        {"小七，9pt", R"({"size": "9pt", "sz": 18})"},
        {"不加粗", "{}"},
        {"标题不需加粗，正文无需加粗", "{}"},
        {"标签加粗，内容不加粗", R"({"bold": true})"},
        {"大纲级别 二 级", R"({"outline_level": 2})"},
        {"大纲级别0级", R"({"outline_level": 0})"},
        {"大纲级别六级", "{}"},
        {"大纲级别正文", R"({"outline_level": 0})"},
        {"居中，两端对齐", R"({"align": "center"})"},
        {"左对齐", R"({"align": "left"})"},
        {"居左，四号", R"({"size": "四号", "sz": 28, "align": "left"})"},
        {"居右", R"({"align": "right"})"},
        {"两端对齐，居右", R"({"align": "both"})"},
        {"首行缩进两个字符", R"({"indent_chars": null, "indent_type": "first"})"},
        {"首行缩进2字符，无缩进", R"({"indent_chars": 2, "indent_type": "first"})"},
        {"首行缩进 ２ 字符", R"({"indent_chars": 2, "indent_type": "first"})"},
        {"悬挂缩进2字符", R"({"hanging_chars": 2.0})"},
        {"悬挂缩进1厘米", R"({"hanging_cm": 1.0})"},
        {"编号10-99悬挂缩进0.74厘米，编号1-9悬挂缩进0.6厘米",
         R"({"hanging_cm": 0.74, "hanging_tiers": [{"digits": 1, "cm": 0.6}, {"digits": 2, "cm": 0.74}]})"},
        {"编号1-9悬挂缩进0.6厘米，编号1~9悬挂缩进0.8厘米",
         R"({"hanging_cm": 0.6, "hanging_tiers": [{"digits": 1, "cm": 0.6}]})"},
        {"编号10以上悬挂缩进1厘米，编号10-99悬挂缩进0.74厘米",
         R"({"hanging_cm": 1.0, "hanging_tiers": [{"digits": 2, "cm": 0.74}]})"},
        {"编号1—以上悬挂缩进0.5厘米，编号100以上悬挂缩进0.9厘米，编号200以上悬挂缩进1.2厘米",
         R"({"hanging_cm": 0.5, "hanging_tiers": [{"digits": 1, "cm": 0.5}, {"digits": 3, "cm": 0.9}]})"},
        {"编号01-09悬挂缩进0.6厘米", R"({"hanging_cm": 0.6, "hanging_tiers": [{"digits": 1, "cm": 0.6}]})"},
        {"编号0-9悬挂缩进0.6厘米", R"({"hanging_cm": 0.6, "hanging_tiers": [{"digits": 1, "cm": 0.6}]})"},
        {"段前段后均12磅", R"({"before_pt": 12, "after_pt": 12})"},
        {"段前6磅，段后6磅，段前段后均12磅", R"({"before_pt": 12, "after_pt": 12})"},
        {"段后6磅，段前段后均空12磅", R"({"after_pt": 12, "before_pt": 12})"},
        {"段前１２磅", R"({"before_pt": 12})"},
        {"段前\u300012磅", R"({"before_pt": 12})"},
        {"段前空6磅", R"({"before_pt": 6})"},
        {"段前0.5行", "{}"},
        {"单倍行距，固定值20磅", R"({"line_rule": "single"})"},
        {"固定值20磅", R"({"line_rule": "exact", "line_val": 20})"},
        {"最小值", R"({"line_rule": "atLeast", "line_val": null})"},
        {"1.5倍行距，多倍行距，行距20磅", "{}"},
        {"另起一页", R"({"page_break_before": true})"},
        {"另起新一页", R"({"page_break_before": true})"},
        {"另起页", R"({"page_break_before": true})"},
        {"新起一页", R"({"page_break_before": true})"},
        {"另起\n一页", "{}"},
        // Captures that form no decimal number leave their key out.
        {"悬挂缩进1.2.厘米", "{}"},
        {"悬挂缩进.字符", "{}"},
        {"编号1-9悬挂缩进..厘米，编号10-99悬挂缩进0.74厘米",
         R"({"hanging_cm": 0.74, "hanging_tiers": [{"digits": 2, "cm": 0.74}]})"},
    };
    // Tiers are sorted by digit count and the first one stated for a count is kept, whereas
    // hanging_cm follows the text: with 10-99 written first it is 0.74 although the one-digit tier
    // leads the list. "编号10以上" makes no tier, while "编号100以上" does. The joint form "段前段后均"
    // overrides single values, but a key already present keeps its place, which is why after_pt
    // can stand before before_pt.
    for (const auto& c : cases) EXPECT_EQ(one_line(parse_comment_spec(c.text)), c.want) << c.text;
    // A null text gives an empty object, not a JSON null.
    EXPECT_EQ(one_line(parse_comment_spec(std::nullopt)), "{}");
}

TEST(ParseCommentSpec, FacesUnderTheirOwnNames) {
    struct Case {
        std::string text;
        std::string want;
    };
    // "小标宋体" and "华文中宋体" both contain 宋 and 体 next to each other, so the longer face must be
    // recognised before 宋体 is looked for. Alternatives need a link within one phrase, such as 或, a
    // slash or direct contact; a comma ends the phrase. In "黑体(或小标宋)小二号" the second face written
    // still becomes zh_font, and 黑体 moves to zh_font_also.
    const std::vector<Case> cases = {
        // a 标宋 face, however written, is no 宋体; nor is 华文中宋
        {"小标宋体二号，居中", R"({"zh_font": "方正小标宋", "size": "二号", "sz": 44, "align": "center"})"},
        {"标宋体小二号", R"({"zh_font": "方正小标宋", "size": "小二", "sz": 36})"},
        {"方正小标宋简体二号", R"({"zh_font": "方正小标宋", "size": "二号", "sz": 44})"},
        {"二号小标宋体", R"({"zh_font": "方正小标宋", "size": "二号", "sz": 44})"},
        {"华文中宋体小二号", R"({"zh_font": "华文中宋", "size": "小二", "sz": 36})"},
        {"宋体小四号（标题小标宋）", R"({"zh_font": "宋体", "size": "小四", "sz": 24})"},
        // two faces in one phrase allow either; the table order chooses zh_font
        {"标宋黑体三号", R"({"zh_font": "方正小标宋", "zh_font_also": ["黑体"], "size": "三号", "sz": 32})"},
        {"标宋（或黑体）小二号", R"({"zh_font": "方正小标宋", "zh_font_also": ["黑体"], "size": "小二", "sz": 36})"},
        {"黑体(或小标宋)小二号", R"({"zh_font": "方正小标宋", "zh_font_also": ["黑体"], "size": "小二", "sz": 36})"},
        {"小二号标宋或黑体", R"({"zh_font": "方正小标宋", "zh_font_also": ["黑体"], "size": "小二", "sz": 36})"},
        {"黑体/宋体，小四号", R"({"zh_font": "黑体", "zh_font_also": ["宋体"], "size": "小四", "sz": 24})"},
        // faces in clauses of their own are no alternatives
        {"黑体，宋体小四", R"({"zh_font": "黑体", "size": "小四", "sz": 24})"},
        {"黑体三号，宋体小四号", R"({"zh_font": "黑体", "size": "三号", "sz": 32})"},
    };
    for (const auto& c : cases) EXPECT_EQ(one_line(parse_comment_spec(c.text)), c.want) << c.text;
}

TEST(ParseCommentSpec, NumbersBeyondRangeStateNothingReadable) {
    // 400 digits exceed the largest double, about 1.8e308, so the conversion has no finite result
    // that JSON could hold.
    const std::string huge(400, '9');
    EXPECT_EQ(one_line(parse_comment_spec(huge + "pt")), "{}");
    EXPECT_EQ(one_line(parse_comment_spec("悬挂缩进" + huge + "厘米")), "{}");
    // The phrase still tells the kind of indent, so the type stays and the count alone becomes
    // null. Below, the fixed line rule survives in the same way, while the spacing key is left out
    // altogether.
    EXPECT_EQ(one_line(parse_comment_spec("首行缩进" + huge + "字符")),
              R"({"indent_chars": null, "indent_type": "first"})");
    EXPECT_EQ(one_line(parse_comment_spec("段前" + huge + "磅，固定值" + huge + "磅")),
              R"({"line_rule": "exact", "line_val": null})");
    // A tier's digit count is read from the text, not from a 64-bit value.
    EXPECT_EQ(one_line(parse_comment_spec("编号1" + std::string(30, '0') + "-以上悬挂缩进1厘米")),
              R"({"hanging_cm": 1.0, "hanging_tiers": [{"digits": 31, "cm": 1.0}]})");
}

TEST(ParseCommentSpec, OddTextNeverThrows) {
    // Covers invalid UTF-8, long blank runs before and inside a spacing phrase, thousands of
    // repeated near-matches, and a NUL byte. The long texts would expose a matcher whose recursion
    // or backtracking grows with the input.
    const std::vector<std::string> texts = {
        "\xff\xfe\x80 黑体\xc3小四号",
        std::string(20000, ' ') + "段前",
        "段前" + std::string(5000, ' ') + "空" + std::string(5000, ' '),
        [] {
            std::string s;
            // Each round holds a tier, a number ending in a point, and two font statements with no
            // font name after them.
            for (int i = 0; i < 5000; ++i) s += "编号1-悬挂缩进1.厘米中文字体为西文字体为 ";
            return s;
        }(),
        std::string(1, '\0') + "加粗",
    };
    for (const auto& t : texts) {
        // Dumping belongs to the check: damaged bytes copied into the spec could first cause an
        // error when it is serialised.
        EXPECT_NO_THROW({
            Json spec = parse_comment_spec(t);
            (void)json::dump(spec);
        });
    }
    // The last text starts with the NUL byte, so finding bold shows that parsing went past it and
    // did not stop as at the end of a C string. New texts must be added before it.
    EXPECT_EQ(json::get(parse_comment_spec(texts.back()), "bold"), true);
}

TEST(ParseCommentSpec, SizesInArabicDigits) {
    struct Case {
        std::string text;
        std::string want;
    };
    // The digit must stand alone before 号: "12号" is not read as 2号, and "10.5号宋体" has no size
    // although its font is still found. In "编号1-9" the 号 comes before the digits, so the numbering
    // range is no size either. Full-width digits count as well, and the size comes out under its
    // Chinese name, 小4号 as 小四 with sz 24.
    const std::vector<Case> cases = {
        {"1级标题 小3号 黑体", R"({"zh_font": "黑体", "size": "小三", "sz": 30})"},
        {"2级标题：4号宋体加粗", R"({"zh_font": "宋体", "size": "四号", "sz": 28, "bold": true})"},
        {"正文5号字", R"({"size": "五号", "sz": 21})"},
        {"宋体小4号，首行缩进2字符", R"({"zh_font": "宋体", "size": "小四", "sz": 24, "indent_chars": 2, "indent_type": "first"})"},
        {"小４号、楷体", R"({"zh_font": "楷体", "size": "小四", "sz": 24})"},
        // the same order as with numerals: 小3号 is a size name before 黑体
        {"小3号，表格黑体", R"({"size": "小三", "sz": 30})"},
        // no single digit 1 to 8 before 号: not a size name
        {"12号", "{}"},
        {"10.5号宋体", R"({"zh_font": "宋体"})"},
        {"9号", "{}"},
        {"编号1-9悬挂缩进0.6厘米", R"({"hanging_cm": 0.6, "hanging_tiers": [{"digits": 1, "cm": 0.6}]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(one_line(parse_comment_spec(c.text)), c.want) << c.text;
}
