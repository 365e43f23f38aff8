// Small templates that each once misled the profile, with the key each must give: indents counted
// in the paragraph's own characters, comment faces and the clause an attribute stands in,
// abstract titles however they are spelled, the first chapter where the thesis begins, heading
// levels stated whole, instruction lines wholly in colour, which are no sample of anything, and
// each level's style: a used one before an unused one.
#include "tests/format_profile/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_profile;
using namespace vlm::test::profile;

namespace {

// 五号 by default; chapter and section titles in heading 1 and 2, neither bold.
std::string fault_styles() {
    return styles_part(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>" +
        style("1", "heading 1", "<w:sz w:val=\"32\"/>", "<w:jc w:val=\"center\"/>") +
        style("2", "heading 2", "<w:sz w:val=\"28\"/>") +
        style("zy", "摘要标题", "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>", "<w:jc w:val=\"center\"/>") +
        // A school's own chapter style, and two level-3 styles no paragraph uses: Word's and the
        // school's own, based on it.
        style("zhang", "1-章", "<w:rFonts w:eastAsia=\"宋体\"/><w:b/><w:sz w:val=\"36\"/>",
              "<w:outlineLvl w:val=\"0\"/><w:jc w:val=\"center\"/>") +
        style("3", "heading 3", "<w:sz w:val=\"24\"/>") +
        "<w:style w:type=\"paragraph\" w:styleId=\"xy3\"><w:name w:val=\"西邮三级标题\"/>"
        "<w:basedOn w:val=\"3\"/><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr></w:style>");
}

std::string face(const std::string& name) { return "<w:rFonts w:ascii=\"" + name + "\" w:eastAsia=\"" + name + "\"/>"; }

// Chapter and section titles set in `h1_face` and 黑体, each followed by body text.
std::string chapters(const std::string& h1_face, const std::string& body_ppr = "", const std::string& body_rpr = "") {
    return para("第一章 绪论", "1", face(h1_face)) + para("研究的目的。", "", body_rpr, body_ppr) +
           para("1.1 背景", "2", face("黑体")) + para("研究的背景。", "", body_rpr, body_ppr) +
           para("第二章 方法", "1", face(h1_face)) + para("研究的方法。", "", body_rpr, body_ppr);
}

// A page section's margins, left and right as given.
std::string section(const std::string& side) {
    return "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"" + side + "\" w:right=\"" + side +
           "\"/></w:sectPr>";
}

// The school's rules as numbered heads in the body style, 黑体 三号, with 小四 text in a section of
// their own, then the sample thesis in heading 1 from 「引 言」, 五号, in a section of its own.
std::string rules_then_sample() {
    const std::string head = "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>", small4 = "<w:sz w:val=\"24\"/>";
    return para("一、毕业论文（设计）组成", "", head) + para("毕业论文由封面、摘要、正文等部分组成。", "", small4) +
           para("二、毕业论文（设计）格式", "", head) + para("正文用小四号宋体，行距为固定值。", "", small4) +
           para("页边距上下各2.5厘米。", "", small4) + para("三、打印要求", "", head) +
           para("论文用A4纸双面打印。", "", small4) + "<w:p><w:pPr>" + section("1000") + "</w:pPr></w:p>" +
           para("引\u3000言", "1") + para("本文研究论文的格式。") + chapters("黑体") + section("1800");
}

// Chapter titles with no typed number in the school's chapter style.
std::string school_chapters() {
    return para("绪论", "zhang") + para("研究的目的。") + para("1.1 背景", "2") + para("研究的背景。") +
           para("研究方法", "zhang") + para("研究的方法。");
}

}  // namespace

