/*
 * Converts a Markdown report into a small Word package, and supplies two package parts that the
 * change report writer uses as well. md_to_docx builds every part in memory, with document_xml
 * sending the text line by line through line_paragraph, and then writes them all in one call.
 * Three heading levels and two bullet markers are recognised, and bold and code marks are removed;
 * other Markdown stays as plain text. The heading style ids appear in both styles_xml and
 * line_paragraph and must agree.
 */
#include "vlm_app/core/report_docx/detail.hpp"
#include "vlm_app/core/report_docx/report_docx.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <utility>
#include <vector>

namespace vlm::report_docx {

namespace detail {

// The Default entries go by file extension, and the Overrides give single parts their exact type.
// The flag must match the entries written: a package with docProps parts passes true, one without
// passes false. Part names start with a slash here, unlike the entry names in the zip.
std::string content_types_xml(bool doc_props) {
    std::string out = DECL_LINE + "<Types xmlns=\"" + opc::CT_NS + "\"><Default Extension=\"rels\" ContentType=\"" +
                      opc::RELS_CT + "\"/><Default Extension=\"xml\" ContentType=\"" + opc::XML_CT +
                      "\"/><Override PartName=\"/word/document.xml\" ContentType=\"" + opc::DOCUMENT_CT +
                      "\"/><Override PartName=\"/word/styles.xml\" ContentType=\"" + opc::STYLES_CT + "\"/>";
    if (doc_props)
        out += "<Override PartName=\"/docProps/core.xml\" ContentType=\"" + opc::CORE_PROPERTIES_CT +
               "\"/><Override PartName=\"/docProps/app.xml\" ContentType=\"" + opc::EXTENDED_PROPERTIES_CT + "\"/>";
    return out + "</Types>";
}

// The target is relative to the folder of the main document, so styles.xml means word/styles.xml.
std::string document_rels_xml() {
    return DECL_LINE + "<Relationships xmlns=\"" + opc::REL_NS + "\"><Relationship Id=\"rId1\" Type=\"" +
           opc::STYLES_REL + "\" Target=\"styles.xml\"/></Relationships>";
}

}  // namespace detail

namespace {

using namespace detail;

std::string package_rels_xml() {
    return DECL_LINE + "<Relationships xmlns=\"" + opc::REL_NS + "\"><Relationship Id=\"rId1\" Type=\"" +
           opc::OFFICE_DOCUMENT_REL + "\" Target=\"word/document.xml\"/></Relationships>";
}

// Paragraphs refer to the id, while Word knows its built-in headings by the name. The size is in
// half-points, so "32" is 16 points. The arguments go in unescaped and must be plain literals.
std::string heading_style(const char* id, const char* name, const char* sz) {
    return std::string("<w:style w:type=\"paragraph\" w:styleId=\"") + id + "\"><w:name w:val=\"" + name +
           "\"/><w:basedOn w:val=\"Normal\"/><w:rPr><w:b/><w:sz w:val=\"" + sz + "\"/></w:rPr></w:style>";
}

// Normal is marked as the default, so a paragraph that names no style takes it. The headings build
// on it and change only weight and size: 16, 13 and 11 points against 10.5.
std::string styles_xml() {
    return DECL_LINE + "<w:styles xmlns:w=\"" + W +
           "\"><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
           "<w:rPr><w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/></w:rPr></w:style>" +
           heading_style("Heading1", "heading 1", "32") + heading_style("Heading2", "heading 2", "26") +
           heading_style("Heading3", "heading 3", "22") + "</w:styles>";
}

// One non-blank report line as a paragraph; false for a blank line.
bool line_paragraph(std::string_view raw, std::string& out) {
    // Stripping comes first, so indentation is lost and a nested bullet looks like a top-level
    // one. A lone "# " shrinks to "#", matches no heading and stays as text.
    std::string line = text::strip(raw);
    if (line.empty()) return false;
    const char* style = nullptr;
    std::string body;
    // Each marker includes its space, so "### x" cannot match the shorter ones. "#### x" and "#x"
    // match none and are kept as written.
    if (text::starts_with(line, "### ")) {
        style = "Heading3";
        body = line.substr(4);
    } else if (text::starts_with(line, "## ")) {
        style = "Heading2";
        body = line.substr(3);
    } else if (text::starts_with(line, "# ")) {
        style = "Heading1";
        body = line.substr(2);
    } else {
        body = line;
    }
    // Marks go wherever they stand, paired or not, in headings too; single asterisks stay. "-
    // **a** b" becomes "- a b" here and "• a b" below.
    body = text::replace_all(text::replace_all(body, "**", ""), "`", "");
    // The marker and its space survive the removal above: "**" cannot start at a "- " or "* ".
    if (!style && (text::starts_with(line, "- ") || text::starts_with(line, "* "))) body = "• " + body.substr(2);
    out += "<w:p>";
    if (style) out += std::string("<w:pPr><w:pStyle w:val=\"") + style + "\"/></w:pPr>";
    out += "<w:r><w:t xml:space=\"preserve\">";
    out += esc(body);
    out += "</w:t></w:r></w:p>";
    return true;
}

std::string document_xml(std::string_view md_text) {
    std::string out = DECL_LINE + "<w:document xmlns:w=\"" + W + "\"><w:body>";
    // The result is ignored: a blank line adds nothing, so several in a row have the same effect
    // as one.
    for (std::string_view line : text::splitlines(md_text)) line_paragraph(line, out);
    // The section properties must be the last element of the body. The page is A4 upright in
    // twentieths of a point, with margins of one inch (1440).
    out +=
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
        "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>"
        "</w:body></w:document>";
    return out;
}

}  // namespace

std::string esc(std::string_view text) {
    // escape_text leaves double quotes alone and never produces one itself.
    return text::replace_all(xml::escape_text(text), "\"", "&quot;");
}

void md_to_docx(std::string_view md_text, const std::string& out_docx) {
    std::vector<std::pair<std::string, std::string>> entries{
        {"[Content_Types].xml", content_types_xml(false)},
        {"_rels/.rels", package_rels_xml()},
        {"word/document.xml", document_xml(md_text)},
        {"word/styles.xml", styles_xml()},
        {"word/_rels/document.xml.rels", document_rels_xml()},
    };
    // Written to a temporary file and renamed: a failure keeps whatever was at the path before.
    zip::write_new(out_docx, entries);
}

}  // namespace vlm::report_docx
