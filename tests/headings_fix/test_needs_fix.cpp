// The strict body-paragraph test and the lenient heading test.
#include "tests/headings_fix/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/format_profile/profile.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <sstream>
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
    // A spec that names only the Latin font the writer falls back on.
    const char* EN = R"({"en_font": "Times New Roman"})";
    const std::vector<Case> cases = {
        {"-", "-", EN, true},
        {"-", "", EN, true},
        {"-", TNR_FONTS, EN, false},
        {"-", "<w:rFonts w:ascii=\"\" w:hAnsi=\"Times New Roman\"/>", EN, false},
        {"-", "<w:rFonts w:hAnsi=\"Times New Roman\"/>", EN, false},
        {"-", "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Times New Roman\"/>", EN, true},
        {"-", "<w:rFonts w:ascii=\"Arial\"/>", R"({"bold": false, "sz": 24})", true},
        // A spec that asks nothing of the runs leaves them unwritten and unjudged.
        {"-", "-", "{}", false},
        {"<w:jc w:val=\"center\"/>", "<w:rFonts w:ascii=\"Arial\"/>", R"({"bold": false, "align": "center"})",
         false},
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
        // The size is read as the writer reads it, and tested only when the writer writes one.
        {"-", TNR_FONTS + "<w:sz w:val=\"24\"/>", R"({"sz": "24.0"})", false},
        {"-", TNR_FONTS + "<w:sz w:val=\"21\"/>", R"({"sz": "24.0"})", true},
        {"-", TNR_FONTS, R"({"sz": "小四"})", false},
        {"-", TNR_FONTS, R"({"sz": -2})", false},
        {"-", TNR_FONTS + "<w:sz w:val=\"12pt\"/>", R"({"sz": 24})", false},
        {"-", TNR_FONTS + "<w:sz w:val=\"10.5pt\"/>", R"({"sz": 21})", false},
        // Runs that are no text runs are never looked at.
        {"-", TNR_FONTS, EN, false,
         "<w:r><w:t>  \u3000</w:t></w:r><w:r><w:commentReference w:id=\"1\"/><w:t>注</w:t></w:r>"
         "<w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:tab/></w:r><w:r><w:drawing/></w:r>"},
        // Nor are runs the writer leaves alone: a picture with text, a note mark.
        {"-", TNR_FONTS, EN, false,
         "<w:r><w:drawing/><w:t>图1</w:t></w:r><w:r><w:pict/><w:t>图2</w:t></w:r>"
         "<w:r><w:endnoteReference w:id=\"2\"/><w:t>2</w:t></w:r>"},
        // A text box drawn in a paragraph with text of its own: the paragraph's text is judged,
        // the box's caption is a paragraph of its own (21-fudan's 「图 3：BART…」 was told 五号
        // by its box). The drawing's own run is never judged.
        {"-", TNR_FONTS, EN, false,
         "<w:r><w:drawing><w:txbxContent><w:p><w:r><w:rPr>" + TNR_FONTS + "</w:rPr><w:t>框</w:t></w:r></w:p>"
         "</w:txbxContent></w:drawing></w:r>"},
        {"-", TNR_FONTS, EN, false,
         "<w:r><w:rPr>" + TNR_FONTS + "</w:rPr><w:drawing><w:txbxContent><w:p><w:r><w:t>框</w:t></w:r></w:p>"
         "</w:txbxContent></w:drawing></w:r>"},
        {"-", "", EN, true,
         "<w:r><w:rPr>" + TNR_FONTS + "</w:rPr><w:drawing><w:txbxContent><w:p><w:r><w:t>框</w:t></w:r></w:p>"
         "</w:txbxContent></w:drawing></w:r>"},
        // Runs inside hyperlinks are text runs as well.
        {"-", TNR_FONTS, EN, true, "<w:hyperlink><w:r><w:t>链接</w:t></w:r></w:hyperlink>"},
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
        // Fractions of a character are wanted as the writer rounds them, half to even.
        {"<w:ind w:firstLineChars=\"230\"/>", ok, R"({"indent_chars": 2.3})", false},
        {"<w:ind w:firstLineChars=\"229\"/>", ok, R"({"indent_chars": 2.3})", true},
        {"<w:ind w:firstLineChars=\"115\"/>", ok, R"({"indent_chars": 1.15})", false},
        {"<w:ind w:firstLineChars=\"0\"/>", ok, R"({"indent_chars": -2})", false},
        // A hanging indent asked for replaces the first-line rule, as the writer does.
        {"<w:ind w:leftChars=\"200\" w:hangingChars=\"200\"/>", ok,
         R"({"hanging_chars": 2, "indent_type": "none", "indent_chars": 2})", false},
        {"<w:ind w:left=\"420\" w:hanging=\"420\"/>", ok, R"({"hanging_cm": 0.74, "indent_chars": 0})", false},
        {"<w:ind w:leftChars=\"200\" w:hangingChars=\"200\"/>", ok,
         R"({"hanging_chars": 2, "indent_type": "hanging", "indent_chars": 2})", false},
        {"<w:ind w:firstLineChars=\"200\"/>", ok, R"({"hanging_chars": 2, "indent_chars": 2})", true},
        // No indent wanted.
        {"-", ok, R"({"indent_type": "none"})", false},
        {"<w:jc w:val=\"both\"/>", ok, R"({"indent_type": "none"})", false},
        // An indent of zero shows none (Word writes one to undo a style's indent); any other shows one.
        {"<w:ind w:left=\"0\"/>", ok, R"({"indent_type": "none"})", false},
        {"<w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/>", ok, R"({"indent_chars": 0, "indent_type": "first"})",
         false},
        {"<w:ind w:left=\"420\"/>", ok, R"({"indent_type": "none"})", true},
        {"<w:ind w:firstLine=\"480\"/>", ok, R"({"indent_chars": 0, "indent_type": "first"})", true},
        {"<w:ind w:hangingChars=\"200\"/>", ok, R"({"indent_chars": "0", "indent_type": "none"})", true},
        {"<w:ind w:firstLineChars=\"x\"/>", ok, R"({"indent_type": "none"})", true},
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
        {"<w:spacing w:after=\"6pt\"/>", ok, R"({"after_pt": 6})", false},
        {"<w:spacing w:after=\"0.5cm\"/>", ok, R"({"after_pt": 14})", false},
        {"<w:spacing w:after=\"0\"/>", ok, R"({"after_pt": -6})", false},
        {"-", ok, R"({"before_pt": null})", false},
        // Line spacing, exact.
        {"<w:spacing w:line=\"360\"/>", ok, R"({"line_rule": "auto", "line_val": 360})", false},
        {"<w:spacing w:line=\"360\" w:lineRule=\"\"/>", ok, R"({"line_rule": "auto", "line_val": 360})", false},
        {"<w:spacing w:line=\"360\" w:lineRule=\"exact\"/>", ok, R"({"line_rule": "auto", "line_val": 360})", true},
        {"<w:spacing w:line=\"361\"/>", ok, R"({"line_rule": "auto", "line_val": 360})", true},
        {"<w:spacing w:before=\"0\"/>", ok, R"({"line_rule": "auto", "line_val": 360})", true},
        {"<w:spacing w:line=\"400\" w:lineRule=\"exact\"/>", ok, R"({"line_val": 20})", false},
        {"<w:spacing w:line=\"20pt\" w:lineRule=\"exact\"/>", ok, R"({"line_val": 20})", false},
        {"<w:spacing w:line=\"12pt\"/>", ok, R"({"line_rule": "single"})", true},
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
        {"<w:ind w:left=\"0.5cm\" w:hanging=\"5mm\"/>", ok, R"({"hanging_cm": 0.5})", false},
        {"<w:ind w:left=\"0\" w:hanging=\"0\"/>", ok, R"({"hanging_cm": -1})", false},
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

// Values that are neither whole numbers nor lengths with a unit, in every attribute a test reads:
// a departure for the body test, a conflict for the heading test, left out of the summary, and
// never an error.
TEST(NeedsFix, ValuesThatAreNotWholeNumbersAreDecisions) {
    const std::string H1 = "<w:pStyle w:val=\"Heading1\"/>";
    struct Attr {
        std::string ppr;   // paragraph properties around the value, "%" standing for it
        std::string rpr;   // run properties around the value
        const char* spec;  // a spec under which the value "12pt" complies
        bool heading;      // whether the heading test reads the attribute
        bool unit;         // whether a unit is allowed (a length, not a count)
    };
    const std::vector<Attr> attrs = {
        {"", TNR_FONTS + "<w:sz w:val=\"%\"/>", R"({"sz": 24})", true, true},
        {"<w:spacing w:before=\"%\"/>", TNR_FONTS, R"({"before_pt": 12})", true, true},
        {"<w:spacing w:after=\"%\"/>", TNR_FONTS, R"({"after_pt": 12})", true, true},
        {"<w:spacing w:line=\"%\" w:lineRule=\"exact\"/>", TNR_FONTS, R"({"line_rule": "exact", "line_val": 12})",
         true, true},
        {"<w:spacing w:line=\"%\"/>", TNR_FONTS, R"({"line_rule": "auto", "line_val": 240})", true, false},
        {"<w:ind w:firstLineChars=\"%\"/>", TNR_FONTS, R"({"indent_chars": 2})", false, false},
        {"<w:ind w:left=\"240\" w:hanging=\"%\"/>", TNR_FONTS, R"({"hanging_cm": 0.42})", false, true},
        {"<w:ind w:left=\"%\" w:hanging=\"240\"/>", TNR_FONTS, R"({"hanging_cm": 0.42})", false, true},
        {"<w:ind w:leftChars=\"200\" w:hangingChars=\"%\"/>", TNR_FONTS, R"({"hanging_chars": 2})", false, false},
        {"<w:ind w:leftChars=\"%\" w:hangingChars=\"200\"/>", TNR_FONTS, R"({"hanging_chars": 2})", false, false},
    };
    for (const Attr& a : attrs) {
        for (const char* value : {"12pt", "21.5", "abc", "2.0", ""}) {
            const std::string ppr = text::replace_all(a.ppr, "%", value), rpr = text::replace_all(a.rpr, "%", value);
            const bool complies = a.unit && std::string(value) == "12pt";
            const std::string what = ppr + rpr + " / " + a.spec;
            bool body = false, heading = false;
            EXPECT_NO_THROW(body = _para_needs_fix(*P(ppr.empty() ? "-" : ppr, rpr), J(a.spec))) << what;
            EXPECT_EQ(body, !complies) << what;
            EXPECT_NO_THROW(heading = _heading_needs_fix(*P(H1 + ppr, rpr), J(a.spec), "Heading1")) << what;
            EXPECT_EQ(heading, a.heading && !complies) << what;
            std::string summary;
            EXPECT_NO_THROW(summary = _current_fmt(*P(ppr.empty() ? "-" : ppr, rpr))) << what;
            EXPECT_EQ(summary.find("字号") != std::string::npos, a.rpr != TNR_FONTS && complies) << what << summary;
        }
    }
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

TEST(HeadingNeedsFix, SizesAsTheWriterWritesThem) {
    auto sized = [](const char* v) {
        return P("<w:pStyle w:val=\"Heading1\"/>", std::string("<w:sz w:val=\"") + v + "\"/>");
    };
    EXPECT_FALSE(_heading_needs_fix(*sized("16pt"), J(R"({"sz": 32})"), "Heading1"));
    EXPECT_TRUE(_heading_needs_fix(*sized("12pt"), J(R"({"sz": 32})"), "Heading1"));
    EXPECT_FALSE(_heading_needs_fix(*sized("32"), J(R"({"sz": "32.0"})"), "Heading1"));
    // A size the writer would not write asks for none.
    EXPECT_FALSE(_heading_needs_fix(*sized("24"), J(R"({"sz": "小四"})"), "Heading1"));
    EXPECT_FALSE(_heading_needs_fix(*sized("24"), J(R"({"sz": -2})"), "Heading1"));
    // Without a size in the level spec the value is never read.
    EXPECT_FALSE(_heading_needs_fix(*sized("abc"), J(R"({"zh_font": "黑体"})"), "Heading1"));
    // A run the writer leaves alone (a picture with its caption text) is not judged.
    auto pic = para("<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr>"
                    "<w:drawing/><w:t>图</w:t></w:r>");
    EXPECT_FALSE(_heading_needs_fix(*pic, J(R"({"zh_font": "黑体"})"), "Heading1"));
}

// A small style sheet: document defaults in Times New Roman and 宋体 at 12 points; Normal, the
// default, justified with a first-line indent of two characters; a body style in 黑体 with exact
// 20-point lines; a caption style that undoes the indent, centres and sets 10.5 points; a heading
// style; a character style in 楷体 and bold.
struct StyleSheet {
    std::unique_ptr<xml::Element> part = xml::parse(test::hfix::styles_part(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\" "
        "w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
        "<w:pPr><w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/><w:jc w:val=\"both\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Body\"><w:name w:val=\"正文段\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"400\" w:lineRule=\"exact\"/></w:pPr>"
        "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/><w:jc w:val=\"center\"/></w:pPr>"
        "<w:rPr><w:sz w:val=\"21\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:spacing w:before=\"480\" w:after=\"240\" w:line=\"400\" w:lineRule=\"exact\"/><w:jc w:val=\"center\"/>"
        "</w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"28\"/></w:rPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Emph\"><w:name w:val=\"Emph\"/>"
        "<w:rPr><w:rFonts w:eastAsia=\"楷体\"/><w:b/></w:rPr></w:style>"));
    docxutils::StyleMap styles = docxutils::style_map(*part);
    docxutils::DocDefaults defaults = docxutils::doc_defaults(*part);
};

// What comes from the style chain, a character style and the document defaults counts as shown;
// a direct value overrides it, for better or worse.
TEST(NeedsFix, ValuesShownThroughStylesAndDefaults) {
    const StyleSheet sheet;
    auto style = [](const char* id) { return std::string("<w:pStyle w:val=\"") + id + "\"/>"; };
    const std::string emph = "<w:rStyle w:val=\"Emph\"/>";
    const std::vector<Case> cases = {
        // Indent from the style, in characters, and one that a caption style undoes.
        {"-", "-", R"({"indent_type": "first", "indent_chars": 2})", false},
        {style("Caption"), "-", R"({"indent_type": "first", "indent_chars": 2})", true},
        {style("Caption"), "-", R"({"indent_type": "none"})", false},
        {style("Body"), "-", R"({"indent_type": "none"})", true},
        // Spacing from the style, and its absence in the default style.
        {style("Body"), "-", R"({"line_rule": "exact", "line_val": 20, "before_pt": 0, "after_pt": 0})", false},
        {"-", "-", R"({"line_rule": "exact", "line_val": 20})", true},
        {"-", "-", R"({"before_pt": 0})", true},
        // Alignment from the default style and from the caption style.
        {"-", "-", R"({"align": "both"})", false},
        {style("Caption"), "-", R"({"align": "both"})", true},
        // Size and fonts from the document defaults, and a size from the style over them.
        {"-", "-", R"({"zh_font": "宋体", "sz": 24})", false},
        {style("Caption"), "-", R"({"sz": 24})", true},
        // Fonts from the style.
        {style("Body"), "-", R"({"zh_font": "黑体"})", false},
        {"-", "-", R"({"zh_font": "黑体"})", true},
        // A run's character style over the paragraph style.
        {style("Body"), emph, R"({"zh_font": "楷体", "bold": true})", false},
        {style("Body"), emph, R"({"zh_font": "黑体"})", true},
        {style("Body"), "-", R"({"bold": true})", true},
        // A direct value that overrides a correct style value wrongly.
        {"<w:ind w:firstLineChars=\"100\"/>", "-", R"({"indent_chars": 2})", true},
        {"<w:ind w:firstLine=\"0\"/>", "-", R"({"indent_chars": 2})", false},  // characters win over twips
        {"<w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/>", "-", R"({"indent_chars": 2})", true},
        {"<w:jc w:val=\"center\"/>", "-", R"({"align": "both"})", true},
        {style("Body") + "<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>", "-",
         R"({"line_rule": "exact", "line_val": 20})", true},
        {"-", "<w:sz w:val=\"28\"/>", R"({"sz": 24})", true},
        {style("Body"), "<w:rFonts w:eastAsia=\"仿宋\"/>", R"({"zh_font": "黑体"})", true},
        // A style the map lacks shows the default style.
        {style("Missing"), "-", R"({"align": "both", "indent_chars": 2})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_para_needs_fix(*P(c.ppr, c.rpr, c.extra), _written_format(J(c.spec)), &sheet.styles,
                                  &sheet.defaults),
                  c.want)
            << c.ppr << " / " << c.rpr << " / " << c.spec;

    // The heading test stays lenient about what nothing states, but a style that shows another
    // font, size or alignment than the level asks is no longer taken for agreement.
    const char* h1 = R"({"zh_font": "黑体", "sz": 32, "bold": true, "align": "center", "before_pt": 24,
                         "after_pt": 12, "line_rule": "exact", "line_val": 20})";
    const std::vector<Case> headings = {
        {style("Heading1"), "-", h1, false},
        {style("Heading1"), "<w:b w:val=\"0\"/>", h1, true},
        {style("Heading1") + "<w:jc w:val=\"left\"/>", "-", h1, true},
        {style("Heading2"), "-", R"({"zh_font": "黑体"})", true},
        {style("Heading2"), "-", R"({"sz": 32})", true},
        {style("Heading2"), "-", R"({"align": "center", "before_pt": 24})", true},
        {style("Heading2"), "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>", R"({"zh_font": "黑体", "sz": 32})",
         false},
    };
    for (const auto& c : headings) {
        const std::string target = c.ppr.substr(c.ppr.find("Heading"), 8);
        EXPECT_EQ(_heading_needs_fix(*P(c.ppr, c.rpr), _written_format(J(c.spec)), target, &sheet.styles,
                                     &sheet.defaults),
                  c.want)
            << c.ppr << " / " << c.rpr << " / " << c.spec;
    }
}

