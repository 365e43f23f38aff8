#include "vlm_app/core/format_check/format_check.hpp"
#include "vlm_app/platform/command.hpp"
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

// A profile is a small hand-edited or generated file; anything larger is not one.
constexpr std::size_t MAX_PROFILE_BYTES = std::size_t(64) << 20;

// Report order of severities; this module's own table, unknown severities last.
int order(const std::string& sev) {
    if (sev == "高") return 0;
    if (sev == "中") return 1;
    if (sev == "低") return 2;
    return 3;
}

// Far deeper than any profile; the JSON tree is copied and printed recursively, so a hostile
// nesting depth must be refused before parsing.
constexpr int MAX_PROFILE_DEPTH = 256;

bool nesting_within(const std::string& data, int limit) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : data) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

[[noreturn]] void usage(std::ostream& out) {
    out << USAGE << "\n";
    throw ExitRequest{1};
}

Json read_profile(const std::string& path) {
    const std::string data = fileio::read_file(path, MAX_PROFILE_BYTES);
    if (!nesting_within(data, MAX_PROFILE_DEPTH)) throw Error("模板配置嵌套过深：" + path);
    Json profile;
    try {
        profile = json::parse(data);
    } catch (const Error& e) {
        throw Error("模板配置不是有效的 JSON：" + path + "（" + e.what() + "）");
    }
    if (!profile.is_object()) throw Error("模板配置应为 JSON 对象：" + path);
    return profile;
}

}  // namespace

std::string _render(Issues& issues, const std::string& client_path) {
    std::vector<std::string> lines = {"# 格式诊断报告（对照学校模板）", "", "论文：" + fileio::basename(client_path), ""};
    if (issues.empty()) {
        lines.push_back("✅ 未发现明显格式规范问题。");
        return text::join(lines, "\n");
    }
    std::stable_sort(issues.begin(), issues.end(),
                     [](const DiagnosisIssue& a, const DiagnosisIssue& b) { return order(a.sev) < order(b.sev); });
    lines.push_back("共 " + std::to_string(issues.size()) + " 项问题：");
    lines.push_back("");
    std::size_t n = 0;
    for (const auto& it : issues) {
        lines.push_back("**" + std::to_string(++n) + ". [" + it.sev + "] " + it.cat + "** — " + it.msg);
        lines.push_back("   → 修正：" + it.fix);
        lines.push_back("");
    }
    return text::join(lines, "\n");
}

std::optional<CheckArgs> parse_args(const std::vector<std::string>& argv) {
    if (argv.size() < 3 || is_last(argv, "-o")) return std::nullopt;
    return CheckArgs{argv[1], argv[2], option_value(argv, "-o")};
}

int main(const std::vector<std::string>& argv, std::ostream& out) {
    const auto args = parse_args(argv);
    if (!args) usage(out);
    const std::optional<std::string>& out_path = args->out_path;
    const bool write = out_path && !out_path->empty();
    if (write) fileio::refuse_overwrite(*out_path, {args->thesis, args->profile_path});

    const Json profile = read_profile(args->profile_path);
    Issues issues = check(args->thesis, profile);
    const std::string report = _render(issues, args->thesis);
    out << report << "\n";
    if (write) {
        fileio::write_output(*out_path, report);
        out << "\n已写出报告 -> " << *out_path << "\n";
    }
    return 0;
}

}  // namespace vlm::format_check
