/*
 * Writes change reports to a temporary folder, reopens them as zip packages and checks the result
 * at three levels: the parsed document, the raw markup and the files left on disk. para_info and
 * table_rows turn parsed paragraphs and tables into plain values, checking the fixed structure as
 * they go, so a test can compare a whole table at once. The markup helpers are also tested
 * directly as strings. The last test converts a report with LibreOffice and is skipped where that
 * is not possible.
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
#include <limits>

using namespace vlm;
using namespace vlm::report_docx;
namespace fs = std::filesystem;

namespace {

// Parsed names carry their namespace in braces, so WT + "p" is the full tag of a paragraph. Its
// length is used further down to cut a tag back to its local name.
const std::string WT = "{" + W + "}";

// The width is kept as the attribute's text, so a fraction written to the file would show up as a
// difference and not be lost in a number conversion.
struct Cell {
    std::string width;
    bool bold;
    std::string text;
    bool operator==(const Cell& o) const { return width == o.width && bold == o.bold && text == o.text; }
};
// Lets a failed table comparison print readable cells, such as "[2400 b 修改前]", where the test
// library would otherwise fall back on raw bytes.
std::ostream& operator<<(std::ostream& os, const Cell& c) {
    return os << "[" << c.width << (c.bold ? " b " : " ") << c.text << "]";
}

struct ParaInfo {
    std::string text;
    bool bold = false;
    std::string size;  // "" when none
    // Tells a run without any properties from one whose properties hold neither bold nor size;
    // plain paragraphs are expected to have none.
    bool has_rpr = false;
};

// The checks are EXPECT and not ASSERT because ASSERT can only be used in a function that returns
// nothing. After a failure the reader goes on with what it has, and a paragraph without a run
// gives the default values.
ParaInfo para_info(const xml::Element* p) {
    ParaInfo info;
    EXPECT_EQ(p->tag, WT + "p");
    // One child means a single run and no paragraph properties.
    EXPECT_EQ(p->size(), 1u);
    const xml::Element* r = p->find(WT + "r");
    if (!r) return info;
    if (const xml::Element* rpr = r->find(WT + "rPr")) {
        info.has_rpr = true;
        info.bold = rpr->find(WT + "b") != nullptr;
        if (auto* sz = rpr->find(WT + "sz")) info.size = sz->get_or(WT + "val", "");
    }
    const xml::Element* t = r->find(WT + "t");
    EXPECT_TRUE(t);
    if (t) {
        // The attribute is required even on text without outer spaces. It matters most for the
        // spacer paragraph, whose one space could otherwise be dropped.
        EXPECT_EQ(t->get("{http://www.w3.org/XML/1998/namespace}space"), "preserve");
        info.text = t->text;
    }
    return info;
}

std::vector<std::vector<Cell>> table_rows(const xml::Element* tbl) {
    std::vector<std::vector<Cell>> rows;
    for (auto* tr : tbl->findall(WT + "tr")) {
        // Row properties would count as a child here, so a row with any fails.
        EXPECT_EQ(tr->size(), tr->findall(WT + "tc").size()) << "a row holds only cells";
        std::vector<Cell> row;
        for (auto* tc : tr->findall(WT + "tc")) {
            const xml::Element* w = tc->find(WT + "tcPr")->find(WT + "tcW");
            EXPECT_EQ(w->get(WT + "type"), "dxa");
            ParaInfo p = para_info(tc->find(WT + "p"));
            row.push_back({w->get_or(WT + "w", "?"), p.bold, p.text});
        }
        rows.push_back(row);
    }
    return rows;
}

using test::office_skipped;

}  // namespace

TEST(ChangeReport, BodyIsTitleSummarySpacerAndOneTable) {
    test::TempDir tmp;
    std::string path = tmp.file("r_修改报告.docx");
    // The fractional width has to come out as 2400 in both the grid and the cells. The "&" and "<"
    // in the heading check that column titles are escaped like other text.
    std::vector<ReportColumn> cols{{"序号", 600}, {"修改前", 2400.75}, {"修改后 & <新>", 2400}};
    std::vector<ReportRow> rows{
        {"1", "Normal", "Heading1"},
        {"2"},                                  // short: two empty cells of the right widths
        {"3", "a", "b", "dropped", "dropped"},  // long: extras dropped
        {"4", "\"双引号\" 'single'", "x<y>&z"},
    };
    EXPECT_EQ(write_change_report(path, "修改明细 & <报告>", {"⚠ 共 3 处", "第二行"}, cols, rows), path);

    zip::Archive z(path);
    auto root = xml::parse(*z.read("word/document.xml"));
    const xml::Element* body = root->find(WT + "body");
    ASSERT_TRUE(body);
    // The title, two summary lines, the spacer and the table.
    ASSERT_EQ(body->size(), 5u);
    ParaInfo title = para_info(body->child(0));
    EXPECT_EQ(title.text, "修改明细 & <报告>");
    EXPECT_TRUE(title.bold);
    // w:sz counts half-points, so 28 is 14 pt.
    EXPECT_EQ(title.size, "28");
    std::vector<std::string> plain;
    for (std::size_t i = 1; i <= 3; ++i) {
        ParaInfo p = para_info(body->child(i));
        EXPECT_FALSE(p.has_rpr) << p.text;
        plain.push_back(p.text);
    }
    EXPECT_EQ(plain, (std::vector<std::string>{"⚠ 共 3 处", "第二行", " "}));
    const xml::Element* tbl = body->child(4);
    ASSERT_EQ(tbl->tag, WT + "tbl");
    EXPECT_FALSE(root->find_desc(WT + "sectPr"));

    std::vector<std::string> grid;
    for (auto* g : tbl->find(WT + "tblGrid")->findall(WT + "gridCol")) grid.push_back(g->get_or(WT + "w", "?"));
    // The grid and the cells state their widths separately, and the two have to agree for the
    // columns to line up.
    EXPECT_EQ(grid, (std::vector<std::string>{"600", "2400", "2400"}));

    // Each row has three cells whatever the input held: {"2"} is filled up with two empty cells,
    // and the two extra values after "b" are gone.
    std::vector<std::vector<Cell>> want{
        {{"600", true, "序号"}, {"2400", true, "修改前"}, {"2400", true, "修改后 & <新>"}},
        {{"600", false, "1"}, {"2400", false, "Normal"}, {"2400", false, "Heading1"}},
        {{"600", false, "2"}, {"2400", false, ""}, {"2400", false, ""}},
        {{"600", false, "3"}, {"2400", false, "a"}, {"2400", false, "b"}},
        {{"600", false, "4"}, {"2400", false, "\"双引号\" 'single'"}, {"2400", false, "x<y>&z"}},
    };
    EXPECT_EQ(table_rows(tbl), want);

    // Every edge of the table is a thin single line.
    const xml::Element* borders = tbl->find(WT + "tblPr")->find(WT + "tblBorders");
    std::vector<std::string> edges;
    for (const auto& e : borders->children()) {
        edges.push_back(e->tag.substr(WT.size()));
        EXPECT_EQ(e->get(WT + "val"), "single");
        // Border widths count eighths of a point, so 4 is half a point.
        EXPECT_EQ(e->get(WT + "sz"), "4");
    }
    // The order is checked too, because the format defines these elements as a sequence.
    EXPECT_EQ(edges, (std::vector<std::string>{"top", "left", "bottom", "right", "insideH", "insideV"}));

    // Escapes as written: ampersand and angles become entities, quotes stay.
    std::string doc = *z.read("word/document.xml");
    EXPECT_NE(doc.find(">修改明细 &amp; &lt;报告&gt;</w:t>"), std::string::npos);
    EXPECT_NE(doc.find(">\"双引号\" 'single'</w:t>"), std::string::npos);
}

TEST(ChangeReport, EscapeAndParagraphForms) {
    EXPECT_EQ(_esc("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d\"e'f");
    // Text that already looks like an entity is escaped again, so the reader sees "&lt;" exactly
    // as it was given.
    EXPECT_EQ(_esc("&lt;"), "&amp;lt;");
    // XML 1.0 does not allow these control characters even as entities, so they are dropped;
    // leaving one in would make the whole part unreadable.
    EXPECT_EQ(_esc("x\x01y\x0bz"), "xyz");
    // With neither bold nor size there is no empty w:rPr, which is what the has_rpr check above
    // relies on.
    EXPECT_EQ(_para("t"), "<w:p><w:r><w:t xml:space=\"preserve\">t</w:t></w:r></w:p>");
    EXPECT_EQ(_para("t", true), "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">t</w:t></w:r></w:p>");
    EXPECT_EQ(_para("t", false, 28),
              "<w:p><w:r><w:rPr><w:sz w:val=\"28\"/></w:rPr><w:t xml:space=\"preserve\">t</w:t></w:r></w:p>");
    // The width is cut, not rounded: 1999.9 gives 1999.
    EXPECT_EQ(_cell("c", 1999.9, true),
              "<w:tc><w:tcPr><w:tcW w:w=\"1999\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:rPr><w:b/></w:rPr>"
              "<w:t xml:space=\"preserve\">c</w:t></w:r></w:p></w:tc>");
}

TEST(ChangeReport, PackageEntriesPropertiesAndEmptyTable) {
    test::TempDir tmp;
    std::string path = tmp.file("deep/er/r.docx");  // folders are made
    // The overload that takes one table object: title, summary lines, columns, rows. Both summary
    // and rows are empty here.
    ReportTable t{"任意标题", {}, {{"序号", 800}, {"说明", 3000}}, {}};
    write_change_report(path, t);
    zip::Archive z(path);
    std::vector<std::string> names;
    for (const auto& e : z.entries()) {
        names.push_back(e.name);
        // Method 8 is deflate, so each part is compressed and not merely stored.
        EXPECT_EQ(e.method, 8) << e.name;
        std::string part = *z.read(e.name);
        // The declaration is followed by one line break and then markup at once; with the count
        // below, the rest of the part stands on a single line.
        EXPECT_EQ(part.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<", 0), 0u) << e.name;
        EXPECT_EQ(std::count(part.begin(), part.end(), '\n'), 1) << e.name;
        EXPECT_NO_THROW(xml::parse(part)) << e.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                               "word/styles.xml", "word/_rels/document.xml.rels",
                                               "docProps/core.xml", "docProps/app.xml"}));

    auto rels = xml::parse(*z.read("_rels/.rels"));
    std::vector<std::string> rel;
    // Id and target are joined into one string so that a swapped pair fails as well as a missing
    // one.
    for (const auto& r : rels->children()) rel.push_back(r->get_or("Id", "") + ">" + r->get_or("Target", ""));
    EXPECT_EQ(rel, (std::vector<std::string>{"rId1>word/document.xml", "rId2>docProps/core.xml",
                                             "rId3>docProps/app.xml"}));
    auto ct = xml::parse(*z.read("[Content_Types].xml"));
    std::vector<std::string> parts;
    for (const auto& o : ct->children())
        if (o->has("PartName")) parts.push_back(*o->get("PartName"));
    EXPECT_EQ(parts, (std::vector<std::string>{"/word/document.xml", "/word/styles.xml", "/docProps/core.xml",
                                               "/docProps/app.xml"}));

    // The core title is fixed whatever title the table carries.
    auto core = xml::parse(*z.read("docProps/core.xml"));
    EXPECT_EQ(core->find("{http://purl.org/dc/elements/1.1/}title")->text, "论文格式修改明细");
    EXPECT_EQ(core->find("{http://purl.org/dc/elements/1.1/}creator")->text, "velmora");
    auto app = xml::parse(*z.read("docProps/app.xml"));
    EXPECT_EQ(app->itertext(), "velmora v1.3.5");

    auto styles = xml::parse(*z.read("word/styles.xml"));
    const xml::Element* fonts = styles->find_desc(WT + "rFonts");
    ASSERT_TRUE(fonts);
    // Attributes are compared by position, so their written order is fixed too.
    ASSERT_EQ(fonts->attrib.size(), 3u);
    EXPECT_EQ(fonts->attrib[0], std::make_pair(WT + "eastAsia", std::string("宋体")));
    EXPECT_EQ(fonts->attrib[1], std::make_pair(WT + "ascii", std::string("Calibri")));
    EXPECT_EQ(fonts->attrib[2], std::make_pair(WT + "hAnsi", std::string("Calibri")));
    auto style_list = styles->findall(WT + "style");
    ASSERT_EQ(style_list.size(), 1u);
    EXPECT_EQ(style_list[0]->get(WT + "styleId"), "TableGrid");
    EXPECT_EQ(style_list[0]->get(WT + "type"), "table");

    // No summary, no rows: title, spacer, table with its header row only.
    auto root = xml::parse(*z.read("word/document.xml"));
    // Without summary lines the spacer moves up to index 1 and the table to index 2.
    const xml::Element* body = root->find(WT + "body");
    ASSERT_EQ(body->size(), 3u);
    EXPECT_EQ(para_info(body->child(1)).text, " ");
    EXPECT_EQ(table_rows(body->child(2)).size(), 1u);
}

TEST(ChangeReport, ReplacesOnlyWhenComplete) {
    test::TempDir tmp;
    std::string path = tmp.file("r.docx");
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the report is attempted.
    std::ofstream(path) << "old report";
    std::vector<ReportColumn> bad{{"序号", std::numeric_limits<double>::quiet_NaN()}};
    // A width that is not a number cannot become a whole one. The failure must come before the old
    // file is touched, so a failed run does not cost the user the previous report.
    EXPECT_THROW(write_change_report(path, "t", {}, bad, {}), Error);
    EXPECT_EQ(test::read_file(path), "old report");
    std::vector<ReportColumn> inf{{"序号", std::numeric_limits<double>::infinity()}};
    EXPECT_THROW(write_change_report(tmp.file("new/r.docx"), "t", {}, inf, {}), Error);
    // The same for folders: a failed report must not leave behind a new, empty one.
    EXPECT_FALSE(fs::exists(tmp.file("new")));

    write_change_report(path, "新报告", {}, {{"序号", 600}}, {{"1"}});
    zip::Archive z(path);
    EXPECT_NE(z.read("word/document.xml")->find("新报告"), std::string::npos);
    // Lists what remains after one failed and one successful write to the same path; a leftover
    // temporary file would appear beside the report.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"r.docx"});
}

TEST(ChangeReport, OpensInLibreOffice) {
    if (office_skipped()) GTEST_SKIP() << "LibreOffice not available or VLM_SKIP_OFFICE set";
    test::TempDir tmp;
    std::string path = tmp.file("change.docx");
    // The summary holds a control character and the second row is one cell short, so the office
    // program has to accept the file with both cases in it.
    write_change_report(path, "标题样式修改明细：论文.docx", {"⚠ 共 2 处修改", "控制\x01字符"},
                        {{"序号", 600}, {"类型", 1200}, {"修改前", 2400}, {"置信度", 1200}},
                        {{"1", "heading", "Normal & <正文>", "高"}, {"2", "body", "宋体 小四"}});
    auto txt = test::convert_with_office(path, "txt:Text", tmp.path());
    // Stops before the result is read, as there is no output file when the conversion fails.
    ASSERT_TRUE(txt) << "LibreOffice could not open the change report";
    std::string text = test::read_file(*txt);
    // The control character is gone and its neighbours have closed up to "控制字符"; the escaped cell
    // comes back as it was typed.
    for (const char* want : {"标题样式修改明细：论文.docx", "⚠ 共 2 处修改", "控制字符", "序号", "置信度",
                             "Normal & <正文>", "宋体 小四", "heading"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}
