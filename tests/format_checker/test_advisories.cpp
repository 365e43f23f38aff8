// The general advisories on small theses in the forms real ones take: each gives no line, or the
// line that names the real fault.
#include "tests/format_checker/general_fixture.hpp"
#include "vlm_app/core/format_checker/diagnosis.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_checker;
using namespace vlm::test::fc;

namespace {

const std::string kBody = "正文段落，内容按学校要求排版。";

std::string body(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += para(kBody, "", size("24"));
    return s;
}

// A paragraph that shows a picture.
const std::string kPicture =
    "<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
    "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData><a:blip/>"
    "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";

std::string styles_xml(const std::string& defs) {
    return std::string("<w:styles ") + vlm::test::W_NS_DECL + ">" + defs + "</w:styles>";
}
std::string para_style(const std::string& id, const std::string& name) {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/></w:style>";
}

// The issue lines of the general diagnosis that hold `word`.
std::vector<std::string> lines_with(const std::string& body_xml, const std::string& word, const vlm::test::Parts& extra = {}) {
    Doc d = load_body(body_xml, extra);
    std::vector<std::string> out;
    for (const Issue& i : _diagnose(d.dir->file("t.docx")).all_issues)
        if (text::contains(i.msg, word)) out.push_back(i.msg);
    return out;
}

using Lines = std::vector<std::string>;

struct Case {
    const char* name;
    std::string body;
    vlm::test::Parts extra;
    Lines want;
};

}  // namespace

