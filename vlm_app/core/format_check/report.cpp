/*
 * Turns the findings of check into a numbered Markdown report and runs the command that asks for
 * it. The command line is read into positionals and options, then narrowed to CheckArgs. From
 * there main refuses an output path that would replace an input, loads the profile, passes it with
 * the thesis path to check, and lets _render order and format what comes back. The text is printed
 * first and written to the -o path last.
 */
#include "vlm_app/core/format_check/format_check.hpp"
#include "vlm_app/platform/command.hpp"
#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vlm::format_check {

namespace {

const char* const USAGE = "用法: format-check 客户论文.docx profile.json [-o 报告.md]";
const CommandLine LINE{{"论文路径", "格式画像路径"}, {"-o"}, {}, "输出文件请用 -o 指定"};

// Fewer than two positionals give no value, which main turns into the usage error; the order is
// thesis, then profile.
std::optional<CheckArgs> from_line(const ReadLine& l) {
    if (l.positionals.size() < 2) return std::nullopt;
    return CheckArgs{l.positionals[0], l.positionals[1], l.value("-o")};
}

// Report order of severities; this module's own table, unknown severities last.
int order(const std::string& sev) {
    if (sev == "高") return 0;
    if (sev == "中") return 1;
    if (sev == "低") return 2;
    return 3;
}

}  // namespace

std::string _render(Issues& issues, const std::string& client_path) {
    std::vector<std::string> lines = {"# 格式诊断报告（对照学校模板）", "", "论文：" + fileio::basename(client_path), ""};
    if (issues.empty()) {
        lines.push_back("✅ 未发现明显格式规范问题。");
        return text::join(lines, "\n");
    }
    // Stability keeps the order in which check reported findings of equal severity. The caller's
    // vector stays sorted afterwards.
    std::stable_sort(issues.begin(), issues.end(),
                     [](const DiagnosisIssue& a, const DiagnosisIssue& b) { return order(a.sev) < order(b.sev); });
    lines.push_back("共 " + std::to_string(issues.size()) + " 项问题：");
    lines.push_back("");
    std::size_t n = 0;
    for (const auto& it : issues) {
        // The number is the position after sorting, so the first "高" finding, if there is one,
        // becomes "**1. [高] ...".
        lines.push_back("**" + std::to_string(++n) + ". [" + it.sev + "] " + it.cat + "** — " + it.msg);
        lines.push_back("   → 修正：" + it.fix);
        lines.push_back("");
    }
    return text::join(lines, "\n");
}

std::optional<CheckArgs> parse_args(const std::vector<std::string>& argv) {
    return from_line(read_command_line(argv, LINE));
}

int main(const std::vector<std::string>& argv, std::ostream& out) {
    const ReadLine line = read_command_line(argv, LINE);
    line.tell(std::cerr);
    const auto args = from_line(line);
    if (!args) usage_error(USAGE);
    const std::optional<std::string>& out_path = args->out_path;
    // An empty -o value counts as none: the report is printed and no file is written.
    const bool write = out_path && !out_path->empty();
    if (write) fileio::refuse_overwrite(*out_path, {args->thesis, args->profile_path});

    const Json profile = format_profile::read_profile_file(args->profile_path, false);
    Issues issues =
        format_profile::with_profile_file(args->profile_path, [&] { return check(args->thesis, profile); });
    const std::string report = _render(issues, args->thesis);
    out << report << "\n";
    if (write) {
        fileio::write_output(*out_path, report);
        out << "\n已写出报告 -> " << *out_path << "\n";
    }
    return 0;
}

}  // namespace vlm::format_check
