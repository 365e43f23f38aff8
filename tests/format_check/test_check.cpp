// The profile-based rules on small packages: headings, body size, margins, tables, order of
// findings and the shapes of profile the rules refuse.
#include "tests/format_check/fc_fixture.hpp"
#include "vlm_app/platform/errors.hpp"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::format_check;
using namespace vlm::test;
using namespace vlm::test::fchk;

namespace {

// Writes the body as a one-off package and returns what check finds in it. The temporary folder
// lives until the return expression has been evaluated, so the package is there while it is read,
// and the findings are held by value and outlast it. Tests that need further parts, such as a
// style sheet or a theme, call make_docx and check themselves.
Issues check_body(const std::string& body, const Json& profile) {
    TempDir dir;
    return check(make_docx(dir.file("t.docx"), body), profile);
}

// The level goes into the fix text alone; its Chinese name is part of msg, so the caller must keep
// the two in step. Level 4 shows why they are separate: the message says plain 标题 while the fix
// still names Heading4.
DiagnosisIssue unstyled(const std::string& msg, int lvl) {
    return {"高", "标题层级", msg, "headings-fix 自动套 Heading" + std::to_string(lvl) + " 样式，使 Word 可一键生成目录"};
}
// The caller writes the whole message, because one heading can differ in size and font at once and
// both parts then stand in one record, joined by 「；」.
DiagnosisIssue heading_style(const std::string& msg) { return {"中", "标题样式", msg, "按模板标题样式修正字体/字号"}; }
// Sizes are w:sz values, which count half points: 21 is 10.5 pt (五号) and 24 is 12 pt (小四).
DiagnosisIssue body_size(const std::string& quote, const std::string& sz, const std::string& want) {
    return {"中", "正文", "正文段落「" + quote + "」与模板不符：字号 " + sz + "≠模板 " + want, "按模板正文样式批量修正"};
}
DiagnosisIssue margin(const std::string& msg) { return {"中", "页边距", msg, "按模板页边距调整"}; }
// ti counts tables from 1 in document order, and tables that give no finding are counted too.
DiagnosisIssue table_v(int ti) {
    return {"中", "表格", "表 " + std::to_string(ti) + " 含竖线/左右边线，非标准三线表",
            "按三线表规范（仅顶/底/栏目线，无竖线）重设边框"};
}

// Level 2 names no font and level 3 has no entry, so cases can show that a heading is held only to
// what its own level states.
const Json HEADINGS = Json::parse(R"({"headings": {"1": {"size": "32", "font": "黑体"}, "2": {"size": "28"}}})");

}  // namespace

TEST(Check, UnstyledHeadings) {
    struct Case {
        const char* name;
        std::string body;
        Issues want;
    };
    // Longer than 24 characters, not so long that it reads as body text.
    const std::string long_title = "1 " + std::string(27, 'a');
    // The confidence stands in the message when it is below 0.9, hence 85% for 「一、」 and nothing
    // for 「第一节」. Quotes are trimmed, the full-width space included, and then cut by characters,
    // not bytes: the long title has 2 + 27 = 29 characters, and the quote keeps 「1 」 and 22
    // letters, 24 in all. A styled heading gives no record even where its level and its typed
    // number disagree, as with Heading4 on 「2.1」.
    const std::vector<Case> cases = {
        {"ordinal form notes its confidence", para("  一、研究背景　"),
         {unstyled("疑似一级标题未套标题样式：「一、研究背景」（置信度 85%）", 1)}},
        {"confidence 0.9 is not below 0.9", para("第一节 研究方法"),
         {unstyled("疑似二级标题未套标题样式：「第一节 研究方法」", 2)}},
        {"level 4", para("1.2.3.4 实验设置"), {unstyled("疑似标题未套标题样式：「1.2.3.4 实验设置」", 4)}},
        {"cut to 24 characters", para(long_title),
         {unstyled("疑似一级标题未套标题样式：「1 " + std::string(22, 'a') + "」", 1)}},
        {"Heading4, a built-in heading id, counts as styled", para("2.1 方法", "Heading4"), {}},
        {"lower-case id is not one either", para("2.1 方法", "heading 1"),
         {unstyled("疑似二级标题未套标题样式：「2.1 方法」", 2)}},
        {"标题 2 counts as styled", para("2.1 方法", "标题 2"), {}},
        {"empty and plain paragraphs", para("") + para("   ") + para("这是正文。"), {}},
    };
    // A profile without any section: only these records (and references) can come out.
    for (const auto& c : cases) EXPECT_EQ(check_body(c.body, Json::object()), c.want) << c.name;
}

