#pragma once
// Whether a paragraph departs from its LevelSpec. Only direct formatting is read; nothing is
// resolved through styles, document defaults or themes. Both tests look only at the text runs that
// the run writer rewrites (no comment reference, note mark or picture; w:t texts not blank) and
// compare with the values the writers write, so a paragraph just formatted passes. Document
// values are whole numbers, or lengths with a unit ("12pt", "2.5cm"); any other value is a
// departure, never an error.
#include "vlm_app/core/docxutils/comment_rules.hpp"
#include "vlm_app/core/headings_fix/written_format.hpp"
#include "vlm_app/platform/xml.hpp"

#include <optional>
#include <string>

namespace vlm::headings_fix {

// Each test takes the written format of a level spec, or the level spec itself, read on the spot
// (vlm::Error for a spec that cannot be read).

// The strict test for body text, captions, notes, structural parts and reference entries: a
// value the level spec requires that the paragraph does not state itself is a departure.
bool _para_needs_fix(const xml::Element& p, const WrittenFormat& want);
bool _para_needs_fix(const xml::Element& p, const docxutils::LevelSpec& spec);

// The lenient test for headings: true when the paragraph's style id is not `target`; otherwise
// only an explicit value that contradicts the level spec counts, except line spacing and bold, which
// must be stated.
bool _heading_needs_fix(const xml::Element& p, const WrittenFormat& want, const std::optional<std::string>& target);
bool _heading_needs_fix(const xml::Element& p, const docxutils::LevelSpec& hspec,
                        const std::optional<std::string>& target);

}  // namespace vlm::headings_fix
