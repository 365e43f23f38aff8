#pragma once
#include "vlm_app/platform/json.hpp"

#include <string>

namespace vlm::format_profile {

// Markdown summary of a template profile for the heads of reports; ends with one line break.
std::string profile_summary_block(const Json& profile);

}  // namespace vlm::format_profile
