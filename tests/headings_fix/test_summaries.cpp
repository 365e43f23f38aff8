// Wanted and current format texts of change records.
#include "tests/headings_fix/helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using test::hfix::J;
using test::hfix::para;

TEST(FormatSummaries, WantedFormat) {
    struct Case {
        Json spec;
        std::string want;
    };
    const std::vector<Case> cases = {
        {J(R"({"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24, "size": "小四", "align": "both",
              "indent_type": "first", "indent_chars": 2, "line_rule": "exact", "line_val": 20, "before_pt": 0,
              "after_pt": 0})"),
         "字体宋体 / 字号小四 / 首行缩进2字符 / 固定值20磅"},
        {_generic_body, "字体宋体 / 字号小四 / 首行缩进2字符"},
        {_generic_heading, "字体黑体"},
        {J(R"({"zh_font": "黑体", "sz": 32, "size": "三号", "bold": true, "align": "center"})"), "字体黑体 / 字号三号"},
        {J(R"({"align": "center", "bold": true})"), "（同模板）"},
        {J("{}"), "（同模板）"},
        {J(R"({"indent_type": "first"})"), "首行缩进0字符"},
        {J(R"({"indent_type": "first", "indent_chars": 1.5})"), "首行缩进1.5字符"},
        {J(R"({"indent_type": "first", "indent_chars": "2字符"})"), "首行缩进2字符"},
        {J(R"({"indent_type": "first", "indent_chars": null})"), "首行缩进0字符"},
        {J(R"({"indent_type": "hanging", "indent_chars": 2})"), "（同模板）"},
        {J(R"({"line_rule": "exact", "line_val": 0})"), "（同模板）"},
        {J(R"({"line_rule": "exact"})"), "（同模板）"},
        {J(R"({"line_rule": "exact", "line_val": 18.5})"), "固定值18.5磅"},
        {J(R"({"line_rule": "atLeast", "line_val": 18})"), "（同模板）"},
        {J(R"({"sz": 24})"), "（同模板）"},
        {J(R"({"size": "12pt"})"), "字号12pt"},
    };
    for (const auto& c : cases) EXPECT_EQ(_fmt_summary(c.spec), c.want) << json::dump(c.spec, -1);
}

