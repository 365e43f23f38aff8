#pragma once
// The template-requirements confirmation without a display: what each row shows, which typed
// changes become profile edits, and how the edits go into the profile. Also the placement that
// both form dialogs share.
#include "vlm_app/gui/forms.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/tk.hpp"
#include "vlm_app/platform/json.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::gui {

using ProfileEdit = std::pair<KeyPath, Json>;

// Last keys whose edits are numbers.
inline constexpr std::array<std::string_view, 9> _NUM_FIELDS{"indent_chars", "line_val", "top_cm",
                                                             "bottom_cm",    "left_cm",  "right_cm",
                                                             "before_pt",    "after_pt", "hanging_cm"};

// The candidate key paths of a row of EDIT_FIELDS, in order of preference.
std::vector<KeyPath> _row_candidates(const EditField& row);

// The display text of the first candidate that holds a value (not missing, null or ""): sizes in
// half-points as whole points rounded down, the template's own margins in twips as "%.2f"
// centimetres, the raw body line value in twentieths of a point as whole points; "" when none.
std::string _field_value(const Json& profile, const std::vector<KeyPath>& candidates);

// The profile as the check and the fixer read it, and nothing else: the body and heading levels
// 1 to 3 each from the one map the check takes it from (levels, else the comments' categories),
// the margins from the comments when they state any, else the template's own, every other
// category from levels. Empty for a profile the check cannot read (it then says why itself).
Json _applied_requirements(const Json& profile);

// One row as the dialog built it: its candidates, its kind and the text it showed at first.
struct RowRecord {
    std::vector<KeyPath> candidates;
    FieldKind kind;
    std::string initial;
};
// The text a row starts with (an alignment as its label, the reference row as a presence note),
// read from `applied` (_applied_requirements) at the path the row edits, and for a margin also at
// the template's own margin: a value stored elsewhere is not what the check and the fixer use.
std::string _initial_text(const EditField& row, const Json& applied);

// The edits of the rows whose text the user changed, in row order, each companion edit right
// after the edit that caused it. `texts` holds each row's current text.
std::vector<ProfileEdit> _collect_edits(const std::vector<RowRecord>& rows, const std::vector<std::string>& texts);

// Applies confirmed edits in order. A margin in centimetres also stores its twips text beside it,
// and a size in half-points renames the level's display size when the level names one, so no
// reader goes on showing the extracted size next to the corrected one.
void _apply_profile_edits(Json& profile, const std::vector<ProfileEdit>& edits);

// The profile's "comment_count" as a whole number; 0 for anything that does not read as one.
long long _comment_count(const Json& profile);

// Wheel steps in scroll units (negative: up) for a wheel event of the confirmation (button 4 or
// 5, else a <MouseWheel> delta counted in notches of 120) and of the manual form (any delta
// one step of 3).
int _confirm_wheel_units(int button, int delta);
int _manual_wheel_units(int button, int delta);

// Binds the wheel on every widget of `targets` to scroll `canvas` by `units` steps, and ends the
// event there; the dialog `top` swallows the rest, so no wheel turn reaches the main window.
void bind_form_wheel(tk::Interp& tk, const std::string& name, const std::string& top, const std::string& canvas,
                     const std::vector<std::string>& targets, int (*units)(int button, int delta));

struct DialogPlace {
    int width, height, x, y;
};
// A dialog of size (w, h) at (x, y), kept on a screen of sw × sh: no larger than the screen less
// room for a title bar and a task bar, moved up or left where it would run off an edge.
DialogPlace fit_on_screen(int w, int h, int x, int y, int sw, int sh);

}  // namespace vlm::gui
