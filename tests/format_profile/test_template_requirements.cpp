// What a template's profile requires, taken from what the template's own paragraphs show: the
// style types of Word-saved templates, heading values set directly on the headings, sizes and
// levels written with Arabic digits, and reference samples behind a contents page.
#include "tests/format_profile/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_profile;
using namespace vlm::test::profile;

namespace {

std::string typed_style(const std::string& type, const std::string& id, const std::string& name,
                        const std::string& extra = "", bool is_default = false) {
    return "<w:style w:type=\"" + type + "\"" + (is_default ? " w:default=\"1\"" : "") + " w:styleId=\"" + id +
           "\"><w:name w:val=\"" + name + "\"/>" + extra + "</w:style>";
}

// The styles part of a template saved by Word: the defaults, the default paragraph, character and
// table styles, "Normal (Web)", and heading 1 with Word's untouched values (二号, 17 pt before)
// and its linked character style.
std::string word_styles() {
    return styles_part(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\" "
        "w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault>"
        "<w:pPrDefault><w:pPr><w:spacing w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>" +
        typed_style("paragraph", "a", "Normal",
                    "<w:pPr><w:jc w:val=\"both\"/></w:pPr><w:rPr><w:sz w:val=\"24\"/></w:rPr>", true) +
        typed_style("character", "a0", "Default Paragraph Font", "", true) +
        typed_style("table", "a1", "Normal Table", "<w:rPr><w:sz w:val=\"20\"/></w:rPr>", true) +
        typed_style("paragraph", "1", "heading 1",
                    "<w:basedOn w:val=\"a\"/><w:link w:val=\"10\"/><w:pPr><w:keepNext/>"
                    "<w:spacing w:before=\"340\" w:after=\"330\" w:line=\"578\" w:lineRule=\"auto\"/>"
                    "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"44\"/></w:rPr>") +
        typed_style("paragraph", "2", "heading 2", "<w:basedOn w:val=\"a\"/><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr>") +
        typed_style("character", "10", "标题 1 Char", "<w:rPr><w:b/><w:sz w:val=\"44\"/></w:rPr>") +
        typed_style("paragraph", "af7", "Normal (Web)",
                    "<w:basedOn w:val=\"a\"/><w:pPr><w:spacing w:before=\"100\" w:after=\"100\"/><w:jc w:val=\"left\"/>"
                    "</w:pPr><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr>") +
        typed_style("character", "16", "正文文本缩进 Char", "<w:rPr><w:sz w:val=\"28\"/></w:rPr>") +
        typed_style("paragraph", "TOC10", "TOC 标题1", "<w:basedOn w:val=\"1\"/>") +
        typed_style("paragraph", "TOC1", "toc 1", "<w:basedOn w:val=\"a\"/>"));
}

// A chapter title in heading 1 showing the school's values by direct formatting.
std::string chapter(const std::string& title, const std::string& extra_ppr = "") {
    return para(title, "1", "<w:rFonts w:ascii=\"黑体\" w:eastAsia=\"黑体\" w:hAnsi=\"黑体\"/><w:sz w:val=\"32\"/>",
                "<w:spacing w:before=\"480\" w:after=\"360\"/><w:jc w:val=\"center\"/>" + extra_ppr);
}

std::string entries(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += para("[" + std::to_string(i) + "] 作者. 题名" + std::to_string(i) + "[J]. 期刊, 2020.");
    return s;
}

Json samples(int from, int to) {
    Json out = Json::array();
    for (int i = from; i <= to; ++i) out.push_back("[" + std::to_string(i) + "] 作者. 题名" + std::to_string(i) + "[J]. 期刊, 2020.");
    return out;
}

}  // namespace

