// What a paragraph is: captions (by style, by typed or field number, by the label Word numbers them
// with, by the styles the document's own captions use), sub-figure labels, code, equation lines,
// empty lines and body text, as the profile, the checks and the fixer all read it.
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::docxutils;

namespace {

// MATH puts this declaration on its own element, so the equation fragment resolves the m prefix in
// whichever paragraph it is pasted.
const std::string M_NS = "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";

// Text, style id and extra paragraph properties go to the shared fixture. An empty style leaves
// the choice to the default style in STYLES, and ppr_extra carries raw XML such as the numbering
// that numbered() adds.
std::string p(const std::string& text, const std::string& style = "", const std::string& ppr_extra = "") {
    return vlm::test::styled_para(text, style, ppr_extra);
}

// The number never appears in the text. numId 1 at level 0 leads through NUMBERING to the pattern
// 图1-%1, so two such paragraphs in a row read 图1-1 and 图1-2 although their runs hold only the
// title.
std::string numbered(const std::string& text, const std::string& style) {
    return p(text, style, "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>");
}

// The arguments are joined into the XML without escaping, so id and name must hold no quotes,
// ampersands or angle brackets. inner follows the name element and is how MyCap gets its basedOn
// link.
std::string style(const std::string& id, const std::string& name, const std::string& inner = "") {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" + inner +
           "</w:style>";
}

// Normal is the default, so paragraphs with no style of their own resolve to it. MyCap is tied to
// captions only through basedOn: neither its id nor its name is Word's caption, so a reader has to
// follow the chain. Subtitle and ListP have no such link, and whatever they count as must come
// from the paragraphs that use them.
const std::string STYLES =
    std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles ") + test::W_NS_DECL + ">" +
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>" +
    style("Subtitle", "Subtitle") + style("Caption", "caption") + style("ListP", "List Paragraph") +
    style("MyCap", "学院图题", "<w:basedOn w:val=\"Caption\"/>") + "</w:styles>";

// One list whose first level writes a figure's words before its number, as Word's caption lists do.
const std::string NUMBERING =
    std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:numbering ") + test::W_NS_DECL + ">" +
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
    "<w:lvlText w:val=\"图1-%1\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";

// The equation's letters sit in m:t rather than w:t, so a paragraph holding only this has no
// ordinary run text. It must stay below M_NS, since globals in one file are initialised from top
// to bottom.
const std::string MATH = "<m:oMath " + M_NS + "><m:r><m:t>x=y</m:t></m:r></m:oMath>";
// Rows append this plain sentence after the paragraph under test, which gives the document
// ordinary prose to compare with and leaves the tested index unchanged.
const std::string BODY = p("本章介绍系统的设计与实现方法。");

}  // namespace

