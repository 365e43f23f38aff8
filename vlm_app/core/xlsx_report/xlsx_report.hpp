#pragma once
// One-sheet workbook of a report table, built whole from fixed XML text with inline strings:
// title, summary lines, a frozen header row and the rows, widths measured from the texts.
#include "vlm_app/platform/report_table.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::xlsx_report {

inline constexpr long long _min_w = 8;
inline constexpr long long _max_w = 46;
inline constexpr const char* SHEET_NAME = "修改明细";
// Cells under this exact header whose text begins with "低" are shown in red.
inline constexpr const char* CONFIDENCE_HEADER = "置信度";

// Complete text of "xl/styles.xml"; cell styles 0 default, 1 title, 2 header, 3 data, 4 red data,
// 5 summary.
extern const std::string _styles_xml;

// &, <, >, " and ' as entities; characters XML cannot carry are dropped.
std::string _esc(std::string_view s);
// Letters of a 0-based column index: 0 "A", 25 "Z", 26 "AA", 701 "ZZ", 702 "AAA".
std::string _col_letter(std::size_t idx);
// Display width: 2 for each character above U+2E80, 1 for any other.
long long _disp_w(std::string_view s);

// Writes the workbook, creating missing folders, and returns `path`. No columns, or a row with
// more cells than columns, throws vlm::Error before anything is touched. An existing file is
// replaced only once the new workbook is complete.
std::string write_change_report_xlsx(const std::string& path, const std::string& title,
                                     const std::vector<std::string>& summary,
                                     const std::vector<ReportColumn>& columns,
                                     const std::vector<ReportRow>& rows);
std::string write_change_report_xlsx(const std::string& path, const std::string& title,
                                     const std::vector<std::string>& summary,
                                     const std::vector<ReportColumn>& columns, const ReportRows& rows);
std::string write_change_report_xlsx(const std::string& path, const ReportTable& table);

}  // namespace vlm::xlsx_report
