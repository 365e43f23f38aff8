#pragma once
// Writers of a LevelSpec as direct formatting: run fonts, size and bold; the paragraph style; and
// alignment, indents, spacing and page break of a paragraph. New elements go where the
// WordprocessingML schema's sequence puts them; the children kept keep their places.
#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/headings_fix/written_format.hpp"
#include "vlm_app/platform/xml.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vlm::headings_fix {

// Each writer takes the written format of a level spec, or the level spec itself, read on the spot
// (vlm::Error for a spec that cannot be read, before anything is changed).

// Replaces the run's whole w:rPr by w:rFonts (eastAsia from zh_font when set; ascii, hAnsi and cs
// from _eff_en), w:b when bold is set (w:b w:val="0" for undo_bold), and w:sz/w:szCs when sz reads
// above 0; the run's own w:position and w:vertAlign (raised or lowered text) are kept. A run
// holding a picture, or a spec that sets none of zh_font, en_font, bold and sz, leaves the run as
// it is. Ignores the modify switch.
void _set_run_rpr(xml::Element& run, const WrittenFormat& want);
void _set_run_rpr(xml::Element& run, const format_profile::LevelSpec& spec);

// _set_run_rpr on every run beneath the paragraph except runs carrying a comment reference or a
// footnote or endnote mark, which keep their properties. Does nothing while the modify switch is
// off.
void _format_runs(xml::Element& p, const WrittenFormat& want);
void _format_runs(xml::Element& p, const format_profile::LevelSpec& spec);
// The same for the runs of the paragraph's own text alone (detail::own_runs): its pictures,
// formulas and text boxes keep their formatting.
void _format_own_runs(xml::Element& p, const WrittenFormat& want);

// Sets the paragraph's w:pPr/w:pStyle to `style_id`, creating either when missing. Does nothing
// while the modify switch is off.
void _set_style(xml::Element& p, const std::string& style_id);

// Writes the paragraph half of the level spec into the paragraph's own w:pPr: the style when
// `style_val` is given; w:jc and w:spacing rebuilt from the level spec alone; w:ind replaced when the
// spec asks for a hanging, first-line or no indent or a style is applied, else kept; a page break
// before switched on when asked, never off. Negative indents and spacing, which the schema does
// not allow, are written as 0. Does nothing while the modify switch is off.
void _set_para_format(xml::Element& p, const WrittenFormat& want,
                      const std::optional<std::string>& style_val = std::nullopt);
void _set_para_format(xml::Element& p, const format_profile::LevelSpec& spec,
                      const std::optional<std::string>& style_val = std::nullopt);

// After _set_para_format with a format that asks for no indent: a paragraph that still shows one,
// its style's (read through `styles` and `defaults`), is given a zero indent of its own, as Word
// writes one to undo a style's. Does nothing while the modify switch is off.
void _undo_shown_indent(xml::Element& p, const WrittenFormat& want, const docxutils::StyleMap* styles,
                        const docxutils::DocDefaults* defaults);

// What a heading shows, read through its style chain: the paragraph's alignment, indents and
// spacing, and the fonts, size and bold of each run the run writer rewrites
// (detail::written_text_runs), in their order.
struct HeadingLook {
    docxutils::ParaProps para;
    std::vector<docxutils::RunProps> runs;
    bool operator==(const HeadingLook&) const = default;
};
HeadingLook _heading_look(const xml::Element& p, const docxutils::StyleMap& styles,
                          const docxutils::DocDefaults& defaults);

// Writes `want` into the paragraph and its runs as direct formatting, only where the paragraph as
// it now stands in its style shows something else: its alignment, its indents whole, its spacing
// whole, and per run the East Asian font, the Latin font, the size and bold. A font `want` leaves
// unread writes nothing. Does nothing while the modify switch is off.
void _write_look(xml::Element& p, const HeadingLook& want, const docxutils::StyleMap& styles,
                 const docxutils::DocDefaults& defaults);

}  // namespace vlm::headings_fix