// Each row is a whole document because a kind can depend on the neighbours. 系统的整体结构 in Subtitle is
// a caption after two typed captions in that style, yet body text when the same style holds no
// caption.
TEST(Kinds, OneReadingForEveryEngine) {
    struct Row {
        const char* what;
        std::string body;
        std::size_t at;  // the paragraph asked about
        ParaKind kind;
        // Being a caption and naming an object are separate answers. The unnumbered Subtitle title
        // and the MyCap line are captions by style, but their words name neither figure nor table,
        // so they keep none.
        CaptionOf caption = CaptionOf::none;
    };
    // Several rows work as pairs that differ in one fact. 表 样本统计 is a table caption when a SEQ
    // field stands after 表, even with no stored result, and body text without it. An equation or
    // picture inside a sentence leaves it body text, while an equation with only its number beside
    // it is an equation line.
    const std::vector<Row> rows = {
        {"a Subtitle paragraph where the captions are in Subtitle",
         p("图1 系统结构", "Subtitle") + p("图2 处理流程", "Subtitle") + p("系统的整体结构", "Subtitle") + BODY, 2,
         ParaKind::caption},
        {"a Subtitle paragraph where no caption is", p("系统的整体结构", "Subtitle") + BODY + BODY, 0, ParaKind::body},
        {"a Subtitle caption numbered 图1-1 by Word",
         numbered("交叉口冲突类型", "Subtitle") + numbered("视线转移示意图", "Subtitle") + BODY, 0, ParaKind::caption,
         CaptionOf::figure},
        {"captions in the body style do not make body text captions",
         p("图1 系统结构", "Normal") + p("图2 处理流程", "Normal") + p("图3 部署", "Normal") +
             p("本章介绍系统的设计与实现方法。", "Normal"),
         3, ParaKind::body},
        {"an item of a list whose other items are short lettered lines",
         p("a) 数据清洗", "ListP") + p("b) 特征选择", "ListP") + p("全面搜索参数，可找到全局最优解；", "ListP") + BODY, 2,
         ParaKind::body},
        {"a caption whose number is a SEQ field not yet updated",
         "<w:p><w:r><w:t xml:space=\"preserve\">表 </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
         "<w:r><w:instrText xml:space=\"preserve\"> SEQ 表 \\* ARABIC </w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t>样本统计</w:t></w:r></w:p>" +
             BODY,
         0, ParaKind::caption, CaptionOf::table},
        {"the same words without the field", p("表 样本统计") + BODY, 0, ParaKind::body},
        {"a caption whose number is a simple SEQ field",
         "<w:p><w:r><w:t>Figure</w:t></w:r><w:fldSimple w:instr=\" SEQ Figure \\* ARABIC \"/>"
         "<w:r><w:t xml:space=\"preserve\"> The system</w:t></w:r></w:p>" +
             BODY,
         0, ParaKind::caption, CaptionOf::figure},
        {"a style based on caption", p("系统结构示意", "MyCap") + BODY, 0, ParaKind::caption},
        {"a figure's sub-label", p("（a）原始图像") + BODY, 0, ParaKind::subfigure_label},
        {"a code line in Consolas in the body style",
         "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/></w:rPr>"
         "<w:t>int main() { return 0; }</w:t></w:r></w:p>" +
             BODY,
         0, ParaKind::code},
        {"an equation on its own line with its number",
         "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + MATH + "<w:r><w:tab/><w:t>(2-1)</w:t></w:r></w:p>" + BODY, 0,
         ParaKind::equation_line},
        {"a sentence holding an inline equation",
         "<w:p><w:r><w:t>其中</w:t></w:r>" + MATH + "<w:r><w:t>为系统的输入。</w:t></w:r></w:p>" + BODY, 0,
         ParaKind::body},
        {"a sentence holding an inline picture",
         "<w:p><w:r><w:t>图标</w:t></w:r><w:r><w:drawing><wp:inline "
         "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
         "<wp:extent cx=\"91440\" cy=\"91440\"/></wp:inline></w:drawing></w:r>"
         "<w:r><w:t>表示保存按钮。</w:t></w:r></w:p>" +
             BODY,
         0, ParaKind::body},
        {"an empty paragraph", "<w:p/>" + BODY, 0, ParaKind::empty},
        {"a table cell", "<w:tbl><w:tr><w:tc>" + BODY + "</w:tc></w:tr></w:tbl>" + BODY, 0, ParaKind::table_cell},
        {"body text", BODY + BODY, 0, ParaKind::body},
    };
    for (const Row& r : rows) {
        // All rows share the same expectations, so this adds the row's description to a failure
        // message to tell which document broke.
        SCOPED_TRACE(r.what);
        test::TempDir dir;
        const std::string path =
            test::make_docx(dir.file("t.docx"), r.body, {{"word/styles.xml", STYLES}, {"word/numbering.xml", NUMBERING}});
        const LoadedPackage pkg = load(path);
        const StyleMap styles = load_styles(path);
        const ParagraphRecords paras = paragraphs(*pkg.root, &styles);
        // An index past the end would make the lookups below undefined. Unlike EXPECT, a failed
        // ASSERT leaves the test, so later rows do not run.
        ASSERT_LT(r.at, paras.size());
        // The kinds are worked out once from the full paragraph list, then asked about one index.
        // The list must therefore be the one read with these styles from this package.
        const DocumentKinds kinds = document_kinds(pkg, *pkg.root, paras, &styles);
        // A view rather than a copy, so paras has to outlive it. The same stripped text goes to
        // all three questions below.
        const std::string_view t = text::strip_view(paras[r.at].text);
        EXPECT_EQ(kinds.kind(paras, r.at, t), r.kind);
        // For the row numbered by Word the text is just 交叉口冲突类型, so figure can only come from the
        // list label. That is why the call needs the paragraphs and index as well as the text.
        EXPECT_EQ(kinds.caption_of(paras, r.at, t), r.caption);
        // The check's body-text rule and the profile's body samples go by the same reading.
        EXPECT_EQ(is_no_body_text(paras, r.at, t, kinds), r.kind != ParaKind::body);
    }
}

TEST(Kinds, CaptionWordsNameTheirObject) {
    struct Case {
        std::string text;
        // True stands for a number held in a field, which excuses a missing digit: 图 系统结构 is a
        // figure with it and none without. It does not excuse the wrong word, as Figures show the
        // results stays none either way.
        bool field;
        CaptionOf of;
    };
    // The label must open the text, so 结构如图2-1 is none. The longer label decides as a whole: 图表 is
    // a figure although it contains 表. A label and number that run on into a sentence, as in
    // 图2.1所示为, are a reference and not a caption.
    const std::vector<Case> cases = {
        {"图2-1 系统结构", false, CaptionOf::figure},
        {"图表 1 特殊格式插入方式", true, CaptionOf::figure},  // Word's own Chinese label
        {"表格 1 三线表测试", true, CaptionOf::table},
        {"续表3-1", false, CaptionOf::table},
        {"Tab. 2 Results", false, CaptionOf::table},
        {"算法1 快速排序", false, CaptionOf::other},
        {"Algorithm 2 Training", false, CaptionOf::other},
        {"代码4-1 主函数", false, CaptionOf::other},
        {"Code 3 Parser", false, CaptionOf::other},
        {"Fig. 3 Layout", false, CaptionOf::figure},
        {"Table 1 Results", false, CaptionOf::table},
        {"结构如图2-1", false, CaptionOf::none},
        {" 表2 结果", false, CaptionOf::table},  // the pattern lets white space open 「表」
        {"图 系统结构", true, CaptionOf::figure},
        {"图 系统结构", false, CaptionOf::none},
        {"Figures show the results", true, CaptionOf::none},
        {"图3.5是TCP报文格式的内部结构：", false, CaptionOf::none},  // leads on to what it shows
        {"图2.1所示为爬虫的工作流程，它从种子地址出发逐层抓取页面。", false, CaptionOf::none},
    };
    for (const Case& c : cases) EXPECT_EQ(caption_words(c.text, c.field), c.of) << c.text;
}

