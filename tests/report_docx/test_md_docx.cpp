/*
 * Tests md_to_docx by writing packages to disk and reading them back through the zip and XML
 * layers. The table of markdown lines goes through paragraphs_of, which turns the written body
 * into style and text pairs; other tests read the raw parts to check escaping, part order,
 * relationships, styles and the replacing of a file. The last test has LibreOffice convert a
 * written document and compares the paragraphs that come out. Documents go into temporary folders
 * made by the test or helper call, so the tests share no files.
 */
#include "tests/support/fixture.hpp"
#include "tests/support/office.hpp"
#include "vlm_app/core/report_docx/report_docx.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vlm;
using namespace vlm::report_docx;
namespace fs = std::filesystem;

namespace {

// Parsed tags and attribute names are matched in the form {namespace}local, so this prefix goes
// before each WordprocessingML name looked up below.
const std::string WT = "{" + W + "}";
// Includes the line feed after the declaration, so its length is also the offset at which the XML
// tree begins.
const char* const DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Equality takes in both fields, so the right text under the wrong style still fails a comparison.
struct Para {
    std::string style;  // "" for a plain paragraph
    std::string text;
    bool operator==(const Para& o) const { return style == o.style && text == o.text; }
};

// GoogleTest finds this by argument-dependent lookup and uses it to show paragraphs in a failed
// comparison, where it would otherwise print raw bytes.
std::ostream& operator<<(std::ostream& os, const Para& p) { return os << "[" << p.style << "|" << p.text << "]"; }

// A missing part is recorded as a failure and read as an empty string. EXPECT is used because
// ASSERT returns without a value and so cannot stand in a function that returns one.
std::string entry(const std::string& path, const std::string& name) {
    zip::Archive z(path);
    auto s = z.read(name);
    EXPECT_TRUE(s) << name;
    return s ? *s : std::string();
}

// Paragraphs of the written document, each checked to have the one-run form.
std::vector<Para> paragraphs_of(const std::string& md) {
    test::TempDir tmp;
    std::string out = tmp.file("r.docx");
    md_to_docx(md, out);
    auto root = xml::parse(entry(out, "word/document.xml"));
    const xml::Element* body = root->find(WT + "body");
    EXPECT_TRUE(body);
    std::vector<Para> paras;
    if (!body) return paras;
    EXPECT_GE(body->size(), 1u);
    // The section properties have to close the body, so they are checked by position here and
    // passed over in the loop below.
    EXPECT_EQ(body->child(body->size() - 1)->tag, WT + "sectPr");
    for (const auto& p : body->children()) {
        if (p->tag == WT + "sectPr") continue;
        EXPECT_EQ(p->tag, WT + "p");
        Para got;
        std::size_t runs = 0;
        for (const auto& c : p->children()) {
            if (c->tag == WT + "pPr") {
                // A paragraph's properties may hold its style and nothing more. A plain paragraph
                // has no such element, which leaves style empty as the tables expect; a style
                // element without a value reads as "?", which matches no expected entry.
                EXPECT_EQ(c->size(), 1u);
                got.style = c->find(WT + "pStyle")->get_or(WT + "val", "?");
            } else {
                EXPECT_EQ(c->tag, WT + "r");
                ++runs;
                EXPECT_EQ(c->size(), 1u) << "a run holds only its text";
                const xml::Element* t = c->find(WT + "t");
                EXPECT_TRUE(t);
                if (!t) continue;
                // Without this attribute a word processor may trim blanks at the ends of the text,
                // such as the leading one kept from "###  two spaces".
                EXPECT_EQ(t->get("{http://www.w3.org/XML/1998/namespace}space"), "preserve");
                got.text = t->text;
            }
        }
        // Exactly one run is required, since got.text is assigned and not appended: a second run
        // would overwrite the first.
        EXPECT_EQ(runs, 1u);
        paras.push_back(got);
    }
    return paras;
}

using test::office_skipped;

}  // namespace

