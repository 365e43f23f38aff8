#pragma once
#include "vlm_app/platform/json.hpp"

#include <string>

namespace vlm::format_profile {

// Markdown summary of a template profile for the heads of reports; ends with one line break.
// A null or empty profile gives the two-line "no profile" notice. Throws vlm::Error when the
// profile, or a map of it that the block reads, is set but is not a map; callers go on without
// the block then.
std::string profile_summary_block(const Json& profile);

}  // namespace vlm::format_profile
