/*
 * Writes a change report as a workbook with one sheet: the title in row 1, summary lines from row
 * 3, a header row frozen together with everything above it, then the data. The rows are read
 * twice, first by plan_sheet, which checks the table and measures the columns, then by
 * write_sheet_xml, which streams the cells, so the source must give the same rows both times. The
 * other parts are constants. Style numbers used for cells are positions in the cellXfs list of
 * _styles_xml, so the two must change together.
 */
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/core/xlsx_report/xlsx_report.hpp"

#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/opc.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vlm::xlsx_report {

namespace {

namespace fs = std::filesystem;

// The namespace of the workbook's own parts.
#define VLM_XLSX_MAIN "http://schemas.openxmlformats.org/spreadsheetml/2006/main"

// Lists the same parts as the entries in write_change_report_xlsx. There is no shared strings
// part, because each cell carries its own text.
const std::string CONTENT_TYPES_XML =
    opc::XML_DECL + "<Types xmlns=\"" + opc::CT_NS + "\"><Default Extension=\"rels\" ContentType=\"" + opc::RELS_CT +
    "\"/><Default Extension=\"xml\" ContentType=\"" + opc::XML_CT +
    "\"/><Override PartName=\"/xl/workbook.xml\" ContentType=\"" + opc::WORKBOOK_CT +
    "\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + opc::WORKSHEET_CT +
    "\"/><Override PartName=\"/xl/styles.xml\" ContentType=\"" + opc::SHEET_STYLES_CT + "\"/></Types>";

const std::string ROOT_RELS_XML = opc::XML_DECL + "<Relationships xmlns=\"" + opc::REL_NS +
                                  "\"><Relationship Id=\"rId1\" Type=\"" + opc::OFFICE_DOCUMENT_REL +
                                  "\" Target=\"xl/workbook.xml\"/></Relationships>";

// The r:id leads through WORKBOOK_RELS_XML to the sheet part, so rId1 must stay the worksheet
// there. Excel limits a sheet name to 31 characters and forbids some, such as the slash and the
// colon.
const std::string WORKBOOK_XML = opc::XML_DECL + "<workbook xmlns=\"" VLM_XLSX_MAIN "\" xmlns:r=\"" + opc::OFFICE_REL +
                                 "\"><sheets><sheet name=\"修改明细\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

// Targets are relative to the xl folder, unlike those in ROOT_RELS_XML, which start from the
// package root.
const std::string WORKBOOK_RELS_XML =
    opc::XML_DECL + "<Relationships xmlns=\"" + opc::REL_NS + "\"><Relationship Id=\"rId1\" Type=\"" +
    opc::WORKSHEET_REL + "\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + opc::STYLES_REL +
    "\" Target=\"styles.xml\"/></Relationships>";

// _esc of `s` appended to `out`.
void append_esc(std::string& out, std::string_view s) {
    const std::size_t from = out.size();
    xml::append_escaped_text(out, s);
    // Quotes are rare in a cell; escaping never makes one, so the text itself tells.
    if (s.find('"') == std::string_view::npos && s.find('\'') == std::string_view::npos) return;
    // Only the text just added is redone. Replacing quotes across the whole buffer would also
    // change the attribute quotes of the markup already in it.
    const std::string escaped = out.substr(from);
    out.resize(from);
    out += text::replace_all(text::replace_all(escaped, "\"", "&quot;"), "'", "&apos;");
}

// A cell's markup from the end of its reference to its text, for cell style `style`.
std::string cell_open(int style) {
    // Starts with the quote that closes the reference attribute opened by append_cell. The
    // inlineStr type makes Excel take the content as text, so "007" keeps its zeros and "=A1" does
    // not become a formula.
    return "\" s=\"" + std::to_string(style) + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
}

// Column "C" and row "7" give the reference C7. The opening must come from cell_open, which closes
// that attribute; only the value is escaped.
void append_cell(std::string& out, std::string_view ref_col, std::string_view ref_row, std::string_view open,
                 std::string_view value) {
    out.append("<c r=\"").append(ref_col).append(ref_row).append(open);
    append_esc(out, value);
    out.append("</t></is></c>");
}

// What the sheet needs before its rows: refused tables are refused before any file is touched.
struct SheetPlan {
    // Indexed by column from zero, one entry for each. It is never empty once plan_sheet has
    // returned, and write_sheet_xml takes the last entry as the right edge of the merged ranges.
    std::vector<std::string> letters;
    // Row numbers count from one, as in the sheet.
    std::size_t header_row = 4;
    std::size_t data_start = 5;
    std::string cols;
};

// The title's merged range in write_sheet_xml spells out row 1 itself, so moving the title means
// changing both places.
const std::size_t TITLE_ROW = 1;
// Starting at 3 leaves row 2 blank below the title.
const std::size_t SUMMARY_START = 3;

SheetPlan plan_sheet(const std::string& title, const std::vector<std::string>& summary,
                     const std::vector<ReportColumn>& columns, const ReportRows& rows) {
    // Without a column there would be no last letter for the merged ranges.
    if (columns.empty()) throw Error("表格没有列，无法生成 Excel：" + title);
    SheetPlan plan;
    const std::size_t ncols = columns.size();
    plan.letters.reserve(ncols);
    for (std::size_t i = 0; i < ncols; ++i) plan.letters.push_back(_col_letter(i));
    const std::size_t k = summary.size();
    // Two summary lines fill rows 3 and 4, row 5 stays blank, the header is row 6 and the data
    // starts at row 7. With no summary the header is row 4.
    plan.header_row = k ? SUMMARY_START + k + 1 : 4;
    plan.data_start = plan.header_row + 1;

    std::vector<long long> widest(ncols);
    // Measuring starts from the header text, so a column with short or no values is still sized
    // for its header.
    for (std::size_t i = 0; i < ncols; ++i) widest[i] = _disp_w(columns[i].first);
    // One pass over the rows: the first that is too wide refuses the table, whatever came before it.
    for (std::size_t j = 0; j < rows.size; ++j) {
        const ReportRow& row = rows.row(j);
        // An extra cell would have no column letter. Shorter rows are accepted, and the message
        // counts data rows from one, not sheet rows.
        if (row.size() > ncols)
            throw Error("表格第 " + std::to_string(j + 1) + " 行的单元格多于列数，无法生成 Excel：" + title);
        // With widest at 20, a cell of 10 bytes can be at most 20 wide and is skipped unread,
        // while one of 11 bytes is measured.
        for (std::size_t i = 0; i < row.size(); ++i) {
            // A column at the widest shown is measured no further; no text is wider than two per byte.
            if (widest[i] >= _max_w || 2 * static_cast<long long>(row[i].size()) <= widest[i]) continue;
            widest[i] = std::max(widest[i], _disp_w(row[i]));
        }
    }
    plan.cols = "<cols>";
    for (std::size_t i = 0; i < ncols; ++i) {
        // The limits are applied only here, so widest itself may hold more than _max_w after a
        // long header or cell.
        long long width = std::max(_min_w, std::min(_max_w, widest[i]));
        // Column elements count from one. Each covers a single column, hence the same number for
        // min and max.
        std::string n = std::to_string(i + 1);
        plan.cols += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + std::to_string(width) + "\" customWidth=\"1\"/>";
    }
    plan.cols += "</cols>";
    return plan;
}

// The sheet handed over in pieces: a change list of a long thesis has tens of thousands of rows.
void write_sheet_xml(const zip::Sink& sink, const SheetPlan& plan, const std::string& title,
                     const std::vector<std::string>& summary, const std::vector<ReportColumn>& columns,
                     const ReportRows& rows) {
    zip::ChunkedSink out(sink);
    const std::size_t k = summary.size();
    // Safe to take because plan_sheet refuses a table without columns.
    const std::string& last_col = plan.letters.back();
    const std::string hr = std::to_string(plan.header_row);
    // ySplit is the number of frozen rows, which equals the header's row number because rows count
    // from one: with the header in row 6, six rows stay put and A7 is the first to scroll. The
    // format fixes the order of the elements: views, row format, columns, data, then merged cells.
    std::string piece = opc::XML_DECL +
                        "<worksheet xmlns=\"" VLM_XLSX_MAIN "\"><sheetViews><sheetView workbookViewId=\"0\">"
                        "<pane ySplit=\"" +
                        hr + "\" topLeftCell=\"A" + std::to_string(plan.data_start) +
                        "\" activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews>"
                        "<sheetFormatPr defaultRowHeight=\"15\"/>" +
                        plan.cols + "<sheetData>";
    const std::string tr = std::to_string(TITLE_ROW);
    piece += "<row r=\"" + tr + "\">";
    append_cell(piece, "A", tr, cell_open(1), title);
    piece += "</row>";
    for (std::size_t i = 0; i < k; ++i) {
        std::string r = std::to_string(SUMMARY_START + i);
        piece += "<row r=\"" + r + "\">";
        // Only column A gets a cell; the merged ranges written after the data stretch the line
        // across the table.
        append_cell(piece, "A", r, cell_open(5), summary[i]);
        piece += "</row>";
    }
    piece += "<row r=\"" + hr + "\">";
    for (std::size_t i = 0; i < columns.size(); ++i) append_cell(piece, plan.letters[i], hr, cell_open(2), columns[i].first);
    piece += "</row>";
    out << piece;
    // These two openings are the same for every data row, so they are built once before the loop.
    const std::string data = cell_open(3), red_data = cell_open(4);
    std::vector<char> confidence(columns.size());
    // The header texts are compared once per column here, which leaves the row loop a lookup by
    // index.
    for (std::size_t i = 0; i < columns.size(); ++i) confidence[i] = columns[i].first == CONFIDENCE_HEADER;
    for (std::size_t j = 0; j < rows.size; ++j) {
        const ReportRow& row = rows.row(j);
        // Row numbers must rise through the sheet. With data_start at 7, the first data row is 7
        // and the third is 9.
        const std::string r = std::to_string(plan.data_start + j);
        piece.clear();
        piece.append("<row r=\"").append(r).append("\">");
        // Runs over the values present, so a short row simply ends early and its remaining cells
        // are absent, without borders. Indexing letters and confidence by i holds because
        // plan_sheet refused longer rows.
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string& v = row[i];
            // Both conditions are needed: a value that begins this way in another column keeps the
            // normal data style.
            const bool red = confidence[i] && text::starts_with(v, "低");
            append_cell(piece, plan.letters[i], r, red ? red_data : data, v);
        }
        piece += "</row>";
        out << piece;
    }
    // The count must equal the ranges that follow: one for the title and one per summary line. Two
    // lines and a last column D give A1:D1, A3:D3 and A4:D4.
    piece = "</sheetData><mergeCells count=\"" + std::to_string(1 + k) + "\"><mergeCell ref=\"A1:" + last_col + "1\"/>";
    for (std::size_t i = 0; i < k; ++i) {
        std::string r = std::to_string(SUMMARY_START + i);
        piece += "<mergeCell ref=\"A" + r + ":" + last_col + r + "\"/>";
    }
    piece += "</mergeCells></worksheet>";
    out << piece;
    out.flush();
}

}  // namespace

