#pragma once
// Whether a paragraph departs from its LevelSpec. Both tests compare what the paragraph shows: its
// own properties over its paragraph style's chain over the document defaults, and for each run its
// own properties over its character style's chain over those of the paragraph (docxutils' reading).
// Without a style map only direct formatting is there to read. Both look only at the text runs
// that the run writer rewrites (no comment reference, note mark or picture; w:t texts not blank)
// and compare with the values the writers write, so a paragraph just formatted passes. Document
// values are whole numbers, or lengths with a unit ("12pt", "2.5cm"); any other value, in a style
// as on the paragraph, is a departure, never an error.
#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/headings_fix/written_format.hpp"
#include "vlm_app/platform/xml.hpp"

#include <optional>
#include <string>

namespace vlm::headings_fix {

// Each test takes the written format of a level spec, or the level spec itself, read on the spot
// (vlm::Error for a spec that cannot be read).

// `styles` and `defaults` are those of the package the paragraph belongs to; null reads none.
// `kept`, when given, keeps what was read for the next paragraph of the same package.

// The strict test for body text, captions, notes, structural parts and reference entries: a
// value the level spec requires that the paragraph does not show is a departure; an alignment the
// level also allows (align_also) is none.
bool _para_needs_fix(const xml::Element& p, const WrittenFormat& want, const docxutils::StyleMap* styles = nullptr,
                     const docxutils::DocDefaults* defaults = nullptr, docxutils::ShownProps* kept = nullptr);
bool _para_needs_fix(const xml::Element& p, const format_profile::LevelSpec& spec);

// The lenient test for headings: true when the paragraph's style id is not `target`; otherwise
// only a value shown that contradicts the level spec counts, one that nothing states passing,
// except line spacing and bold, which must be shown.
bool _heading_needs_fix(const xml::Element& p, const WrittenFormat& want, const std::optional<std::string>& target,
                        const docxutils::StyleMap* styles = nullptr, const docxutils::DocDefaults* defaults = nullptr,
                        docxutils::ShownProps* kept = nullptr);
bool _heading_needs_fix(const xml::Element& p, const format_profile::LevelSpec& hspec,
                        const std::optional<std::string>& target);

// The format as it is written into `p`: a paragraph showing an alignment the level also allows
// (align_also) has that one written in place of the level's, so its alignment stays as it shows.
// `own` holds the copy when one is made; else `want` itself is returned.
const WrittenFormat& _kept_align(const xml::Element& p, const WrittenFormat& want, std::optional<WrittenFormat>& own,
                                 const docxutils::StyleMap* styles, const docxutils::DocDefaults* defaults);
const LevelFormat& _kept_align(const xml::Element& p, const LevelFormat& f, std::optional<LevelFormat>& own,
                               const docxutils::StyleMap* styles, const docxutils::DocDefaults* defaults);

// Whether the paragraph shows any indent: a value other than zero, or one that does not read.
bool _shows_indent(const xml::Element& p, const docxutils::StyleMap* styles = nullptr,
                   const docxutils::DocDefaults* defaults = nullptr);

}  // namespace vlm::headings_fix
