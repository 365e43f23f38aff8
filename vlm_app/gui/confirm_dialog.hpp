#pragma once
// The template-requirements confirmation without a display: what each row shows, which typed
// changes become profile edits, and how the edits go into the profile. Also the placement that
// both form dialogs share.
#include "vlm_app/gui/forms.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/tk.hpp"
#include "vlm_app/platform/json.hpp"

#include <array>
#include <optional>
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

// One row as the dialog built it: its candidates, its kind, the text it showed at first and its
// label (for the message that refuses what was typed into it).
struct RowRecord {
    std::vector<KeyPath> candidates;
    FieldKind kind;
    std::string initial;
    std::string label = {};
};

// What a row edits, told by the last key of its first path.
enum class RowValue { font, size, line, number, other };
RowValue _row_value(const EditField& row);

// A size as a supervisor names it: "小四（12 磅）" for a size with a name, else "13 磅"; `points`
// as the row's value text shows it. A text that is no number stays as it is.
std::string _size_display(const std::string& points);
// The same shorter, for a summary line: "小四" for a size with a name, else "13 磅".
std::string _size_name(const std::string& points);
// Points of a typed size: a name, a name beside its points, or points with or without "磅"/"pt".
std::optional<double> _typed_size_pt(const std::string& text);
// The sizes a size row offers, from 初号 down, each beside its points.
std::vector<std::string> _size_choices();

// A line spacing as the manual form names it: 单倍, 1.5 倍, 2 倍, 多倍 N, 固定值 N 磅, 最小值 N 磅;
// "" for a rule the check does not apply or a value that is no number. A multiple counts 240ths.
std::string _line_display(const Json& rule, const Json& value);
// The (line_rule, line_val) of a typed spacing in those words (also "N 倍", "固定 N", "N 磅");
// none for anything else, a bare number too: it says neither points nor lines, and a spacing of
// zero. How large or small a spacing may be is the profile reader's to say (_refusal).
std::optional<std::pair<std::string, Json>> _typed_line(const std::string& text);
// The spacings a line row offers.
std::vector<std::string> _line_choices();

// Whether a typed font reads as one font's name: letters or Chinese characters (digits, blanks,
// hyphens beside them), no size and no second known face run into it.
bool _is_font_name(const std::string& text);

// Why the texts of the rows cannot be confirmed (the first row that is refused), or "" when they
// can: a font that is no font name, a size, spacing or number that cannot be read, or one whose
// edit would write a value outside what the profile reader takes (_out_of_range).
std::string _refusal(const std::vector<RowRecord>& rows, const std::vector<std::string>& texts);
// The text a row starts with (an alignment as its label, the reference row as a presence note),
// read from `applied` (_applied_requirements) at the path the row edits, and for a margin also at
// the template's own margin: a value stored elsewhere is not what the check and the fixer use.
std::string _initial_text(const EditField& row, const Json& applied);

// The edits of the rows whose text the user changed, in row order, each companion edit right
// after the edit that caused it; a row _refusal refuses gives none. `texts` holds each row's
// current text.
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
