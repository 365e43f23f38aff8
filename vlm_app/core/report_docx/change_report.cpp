/*
 * Builds a Word package with a title, summary lines and one bordered table, and writes it to a
 * path. The write_change_report overloads all end in the one taking ReportRows, which turns the
 * column widths into text, lists the parts of the package and passes them to the zip writer. The
 * small parts are finished strings, while the main document comes from a callback that fetches
 * rows one by one and pushes markup into a sink. That callback refers to the caller's arguments,
 * so it has to run before the call returns.
 */
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/core/report_docx/detail.hpp"
#include "vlm_app/core/report_docx/report_docx.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vlm::report_docx {

namespace {

using namespace detail;

namespace fs = std::filesystem;

// Widths are whole twentieths of a point; a fraction is cut off.
std::string width_text(double width) {
    // NaN and the infinities have no whole value that could stand in a numeric attribute, so they
    // end the report with an Error.
    if (!std::isfinite(width)) throw Error("修改报告的列宽不是有效数字。");
    double whole = std::trunc(width);
    // Truncating -0.4 gives negative zero, which compares equal to 0 and so comes out as plain
    // "0"; 0.9 takes the same path, while 1700.8 goes on and becomes "1700".
    if (whole == 0) return "0";
    return numfmt::format("%.0f", whole);
}

// Goes both into the TableGrid style and onto the table itself, so the lines do not depend on the
// style alone. The size counts eighths of a point, so 4 is a half-point line; insideH and insideV
// are the lines between cells.
std::string borders_xml() {
    std::string out = "<w:tblBorders>";
    for (const char* edge : {"top", "left", "bottom", "right", "insideH", "insideV"})
        out += std::string("<w:") + edge + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
    out += "</w:tblBorders>";
    return out;
}

// Targets are relative to the package root and must match the entry names in write_change_report;
// a renamed part has to change here, in the entries and in the content types.
std::string package_rels_xml() {
    return DECL_LINE + "<Relationships xmlns=\"" + opc::REL_NS + "\"><Relationship Id=\"rId1\" Type=\"" +
           opc::OFFICE_DOCUMENT_REL + "\" Target=\"word/document.xml\"/><Relationship Id=\"rId2\" Type=\"" +
           opc::CORE_PROPERTIES_REL + "\" Target=\"docProps/core.xml\"/><Relationship Id=\"rId3\" Type=\"" +
           opc::EXTENDED_PROPERTIES_REL + "\" Target=\"docProps/app.xml\"/></Relationships>";
}

// append_para names no font, so every run takes its fonts from these defaults, and its size too
// unless one is given: 21 half-points, or 10.5 points. The id TableGrid is the one
// write_document_xml refers to.
std::string styles_xml() {
    return DECL_LINE + "<w:styles xmlns:w=\"" + W +
           "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:eastAsia=\"" + _eastasia + "\" w:ascii=\"" +
           _ascii_font + "\" w:hAnsi=\"" + _ascii_font +
           "\"/><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>"
           "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:tblPr>" +
           borders_xml() + "</w:tblPr></w:style></w:styles>";
}

std::string core_xml() {
    return DECL_LINE +
           "<cp:coreProperties "
           "xmlns:cp=\"" + opc::CORE_PROPERTIES_NS + "\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>论文格式修改明细</dc:title>"
           "<dc:creator>velmora</dc:creator></cp:coreProperties>";
}

std::string app_xml() {
    return DECL_LINE +
           "<Properties xmlns=\"" + opc::EXTENDED_PROPERTIES_NS + "\">"
           "<Application>velmora v" +
           VERSION + "</Application></Properties>";
}

// Escapes the text itself, so callers pass it raw; text escaped beforehand would show its
// entities. The size is in half-points, and the run properties are left out when neither bold nor
// a size is asked for.
void append_para(std::string& out, std::string_view text, bool bold = false, std::optional<int> size = std::nullopt) {
    out += "<w:p><w:r>";
    if (bold || size) {
        out += "<w:rPr>";
        if (bold) out += "<w:b/>";
        if (size) out.append("<w:sz w:val=\"").append(std::to_string(*size)).append("\"/>");
        out += "</w:rPr>";
    }
    // Without the preserve mark, leading and trailing spaces may be dropped, and the spacer
    // paragraph before the table is nothing but one space.
    out.append("<w:t xml:space=\"preserve\">");
    xml::append_escaped_text(out, text);
    out.append("</w:t></w:r></w:p>");
}

// Takes the width as ready text and writes it unescaped, so it should come from width_text. An
// empty text still yields a paragraph, which a Word table cell must contain.
void append_cell(std::string& out, std::string_view text, std::string_view width, bool bold = false) {
    out.append("<w:tc><w:tcPr><w:tcW w:w=\"").append(width).append("\" w:type=\"dxa\"/></w:tcPr>");
    append_para(out, text, bold);
    out += "</w:tc>";
}

// Has to equal, character for character, what append_para and append_cell write after the text.
// data_cell_open cuts by this length without comparing, so a change to either tail must be
// repeated here.
constexpr std::string_view CELL_CLOSE = "</w:t></w:r></w:p></w:tc>";

// What every data cell of a column holds before its text.
std::string data_cell_open(std::string_view width) {
    // Builds a whole empty cell and cuts off its closing tags, which leaves markup ending right
    // where the text belongs. Made once per column, it spares each row from rebuilding the same
    // opening.
    std::string out;
    append_cell(out, {}, width);
    out.resize(out.size() - CELL_CLOSE.size());
    return out;
}

// The main part handed over in pieces: a change list of a long thesis has tens of thousands of rows.
void write_document_xml(const zip::Sink& sink, const std::string& title, const std::vector<std::string>& summary,
                        const std::vector<ReportColumn>& columns, const ReportRows& rows,
                        const std::vector<std::string>& widths) {
    zip::ChunkedSink out(sink);
    std::string piece = DECL_LINE + "<w:document xmlns:w=\"" + W + "\"><w:body>";
    // Size 28 is 14 points; the summary lines below pass no size and keep the 10.5 points of the
    // defaults.
    append_para(piece, title, true, 28);
    for (const auto& line : summary) append_para(piece, line);
    append_para(piece, " ");
    piece += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>" + borders_xml() +
             "</w:tblPr><w:tblGrid>";
    for (const auto& w : widths) piece.append("<w:gridCol w:w=\"").append(w).append("\"/>");
    piece += "</w:tblGrid><w:tr>";
    // Relies on widths holding one entry per column in the same order, as write_change_report
    // builds it.
    for (std::size_t i = 0; i < columns.size(); ++i) append_cell(piece, columns[i].first, widths[i], true);
    piece += "</w:tr>";
    out << piece;
    std::vector<std::string> opens;
    opens.reserve(widths.size());
    for (const auto& w : widths) opens.push_back(data_cell_open(w));
    for (std::size_t j = 0; j < rows.size; ++j) {
        const ReportRow& row = rows.row(j);
        piece = "<w:tr>";
        // Extra values are dropped, missing ones become empty cells.
        for (std::size_t i = 0; i < columns.size(); ++i) {
            piece += opens[i];
            if (i < row.size()) xml::append_escaped_text(piece, row[i]);
            piece += CELL_CLOSE;
        }
        piece += "</w:tr>";
        out << piece;
    }
    out << "</w:tbl></w:body></w:document>";
    out.flush();
}

}  // namespace