TEST(TemplateRequirements, StylesOfAWordTemplate) {
    test::TempDir tmp;
    const std::string body = para("目 录") + para("第一章 绪论1", "TOC1") + chapter("第一章 绪论") +
                             para("正文第一段。") + para("1.1 研究背景", "2") + para("正文第二段。") +
                             chapter("第二章 方法") + para("正文第三段。");
    const Json prof = extract(test::make_docx(tmp.file("t.docx"), body, {{"word/styles.xml", word_styles()}}));

    // The body is the default paragraph style, not the last style whose name begins like a body.
    EXPECT_EQ(prof["body"]["styleId"], "a");
    // Character styles and the contents title are no heading styles; "heading 1" and "heading 2"
    // are, under the ids Word gives them.
    EXPECT_EQ(keys(prof["headings"]), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(prof["headings"]["1"]["styleId"], "1");
    EXPECT_EQ(prof["headingStyles"]["1"]["styleId"], "1");
    EXPECT_EQ(prof["headingStyles"]["1"]["size"], "44");  // the style's own text stays

    // Level 1 is what the chapter titles show: their direct values over heading 1's chain (bold
    // and the line from the style, the Latin font from the defaults), never 二号 or 17 pt.
    EXPECT_EQ(one_line(prof["levels"]["1"]),
              R"({"zh_font": "黑体", "sz": 32, "bold": true, "align": "center", "line_rule": "auto", "line_val": 578, )"
              R"("before_pt": 24, "after_pt": 18})");
    EXPECT_EQ(one_line(prof["levels"]["2"]),
              R"({"zh_font": "宋体", "en_font": "Times New Roman", "sz": 32, "bold": true, "align": "both", )"
              R"("line_rule": "auto", "line_val": 240})");
    // The body paragraphs in the default style show it resolved down to the document defaults.
    EXPECT_EQ(one_line(prof["levels"]["body"]),
              R"({"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24, "align": "both", "line_rule": "auto", )"
              R"("line_val": 240})");
}

TEST(TemplateRequirements, ACharacterStyleNamedInAParagraphIsNoHeadingStyle) {
    test::TempDir tmp;
    // Pasted headings that name the linked character style 「标题 1 Char」 as their paragraph style:
    // level 1 is the style named for it.
    const std::string body = para("第一章 绪论", "10") + para("第二章 方法", "10") + para("第三章 结论", "1");
    const Json prof = extract(test::make_docx(tmp.file("t.docx"), body, {{"word/styles.xml", word_styles()}}));
    EXPECT_EQ(prof["headingStyles"]["1"]["styleId"], "1");
}

TEST(TemplateRequirements, ParagraphsThatDisagreeStateNothing) {
    test::TempDir tmp;
    // The first chapter title leaves the spacing to heading 1, the second sets it; one body
    // paragraph is indented by two characters, the other by 24 pt.
    const std::string first = para("第一章 绪论", "1", "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>",
                                   "<w:jc w:val=\"center\"/>");
    const std::string body = first + para("正文一。", "", "", "<w:ind w:firstLineChars=\"200\"/>") +
                             chapter("第二章 方法") + para("正文二。", "", "", "<w:ind w:firstLine=\"240\"/>");
    const Json prof = extract(test::make_docx(tmp.file("t.docx"), body, {{"word/styles.xml", word_styles()}}));
    EXPECT_EQ(one_line(prof["levels"]["1"]),
              R"({"zh_font": "黑体", "sz": 32, "bold": true, "align": "center", "line_rule": "auto", "line_val": 578})");
    // The indent and its amount go together: both are left out.
    EXPECT_EQ(one_line(prof["levels"]["body"]),
              R"({"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24, "align": "both", "line_rule": "auto", )"
              R"("line_val": 240})");
}

TEST(TemplateRequirements, WithoutChaptersTheBodyStyleAsItsParagraphsShowIt) {
    test::TempDir tmp;
    // No numbered chapter: the requirement of the body is its style resolved through the chain.
    const std::string styles = styles_part(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/></w:rPr>"
        "</w:rPrDefault></w:docDefaults>" +
        typed_style("paragraph", "Base", "Base", "<w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr>") +
        typed_style("paragraph", "a", "Normal", "<w:basedOn w:val=\"Base\"/><w:pPr><w:jc w:val=\"both\"/></w:pPr>", true));
    const Json prof = extract(test::make_docx(tmp.file("t.docx"), para("绪论") + para("正文。"), {{"word/styles.xml", styles}}));
    EXPECT_EQ(prof["body"]["styleId"], "a");
    EXPECT_EQ(one_line(prof["levels"]["body"]),
              R"({"zh_font": "宋体", "sz": 21, "align": "both", "indent_type": "first", "indent_chars": 2})");
    EXPECT_EQ(one_line(prof["levels"]["1"]), "{}");
}