// A paragraph the writers have just formatted shows what its spec asks, whatever its style gives
// beneath and whatever direct formatting it carried.
TEST(NeedsFix, JustWrittenPassesOverAnyStyle) {
    const StyleSheet sheet;
    test::hfix::ModifyGuard on(true);
    const char* specs[] = {
        R"({"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24, "align": "both", "indent_type": "first",
            "indent_chars": 2, "line_rule": "exact", "line_val": 20, "before_pt": 0, "after_pt": 0})",
        R"({"zh_font": "黑体", "sz": 21, "bold": true, "align": "center", "before_pt": 6, "after_pt": 6})",
        R"({"zh_font": "宋体", "sz": 21, "align": "left", "indent_type": "hanging", "hanging_chars": 2})",
        // No indent over a style that gives one: a zero indent of the paragraph's own undoes it.
        R"({"zh_font": "黑体", "sz": 21, "align": "center", "indent_type": "none"})",
    };
    const std::string before[] = {"-", "<w:pStyle w:val=\"Caption\"/>",
                                  "<w:pStyle w:val=\"Body\"/><w:jc w:val=\"right\"/>",
                                  "<w:ind w:firstLineChars=\"300\"/><w:spacing w:line=\"240\"/>"};
    for (const char* spec : specs)
        for (const std::string& ppr : before) {
            const WrittenFormat want = _written_format(J(spec));
            auto p = P(ppr, "<w:rStyle w:val=\"Emph\"/><w:sz w:val=\"40\"/>");
            _format_runs(*p, want);
            _set_para_format(*p, want);
            _undo_shown_indent(*p, want, &sheet.styles, &sheet.defaults);
            EXPECT_FALSE(_para_needs_fix(*p, want, &sheet.styles, &sheet.defaults))
                << spec << "\n" << test::hfix::inner(*p);
        }
    // Where the style gives none, the paragraph is left without an indent of its own.
    auto caption = P("<w:pStyle w:val=\"Caption\"/><w:ind w:firstLineChars=\"300\"/>", "-");
    const WrittenFormat none = _written_format(J(specs[3]));
    _set_para_format(*caption, none);
    _undo_shown_indent(*caption, none, &sheet.styles, &sheet.defaults);
    EXPECT_EQ(test::hfix::inner(*caption).find("w:ind"), std::string::npos) << test::hfix::inner(*caption);
    for (const char* id : {"Heading1", "Heading2"}) {
        const WrittenFormat want = _written_format(J(specs[1]));
        auto p = P(std::string("<w:pStyle w:val=\"") + id + "\"/>", "-");
        _format_runs(*p, want);
        _set_para_format(*p, want, std::string(id));
        EXPECT_FALSE(_heading_needs_fix(*p, want, std::string(id), &sheet.styles, &sheet.defaults))
            << id << "\n" << test::hfix::inner(*p);
    }
}

