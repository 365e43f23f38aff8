#pragma once
// The values a paragraph shows: direct formatting over its style chain over the document defaults.
#include "vlm_app/core/docxutils/readers.hpp"

#include <string>

namespace vlm::docxutils {

// w:docDefaults of a styles part: rPrDefault/rPr and pPrDefault/pPr, read as _rpr_to_dict/_ppr_to_dict.
struct DocDefaults {
    RunProps rPr;
    ParaProps pPr;
};
DocDefaults doc_defaults(const xml::Element& styles_root);
// Empty without a styles part. Throws vlm::Error when the package cannot be opened or the part
// does not parse.
DocDefaults load_doc_defaults(const std::string& path);

// The default paragraph style's id (a paragraph style with w:default "1"/"true"; the last one
// when several claim it), none without one.
Attr default_paragraph_style(const StyleMap& styles);

// A style's values with its w:basedOn chain (nearest first), then the document defaults, filled in
// attribute by attribute (a value set nearer wins); a cycle or a chain deeper than 32 stops the walk.
RunProps resolved_style_rpr(const StyleMap& styles, const Attr& style_id, const DocDefaults& defs);
ParaProps resolved_style_ppr(const StyleMap& styles, const Attr& style_id, const DocDefaults& defs);

// What a paragraph shows: its own direct values over those of its style (the default paragraph
// style when it names none or a style the map lacks), resolved as above.
RunProps effective_rpr(const ParagraphRecord& p, const StyleMap& styles, const DocDefaults& defs);
ParaProps effective_ppr(const ParagraphRecord& p, const StyleMap& styles, const DocDefaults& defs);

}  // namespace vlm::docxutils
