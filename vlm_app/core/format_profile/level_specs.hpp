#pragma once
// Level specs taken from a template itself: from style definitions, from sample paragraphs, the
// heading styles its real headings use, and the title and body specs of its structural pages.
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/xml.hpp"

#include <array>
#include <string>
#include <string_view>

namespace vlm::format_profile {

// Structural categories whose title and body specs come from template paragraphs.
inline constexpr std::array<std::string_view, 6> _struct_cats{
    "abstract", "keywords", "en_abstract", "en_keywords", "ack", "appendix"};

// ---- Level specs from styles and paragraphs ----

// The LevelSpec that run and paragraph properties state, keys in the order zh_font, en_font, sz,
// bold, align, indent (indent_type with hanging_chars, hanging_cm or indent_chars), line_rule,
// line_val, before_pt, after_pt. Alignment is kept as written; a first-line indent counts
// characters of the size `rpr` states (docxutils::chars_from_twips), to the nearest half; other
// whole numbers round toward minus infinity; a value that is not a whole number is left out.
LevelSpec _style_spec(const docxutils::RunProps& rpr, const docxutils::ParaProps& ppr);
inline LevelSpec _style_spec(const docxutils::StyleRecord& info) { return _style_spec(info.rPr, info.pPr); }
// A null record counts as an empty one.
LevelSpec _style_spec(const docxutils::StyleRecord* info);

// The spec of one template paragraph: its own style's definition (basedOn not followed) with the
// paragraph's direct formatting laid over it key by key. With `defs`, the style as the paragraph
// shows it instead: its basedOn chain and the document defaults filled in, the default paragraph
// style for a paragraph that names none. `styles` and `defs` may be null.
LevelSpec _para_xml_spec(const xml::Element& p, const docxutils::StyleMap* styles = nullptr,
                         const docxutils::DocDefaults* defs = nullptr);
inline LevelSpec _para_xml_spec(const xml::Element& p, const docxutils::StyleMap& styles) {
    return _para_xml_spec(p, &styles);
}

// ---- Heading style map ----

// Table, character and numbering styles ("Normal Table", 「标题 1 Char」) format no paragraph; an
// id the styles part does not define (null) counts as a paragraph style.
inline bool _is_paragraph_style(const docxutils::StyleRecord* rec) {
    return !rec || !rec->type || *rec->type == "paragraph";
}

// Whether a style's name marks it as the heading style of an appendix, of unnumbered titles or
// of the front or back matter (「附录标题2」, 「无编号标题2」, 「PKU正文前标题」). `rec` may be null.
bool _is_marked_heading_style(const docxutils::StyleRecord* rec);

// For levels 1-3, as {level, styleId, name, font, size, xml[, refs]}: the paragraph style that the
// template's numbered headings of that level use most (ties to the style counted first) when it
// is a heading style (by its name or by the level docxutils::read_heading_level gives it); else
// the most used style named for the level or based on one, or, where none is, with the level's
// outline level alone, since headings that Word numbers carry no number in their text; else,
// where neither exists, the appendix or unnumbered style its numbered headings use. Contents
// lines and numbered sentences count for no style. Each chosen style's definition is read from
// the styles part as `loaded` parsed and keeps it; "refs", where its definition names styles the
// part defines (its w:basedOn chain, w:next, w:link), holds each by id as {name, xml}.
Json _heading_style_map(const docxutils::StyleMap& styles, const docxutils::LoadedPackage& loaded);

// ---- Structural page specs ----

// Adds to `cats`, for every structural category and for the reference list, the level spec of its
// title paragraph ("<cat>_title", "reference_heading") and of its first body paragraph ("<cat>",
// "reference"), each only where `cats` holds no non-empty spec yet. `root` may be null; `cats`
// must be an object or null (null becomes an object); `styles` may be null; with `defs` the specs
// are those the paragraphs show (_para_xml_spec). Throws vlm::Error when `cats` is neither.
void _extract_structural_dual_specs(const xml::Element* root, Json& cats, const docxutils::StyleMap* styles,
                                    const docxutils::DocDefaults* defs = nullptr);
inline void _extract_structural_dual_specs(const xml::Element* root, Json& cats,
                                           const docxutils::StyleMap& styles) {
    _extract_structural_dual_specs(root, cats, &styles);
}

}  // namespace vlm::format_profile