TEST(FormatSummaries, CurrentFormat) {
    struct Case {
        std::string inner;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"<w:pPr><w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/></w:pPr><w:r><w:rPr><w:rFonts "
         "w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr><w:t>a</w:t></w:r>",
         "字体宋体 / 字号小四 / 有缩进"},
        {"<w:pPr><w:ind w:firstLine=\"420\"/></w:pPr><w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr><w:t>a</w:t>"
         "</w:r><w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr><w:t>b</w:t></w:r>",
         "字体黑体 / 字号五号 / 有缩进"},
        {"<w:r><w:t>a</w:t></w:r>", "无缩进"},
        // What the first line shows: in characters where they are given, else in twips.
        {"<w:pPr><w:ind w:firstLineChars=\"0\" w:firstLine=\"420\"/></w:pPr>", "无缩进"},
        {"<w:pPr><w:ind w:firstLine=\"0\"/></w:pPr>", "无缩进"},
        {"<w:pPr><w:ind w:firstLineChars=\"\"/></w:pPr>", "无缩进"},
        {"<w:pPr><w:ind w:hangingChars=\"200\"/></w:pPr>", "无缩进"},
        {"<w:r><w:rPr><w:sz w:val=\"0\"/></w:rPr><w:t>a</w:t></w:r>", "无缩进"},
        // Sizes are named as the difference column names them; a size with no name in points.
        {"<w:r><w:rPr><w:sz w:val=\"15\"/></w:rPr><w:t>a</w:t></w:r>", "字号六号 / 无缩进"},
        {"<w:r><w:rPr><w:sz w:val=\"23\"/></w:rPr><w:t>a</w:t></w:r>", "字号11.5 磅 / 无缩进"},
        // Only runs that show text count: a comment mark's, an empty run's or a picture's values
        // are not the text's. The first size of a text run stays even when 0.
        {"<w:r><w:rPr><w:rFonts w:eastAsia=\"楷体\"/></w:rPr><w:commentReference w:id=\"0\"/></w:r>"
         "<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"\"/></w:rPr><w:t>a</w:t></w:r>"
         "<w:r><w:rPr><w:sz w:val=\"0\"/></w:rPr><w:t>b</w:t></w:r><w:r><w:rPr><w:sz w:val=\"32\"/></w:rPr><w:t>c</w:t></w:r>",
         "字体宋体 / 无缩进"},
        {"<w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:r>"
         "<w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr><w:drawing/></w:r>"
         "<w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t>本论文的研究流程如图2-1所示。</w:t></w:r>",
         "字号小四 / 无缩进"},
        {"<w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:r>", "无缩进"},
        {"<w:hyperlink><w:r><w:rPr><w:rFonts w:eastAsia=\"\"/><w:sz w:val=\"28\"/></w:rPr><w:t>a</w:t></w:r>"
         "</w:hyperlink><w:r><w:rPr><w:rFonts w:eastAsia=\"仿宋\"/></w:rPr><w:t>b</w:t></w:r>",
         "字体仿宋 / 字号四号 / 无缩进"},
        // Paragraph-mark properties are not runs.
        {"<w:pPr><w:rPr><w:sz w:val=\"32\"/></w:rPr></w:pPr>", "无缩进"},
    };
    for (const auto& c : cases) EXPECT_EQ(_current_fmt(*para(c.inner), _generic_body), c.want) << c.inner;
    // The scan stops once a font and a non-zero size are found, so later values are never read.
    EXPECT_EQ(_current_fmt(*para("<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr><w:t>a</w:t></w:r>"
                                 "<w:r><w:rPr><w:sz w:val=\"12pt\"/></w:rPr><w:t>b</w:t></w:r>")),
              "字体宋体 / 字号小四 / 无缩进");
    // A size with a unit converts; one that reads neither way is passed over for the next run's.
    EXPECT_EQ(_current_fmt(*para("<w:r><w:rPr><w:sz w:val=\"10.5pt\"/></w:rPr><w:t>a</w:t></w:r>")), "字号五号 / 无缩进");
    EXPECT_EQ(_current_fmt(*para("<w:r><w:rPr><w:sz w:val=\"21.5\"/></w:rPr><w:t>a</w:t></w:r>"
                                 "<w:r><w:rPr><w:sz w:val=\"abc\"/></w:rPr><w:t>b</w:t></w:r>")),
              "无缩进");
    EXPECT_EQ(_current_fmt(*para("<w:r><w:rPr><w:sz w:val=\"21.5\"/></w:rPr><w:t>a</w:t></w:r>"
                                 "<w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t>b</w:t></w:r>")),
              "字号小四 / 无缩进");
}

// A body comment names each property that differs, as shown and as asked, and nothing that agrees.
TEST(FormatSummaries, BodyDifferencesNameWhatDiffers) {
    const WrittenFormat want = _written_format(J(R"({"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24,
        "indent_type": "first", "indent_chars": 2, "line_rule": "auto", "line_val": 360})"));
    const std::string fonts = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"宋体\"/>";
    struct Case {
        std::string ppr, rpr, want;
    };
    const std::vector<Case> cases = {
        {"<w:spacing w:line=\"300\" w:lineRule=\"auto\"/><w:ind w:firstLineChars=\"200\"/>", fonts + "<w:sz w:val=\"21\"/>",
         "字号 五号 → 小四；行距 多倍 1.25 → 1.5 倍"},
        {"<w:spacing w:line=\"360\"/><w:ind w:firstLineChars=\"200\"/>", fonts + "<w:sz w:val=\"24\"/>", ""},
        {"<w:spacing w:line=\"360\"/>", "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"24\"/>",
         "字体 黑体 → 宋体；首行缩进 无 → 2 字符"},
    };
    for (const Case& c : cases) {
        auto p = para("<w:pPr>" + c.ppr + "</w:pPr><w:r><w:rPr>" + c.rpr + "</w:rPr><w:t>正文</w:t></w:r>");
        EXPECT_EQ(_format_differences(*p, want, nullptr, nullptr), c.want) << c.ppr << c.rpr;
        // A paragraph whose every difference is named is one the needs-fix test takes, and back.
        EXPECT_EQ(_para_needs_fix(*p, want, nullptr, nullptr), !c.want.empty()) << c.ppr << c.rpr;
    }
}

