// Assembly of the template profile from a template's styles, body, tables and comments.
#include "tests/format_profile/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_profile;
using namespace vlm::test::profile;

namespace {

// Builds a table of one row and one cell. With an empty argument the w:tblBorders element is left
// out altogether, which is how the tests state a table that names no borders of its own.
std::string table(const std::string& borders) {
    return "<w:tbl><w:tblPr>" + (borders.empty() ? "" : "<w:tblBorders>" + borders + "</w:tblBorders>") +
           "</w:tblPr><w:tr><w:tc><w:p><w:r><w:t>格</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
}

// The width is fixed at 4, so only the border's name and its value differ between the cases that
// judge a table.
std::string edge(const std::string& name, const std::string& val) {
    return "<w:" + name + " w:val=\"" + val + "\" w:sz=\"4\"/>";
}

}  // namespace

// The whole dump is compared, so this pins the key order, the indentation and the kind of empty
// value each key has. Levels without a spec are empty objects, while spec entries and the body
// without one are null. A reader of the profile can thus rely on every key being there.
TEST(Extract, EmptyPackageGivesEveryKeyWithItsEmptyValue) {
    test::TempDir tmp;
    // The file name is not ASCII on purpose: source must hold it unescaped and without the
    // temporary directory in front.
    const std::string path = test::make_docx(tmp.file("空模板.docx"), "<w:p/>");
    const std::string want = R"({
  "source": "空模板.docx",
  "headings": {},
  "headingStyles": {},
  "body": null,
  "levels": {
    "1": {},
    "2": {},
    "3": {},
    "body": {}
  },
  "page": {},
  "tables": {
    "threeLine": null,
    "note": "模板未检测到表格样例"
  },
  "refExample": [],
  "spec": {
    "authoritative_source": "comments",
    "comment_count": 0,
    "note": "以下规范来自模板批注（用户明确要求以批注写明的要求为准），已覆盖并优先于样式定义中的同名项。",
    "page": null,
    "cats": {},
    "h1": null,
    "h2": null,
    "h3": null,
    "body": null,
    "abstract": null,
    "abstract_title": null,
    "keywords": null,
    "toc": null,
    "reference": null,
    "reference_heading": null,
    "figure": null,
    "table": null,
    "footnote": null,
    "title": null,
    "conclusion": null,
    "ack": null,
    "ack_title": null,
    "appendix": null,
    "appendix_title": null,
    "en_abstract": null,
    "en_keywords": null
  },
  "comment_count": 0
})";
    EXPECT_EQ(json::dump(extract(path)), want);
}

// The five inputs fail in different ways: no file, a file that is no zip archive, a package
// without a main document, a styles part that is not well formed, and a directory. All must
// surface as the one error type, so a caller needs a single catch.
TEST(Extract, UnreadableTemplateRaises) {
    test::TempDir tmp;
    const std::string not_zip = tmp.file("x.docx");
    {
        std::FILE* f = std::fopen(not_zip.c_str(), "wb");
        std::fputs("not a zip", f);
        // The file must be closed before extract opens it, or the buffered text might not have
        // reached the disk.
        std::fclose(f);
    }
    const std::string no_document = test::write_package(tmp.file("y.docx"), {{"word/styles.xml", styles_part("")}});
    // The main document is well formed here, so the broken styles part alone has to make extract
    // throw; it is not treated as if it were absent.
    const std::string bad_styles =
        test::make_docx(tmp.file("z.docx"), "<w:p/>", {{"word/styles.xml", "<w:styles"}});
    for (const std::string& p : {tmp.file("missing.docx"), not_zip, no_document, bad_styles, tmp.path()}) {
        SCOPED_TRACE(p);
        EXPECT_THROW(extract(p), vlm::Error);
    }
}