TEST(TemplateFaults, EachSmallTemplateGivesItsKey) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> comments;
        std::vector<std::string> path;
        std::string want;
    };
    const std::string first420 = "<w:ind w:firstLine=\"420\"/>";
    const std::string red = "<w:color w:val=\"FF0000\"/>";
    const std::vector<Case> cases = {
        // Indents count characters of the paragraph's own size, to the nearest half.
        {"420 twips of 五号 body text are 2 characters", chapters("黑体", first420), {}, {"levels", "body"},
         R"({"sz": 21, "indent_type": "first", "indent_chars": 2})"},
        {"480 twips of 小四 body text are 2 characters too",
         chapters("黑体", "<w:ind w:firstLine=\"480\"/>", "<w:sz w:val=\"24\"/>"), {}, {"levels", "body"},
         R"({"sz": 24, "indent_type": "first", "indent_chars": 2})"},
        {"an abstract indented 1.77 characters is indented 2",
         para("摘要", "zy") + para("本文研究了格式。", "", "<w:sz w:val=\"24\"/>",
                                   "<w:ind w:firstLineChars=\"177\" w:firstLine=\"426\"/>") + chapters("黑体"),
         {}, {"spec", "cats", "abstract"}, R"({"sz": 24, "indent_type": "first", "indent_chars": 2})"},
        // A 标宋 face is no 宋体, and is named as the template's headings name it.
        {"小标宋 of a comment is the 方正小标宋简体 the chapter titles are set in", chapters("方正小标宋简体"),
         {"一级标题：小标宋体三号，居中"}, {"levels", "1", "zh_font"}, R"("方正小标宋简体")"},
        // Two faces in one phrase allow either; the profile states the one the headings use.
        {"标宋（或黑体）, chapter titles in 黑体", chapters("黑体"), {"一级标题：标宋（或黑体）三号，居中"},
         {"levels", "1"},
         R"({"zh_font": "黑体", "sz": 32, "bold": false, "align": "center", "zh_font_also": ["方正小标宋"], "size": "三号"})"},
        {"标宋黑体, chapter titles in 方正小标宋简体", chapters("方正小标宋简体"), {"一级标题：标宋黑体三号"},
         {"spec", "h1"}, R"({"zh_font": "方正小标宋简体", "zh_font_also": ["黑体"], "size": "三号", "sz": 32})"},
        {"黑体 or 宋体 for chapter titles in 宋体", chapters("宋体"), {"一级标题：黑体或宋体三号"},
         {"headingStyles", "1", "font"}, R"("宋体")"},
        // An attribute belongs to the clause it stands in.
        {"bold section titles make no bold chapter titles", chapters("黑体"),
         {"第一级标题：黑体三号，居中；第二级标题：黑体四号，加粗"}, {"levels", "1", "bold"}, "false"},
        {"bold section titles named by their number alone", chapters("黑体"), {"一级标题黑体三号，二级黑体四号加粗"},
         {"levels", "2", "bold"}, "true"},
        // Abstract titles in other spellings.
        {"中文摘要", para("中文摘要", "zy") + para("本文研究了格式。") + chapters("黑体"), {},
         {"spec", "abstract_title"}, R"({"zh_font": "黑体", "sz": 32, "align": "center"})"},
        {"摘□□要", para("摘□□要", "zy") + para("本文研究了格式。") + chapters("黑体"), {},
         {"spec", "abstract_title"}, R"({"zh_font": "黑体", "sz": 32, "align": "center"})"},
        {"摘　　要", para("摘\u3000\u3000要", "zy") + para("本文研究了格式。") + chapters("黑体"), {},
         {"spec", "abstract"}, R"({"sz": 21})"},
        // A template's instruction under a title is no sample of the text that follows it.
        {"an instruction in parentheses under the abstract title",
         para("摘□□要", "zy") + para("（“摘要”之间空两格，采用三号字、黑体、居中）", "", "", "<w:jc w:val=\"center\"/>") +
             para("本文研究了格式。") + chapters("黑体"),
         {}, {"spec", "abstract"}, R"({"sz": 21})"},
        // The first chapter is where the thesis begins: chapter titles of 三号 are the level's only samples.
        {"a numbered list line in the English abstract",
         para("Abstract", "zy") + para("This thesis studies formats.") + para("1. Because of formats") +
             para("Key words: format") + chapters("黑体"),
         {}, {"levels", "1", "sz"}, "32"},
        {"a typed contents page with its page numbers glued on",
         para("目录", "zy") + para("第一章 绪论1") + para("1.1 背景1") + para("参考文献9") + chapters("黑体"), {},
         {"levels", "1", "sz"}, "32"},
        {"a reference section of level 2 before the chapters",
         para("参考文献", "2") + para("[1] 作者. 题名[M]. 北京: 出版社, 2020.") + chapters("黑体"), {},
         {"levels", "1", "sz"}, "32"},
        {"the school's regulations bundled before the sample thesis",
         para("第一章 总则") + para("第一条 为规范学位论文的格式，制定本规定。") + para("第二章 格式") +
             para("第二条 论文用A4纸打印。") + chapters("黑体"),
         {}, {"levels", "1", "sz"}, "32"},
        // A level is stated whole: plain and flush left are requirements too.
        {"plain section titles set flush left", chapters("黑体"), {}, {"levels", "2"},
         R"({"zh_font": "黑体", "sz": 28, "bold": false, "align": "left"})"},
        // A note under a title, in a smaller size than the text it explains, is no sample of that text.
        {"a 五号 note above the abstract's 小四 text",
         para("摘要", "zy") + para("摘要正文用小四号宋体，每段首行缩进两字。") +
             para("本文研究了格式。", "", "<w:sz w:val=\"24\"/>") + chapters("黑体"),
         {}, {"spec", "abstract", "sz"}, "24"},
        // A line wholly in the instructions' colour is no sample, whatever its style; a title with
        // a red remark beside it is one.
        {"a red instruction line in the chapter titles' style",
         chapters("黑体") + para("（各章标题均用黑体三号居中）", "1", red + "<w:sz w:val=\"24\"/>"), {},
         {"levels", "1", "sz"}, "32"},
        {"a chapter title with a red remark run",
         "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"36\"/></w:rPr><w:t>第一章 绪论</w:t></w:r>"
         "<w:r><w:rPr>" + red + "<w:sz w:val=\"36\"/></w:rPr><w:t>（黑体小二）</w:t></w:r></w:p>" +
             para("研究的目的。") + para("1.1 背景", "2", face("黑体")) + para("研究的背景。"),
         {}, {"levels", "1", "sz"}, "36"},
        {"a red instruction naming the abstract title",
         para("摘要（三号黑体）", "", red) + para("摘要", "zy") + para("本文研究了格式。") + chapters("黑体"), {},
         {"spec", "cats", "abstract_title"}, R"({"zh_font": "黑体", "sz": 32, "align": "center"})"},
        {"Abstract in any case", para("AbStRaCt", "zy") + para("This thesis studies formats.") + chapters("黑体"), {},
         {"spec", "cats", "en_abstract_title"}, R"({"zh_font": "黑体", "sz": 32, "align": "center"})"},
        // The thesis begins at the first chapter title in a heading style that heads body text,
        // whatever a rules text before it numbers.
        {"a bundled rules text before the sample thesis: the sample's margins", rules_then_sample(), {}, {"page"},
         R"({"top": "1440", "bottom": "1440", "left": "1800", "right": "1800"})"},
        {"a bundled rules text before the sample thesis: the sample's body", rules_then_sample(), {},
         {"levels", "body"}, R"({"sz": 21})"},
        // A style the chapter titles use is the level's style, before one no paragraph uses; and
        // of two no paragraph uses, the school's own.
        {"a used school chapter style beside an unused heading 1", school_chapters(), {}, {"headingStyles", "1", "styleId"},
         R"("zhang")"},
        {"the school chapter style's values at level 1", school_chapters(), {}, {"levels", "1"},
         R"({"zh_font": "宋体", "sz": 36, "bold": true, "align": "center"})"},
        {"two unused level-3 styles", chapters("黑体"), {}, {"headingStyles", "3", "styleId"}, R"("xy3")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        test::Parts parts{{"word/styles.xml", fault_styles()}};
        if (!c.comments.empty()) parts.push_back({"word/comments.xml", comments_part(c.comments)});
        const Json prof = extract(test::make_docx(tmp.file("t.docx"), c.body, parts));
        EXPECT_EQ(one_line(at(prof, c.path)), c.want);
    }
}