TEST(Advisories, SizesCountBodyTextOnly) {
    const std::string chapter = para("第一章 绪论");
    const std::string caption = para("图1-1 网络结构", "", size("21"));
    const std::vector<Case> cases = {
        {"labels drawn as lines inside a figure",
         chapter + body(3) + kPicture + para("输入层", "", size("18")) + para("隐藏层", "", size("18")) + caption + body(2), {}, {}},
        {"program code in a code style",
         chapter + body(3) + para("printf(\"结果\")  返回 0 表示成功", "<w:pStyle w:val=\"Pre\"/>", size("20")) + body(2),
         {{"word/styles.xml", styles_xml(para_style("Pre", "HTML Preformatted"))}}, {}},
        {"sub-figure labels a. b. on one line",
         chapter + body(3) + kPicture + para("a.原始图像    b.处理结果", "", size("21")) + caption + body(2), {}, {}},
        {"a figure's note under its caption",
         chapter + body(3) + kPicture + caption + para("从左到右分别为原图、灰度图和二值图", "", size("21")) + body(2), {}, {}},
        // a body paragraph in another size is still named
        {"a body paragraph in another size",
         chapter + body(3) + para("这一段正文用了另一种字号。", "", size("21")) + body(2), {},
         {"字号种类较多：正文段落检测到 2 种（12pt(5 段)、10.5pt(1 段)），正文应统一一种字号（如小四/12pt），与标题明显分层。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines_with(c.body, "字号种类较多", c.extra), c.want);
    }
}

TEST(Advisories, TablesAgainstTheirCaptions) {
    const std::string chapter = para("第一章 绪论") + body(2);
    const std::string real_table = table("", para("参数") + para("取值"));
    const std::string equation = "<w:tbl><w:tblPr/><w:tr><w:tc><w:p/></w:tc><w:tc>" + para("E = mc") +
                                 "</w:tc><w:tc>" + para("(1-3)") + "</w:tc></w:tr></w:tbl>";
    // An equation drawn as an object shows no text; its number stands in the last cell.
    const std::string layout = "<w:tbl><w:tblPr/><w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc><w:tc>" + para("（2.1）") +
                               "</w:tc></w:tr></w:tbl>";
    // 「表 」 and a SEQ field that numbers it, in the Subtitle style the thesis gives its captions.
    const std::string field_caption =
        "<w:p><w:pPr><w:pStyle w:val=\"Subtitle\"/></w:pPr><w:r><w:t xml:space=\"preserve\">表 </w:t></w:r>"
        "<w:fldSimple w:instr=\" SEQ 表 \\* ARABIC \"><w:r><w:t>1</w:t></w:r></w:fldSimple>"
        "<w:r><w:t xml:space=\"preserve\"> 实验参数</w:t></w:r></w:p>";
    const vlm::test::Parts subtitle = {{"word/styles.xml", styles_xml(para_style("Subtitle", "Subtitle"))}};
    const std::vector<Case> cases = {
        {"equation layout tables are no tables", chapter + layout + body(1) + para("表1-1 参数") + real_table + layout, {}, {}},
        {"a one-row table with text beside the number is a table", chapter + equation + body(1), {},
         {"检测到 1 个表格，但仅 0 处\"表X-X\"题注，部分表可能缺题注或未按章编号。"}},
        {"a caption numbered by a field", chapter + field_caption + real_table + body(1), subtitle, {}},
        {"a table without a caption is still named", chapter + para("表1-1 参数") + real_table + real_table + layout, {},
         {"检测到 2 个表格，但仅 1 处\"表X-X\"题注，部分表可能缺题注或未按章编号。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines_with(c.body, "题注", c.extra), c.want);
    }
}

TEST(Advisories, AContentsFieldMappingAStyleMakesItAHeadingStyle) {
    const vlm::test::Parts chapter_style = {{"word/styles.xml", styles_xml(para_style("ch", "章标题"))}};
    const std::string chapters = styled("第一章 绪论", "ch") + body(2) + styled("第二章 方法", "ch") + body(2);
    auto contents = [](const std::string& instr) {
        return "<w:p><w:pPr><w:pStyle w:val=\"TOC1\"/></w:pPr><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>"
               "<w:instrText xml:space=\"preserve\">" + xml::escape_text(instr) + "</w:instrText></w:r>"
               "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>第一章 绪论1</w:t></w:r></w:p>" +
               styled("第二章 方法3", "TOC1") + "<w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    };
    const std::string word = "无法直接自动生成目录";
    EXPECT_EQ(lines_with(contents(" TOC \\o \"1-3\" \\t \"标题 1,2,章标题,1\" ") + chapters, word, chapter_style), Lines{});
    // A list of tables names its caption style, no heading style; without any the line stands.
    const Lines lack = {"检测到 2 处文本层级标题，其中 2 处使用「自定义样式」、仅 0 处使用 Word 内置 Heading 样式 → "
                        "文档大概率无法直接自动生成目录，建议用 headings-fix 套标题样式。"};
    EXPECT_EQ(lines_with(contents(" TOC \\h \\z \\t \"章标题\" \\c ") + chapters, word, chapter_style), lack);
    EXPECT_EQ(lines_with(contents(" TOC \\o \"1-3\" ") + chapters, word, chapter_style), lack);
    // The code listings of an appendix after the reference list are labels, not sections.
    const std::string styled_chapters = styled("第一章 绪论", "Heading1") + body(2) + styled("第二章 方法", "Heading1") +
                                        body(2) + para("参考文献") + para("[1] 马勇. 视觉特性[J]. 2015.") +
                                        styled("附录", "Heading1") + para("1. 聚类算法关键代码：") + para("2. 检验关键代码：");
    EXPECT_EQ(lines_with(styled_chapters, word, chapter_style), Lines{});
}

TEST(Advisories, AParagraphHoldingTwoReferenceEntriesIsNamed) {
    const std::string start = para("第一章 绪论") + body(2) + para("参考文献");
    struct Case {
        const char* name;
        std::string refs;
        Lines want;
    };
    const std::vector<Case> cases = {
        // Word numbers the list: the typed number is the glued entry's and tells of no gap
        {"list numbered by Word",
         para("马勇. 驾驶人视觉特性[J]. 中国公路学报, 2015.") +
             para("王芳, 陈飞. 公路平面线形[J]. 东南大学学报, 2009, 39(5):1070-1074. [5] 储颖, 肖献强. 驾驶意图[J]. 2012.") +
             para("朱人可. 视觉搜索模式研究[D]. 合肥工业大学, 2015."),
         {"参考文献中有 1 段各含两条文献（「…1070-1074. [5] 储颖…」），应拆分为每条一段。"}},
        {"typed numbers",
         para("[1] 马勇. 驾驶人视觉特性[J]. 2015.") + para("[2] 王芳. 公路平面线形[J]. 2009. [3] 储颖. 驾驶意图[J]. 2012.") +
             para("[4] 朱人可. 视觉搜索模式研究[D]. 2015."),
         {"参考文献中有 1 段各含两条文献（「…[J]. 2009. [3] 储颖…」），应拆分为每条一段。"}},
        // a real gap is still named, and a citation inside an entry is no second entry
        {"a real gap", para("[1] 马勇. 视觉特性[J]. 2015.") + para("[3] 王芳. 线形研究，见文献[1][J]. 2009."),
         {"参考文献编号不连续，缺 [n]：[2]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines_with(start + c.refs, "参考文献", {}), c.want);
    }
    // The fixer parts no paragraph, so the line stands among the user's items in its reports too.
    const Doc d = load_body(start + cases[1].refs, {});
    EXPECT_EQ(collect_manual_items(d.dir->file("t.docx"), Json()), (Issues{{"中", cases[1].want[0]}}));
}