std::string _esc(std::string_view value) { return xml::escape_text(value); }

std::string _para(std::string_view text, bool bold, std::optional<int> size) {
    std::string out;
    append_para(out, text, bold, size);
    return out;
}

// The width goes through width_text first, so a value that is not finite throws before any markup
// is made.
std::string _cell(std::string_view text, double width, bool bold) {
    std::string out;
    append_cell(out, text, width_text(width), bold);
    return out;
}

std::string write_change_report(const std::string& path, const std::string& title,
                                const std::vector<std::string>& summary,
                                const std::vector<ReportColumn>& columns, const std::vector<ReportRow>& rows) {
    return write_change_report(path, title, summary, columns, ReportRows::of(rows));
}

std::string write_change_report(const std::string& path, const std::string& title,
                                const std::vector<std::string>& summary,
                                const std::vector<ReportColumn>& columns, const ReportRows& rows) {
    // Every width is read before anything is written, so that a bad one leaves no file.
    std::vector<std::string> widths;
    widths.reserve(columns.size());
    for (const auto& col : columns) widths.push_back(width_text(col.second));
    // Each entry carries either finished text or a producer. The lambda captures by reference, so
    // widths and the arguments must stay alive and unchanged until the write below is done.
    // Passing true declares the two docProps parts listed at the end.
    const std::vector<zip::Content> entries{
        {"[Content_Types].xml", content_types_xml(true), {}},
        {"_rels/.rels", package_rels_xml(), {}},
        {"word/document.xml", {},
         [&](const zip::Sink& sink) { write_document_xml(sink, title, summary, columns, rows, widths); }},
        {"word/styles.xml", styles_xml(), {}},
        {"word/_rels/document.xml.rels", document_rels_xml(), {}},
        {"docProps/core.xml", core_xml(), {}},
        {"docProps/app.xml", app_xml(), {}},
    };
    // Runs only after the widths have passed, so a refused one leaves no new folder behind either.
    fileio::make_parent_folder(path);
    // Temporary file renamed into place: an existing report survives a failed write.
    zip::write_new_produced(path, entries);
    return path;
}

std::string write_change_report(const std::string& path, const ReportTable& table) {
    return write_change_report(path, table.title, table.summary, table.columns, table.rows);
}

}  // namespace vlm::report_docx