// The Chinese abstract's list, typed with a full-width point or numbered by Word, opens no chapter:
// the margins and the body text the profile states are those of the chapters, in a section of
// their own after the abstract's.
TEST(TemplateFaults, AbstractListLinesOpenNoChapter) {
    const std::string small4 = "<w:sz w:val=\"24\"/>";
    const std::string by_word = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
    const std::string body = para("摘要", "zy") + para("本文的主要工作如下：", "", small4) +
                             para("1．研究了格式的检查", "", small4) + para("2．研究了格式的修正", "", small4) +
                             para("研究了模板的读取", "", small4, by_word) + para("研究了报告的写出", "", small4, by_word) +
                             para("关键词：格式；模板") + "<w:p><w:pPr>" + section("1000") + "</w:pPr></w:p>" +
                             chapters("黑体") + section("1800");
    const std::string numbering =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:numbering ") + test::W_NS_DECL +
        "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
        "<w:lvlText w:val=\"%1．\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
        "</w:numbering>";
    test::TempDir tmp;
    const Json prof = extract(test::make_docx(tmp.file("t.docx"), body,
                                              {{"word/styles.xml", fault_styles()}, {"word/numbering.xml", numbering}}));
    EXPECT_EQ(one_line(prof["page"]), R"({"top": "1440", "bottom": "1440", "left": "1800", "right": "1800"})");
    EXPECT_EQ(one_line(prof["levels"]["body"]), R"({"sz": 21})");
}