TEST(TemplateRequirements, CommentsWithArabicDigitSizesAndLevels) {
    test::TempDir tmp;
    const std::string path = test::make_docx(
        tmp.file("t.docx"), chapter("第一章 绪论") + para("正文。") + para("1.1 背景", "2") + para("正文。"),
        {{"word/styles.xml", word_styles()},
         {"word/comments.xml", comments_part({"1级标题 小3号 黑体", "2级标题：4号宋体加粗"})}});
    const Json prof = extract(path);
    EXPECT_EQ(one_line(prof["spec"]["cats"]["h1"]), R"({"zh_font": "黑体", "size": "小三", "sz": 30})");
    EXPECT_EQ(one_line(prof["spec"]["cats"]["h2"]), R"({"zh_font": "宋体", "size": "四号", "sz": 28, "bold": true})");
    // The comment wins over what the paragraphs show.
    EXPECT_EQ(prof["levels"]["1"]["sz"], 30);
    EXPECT_EQ(prof["levels"]["1"]["size"], "小三");
    EXPECT_EQ(prof["levels"]["2"]["zh_font"], "宋体");
    EXPECT_EQ(prof["levels"]["2"]["sz"], 28);
    EXPECT_EQ(prof["headingStyles"]["1"]["size"], "小三");
    EXPECT_EQ(prof["headingStyles"]["1"]["from_comment"], true);
}