TEST(Kinds, SubfigureLabelsAndEquationNumbers) {
    for (std::string_view t : {"（a）原始图像", "(b) 结果", "a) 原图", "a.原始图像  b.处理结果"})
        EXPECT_TRUE(is_subfigure_label(t)) << t;
    // The letter must be lower case and come first. A lone dotted item such as a. 数据预处理 reads as a
    // list entry, whereas the accepted dotted sample carries a second label, b., on the same line.
    for (std::string_view t : {"", "原始图像（a）", "A) 原图", "数据预处理", "a. 数据预处理"})
        EXPECT_FALSE(is_subfigure_label(t)) << t;
    // The bracketed number must be the entire text, in half or full width brackets with inner
    // spaces allowed. A missing bracket or a word such as 式 or 图 rules it out.
    for (std::string_view t : {"(2-1)", "（2.1）", "( 3 )"}) EXPECT_TRUE(is_equation_number(t)) << t;
    for (std::string_view t : {"", "2-1)", "式(2-1)", "（图2.1）"}) EXPECT_FALSE(is_equation_number(t)) << t;
}

TEST(Kinds, ListingLinesTypedInTheBodyStyle) {
    // Lines of the SQL, Python, C++ and MATLAB listings real theses type in their body style,
    // and prose, formulas in sentences, references and English sentences beside them.
    struct Case {
        const char* text;
        bool code;
    };
    // Chinese text is no bar by itself; its place decides. x = '变量'; is code because the word sits
    // in a string, while 变量 = 'x'; is not. An opening # is not enough either: #include passes, but
    // # followed by Chinese prose fails. Semicolons and brackets in keyword lists and references
    // must not count as code.
    const Case cases[] = {
        {"sel = response.xpath('//*[@id=\"7d\"]/ul/li')", true},
        {"item['weatherWea']=sel.xpath('p[1]/text()').extract() ", true},
        {"    conn, addr = s.accept()#阻塞并监听用户连接请求", true},
        {"    elif request == 'user_login':", true},
        {"from ..settings import dbuser,dbpass,dbname,dbhost,dbport", true},
        {"class TodayWeatherItem(scrapy.Item):", true},
        {"skt.bind((HOST, PORT))", true},
        {"| city_code | CREATE TABLE `city_code` (", true},
        {"  `province` varchar(20) DEFAULT NULL,", true},
        {") ENGINE=InnoDB DEFAULT CHARSET=utf8 COMMENT='全部的城市代码：省、市、地区、城市代码'", true},
        {"  PRIMARY KEY (`username`,`city`)", true},
        {"void login::on_pushButton_clicked()", true},
        {"curve->setPen(QPen(Qt::blue));//线条颜色设置为蓝色", true},
        {"}", true},
        {"set(gca,'FontSize',15);", true},
        // Statements with no bracket, '=' or ':' in them, told by how they begin.
        {"import os", true},
        {"return result", true},
        {"#include <stdio.h>", true},
        {"'字段名称字段名称' varchar", true},
        {"`用户编号用户编号` INT NOT NULL", true},
        {"xlabel('样本编号','Fontsize',24)", true},
        {"", false},
        {"例如:", false},
        {"get_urls()函数，用来从数据库中读取用户注册的城市列表。", false},
        {"从图中可以分析出，<li>节点嵌套了一些子节点：", false},
        {"#从settings中，扩展出几个数据库连接参数，供爬虫程使用。", false},
        {"[1] Smith J. Web crawling[J]. Journal of Networks, 2008, 10(10): 1-5.", false},
        {"The results are shown in the table below (see Table 1).", false},
        {"Keywords: Web crawler; Scrapy; MySQL", false},
        {"王岩.搜索引擎中的网络爬虫技术的发展[J].电信快报，2008，10(10)", false},
        {"1.1选题背景与意义", false},
        {"(2-1)", false},
        {"Web crawler system design", false},
        {"本章介绍系统的总体设计与实现 CREATE", false},
        {"变量 = 'x';", false},  // a Chinese word no string or comment holds
        {"x = '变量';", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_code_line(c.text), c.code) << c.text;
}
