#pragma once
// A level spec read once into what the writers put into a paragraph and its runs. The writers and
// the needs-fix tests both take this view, so every decision on what a spec asks for (hanging
// indent wins over first line, indent kind "none" or 0 removes w:ind, which spacing attributes
// are written) is made once, and a paragraph just written always passes.
#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/errors.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::headings_fix {

struct WrittenFormat {
    // ---- Runs ----
    // zh_font, en_font or sz is set: the runs' fonts and size are asked for.
    bool names_font_or_size = false;
    bool bold = false;                     // w:b
    // The spec states bold false. What the runs show of a bold their style gives is not the
    // writers' to judge: a pass that finds one sets `undo_bold`, written as w:b w:val="0".
    bool states_not_bold = false;
    bool undo_bold = false;
    std::optional<std::string> east_asia;  // w:eastAsia, when zh_font is set
    std::string latin;                     // w:ascii, w:hAnsi and w:cs
    std::optional<long long> half_points;  // w:sz and w:szCs, when sz is set and reads above 0
    // The runs are rewritten at all.
    bool rewrites_runs() const { return names_font_or_size || bold || undo_bold; }

    // ---- Paragraph ----
    std::optional<std::string> align;  // w:jc
    // The other w:jc values the level allows, as the profile writes them: a paragraph showing one
    // keeps its alignment.
    std::vector<std::string> align_also;
    // What becomes of the paragraph's own w:ind. Unstated keeps it, unless a style is applied.
    enum class Indent { unstated, hanging, first_line, none };
    Indent indent = Indent::unstated;
    // Hanging: w:left = w:hanging (twips) and w:leftChars = w:hangingChars, each when asked for.
    std::optional<long long> hanging_twips, hanging_chars;
    // First line: w:firstLineChars (hundredths of a character) and w:firstLine (twips).
    long long first_line_chars = 0, first_line_twips = 0;
    std::optional<long long> before_twips, after_twips;  // w:before, w:after
    LineSpacing line;                                    // w:line and w:lineRule, both or neither
    bool page_break_before = false;                      // switched on, never off

    bool operator==(const WrittenFormat&) const = default;
};

// Throws vlm::Error for a spec that is not a map (null counts as empty) and for an amount that is
// written but has no whole value (an indent or spacing of 1e300 points); amounts that are not
// written are not read.
WrittenFormat _written_format(const format_profile::LevelSpec& spec);

// A spec as a stage uses it: what is written, and the wanted-format text of its change records.
struct LevelFormat {
    WrittenFormat written;
    std::string summary;  // _fmt_summary of the level spec
};
// `where` names the level spec in the error of one that cannot be used ("levels.body").
LevelFormat _level_format(const format_profile::LevelSpec& spec, std::string_view where);
// The error for a spec named `where` that cannot be used because of `e`.
format_profile::ProfileError _unusable_spec(std::string_view where, const Error& e);

}  // namespace vlm::headings_fix