TEST(Check, TypedNumbersOutsideTheChaptersHeadNothing) {
    // Only the typed heading inside the chapters is asked about: an abstract's numbered point
    // before the first chapter and an appendix's code listings after the reference list are not.
    struct Case {
        const char* name;
        std::string body;
        Issues want;
    };
    // The styled 第一章 opens the chapters, and the unstyled 「1.1 背景」 inside them is the one finding
    // each case expects. Any further record would mean that a numbered line outside the chapters
    // had been taken for a heading.
    const std::string chapters = para("第一章 绪论", "Heading1") + para("1.1 背景") + para("正文段落。");
    // The entry carries both a type mark and a year, so the reference rules, which run whatever
    // the profile holds, add nothing to the expected list.
    const std::string refs = para("参考文献", "Heading1") + para("[1] 作者. 题名[J]. 刊名, 2020.");
    const Issues in_chapter{unstyled("疑似二级标题未套标题样式：「1.1 背景」", 2)};
    // The end of the chapters does not hang on a style: in the last case 参考文献 is a plain
    // paragraph, and the numbered code title after it is still left alone.
    const std::vector<Case> cases = {
        {"the chapters alone", chapters + refs, in_chapter},
        {"an abstract's point before them",
         para("摘要") + para("一、研究意义") + para("关键词：机器学习") + chapters + refs, in_chapter},
        {"code listings after the references",
         chapters + refs + para("附录") + para("1. FEAST算法与显著性检验程序关键代码：") + para("2. 层次聚类关键代码：") +
             para("p = SignificanceTest(Data, Label);"),
         in_chapter},
        {"a listing after references the thesis does not style",
         chapters + para("参考文献") + para("[1] 作者. 题名[J]. 刊名, 2020.") + para("1. 交叉检验关键代码："), in_chapter},
    };
    for (const auto& c : cases) EXPECT_EQ(check_body(c.body, Json::object()), c.want) << c.name;
}

TEST(Check, StyledHeadingsAgainstTemplate) {
    struct Case {
        const char* name;
        std::string body;
        Json profile;
        Issues want;
    };
    // 「第一章 」 is 4 characters and 30 letters follow, 34 in all. Quotes of styled headings are cut
    // at 20, so 16 letters remain, against 24 characters for unstyled ones.
    const std::string long_title = "第一章 " + std::string(30, 'b');
    // A value is compared when both sides state it: a run without properties, a level without an
    // entry and a profile without headings all give no record. In the long-title case the run sets
    // a font and no size, so the message has the font part alone. The same case shows the id 标题1
    // counting as level 1.
    const std::vector<Case> cases = {
        {"size and font differ", para("第一章 绪论", "Heading1", rpr("30", "宋体")), HEADINGS,
         {heading_style("一级标题「第一章 绪论」与模板不符：字号 30≠模板 32；中文字体 宋体≠模板 黑体")}},
        {"matching run", para("第一章 绪论", "Heading1", rpr("32", "黑体")), HEADINGS, {}},
        {"only what the template names",
         para("第一章 绪论", "Heading1", rpr("32", "黑体")) + para("1.1 背景", "Heading2", rpr("30", "宋体")), HEADINGS,
         {heading_style("二级标题「1.1 背景」与模板不符：字号 30≠模板 28")}},
        {"run states nothing", para("第一章 绪论", "Heading1"), HEADINGS, {}},
        {"cut to 20 characters", para(long_title, "标题1", rpr("", "宋体")), HEADINGS,
         {heading_style("一级标题「第一章 " + std::string(16, 'b') + "」与模板不符：中文字体 宋体≠模板 黑体")}},
        {"level without entry", para("1.1.1 细节", "Heading3", rpr("30")), HEADINGS, {}},
        {"profile without headings", para("第一章 绪论", "Heading1", rpr("30")), Json::object(), {}},
        {"each paragraph on its own", para("第一章 绪论", "Heading1", rpr("30")) + para("第二章 方法", "Heading1", rpr("30")),
         HEADINGS,
         {heading_style("一级标题「第一章 绪论」与模板不符：字号 30≠模板 32"),
          heading_style("一级标题「第二章 方法」与模板不符：字号 30≠模板 32")}},
    };
    for (const auto& c : cases) EXPECT_EQ(check_body(c.body, c.profile), c.want) << c.name;
}

