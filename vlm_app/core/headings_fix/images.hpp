#pragma once
// Pictures of the body: the page's text width in EMU, floating drawings made inline, oversized
// drawings shrunk to the text width, and paragraphs holding only pictures centred without exact
// line spacing or first-line indent.
#include "vlm_app/core/headings_fix/captions.hpp"
#include "vlm_app/core/headings_fix/change_record.hpp"
#include "vlm_app/core/headings_fix/margins.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/xml.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vlm::headings_fix {

// The text width in EMU: page width less left and right margins. The left and right margins the
// profile asks for (other than 0) win over the document, since the margin stage writes them;
// otherwise the first section (document order) that states a value gives it, a missing margin
// counts as 1800 twips, and a document stating no page width gives _default_text_width_emu.
// Never less than half of that. Throws vlm::Error for a page width or margin of the document that
// is not a whole number, or a result beyond 64 bits.
long long _text_area_width_emu(const xml::Element& root, const PageMargins& margins);
// The same with the margins read from the profile.
long long _text_area_width_emu(const xml::Element& root, const Json& profile = nullptr);

// Replaces the drawing's wp:anchor by a wp:inline with zero distances holding the anchor's extent,
// effect extent, properties, frame locks and graphic, in that order; position, wrapping and every
// other placement child are dropped. False, nothing changed, when the drawing has no anchor.
bool _convert_anchor_to_inline(xml::Element& drawing_el);

// Shrinks a drawing wider than `max_width_emu` to that width, the height in proportion (truncated),
// zeroing the effect extent and resizing a picture's own transform to match. `container` is the
// wp:inline or wp:anchor to work on, looked up in the drawing when null. False, nothing changed,
// when it is within the width or has no container, no extent or an empty size. Throws vlm::Error
// when the extent's size is not a whole number.
bool _scale_oversized_drawing(xml::Element& drawing_el, long long max_width_emu, xml::Element* container = nullptr);

// Centres a paragraph holding only pictures (no text once trimmed), turns exact line spacing into
// single spacing and removes its first-line indent, dropping a w:ind left without attributes.
// Whether anything changed; a paragraph with text is left alone.
bool _normalize_image_para_format(xml::Element& p);

// Image normalisation over every paragraph of the main document with a picture, those in
// `skip_paras` left alone: one "image" record per changed paragraph appended to `records`, in
// document order. Stops at the first error (a size or margin of the document that does not read)
// with a vlm::Error naming the paragraph; `records` then still covers every paragraph changed
// before it, the one being worked on included with the steps it had finished, because those
// changes stay in the tree.
void _normalize_images(xml::Element& root, const PageMargins& margins, const ParaSet* skip_paras,
                       std::vector<ChangeRecord>& records);
// The same with the margins read from the profile; the records of a run that stops are lost.
std::vector<ChangeRecord> _normalize_images(xml::Element& root, const Json& profile = nullptr,
                                            const ParaSet* skip_paras = nullptr);

// The fix run's image stage: the pass's records appended to `changes`; a failure reported with
// the prefix "[图片归一化跳过] " (_soft_stage). Never throws for document content.
void _run_image_stage(xml::Element& root, const PageMargins& margins, const ParaSet* skip_paras,
                      std::vector<ChangeRecord>& changes, std::ostream& err);

}  // namespace vlm::headings_fix
