#pragma once
// The "headings-fix" command: its command line and its entry.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vlm::headings_fix {

inline const std::string USAGE =
    "用法: headings-fix 输入.docx 输出.docx [--profile 模板画像.json] [--report 修改明细.docx] [--xlsx 修改明细.xlsx] "
    "[--author 批注署名] [--no-comments] [--no-modify]";

// What the "headings-fix" command line says; an empty --report or --xlsx asks for nothing.
struct FixArgs {
    std::string src, dst;
    std::optional<std::string> profile_path, report, xlsx, author;  // values of first occurrences
    bool add_comments = true;  // no "--no-comments"
    bool modify = true;        // no "--no-modify"
    bool operator==(const FixArgs&) const = default;
};
// The thesis and the corrected copy, the options anywhere. None is a usage error (fewer than two
// paths); an unknown option, an option without its value or a third path throws vlm::Error.
std::optional<FixArgs> parse_args(const std::vector<std::string>& argv);

// The command: the thesis, the corrected copy and the options in any order. Every output
// path is checked against the thesis and the other outputs before anything is read or written.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace vlm::headings_fix
