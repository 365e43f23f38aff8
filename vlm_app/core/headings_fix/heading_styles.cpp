/*
 * Turns a profile's headingStyles object into a level-to-style list, and picks the id a heading
 * should get from the styles a document has. One function takes the object out of the profile,
 * treating an empty one as no styles, and hands it to another that converts the entries.
 * Resolution does not use that list: it takes a wanted id and falls back on style names when the
 * document lacks it.
 */
#include "vlm_app/core/headings_fix/heading_styles.hpp"
#include "vlm_app/core/format_profile/level_requirement.hpp"

#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <array>
#include <cmath>

namespace vlm::headings_fix {

void LevelStyles::set(long long level, std::string style_id) {
    for (auto& [k, v] : items_)
        if (k == level) {
            v = std::move(style_id);
            return;
        }
    items_.emplace_back(level, std::move(style_id));
}

const std::string* LevelStyles::get(long long level) const {
    // The result points into the vector, so a later set that adds a level can leave it dangling.
    for (const auto& [k, v] : items_)
        if (k == level) return &v;
    return nullptr;
}

LevelStyles _style_map_from_profile(const Json& profile) {
    const Json& hs = json::get(profile, "headingStyles");
    if (!json::truthy(hs)) return LevelStyles();
    if (!hs.is_object()) throw format_profile::not_a_map("headingStyles", hs);
    return _style_map_from_heading_styles(hs);
}

LevelStyles _style_map_from_heading_styles(const Json& heading_styles) {
    LevelStyles out;
    for (const auto& [key, entry] : heading_styles.items()) {
        if (!entry.is_object()) throw format_profile::not_a_map("headingStyles." + key, entry);
        const Json& sid = json::get(entry, "styleId");
        if (!json::truthy(sid)) continue;
        // The key is read after the styleId test, so an odd key with an empty styleId is passed
        // over. Two keys that read as one number share an item, the later styleId winning.
        auto level = text::parse_int(key);
        if (!level) throw format_profile::wrong_type("headingStyles 的键", "整数", Json(key));
        out.set(*level, sid.is_string() ? sid.get<std::string>() : json::to_text(sid));
    }
    return out;
}

namespace {

std::string level_text(const Json& lvl) {
    if (lvl.is_number() || lvl.is_boolean()) {
        double x = detail::as_double(lvl);
        // A level of 2.0 must give "2", since "heading 2.0" would match no usual style name.
        if (auto whole = detail::trunc_whole(x)) return std::to_string(*whole);
        if (std::isfinite(x)) return numfmt::format("%.0f", std::trunc(x));
    }
    return lvl.is_string() ? lvl.get<std::string>() : json::to_text(lvl);
}

}  // namespace

std::optional<std::string> _resolve_heading_style(const std::optional<std::string>& target,
                                                  const docxutils::StyleMap* styles_map, const Json& lvl) {
    if (!target || target->empty()) return target;
    if (!styles_map) return target;
    if (styles_map->contains(*target)) return target;
    const std::string n = level_text(lvl);
    const std::array<std::string, 5> accepted{"heading " + n, "标题 " + n, "heading" + n, "标题" + n, n + "级标题"};
    // The outer loop runs over the styles, so their order, not that of the spellings, decides
    // between two matches. Whole names are compared: level 1 takes "Heading 1" once lower-cased,
    // but not "heading 10".
    for (const auto& entry : *styles_map) {
        // A style without an id cannot be named by a paragraph.
        if (!entry.id || entry.id->empty()) continue;
        const std::string name = text::lower(text::strip(entry.style.name.value_or("")));
        if (name.empty() || text::contains(name, "toc") || text::contains(name, "目录")) continue;
        for (const auto& a : accepted)
            if (name == a) return entry.id;
    }
    return target;
}

}  // namespace vlm::headings_fix
