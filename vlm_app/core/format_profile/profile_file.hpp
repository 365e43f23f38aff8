#pragma once
// The one reader of a template profile file named on a command line ("--profile", the profile
// path of "format-check").
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/json.hpp"

#include <cstddef>
#include <optional>
#include <utility>
#include <string>

namespace vlm::format_profile {

// A profile is a few hundred kilobytes at most, style definitions included.
inline constexpr std::size_t MAX_PROFILE_BYTES = std::size_t(64) << 20;
// A profile holds a few levels of maps; deeper nesting is no profile and would only cost stack
// in the readers that copy or walk it.
inline constexpr int MAX_PROFILE_DEPTH = 64;

// A text of a profile is a name, a rule or a note of a few hundred characters; a style definition
// it carries ("xml") a few kilobytes.
inline constexpr std::size_t MAX_PROFILE_TEXT_BYTES = 16 * 1024;
inline constexpr std::size_t MAX_PROFILE_STYLE_XML_BYTES = 1024 * 1024;

// The widest page edge Word holds, in centimetres (22 inches); a profile's spec.page.*_cm beyond
// it, either way, is refused.
inline constexpr double MAX_PAGE_CM = 55.87;

// The JSON value of the profile file at `path`: an object, or null where `null_ok` (a command
// that treats a null profile as none). Throws vlm::Error naming the path when the file is
// missing or no regular file, larger than MAX_PROFILE_BYTES, no JSON, nested deeper than
// MAX_PROFILE_DEPTH containers, a value of another kind, or one check_profile_bounds or
// check_profile_shape refuses.
Json read_profile_file(const std::string& path, bool null_ok);

// What is wrong with a value of a profile, naming its key ("格式画像中的 levels.1.before_pt 不是数字");
// the command that read the file adds its path (with_profile_file).
struct ProfileError : Error {
    using Error::Error;
};
// Runs `f`; a ProfileError it throws comes out as a vlm::Error that names the profile file.
template <class F>
decltype(auto) with_profile_file(const std::optional<std::string>& path, F&& f) {
    return naming_file_on<ProfileError>(path, std::forward<F>(f));
}

// Throws ProfileError when a part the engines read as a map holds something else ("headings",
// "headingStyles", "body", "levels", "page", "tables", "spec", "spec" "cats", "spec" "page", the
// members of "headings", "levels" and "spec" "cats", those of "headingStyles" unless a style id,
// and the entries of a level spec's "hanging_tiers", a list), or when a member of a level spec
// (those maps and "body") is of another type or outside its range (read_level). What tests false
// (absent, null, "", 0, {}) states nothing and passes, as everywhere else.
void check_profile_shape(const Json& profile);

// Throws ProfileError naming the member when a text (a name or a value) is longer than
// MAX_PROFILE_TEXT_BYTES (a style definition "xml": MAX_PROFILE_STYLE_XML_BYTES), or a page edge
// in centimetres is beyond MAX_PAGE_CM, wherever in the profile the member stands.
void check_profile_bounds(const Json& profile);

}  // namespace vlm::format_profile