// Titles, captions and reference entries ask what body text does not: no indent, a hanging one, bold.
TEST(FormatSummaries, DifferencesOfOtherFormats) {
    struct Case {
        const char* spec;
        std::string ppr, rpr, want;
    };
    const std::vector<Case> cases = {
        {R"({"indent_type": "none", "align": "center"})", "<w:ind w:firstLineChars=\"200\"/>", "",
         "缩进 有 → 无；对齐 左对齐 → 居中"},
        {R"({"indent_type": "none", "align": "center"})", "<w:ind w:firstLineChars=\"0\"/><w:jc w:val=\"center\"/>", "", ""},
        {R"({"indent_type": "hanging", "hanging_chars": 2})", "<w:ind w:leftChars=\"200\" w:hangingChars=\"100\"/>", "",
         "悬挂缩进 1 字符 → 2 字符"},
        {R"({"bold": true, "zh_font": "黑体"})", "", "<w:rFonts w:eastAsia=\"黑体\"/>", "加粗 否 → 是"},
        {R"({"bold": true, "zh_font": "黑体"})", "", "<w:rFonts w:eastAsia=\"黑体\" w:ascii=\"Times New Roman\"/><w:b/>", ""},
        {R"({"line_rule": "auto", "line_val": 300})", "<w:spacing w:line=\"416\"/>", "", "行距 多倍 1.73 → 多倍 1.25"},
        // Single spacing stated and single spacing shown for want of a statement are named apart.
        {R"({"line_rule": "single", "indent_type": "none"})", "<w:spacing w:line=\"240\"/>", "", ""},
        {R"({"line_rule": "single", "indent_type": "none"})", "", "", "行距 未设置 → 单倍"},
    };
    for (const Case& c : cases) {
        const WrittenFormat want = _written_format(J(c.spec));
        auto p = para("<w:pPr>" + c.ppr + "</w:pPr><w:r><w:rPr>" + c.rpr + "</w:rPr><w:t>标题</w:t></w:r>");
        EXPECT_EQ(_format_differences(*p, want, nullptr, nullptr), c.want) << c.spec << c.ppr << c.rpr;
        EXPECT_EQ(_para_needs_fix(*p, want, nullptr, nullptr), !c.want.empty()) << c.spec << c.ppr << c.rpr;
    }
}

// A Latin font draws nothing in a text of CJK characters, CJK marks and spaces: a change of it is
// written, named nowhere, and on its own makes no record and no comment.
TEST(FormatSummaries, ALatinFontIsNamedOnlyWhereTheTextShowsIt) {
    test::hfix::ModifyGuard modify(true);
    const LevelFormat format = _level_format(J(R"({"zh_font": "黑体", "en_font": "Times New Roman"})"), "levels.x");
    struct Case {
        std::string text;
        bool latin_shown;
    };
    const std::vector<Case> cases = {
        {"绪论", false},       {"第一章\u3000绪　论", false}, {"结论：（总结）。", false}, {"ＡＢ１２", false},
        {"Abstract", true},    {"第1章 绪论", true},            {"“绪论”", true},           {"绪论—", true},
        {"α与β", true},
    };
    for (const Case& c : cases) {
        const std::string& text = c.text;
        auto p = para("<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"黑体\"/></w:rPr><w:t>" +
                      text + "</w:t></w:r>");
        EXPECT_EQ(_shows_latin_text(*p), c.latin_shown) << text;
        EXPECT_EQ(_format_differences(*p, format.written, nullptr, nullptr),
                  c.latin_shown ? "西文字体 Calibri → Times New Roman" : "")
            << text;
        // The copy takes the font either way.
        EXPECT_TRUE(_para_needs_fix(*p, format.written, nullptr, nullptr)) << text;
        std::vector<ChangeRecord> changes;
        _format_and_record(*p, format, kind::STRUCTURAL_TITLE, text, 0.9, changes, false);
        EXPECT_FALSE(_para_needs_fix(*p, format.written, nullptr, nullptr)) << text;
        ASSERT_EQ(changes.size(), c.latin_shown ? 1U : 0U) << text;
        if (c.latin_shown) {
            EXPECT_EQ(_comment_text_for_change(changes[0]), "结构页标题格式：西文字体 Calibri → Times New Roman") << text;
        }
    }
}