// The before column tells what the paragraph showed: through its style and the defaults.
TEST(NeedsFix, BeforeColumnTellsWhatWasShown) {
    const StyleSheet sheet;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<w:r><w:t>正文</w:t></w:r>", "字体宋体 / 字号小四 / 有缩进"},
        {"<w:pPr><w:pStyle w:val=\"Caption\"/></w:pPr><w:r><w:t>图1</w:t></w:r>", "字体宋体 / 字号五号 / 无缩进"},
        {"<w:pPr><w:pStyle w:val=\"Body\"/><w:ind w:firstLineChars=\"0\"/></w:pPr><w:r><w:t>正文</w:t></w:r>",
         "字体黑体 / 字号小四 / 无缩进"},
        {"<w:pPr><w:pStyle w:val=\"Caption\"/></w:pPr><w:r><w:rPr><w:rStyle w:val=\"Emph\"/></w:rPr><w:t>图1</w:t>"
         "</w:r>",
         "字体楷体 / 字号五号 / 无缩进"},
    };
    for (const auto& [inner, want] : cases)
        EXPECT_EQ(_current_fmt(*para(inner), &sheet.styles, &sheet.defaults), want) << inner;
}

// Real theses and templates, fixed without a profile and with each template's: no record tells
// 「无缩进」 of a paragraph that states no indent itself while its style gives a first-line indent.
// Records are taken before any writer runs, so annotating alone yields the same texts and leaves
// the paragraphs as they were to look at.
TEST(NeedsFixCorpus, NoRecordSaysNoIndentWhereTheStyleGivesOne) {
    VLM_NEEDS_CORPUS();
    using docxutils::w;
    test::hfix::ModifyGuard off(false);
    std::vector<std::string> docs, templates;
    for (const std::string& f : test::corpus_files()) {
        if (!text::ends_with(f, ".docx")) continue;
        docs.push_back(f);
        if (text::contains(f, "template")) templates.push_back(f);
    }
    std::vector<std::pair<std::string, Json>> profiles = {{"(none)", nullptr}};
    for (const std::string& t : templates) profiles.emplace_back(t, format_profile::extract(t));
    test::TempDir dir;
    std::size_t seen = 0;
    for (const std::string& doc : docs) {
        const docxutils::LoadedPackage pkg = docxutils::load(doc);
        const auto part = docxutils::_read_zip_xml(*pkg.zip, "word/styles.xml");
        const docxutils::StyleMap styles = part ? docxutils::style_map(*part) : docxutils::StyleMap{};
        const docxutils::DocDefaults defaults = part ? docxutils::doc_defaults(*part) : docxutils::DocDefaults{};
        for (const auto& [name, profile] : profiles) {
            std::ostringstream err;
            const FixResult r = fix(doc, dir.file("out.docx"), profile, false, std::nullopt, err);
            for (const std::vector<ChangeRecord>* list : {&r.applied, &r.low_conf})
                for (const ChangeRecord& c : *list) {
                    if (!c._para || !text::contains(c.old.str(), "缩进")) continue;
                    ++seen;
                    const xml::Element* ppr = c._para->find(w("pPr"));
                    if (ppr && ppr->find(w("ind"))) continue;
                    const docxutils::ParaProps st =
                        docxutils::resolved_style_ppr(styles, docxutils::shown_style_id(*c._para, styles), defaults);
                    const auto chars = text::parse_int(docxutils::val(st.firstLineChars).value_or(""));
                    const auto twips = text::parse_int(docxutils::val(st.firstLine).value_or(""));
                    const bool indented = chars ? *chars > 0 : twips && *twips > 0;
                    EXPECT_FALSE(indented && text::contains(c.old.str(), "无缩进"))
                        << doc << " / " << name << ": " << c.text.str() << " — " << c.old.str();
                }
        }
    }
    EXPECT_GT(seen, 100u);
}

}  // namespace
}  // namespace vlm::headings_fix