TEST(Check, AHeadingRunsThemeFontIsTheTypefaceTheThemeGives) {
    // The theme's heading font is 黑体 by its Hans script font; a run naming it through the theme
    // shows 黑体 whatever plain font stands beside it, one naming the body font shows 宋体.
    const std::string body =
        para("第一章 绪论", "Heading1", "<w:rFonts w:eastAsia=\"宋体\" w:eastAsiaTheme=\"majorEastAsia\"/>") +
        para("第二章 方法", "Heading1", "<w:rFonts w:eastAsiaTheme=\"minorEastAsia\"/>");
    // HEADINGS also asks size 32 of level 1, but neither run states a size, so the font is the one
    // part in the message.
    const Issues want{heading_style("一级标题「第二章 方法」与模板不符：中文字体 宋体≠模板 黑体")};
    TempDir dir;
    EXPECT_EQ(check(make_docx(dir.file("t.docx"), body, {{"word/theme/theme1.xml", theme_xml()}}), HEADINGS), want);
    // Without a theme the plain font stands, and a theme font alone names none.
    EXPECT_EQ(check(make_docx(dir.file("n.docx"), body), HEADINGS),
              Issues{heading_style("一级标题「第一章 绪论」与模板不符：中文字体 宋体≠模板 黑体")});
}

TEST(Check, SizesAsTheTemplatesOwnParagraphsShowThem) {
    // The chapter titles set 三号 over a style of 小初, the body 小四 over a Normal of 五号, and a
    // comment named level 2 「小三」: what the paragraphs show is required.
    const Json profile = Json::parse(R"({
        "headings": {"1": {"size": "44", "font": ""}, "2": {"size": "小三", "font": "黑体"}},
        "body": {"size": "21"},
        "levels": {"1": {"sz": 32, "zh_font": "黑体"}, "2": {"sz": 30}, "body": {"sz": 24}}})");
    const std::string body = para("第一章 绪论", "Heading1", rpr("32", "黑体")) + para("1.1 背景", "Heading2", rpr("30", "宋体")) +
                             para("正文段落。", "", rpr("24")) + para("第二章 方法", "Heading1", rpr("44", "宋体")) +
                             para("又一段正文。", "", rpr("21"));
    // Where "levels" has a value it wins over "headings" and "body". 第二章 at 44 matches the size
    // under "headings" and is still flagged against 32, and the last paragraph at 21 matches
    // "body" and is flagged against 24. What "levels" leaves out comes from the other section:
    // level 2 has no zh_font there, so 黑体 is taken from "headings". The unreadable-as-a-number
    // 「小三」 does no harm because sz 30 stands in its place.
    EXPECT_EQ(check_body(body, profile),
              (Issues{heading_style("二级标题「1.1 背景」与模板不符：中文字体 宋体≠模板 黑体"),
                      heading_style("一级标题「第二章 方法」与模板不符：字号 44≠模板 32；中文字体 宋体≠模板 黑体"),
                      body_size("又一段正文。", "21", "24")}));
}