// A change that shows keeps its record, and the record names only what shows; runs that disagree
// in their Latin font leave the record as it was.
TEST(FormatSummaries, AnUnseenLatinFontBesideASeenChangeIsLeftOutOfTheRecord) {
    test::hfix::ModifyGuard modify(true);
    const LevelFormat format =
        _level_format(J(R"({"zh_font": "黑体", "en_font": "Times New Roman", "align": "center"})"), "levels.x");
    const std::string calibri = "<w:r><w:rPr><w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"黑体\"/></w:rPr><w:t>致</w:t></w:r>";
    const std::string arial = "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:eastAsia=\"黑体\"/></w:rPr><w:t>谢</w:t></w:r>";
    const std::string centred = "<w:pPr><w:jc w:val=\"center\"/></w:pPr>";
    struct Case {
        std::string inner;
        std::size_t records;
        std::string differs;
    };
    const std::vector<Case> cases = {
        {calibri, 1, "对齐 左对齐 → 居中"},
        {centred + calibri, 0, ""},
        {centred + calibri + arial, 1, ""},
    };
    for (const Case& c : cases) {
        auto p = para(c.inner);
        std::vector<ChangeRecord> changes;
        _format_and_record(*p, format, kind::STRUCTURAL_TITLE, "致谢", 0.9, changes, false);
        ASSERT_EQ(changes.size(), c.records) << c.inner;
        if (c.records) {
            EXPECT_EQ(changes[0].extra().differs.value_or(""), c.differs) << c.inner;
        }
    }
}

// A first-line indent moves a centred title of one line by half of it: no record names it there,
// though the copy takes it.
TEST(FormatSummaries, AFirstLineIndentOfACentredOneLineTitleIsNotNamed) {
    test::hfix::ModifyGuard modify(true);
    const LevelFormat format = _level_format(
        J(R"({"zh_font": "黑体", "align": "center", "indent_type": "first", "indent_chars": 0.5})"), "levels.x");
    const std::string centred = "<w:pPr><w:jc w:val=\"center\"/></w:pPr>";
    const std::string long_title = "基于网络爬虫的天气搜索工具在客户端与服务器模式下的设计与实现研究";
    struct Case {
        std::string ppr, text;
        std::size_t records;
        std::string differs;
    };
    const std::vector<Case> cases = {
        {centred, "绪论", 0, ""},
        {"", "绪论", 1, "对齐 左对齐 → 居中"},
        {centred, long_title, 1, "首行缩进 无 → 0.5 字符"},
    };
    for (const Case& c : cases) {
        auto p = para(c.ppr +
                      "<w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"黑体\"/>"
                      "</w:rPr><w:t>" + c.text + "</w:t></w:r>");
        std::vector<ChangeRecord> changes;
        _format_and_record(*p, format, kind::STRUCTURAL_TITLE, c.text, 0.9, changes, false);
        ASSERT_EQ(changes.size(), c.records) << c.text;
        if (c.records) {
            EXPECT_EQ(changes[0].extra().differs.value_or(""), c.differs) << c.text;
        }
        EXPECT_FALSE(_para_needs_fix(*p, format.written, nullptr, nullptr)) << c.text;
    }
}

}  // namespace
}  // namespace vlm::headings_fix
