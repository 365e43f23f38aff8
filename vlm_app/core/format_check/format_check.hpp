#pragma once
// The stand-alone profile-based check ("format-check"): a thesis against a template profile by a
// few fixed rules, reported as Markdown. It only reads the thesis and the profile.
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/json.hpp"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::format_check {

inline constexpr std::string_view module_version = "1.3.5";

// One finding: severity ("高", "中", "低"), category, message and the correction that applies.
struct DiagnosisIssue {
    std::string sev, cat, msg, fix;
    bool operator==(const DiagnosisIssue&) const = default;
};
using Issues = std::vector<DiagnosisIssue>;

// Missing reference numbers are listed up to this many, then counted (" 等 N 个"), so that a
// stray bracketed date cannot turn the finding into a line of thousands of numbers.
inline constexpr std::size_t MAX_LISTED_MISSING = 10;

// "一级标题", "二级标题", "三级标题"; "标题" for any other level.
std::string _lvl_name(int level);

// Findings of the thesis at `client_path` against `profile`: unstyled headings, headings whose
// first run shows another face or size than the template's, body sizes (at most three), margins,
// non-three-line tables, then the reference findings. A heading's level is the one its style or
// outline level gives, whatever made its number; its face and size, and the body's size, are
// those the paragraph shows through its style chain and the document defaults. Headings, styled
// or only typed, and body text are compared from the first chapter title to the reference list
// (docxutils::first_chapter, reference_heading), a typed heading in a document without a chapter
// title anywhere before that list; contents lines, table cells, captions, code, table notes and
// structural titles are neither, and each body finding quotes its paragraph. Tables are judged by
// the borders they show; a margin that cannot be read is skipped with a note. Throws vlm::Error
// when the thesis cannot be read or a profile section that is consulted has the wrong shape.
Issues check(const std::string& client_path, const Json& profile);

// Numbering gaps, missing years and missing type tags in the first 4000 characters of the
// reference list, read as the other engines read it: from its heading
// (docxutils::reference_heading, which `styles` helps tell from a lower heading) to the line that
// ends it (docxutils::reference_list_line). No heading, no findings.
Issues _check_refs(const std::vector<docxutils::ParagraphRecord>& paras, const docxutils::StyleMap* styles = nullptr);

// The Markdown report. Sorts `issues` by severity in place (stable).
std::string _render(Issues& issues, const std::string& client_path);

// What the "format-check" command line says.
struct CheckArgs {
    std::string thesis, profile_path;
    std::optional<std::string> out_path;  // the value of the first "-o"
    bool operator==(const CheckArgs&) const = default;
};
// The thesis, then the profile, and "-o" REPORT anywhere. None is a usage error (fewer than two
// paths); an unknown option, "-o" without its value or a third path throws vlm::Error.
std::optional<CheckArgs> parse_args(const std::vector<std::string>& argv);

// "format-check THESIS PROFILE [-o REPORT]": prints the report and, with -o, also writes it.
// Usage errors print the usage line to standard error and throw vlm::ExitRequest{1}.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace vlm::format_check
