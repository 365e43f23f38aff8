#pragma once
// Page margins of the body: the last section's top, bottom, left and right margins set from the
// profile's page requirements.
#include "vlm_app/core/headings_fix/profile_parts.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/xml.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vlm::headings_fix {

// One edge rewritten: its label ("上", "下", "左", "右") and the old and new "%.2fcm" displays
// (the old one "（默认）" when the attribute was absent).
struct MarginChange {
    std::string label;
    std::string old_display;
    std::string new_display;
    bool operator==(const MarginChange&) const = default;
};

struct MarginResult {
    bool changed = false;  // exactly when `edges` is not empty
    std::vector<MarginChange> edges;
};

// Sets w:top, w:bottom, w:left and w:right of the last section's w:pgMar (section properties kept
// inside a tracked change of section properties do not count) to the twips of the centimetres in
// profile.spec.page, creating the w:pgMar where missing, and lists each edge rewritten. A
// requirement that does not read as a number is passed over. An existing attribute that is not a
// plain whole number ("1440.5", "2.5cm") counts as different and is rewritten. Every edge is
// decided before any is written: the list always matches what was written.
MarginResult _fix_sect_margins(xml::Element& root, const Json& profile);
// The same from the profile's parts already read.
MarginResult _fix_sect_margins(xml::Element& root, const ProfileParts& parts);

}  // namespace vlm::headings_fix
