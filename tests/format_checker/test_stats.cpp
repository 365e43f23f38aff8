// Document statistics: run fonts and sizes, indents, heading and body counts, package figures.
#include "tests/format_checker/general_fixture.hpp"
#include "vlm_app/core/format_checker/diagnosis.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::format_checker;
using namespace vlm::test::fc;

namespace {
using Items = std::vector<std::pair<std::string, long long>>;
}

// Without a style that gives a font or a size, the runs show only their own.
TEST(CollectStats, RunFontsAndSizesOfRunsWithoutStyles) {
    const std::string body =
        // three runs of one paragraph count three times
        "<w:p>" + run("一", font("宋体") + size("24")) + run("二", font("宋体")) + run("三", font("宋体")) + "</w:p>" +
        // ASCII-only fonts and an empty East-Asian font add no font, the size still counts
        "<w:p>" + run("a", "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/>" + size("21")) +
        run("b", "<w:rFonts w:eastAsia=\"\"/><w:sz w:val=\"\"/>") +
        // complex-script size is not read, a theme font names none without the theme; a run
        // without rPr is skipped
        run("c", "<w:rFonts w:eastAsiaTheme=\"minorEastAsia\"/><w:szCs w:val=\"28\"/>") +
        "<w:r><w:t>d</w:t></w:r></w:p>" +
        // runs in tables, hyperlinks, insertions and contents entries all count
        table("", "<w:p>" + run("表", font("黑体") + size("21")) + "</w:p>") +
        "<w:p><w:hyperlink>" + run("链", font("楷体")) + "</w:hyperlink><w:ins>" + run("插", font("宋体")) +
        "</w:ins></w:p>" + "<w:p><w:pPr><w:pStyle w:val=\"TOC1\"/></w:pPr>" + run("目", size("32")) + "</w:p>" +
        // a run's properties must be its own child, not a nested one
        "<w:p><w:r><w:t>x</w:t><w:rPr>" + font("隶书") + "</w:rPr></w:r><w:r><w:pPr><w:rPr>" + font("仿宋") +
        "</w:rPr></w:pPr></w:r></w:p>";
    Doc d = load_body(body);
    EXPECT_EQ(d.st.font_c.items(), (Items{{"宋体", 4}, {"黑体", 1}, {"楷体", 1}, {"隶书", 1}}));
    EXPECT_EQ(d.st.sz_c.items(), (Items{{"24", 1}, {"21", 2}, {"32", 1}}));

    Doc styled_only = load_body(styled("正文", "Normal") + para("无格式", "", "<w:b/>"));
    EXPECT_TRUE(styled_only.st.font_c.empty());
    EXPECT_TRUE(styled_only.st.sz_c.empty());
}

TEST(CollectStats, RunFontsAndSizesAreWhatTheRunsShow) {
    // A style gives 黑体 三号; the fixer writes the same into one run: the statistics do not change.
    const std::string styles = std::string("<w:styles ") + test::W_NS_DECL + ">"
        "<w:style w:type=\"paragraph\" w:styleId=\"T\"><w:name w:val=\"title\"/>"
        "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/></w:rPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"K\"><w:name w:val=\"kai\"/>"
        "<w:rPr><w:rFonts w:eastAsia=\"楷体\"/></w:rPr></w:style></w:styles>";
    const std::string plain = styled("标题", "T");
    const std::string written = "<w:p><w:pPr><w:pStyle w:val=\"T\"/></w:pPr>" + run("标题", font("黑体") + size("32")) + "</w:p>";
    // A character style's font over the paragraph style's, the size still the paragraph style's.
    const std::string by_char = "<w:p><w:pPr><w:pStyle w:val=\"T\"/></w:pPr>" + run("楷", "<w:rStyle w:val=\"K\"/>") + "</w:p>";
    for (const std::string& body : {plain, written}) {
        Doc d = load_body(body, {{"word/styles.xml", styles}});
        EXPECT_EQ(d.st.font_c.items(), (Items{{"黑体", 1}})) << body;
        EXPECT_EQ(d.st.sz_c.items(), (Items{{"32", 1}})) << body;
    }
    Doc c = load_body(by_char, {{"word/styles.xml", styles}});
    EXPECT_EQ(c.st.font_c.items(), (Items{{"楷体", 1}}));
    EXPECT_EQ(c.st.sz_c.items(), (Items{{"32", 1}}));
}