TEST(Check, BodySizeSampledOnFirstThree) {
    // Chinese Word saves Normal under the id "a"; a block quote keeps a format of its own.
    const std::string styles = std::string("<w:styles ") + W_NS_DECL + ">" +
                               "<w:style w:type=\"paragraph\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
                               "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:name w:val=\"Quote\"/></w:style>"
                               "</w:styles>";
    // The chapter title has to come first, since body text is sampled from the first chapter on.
    // The Quote paragraph differs from 24 as well and would take the first of the three records if
    // its style counted as body text.
    std::string body = para("第一章 绪论", "Heading1") + para("其他样式", "Quote", rpr("21"));
    const std::vector<std::string> sizes = {"21", "24", "22", "23", "25"};
    // Three ways of being body text are mixed: the id Normal, the id "a" that the style sheet
    // names Normal, and no style at all. Of the sizes 21, 24, 22, 23, 25, the 24 matches, 21, 22
    // and 23 fill the three records, and 25 is never reported.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        body += para("正文 " + sizes[i], i == 0 ? "Normal" : i == 2 ? "a" : "", rpr(sizes[i]));
    body += para("正文 无字号") + para("  ", "", rpr("20"));
    TempDir dir;
    const std::string path = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", styles}});
    const Json profile = Json::parse(R"({"body": {"size": "24", "font": "宋体"}})");
    // The matching paragraph is not counted; the scan ends after three records.
    EXPECT_EQ(check(path, profile), (Issues{body_size("正文 21", "21", "24"), body_size("正文 22", "22", "24"), body_size("正文 23", "23", "24")}));
    // A body entry without a size, and one that is null, ask nothing of the body text. A text in
    // its place is refused instead, as ProfileShapes expects.
    EXPECT_EQ(check(path, Json::parse(R"({"body": {"font": "宋体"}})")), Issues{});
    EXPECT_EQ(check(path, Json::parse(R"({"body": null})")), Issues{});
}

TEST(Check, BodySizeOnlyInTheBody) {
    // The cover and front matter before the first chapter, headings, captions, table notes and
    // the reference list are no body text; only the one body paragraph counts.
    const std::string body = para("本科毕业论文", "", rpr("52")) + para("学生姓名：张三", "", rpr("28")) +
                             para("第一章 绪论", "", rpr("32")) + para("1.1 研究背景", "", rpr("28")) +
                             para("图1-1 系统结构", "", rpr("21")) + para("(1-1)", "", rpr("21")) +
                             para("正文段落。", "", rpr("21")) + para("参考文献", "", rpr("32")) +
                             para("[1] 作者. 题名[J]. 期刊, 2020.", "", rpr("21"));
    // All nine paragraphs have a size other than 24, so a single body record proves that the other
    // eight were left out for what they are and not because they matched. The two titles have no
    // style: their typed numbers mark them as headings, which is also why each gives an unstyled
    // record.
    EXPECT_EQ(check_body(body, Json::parse(R"({"body": {"size": "24"}})")),
              (Issues{unstyled("疑似一级标题未套标题样式：「第一章 绪论」", 1),
                      unstyled("疑似二级标题未套标题样式：「1.1 研究背景」", 2), body_size("正文段落。", "21", "24")}));
    // Without a chapter there is no body to sample.
    EXPECT_EQ(check_body(para("正文段落。", "", rpr("21")), Json::parse(R"({"body": {"size": "24"}})")), Issues{});
}

