#pragma once
// Group summary of a batch: reads the finding lines of each thesis's check report, sorts the
// messages into problem categories by the check's own wording, and tallies how many theses show
// each category.
#include "vlm_app/platform/report_table.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::group_report {

struct ClassifyRule {
    const char* keyword;
    const char* category;
};
// Keyword to category, in priority order: the first keyword found in a message decides.
extern const std::vector<ClassifyRule> _classify;
inline constexpr const char* OTHER_CATEGORY = "其他";

// Messages of the report's findings ("**[高]** message" and the like, anywhere in a line), in
// report order. Only real findings count: lines of severity "info" merely confirm a structural
// page and are left out.
std::vector<std::string> extract_issues_from_markdown(std::string_view md);
std::string classify_issue(std::string_view msg);

// One thesis: its label in the table and the category of each of its findings (repeats allowed).
using PaperCategories = std::pair<std::string, std::vector<std::string>>;

// Summary lines, columns and rows of the group summary; the title is left to the caller.
// `total_papers` is the number shares are taken of (none: the number of pairs).
ReportTable aggregate(const std::vector<PaperCategories>& paper_categories,
                      std::optional<long long> total_papers = std::nullopt);

}  // namespace vlm::group_report
