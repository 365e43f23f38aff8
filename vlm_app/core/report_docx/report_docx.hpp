#pragma once
// Word documents for a reader, built whole from fixed XML text: the check report converted from
// its Markdown, and a change report as one bordered table.
#include "vlm_app/platform/report_table.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::report_docx {

inline constexpr const char* VERSION = "1.3.5";
inline const std::string W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline const std::string _eastasia = "宋体";
inline const std::string _ascii_font = "Calibri";

// --- Markdown check report ---

// Element-text escape of the Markdown converter: &, <, > and the double quote; characters XML
// cannot carry are dropped.
std::string esc(std::string_view text);
// Writes the report as a document: "#", "##", "###" headings, "- "/"* " items as bullets, bold and
// code marks removed, one paragraph per non-blank line. The folder must exist. An existing file
// is replaced only once the new package is complete.
void md_to_docx(std::string_view md_text, const std::string& out_docx);

// --- Change report table ---

// Element-text escape of the change report: &, < and >; quotes stay; characters XML cannot carry
// are dropped.
std::string _esc(std::string_view value);
std::string _para(std::string_view text, bool bold = false, std::optional<int> size = std::nullopt);
std::string _cell(std::string_view text, double width, bool bold = false);
// Writes title, summary lines and the table; creates missing folders; returns `path`.
// Throws vlm::Error for a width that is not a finite number, before any file is touched.
std::string write_change_report(const std::string& path, const std::string& title,
                                const std::vector<std::string>& summary,
                                const std::vector<ReportColumn>& columns, const std::vector<ReportRow>& rows);
std::string write_change_report(const std::string& path, const std::string& title,
                                const std::vector<std::string>& summary,
                                const std::vector<ReportColumn>& columns, const ReportRows& rows);
std::string write_change_report(const std::string& path, const ReportTable& table);

}  // namespace vlm::report_docx