// Fonts, fills, borders and cell formats are referred to by position from zero, so a new entry
// belongs at the end of its list, with the count raised. In cellXfs, 1 is the title, 2 the header,
// 3 a data cell, 4 a data cell in red and 5 a summary line. Excel reserves the first two fills for
// none and gray125, which is why the header's solid fill is number 2.
const std::string _styles_xml =
    opc::XML_DECL +
    "<styleSheet xmlns=\"" VLM_XLSX_MAIN "\">"
    "<fonts count=\"5\">"
    "<font><sz val=\"11\"/><name val=\"宋体\"/></font>"
    "<font><b/><sz val=\"14\"/><name val=\"宋体\"/></font>"
    "<font><b/><sz val=\"11\"/><color rgb=\"FFFFFFFF\"/><name val=\"宋体\"/></font>"
    "<font><sz val=\"11\"/><color rgb=\"FFFF0000\"/><name val=\"宋体\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"宋体\"/></font>"
    "</fonts>"
    "<fills count=\"3\">"
    "<fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF9A3B34\"/><bgColor indexed=\"64\"/></patternFill></fill>"
    "</fills>"
    "<borders count=\"2\">"
    "<border><left/><right/><top/><bottom/><diagonal/></border>"
    "<border><left style=\"thin\"><color rgb=\"FFD8CDB8\"/></left><right style=\"thin\"><color rgb=\"FFD8CDB8\"/></right>"
    "<top style=\"thin\"><color rgb=\"FFD8CDB8\"/></top><bottom style=\"thin\"><color rgb=\"FFD8CDB8\"/></bottom>"
    "<diagonal/></border>"
    "</borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"6\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" "
    "applyBorder=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"center\" wrapText=\"1\"/></xf>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyBorder=\"1\" "
    "applyAlignment=\"1\"><alignment horizontal=\"left\" vertical=\"top\" wrapText=\"1\"/></xf>"
    "<xf numFmtId=\"0\" fontId=\"3\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyBorder=\"1\" "
    "applyAlignment=\"1\"><alignment horizontal=\"left\" vertical=\"top\" wrapText=\"1\"/></xf>"
    "<xf numFmtId=\"0\" fontId=\"4\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" applyAlignment=\"1\">"
    "<alignment horizontal=\"left\" vertical=\"top\" wrapText=\"1\"/></xf>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

