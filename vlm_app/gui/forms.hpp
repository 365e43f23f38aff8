#pragma once
// The format-requirement forms' logic: profile value paths, size names, the manual form's rows,
// the manual profile builder and the requirement summary text. No display needed.
#include "vlm_app/core/format_profile/level_requirement.hpp"
#include "vlm_app/platform/json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::gui {

using KeyPath = std::vector<std::string>;

// The value at a key path, or null where the path cannot be followed.
Json _deep_get(const Json& obj, const KeyPath& path);
// Stores `value` at the path, making maps along it (a non-map in the way is replaced).
void _deep_set(Json& map, const KeyPath& path, Json value);
// A dotted path of the form tables ("levels.body.sz") as keys.
KeyPath split_path(std::string_view dotted);

// Points of a typed size: a number as it is, else a size name (the "小" names first).
std::optional<double> _cn_size_to_pt(const std::optional<std::string>& text);
// The path without the extension of its last component.
std::string _base_no_ext(const std::string& path);

// One row of the manual form: a section title has no key, kind or hint.
struct FormRow {
    std::string label;
    std::optional<std::string> key, kind, hint;
};
std::vector<FormRow> _build_manual_form();
const std::vector<FormRow>& _MANUAL_FORM();

// Converters of the manual form's values.
std::optional<double> _m_num(const Json& v);
std::pair<std::optional<long long>, std::optional<std::string>> _m_sz(const Json& v);
std::pair<std::optional<std::string>, Json> _m_line(const Json& type, const Json& value);
std::optional<std::string> _m_align(const Json& v);

// The profile the engines read for a filled-in manual form. A value that does not read is left
// out; one the profile reader would refuse throws format_profile::ProfileError, so that nothing
// unreadable is ever written (the form refuses such values first: _manual_refusal).
Json _build_manual_profile(const Json& values);

// The range a number the window writes at `path` of a profile must keep to, when `value` is
// outside it: a level's member as the profile reader takes it (`holder` is that level as the
// edit leaves it, so that a line's rule is known), a page margin (spec.page.*_cm) from 0 to
// format_profile::MAX_PAGE_CM, as the window writes no negative margin. None when it is taken.
std::optional<format_profile::NumberRange> _out_of_range(const KeyPath& path, const Json& value, const Json& holder);
// The words of a refused value: "超出可用范围（应在 0 到 1584 磅之间）。", without a unit where the
// field's label names it.
std::string _range_words(double max, std::string_view unit);

// Why the manual form's values cannot be used (the first field refused, named by its section and
// label as the form shows them), or "" when they can: a number, size or spacing that does not
// read as one, or a value the built profile would hold outside what the profile reader takes.
std::string _manual_refusal(const Json& values);

// A size in half-points as points, exactly: 21 gives "10.5", 24 gives "12".
std::string _half_points_text(long long half_points);

// The template requirements as short lines for the confirmation dialog.
std::vector<std::string> _profile_summary(const Json& profile);

// The first 10 lower-case hexadecimal digits of the SHA-1 of a UTF-8 text.
std::string sha1_prefix10(std::string_view text);

}  // namespace vlm::gui