TEST(Check, ComparesWhatTheParagraphsShow) {
    // Chinese Word's style sheet: headings under the ids "1" and "2" that Word numbers, so no
    // number stands in their text; Normal under "a", 五号 by its style; captions in Subtitle,
    // which carries an outline level; a code style.
    auto style = [](const std::string& id, const std::string& name, const std::string& ppr, const std::string& rpr,
                    bool is_default = false) {
        // Empty properties write no element at all, so such a style states nothing of its own. Id
        // and name are separate arguments because Chinese Word's ids, such as "1" or "af", say
        // nothing of the style's role; the name does.
        return "<w:style w:type=\"paragraph\"" + std::string(is_default ? " w:default=\"1\"" : "") + " w:styleId=\"" +
               id + "\"><w:name w:val=\"" + name + "\"/>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") +
               (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "</w:style>";
    };
    // w:outlineLvl counts from 0, so value 1 means level 2. Subtitle and 章标题 therefore both claim
    // level 2, though one is used for captions and the other for chapters, and 节标题 claims level 3.
    const std::string styles = std::string("<w:styles ") + W_NS_DECL + ">" + style("a", "Normal", "", rpr("21"), true) +
                               style("1", "heading 1", "<w:outlineLvl w:val=\"0\"/>", rpr("32", "黑体")) +
                               style("2", "heading 2", "<w:outlineLvl w:val=\"1\"/>", rpr("30", "黑体")) +
                               style("af", "Subtitle", "<w:outlineLvl w:val=\"1\"/>", rpr("21")) +
                               style("code", "HTML Code", "", rpr("21")) +
                               style("zhang", "章标题", "<w:outlineLvl w:val=\"1\"/>", rpr("32", "黑体")) +
                               style("jie", "节标题", "<w:outlineLvl w:val=\"2\"/>", rpr("28", "黑体")) + "</w:styles>";
    // Each requirement is set against the style sheet: heading 1 satisfies it, heading 2 has 30
    // where 28 is asked, and Normal has 21 where 24 is asked. Any paragraph wrongly taken for body
    // text or for a level 2 heading thus shows up as an extra record.
    const Json profile = Json::parse(R"({
        "headings": {"1": {"size": "32", "font": "黑体"}, "2": {"size": "28", "font": "黑体"}},
        "body": {"size": "24"}})");
    struct Case {
        const char* name;
        std::string body;
        Issues want;
    };
    // Its text has no number, so the style must be what opens the chapters in the cases built on
    // it.
    const std::string chapter = para("绪论", "1");
    const std::string math = "<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">"
                             "<m:r><m:t>x=y</m:t></m:r></m:oMath>";
    // Direct run properties win over the style: the same section title is flagged at the style's
    // 30 and passes with 28 on the run. In the 章标题 case the typed number decides the level: 「第一章」
    // is held to level 1 and its 32 passes, whereas by its outline level it would be held to 28
    // and flagged. The sentence around an equation is quoted without the equation's own text, as
    // 「其中为输入。」.
    const std::vector<Case> cases = {
        {"a section title Word numbers, 小三 by its style", chapter + para("研究背景", "2"),
         {heading_style("二级标题「研究背景」与模板不符：字号 30≠模板 28")}},
        {"its direct size mends it", chapter + para("研究背景", "2", rpr("28")), {}},
        {"a chapter title Word numbers, in the face and size asked for", chapter, {}},
        {"body text 五号 by the style it names", chapter + para("正文段落。", "a"), {body_size("正文段落。", "21", "24")}},
        {"and by the default style", chapter + para("正文段落。"), {body_size("正文段落。", "21", "24")}},
        {"a caption in Subtitle is neither heading nor body", chapter + para("图1-1 系统结构", "af"), {}},
        {"a line of code is neither an unstyled heading nor body",
         chapter + para("1 import numpy as np", "code") + para("2 x = np.zeros(3)", "", "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/>"),
         {}},
        {"a note under a table", chapter + "<w:tbl><w:tr><w:tc>" + para("数据", "a", rpr("24")) + "</w:tc></w:tr></w:tbl>" +
                                     para("注：数据来自问卷。"),
         {}},
        {"a heading before the first chapter is the front matter's", para("研究背景", "2") + chapter, {}},
        {"a sentence that holds an equation is body text",
         chapter + "<w:p><w:r><w:t>其中</w:t></w:r>" + math + "<w:r><w:t>为输入。</w:t></w:r></w:p>", {body_size("其中为输入。", "21", "24")}},
        {"chapters in a style of outline level 1 are chapters by their typed numbers",
         para("摘要", "1") + para("第一章 绪论", "zhang") + para("1.1 研究背景", "jie") + para("第二章 方法", "zhang"), {}},
        {"an equation on a line of its own with its number is not",
         chapter + "<w:p>" + math + "<w:r><w:t>(2-1)</w:t></w:r></w:p>", {}},
    };
    TempDir dir;
    // Each case writes its package to the same path and is checked before the next one replaces
    // it. check_body cannot serve here, as it passes no style sheet.
    for (const auto& c : cases) {
        const std::string path = make_docx(dir.file("t.docx"), c.body, {{"word/styles.xml", styles}});
        EXPECT_EQ(check(path, profile), c.want) << c.name;
    }
}

