#pragma once
// Short texts for change records: the format a spec asks for and the format a paragraph shows,
// parts joined with " / ".
#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/platform/xml.hpp"

#include <span>
#include <string>
#include <vector>

namespace vlm::headings_fix {

// 字体…, 字号…, 首行缩进…字符, 固定值…磅 as the level spec states them; "（同模板）" when none applies.
std::string _fmt_summary(const format_profile::LevelSpec& spec);

// 字体… and 字号…pt from the first runs that show them, then 有缩进 when the paragraph shows a
// first-line indent, else 无缩进; never empty. What is shown is read through `styles` and
// `defaults` (docxutils' reading); without them, the direct formatting alone. The spec plays no
// part. A size with a unit ("12pt") is converted; one that reads neither as a whole number nor so
// is passed over.
std::string _current_fmt(const xml::Element& p, const docxutils::StyleMap* styles,
                         const docxutils::DocDefaults* defaults);
std::string _current_fmt(const xml::Element& p, const format_profile::LevelSpec& spec = nullptr);

struct WrittenFormat;

// Whether the paragraph's text holds a character a Latin font draws: anything but white space,
// CJK characters and CJK or full-width marks. A change of Latin font shows nothing without one.
bool _shows_latin_text(const xml::Element& p);

// `want` as the page shows it on this paragraph: where no character of its text is drawn in the
// Latin font and its runs show one Latin font, that font stands for the one asked; a centred title
// of one line asks no first-line indent, which would only move it by half. Judged by this,
// a paragraph that departs from `want` in nothing a reader sees needs no record; the writers still
// take `want`.
WrittenFormat _seen_format(const xml::Element& p, const WrittenFormat& want, const docxutils::StyleMap* styles,
                           const docxutils::DocDefaults* defaults);

// What the paragraph shows that a format asks otherwise, each as shown → asked, in a
// supervisor's words (「字号 五号 → 小四；首行缩进 0 → 2 字符」); empty when nothing named differs.
// A Latin font is named only where the text shows a character drawn in it.
std::string _format_differences(const xml::Element& p, const WrittenFormat& want, const docxutils::StyleMap* styles,
                              const docxutils::DocDefaults* defaults);

struct HeadingLook;

// Every property in which `now` departs from what the paragraph showed (`shown`), each as shown →
// now in the words above: fonts, size and bold as the first run that departs shows them (the Latin
// font only where the text shows a character drawn in it), alignment, indent, spacing before and
// after, line spacing. Empty when nothing departs.
std::string _look_differences(const xml::Element& p, const HeadingLook& shown, const HeadingLook& now);

}  // namespace vlm::headings_fix
