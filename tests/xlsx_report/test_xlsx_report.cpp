/*
 * Writes change-report workbooks into a scratch folder with `write_change_report_xlsx` and checks
 * what lands on disk. The helpers open the package with `zip::Archive`, parse the worksheet and
 * flatten cells, attributes and widths into string lists, so a test compares a whole layout at
 * once. The first test exercises the column-name, width and escape functions directly. Later tests
 * cover row positions, the style under the confidence header, the package parts and refused
 * tables. The last two hand the workbook to openpyxl and LibreOffice, which share no code with the
 * writer; the LibreOffice test is skipped where the office suite or its spreadsheet part is
 * absent.
 */
#include "tests/support/fixture.hpp"
#include "tests/support/office.hpp"
#include "vlm_app/core/xlsx_report/xlsx_report.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vlm;
using namespace vlm::xlsx_report;
namespace fs = std::filesystem;

namespace {

// Parsed tags carry their namespace in braces before the local name, so lookups prepend this
// prefix, and its length is what must be cut to get the bare name back.
const std::string S = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}";

// One fixed part name is enough: the package test pins the entry list, and sheet1 is the single
// worksheet in it.
std::unique_ptr<xml::Element> sheet_of(const std::string& path) {
    zip::Archive z(path);
    return xml::parse(*z.read("xl/worksheets/sheet1.xml"));
}

// "ref style text" for every cell of the sheet, in order.
std::vector<std::string> cells_of(const xml::Element& sheet) {
    std::vector<std::string> out;
    for (auto* c : sheet.descendants(S + "c")) {
        // Text sits in the cell itself as an inline string; the package has no shared-strings part
        // that an index could point into.
        EXPECT_EQ(c->get("t"), "inlineStr");
        const xml::Element* t = c->find(S + "is")->find(S + "t");
        // Without xml:space="preserve" a reader may drop leading and trailing blanks, such as
        // those in "  两端空格  " of the openpyxl test.
        EXPECT_EQ(t->get("{http://www.w3.org/XML/1998/namespace}space"), "preserve");
        // "C5 4 低" is cell C5 with style index 4 and the text 低. A missing attribute shows as "?",
        // so the comparison fails with a readable list.
        out.push_back(c->get_or("r", "?") + " " + c->get_or("s", "?") + " " + t->text);
    }
    return out;
}

// Yields one entry per element, in document order; an element without the attribute gives "?"
// instead of vanishing, so the length of the list still counts the elements.
std::vector<std::string> attr_list(const xml::Element& root, const std::string& tag, const std::string& attr) {
    std::vector<std::string> out;
    for (auto* e : root.descendants(S + tag)) out.push_back(e->get_or(attr, "?"));
    return out;
}

// Each col element must cover a single column (min equals max), which makes the position in the
// returned list the column's index.
std::vector<std::string> widths_of(const xml::Element& sheet) {
    std::vector<std::string> out;
    for (auto* c : sheet.descendants(S + "col")) {
        EXPECT_EQ(c->get("min"), c->get("max"));
        EXPECT_EQ(c->get("customWidth"), "1");
        out.push_back(c->get_or("width", "?"));
    }
    return out;
}

using test::office_skipped;

// The spreadsheet component is a separate package of the office suite; without its library beside
// the soffice program no workbook can be opened at all.
bool have_calc() {
    // Walks PATH as a shell does and lets the first soffice whose real location resolves decide;
    // later folders are not asked after that.
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    std::size_t pos = 0;
    // The bound is inclusive so that the last entry is handled too. For "/a:/b" (length 5) pos
    // goes 0, 3, 6, and 6 ends the loop.
    while (pos <= dirs.size()) {
        std::size_t end = dirs.find(':', pos);
        if (end == std::string::npos) end = dirs.size();
        fs::path exe = fs::path(dirs.substr(pos, end - pos)) / "soffice";
        std::error_code ec;
        // An empty PATH entry leaves the bare name "soffice", which has no parent folder and is
        // passed over.
        if (!exe.parent_path().empty() && fs::exists(exe, ec)) {
            // The soffice on PATH is often a link, so it is resolved first: the library lies
            // beside the real program, not beside the link.
            fs::path real = fs::canonical(exe, ec);
            if (!ec) return fs::exists(real.parent_path() / "libsclo.so", ec);
        }
        pos = end + 1;
    }
    return false;
}

}  // namespace

