#pragma once
// Small thesis packages for the general checks: body XML in, the loaded package, its paragraph
// records and its statistics out.
#include "tests/support/fixture.hpp"
#include "tests/support/records.hpp"
#include "vlm_app/core/format_checker/general_checks.hpp"
#include "vlm_app/platform/xml.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vlm::test::fc {

// <w:p> with optional paragraph properties and one run with optional run properties.
inline std::string para(const std::string& text, const std::string& ppr = "", const std::string& rpr = "") {
    std::string s = "<w:p>";
    if (!ppr.empty()) s += "<w:pPr>" + ppr + "</w:pPr>";
    s += "<w:r>";
    if (!rpr.empty()) s += "<w:rPr>" + rpr + "</w:rPr>";
    return s + "<w:t xml:space=\"preserve\">" + xml::escape_text(text) + "</w:t></w:r></w:p>";
}
inline std::string styled(const std::string& text, const std::string& style_id, const std::string& ppr = "") {
    return para(text, "<w:pStyle w:val=\"" + style_id + "\"/>" + ppr);
}
// A contents entry (its style marks it as one).
inline std::string toc_entry(const std::string& text) { return styled(text, "TOC1"); }
inline std::string indent(const std::string& chars) { return "<w:ind w:firstLineChars=\"" + chars + "\"/>"; }
inline std::string font(const std::string& east_asia) { return "<w:rFonts w:eastAsia=\"" + east_asia + "\"/>"; }
inline std::string size(const std::string& half_points) { return "<w:sz w:val=\"" + half_points + "\"/>"; }
inline std::string run(const std::string& text, const std::string& rpr) {
    return "<w:r><w:rPr>" + rpr + "</w:rPr><w:t>" + xml::escape_text(text) + "</w:t></w:r>";
}
// A one-cell table with the given w:tblBorders content (none when empty) and cell content.
inline std::string table(const std::string& borders, const std::string& cell = "<w:p/>") {
    std::string pr = borders.empty() ? "<w:tblPr/>" : "<w:tblPr><w:tblBorders>" + borders + "</w:tblBorders></w:tblPr>";
    return "<w:tbl>" + pr + "<w:tr><w:tc>" + cell + "</w:tc></w:tr></w:tbl>";
}
inline std::string edge(const std::string& name, const std::string& val) {
    return "<w:" + name + " w:val=\"" + val + "\"/>";
}
inline std::string page_margins(const std::string& attrs) {
    return "<w:sectPr><w:pgMar " + attrs + "/></w:sectPr>";
}

struct Doc {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    docxutils::LoadedPackage pkg;
    docxutils::StyleMap styles;
    docxutils::ParagraphRecords paras;
    format_checker::DocumentStats st;
};

inline Doc load_body(const std::string& body, const Parts& extra = {}) {
    Doc d;
    const std::string path = make_docx(d.dir->file("t.docx"), body, extra);
    d.pkg = docxutils::load(path);
    d.styles = docxutils::load_styles(path);
    d.paras = docxutils::paragraphs(*d.pkg.root, &d.styles);
    const std::unique_ptr<xml::Element> styles_part = docxutils::_read_zip_xml(*d.pkg.zip, "word/styles.xml");
    d.st = format_checker::collect_stats(*d.pkg.zip, *d.pkg.root, d.paras, &d.styles, styles_part.get());
    return d;
}

using test::records;

}  // namespace vlm::test::fc
