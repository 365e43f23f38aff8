#pragma once
// Document statistics, the general rule checks, the severity order and the manual split.
#include "vlm_app/core/format_checker/common.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::format_checker {

using Paragraphs = std::vector<docxutils::ParagraphRecord>;

// One pass over the runs, one over the records and one over the entry names of the package.
// Only direct formatting is seen: what a run or paragraph inherits from its style is not, and a
// Latin font name in the East-Asian slot is no Chinese font. `styles` tells the built-in heading
// styles by their names (without it only ids beginning "Heading" are). Tables come with the
// borders they show (their own, their table style's, their cells').
DocumentStats collect_stats(const zip::Archive& z, const xml::Element& root, const Paragraphs& paras,
                            const docxutils::StyleMap* styles = nullptr);

// Style consistency, judged from the statistics alone.
Issues check_heading_styles(const DocumentStats& stats);
Issues check_fonts(const Counter& font_c);
Issues check_sizes(const Counter& sz_c);
Issues check_indent(long long body_total, long long body_no_indent);
Issues check_margins(const docxutils::SectionMargins& margins);

// Gaps in the "[n]" numbering and entries without a year, in the list after the reference heading.
Issues check_references(const Paragraphs& paras);

// Tables drawing left, right or inner vertical rules; fewer chapter-numbered captions than tables.
Issues check_three_line(const std::vector<docxutils::TableBorders>& tables);
Issues check_captions(const Paragraphs& paras, const std::vector<docxutils::TableBorders>& tables);

// One character from U+3400 to U+9FFF (the whole range, hexagram symbols included).
const re::Regex& CJK();
bool is_cjk_char(char32_t cp);
// The half-width marks that must not stand beside a Chinese character.
inline constexpr std::u32string_view HALF_PUNCT = U",.;:!?()";
// Half-width marks beside Chinese characters in the body (the reference list and after it left out).
Issues check_punct(const Paragraphs& paras);

// Severity rank of a finding (3 for a severity outside the table).
int _sev_key(const Issue& issue);
// Stable ascending sort by severity rank: equal ranks keep their production order.
void sort_by_severity(Issues& issues);
// A finding is left to the user when its message contains one of these.
inline const std::vector<std::string> _manual_kw = {"三线", "表格线", "封面", "声明", "结构页", "附录", "原创性声明"};
// (auto-fixable, manual), each in input order.
std::pair<Issues, Issues> _split_issues(const Issues& all_issues);

}  // namespace vlm::format_checker
