// Small templates whose titles and comments once misled the profile, each with the key it must
// give: a comment's aside on headings in general, an abstract title that anchors a text box of
// instructions, and an instruction line that opens with a title's word.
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

// 五号 by default; chapter and section titles in heading 1 and 2, neither bold; abstract titles
// in a style of their own.
std::string title_styles() {
    return styles_part(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>" +
        style("1", "heading 1", "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>", "<w:jc w:val=\"center\"/>") +
        style("2", "heading 2", "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"28\"/>") +
        style("zy", "摘要标题", "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>", "<w:jc w:val=\"center\"/>"));
}

std::string sample_chapters() {
    return para("第一章 绪论", "1") + para("研究的目的。") + para("1.1 背景", "2") + para("研究的背景。") +
           para("第二章 方法", "1") + para("研究的方法。");
}

// A Chinese abstract closed by its keywords.
std::string zh_abstract() { return para("摘要", "zy") + para("本文研究了格式。") + para("关键词：格式；模板"); }

// A title paragraph whose first run anchors a text box of red instructions.
std::string anchoring(const std::string& title, const std::string& box) {
    return "<w:p><w:pPr><w:pStyle w:val=\"zy\"/></w:pPr><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:textbox><w:txbxContent><w:p><w:r>"
           "<w:rPr><w:color w:val=\"FF0000\"/></w:rPr><w:t>" +
           box + "</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r><w:r><w:t>" + title +
           "</w:t></w:r></w:p>";
}

}  // namespace

TEST(TemplateTitles, EachSmallTemplateGivesItsKey) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> comments;
        std::vector<std::string> path;
        std::string want;
    };
    const std::string aside =
        "标题的字级、字体（如标题级别较多，其余各级用小4号字，可加黑或不加黑）一级标题用黑体小3号字；二级标题用4号字，"
        "字体选用4号宋体加粗";
    const std::string en_abstract = para("This thesis studies formats.") + para("1. Because of formats") +
                                    para("2. Because of templates") + para("Key words: format");
    const std::string box = "英文摘要用Times New Roman小四号，阅后删除此框";
    const std::vector<Case> cases = {
        // An aside on headings in general states nothing for a level; each clause goes to the level it names.
        {"an aside before the level clauses leaves level 1 plain", sample_chapters(), {aside}, {"spec", "cats", "h1"},
         R"({"zh_font": "黑体", "size": "小三", "sz": 30})"},
        {"the bold of level 2's clause stays level 2's", sample_chapters(), {aside}, {"spec", "cats", "h2"},
         R"({"zh_font": "宋体", "size": "四号", "sz": 28, "bold": true})"},
        {"levels read from the comment", sample_chapters(), {aside}, {"levels", "1", "bold"}, "false"},
        // A text box's instructions are no part of the title that anchors it.
        {"an abstract title anchoring a text box", zh_abstract() + anchoring("ABSTRACT", box) + en_abstract + sample_chapters(),
         {}, {"spec", "cats", "en_abstract_title"}, R"({"zh_font": "黑体", "sz": 32, "align": "center"})"},
        {"the English abstract's list after such a title opens no chapter",
         zh_abstract() + anchoring("ABSTRACT", box) + en_abstract + sample_chapters(), {}, {"levels", "1", "sz"}, "32"},
        // A line that opens with a title's word and goes on as a sentence is no title.
        {"an instruction opening with 摘要 inside the English abstract",
         zh_abstract() + para("ABSTRACT", "zy") + para("摘要正文每段开头不空格，每段之间空一行；") + en_abstract +
             sample_chapters(),
         {}, {"levels", "1", "sz"}, "32"},
        {"such an instruction inside the Chinese abstract",
         para("摘要", "zy") + para("摘要正文每段开头不空格，每段之间空一行；") + para("本文的工作如下：") +
             para("1. 研究了格式的检查") + para("关键词：格式") + sample_chapters(),
         {}, {"levels", "1", "sz"}, "32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        test::Parts parts{{"word/styles.xml", title_styles()}};
        if (!c.comments.empty()) parts.push_back({"word/comments.xml", comments_part(c.comments)});
        const Json prof = extract(test::make_docx(tmp.file("t.docx"), c.body, parts));
        EXPECT_EQ(one_line(at(prof, c.path)), c.want);
    }
}
