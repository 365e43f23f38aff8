#pragma once
// Page margins of the body: the last section's top, bottom, left and right margins set from the
// profile's page requirements.
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/headings_fix/profile_parts.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/xml.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::headings_fix {

// The page margins a profile asks for, read once for the margin stage and the picture stage: the
// ones a comment states (spec.page, centimetres), or when no comment states one of the four
// edges, the template's own section margins (page, twips). A value that does not read as a number
// (a template margin also when negative) states nothing for that edge.
struct PageMargins {
    struct Edge {
        docxutils::PageEdge edge;
        long long twips;                // written into w:pgMar
        double cm;                      // shown in the change record
        std::optional<long long> emu;   // the text width's reckoning; none when beyond 64 bits
    };
    // The profile has a page part at all, even one stating no edge.
    bool stated = false;
    bool from_comment = false;
    std::vector<Edge> edges;  // in PAGE_EDGES order, the edges stated

    // The edge whose attribute is `attr` ("left"), or null.
    const Edge* find(std::string_view attr) const;
};
PageMargins _page_margins(const ProfileParts& parts);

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
    // Each section whose margins differ, in document order: its first paragraph (null for a
    // section without one) and what differs, as shown → asked (「上 2.54cm → 2.50cm；左 …」).
    struct Section {
        xml::Element* first_para = nullptr;
        std::string differs;
    };
    std::vector<Section> sections;
};

// Sets w:top, w:bottom, w:left and w:right of the last section's w:pgMar (section properties kept
// inside a tracked change of section properties do not count), and those of earlier sections
// with margins of their own, to the margins asked for, creating the last section's w:pgMar where
// missing, and lists each edge rewritten. An existing attribute that is not a plain whole number
// ("1440.5", "2.5cm") counts as different and is rewritten. Every edge is decided before any is
// written: the list always matches what was written. With `write` off nothing is written and the
// result says what would be. A section's first paragraph is its first one `anchorable` takes, none
// where it takes none (every one where it is empty).
MarginResult _fix_sect_margins(xml::Element& root, const PageMargins& margins, bool write = true,
                               const std::function<bool(const xml::Element&)>& anchorable = {});
// The same with the margins read from the profile.
MarginResult _fix_sect_margins(xml::Element& root, const Json& profile);

}  // namespace vlm::headings_fix
