#pragma once
// Probes of school template paragraphs and styles, and the value forms of the profile summary.
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/xml.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vlm::format_profile {

// ---- Template paragraph probes ----

// Whether the paragraph is the template author's coloured instruction text: some run at any
// depth has a w:rPr/w:color whose value, lower-cased, is not "auto", "000000", "00000000" or
// "ffffff" (a missing value counts as ""). Such a paragraph is never a format sample.
bool _is_hint_para(const xml::Element& p);
// docxutils::is_wholly_coloured tells a paragraph wholly in such colour.

// Direct formatting of a paragraph: (run properties, paragraph properties). Unlike the record
// readers, every key here stands on its own and is present only with a non-empty attribute text,
// so no key ever holds none or "": fonts (theme fonts too) one by one, only one of firstLineChars
// / firstLine, and the run is the first run directly in the paragraph whose w:rPr gives any key.
// Elements are matched by local name whatever their namespace.
std::pair<docxutils::RunProps, docxutils::ParaProps> _para_direct_fmt(const xml::Element& p);

// Every w:t text beneath the paragraph (text boxes included) joined in document order, stripped.
std::string _para_text(const xml::Element& p);

// ---- Heading styles in templates ----

// Whether a template style is a heading style: its name holds "heading" (any case) or "标题",
// or else its id is exactly "Heading1", "Heading2" or "Heading3". `info` may be null.
bool _is_heading_style_id(std::string_view sid, const docxutils::StyleRecord* info);

// The level a style id, then its name, states ("标题" or "Heading", any case, optional white
// space, one digit: "Heading10" gives 1, "标题 0" gives 0); none when neither does.
std::optional<int> _style_level(const docxutils::Attr& sid, const docxutils::Attr& name);

// ---- Summary value forms ----

// A font size as point text without a unit: a number (or number text) above 20 is taken as
// half-points ("%.1f" of the half, trailing zeros and point removed), any other as points
// ("%g"). A value that does not read as a number comes back unchanged.
Json _pt(const Json& v);

// A margin in twips as centimetre text, "%.2fcm" of v / 567; the text form of v when it does not
// read as a number (text unchanged, null as "None").
std::string _cm(const Json& v);

}  // namespace vlm::format_profile