TEST(Check, MarginsAndTables) {
    // A top of 1440 against 1418 twips (0.04 cm) looks the same on the page: no finding.
    const std::string body = table({{"top", "single"}, {"bottom", "single"}}) +
                             table({{"top", "single"}, {"insideV", "single"}}) + table({{"left", "dotted"}}) +
                             table({{"insideH", "single"}, {"right", "none"}}) +
                             page_margins("w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1700\"");
    // A centimetre is about 567 twips, so top differs by 22 twips (0.04 cm) and passes, while left
    // differs by 99 (0.17 cm) and right by 100 and both are flagged. The empty bottom asks
    // nothing. Among the tables, a dotted left edge is a line like a single one, whereas "none" on
    // the right edge is no line, so the fourth table passes.
    const Json profile = Json::parse(R"({
        "page": {"right": "1800", "left": "1701", "top": "1418", "bottom": ""},
        "tables": {"threeLine": true}})");
    // Margin records in edge order, whatever order the template writes them in.
    EXPECT_EQ(check_body(body, profile),
              (Issues{margin("页边距 left: 实际 1800 ≠ 模板 1701"), margin("页边距 right: 实际 1700 ≠ 模板 1800"), table_v(2),
                      table_v(3)}));

    // The table rule runs for the JSON value true alone; the text "true" and the number 1 do not
    // switch it on, and none of the four is an error.
    for (const char* three_line : {"false", "null", "\"true\"", "1"}) {
        Json p = Json::parse(std::string(R"({"tables": {"threeLine": )") + three_line + "}}");
        EXPECT_EQ(check_body(body, p), Issues{}) << three_line;
    }
    // A thesis without margins gives no margin record.
    EXPECT_EQ(check_body(para("正文"), profile), Issues{});

    // The forms before the first chapter are no tables of the thesis.
    const std::string form = table({{"top", "single"}, {"insideV", "single"}});
    // The form before the chapter is not reported but keeps its number, so the table after the
    // title is 表 2. In the first body of this test no chapter exists at all, and there the tables
    // are checked from the start.
    EXPECT_EQ(check_body(form + para("第一章 绪论", "Heading1") + form, profile), Issues{table_v(2)});
    EXPECT_EQ(check_body(form + para("第一章 绪论", "Heading1"), profile), Issues{});
}

TEST(Check, FindingsInRuleOrder) {
    // The table stands before the margins in the document, yet its record comes after theirs:
    // findings are grouped by rule, not by position. The reference entry has a year and lacks a
    // type mark, so it adds exactly one record, the fifth.
    const std::string body = para("1 绪论") + para("正文", "", rpr("21")) + para("参考文献", "Heading1") +
                             para("[1] 甲. 乙. 2020.") + table({{"insideV", "single"}}) + page_margins("w:top=\"1000\"");
    const Json profile = Json::parse(R"({"body": {"size": "24"}, "page": {"top": "1440"},
        "tables": {"threeLine": true}, "headings": {}})");
    const auto got = check_body(body, profile);
    // ASSERT ends the test on a wrong count, which keeps the lines below from indexing past the
    // end of the list.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].cat, "标题层级");
    EXPECT_EQ(got[1].cat, "正文");
    EXPECT_EQ(got[2].cat, "页边距");
    EXPECT_EQ(got[3].cat, "表格");
    EXPECT_EQ(got[4].msg, "条目缺文献类型标记 [J]/[M] 等：「[1] 甲. 乙. 2020.」");
}

TEST(Check, HeadingsAsRealThesesWriteThem) {
    TempDir dir;
    // Chinese Word: built-in heading styles under the ids "1", "2", named "heading 1", "heading 2".
    const std::string styles = std::string("<w:styles ") + W_NS_DECL + ">" +
                               "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>"
                               "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 2\"/></w:style>"
                               "<w:style w:type=\"paragraph\" w:styleId=\"11\"><w:name w:val=\"toc 1\"/></w:style>"
                               "</w:styles>";
    // Styles are recognised by name: id "11" begins like the heading ids but is named toc 1, so
    // its entry is not a heading. The two table cells start with digits as typed headings do and
    // are passed over because they stand in a table.
    const std::string body = para("第一章 绪论", "1") + para("1.1 背景", "2") +
                             para("1 绪论1", "11") +                          // contents entry
                             "<w:tbl><w:tr><w:tc>" + para("0.001") + para("2 样本") + "</w:tc></w:tr></w:tbl>" +
                             para("第一章：引言部分。主要用于介绍背景知识。") +  // numbered sentence
                             para("1.2 方法");                                  // the one unstyled heading
    const std::string path = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", styles}});
    EXPECT_EQ(check(path, Json::object()), (Issues{unstyled("疑似二级标题未套标题样式：「1.2 方法」", 2)}));
}