TEST(Extract, HeadingAndBodyStylesFromDefinitions) {
    struct Case {
        const char* what;
        std::string styles;
        std::vector<std::string> heading_keys;
        // Runs parallel to heading_keys and is read with the same index, so both lists need the
        // same length. The keys stand in the order in which each level was first met.
        std::vector<std::string> heading_ids;  // per key
        Json body_id;                          // null when no body style
    };
    // In the first case "Normal Table" comes after "Normal" and takes the body, so a1 replaces a.
    // In the second, the id Heading1 gives level 1 although its name says 2, and heading1 then
    // replaces it. Names for levels 4 and 0 give no entry, since headings are kept for levels 1 to
    // 3.
    const std::vector<Case> cases = {
        {"later body styles replace earlier ones; a style named for its level under any id is a heading",
         style("a", "Normal") + style("1", "heading 1") + style("Heading2", "heading 2") +
             style("a0", "Default Paragraph Font") + style("a1", "Normal Table"),
         {"1", "2"}, {"1", "Heading2"}, "a1"},
        {"the id is searched before the name",
         style("Heading1", "标题 2") + style("x4", "标题 4") + style("x0", "标题 0") + style("heading1", "heading 1"),
         {"1"}, {"heading1"}, nullptr},
        {"a later style of a level replaces the earlier, its key keeps its place",
         style("Heading2", "heading 2") + style("Heading1", "heading 1") + style("my1", "标题 1"),
         {"2", "1"}, {"Heading2", "my1"}, nullptr},
        {"a heading style can be the body style too", style("zt1", "正文标题 1"), {"1"}, {"zt1"}, "zt1"},
        {"full-width digit and ideographic space", style("cn", "标题\u3000２"), {"2"}, {"cn"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        const std::string path =
            test::make_docx(tmp.file("t.docx"), "<w:p/>", {{"word/styles.xml", styles_part(c.styles)}});
        // The document body is a single empty paragraph, so these headings come from the style
        // definitions alone and not from any use of the styles.
        const Json prof = extract(path);
        EXPECT_EQ(keys(prof["headings"]), c.heading_keys);
        for (std::size_t i = 0; i < c.heading_keys.size(); ++i)
            EXPECT_EQ(prof["headings"][c.heading_keys[i]]["styleId"], c.heading_ids[i]);
        // Reading through json::get lets a profile whose body is null compare equal to an expected
        // null id.
        EXPECT_EQ(json::get(prof["body"], "styleId"), c.body_id);
    }
}

TEST(Extract, StyleSummaryAndBodyLevel) {
    test::TempDir tmp;
    // Normal states its indent both in characters and in twips. The character count wins: 200
    // hundredths give indent_chars 2. Its line value of 360 has the auto rule and stays 360,
    // whereas the heading's exact 400 is twips and becomes 20 pt.
    const std::string styles = styles_part(
        style("Normal", "Normal", R"(<w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:eastAsia="宋体"/><w:sz w:val="24"/>)",
              R"(<w:spacing w:line="360" w:lineRule="auto"/><w:ind w:firstLineChars="200" w:firstLine="480"/>)") +
        style("Heading1", "heading 1", R"(<w:rFonts w:ascii="Arial"/><w:b/><w:sz w:val="32"/>)",
              R"(<w:spacing w:line="400" w:lineRule="exact"/><w:jc w:val="center"/>)"));
    const std::string body = para("第一章 绪论", "Heading1") + para("正文内容", "Normal");
    const std::string path = test::make_docx(tmp.file("t.docx"), body, {{"word/styles.xml", styles}});
    const Json prof = extract(path);

    // Raw style values first, then the level keys the summary lacks.
    EXPECT_EQ(one_line(prof["body"]),
              R"({"styleId": "Normal", "name": "Normal", "font": "宋体", "size": "24", "firstLineChars": "200", )"
              R"("line": "360", "zh_font": "宋体", "en_font": "Times New Roman", "sz": 24, "indent_type": "first", )"
              R"("indent_chars": 2, "line_rule": "auto", "line_val": 360})");
    // The level has the converted keys only. The raw ones, such as font, size and line, remain in
    // the summary, where they stand beside their converted forms.
    EXPECT_EQ(one_line(prof["levels"]["body"]),
              R"({"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24, "indent_type": "first", )"
              R"("indent_chars": 2, "line_rule": "auto", "line_val": 360})");
    // line_rule, line_val and bold reach the heading summary; its size and font stay text.
    const Json& h1 = prof["headings"]["1"];
    EXPECT_EQ(h1["size"], "32");
    EXPECT_EQ(h1["font"], "Arial");
    EXPECT_EQ(h1["line"], "400");
    EXPECT_EQ(h1["line_rule"], "exact");
    // The exact line of 400 twips divided by 20; the raw text "400" is kept beside it under line.
    EXPECT_EQ(h1["line_val"], 20);
    EXPECT_EQ(h1["bold"], true);
    EXPECT_EQ(h1["align"], "center");
    // This entry belongs to the style chosen by its use in the numbered headings, so it is checked
    // apart from the summary built from the definitions.
    EXPECT_EQ(prof["headingStyles"]["1"]["line_val"], 20);
    // Levels 2 and 3 keep their keys although the template defines no style for them.
    EXPECT_EQ(keys(prof["levels"]), (std::vector<std::string>{"1", "2", "3", "body"}));
}

// The same styles and body are extracted twice, and only the theme part differs. Each difference
// between the two rows of expectations therefore comes from resolving the theme attributes.
TEST(Extract, FontsNamedThroughTheTheme) {
    // As Word saves a template: the defaults name the theme's body fonts, heading 1 its heading
    // fonts over a Normal that names none; the abstract's body run names only Latin fonts. The
    // defaults' Latin theme font is Word's, not the school's: no level states it.
    const std::string styles = styles_part(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:eastAsiaTheme=\"minorEastAsia\" "
        "w:hAnsiTheme=\"minorHAnsi\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
        "<w:rPr><w:sz w:val=\"24\"/></w:rPr></w:style>" +
        style("1", "heading 1",
              R"(<w:rFonts w:asciiTheme="majorHAnsi" w:eastAsiaTheme="majorEastAsia" w:hAnsiTheme="majorHAnsi"/>)"
              R"(<w:sz w:val="32"/>)"));
    const std::string latin = R"(<w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman"/>)";
    // The abstract is found by its title paragraph and the paragraph after it, without a comment
    // or a style. That second paragraph alone carries the Latin fonts as direct run formatting.
    const std::string body = para("摘要") + para("本文研究……", "", latin) + para("第一章 绪论", "1") +
                             para("正文内容。") + para("又一段正文。");
    struct Case {
        const char* what;
        bool theme;
        // The heading font is compared as plain text, where an empty string means no font. The
        // other columns hold one-line JSON, so their strings carry quotes and an absent key reads
        // as null.
        const char *heading_font, *level_font, *level_latin, *body_font, *abstract_font;
    };
    const Case cases[] = {
        // the theme's a:ea is empty: its Hans script fonts, 黑体 for headings and 宋体 for the body
        {"with the theme", true, "黑体", "\"黑体\"", "\"Cambria\"", "\"宋体\"", "\"宋体\""},
        // without one the theme attributes name nothing, and a Latin font stands for the Chinese
        {"without a theme part", false, "", "null", "null", "null", "\"Times New Roman\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        test::Parts parts{{"word/styles.xml", styles}};
        if (c.theme) parts.emplace_back("word/theme/theme1.xml", test::theme_xml());
        const Json prof = extract(test::make_docx(tmp.file("t.docx"), body, parts));
        EXPECT_EQ(prof["headings"]["1"]["font"], c.heading_font);
        EXPECT_EQ(prof["headingStyles"]["1"]["font"], c.heading_font);
        EXPECT_EQ(one_line(json::get(prof["levels"]["1"], "zh_font")), c.level_font);
        // Heading 1 names the theme's Latin font in its own style, so its level states Cambria.
        // The body has such a font from the document defaults only, which is why its en_font is
        // expected to be null in both cases.
        EXPECT_EQ(one_line(json::get(prof["levels"]["1"], "en_font")), c.level_latin);
        EXPECT_EQ(one_line(json::get(prof["levels"]["body"], "zh_font")), c.body_font);
        EXPECT_EQ(json::get(prof["levels"]["body"], "en_font"), nullptr);
        EXPECT_EQ(one_line(json::get(prof["levels"]["abstract"], "zh_font")), c.abstract_font);
        // This font is written on the run itself, so it does not depend on the theme part.
        EXPECT_EQ(json::get(prof["levels"]["abstract"], "en_font"), "Times New Roman");
    }
}

// The style says size 32 and the comment says 小三, which is 15 pt or 30 half-points. The comment's
// values must win in headingStyles and levels, while the raw values of the style survive in the
// headings summary.
TEST(Extract, LevelCommentWinsOverHeadingStyle) {
    test::TempDir tmp;
    const std::string styles =
        styles_part(style("Normal", "Normal") + style("Heading1", "heading 1", R"(<w:sz w:val="32"/>)"));
    const std::string body = para("第一章 绪论", "Heading1") + para("第二章 方法", "Heading1") + para("内容");
    const std::string path = test::make_docx(
        tmp.file("t.docx"), body,
        {{"word/styles.xml", styles}, {"word/comments.xml", comments_part({"一级标题：黑体小三，大纲级别1级"})}});
    const Json prof = extract(path);
    // The expected xml is the style's definition as stored. The comment is laid over the fields of
    // the entry, not over this definition, which still says 32.
    const std::string xml = docxutils::style_xml(path, "Heading1");

    // Keys the entry already had, such as font and size, take the comment's value but keep their
    // place; new keys follow after them. The two flags record that the formatting and the outline
    // level came from a comment. Bold and align are present although the comment names neither.
    const Json want_entry = {{"level", 1},        {"styleId", "Heading1"}, {"name", "heading 1"},
                             {"font", "黑体"},    {"size", "小三"},        {"xml", xml},
                             {"from_comment", true}, {"outline_level", 1},  {"outline_from_comment", true},
                             {"sz", 30},          {"bold", false},          {"align", "left"},
                             {"zh_font", "黑体"}};
    EXPECT_EQ(one_line(prof["headingStyles"]["1"]), one_line(want_entry));
    EXPECT_EQ(one_line(prof["levels"]["1"]), R"({"sz": 30, "bold": false, "align": "left", "zh_font": "黑体", "size": "小三", "outline_level": 1})");
    // Unlike in headingStyles, the comment only adds keys the summary lacks. Font stays empty and
    // size stays "32" here, while sz beside them is already the comment's 30.
    EXPECT_EQ(one_line(prof["headings"]["1"]),
              R"({"styleId": "Heading1", "name": "heading 1", "font": "", "size": "32", "firstLineChars": "", )"
              R"("line": "", "sz": 30, "bold": false, "align": "left", "zh_font": "黑体", "outline_level": 1})");
    // The comment category stands beside the level, in levels and in the `spec` block alike.
    EXPECT_EQ(keys(prof["levels"]), (std::vector<std::string>{"1", "2", "3", "body", "h1"}));
    EXPECT_EQ(prof["levels"]["h1"], prof["spec"]["h1"]);
    EXPECT_EQ(prof["levels"]["h1"], prof["spec"]["cats"]["h1"]);
    // Both counts, at the top and inside spec, must agree on the single comment.
    EXPECT_EQ(prof["comment_count"], 1);
    EXPECT_EQ(prof["spec"]["comment_count"], 1);
}

// One comment addresses a level for which the body has no heading, and the other gives level 1 an
// outline level and nothing else.
TEST(Extract, CommentsWithoutAChosenHeadingStyle) {
    test::TempDir tmp;
    const std::string styles = styles_part(style("Heading1", "heading 1", R"(<w:sz w:val="32"/>)"));
    const std::string body = para("第一章 绪论", "Heading1") + para("内容");
    const std::string path = test::make_docx(
        tmp.file("t.docx"), body,
        {{"word/styles.xml", styles},
         {"word/comments.xml", comments_part({"二级标题：宋体四号，加粗", "章标题：大纲级别正文文本"})}});
    const Json prof = extract(path);
    // Level 2 has no heading style: the comment reaches levels only.
    EXPECT_EQ(keys(prof["headingStyles"]), (std::vector<std::string>{"1"}));
    // 四号 is 14 pt, hence sz 28. The size is kept under both its Chinese name and its number.
    EXPECT_EQ(one_line(prof["levels"]["2"]), R"({"zh_font": "宋体", "size": "四号", "sz": 28, "bold": true})");
    // Outline level 0 (body text) is a value: it is laid over and marked.
    const Json& e1 = prof["headingStyles"]["1"];
    // A test for truth instead of presence would drop this zero and lose the comment's request.
    EXPECT_EQ(e1["outline_level"], 0);
    EXPECT_EQ(e1["outline_from_comment"], true);
    // The from_comment flag is tied to formatting such as font or size. A comment that gives only
    // an outline level sets only the outline flag and leaves the style's size as it was.
    EXPECT_FALSE(e1.contains("from_comment"));
    EXPECT_EQ(e1["size"], "32");
    EXPECT_EQ(prof["levels"]["1"]["outline_level"], 0);
}

TEST(Extract, FirstTableJudgement) {
    struct Case {
        std::string body;
        // Three outcomes are possible: true, false, and null when the document has no table to
        // judge.
        Json three_line;
        const char* note;
    };
    const char* three = "模板首表判定为三线表";
    const char* vertical = "模板首表含竖线/左右边线（非标准三线表）";
    // A three-line table needs a visible top and bottom and no left, right or inner vertical line;
    // inner horizontal lines are allowed. A border set to nil counts as no line, and so does none,
    // so the third case fails for want of a top and bottom although it shares the note about
    // vertical lines. In the sixth case the first table names no borders and decides the result,
    // even though the second would pass.
    const std::vector<Case> cases = {
        {table(edge("top", "single") + edge("bottom", "single") + edge("insideH", "single")), true, three},
        {table(edge("top", "single") + edge("bottom", "single") + edge("insideH", "single") + edge("insideV", "single")),
         false, vertical},
        {table(edge("top", "none") + edge("bottom", "none")), false, vertical},
        {table(edge("top", "single") + edge("left", "nil") + edge("bottom", "single") + edge("right", "nil") +
               edge("insideV", "nil")),
         true, three},
        {table(edge("top", "single") + edge("bottom", "double") + edge("left", "single")), false, vertical},
        {table("") + table(edge("top", "single") + edge("bottom", "single")), false, vertical},
        {"<w:p/>", nullptr, "模板未检测到表格样例"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        test::TempDir tmp;
        const Json prof = extract(test::make_docx(tmp.file("t.docx"), cases[i].body));
        EXPECT_EQ(one_line(prof["tables"]), one_line(Json{{"threeLine", cases[i].three_line}, {"note", cases[i].note}}));
    }
}

TEST(Extract, ReferenceExamples) {
    // Writes one paragraph per number, with both ends included. The prefix goes before the
    // bracket, so a case can ask for leading white space.
    auto entries = [](int from, int to, const std::string& prefix = "") {
        std::string s;
        for (int i = from; i <= to; ++i) s += para(prefix + "[" + std::to_string(i) + "] 作者. 题名" + std::to_string(i));
        return s;
    };
    // Builds the expected list in the same wording as entries but without its prefix, so a match
    // also proves that the lines were trimmed. The two texts have to be changed together.
    auto samples = [](int from, int to) {
        Json out = Json::array();
        for (int i = from; i <= to; ++i) out.push_back("[" + std::to_string(i) + "] 作者. 题名" + std::to_string(i));
        return out;
    };
    // The count is tuned to the window of sixty paragraphs. With the heading at position 0, the
    // filler takes 1 to 57 and one more paragraph takes 58, so [1] lands on 59, the last position
    // seen, and [2] on 60, just outside.
    std::string filler;
    for (int i = 0; i < 57; ++i) filler += para("正文");
    struct Case {
        const char* what;
        std::string body;
        Json want;
    };
    // In the contents case the line at position 0 opens the window and the true heading at 58 does
    // not open it again, so only [1] at 59 is found. In the trimming case a plain "1.", full-width
    // brackets and a letter in brackets are all passed over.
    const std::vector<Case> cases = {
        {"at most eight", para("前言") + para("参考文献") + entries(1, 12), samples(1, 8)},
        {"lines are trimmed; other numbering is no sample",
         para("参考文献") + para("1. 作者. 题名") + para("［1］ 作者") + entries(1, 2) + entries(3, 3, "\u3000 ") +
             para("[x] 作者"),
         samples(1, 3)},
        // The heading and the 59 paragraphs after it: the 59th after it is seen, the 60th is not.
        {"window of sixty paragraphs", para("参考文献") + filler + para("正文") + entries(1, 2), samples(1, 1)},
        {"a contents line opens the window first", para("参考文献 12") + filler + para("参考文献") + entries(1, 3),
         samples(1, 1)},
        {"a paragraph holding line separators gives several lines",
         para("参考文献") + para("[1] 作者. 题名1\u2028[2] 作者. 题名2\u2029 [3] 作者. 题名3"), samples(1, 3)},
        {"no reference heading", entries(1, 3), Json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        const Json prof = extract(test::make_docx(tmp.file("t.docx"), c.body));
        EXPECT_EQ(one_line(prof["refExample"]), one_line(c.want));
    }
}

TEST(Extract, MarginsOfTheFirstSectionAndStructuralSpecs) {
    test::TempDir tmp;
    // A section's properties sit in its last paragraph, and those of the final section at the end
    // of the body. The second w:pgMar holds only ones, so taking the wrong section would show at
    // once.
    const std::string body =
        para("摘要", "", "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>") + para("本文研究论文格式的自动检查方法。", "", "<w:sz w:val=\"24\"/>") +
        "<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"1701\" w:right=\"1417\" w:bottom=\"1440\" w:left=\"1800\" "
        "w:gutter=\"0\"/></w:sectPr></w:pPr></w:p>"
        "<w:sectPr><w:pgMar w:top=\"1\" w:bottom=\"1\" w:left=\"1\" w:right=\"1\"/></w:sectPr>";
    const Json prof = extract(test::make_docx(tmp.file("t.docx"), body));
    // The margins stay text in twips, as written: 1701 is 3 cm. Their order is fixed by the
    // profile and differs from the order of the attributes above.
    EXPECT_EQ(one_line(prof["page"]), R"({"top": "1701", "bottom": "1440", "left": "1800", "right": "1417", "gutter": "0"})");
    // Structural specs from template paragraphs reach cats, the named spec keys and levels.
    EXPECT_EQ(one_line(prof["spec"]["cats"]), R"({"abstract_title": {"zh_font": "黑体", "sz": 32}, "abstract": {"sz": 24}})");
    EXPECT_EQ(prof["spec"]["abstract_title"], prof["spec"]["cats"]["abstract_title"]);
    EXPECT_EQ(keys(prof["levels"]), (std::vector<std::string>{"1", "2", "3", "body", "abstract_title", "abstract"}));
    // Specs read from the template's paragraphs fill the same categories as comments do, but they
    // do not raise the comment count.
    EXPECT_EQ(prof["comment_count"], 0);
}

// Real templates have no fixed expected values here, so the test checks what must hold for each of
// them: the shape of the profile, its limits, and its agreement with the readers it is built on.
TEST(Extract, CorpusTemplates) {
    VLM_NEEDS_CORPUS();
    int seen = 0;
    const std::vector<std::string> ten = {"source", "headings", "headingStyles", "body", "levels",
                                          "page", "tables", "refExample", "spec", "comment_count"};
    for (const std::string& path : test::corpus_files()) {
        if (!text::ends_with(path, ".docx")) continue;
        SCOPED_TRACE(path);
        ++seen;
        const Json prof = extract(path);
        ASSERT_EQ(keys(prof), ten);
        EXPECT_EQ(prof["source"], path.substr(path.rfind('/') + 1));
        const std::vector<std::string> lv = keys(prof["levels"]);
        // The next check copies the first four keys, so a shorter list has to stop the test here.
        ASSERT_GE(lv.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(lv.begin(), lv.begin() + 4), (std::vector<std::string>{"1", "2", "3", "body"}));
        // The size does not vary with the template: a named entry without a spec is null instead
        // of missing, as in the empty profile.
        EXPECT_EQ(prof["spec"].size(), 26u);
        EXPECT_LE(prof["refExample"].size(), 8u);

        // The margins are those the template's chapters are set in, and heading summaries name
        // styles of their level.
        const docxutils::LoadedPackage pkg = docxutils::load(path);
        const docxutils::StyleMap styles = docxutils::load_styles(path);
        const docxutils::ParagraphRecords paras = docxutils::paragraphs(*pkg.root, &styles);
        // The margins are worked out again from the package and compared, so extract must use the
        // same choice of section as chapter_margins.
        EXPECT_EQ(prof["page"], docxutils::chapter_margins(*pkg.root, paras, &styles).to_json());
        for (const auto& [level, summary] : prof["headings"].items()) {
            const std::string sid = summary["styleId"].get<std::string>();
            ASSERT_TRUE(styles.get(sid)) << sid;
            // The level is derived again from the style's id and name and has to match the key the
            // summary is filed under.
            EXPECT_EQ(_style_level(sid, styles.get(sid)->name), std::stoi(level));
        }
        for (const auto& [level, entry] : prof["headingStyles"].items())
            EXPECT_EQ(entry["level"], std::stoi(level));
        // Every profile reads back as the same JSON and has a summary.
        EXPECT_EQ(json::parse(json::dump(prof)), prof);
        EXPECT_TRUE(text::starts_with(profile_summary_block(prof), "### 学校模板画像摘要"));
    }
    // Without this check a corpus holding no .docx file would pass with nothing tested.
    EXPECT_GT(seen, 0);
}
