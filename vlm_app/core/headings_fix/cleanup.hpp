#pragma once
// Clean-up passes over the body's prose paragraphs: half-width punctuation made full-width, and
// paragraph-level automatic numbering removed.
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/headings_fix/captions.hpp"
#include "vlm_app/core/headings_fix/change_record.hpp"
#include "vlm_app/core/headings_fix/run_values.hpp"
#include "vlm_app/platform/xml.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace vlm::headings_fix {

// Converts the half-width marks of the region's body paragraphs, each w:t on its own, leaving out
// table paragraphs, pictures, empty paragraphs, contents material, structural titles, lines the
// heading detector takes for headings, captions and notes. One "punctuation" record per changed
// paragraph, appended to `changes`. Nothing changes without `region.first_chap`. `region.texts`,
// where it holds a paragraph's text, is read for it and brought up to date when it changes.
void _punctuation_pass(BodyRegion& region, const FixSetup& setup, std::vector<ChangeRecord>& changes);

// Removes the first w:numPr of the own w:pPr of the region's body paragraphs, leaving out table
// paragraphs, pictures, contents material and structural titles (tested only on paragraphs with
// text), captions and notes, and paragraphs with a heading style. A paragraph whose label in `labels`
// carries words (docxutils::carries_words) keeps its number: removing it would take words such as
// a caption's "图2-1" out of the text. The label `labels` holds for a paragraph (the document as
// the thesis showed it) is written as text at its start, with the separator, indent and tab stops its numbering gave; a paragraph whose
// label cannot be written keeps its number and gets no record, and so does every item of a list
// some paragraph of which keeps its automatic number (a heading, a caption, a table cell). One
// "numbering" record per changed paragraph, appended to `changes`, "（空段）" standing for an empty one. Nothing changes
// without `region.first_chap`. `region.texts` as for the punctuation pass, read only.
using ListLabels = std::map<const xml::Element*, docxutils::ListLabel>;
void _remove_numbering_pass(const BodyRegion& region, const FixSetup& setup, std::vector<ChangeRecord>& changes,
                            const ListLabels* labels = nullptr);

}  // namespace vlm::headings_fix