std::string _esc(std::string_view s) {
    // escape_text handles &, < and > and leaves both quotes for us.
    std::string out;
    append_esc(out, s);
    return out;
}

// Takes an index from zero: 0 is A, 25 is Z, 26 is AA and 702 is AAA. Letters are found from the
// right and reversed at the end. For 27, the remainder 1 gives B, then 27 / 26 - 1 = 0 gives A,
// and the result is AB.
std::string _col_letter(std::size_t idx) {
    std::string rev;
    std::size_t n = idx;
    while (true) {
        rev.push_back(static_cast<char>('A' + n % 26));
        // Has to leave before the step below, where an n under 26 would wrap round to a huge
        // unsigned value.
        if (n < 26) break;
        // The 1 is taken off because this numbering has no zero digit; without it, 26 would come
        // out as BA instead of AA.
        n = n / 26 - 1;
    }
    return std::string(rev.rbegin(), rev.rend());
}

// Counts a width in narrow characters, two for each wide one: "第3章" is 2 + 1 + 2 = 5, and an empty
// text is 0. A line break counts one like other ASCII, so a text of several lines is measured as
// their sum, not by its longest line.
long long _disp_w(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    long long w = 0;
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++w;
            ++i;
            continue;
        }
        // Well-formed three bytes led by E3-EC or EE-EF are U+3000 and above (no surrogate, no
        // overlong form): the CJK text of a thesis, wide without decoding.
        if (b >= 0xE3 && b <= 0xEF && b != 0xED && i + 3 <= n && (p[i + 1] & 0xC0) == 0x80 &&
            (p[i + 2] & 0xC0) == 0x80) {
            w += 2;
            i += 3;
            continue;
        }
        // Handles what the two shortcuts leave: two-byte and four-byte characters, those led by
        // E0-E2 or ED, and malformed bytes. Nothing else moves i on this path, so decode must
        // advance it or the loop would not end. An é counts one, a Hangul syllable led by ED
        // counts two.
        w += text::decode(s, i) > 0x2E80 ? 2 : 1;
    }
    return w;
}

