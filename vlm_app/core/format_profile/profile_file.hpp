#pragma once
// The one reader of a template profile file named on a command line ("--profile", the profile
// path of "format-check").
#include "vlm_app/platform/json.hpp"

#include <cstddef>
#include <string>

namespace vlm::format_profile {

// A profile is a few hundred kilobytes at most, style definitions included.
inline constexpr std::size_t MAX_PROFILE_BYTES = std::size_t(64) << 20;
// A profile holds a few levels of maps; deeper nesting is no profile and would only cost stack
// in the readers that copy or walk it.
inline constexpr int MAX_PROFILE_DEPTH = 64;

// The JSON value of the profile file at `path`: an object, or null where `null_ok` (a command
// that treats a null profile as none). Throws vlm::Error naming the path when the file is
// missing or no regular file, larger than MAX_PROFILE_BYTES, no JSON, nested deeper than
// MAX_PROFILE_DEPTH containers, or a value of another kind.
Json read_profile_file(const std::string& path, bool null_ok);

}  // namespace vlm::format_profile
