#pragma once
// Clean-up passes over the body's prose paragraphs: half-width punctuation made full-width, and
// paragraph-level automatic numbering removed. Positions count every paragraph of the main
// document in document order; the body lies after `first_chap` and before `ref_start`.
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/headings_fix/captions.hpp"
#include "vlm_app/core/headings_fix/change_record.hpp"
#include "vlm_app/platform/xml.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vlm::headings_fix {

// Converts the half-width marks of body paragraphs, each w:t on its own, leaving out table
// paragraphs, pictures, empty paragraphs, contents material, structural titles, lines the heading
// detector takes for headings, captions and notes. One "punctuation" record per changed paragraph.
// Nothing changes without `first_chap`.
std::vector<ChangeRecord> _punctuation_pass(xml::Element& root, std::optional<std::size_t> first_chap,
                                            std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                            const CapTargets& cap_targets, const docxutils::StyleMap* styles_map,
                                            std::span<const std::string> heading_sids = {});

// Removes the first w:numPr of the own w:pPr of body paragraphs, leaving out table paragraphs,
// pictures, contents material and structural titles (tested only on paragraphs with text),
// captions and notes, and paragraphs with a heading style. One "numbering" record per changed
// paragraph, "（空段）" standing for an empty one. Nothing changes without `first_chap`.
std::vector<ChangeRecord> _remove_numbering_pass(xml::Element& root, std::optional<std::size_t> first_chap,
                                                 std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                                 const CapTargets& cap_targets,
                                                 const docxutils::StyleMap* styles_map,
                                                 std::span<const std::string> heading_sids = {});

}  // namespace vlm::headings_fix