TEST(TemplateRequirements, ReferenceSamplesBehindTheContentsPage) {
    const std::string toc_field =
        "<w:p><w:pPr><w:pStyle w:val=\"TOC1\"/></w:pPr><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
        "<w:r><w:instrText xml:space=\"preserve\"> TOC \\o \"1-3\" </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>第一章 绪论1</w:t></w:r></w:p>";
    // The chapters stand between the contents page and the list, more than the window away.
    std::string chapters = chapter("第一章 绪论");
    for (int i = 0; i < 60; ++i) chapters += para("正文。");
    struct Case {
        const char* what;
        std::string body;
        Json want;
    };
    const std::vector<Case> cases = {
        {"typed contents lines", para("目录") + para("第一章 绪论……1") + para("参考文献……12") + chapters +
                                     para("参考文献") + entries(1, 3),
         samples(1, 3)},
        {"a contents style, with the page number after a tab",
         toc_field + para("参考文献12", "TOC1") + chapters + para("参考文献") + entries(1, 2), samples(1, 2)},
        // Even a contents line close to the list does not open the window.
        {"a short template", para("参考文献……3") + chapter("第一章 绪论") + para("[1] 号方括号内为引用序号。") +
                                 para("参考文献") + entries(1, 2),
         samples(1, 2)},
        {"a placeholder page number", para("参考文献（四号、宋体）…………………×") + chapters + para("参考文献") + entries(1, 1),
         samples(1, 1)},
        // The list ends where the next part begins: later "[n]" lines are no references.
        {"the list ends at the acknowledgements",
         para("参考文献") + entries(1, 2) + para("致  谢") + para("[1] 国家自然科学基金项目"), samples(1, 2)},
        // A heading within a chapter, or a list numbered automatically, gives way to a later one.
        {"a heading without samples gives way",
         chapters + para("参考文献") + para("参考文献的管理建议使用软件。") + para("结论与讨论") + para("参考文献") +
             entries(1, 2),
         samples(1, 2)},
        {"an automatically numbered list has no samples", para("参考文献") + para("作者. 题名[J]. 期刊, 2020."),
         Json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        const Json prof = extract(test::make_docx(tmp.file("t.docx"), c.body, {{"word/styles.xml", word_styles()}}));
        EXPECT_EQ(one_line(prof["refExample"]), one_line(c.want));
        const std::string block = profile_summary_block(prof);
        EXPECT_TRUE(text::contains(block, c.want.empty() ? "- 参考文献格式：未提取\n"
                                                         : "- 参考文献格式：已提取（" + std::to_string(c.want.size()) +
                                                               " 条例）\n"))
            << block;
    }
}

TEST(TemplateRequirements, ChaptersNumberedByWordComeFromTheStylesNamedForTheirLevel) {
    test::TempDir tmp;
    // Word saves "heading 2" under the id "20" and numbers the headings itself: their texts carry
    // no number. Level 3 has no paragraph: its style as its paragraphs would show it.
    const std::string styles = styles_part(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>" +
        typed_style("paragraph", "a", "Normal", "<w:pPr><w:jc w:val=\"both\"/></w:pPr>", true) +
        typed_style("paragraph", "1", "heading 1",
                    "<w:basedOn w:val=\"a\"/><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
                    "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/></w:rPr>") +
        typed_style("paragraph", "20", "heading 2", "<w:basedOn w:val=\"1\"/><w:pPr><w:jc w:val=\"left\"/></w:pPr>"
                    "<w:rPr><w:sz w:val=\"28\"/></w:rPr>") +
        typed_style("paragraph", "30", "Heading 3", "<w:basedOn w:val=\"20\"/><w:rPr><w:sz w:val=\"26\"/></w:rPr>") +
        typed_style("paragraph", "2", "附录标题2", "<w:rPr><w:sz w:val=\"24\"/></w:rPr>"));
    const std::string body = para("摘要") + para("绪论", "1") + para("背景", "20") + para("正文。") +
                             para("方法", "1") + para("正文。") + para("附录") + para("格式说明", "2");
    const Json prof = extract(test::make_docx(tmp.file("t.docx"), body, {{"word/styles.xml", styles}}));

    EXPECT_EQ(keys(prof["headingStyles"]), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(prof["headingStyles"]["2"]["styleId"], "20");
    // The appendix style is no level 2: the style named for it is.
    EXPECT_EQ(keys(prof["headings"]), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(prof["headings"]["2"]["styleId"], "20");
    EXPECT_EQ(one_line(prof["levels"]["1"]), R"({"zh_font": "黑体", "sz": 32, "bold": false, "align": "center"})");
    EXPECT_EQ(one_line(prof["levels"]["2"]), R"({"zh_font": "黑体", "sz": 28, "bold": false, "align": "left"})");
    EXPECT_EQ(one_line(prof["levels"]["3"]), R"({"zh_font": "黑体", "sz": 26, "bold": false, "align": "left"})");
    EXPECT_EQ(one_line(prof["levels"]["body"]), R"({"sz": 21, "align": "both"})");

    // An appendix style stands for its level only where nothing else does.
    const std::string only_appendix =
        styles_part(typed_style("paragraph", "a", "Normal", "", true) + typed_style("paragraph", "2", "附录标题2"));
    const Json alone = extract(
        test::make_docx(tmp.file("a.docx"), para("格式说明", "2"), {{"word/styles.xml", only_appendix}}));
    EXPECT_EQ(alone["headings"]["2"]["styleId"], "2");
}

TEST(TemplateRequirements, SmallTemplatesThatShowOneFaultEach) {
    // Every one: a chapter title in heading 1 (黑体 三号), a section title in heading 2, body text in
    // the style 「论文正文」 (宋体 小四, two characters), and the one thing that misled the profile.
    // Chapter titles that disagree state nothing of what they disagree on, even two against one.
    const std::string styles = styles_part(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>" +
        typed_style("paragraph", "a", "Normal", "", true) +
        typed_style("paragraph", "1", "heading 1", "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/></w:rPr>") +
        typed_style("paragraph", "2", "heading 2", "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"28\"/></w:rPr>") +
        typed_style("paragraph", "zw", "论文正文",
                    "<w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"宋体\"/>"
                    "<w:sz w:val=\"24\"/></w:rPr>") +
        typed_style("paragraph", "tm", "题注", "<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:sz w:val=\"21\"/></w:rPr>") +
        typed_style("paragraph", "EN", "CONTENTS", "<w:rPr><w:sz w:val=\"36\"/></w:rPr>"));
    const std::string want_body = R"({"zh_font": "宋体", "sz": 24, "indent_type": "first", "indent_chars": 2})";
    const std::string kSpacing300 = "<w:spacing w:line=\"300\" w:lineRule=\"auto\"/>";
    // A formula of Office math on a line of its own, set left with its number (none when empty),
    // or within a sentence of the body, which shows the body's format.
    auto equation_line = [](const std::string& number) {
        return "<w:p><w:pPr><w:pStyle w:val=\"zw\"/><w:jc w:val=\"left\"/></w:pPr>"
               "<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">"
               "<m:r><m:t>x</m:t></m:r></m:oMath><w:r><w:tab/><w:t>" + number + "</w:t></w:r></w:p>";
    };
    auto equation_in_sentence = [] {
        return "<w:p><w:pPr><w:pStyle w:val=\"zw\"/></w:pPr><w:r><w:t>向量记作</w:t></w:r>"
               "<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">"
               "<m:r><m:t>x</m:t></m:r></m:oMath><w:r><w:t>所示。</w:t></w:r></w:p>";
    };
    auto chapter_one = [] {
        return para("第一章 绪论", "1") + para("研究的目的。", "zw") + para("1.1 背景", "2") + para("研究的背景。", "zw");
    };
    struct Case {
        const char* what;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"an English contents page with placeholder page marks",
         para("CONTENTS") + para("1 PrefaceX", "EN") + para("1.1 Drip Irrigation TechnologyX", "EN") +
             para("2 MethodsX") + para("2.1 Field TrialsX") + chapter_one()},
        {"a numbered sentence of the body",
         chapter_one() + para("第三章这里是正文这里是正文。", "", "<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>",
                              "<w:ind w:firstLineChars=\"200\"/>")},
        {"one caption among the body paragraphs", chapter_one() + para("图1.1 系统结构", "tm") + para("结构如图所示。", "zw")},
        {"chapter titles that set their line spacing two ways",
         chapter_one() + para("第二章 方法", "1", "", kSpacing300) + para("研究的方法。", "zw") +
             para("第三章 结论", "1", "", kSpacing300) + para("研究的结论。", "zw")},
        {"equations on lines of their own, and a sentence holding one",
         chapter_one() + equation_line("(1-1)") + equation_line("（1.2）") + equation_line("") +
             equation_in_sentence()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        const Json prof = extract(test::make_docx(tmp.file("t.docx"), c.body, {{"word/styles.xml", styles}}));
        EXPECT_EQ(one_line(prof["levels"]["1"]), R"({"zh_font": "黑体", "sz": 32, "bold": false, "align": "left"})");
        EXPECT_EQ(one_line(prof["levels"]["2"]), R"({"zh_font": "黑体", "sz": 28, "bold": false, "align": "left"})");
        EXPECT_EQ(one_line(prof["levels"]["body"]), want_body);
        EXPECT_EQ(prof["headingStyles"]["1"]["styleId"], "1");
        EXPECT_EQ(prof["headingStyles"]["2"]["styleId"], "2");
    }
}

TEST(TemplateRequirements, BodyKeysByMajority) {
    test::TempDir tmp;
    // Three body paragraphs indented by two characters, one by none: the indent is two characters.
    // Two say 1.5 lines and two single: a tie states no line spacing.
    const std::string styles = styles_part(typed_style("paragraph", "a", "Normal", "<w:rPr><w:sz w:val=\"24\"/></w:rPr>", true) +
                                           typed_style("paragraph", "1", "heading 1"));
    auto body_para = [](const std::string& ind, const std::string& line) {
        return para("正文。", "", "", "<w:spacing w:line=\"" + line + "\" w:lineRule=\"auto\"/><w:ind w:firstLineChars=\"" +
                                        ind + "\"/>");
    };
    const std::string body = para("绪论", "1") + body_para("200", "360") + body_para("200", "240") +
                             body_para("0", "360") + body_para("200", "240");
    const Json prof = extract(test::make_docx(tmp.file("t.docx"), body, {{"word/styles.xml", styles}}));
    EXPECT_EQ(one_line(prof["levels"]["body"]), R"({"sz": 24, "indent_type": "first", "indent_chars": 2})");

    // An alignment the body shows more than once beside the majority's is named as shown too;
    // a single odd line names nothing.
    auto aligned = [](const std::string& jc) { return para("正文。", "", "", "<w:jc w:val=\"" + jc + "\"/>"); };
    const std::string justified = aligned("both") + aligned("both") + aligned("both");
    for (const auto& [extra, want] : std::vector<std::pair<std::string, std::string>>{
             {aligned("left") + aligned("center") + aligned("left"), R"({"sz": 24, "align": "both", "align_also": ["left"]})"},
             {aligned("left") + aligned("center"), R"({"sz": 24, "align": "both"})"}}) {
        const Json p = extract(test::make_docx(tmp.file("a.docx"), para("绪论", "1") + justified + extra,
                                               {{"word/styles.xml", styles}}));
        EXPECT_EQ(one_line(p["levels"]["body"]), want);
    }
}

TEST(TemplateRequirements, TheChaptersSectionAndTheirFirstTable) {
    test::TempDir tmp;
    // The cover has margins and a form of its own; the chapters' first table is a three-line one,
    // after an equation laid out in a borderless table.
    const std::string grid = "<w:tblBorders><w:top w:val=\"single\"/><w:left w:val=\"single\"/>"
                             "<w:bottom w:val=\"single\"/><w:right w:val=\"single\"/><w:insideV w:val=\"single\"/>"
                             "</w:tblBorders>";
    const std::string three = "<w:tblBorders><w:top w:val=\"single\"/><w:bottom w:val=\"single\"/></w:tblBorders>";
    auto table = [](const std::string& borders, const std::string& cell) {
        return "<w:tbl><w:tblPr>" + borders + "</w:tblPr><w:tr><w:tc><w:p><w:r><w:t>" + cell +
               "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    };
    const std::string cover = para("本科毕业论文") + table(grid, "姓名") +
                              "<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" "
                              "w:right=\"1800\"/></w:sectPr></w:pPr></w:p>";
    auto chapters_then = [&](const std::string& more) {
        return para("第一章 绪论") + para("正文。") + table("", "(1-1)") + table(three, "数值") + more +
               "<w:sectPr><w:pgMar w:top=\"2211\" w:bottom=\"2155\" w:left=\"1418\" w:right=\"1418\"/></w:sectPr>";
    };
    const std::string chapters = chapters_then("");
    const Json prof = extract(test::make_docx(tmp.file("t.docx"), cover + chapters));
    EXPECT_EQ(one_line(prof["page"]), R"({"top": "2211", "bottom": "2155", "left": "1418", "right": "1418"})");
    EXPECT_EQ(one_line(prof["tables"]), R"({"threeLine": true, "note": "模板首表判定为三线表"})");

    // Chapters that draw a table with vertical rules after a three-line one ask neither.
    const Json mixed = extract(test::make_docx(tmp.file("m.docx"), cover + chapters_then(table(grid, "分组"))));
    EXPECT_EQ(one_line(mixed["tables"]),
              R"({"threeLine": null, "note": "模板正文表格既有三线表也有含竖线的表，不作三线表要求"})");

    // Chapters without a table give no judgement; the cover's form is none.
    const Json no_table = extract(test::make_docx(tmp.file("n.docx"), cover + para("第一章 绪论") + para("正文。")));
    EXPECT_EQ(one_line(no_table["tables"]), R"({"threeLine": null, "note": "模板未检测到表格样例"})");
}

TEST(TemplateRequirements, ACommentWithTwoCategories) {
    test::TempDir tmp;
    const std::string path = test::make_docx(
        tmp.file("t.docx"), chapter("第一章 绪论") + para("正文。") + para("1.1 背景", "2") + para("正文。"),
        {{"word/styles.xml", word_styles()},
         {"word/comments.xml", comments_part({"一级标题：黑体三号，居中；二级标题 4号宋体加粗，居左"})}});
    const Json prof = extract(path);
    EXPECT_EQ(one_line(prof["spec"]["cats"]["h1"]), R"({"zh_font": "黑体", "size": "三号", "sz": 32, "align": "center"})");
    EXPECT_EQ(one_line(prof["spec"]["cats"]["h2"]),
              R"({"zh_font": "宋体", "size": "四号", "sz": 28, "bold": true, "align": "left"})");
    EXPECT_EQ(prof["levels"]["2"]["bold"], true);
    EXPECT_EQ(prof["levels"]["2"]["align"], "left");
    // Level 1's bold is what its chapter titles show (heading 1 is bold), not the comment's.
    EXPECT_EQ(json::get(prof["spec"]["cats"]["h1"], "bold"), Json(nullptr));
}

TEST(TemplateRequirements, StructuralTitlesAsTheirStylesShowThem) {
    test::TempDir tmp;
    // The abstract title's style names only a Latin font and inherits 黑体 from its base.
    const std::string styles = styles_part(
        typed_style("paragraph", "a", "Normal", "<w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr>", true) +
        typed_style("paragraph", "t", "标题基础", "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/></w:rPr>") +
        typed_style("paragraph", "zy", "摘要标题样式",
                    "<w:basedOn w:val=\"t\"/><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
                    "w:hAnsi=\"Times New Roman\"/></w:rPr>"));
    const Json prof = extract(test::make_docx(tmp.file("t.docx"), para("摘要", "zy") + para("本文研究了格式检查。"),
                                              {{"word/styles.xml", styles}}));
    EXPECT_EQ(one_line(prof["spec"]["cats"]["abstract_title"]),
              R"({"zh_font": "黑体", "en_font": "Times New Roman", "sz": 32})");
    EXPECT_EQ(one_line(prof["spec"]["cats"]["abstract"]), R"({"zh_font": "宋体", "sz": 24})");
}

TEST(TemplateRequirements, CorpusTemplates) {
    VLM_NEEDS_CORPUS();
    int seen = 0;
    for (const std::string& path : test::corpus_files()) {
        if (!text::ends_with(path, ".docx") || !text::contains(path, "template")) continue;
        SCOPED_TRACE(path);
        ++seen;
        const Json prof = extract(path);
        const docxutils::StyleMap styles = docxutils::load_styles(path);
        auto paragraph_style = [&](const Json& sid) {
            const docxutils::StyleRecord* rec = sid.is_string() ? styles.get(sid.get<std::string>()) : nullptr;
            return !rec || !rec->type || *rec->type == "paragraph";
        };
        // The body is the default paragraph style of every one of them, never a table or
        // character style; every heading style is a paragraph style.
        const docxutils::Attr def = docxutils::default_paragraph_style(styles);
        ASSERT_TRUE(def.has_value());
        EXPECT_EQ(prof["body"]["styleId"], *def);
        for (const auto& [level, s] : prof["headings"].items()) EXPECT_TRUE(paragraph_style(s["styleId"])) << level;
        for (const auto& [level, s] : prof["headingStyles"].items()) EXPECT_TRUE(paragraph_style(s["styleId"])) << level;
    }
    EXPECT_EQ(seen, 5);
}

TEST(TemplateRequirements, CorpusValuesAsTheTemplatesShowThem) {
    VLM_NEEDS_CORPUS();
    // The chapter titles of this template say 「居中、小三号、黑体」 and show it by direct formatting;
    // its reference list holds nine typed entries behind a contents line with a placeholder page.
    const Json xupt = extract(test::corpus("29-xupt-bachelor-template.docx"));
    EXPECT_EQ(xupt["levels"]["1"]["zh_font"], "黑体");
    EXPECT_EQ(xupt["levels"]["1"]["sz"], 30);
    EXPECT_EQ(xupt["levels"]["1"]["align"], "center");
    EXPECT_EQ(xupt["levels"]["2"]["sz"], 28);  // 「2.1☆☆☆（四号、黑体、顶格）」
    ASSERT_EQ(xupt["refExample"].size(), 8u);
    EXPECT_TRUE(text::starts_with(xupt["refExample"][0].get<std::string>(), "[1] 凤祥云"));

    // 「第一章 绪论 （黑体三号）」 in heading 1, whose own definition says 二号.
    const Json dlnu = extract(test::corpus("23-dlnu-master-template-2023.docx"));
    EXPECT_EQ(dlnu["levels"]["1"]["zh_font"], "黑体");
    EXPECT_EQ(dlnu["levels"]["1"]["sz"], 32);
    // Its list is numbered automatically; the "[n]" lines after the acknowledgements list projects.
    EXPECT_EQ(one_line(dlnu["refExample"]), "[]");

    // The reference list stands after a section called 「参考文献」 inside a chapter.
    const Json pku = extract(test::corpus("12-pku-thesis-docx-template.docx"));
    ASSERT_EQ(pku["refExample"].size(), 2u);
    EXPECT_TRUE(text::starts_with(pku["refExample"][0].get<std::string>(), "[1]张志奇"));
}

TEST(TemplateRequirements, CorpusTemplatesWithChaptersNumberedByWord) {
    VLM_NEEDS_CORPUS();
    // Chapters in heading 1-3 under the ids Word gives them ("1", "20", "30"), no typed numbers.
    const Json pku = extract(test::corpus("01-pku-template.docx"));
    const std::vector<std::pair<std::string, std::string>> styles = {{"1", "1"}, {"2", "20"}, {"3", "30"}};
    for (const auto& [level, sid] : styles) {
        SCOPED_TRACE(level);
        EXPECT_EQ(pku["headingStyles"][level]["styleId"], sid);
        EXPECT_EQ(pku["levels"][level]["zh_font"], "黑体");
    }
    EXPECT_EQ(pku["levels"]["1"]["sz"], 32);
    EXPECT_EQ(pku["levels"]["2"]["sz"], 28);
    EXPECT_EQ(pku["levels"]["3"]["sz"], 26);
    EXPECT_EQ(pku["levels"]["1"]["align"], "center");
    // Its Normal names no Chinese font: the document defaults name the theme's minor East Asian
    // font, an empty a:ea whose Hans script font is 宋体. Its abstract runs name Latin fonts only.
    EXPECT_EQ(pku["levels"]["body"]["zh_font"], "宋体");
    EXPECT_EQ(pku["levels"]["abstract"]["zh_font"], "宋体");
    // The theme's Calibri, which only its defaults name, is asked of nothing.
    EXPECT_FALSE(pku["levels"]["body"].contains("en_font"));

    // The chapters' section is set in 3.9/3.8/2.5/2.5 cm, the cover in 2.54/3.17 cm; its levels 2
    // and 3 are heading 2 and 3, not the appendix styles 「附录标题2」 and 「附录标题3」.
    const Json sjtu = extract(test::corpus("03-sjtu-bachelor-template.docx"));
    EXPECT_EQ(one_line(sjtu["page"]),
              R"({"top": "2211", "bottom": "2155", "left": "1418", "right": "1418", "header": "851", )"
              R"("footer": "992", "gutter": "284"})");
    for (const char* level : {"2", "3"}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(sjtu["headings"][level]["name"], std::string("heading ") + level);
        EXPECT_EQ(sjtu["headingStyles"][level]["name"], std::string("heading ") + level);
    }
    // Its first table after the first chapter is a three-line table by its table style.
    EXPECT_EQ(sjtu["tables"]["threeLine"], true);

    // The body in 「PKU正文」: 宋体 and Times New Roman, 小四, two characters first-line indent.
    const Json pku12 = extract(test::corpus("12-pku-thesis-docx-template.docx"));
    EXPECT_EQ(pku12["levels"]["body"]["zh_font"], "宋体");
    EXPECT_EQ(pku12["levels"]["body"]["en_font"], "Times New Roman");
    EXPECT_EQ(pku12["levels"]["body"]["sz"], 24);
    EXPECT_EQ(pku12["levels"]["body"]["indent_type"], "first");
    EXPECT_EQ(pku12["levels"]["body"]["indent_chars"], 2);
    EXPECT_EQ(pku12["headingStyles"]["2"]["styleId"], "2");  // not 「无编号标题2」

    // Placeholder lines and instructions in italics or parentheses are no body text; the chapter
    // text says 「小四号宋体，行距1.25倍」.
    const Json xupt = extract(test::corpus("29-xupt-bachelor-template.docx"));
    EXPECT_EQ(xupt["levels"]["body"]["zh_font"], "宋体");
    EXPECT_EQ(xupt["levels"]["body"]["sz"], 24);
    EXPECT_EQ(xupt["levels"]["body"]["line_val"], 300);
}