TEST(CollectStats, ThemeFontsCountAsTheirTypefacesOnRunsThatHoldText) {
    docxutils::ThemeFonts theme;
    theme.minor.hans = "宋体";
    theme.major.ea = "微软雅黑";
    const std::string body =
        "<w:p>" + run("一", "<w:rFonts w:eastAsiaTheme=\"minorEastAsia\"/>") +
        // the theme attribute wins over the plain one beside it
        run("二", "<w:rFonts w:eastAsia=\"黑体\" w:eastAsiaTheme=\"majorEastAsia\"/>") +
        // a theme value the theme gives no typeface for leaves the plain font
        run("三", "<w:rFonts w:eastAsia=\"楷体\" w:eastAsiaTheme=\"majorBidi\"/>") +
        // runs that show no text: a tab in a contents line, an empty text, a field character
        "<w:r><w:rPr><w:rFonts w:eastAsiaTheme=\"minorEastAsia\"/></w:rPr><w:tab/></w:r>"
        "<w:r><w:rPr><w:rFonts w:eastAsia=\"隶书\"/></w:rPr><w:t></w:t></w:r>"
        "<w:r><w:rPr><w:rFonts w:eastAsia=\"隶书\"/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r></w:p>";
    Doc d = load_body(body);
    const DocumentStats st = collect_stats(*d.pkg.zip, *d.pkg.root, d.paras, &d.styles, nullptr, StatsUse::report, theme);
    EXPECT_EQ(st.font_c.items(), (Items{{"宋体", 1}, {"微软雅黑", 1}, {"楷体", 1}}));
}

TEST(CollectStats, IndentsHeadingsAndBodyCounts) {
    const std::string body =
        toc_entry("参考文献……45") +                          // contents entry: para_count only
        toc_entry("第一章 绪论……1") +                         //
        para("正文一", indent("200")) +                       // body, indented
        para("正文二") +                                      // body, no indent ("None")
        para("") +                                           // empty paragraph: body, no indent
        para("零缩进", indent("0")) +                         // "0" still counts as an indent
        para("字符空", "<w:ind w:firstLineChars=\"\" w:firstLine=\"420\"/>") +  // falls back to firstLine
        para("都为空", "<w:ind w:firstLineChars=\"\" w:firstLine=\"\"/>") +     // "" is an indent value
        para("悬挂", "<w:ind w:hanging=\"420\" w:firstLine=\"300\"/>") +        // hanging: like none
        styled("第一章 绪论", "Heading1") +                   // builtin heading
        styled("1.1 研究背景", "heading2") +                  // lower-case id, no such style: custom heading
        styled("1.2 方法", "2") +                            // bare-number id, no such style: custom heading
        para("1.3 数据") +                                   // no style: custom heading
        para("1、相关系数要尽可能大。") +                      // numbered sentence: body-like, no heading
        styled("研究意义", "Heading2") +                      // heading style, text not numbered: builtin
        table("", para("表内正文") + para("2 表内标题")) +     // table cells: never body, never headings
        para("参考文献") +                                    // reference heading at this position
        para("[1] 某文献，2020") +                           // reference part: outside body counts
        para("附录A 补充") +                                 //
        styled("第二章 后记", "Heading1");                    // headings after it still count
    Doc d = load_body(body);
    // the first contents entry reads as a reference heading; had it been taken, no body would remain
    EXPECT_EQ(d.st.firstline_c.items(), (Items{{"200", 1}, {"None", 15}, {"0", 1}, {"420", 1}, {"", 1}}));
    EXPECT_EQ(d.st.heading_builtin, 3);  // 第一章, 研究意义, 第二章
    EXPECT_EQ(d.st.heading_custom, 3);   // 1.1, 1.2, 1.3
    EXPECT_EQ(d.st.body_total, 7);      // 正文一, 正文二, "", 零缩进, 字符空, 都为空, 悬挂
    EXPECT_EQ(d.st.body_no_indent, 3);  // 正文二, "", 悬挂
    EXPECT_EQ(d.st.para_count, static_cast<long long>(d.paras.size()));
    EXPECT_EQ(d.st.para_count, 21);
}

TEST(CollectStats, BuiltInHeadingStylesByName) {
    // Chinese Word: the built-in heading styles under the ids "1", "2" with English names.
    const std::string styles = std::string("<w:styles ") + vlm::test::W_NS_DECL + ">" +
                               "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>"
                               "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"Heading 2\"/></w:style>"
                               "<w:style w:type=\"paragraph\" w:styleId=\"a5\"><w:name w:val=\"TOC Heading\"/></w:style>"
                               "<w:style w:type=\"paragraph\" w:styleId=\"a6\"><w:name w:val=\"heading 10\"/></w:style>"
                               "</w:styles>";
    const std::string body = styled("第一章 绪论", "1") + styled("1.1 背景", "2") + styled("1.2 方法", "a5") +
                             styled("1.3 数据", "a6") + table("", styled("2.1 表内", "2"));
    Doc d = load_body(body, {{"word/styles.xml", styles}});
    EXPECT_EQ(d.st.heading_builtin, 2);
    // "heading 10" is no built-in heading style; "TOC Heading" is a contents style, counted nowhere
    EXPECT_EQ(d.st.heading_custom, 1);
}

TEST(CollectStats, LatinFontsInTheEastAsianSlotAreNotCounted) {
    const std::string body = para("甲", "", font("Arial")) + para("乙", "", font("Helvetica Neue")) +
                             para("丙", "", font("宋体")) + para("丁", "", font("SimHei")) +
                             para("戊", "", font("仿宋_GB2312"));
    Doc d = load_body(body);
    EXPECT_EQ(d.st.font_c.items(), (Items{{"宋体", 1}, {"SimHei", 1}, {"仿宋_GB2312", 1}}));
}

