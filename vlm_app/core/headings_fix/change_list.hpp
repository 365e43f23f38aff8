#pragma once
// What a fix run made, for people: the Markdown change list, the change report table and the
// "headings-fix" command.
#include "vlm_app/core/format_checker/common.hpp"
#include "vlm_app/core/headings_fix/fix.hpp"
#include "vlm_app/platform/report_table.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vlm::headings_fix {

inline const std::string REPORT_TITLE = "论文格式修改明细（标题与正文）";
inline const std::string USAGE =
    "用法: headings-fix 输入.docx 输出.docx [--profile 模板画像.json] [--report 修改明细.docx] [--xlsx 修改明细.xlsx] "
    "[--author 批注署名] [--no-comments] [--no-modify]";

// Level names: 0 正文, 1 一级, 2 二级, 3 三级, anything else 标题.
std::string _lvl(int level);
// The type column of a record.
std::string _type_label(const ChangeRecord& c);

// The Markdown change list; no line break after the last line.
std::string _render(const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low_conf,
                    long long skipped_residue, const StyleInfo& style_info, const std::string& dst,
                    const format_checker::Issues* manual_items = nullptr);

// Summary lines, columns and rows of the change report (its title is REPORT_TITLE).
ReportTable _build_report_data(const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low_conf,
                               long long skipped_residue, const StyleInfo& style_info,
                               const format_checker::Issues* manual_items = nullptr);

std::string _build_change_docx(const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low_conf,
                               long long skipped_residue, const StyleInfo& style_info, const std::string& dst_docx,
                               const format_checker::Issues* manual_items = nullptr);

// What the "headings-fix" command line says; an empty --report or --xlsx asks for nothing.
struct FixArgs {
    std::string src, dst;
    std::optional<std::string> profile_path, report, xlsx, author;  // values of first occurrences
    bool add_comments = true;  // no "--no-comments"
    bool modify = true;        // no "--no-modify"
    bool operator==(const FixArgs&) const = default;
};
// argv[1] the thesis, argv[2] the corrected copy, the options anywhere. None is a usage error
// (fewer than two arguments); an option whose first occurrence is last throws vlm::Error.
std::optional<FixArgs> parse_args(const std::vector<std::string>& argv);

// The command: argv[1] the thesis, argv[2] the corrected copy, then the options. Every output
// path is checked against the thesis and the other outputs before anything is read or written.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace vlm::headings_fix
