#pragma once
// The one typed reading of a profile's level specs. A profile is a file a supervisor may edit by
// hand: a value is taken only in the type the profile writer gives it (numbers as JSON numbers in
// the units of comment_rules.hpp, inside what a document can hold), and anything else is refused
// by key, so that no engine reads "12pt" as 12 half-points while another skips it.
#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/platform/json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::format_profile {

// A level's requirements with each member in its own type; none where they state nothing
// (the key absent or null). A text member holds the text as written, the empty text included.
struct LevelRequirement {
    std::optional<std::string> zh_font, en_font, size, align, indent_type, line_rule;
    std::vector<std::string> zh_font_also, align_also;
    std::optional<double> sz;  // half-points
    std::optional<double> before_pt, after_pt;
    std::optional<double> line_val;  // points under "exact" and "atLeast", else 240ths of a line
    std::optional<double> indent_chars, hanging_chars, hanging_cm;
    std::optional<bool> bold, page_break_before;
    std::optional<long long> outline_level;
};

// Reads `spec` (a map, or null for none); `where` is its key path in the profile ("levels.body").
// Throws ProfileError with level_value_problem's words for the first member of another type or
// outside its range.
LevelRequirement read_level(const Json& spec, std::string_view where);

// What is wrong with `v` as member `key` of the level spec `holder`, in the profile's words
// (「格式画像中的 levels.body.sz 应为数字（半磅），而不是「12pt」」); none when it is fine or the key is
// no level spec member. `at` is the member's key path.
std::optional<std::string> level_value_problem(std::string_view key, const Json& v, const Json& holder,
                                               const std::string& at);

// The refusal of the profile member at `at` (the profile itself when empty) that should be
// `wanted` (「映射（JSON 对象）」, 「整数」), in the one wording every reader of a profile uses.
ProfileError wrong_type(const std::string& at, std::string_view wanted, const Json& v);

// What a number member `key` of the level spec `holder` takes: 0 to `max` in `unit` ("半磅", "磅",
// "1/240 行", "字符", "厘米"; empty for a whole number), a line's by the holder's rule; none for a
// member that is no number. level_value_problem refuses a number outside it.
struct NumberRange {
    double max;
    std::string_view unit;
};
std::optional<NumberRange> level_number_range(std::string_view key, const Json& holder);

// The refusal of a member that should be a map (「格式画像中的 levels.body 应为映射（JSON 对象），
// 而不是「5」」), shared by every reader of a profile part.
ProfileError not_a_map(const std::string& at, const Json& v);

// How a profile value reads in a refusal: a text as it stands, anything else as JSON.
std::string shown_value(const Json& v);

}  // namespace vlm::format_profile
