#pragma once
// Types and tables shared by every check of the module.
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/platform/json.hpp"

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::format_checker {

inline constexpr std::string_view module_version = "1.3.5";

// One finding: (severity, message). Severities "高", "中", "低", "info".
struct Issue {
    std::string severity;
    std::string msg;
    bool operator==(const Issue&) const = default;
};
using Issues = std::vector<Issue>;
// "(severity, message)": readable findings in test failure output, the same in every test file.
void PrintTo(const Issue& issue, std::ostream* os);

// Rank of a severity; anything outside the table ranks with "info".
int sev_rank(std::string_view severity);
// Icon printed before a severity; "" for a severity outside the table.
std::string_view sev_icon(std::string_view severity);
inline const std::vector<std::pair<std::string, int>> SEV_ORDER = {{"高", 0}, {"中", 1}, {"低", 2}, {"info", 3}};
inline const std::vector<std::pair<std::string, std::string>> SEV_ICON = {
    {"高", "\U0001F534"}, {"中", "\U0001F7E1"}, {"低", "\U0001F7E2"}, {"info", "\u2139\uFE0F"}};

// Counts keys, remembering the order they were first counted. The ranking is by count, highest
// first, equal counts in first-counted order.
class Counter {
public:
    void add(const std::string& key, long long n = 1);
    long long get(const std::string& key) const;
    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    // First n entries of the ranking (all when n < 0).
    std::vector<std::pair<std::string, long long>> most_common(long long n = -1) const;
    // Entries in first-counted order.
    std::vector<std::pair<std::string, long long>> items() const;
    long long total() const;

private:
    std::vector<std::string> order_;
    std::map<std::string, long long, std::less<>> counts_;
};

// Statistics of one thesis, computed once per check.
struct DocumentStats {
    Counter font_c;
    Counter sz_c;
    // The same of body text alone, paragraph by paragraph, as its first text run shows them:
    // headings, captions, code, table cells, the cover and the front matter bring their own.
    Counter body_font_c;
    Counter body_sz_c;
    Counter firstline_c;
    long long heading_builtin = 0;
    long long heading_custom = 0;
    long long body_total = 0;
    long long body_no_indent = 0;
    docxutils::SectionMargins margins;  // of the section the chapters are set in
    std::vector<docxutils::Section> sections;  // every section, with the paragraphs it holds
    std::vector<docxutils::TableBorders> tables;
    // Per entry of `tables`: a table that only lays out a numbered equation, no table of the
    // thesis's (docxutils::is_equation_layout_table).
    std::vector<bool> equation_layout;
    // Where the thesis's own tables begin in `tables`: the first after the first chapter title,
    // for the forms of the front matter (承诺书, 审批表) are none; 0 without a chapter.
    std::size_t first_body_table = 0;
    long long media = 0;
    long long para_count = 0;
    std::optional<std::size_t> ref_start;  // find_ref_start of the records, found once for the checks
    std::optional<std::size_t> first_chapter;  // docxutils::first_chapter of the records, the same
};

// A size in half-points as points, exactly ("21" is "10.5pt"); none for a text that is no whole
// number.
std::optional<std::string> _pt_text(std::string_view half_points);

// Position of the reference-list heading that ends the body (docxutils::reference_heading: contents
// entries and typed contents lines skipped, and with `styles` a 「参考文献」 of a level below 1
// too), or none. `styles` may be null.
std::optional<std::size_t> find_ref_start(const std::vector<docxutils::ParagraphRecord>& paras,
                                          const docxutils::StyleMap* styles = nullptr);

}  // namespace vlm::format_checker