TEST(XlsxHelpers, ColumnLettersWidthsAndEscape) {
    // Column numbers 26, 27, 702, 703 counted from 1 are the indexes 25, 26, 701, 702.
    std::vector<std::pair<std::size_t, const char*>> letters{
        {0, "A"},   {25, "Z"},   {26, "AA"},  {27, "AB"},    {51, "AZ"},
        {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {18277, "ZZZ"}, {18278, "AAAA"}};
    // Names run A to Z, then AA, with no zero digit. There are 26 + 676 + 17576 = 18278 names of
    // up to three letters, so index 18277 is the last of them, ZZZ, and 18278 starts AAAA.
    for (const auto& [i, s] : letters) EXPECT_EQ(_col_letter(i), s) << i;
    // Adding one to the largest index wraps to 0, which a conversion counting from 1 would turn
    // into an empty name.
    EXPECT_FALSE(_col_letter(static_cast<std::size_t>(-1)).empty());

    // A character above U+2E80 counts two, any other one: 低（建议复核） is seven wide characters, so 14,
    // while the dash, ellipsis and warning sign lie below the limit and give 3. U+2E80 and U+2E81
    // pin the edge itself.
    std::vector<std::pair<std::string, long long>> widths{
        {"", 0}, {"abc", 3}, {"低（建议复核）", 14}, {"、（，", 6}, {"—…⚠", 3},
        {"\u2E80", 1}, {"\u2E81", 2}, {"序号", 4}, {"𠀀", 2}};
    for (const auto& [s, w] : widths) EXPECT_EQ(_disp_w(s), w) << s;
    // The byte scan agrees with decoding character by character, on broken text too: a lone or
    // cut-off lead byte, a surrogate, an overlong form, U+FFFF and the edges of the three-byte leads.
    auto decoded_w = [](std::string_view s) {
        long long w = 0;
        // `text::decode` moves i past what it has read, which is why the loop has no step of its
        // own.
        for (std::size_t i = 0; i < s.size();) w += text::decode(s, i) > 0x2E80 ? 2 : 1;
        return w;
    };
    for (std::string_view s : {"", "plain ASCII & <tag>", "宋体 12pt，首行缩进2字符", "\xE3", "\xE3\x80", "汉\xE6\xB1",
                               "\xED\xA0\x80", "\xE0\x80\xAF", "\xEF\xBF\xBF", "\xE2\xBA\x80\xE2\xBA\x81", "\xE3\x80\x80",
                               "\x80\xBF", "\xF0\x9F\x98\x80x", "\xF4\x90\x80\x80", "a\x01\"'"})
        EXPECT_EQ(_disp_w(s), decoded_w(s)) << testing::PrintToString(std::string(s));

    EXPECT_EQ(_esc("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
    EXPECT_EQ(_esc("it's"), "it&apos;s");
    // Text that already looks escaped is escaped again, so a reader gets back exactly the
    // characters that were given.
    EXPECT_EQ(_esc("&amp;"), "&amp;amp;");
    // XML 1.0 does not allow these control characters even as references, so they are dropped
    // rather than escaped.
    EXPECT_EQ(_esc("\x01x\x08y\x1f"), "xy");
}

TEST(XlsxReport, LayoutWithoutAndWithSummaryLines) {
    test::TempDir tmp;
    std::vector<ReportColumn> cols{{"序号", 600}, {"说明", 3000}};
    std::vector<ReportRow> rows{{"1", "第一条"}, {"2"}};

    // With no summary lines the title is on row 1, the header on row 4 and the data from row 5.
    // The row {"2"} has one value and yields A6 alone, with no B6.
    write_change_report_xlsx(tmp.file("a.xlsx"), "标题", {}, cols, rows);
    auto a = sheet_of(tmp.file("a.xlsx"));
    EXPECT_EQ(cells_of(*a), (std::vector<std::string>{"A1 1 标题", "A4 2 序号", "B4 2 说明", "A5 3 1", "B5 3 第一条",
                                                       "A6 3 2"}));
    // Blank spacer rows 2 and 3 are not written as row elements.
    EXPECT_EQ(attr_list(*a, "row", "r"), (std::vector<std::string>{"1", "4", "5", "6"}));
    // The frozen part ends with the header row, so ySplit equals the header's row number and the
    // scrolling pane starts one row below it.
    EXPECT_EQ(attr_list(*a, "pane", "ySplit"), std::vector<std::string>{"4"});
    EXPECT_EQ(attr_list(*a, "pane", "topLeftCell"), std::vector<std::string>{"A5"});
    EXPECT_EQ(attr_list(*a, "mergeCell", "ref"), std::vector<std::string>{"A1:B1"});
    EXPECT_EQ(attr_list(*a, "mergeCells", "count"), std::vector<std::string>{"1"});

    // Summary lines start on row 3, followed by one blank row and the header: two lines fill rows
    // 3 and 4, row 5 stays blank, the header is on 6 and the data starts on 7.
    write_change_report_xlsx(tmp.file("b.xlsx"), "标题", {"第一行", "第二行"}, cols, rows);
    auto b = sheet_of(tmp.file("b.xlsx"));
    EXPECT_EQ(cells_of(*b), (std::vector<std::string>{"A1 1 标题", "A3 5 第一行", "A4 5 第二行", "A6 2 序号",
                                                       "B6 2 说明", "A7 3 1", "B7 3 第一条", "A8 3 2"}));
    EXPECT_EQ(attr_list(*b, "pane", "ySplit"), std::vector<std::string>{"6"});
    EXPECT_EQ(attr_list(*b, "pane", "topLeftCell"), std::vector<std::string>{"A7"});
    // The title and every summary line span all columns, so there is one merge more than there are
    // lines, and the count attribute has to follow.
    EXPECT_EQ(attr_list(*b, "mergeCell", "ref"), (std::vector<std::string>{"A1:B1", "A3:B3", "A4:B4"}));
    EXPECT_EQ(attr_list(*b, "mergeCells", "count"), std::vector<std::string>{"3"});

    // One column merges each line with itself; no rows still gives title and header.
    write_change_report_xlsx(tmp.file("c.xlsx"), "标题", {"说明"}, {{"序号", 600}}, {});
    auto c = sheet_of(tmp.file("c.xlsx"));
    EXPECT_EQ(attr_list(*c, "mergeCell", "ref"), (std::vector<std::string>{"A1:A1", "A3:A3"}));
    EXPECT_EQ(cells_of(*c), (std::vector<std::string>{"A1 1 标题", "A3 5 说明", "A5 2 序号"}));

    // Children of the worksheet in order, nothing more.
    std::vector<std::string> kids;
    for (const auto& k : a->children()) kids.push_back(k->tag.substr(S.size()));
    // The spreadsheet schema fixes the order of a worksheet's children; strict readers report a
    // file as damaged when, say, mergeCells comes before sheetData.
    EXPECT_EQ(kids, (std::vector<std::string>{"sheetViews", "sheetFormatPr", "cols", "sheetData", "mergeCells"}));
}

TEST(XlsxReport, WidthsAndTheRedStyleUnderConfidence) {
    test::TempDir tmp;
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "汉";
    std::vector<ReportRow> rows;
    // Data row i lands on sheet row 4 + i, as there are no summary lines; the row added last, the
    // hundredth, is therefore A104.
    for (int i = 1; i <= 99; ++i) rows.push_back({std::to_string(i), "x", "高", "低（建议复核）"});
    // The first two rows are replaced to put a long text in column B and both forms of 低 under the
    // confidence header.
    rows[0] = {"1", thirty, "低（建议复核）", "低"};
    rows[1] = {"2", "x", "低", "高"};
    rows.push_back({"100"});  // short row: no cells beyond its values
    std::vector<ReportColumn> cols{{"序号", 0}, {"内容摘要", 0}, {"置信度", 0}, {"置信度 ", 0}};
    write_change_report_xlsx(tmp.file("w.xlsx"), "t", {}, cols, rows);
    auto s = sheet_of(tmp.file("w.xlsx"));
    // 序号 over "1".."100" measures 4 -> raised to 8; 30 Chinese characters measure 60 -> 46;
    // 置信度 holds 低（建议复核） (14).
    EXPECT_EQ(widths_of(*s), (std::vector<std::string>{"8", "46", "14", "14"}));

    std::vector<std::string> cells = cells_of(*s);
    auto has = [&](const std::string& c) { return std::find(cells.begin(), cells.end(), c) != cells.end(); };
    // Style 4 needs both the exact header 置信度 and a value of low confidence, with or without the
    // remark; 高 in the same column keeps the ordinary style 3.
    EXPECT_TRUE(has("C5 4 低（建议复核）"));
    EXPECT_TRUE(has("C6 4 低"));
    EXPECT_TRUE(has("C7 3 高"));
    EXPECT_TRUE(has("D5 3 低"));         // header with a trailing space is another column
    EXPECT_TRUE(has("D7 3 低（建议复核）"));
    EXPECT_TRUE(has("B5 3 " + thirty));
    EXPECT_TRUE(has("A104 3 100"));
    EXPECT_FALSE(has("B104 3 "));
}

TEST(XlsxReport, PackageEntriesAndParts) {
    test::TempDir tmp;
    std::string path = tmp.file("made/here/汇总_全组共性问题.xlsx");
    // The folders "made/here" do not exist beforehand, so this also shows that the writer creates
    // missing parents. It returns the path it was given.
    EXPECT_EQ(write_change_report_xlsx(path, ReportTable{"t", {}, {{"序号", 0}}, {}}), path);
    zip::Archive z(path);
    std::vector<std::string> names;
    for (const auto& e : z.entries()) {
        names.push_back(e.name);
        // Method 8 is deflate in the zip format.
        EXPECT_EQ(e.method, 8) << e.name;
        std::string part = *z.read(e.name);
        // `rfind` with position 0 is a prefix test. The final "<" demands that the root element
        // follow the declaration directly, without a line break.
        EXPECT_EQ(part.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><", 0), 0u) << e.name;
        EXPECT_EQ(part.find('\n'), std::string::npos) << e.name;
        EXPECT_NO_THROW(xml::parse(part)) << e.name;
    }
    // The order is compared as well as the names; adding a part to the package means extending
    // this list.
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                               "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                               "xl/worksheets/sheet1.xml"}));
    EXPECT_EQ(*z.read("xl/styles.xml"), _styles_xml);
    auto wb = xml::parse(*z.read("xl/workbook.xml"));
    auto sheets = wb->descendants(S + "sheet");
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->get("name"), "修改明细");

    auto st = xml::parse(_styles_xml);
    // Each list states its own length in `count`. Adding a font, fill or cell format to
    // `_styles_xml` without raising the number fails here.
    for (const char* list : {"fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles"}) {
        const xml::Element* e = st->find(S + list);
        ASSERT_TRUE(e) << list;
        EXPECT_EQ(e->get("count"), std::to_string(e->size())) << list;
    }
}

TEST(XlsxReport, BadTablesFailBeforeAnythingIsTouched) {
    test::TempDir tmp;
    std::string path = tmp.file("old.xlsx");
    // The stream is a temporary that closes at the end of this statement, so the old text is on
    // disk before the writer is called.
    std::ofstream(path) << "old workbook";
    // The refused tables are one without columns and one with a row longer than the header. The
    // throw has to come before the target is opened or its folder made, as the checks on the old
    // text and on "new" show.
    EXPECT_THROW(write_change_report_xlsx(path, "t", {}, {}, {}), Error);
    EXPECT_THROW(write_change_report_xlsx(path, "t", {}, {{"a", 0}}, {{"1", "2"}}), Error);
    EXPECT_THROW(write_change_report_xlsx(tmp.file("new/x.xlsx"), "t", {}, {}, {}), Error);
    EXPECT_EQ(test::read_file(path), "old workbook");
    EXPECT_FALSE(fs::exists(tmp.file("new")));

    // A good table replaces the file, leaving no temporary file behind.
    write_change_report_xlsx(path, "t", {}, {{"a", 0}}, {{"1"}});
    // Opening the result as an archive proves that the old plain text was replaced by a real
    // package.
    EXPECT_NO_THROW(zip::Archive{path});
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"old.xlsx"});
}

TEST(XlsxReport, IndependentReaderSeesCellsWidthsAndStyles) {
    test::TempDir tmp;
    std::string path = tmp.file("detail.xlsx");
    // Title, lines and cells carry markup characters, both kinds of quotes, outer blanks, a line
    // break and a control character; of these only the control character may be missing from what
    // is read back.
    write_change_report_xlsx(path, "修改明细 <论文> & \"引\"", {"⚠ 共 2 条", "说明 'a'"},
                             {{"序号", 600}, {"修改前", 2400}, {"置信度", 1200}},
                             {{"1", "  两端空格  ", "低（建议复核）"}, {"2", "换\n行\x01", "高"}});
    // Printing through `repr` makes blanks and line breaks visible and keeps each cell on one
    // line. Cells without a value are skipped, among them the covered cells of a merge.
    static const char* script =
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "ws = wb.active\n"
        "print(ws.title)\n"
        "print(ws.freeze_panes)\n"
        "print(sorted(str(r) for r in ws.merged_cells.ranges))\n"
        "for row in ws.iter_rows():\n"
        "    for c in row:\n"
        "        if c.value is None: continue\n"
        "        print(repr((c.coordinate, c.value, c.font.b, c.font.sz, c.font.name,\n"
        "              c.font.color.rgb if c.font.color else None,\n"
        "              c.fill.fgColor.rgb if c.fill.fill_type else None,\n"
        "              c.border.left.style, c.alignment.horizontal, c.alignment.wrap_text)))\n"
        "for k in sorted(ws.column_dimensions):\n"
        "    print(k, ws.column_dimensions[k].width)\n";
    auto r = test::run_bin("/usr/bin/python3", {"-c", script, path});
    ASSERT_EQ(r.status, 0) << r.err;
    // Two summary lines put the header on row 6 and the first free cell at A7. Widths follow the
    // content, not the 600, 2400 and 1200 given: column B is 12 because "  两端空格  " measures 2 + 8
    // + 2. A4 stands in double quotes because Python's `repr` switches to them for a text holding
    // single quotes.
    std::string want =
        "修改明细\n"
        "A7\n"
        "['A1:C1', 'A3:C3', 'A4:C4']\n"
        "('A1', '修改明细 <论文> & \"引\"', True, 14.0, '宋体', None, None, None, None, None)\n"
        "('A3', '⚠ 共 2 条', True, 11.0, '宋体', None, None, None, 'left', True)\n"
        "('A4', \"说明 'a'\", True, 11.0, '宋体', None, None, None, 'left', True)\n"
        "('A6', '序号', True, 11.0, '宋体', 'FFFFFFFF', 'FF9A3B34', 'thin', 'center', True)\n"
        "('B6', '修改前', True, 11.0, '宋体', 'FFFFFFFF', 'FF9A3B34', 'thin', 'center', True)\n"
        "('C6', '置信度', True, 11.0, '宋体', 'FFFFFFFF', 'FF9A3B34', 'thin', 'center', True)\n"
        "('A7', '1', False, 11.0, '宋体', None, None, 'thin', 'left', True)\n"
        "('B7', '  两端空格  ', False, 11.0, '宋体', None, None, 'thin', 'left', True)\n"
        "('C7', '低（建议复核）', False, 11.0, '宋体', 'FFFF0000', None, 'thin', 'left', True)\n"
        "('A8', '2', False, 11.0, '宋体', None, None, 'thin', 'left', True)\n"
        "('B8', '换\\n行', False, 11.0, '宋体', None, None, 'thin', 'left', True)\n"
        "('C8', '高', False, 11.0, '宋体', None, None, 'thin', 'left', True)\n"
        "A 8.0\n"
        "B 12.0\n"
        "C 14.0\n";
    EXPECT_EQ(r.out, want);
}

TEST(XlsxReport, OpensInLibreOffice) {
    if (office_skipped()) GTEST_SKIP() << "LibreOffice not available or VLM_SKIP_OFFICE set";
    if (!have_calc()) GTEST_SKIP() << "LibreOffice Calc is not installed";
    test::TempDir tmp;
    std::string path = tmp.file("summary.xlsx");
    write_change_report_xlsx(path, "全组共性问题总表（第一组）", {"本组共 4 篇", "控制\x02字符"},
                             {{"问题类别", 2400}, {"占比", 900}, {"置信度", 900}},
                             {{"页边距", "50%", "低"}, {"参考文献格式 & <x>", "25%"}});
    // The filter options name the separator and the quote by character code, 44 for a comma and 34
    // for a double quote, then 76 for UTF-8, which the Chinese texts searched for below depend on.
    auto csv = test::convert_with_office(path, "csv:Text - txt - csv (StarCalc):44,34,76,1", tmp.path());
    ASSERT_TRUE(csv) << "LibreOffice could not open the workbook";
    // The converter may quote text fields; compare the cells without quotes.
    std::string text;
    for (char c : test::read_file(*csv))
        if (c != '"') text.push_back(c);
    // Substrings are searched, not whole lines, since the converter may add separators for empty
    // cells: the second data row has two values under three headers.
    for (const char* want : {"全组共性问题总表（第一组）", "本组共 4 篇", "控制字符", "问题类别,占比,置信度",
                             "页边距,50%,低", "参考文献格式 & <x>,25%"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}
