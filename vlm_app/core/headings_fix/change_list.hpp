#pragma once
// What a fix run made, for people: the Markdown change list and the change report table.
#include "vlm_app/core/format_checker/common.hpp"
#include "vlm_app/core/headings_fix/command.hpp"
#include "vlm_app/core/headings_fix/fix.hpp"
#include "vlm_app/platform/report_table.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace vlm::headings_fix {

inline const std::string REPORT_TITLE = "论文格式修改明细（标题与正文）";
// Level names: 0 正文, 1 一级, 2 二级, 3 三级, anything else 标题.
std::string _lvl(int level);
// The type column of a record.
std::string _type_label(const ChangeRecord& c);

// The Markdown change list, written to `out`; no line break after the last line.
void _render(std::ostream& out, const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low_conf,
             long long skipped_residue, const StyleInfo& style_info, const std::string& dst,
             const format_checker::Issues* manual_items = nullptr);
// The same list as one text.
std::string _render(const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low_conf,
                    long long skipped_residue, const StyleInfo& style_info, const std::string& dst,
                    const format_checker::Issues* manual_items = nullptr);

// The change report as its writers read it (its title is REPORT_TITLE): summary lines, columns,
// and rows made one at a time from the records and the manual items, which must outlive it.
struct ChangeReport {
    std::vector<std::string> summary;
    std::vector<ReportColumn> columns;
    ReportRows rows;
};
ChangeReport _change_report(const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low_conf,
                            long long skipped_residue, const StyleInfo& style_info,
                            const format_checker::Issues* manual_items = nullptr);

// The same report as one table, its rows held whole.
ReportTable _build_report_data(const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low_conf,
                               long long skipped_residue, const StyleInfo& style_info,
                               const format_checker::Issues* manual_items = nullptr);

std::string _build_change_docx(const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low_conf,
                               long long skipped_residue, const StyleInfo& style_info, const std::string& dst_docx,
                               const format_checker::Issues* manual_items = nullptr);

}  // namespace vlm::headings_fix
