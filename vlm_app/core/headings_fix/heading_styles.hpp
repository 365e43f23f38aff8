#pragma once
// Heading style ids in template mode: the level-to-style map of a profile, and resolving a wanted
// id against the styles the thesis defines.
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/json.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vlm::headings_fix {

// Heading level to style id, in insertion order; setting a level again keeps its place.
class LevelStyles {
public:
    void set(long long level, std::string style_id);
    const std::string* get(long long level) const;
    bool contains(long long level) const { return get(level) != nullptr; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const std::vector<std::pair<long long, std::string>>& items() const { return items_; }
    bool operator==(const LevelStyles&) const = default;

private:
    std::vector<std::pair<long long, std::string>> items_;
};

// Level (the whole number of each headingStyles key) to styleId, for entries whose styleId is not
// empty, in key order. Expects the profile after normalize_heading_styles. Throws vlm::Error for
// an entry that is not a map, or a key that is not a whole number when its styleId is set.
LevelStyles _style_map_from_profile(const Json& profile);
// The same for the profile's headingStyles object itself.
LevelStyles _style_map_from_heading_styles(const Json& heading_styles);

// The id to write for a heading of level `lvl`: `target` when the thesis defines it; else the
// first thesis style whose trimmed, lower-cased name is "heading N", "标题 N", "headingN",
// "标题N" or "N级标题" (contents styles excepted); else `target`. None or empty `target` comes
// back unchanged. `lvl` may be a number (its whole part) or text.
std::optional<std::string> _resolve_heading_style(const std::optional<std::string>& target,
                                                  const docxutils::StyleMap* styles_map, const Json& lvl);

}  // namespace vlm::headings_fix
