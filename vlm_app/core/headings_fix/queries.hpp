#pragma once
// Read-only paragraph queries: style id, text, pictures, heading style, first explicit size, the
// order of the body's blocks, and table-of-contents membership.
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/xml.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::headings_fix {

// w:val of the paragraph's own w:pPr/w:pStyle as written; none when any of the three is missing.
std::optional<std::string> _cur_style_id(const xml::Element& p);

// Every w:t text beneath the paragraph (hyperlinks, insertions, content controls and text boxes
// included) joined in document order; not trimmed.
std::string _text_of(const xml::Element& p);
// The same text appended to `out`; with `holds_image`, whether the paragraph holds a picture
// (_has_image) is told in the same walk.
void _append_text_of(const xml::Element& p, std::string& out, bool* holds_image = nullptr);
// The same text, where one text element holds all of it: that element's text, `out` left as it
// is; else null, with the texts appended to `out`.
const xml::Text* _sole_text_of(const xml::Element& p, std::string& out, bool* holds_image = nullptr);

// A w:drawing or w:pict anywhere inside the run.
bool _run_has_image(const xml::Element& run);

// A w:drawing or w:pict anywhere inside the paragraph, or an element of any namespace whose local
// name is "imagedata" or "shape" (VML pictures and embedded-object previews). False for null.
bool _has_image(const xml::Element* p);
// Whether the element itself is one that makes its paragraph hold a picture for _has_image.
bool _is_image_element(const xml::Element& e);

// One child of w:body: kind "p" for a w:p, "tbl" for a w:tbl, "other" for anything else (constant
// texts, so a long body costs no copies).
// What a child of the body is; one byte, as a thesis's body has tens of thousands of children.
enum class FlowKind : std::uint8_t { p, tbl, other };
struct FlowEntry {
    FlowKind kind = FlowKind::other;
    xml::Element* el = nullptr;
    // A table, or a paragraph holding a picture; set by _object_flow, false from _body_flow.
    bool object = false;
    // A paragraph docxutils reads as body text (ParaKind::body), no caption whatever its opening
    // words; set by the fixer's body region, false from _body_flow.
    bool body_text = false;
};
// The children of the root's first w:body in document order; empty without a body.
std::vector<FlowEntry> _body_flow(const xml::Element& root);
// The same with each entry's `object` set.
std::vector<FlowEntry> _object_flow(const xml::Element& root);

// Whether the paragraph is styled as a heading: it has a docxutils::heading_level (by its style,
// the style's chain or its own outline level), or its style is one of `heading_sids` or has a
// name that holds "heading" (any case) or "标题". The text plays no part. `styles_map` may be null.
bool _is_heading_para(const xml::Element& p, const docxutils::StyleMap* styles_map,
                      std::span<const std::string> heading_sids = {});

// Whether the paragraph already begins a page: the block before it ends a section that starts the
// next on a new page (w:type nextPage, oddPage or evenPage, or none, which means nextPage), or is
// a paragraph whose last content is a page break; or its own runs open with a page break; or it
// asks for a page break before, itself or, when `style_counts`, through its style (read in
// `styles_map`, which may be null).
bool _begins_page(const xml::Element& p, const docxutils::StyleMap* styles_map, bool style_counts);

// Whether a style is a contents style, by the rule the check uses (docxutils::is_toc_style_id);
// never for a style the template uses for headings.
bool _is_toc_style(const std::optional<std::string>& sid, const docxutils::StyleMap* styles_map,
                   std::span<const std::string> heading_sids = {});

// A contents field beneath the paragraph: an instruction whose first word is "TOC", in any case.
// A cross-reference or page reference to a heading's "_Toc" bookmark is none.
bool _para_has_toc_field(const xml::Element& p);

// Contents residue in the trimmed text, a contents style, or a contents field.
bool _is_toc_para(const xml::Element& p, const docxutils::StyleMap* styles_map,
                  std::span<const std::string> heading_sids = {});

}  // namespace vlm::headings_fix
