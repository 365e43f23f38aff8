/*
 * Splits a profile into parts that each come out as a JSON object, so a lookup by key starts from
 * an object whatever form the profile had.
 */
#include "vlm_app/core/headings_fix/profile_parts.hpp"

namespace vlm::headings_fix {
namespace {

const Json& member(const Json& holder, const std::string& key) {
    const Json& v = json::get(holder, key);
    return v.is_object() ? v : json::empty_object();
}

}  // namespace

Json ProfileParts::lvl_spec(const std::string& key, const std::string& cat_key) const {
    const Json& a = json::get(levels, key);
    // An empty spec here does not hide the other: with levels[key] as {} and a filled
    // spec_cats[cat_key], the second is returned.
    if (json::truthy(a)) return a;
    const Json& b = json::get(spec_cats, cat_key);
    if (json::truthy(b)) return b;
    return Json::object();
}

ProfileParts _profile_parts(const Json& profile) {
    const Json& spec = member(profile, "spec");
    return ProfileParts{member(profile, "levels"), member(spec, "cats"), member(profile, "headingStyles"),
                        member(spec, "page"), member(profile, "page")};
}

}  // namespace vlm::headings_fix