TEST(Check, MarginsThatCannotBeRead) {
    // The record for a template value that cannot be read. Its fix points at the template; an
    // unreadable value in the thesis, written out in the test, keeps the usual margin fix, since
    // there the thesis has to change.
    const auto note = [](const std::string& edge, const std::string& v) {
        return DiagnosisIssue{"低", "页边距", "页边距 " + edge + ": 模板值「" + v + "」无法读取，已跳过", "核对模板中的页边距设置"};
    };
    // Edges that can be read must stay silent: bottom is 1800.5 on both sides, so fractions are
    // accepted, and left is 1800 against "1800.0", so values are compared as numbers and not as
    // texts.
    const std::string body = para("正文") + page_margins("w:top=\"1440\" w:bottom=\"1800.5\" w:left=\"1800\" w:right=\"abc\"");
    // C's strtod would take all four of these as numbers; as a margin each is refused. The bad
    // edge is noted and the remaining edges are still checked, which is why the record for right
    // follows.
    for (const char* bad : {"NaN", "inf", "-12.5", "0x10"}) {
        const Json profile = Json::parse(std::string(R"({"page": {"top": ")") + bad + R"(", "bottom": "1800.5", "left": "1800.0", "right": "1800"}})");
        EXPECT_EQ(check_body(body, profile),
                  (Issues{note("top", bad),
                          {"低", "页边距", "页边距 right: 论文中的数值「abc」无法读取，已跳过", "按模板页边距调整"}}))
            << bad;
    }
}

TEST(Check, ProfileShapes) {
    const std::string styled = para("第一章 绪论", "Heading1", rpr("30"));
    struct Case {
        const char* name;
        std::string body;
        const char* profile;
        bool fails;
    };
    // Sections are judged when they are used: a null "headings" fails for a styled heading and
    // goes unnoticed when the thesis has none. An empty text for a level and a 0 for the body
    // count as nothing asked, while a null "page" and an empty list for "tables" are refused.
    const std::vector<Case> cases = {
        {"headings null, consulted", styled, R"({"headings": null})", true},
        {"headings null, not consulted", para("第一章 绪论"), R"({"headings": null})", false},
        {"headings a list", styled, R"({"headings": [1]})", true},
        {"heading entry a text", styled, R"({"headings": {"1": "黑体"}})", true},
        {"heading entry empty", styled, R"({"headings": {"1": ""}})", false},
        {"body a text", para("正文"), R"({"body": "宋体"})", true},
        {"body zero", para("正文"), R"({"body": 0})", false},
        {"page null", para("正文"), R"({"page": null})", true},
        {"tables a list", para("正文"), R"({"tables": []})", true},
        {"not an object", para("正文"), R"([1, 2])", true},
    };
    for (const auto& c : cases) {
        // Parsed outside the macros, so that an error from parsing can never pass for the refusal
        // expected of check.
        const Json p = Json::parse(c.profile);
        if (c.fails)
            EXPECT_THROW(check_body(c.body, p), Error) << c.name;
        else
            EXPECT_NO_THROW(check_body(c.body, p)) << c.name;
    }
}

TEST(Check, UnreadableThesis) {
    TempDir dir;
    EXPECT_THROW(check(dir.file("missing.docx"), Json::object()), Error);
    const std::string bad_xml = dir.file("x.docx");
    // A valid package without word/document.xml. The three cases fail at different stages: no file
    // to open, no main part inside the package, and a main part that is not well-formed because
    // w:t is never closed. bad_xml is just a path until make_docx writes to it below.
    write_package(dir.file("y.docx"), {{"word/other.xml", "<a/>"}});
    EXPECT_THROW(check(dir.file("y.docx"), Json::object()), Error);
    EXPECT_THROW(check(make_docx(bad_xml, "<w:p><w:r><w:t>unclosed</w:r></w:p>"), Json::object()), Error);
}

TEST(Check, LevelNames) {
    // Levels 1 to 3 have names of their own, and everything else falls back to plain 标题. That is
    // why the message for a level 4 heading reads 「疑似标题」 without a number.
    EXPECT_EQ(_lvl_name(1), "一级标题");
    EXPECT_EQ(_lvl_name(3), "三级标题");
    EXPECT_EQ(_lvl_name(4), "标题");
    EXPECT_EQ(_lvl_name(0), "标题");
}