std::string write_change_report_xlsx(const std::string& path, const std::string& title,
                                     const std::vector<std::string>& summary,
                                     const std::vector<ReportColumn>& columns,
                                     const std::vector<ReportRow>& rows) {
    return write_change_report_xlsx(path, title, summary, columns, ReportRows::of(rows));
}

std::string write_change_report_xlsx(const std::string& path, const std::string& title,
                                     const std::vector<std::string>& summary,
                                     const std::vector<ReportColumn>& columns, const ReportRows& rows) {
    // Planning comes before the folder is made, so a refused table leaves neither a folder nor a
    // file.
    const SheetPlan plan = plan_sheet(title, summary, columns, rows);
    fileio::make_parent_folder(path);
    // Only the sheet has a producer. It captures plan, rows and the other arguments by reference,
    // so they must stay alive and unchanged until the write below has finished.
    const std::vector<zip::Content> entries{
        {"[Content_Types].xml", CONTENT_TYPES_XML, {}},
        {"_rels/.rels", ROOT_RELS_XML, {}},
        {"xl/workbook.xml", WORKBOOK_XML, {}},
        {"xl/_rels/workbook.xml.rels", WORKBOOK_RELS_XML, {}},
        {"xl/styles.xml", _styles_xml, {}},
        {"xl/worksheets/sheet1.xml", {},
         [&](const zip::Sink& sink) { write_sheet_xml(sink, plan, title, summary, columns, rows); }},
    };
    // Temporary file renamed into place: an existing workbook survives a failed write.
    zip::write_new_produced(path, entries);
    return path;
}

std::string write_change_report_xlsx(const std::string& path, const ReportTable& table) {
    return write_change_report_xlsx(path, table.title, table.summary, table.columns, table.rows);
}

}  // namespace vlm::xlsx_report

#undef VLM_XLSX_MAIN
