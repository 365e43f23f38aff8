#pragma once
// Document statistics and every rule run without a profile, heading-number continuity included.
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/format_checker/common.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::format_checker {

using Paragraphs = std::vector<docxutils::ParagraphRecord>;

// One walk of the tree (runs, tables, sections), one pass over the records and one over the
// entry names of the package.
// Only direct formatting is seen: what a run or paragraph inherits from its style is not, and a
// Latin font name in the East-Asian slot is no Chinese font. Fonts are counted on runs that hold
// text, a run's own theme font as the typeface `theme` gives it. `styles` tells the built-in heading
// styles by their names (without it only ids beginning "Heading" are). Tables come with the
// borders they show (their own, their table style's, their cells'), `styles_part` (the package's
// styles part, null without one) giving those of table styles.
// The check's report shows every figure; findings alone need fewer: no indent counts (the report's
// alone), and under a template's rules neither the heading, body, font nor size counts, which
// only the general rules judge. The rest is left at its initial value. `caption_labels` are the
// caption words of the list labels Word shows, per record (docxutils::caption_labels), by which
// body text is told from captions as the template checks tell it.
enum class StatsUse { report, general_findings, template_findings };
DocumentStats collect_stats(const zip::Archive& z, const xml::Element& root, const Paragraphs& paras,
                            const docxutils::StyleMap* styles, const xml::Element* styles_part,
                            StatsUse use = StatsUse::report, const docxutils::ThemeFonts& theme = {},
                            std::vector<docxutils::CaptionOf> caption_labels = {});
// The same with the kinds of the paragraphs already found (docxutils::DocumentKinds over `paras`
// and `styles`), which the template checks read too.
DocumentStats collect_stats(const zip::Archive& z, const xml::Element& root, const Paragraphs& paras,
                            const docxutils::StyleMap* styles, const xml::Element* styles_part, StatsUse use,
                            const docxutils::ThemeFonts& theme, const docxutils::DocumentKinds& kinds);

// Style consistency, judged from the statistics alone.
Issues check_heading_styles(const DocumentStats& stats);
Issues check_fonts(const Counter& font_c);
Issues check_sizes(const Counter& sz_c);
Issues check_indent(long long body_total, long long body_no_indent);
Issues check_margins(const docxutils::SectionMargins& margins);

// Gaps in the "[n]" numbering and entries without a year, in the list after the reference heading.
Issues check_references(const Paragraphs& paras);
// The same with the reference heading already found (find_ref_start).
Issues check_references(const Paragraphs& paras, std::optional<std::size_t> ref_start);

// Tables drawing left, right or inner vertical rules; fewer chapter-numbered captions than tables.
// Only the tables from `from` on are judged; they keep their numbers in the document.
Issues check_three_line(const std::vector<docxutils::TableBorders>& tables, std::size_t from = 0);
// Tables from `from` on, less those `equation_layout` marks, against their captions: records that
// name 表X-X, or that `kinds` (made from `paras`) reads as a table's caption, its number made by a
// field or by Word's list numbering.
Issues check_captions(const Paragraphs& paras, const std::vector<docxutils::TableBorders>& tables, std::size_t from = 0,
                      const std::vector<bool>& equation_layout = {}, const docxutils::DocumentKinds* kinds = nullptr);

// One character from U+3400 to U+9FFF (the whole range, hexagram symbols included).
const re::Regex& CJK();
bool is_cjk_char(char32_t cp);
// The half-width marks that must not stand beside a Chinese character.
inline constexpr std::u32string_view HALF_PUNCT = U",.;:!?()";
// Half-width marks beside Chinese characters in the body (the reference list and after it left out),
// those of the list label a paragraph opens with (docxutils::list_label_length) left out.
Issues check_punct(const Paragraphs& paras);
Issues check_punct(const Paragraphs& paras, std::optional<std::size_t> ref_start);
// The same where the first chapter title is known: only the body text after it counts, as the
// fixer converts it; the cover, the front matter, headings, table cells, captions and code bring
// marks of their own. `kinds` are made from `paras`, `styles` may be null.
Issues check_punct(const Paragraphs& paras, std::optional<std::size_t> ref_start,
                   std::optional<std::size_t> first_chapter, const docxutils::DocumentKinds& kinds);

// ---- Chapter and sub-heading numbers ----

// Sub-heading gaps are reported only for a parent with at least this many distinct siblings,
// spread over at most this many numbers, with at most this many of them missing.
inline constexpr int GAP_MIN_SIBLINGS = 3;
inline constexpr int GAP_MAX_SPAN = 30;
inline constexpr int GAP_MAX_MISSING = 2;

// A chapter number in ASCII digits or in Chinese numerals 一 to 十 (up to 九十九); 0 for any
// other text. A digit run too large for 64 bits also gives 0.
long long cn2int(std::string_view s);
// The numbers in decimal joined with "、", in the order given.
std::string _fmt_nums(const std::vector<long long>& nums);
// The dotted number that opens a numbered heading ("2.3.1 方法" and "2.3.1方法" give {2, 3, 1}),
// read by the rule of the heading detection: up to four groups of digits (any script), none when
// the detection sees no numbered heading in the text.
std::optional<std::vector<int>> _heading_nums(std::string_view text);

// Missing chapters and skipped sub-heading numbers, from paragraph text alone (numbers in table
// cells, such as 0.001, are no headings).
Issues check_headings(const std::vector<docxutils::ParagraphRecord>& paras);

}  // namespace vlm::format_checker
