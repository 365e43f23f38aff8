#pragma once
// Captions and notes of tables and pictures, recognised by position and wording, and the short
// small-type paragraphs beside them that may be unnumbered captions or source lines.
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/platform/xml.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vlm::headings_fix {

// Paragraphs compared by identity.
using ParaSet = std::unordered_set<const xml::Element*>;

// The profile level key whose format a caption or note receives, and its change-record kind
// (a text that lives as long as the program, as a record keeps a view of it).
struct CapTarget {
    std::string group;
    std::string_view kind;
    bool operator==(const CapTarget&) const = default;
};
inline const CapTarget TABLE_CAPTION{"table", "table_caption"};
inline const CapTarget FIGURE_CAPTION{"figure", "figure_caption"};
inline const CapTarget TABLE_NOTE{"table_note", "table_note"};
inline const CapTarget FIGURE_NOTE{"figure_note", "figure_note"};
inline const std::array<CapTarget, 4> CAPTION_TARGETS{TABLE_CAPTION, FIGURE_CAPTION, TABLE_NOTE, FIGURE_NOTE};

// Caption and note paragraphs of the body flow; the order carries no meaning.
using CapTargets = std::unordered_map<const xml::Element*, CapTarget>;

// Trimmed text that holds a table caption number ("表3-1", "续表 2", "Table 1", "Tab. 1") at its
// start or after white space or an opening parenthesis.
bool _is_table_caption_text(std::string_view text);
// The same for figure captions ("图2-1", "Figure 2", "Fig. 2").
bool _is_figure_caption_text(std::string_view text);
// What the paragraph after a table (`is_table`) or after a figure caption is: a second caption
// (English, or a continued table), a note or source line, or none.
std::optional<CapTarget> _classify_after_caption(std::string_view text, bool is_table);

// The table caption above each table, the figure caption below each picture paragraph, and the
// note or second caption below either; only the nearest non-empty paragraph of the body flow on
// each side is looked at, and a later object's claim on a paragraph wins. Only reads the tree.
CapTargets _caption_targets(const xml::Element& root);
// The same over the root's body flow with its objects marked (_object_flow); a paragraph marked
// as body text (FlowEntry::body_text) is no table caption above a table.
CapTargets _caption_targets(std::span<const FlowEntry> flow);

// Body paragraphs within two flow positions of a table or picture paragraph whose own first text
// run (docxutils::ParagraphRecord::rpr) states a size at least 2 half-points below the body size and whose trimmed text has at most 80
// characters, leaving out captions already recognised, table paragraphs, pictures, contents and
// structural titles, and paragraphs at or before `first_chap` or at or after `ref_start`
// (positions among all paragraphs of the document). Empty when the body size is none or 0.
ParaSet _find_small_text_near_objects(const xml::Element& root, std::optional<long long> body_sz_half_pt,
                                      const CapTargets& cap_targets, std::optional<std::size_t> first_chap,
                                      std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                      const docxutils::StyleMap* styles_map,
                                      std::span<const std::string> heading_sids = {});
// A size a run states, in half-points: four bytes, as one is kept for every paragraph. A stated
// size past their range stands at its end.
using RunSize = std::optional<std::int32_t>;
RunSize stated_run_size(const docxutils::Attr& sz);
// The same with the root's body flow, its objects marked (_object_flow), given, and the size each
// paragraph's own first text run states, in the order docxutils::paragraphs lists them.
ParaSet _find_small_text_near_objects(const xml::Element& root, std::span<const FlowEntry> flow,
                                      std::span<const RunSize> text_sz,
                                      std::optional<long long> body_sz_half_pt, const CapTargets& cap_targets,
                                      std::optional<std::size_t> first_chap, std::optional<std::size_t> ref_start,
                                      const ParaSet& tbl_ps, const docxutils::StyleMap* styles_map,
                                      std::span<const std::string> heading_sids = {});

}  // namespace vlm::headings_fix
