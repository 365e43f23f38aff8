#pragma once
// The parts of a template profile that the fix stages read, taken from the profile once.
#include "vlm_app/platform/json.hpp"

#include <string>

namespace vlm::headings_fix {

// Each member is the profile's member of that name when it is an object, else an empty object:
// a part written in any other form states nothing, as no profile at all would.
struct ProfileParts {
    Json levels = Json::object();          // "levels": level specs by level and category
    Json spec_cats = Json::object();       // "spec" "cats": the comments' specs by category
    Json heading_styles = Json::object();  // "headingStyles"
    Json comment_page = Json::object();    // "spec" "page": the margins the comments state
    Json template_page = Json::object();   // "page": the template's own section margins

    // levels[key] when not empty, else spec_cats[cat_key] when not empty, else an empty spec.
    Json lvl_spec(const std::string& key, const std::string& cat_key) const;
};

// `profile` may be anything, none included.
ProfileParts _profile_parts(const Json& profile);

}  // namespace vlm::headings_fix
