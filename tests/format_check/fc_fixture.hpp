#pragma once
// Body XML builders for small thesis packages, and paragraph records made from plain texts.
#include "tests/support/fixture.hpp"
#include "tests/support/records.hpp"
#include "vlm_app/core/format_check/format_check.hpp"
#include "vlm_app/platform/xml.hpp"

#include <ostream>
#include <utility>
#include <string>
#include <vector>

namespace vlm::format_check {
inline void PrintTo(const DiagnosisIssue& i, std::ostream* os) {
    *os << "{" << i.sev << " | " << i.cat << " | " << i.msg << " | " << i.fix << "}";
}
}  // namespace vlm::format_check

namespace vlm::test::fchk {

// <w:p> with an optional style id and one run with optional run properties.
inline std::string para(const std::string& text, const std::string& style = "", const std::string& rpr = "") {
    std::string s = "<w:p>";
    if (!style.empty()) s += "<w:pPr><w:pStyle w:val=\"" + xml::escape_attr(style) + "\"/></w:pPr>";
    s += "<w:r>";
    if (!rpr.empty()) s += "<w:rPr>" + rpr + "</w:rPr>";
    return s + "<w:t xml:space=\"preserve\">" + xml::escape_text(text) + "</w:t></w:r></w:p>";
}
inline std::string rpr(const std::string& sz, const std::string& east_asia = "") {
    std::string s;
    if (!east_asia.empty()) s += "<w:rFonts w:eastAsia=\"" + east_asia + "\"/>";
    if (!sz.empty()) s += "<w:sz w:val=\"" + sz + "\"/>";
    return s;
}
// A one-cell table whose w:tblBorders holds the given edges ("insideV=single" style pairs).
inline std::string table(const std::vector<std::pair<std::string, std::string>>& edges) {
    std::string b;
    for (const auto& [name, val] : edges) b += "<w:" + name + " w:val=\"" + val + "\"/>";
    return "<w:tbl><w:tblPr><w:tblBorders>" + b + "</w:tblBorders></w:tblPr><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>";
}
inline std::string page_margins(const std::string& attrs) { return "<w:sectPr><w:pgMar " + attrs + "/></w:sectPr>"; }

using test::records;

}  // namespace vlm::test::fchk
