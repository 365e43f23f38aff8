// The strict body-paragraph test and the lenient heading test.
#include "tests/headings_fix/helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using test::hfix::J;
using test::hfix::para;

const std::string TNR_FONTS = "<w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\"/>";

// A paragraph with the given w:pPr content ("-" for none) and one text run with the w:rPr content
// ("-" for none).
std::unique_ptr<xml::Element> P(const std::string& ppr, const std::string& rpr, const std::string& extra = "") {
    std::string s = ppr == "-" ? "" : "<w:pPr>" + ppr + "</w:pPr>";
    s += "<w:r>" + (rpr == "-" ? std::string() : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t>正文</w:t></w:r>";
    return para(s + extra);
}

struct Case {
    std::string ppr;
    std::string rpr;
    const char* spec;
    bool want;
    std::string extra = "";
};

TEST(BodyNeedsFix, RunFontsAndSizes) {
    const std::vector<Case> cases = {
        {"-", "-", "{}", true},
        {"-", "", "{}", true},
        {"-", TNR_FONTS, "{}", false},
        {"-", "<w:rFonts w:ascii=\"\" w:hAnsi=\"Times New Roman\"/>", "{}", false},
        {"-", "<w:rFonts w:hAnsi=\"Times New Roman\"/>", "{}", false},
        {"-", "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Times New Roman\"/>", "{}", true},
        {"-", "<w:rFonts w:ascii=\"Arial\"/>", R"({"en_font": "Arial"})", false},
        {"-", "<w:rFonts w:ascii=\"Times New Roman\"/>", R"({"en_font": "宋体"})", false},
        {"-", "<w:rFonts w:ascii=\"Times New Roman\"/>", R"({"zh_font": "宋体"})", true},
        {"-", TNR_FONTS, R"({"zh_font": "宋体"})", false},
        {"-", TNR_FONTS, R"({"zh_font": "SimSun"})", true},
        {"-", TNR_FONTS + "<w:sz w:val=\"24\"/>", R"({"sz": 24})", false},
        {"-", TNR_FONTS, R"({"sz": 24})", true},
        {"-", TNR_FONTS + "<w:sz/>", R"({"sz": 24})", true},
        {"-", TNR_FONTS + "<w:sz w:val=\"21\"/>", R"({"sz": 21.0})", false},
        {"-", TNR_FONTS + "<w:sz w:val=\"21\"/>", R"({"sz": "21"})", false},
        {"-", TNR_FONTS + "<w:sz w:val=\"21\"/>", R"({"sz": 21.9})", false},
        {"-", TNR_FONTS, R"({"sz": 0})", false},
        // Runs that are no text runs are never looked at.
        {"-", TNR_FONTS, "{}", false,
         "<w:r><w:t>  \u3000</w:t></w:r><w:r><w:commentReference w:id=\"1\"/><w:t>注</w:t></w:r>"
         "<w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:tab/></w:r><w:r><w:drawing/></w:r>"},
        // A text box's text makes its drawing run a text run.
        {"-", TNR_FONTS, "{}", true,
         "<w:r><w:drawing><w:txbxContent><w:p><w:r><w:rPr>" + TNR_FONTS + "</w:rPr><w:t>框</w:t></w:r></w:p>"
         "</w:txbxContent></w:drawing></w:r>"},
        // Runs inside hyperlinks are text runs as well.
        {"-", TNR_FONTS, "{}", true, "<w:hyperlink><w:r><w:t>链接</w:t></w:r></w:hyperlink>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_para_needs_fix(*P(c.ppr, c.rpr, c.extra), J(c.spec)), c.want) << c.rpr << c.extra << " / " << c.spec;
}

TEST(BodyNeedsFix, ParagraphProperties) {
    const std::string ok = TNR_FONTS;
    const std::vector<Case> cases = {
        // First-line indent in hundredths of a character, exact.
        {"<w:ind w:firstLineChars=\"200\"/>", ok, R"({"indent_chars": 2, "indent_type": "first"})", false},
        {"<w:ind w:firstLineChars=\"199\"/>", ok, R"({"indent_chars": 2, "indent_type": "first"})", true},
        {"<w:ind w:firstLineChars=\"201\"/>", ok, R"({"indent_chars": 2})", true},
        {"<w:ind w:firstLine=\"480\"/>", ok, R"({"indent_chars": 2, "indent_type": "first"})", true},
        {"-", ok, R"({"indent_chars": "2字符", "indent_type": "hanging"})", true},
        {"<w:ind w:firstLineChars=\"200\"/>", ok, R"({"indent_chars": "2字符", "indent_type": "hanging"})", false},
        // No indent wanted.
        {"-", ok, R"({"indent_type": "none"})", false},
        {"<w:jc w:val=\"both\"/>", ok, R"({"indent_type": "none"})", false},
        {"<w:ind w:left=\"0\"/>", ok, R"({"indent_type": "none"})", true},
        {"<w:ind w:left=\"0\"/>", ok, R"({"indent_chars": 0, "indent_type": "first"})", true},
        {"<w:ind w:left=\"0\"/>", ok, R"({"indent_chars": "0", "indent_type": "none"})", true},
        {"<w:ind w:left=\"0\"/>", ok, R"({"indent_chars": null})", false},
        // Alignment as written.
        {"-", ok, R"({"align": "center"})", true},
        {"<w:jc w:val=\"center\"/>", ok, R"({"align": "居中"})", false},
        {"<w:jc w:val=\"justify\"/>", ok, R"({"align": "both"})", true},
        {"<w:jc/>", ok, R"({"align": "both"})", true},
        // Spacing before and after, within 20 twips.
        {"-", ok, R"({"before_pt": 0})", true},
        {"<w:spacing w:before=\"20\"/>", ok, R"({"before_pt": 0})", false},
        {"<w:spacing w:before=\"21\"/>", ok, R"({"before_pt": 0})", true},
        {"<w:spacing w:before=\"150\"/>", ok, R"({"before_pt": 7.5})", false},
        {"<w:spacing w:before=\"125\"/>", ok, R"({"before_pt": 7.5})", false},
        {"<w:spacing w:before=\"161\"/>", ok, R"({"before_pt": 7.5})", true},
        {"<w:spacing w:before=\"119\"/>", ok, R"({"before_pt": 7.5})", true},
        {"<w:spacing w:before=\"0\"/>", ok, R"({"after_pt": 0})", true},
        {"<w:spacing w:after=\"120\"/>", ok, R"({"after_pt": "6磅"})", false},
        {"-", ok, R"({"before_pt": null})", false},
        // Line spacing, exact.
        {"<w:spacing w:line=\"360\"/>", ok, R"({"line_rule": "auto", "line_val": 360})", false},
        {"<w:spacing w:line=\"360\" w:lineRule=\"\"/>", ok, R"({"line_rule": "auto", "line_val": 360})", false},
        {"<w:spacing w:line=\"360\" w:lineRule=\"exact\"/>", ok, R"({"line_rule": "auto", "line_val": 360})", true},
        {"<w:spacing w:line=\"361\"/>", ok, R"({"line_rule": "auto", "line_val": 360})", true},
        {"<w:spacing w:before=\"0\"/>", ok, R"({"line_rule": "auto", "line_val": 360})", true},
        {"<w:spacing w:line=\"400\" w:lineRule=\"exact\"/>", ok, R"({"line_val": 20})", false},
        {"-", ok, R"({"line_rule": "exact"})", false},
        {"-", ok, R"({"line_rule": "multiple", "line_val": 2})", false},
        // Hanging indents: hanging and left within 10 of the wanted amount.
        {"<w:ind w:left=\"284\" w:hanging=\"284\"/>", ok, R"({"hanging_cm": 0.5})", false},
        {"<w:ind w:left=\"274\" w:hanging=\"294\"/>", ok, R"({"hanging_cm": 0.5})", false},
        {"<w:ind w:left=\"0\" w:hanging=\"284\"/>", ok, R"({"hanging_cm": 0.5})", true},
        {"<w:ind w:hanging=\"284\"/>", ok, R"({"hanging_cm": 0.5})", true},
        {"-", ok, R"({"hanging_cm": 0.5})", true},
        {"<w:ind w:leftChars=\"205\" w:hangingChars=\"195\"/>", ok, R"({"hanging_chars": 2})", false},
        {"<w:ind w:hangingChars=\"200\"/>", ok, R"({"hanging_chars": 2})", true},
        {"<w:ind w:left=\"0\" w:hanging=\"0\"/>", ok, R"({"hanging_cm": 0})", false},
        {"<w:ind w:left=\"284\" w:hanging=\"284\"/>", ok, R"({"hanging_cm": 0.5, "hanging_chars": 2})", true},
        // Page breaks are never tested.
        {"-", ok, R"({"page_break_before": true})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_para_needs_fix(*P(c.ppr, c.rpr, c.extra), J(c.spec)), c.want) << c.ppr << " / " << c.spec;
}

TEST(BodyNeedsFix, Bold) {
    const std::string ok = TNR_FONTS;
    auto two = [&](const std::string& first, const std::string& second) {
        return para("<w:r><w:rPr>" + ok + first + "</w:rPr><w:t>甲</w:t></w:r><w:r><w:rPr>" + ok + second +
                    "</w:rPr><w:t>乙</w:t></w:r>");
    };
    const Json bold = J(R"({"bold": true})");
    EXPECT_FALSE(_para_needs_fix(*two("<w:b/>", ""), bold));
    EXPECT_FALSE(_para_needs_fix(*two("", "<w:b w:val=\"False\"/>"), bold));
    EXPECT_TRUE(_para_needs_fix(*two("<w:b w:val=\"0\"/>", "<w:b w:val=\"off\"/>"), bold));
    EXPECT_TRUE(_para_needs_fix(*two("", "<w:b w:val=\"false\"/>"), bold));
    EXPECT_TRUE(_para_needs_fix(*para("<w:r><w:rPr><w:b/></w:rPr><w:t> </w:t></w:r>"), bold));
    EXPECT_TRUE(_para_needs_fix(*para(""), bold));
    // No bold wanted: bold runs pass.
    EXPECT_FALSE(_para_needs_fix(*two("<w:b/>", "<w:b/>"), J(R"({"bold": false})")));
    EXPECT_FALSE(_para_needs_fix(*para(""), J("{}")));
}

TEST(BodyNeedsFix, UnreadableValuesAreErrorsOnlyWhenReached) {
    const Json sz = J(R"({"sz": 24})");
    EXPECT_THROW(_para_needs_fix(*P("-", TNR_FONTS + "<w:sz w:val=\"12pt\"/>"), sz), Error);
    EXPECT_THROW(_para_needs_fix(*P("-", TNR_FONTS + "<w:sz w:val=\"24\"/>"), J(R"({"sz": "小四"})")), Error);
    // A departure found earlier ends the test before the bad value is read.
    EXPECT_TRUE(_para_needs_fix(*P("-", "<w:sz w:val=\"12pt\"/>"), sz));
    EXPECT_THROW(_para_needs_fix(*P("<w:spacing w:before=\"1.5\"/>", TNR_FONTS), J(R"({"before_pt": 0})")), Error);
    EXPECT_THROW(_para_needs_fix(*P("-", TNR_FONTS), J("\"spec\"")), Error);
}

TEST(HeadingNeedsFix, StyleFirstThenExplicitConflicts) {
    const char* base = R"({"zh_font": "黑体", "sz": 32, "align": "center", "before_pt": 24, "after_pt": 18})";
    const std::string H1 = "<w:pStyle w:val=\"Heading1\"/>";
    struct HCase {
        std::string ppr;
        std::string rpr;
        const char* spec;
        bool want;
        std::string extra = "";
    };
    const std::vector<HCase> cases = {
        {"-", "-", base, true},
        {"<w:jc w:val=\"center\"/>", "-", base, true},
        {"<w:pStyle w:val=\"Heading2\"/>", "-", base, true},
        {H1, "-", base, false},
        {H1, "-", R"({"zh_font": "黑体", "line_rule": "exact", "line_val": 20})", true},
        {H1 + "<w:spacing w:line=\"400\" w:lineRule=\"exact\"/>", "-",
         R"({"zh_font": "黑体", "line_rule": "exact", "line_val": 20})", false},
        {H1 + "<w:spacing w:line=\"400\"/>", "-", R"({"zh_font": "黑体", "line_rule": "exact", "line_val": 20})", true},
        // Run fonts and sizes: only explicit contradictions count.
        {H1, "<w:rFonts w:eastAsia=\"宋体\"/>", R"({"zh_font": "黑体"})", true},
        {H1, "", R"({"zh_font": "黑体"})", false},
        {H1, "<w:rFonts w:ascii=\"Arial\"/>", R"({"zh_font": "黑体"})", true},
        {H1, "<w:rFonts w:ascii=\"Arial\"/>", R"({"align": "center"})", false},
        {H1, "<w:rFonts w:ascii=\"\" w:hAnsi=\"Times New Roman\"/>", R"({"zh_font": "黑体"})", false},
        {H1, "<w:rFonts w:ascii=\"Arial\"/>", R"({"en_font": "Arial"})", false},
        {H1, "<w:sz w:val=\"30\"/>", R"({"sz": 32})", true},
        {H1, "<w:sz w:val=\"32\"/>", R"({"sz": 32})", false},
        {H1, "<w:sz w:val=\"32\"/>", R"({"sz": "32磅"})", false},
        {H1, "<w:rFonts w:ascii=\"Arial\"/>", R"({"sz": 32})", true},
        // A run of spaces or a comment reference is never looked at.
        {H1, "-", R"({"zh_font": "黑体"})", false,
         "<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\"/></w:rPr><w:t> </w:t></w:r>"
         "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr><w:commentReference w:id=\"0\"/><w:t>x</w:t></w:r>"},
        // Alignment only when written.
        {H1 + "<w:jc w:val=\"left\"/>", "-", R"({"align": "center"})", true},
        {H1 + "<w:jc/>", "-", R"({"align": "center"})", true},
        {H1 + "<w:jc w:val=\"center\"/>", "-", R"({"align": "居中"})", false},
        // Spacing within 20 twips, only when written.
        {H1 + "<w:spacing w:before=\"140\"/>", "-", R"({"before_pt": 6})", false},
        {H1 + "<w:spacing w:before=\"100\"/>", "-", R"({"before_pt": 6})", false},
        {H1 + "<w:spacing w:before=\"141\"/>", "-", R"({"before_pt": 6})", true},
        {H1 + "<w:spacing w:before=\"99\"/>", "-", R"({"before_pt": 6})", true},
        {H1 + "<w:spacing w:before=\"20\"/>", "-", R"({"before_pt": 0})", false},
        {H1 + "<w:spacing w:before=\"21\"/>", "-", R"({"before_pt": 0})", true},
        {H1 + "<w:spacing w:after=\"0\"/>", "-", R"({"before_pt": 0})", false},
        {H1 + "<w:spacing w:after=\"100\"/>", "-", R"({"after_pt": 0})", true},
        // Never judged on indents or page breaks.
        {H1 + "<w:ind w:firstLineChars=\"200\"/>", "-", R"({"indent_type": "none", "hanging_cm": 1})", false},
        {H1, "-", R"({"page_break_before": true})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_heading_needs_fix(*P(c.ppr, c.rpr, c.extra), J(c.spec), "Heading1"), c.want)
            << c.ppr << " / " << c.rpr << " / " << c.spec;
    // None is equal only to none.
    EXPECT_FALSE(_heading_needs_fix(*P("-", "-"), J("{}"), std::nullopt));
    EXPECT_TRUE(_heading_needs_fix(*P(H1, "-"), J("{}"), std::nullopt));
    EXPECT_TRUE(_heading_needs_fix(*P("<w:pStyle w:val=\"\"/>", "-"), J("{}"), std::nullopt));
}

TEST(HeadingNeedsFix, BoldMustBeWrittenOnATextRun) {
    const std::string H1 = "<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>";
    const Json bold = J(R"({"bold": true})");
    auto heading = [&](const std::string& runs) { return para(H1 + runs); };
    EXPECT_TRUE(_heading_needs_fix(*heading("<w:r><w:t>绪论</w:t></w:r>"), bold, "Heading1"));
    EXPECT_FALSE(_heading_needs_fix(*heading("<w:r><w:rPr><w:b/></w:rPr><w:t>绪</w:t></w:r><w:r><w:rPr>"
                                             "<w:b w:val=\"0\"/></w:rPr><w:t>论</w:t></w:r>"),
                                    bold, "Heading1"));
    EXPECT_TRUE(_heading_needs_fix(*heading("<w:r><w:rPr><w:b w:val=\"0\"/></w:rPr><w:t>绪论</w:t></w:r>"), bold,
                                   "Heading1"));
    EXPECT_TRUE(_heading_needs_fix(*heading("<w:r><w:rPr><w:b/></w:rPr><w:t>  </w:t></w:r><w:r><w:t>绪论</w:t></w:r>"),
                                   bold, "Heading1"));
    EXPECT_FALSE(_heading_needs_fix(*heading("<w:r><w:t>绪论</w:t></w:r>"), J(R"({"bold": false})"), "Heading1"));
}

TEST(HeadingNeedsFix, UnreadableDocumentValueIsAnError) {
    auto p = P("<w:pStyle w:val=\"Heading1\"/>", "<w:sz w:val=\"12pt\"/>");
    EXPECT_THROW(_heading_needs_fix(*p, J(R"({"sz": 32})"), "Heading1"), Error);
    // Without a size in the level spec the value is never read.
    EXPECT_FALSE(_heading_needs_fix(*p, J(R"({"zh_font": "黑体"})"), "Heading1"));
}

}  // namespace
}  // namespace vlm::headings_fix
