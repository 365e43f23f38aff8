#pragma once
// Fixer settings: the modify switch, the built-in heading and body specs, the caption and note
// patterns, and the conversions from LevelSpec values to WordprocessingML values.
#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/regex.hpp"

#include <array>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::headings_fix {

using format_profile::LevelSpec;

// ---- Modify switch ----

// False selects annotate-only mode: the writers _set_style, _format_runs and _set_para_format
// return at once, and the fix driver skips image normalisation, section margins, punctuation,
// automatic numbering and style-definition injection. True when the module is loaded; the fix
// command assigns it at the start of every run ("--no-modify" gives false), and it keeps that
// value until the next run assigns it again. One value for the whole process, so two fix runs
// must never overlap (the engine facade serves one call at a time). Nothing else reads it.
inline std::atomic<bool> _modify{true};

// ---- Tables read by the fix driver ----

// Built-in heading style id per heading level. A fourth level keeps a style of its own: moved into
// level 3's, it would leave the outline.
inline const std::map<int, std::string> STYLE_FOR{{1, "Heading1"}, {2, "Heading2"}, {3, "Heading3"}, {4, "Heading4"}};

// Built-in heading style id and its display name per level.
inline const std::map<int, std::pair<std::string, std::string>> DISP_GENERIC{
    {1, {"Heading1", "标题1"}}, {2, {"Heading2", "标题2"}}, {3, {"Heading3", "标题3"}}, {4, {"Heading4", "标题4"}}};

// The body spec used when the profile gives none: 宋体 at 12 points, a first-line indent of two
// characters, 1.5 lines. Callers take a copy.
inline const LevelSpec _generic_body = {
    {"zh_font", "宋体"}, {"sz", 24},           {"size", "小四"},   {"indent_chars", 2},
    {"indent_type", "first"}, {"line_rule", "auto"}, {"line_val", 360},
};

// The heading spec used when the profile gives none for a level. Callers take a copy.
inline const LevelSpec _generic_heading = {{"zh_font", "黑体"}};

// ---- Caption and note patterns ----

// Searched in the trimmed paragraph text: "表", "Table" or "Tab." with a number, at the start or
// after white space or an opening parenthesis, optionally after "续" (continued table).
const re::Regex& _cap_table_re();
// The same for figure captions ("图", "Figure", "Fig.").
const re::Regex& _cap_figure_re();
// Matched at the start: an English table caption.
const re::Regex& _en_tbl_start_re();
// Matched at the start: an English figure caption.
const re::Regex& _en_fig_start_re();
// Found anywhere in the paragraph after a table or figure caption: a table or figure note.
inline constexpr std::array<std::string_view, 14> _note_keywords{
    "资料来源", "数据来源", "来源：", "来源:",  "注：",    "注:",   "Source：",
    "Source:",  "source：", "source:", "Note：", "Note:", "note：", "note:",
};
// Matched at the start of a reference entry; group 1 is the entry number.
const re::Regex& _ref_num_re();

// ---- Conversions ----

// The tolerant number reader: a number (a truth value as 1 or 0) unchanged, none as `dflt`, any
// other value read from its text with every character but digits (any script), "." and "-"
// deleted; whole values as integers, others as reals; `dflt` when nothing readable is left.
Json _num(const Json& v, const Json& dflt = 0);

// "%g" of _num(v, dflt) followed by `suffix`. Throws vlm::Error when that is not a number (only
// possible with a non-numeric default).
std::string _num_str(const Json& v, std::string_view suffix = "", const Json& dflt = 0);

// "center", "both", "left" or "right" by exact key; "both" for anything unknown.
std::string _align(const Json& v);

// w:lineRule and w:line of a spec's line spacing; both none when none is to be written.
struct LineSpacing {
    std::optional<std::string> rule;
    std::optional<long long> value;
    bool operator==(const LineSpacing&) const = default;
};
LineSpacing _line(const Json& spec);

// Centimetres (a number or plain decimal text) to whole twips at 1440 / 2.54, halves to even;
// none when the value does not read as a finite number.
std::optional<long long> _cm_to_twips(const Json& v);

// The Latin font to write: the level spec's en_font, or DEFAULT_EN_FONT when it is missing, empty or a
// Chinese font. A null spec counts as an empty one.
std::string _eff_en(const Json& spec);

}  // namespace vlm::headings_fix