// Runs a table of markdown inputs against the exact paragraphs they must give, both for the
// markers that are converted and for those that stay as typed.
TEST(MdToDocx, LinesBecomeHeadingsBulletsAndPlainParagraphs) {
    struct Case {
        const char* md;
        std::vector<Para> want;
    };
    // One to three hashes and one blank make a heading; four hashes, or no blank, stay as text.
    // Doubled stars and backticks vanish while single stars stay, so three stars on each side of a
    // word leave one. A bullet also needs its blank, so "-x" is plain text. An input of blank
    // lines expects an empty list. In the line boundary case the literal is split after \x0b
    // because a hex escape swallows following hex digits, and the next letter, f, is one.
    std::vector<Case> cases{
        {"# 论文格式校验报告：张三.docx", {{"Heading1", "论文格式校验报告：张三.docx"}}},
        {"## 一、问题清单（按严重度）", {{"Heading2", "一、问题清单（按严重度）"}}},
        {"### （一）本工具可自动修正", {{"Heading3", "（一）本工具可自动修正"}}},
        {"###  two spaces", {{"Heading3", " two spaces"}}},
        {"#### 四级标题", {{"", "#### 四级标题"}}},
        {"#无空格", {{"", "#无空格"}}},
        {"#", {{"", "#"}}},
        {"## **粗体**标题", {{"Heading2", "粗体标题"}}},
        // A finding line of the check report, plain, indented, or with a star marker.
        {"- 🔴 **[高]** 正文字号应为 12pt", {{"", "• 🔴 [高] 正文字号应为 12pt"}}},
        {"    - 🔴 **[高]** 正文字号应为 12pt", {{"", "• 🔴 [高] 正文字号应为 12pt"}}},
        {"* 🔴 **[高]** 正文字号应为 12pt", {{"", "• 🔴 [高] 正文字号应为 12pt"}}},
        {"-", {{"", "-"}}},
        {"-x", {{"", "-x"}}},
        {"- **x**", {{"", "• x"}}},
        {"***word***", {{"", "*word*"}}},
        {"a `code` b``", {{"", "a code b"}}},
        {"_under_ *one*", {{"", "_under_ *one*"}}},
        {"---", {{"", "---"}}},
        {"| 序号 | 类型 |", {{"", "| 序号 | 类型 |"}}},
        {"> 报告由 velmora 生成", {{"", "> 报告由 velmora 生成"}}},
        {"1. 第一项", {{"", "1. 第一项"}}},
        {"\u3000\u3000全角缩进\u00a0", {{"", "全角缩进"}}},
        {"", {}},
        {"\n\n   \n\u3000\n", {}},
        // Every line boundary splits; blank lines between them make nothing.
        {"a\rb\r\nc\u2028d\u2029e\x0b"
         "f\x0cg\x1ch\x1di\x1ej\u0085k\n\nl\n",
         {{"", "a"}, {"", "b"}, {"", "c"}, {"", "d"}, {"", "e"}, {"", "f"}, {"", "g"}, {"", "h"},
          {"", "i"}, {"", "j"}, {"", "k"}, {"", "l"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(paragraphs_of(c.md), c.want) << c.md;
}

// Checks esc by itself first, then that a heading passes through it once on its way into the
// document.
TEST(MdToDocx, EscapeCoversAmpersandAnglesAndDoubleQuoteButNotApostrophe) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Input counts as plain text even when it looks escaped: the five characters of "&amp;" come
    // out as "&amp;amp;", so a reader sees what was typed. The literal with control characters is
    // cut into pieces because b and c are hex digits that the escape before them would take in.
    std::vector<Case> cases{
        {"a & b", "a &amp; b"},
        {"&amp;", "&amp;amp;"},
        {"<w:t>", "&lt;w:t&gt;"},
        {"\"引号\" 'single'", "&quot;引号&quot; 'single'"},
        // Control characters XML cannot carry are dropped; tab stays.
        {"a\x01" "b\x1f" "c\td", "abc\td"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(esc(c.in), c.out) << c.in;

    test::TempDir tmp;
    std::string out = tmp.file("e.docx");
    md_to_docx("# A & <B> \"C\" 'D'", out);
    std::string doc = entry(out, "word/document.xml");
    // Searches the raw part and not the parsed tree, since parsing turns a quote and its entity
    // into the same character. The closing bracket in front and the end tag behind pin the whole
    // text of the run.
    EXPECT_NE(doc.find(">A &amp; &lt;B&gt; &quot;C&quot; 'D'</w:t>"), std::string::npos) << doc;
}

// Checks the package as a reader would walk it: the list of parts, the page section, the
// relationships, the content types and last the styles.
TEST(MdToDocx, PackageHoldsFiveDeflatedPartsInOrderWithA4Section) {
    test::TempDir tmp;
    std::string out = tmp.file("pkg.docx");
    md_to_docx("# 标题\n正文", out);
    zip::Archive z(out);
    std::vector<std::string> names;
    for (const auto& e : z.entries()) {
        names.push_back(e.name);
        // 8 is the zip format's number for deflate; a stored entry would have 0.
        EXPECT_EQ(e.method, 8) << e.name;
        std::string part = *z.read(e.name);
        // Declaration, one line feed, the tree on one line.
        EXPECT_EQ(part.rfind(DECL, 0), 0u) << e.name;
        // The search starts behind the declaration, so the line feed that ends it is not counted.
        EXPECT_EQ(part.find('\n', std::string(DECL).size()), std::string::npos) << e.name;
        EXPECT_NO_THROW(xml::parse(part)) << e.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                               "word/styles.xml", "word/_rels/document.xml.rels"}));

    std::string doc = *z.read("word/document.xml");
    // Page measures are twentieths of a point, 1440 to the inch: 11906 by 16838 is 210 by 297 mm,
    // and each of the four page margins is one inch. The closing tags in the searched text also
    // prove that the section is the last thing in the body.
    EXPECT_NE(doc.find("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                       "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>"
                       "</w:sectPr></w:body></w:document>"),
              std::string::npos);

    // The relationship chain a reader follows: package -> document -> styles.
    auto rels = xml::parse(*z.read("_rels/.rels"));
    const std::string RNS = "{http://schemas.openxmlformats.org/package/2006/relationships}";
    // The count is an ASSERT so that the test ends here and child(0) is not reached on an empty
    // list.
    ASSERT_EQ(rels->size(), 1u);
    EXPECT_EQ(rels->child(0)->get("Target"), "word/document.xml");
    EXPECT_EQ(rels->child(0)->get("Type"),
              "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");
    auto drels = xml::parse(*z.read("word/_rels/document.xml.rels"));
    ASSERT_EQ(drels->size(), 1u);
    EXPECT_EQ(drels->child(0)->tag, RNS + "Relationship");
    // A target is relative to the folder of the part that owns the relationship, so this one means
    // word/styles.xml. Content types name parts from the package root, hence the leading slash
    // further down.
    EXPECT_EQ(drels->child(0)->get("Target"), "styles.xml");
    EXPECT_EQ(drels->child(0)->get("Type"), "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles");
    auto ct = xml::parse(*z.read("[Content_Types].xml"));
    ASSERT_EQ(ct->size(), 4u);
    EXPECT_EQ(ct->child(2)->get("PartName"), "/word/document.xml");
    EXPECT_EQ(ct->child(3)->get("PartName"), "/word/styles.xml");

    // Styles: Normal and three bold headings based on it, nothing else.
    auto styles = xml::parse(*z.read("word/styles.xml"));
    struct Want {
        const char* id;
        const char* name;
        const char* sz;
    };
    // Sizes are in half points: 21 is 10.5 pt for body text, and the headings have 16, 13 and 11
    // pt. The order of the rows is the order the styles must have in the part.
    std::vector<Want> want{{"Normal", "Normal", "21"}, {"Heading1", "heading 1", "32"},
                           {"Heading2", "heading 2", "26"}, {"Heading3", "heading 3", "22"}};
    ASSERT_EQ(styles->size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const xml::Element* s = styles->child(i);
        EXPECT_EQ(s->get(WT + "styleId"), want[i].id);
        EXPECT_EQ(s->get(WT + "type"), "paragraph");
        // The schema fixes the order of a style's children, name before basedOn, so both are
        // checked by position and not just looked up.
        EXPECT_EQ(s->child(0)->tag, WT + "name");
        EXPECT_EQ(s->child(0)->get(WT + "val"), want[i].name);
        const xml::Element* rpr = s->find(WT + "rPr");
        ASSERT_TRUE(rpr);
        EXPECT_EQ(rpr->find(WT + "sz")->get(WT + "val"), want[i].sz);
        // Normal must be the default style, which paragraphs without a style of their own take,
        // and it names the fonts. The headings are checked for their base and for bold.
        if (i == 0) {
            EXPECT_EQ(s->get(WT + "default"), "1");
            EXPECT_EQ(rpr->find(WT + "rFonts")->get(WT + "eastAsia"), "宋体");
            EXPECT_EQ(rpr->find(WT + "rFonts")->get(WT + "ascii"), "Calibri");
            EXPECT_FALSE(rpr->find(WT + "rFonts")->has(WT + "hAnsi"));
        } else {
            EXPECT_EQ(s->child(1)->tag, WT + "basedOn");
            EXPECT_EQ(s->child(1)->get(WT + "val"), "Normal");
            EXPECT_TRUE(rpr->find(WT + "b"));
        }
    }
}

// The old content is deliberately no zip archive, so the call can succeed only by replacing the
// file, not by reading or extending it.
TEST(MdToDocx, ReplacesAnExistingFileAndNeedsAnExistingFolder) {
    test::TempDir tmp;
    std::string out = tmp.file("报告.docx");
    std::ofstream(out) << "not a zip archive";
    md_to_docx("第二版", out);
    EXPECT_NE(entry(out, "word/document.xml").find(">第二版</w:t>"), std::string::npos);
    // Nothing but the target is left behind: no temporary files.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"报告.docx"});

    std::string missing = tmp.file("no/such/folder/r.docx");
    EXPECT_THROW(md_to_docx("x", missing), Error);
    // Looks at the first missing level of the path, so a partly created folder chain would be
    // noticed too.
    EXPECT_FALSE(fs::exists(tmp.file("no")));
}

TEST(MdToDocx, ControlCharactersNeverBreakThePackage) {
    test::TempDir tmp;
    std::string out = tmp.file("ctl.docx");
    // Control characters are dropped and the text around them closes up, so the second line gives
    // one unbroken word. The bytes ff and fe cannot occur in UTF-8 and each becomes a replacement
    // character. 7f stays because XML 1.0 allows it.
    std::string md = std::string("# 标题\x01\x02\n- 项\x1b目\n\xff\xfe坏字节\n正文\x7f");
    md_to_docx(md, out);
    auto root = xml::parse(entry(out, "word/document.xml"));
    std::vector<std::string> texts;
    for (auto* t : root->descendants(WT + "t")) texts.push_back(t->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"标题", "• 项目", "\uFFFD\uFFFD坏字节", "正文\x7f"}));
}

TEST(MdToDocx, OpensInLibreOffice) {
    if (office_skipped()) GTEST_SKIP() << "LibreOffice not available or VLM_SKIP_OFFICE set";
    test::TempDir tmp;
    std::string out = tmp.file("check.docx");
    md_to_docx("# 论文格式校验报告：a.docx\n\n## 一、问题清单（按严重度）\n\n"
               "- 🔴 **[高]** 正文字号应为 12pt & 行距 <1.5>\n| 表 | 行 |\n\x01控制字符\n",
               out);
    // The conversion goes to odt because that is again a zip with XML inside, so the result can be
    // read with the same tools.
    auto odt = test::convert_with_office(out, "odt", tmp.path());
    // The path is dereferenced on the next line, so a failed conversion has to end the test here.
    ASSERT_TRUE(odt) << "LibreOffice could not open the document";
    std::string content = *zip::Archive(*odt).read("content.xml");
    auto croot = xml::parse(content);
    const std::string TEXT_NS = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}";
    std::vector<Para> got;
    // Collects the text:p elements in document order, headings among them. OpenDocument writes a
    // blank in a style name as _20_, so "Heading_20_1" stands for "Heading 1".
    for (auto* p : croot->descendants(TEXT_NS + "p")) got.push_back({p->get_or(TEXT_NS + "style-name", ""), p->itertext()});
    // The heading paragraphs arrive as the office program's own heading styles.
    std::vector<Para> want{{"Heading_20_1", "论文格式校验报告：a.docx"},
                           {"Heading_20_2", "一、问题清单（按严重度）"},
                           {"Standard", "• 🔴 [高] 正文字号应为 12pt & 行距 <1.5>"},
                           {"Standard", "| 表 | 行 |"},
                           {"Standard", "控制字符"}};
    EXPECT_EQ(got, want) << content;
}
