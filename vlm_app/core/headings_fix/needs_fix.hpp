#pragma once
// Whether a paragraph departs from its LevelSpec. Only direct formatting is read; nothing is
// resolved through styles, document defaults or themes. Both tests look only at text runs: runs
// at any depth without a comment reference whose w:t texts are not blank.
#include "vlm_app/core/docxutils/comment_rules.hpp"
#include "vlm_app/platform/xml.hpp"

#include <optional>
#include <string>

namespace vlm::headings_fix {

// The strict test for body text, captions, notes, structural parts and reference entries: a
// value the level spec requires that the paragraph does not state itself is a departure. Throws
// vlm::Error for a non-map spec, a spec sz that is not a whole number, and a document value read
// as a whole number that is not one, when the test reaches it.
bool _para_needs_fix(const xml::Element& p, const docxutils::LevelSpec& spec);

// The lenient test for headings: true when the paragraph's style id is not `target`; otherwise
// only an explicit value that contradicts the level spec counts, except line spacing and bold, which
// must be stated. Throws vlm::Error for a document value read as a whole number that is not one.
bool _heading_needs_fix(const xml::Element& p, const docxutils::LevelSpec& hspec,
                        const std::optional<std::string>& target);

}  // namespace vlm::headings_fix