TEST(CollectStats, MarginsTablesMediaAndCounts) {
    const std::string body = para("正文") + table(edge("top", "single") + edge("left", "nil")) +
                             page_margins("w:top=\"1440\" w:gutter=\"0\" w:left=\"1800\"");
    const vlm::test::Parts media = {{"word/media/", ""},
                                    {"word/media/image1.png", "png"},
                                    {"word/media/sub/image2.emf", "emf"},
                                    {"word/mediafile.bin", "x"},
                                    {"media/word/media/x.png", "x"}};
    Doc d = load_body(body, media);
    EXPECT_EQ(d.st.media, 2);
    EXPECT_EQ(d.st.margins.items,
              (std::vector<std::pair<std::string, std::string>>{{"top", "1440"}, {"left", "1800"}, {"gutter", "0"}}));
    ASSERT_EQ(d.st.tables.size(), 1u);
    EXPECT_TRUE(d.st.tables[0].has("top"));
    EXPECT_EQ(d.st.para_count, 2);

    Doc bare = load_body(para("正文"));
    EXPECT_TRUE(bare.st.margins.empty());
    EXPECT_TRUE(bare.st.tables.empty());
    EXPECT_EQ(bare.st.media, 0);
}

TEST(CollectStats, FindingsAloneKeepEveryFigureTheirChecksRead) {
    const std::string body = para("第一章 绪论") + para("正文内容", "", font("宋体") + size("24")) +
                             table(edge("top", "single")) + para("第二章 方法") + para("参考文献") +
                             para("[1] 作者. 题名[J]. 刊名, 2020.") + page_margins("w:top=\"1440\" w:left=\"1800\"");
    Doc d = load_body(body);
    const DocumentStats& all = d.st;
    ASSERT_FALSE(all.font_c.empty());
    ASSERT_FALSE(all.firstline_c.empty());
    ASSERT_GT(all.heading_custom, 0);
    ASSERT_GT(all.body_total, 0);
    const std::unique_ptr<xml::Element> styles_part = docxutils::_read_zip_xml(*d.pkg.zip, "word/styles.xml");
    for (StatsUse use : {StatsUse::general_findings, StatsUse::template_findings}) {
        SCOPED_TRACE(static_cast<int>(use));
        const DocumentStats got = collect_stats(*d.pkg.zip, *d.pkg.root, d.paras, &d.styles, styles_part.get(), use);
        EXPECT_EQ(got.margins, all.margins);
        EXPECT_EQ(got.sections, all.sections);
        EXPECT_EQ(got.tables, all.tables);
        EXPECT_EQ(got.first_body_table, all.first_body_table);
        EXPECT_EQ(got.ref_start, all.ref_start);
        EXPECT_EQ(got.first_chapter, all.first_chapter);
        EXPECT_TRUE(got.firstline_c.empty());
        // The general rules judge the heading, body, font and size figures; a template's do not.
        const bool general = use == StatsUse::general_findings;
        EXPECT_EQ(got.font_c.items(), general ? all.font_c.items() : Items{});
        EXPECT_EQ(got.sz_c.items(), general ? all.sz_c.items() : Items{});
        EXPECT_EQ(got.heading_builtin, general ? all.heading_builtin : 0);
        EXPECT_EQ(got.heading_custom, general ? all.heading_custom : 0);
        EXPECT_EQ(got.body_total, general ? all.body_total : 0);
        EXPECT_EQ(got.body_no_indent, general ? all.body_no_indent : 0);
    }
}

TEST(CollectStats, BodyCountsLeaveOutCaptionsNumberedByWordsList) {
    // 「系统结构」 shows as 「图1-1 系统结构」: Word writes the caption's words from its list level.
    const std::string numbering = std::string("<w:numbering ") + vlm::test::W_NS_DECL +
                                  "><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
                                  "<w:lvlText w:val=\"图1-%1\"/></w:lvl></w:abstractNum>"
                                  "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";
    const std::string caption = "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>" +
                                run("系统结构", size("21")) + "</w:p>";
    const std::string body = para("第一章 绪论") + para("正文一段。", "", size("24")) + caption +
                             para("正文二段。", "", size("24")) + para("正文三段。", "", size("24"));
    Doc d = load_body(body, {{"word/numbering.xml", numbering}});
    // Without the labels the caption passes for body text in another size.
    EXPECT_EQ(d.st.body_sz_c.items(), (Items{{"24", 3}, {"21", 1}}));
    const DocumentStats st = collect_stats(*d.pkg.zip, *d.pkg.root, d.paras, &d.styles, nullptr, StatsUse::report, {},
                                           docxutils::caption_labels(d.pkg, *d.pkg.root));
    EXPECT_EQ(st.body_sz_c.items(), (Items{{"24", 3}}));
    // The diagnosis gives the statistics the labels the template checks get.
    for (const Issue& i : _diagnose(d.dir->file("t.docx")).all_issues) EXPECT_FALSE(text::contains(i.msg, "字号种类较多")) << i.msg;
}
