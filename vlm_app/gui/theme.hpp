/*
 * Holds compile-time constants only, so there is no state and no order of calls to keep. Colours
 * and font keys are handed to Tk as plain text, which means a wrong spelling shows up only when
 * the window runs. The form tables lean on each other: some are computed from another table and
 * follow it by themselves, while others repeat the same texts by hand and must be changed
 * together. Lookups go by exact text, so a label or path is also a key.
 */
#pragma once
// The window's fixed vocabulary: palette, named-font table, scale base, version, and the tables
// of the format-requirement forms.
#include "vlm_app/core/docxutils/sizes.hpp"
#include "vlm_app/core/docxutils/units.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace vlm::gui {

inline constexpr std::string_view APP_VERSION = "1.1.29";
// The status bar and the footer in the shell spell this name out in their own literals, so a
// change here does not reach them.
inline constexpr std::string_view WINDOW_TITLE = "Velmora · Corvin版";

// Palette (#rrggbb).
inline constexpr std::string_view PAPER = "#f6f2ea";
// Ground of the status bar; its labels repeat it as their own background, since a Tk label does
// not take on its parent's colour.
inline constexpr std::string_view PANEL = "#fdfbf6";
inline constexpr std::string_view INK = "#222222";
inline constexpr std::string_view BODY = "#444444";
inline constexpr std::string_view MUTED = "#666666";
// Drawn as the background of a frame one pixel high, which is how the shell makes its thin rule
// above the footer.
inline constexpr std::string_view LINE = "#e0d9c8";
// Resting colour of the links. LINK_HOVER is the darker shade they take under the pointer, so the
// two should be changed as a pair.
inline constexpr std::string_view ACCENT = "#46586f";
inline constexpr std::string_view CINNABAR = "#9e4233";
inline constexpr std::string_view CINNABAR_D = "#8a382b";
// Colour of the status bar's dot when the window is built, and of the tick beside a remembered
// template.
inline constexpr std::string_view OKC = "#5f7d5c";
// Painted on the status text and its dot when the remembered template could not be extracted
// again.
inline constexpr std::string_view ERRC = "#a0402f";
// An alias, not a colour of its own: changing ACCENT changes this too.
inline constexpr std::string_view RUN = ACCENT;

// The window's other colours, by what they paint.
inline constexpr std::string_view AMBER = "#e3a93b";
// Used as the active background of the lock button while no template is remembered. AMBER_INK is
// the text colour on both shades, so it has to stay readable on each.
inline constexpr std::string_view AMBER_HOVER = "#f0bf5e";
inline constexpr std::string_view AMBER_INK = "#5a3d12";
inline constexpr std::string_view BADGE_BG = "#e8f0f6";
inline constexpr std::string_view BROWN = "#6f5526";
inline constexpr std::string_view BUTTON_BG = "#eae3d3";
inline constexpr std::string_view BUTTON_OFF = "#f0ece1";
inline constexpr std::string_view GHOST_OFF = "#f4f0e6";
// Not only a ground: the shell also uses it as the text colour on the cinnabar badge, so darkening
// it would make that text hard to read.
inline constexpr std::string_view CARD = "#ffffff";
inline constexpr std::string_view CARD_LINE = "#e3dccb";
inline constexpr std::string_view CREAM = "#fff8ec";
inline constexpr std::string_view CREAM_HOVER = "#f0e7d2";
inline constexpr std::string_view CREAM_LINE = "#e6c794";
inline constexpr std::string_view DONE_BG = "#f0ece3";
inline constexpr std::string_view DONE_INK = "#b3a890";
inline constexpr std::string_view DONE_LINE = "#d8d0bf";
inline constexpr std::string_view FOOT_INK = "#b8b0a0";
inline constexpr std::string_view GREEN = "#2f7d32";
// Active background of the lock button once a template is remembered. The text on both greens is
// the literal "white" at the place of use.
inline constexpr std::string_view GREEN_HOVER = "#3c9a40";
inline constexpr std::string_view HINT_INK = "#9a9486";
inline constexpr std::string_view LINK_HOVER = "#33465c";
inline constexpr std::string_view LOCK_INK = "#8a6d34";
inline constexpr std::string_view MODE_BG = "#efe9db";
inline constexpr std::string_view MODE_HOVER = "#ded6c2";
inline constexpr std::string_view NOTE_BG = "#fdf3e7";
inline constexpr std::string_view NOTE_INK = "#7a4e0e";
inline constexpr std::string_view OK_BG = "#eef4ea";
inline constexpr std::string_view OK_INK = "#3f6b35";
inline constexpr std::string_view OK_LINE = "#b9cdaa";
inline constexpr std::string_view PRIMARY_OFF = "#c8a79f";
inline constexpr std::string_view PRIMARY_OFF_INK = "#f5e9e6";
inline constexpr std::string_view PROFILE_BG = "#f0f3ec";
inline constexpr std::string_view PROFILE_INK = "#4c5f49";
inline constexpr std::string_view PROFILE_LINE = "#b7c6ae";
inline constexpr std::string_view SECTION_BG = "#eef1ea";
inline constexpr std::string_view SECTION_INK = "#3f5a35";
inline constexpr std::string_view SEP_INK = "#c9c0ae";
inline constexpr std::string_view SUMMARY_BG = "#fbf8f1";
inline constexpr std::string_view TAUPE = "#8b8378";
inline constexpr std::string_view TODO_LINE = "#c9c1ae";
inline constexpr std::string_view WARN_BG = "#fbeae8";
inline constexpr std::string_view WARN_INK = "#9e3b30";
inline constexpr std::string_view WARN_LINE = "#e0b4ae";

// One named font: its key is also its toolkit name, so widgets say `-font F_BODY`.
struct FontBase {
    // Widgets refer to the font by this text. A misspelt key raises no error, because Tk takes an
    // unknown name for a font family and substitutes another font.
    std::string_view key;
    std::string_view family;
    // Must stay positive: Tk reads a negative font size as pixels instead of points.
    int size;  // points
    bool bold;
};

// The count is written out, so a new font needs it raised: too many rows do not compile, while too
// few leave an entry with an empty key and size 0. F_HDR and F_CARD_HDR have equal values but are
// separate fonts, so changing one leaves the other as it is. Widgets that give a family and size
// directly, such as the top bar links, are not reached by this table.
inline constexpr std::array<FontBase, 12> _FONT_BASE{{
    {"F_TITLE", "KaiTi", 20, true},
    {"F_HDR", "KaiTi", 13, true},
    {"F_BODY", "Microsoft YaHei", 12, false},
    {"F_SMALL", "Microsoft YaHei", 10, false},
    {"F_SMALL_B", "Microsoft YaHei", 10, true},
    {"F_BTN", "Microsoft YaHei", 12, true},
    {"F_STAT", "KaiTi", 12, false},
    {"F_SUBTITLE", "Microsoft YaHei", 11, false},
    {"F_CARD_HDR", "KaiTi", 13, true},
    {"F_FOOT", "Microsoft YaHei", 10, false},
    {"F_DIALOG_TITLE", "KaiTi", 14, true},
    {"F_ICON", "KaiTi", 12, true},
}};

// Window width at which the named fonts have their table sizes.
inline constexpr int BASE_W = 900;

// ---- Tables of the format-requirement forms ----

enum class FieldKind { text, align, ref };

// An editable row of the template-requirements confirmation: label, candidate key paths in order
// of preference (dotted, as a profile's keys never hold a dot), kind.
struct EditField {
    std::string_view label;
    // The parts between the dots are keys from the outside in: "levels.1.sz" means levels, then
    // "1" as text, then sz. Used slots come first and empty ones follow, so an empty slot ends the
    // candidates.
    std::array<std::string_view, 4> paths;  // unused slots are empty
    FieldKind kind;
};

// Several title rows end with the path of the matching body text: the abstract title's font falls
// back to levels.abstract.zh_font, which is also the first choice of the abstract text row. The
// margin rows begin with the same paths that _MARGIN_TWIPS uses as keys, so renaming one means
// renaming both. No row edits line_rule or indent_type; edited_fields leaves such an edit out of
// its count when the line_val or indent_chars beside it was edited too.
inline constexpr std::array<EditField, 26> EDIT_FIELDS{{
    {"正文字体", {"levels.body.zh_font", "spec.body.zh_font", "spec.body.font", "body.font"}, FieldKind::text},
    {"正文字号", {"levels.body.sz", "levels.body.size", "spec.body.sz", "spec.body.size"}, FieldKind::text},
    {"正文行距", {"levels.body.line_val", "spec.body.line_val", "body.line_val", "body.line"}, FieldKind::text},
    {"首行缩进(字符)", {"levels.body.indent_chars", "spec.body.indent_chars", "body.indent_chars", "body.firstLineChars"},
     FieldKind::text},
    {"一级标题字体", {"levels.1.zh_font", "spec.h1.zh_font", "spec.h1.font", "headings.1.font"}, FieldKind::text},
    {"一级标题字号", {"levels.1.sz", "levels.1.size", "spec.h1.sz", "spec.h1.size"}, FieldKind::text},
    {"一级标题对齐", {"levels.1.align", "spec.h1.align", "", ""}, FieldKind::align},
    {"二级标题字体", {"levels.2.zh_font", "spec.h2.zh_font", "spec.h2.font", "headings.2.font"}, FieldKind::text},
    {"二级标题字号", {"levels.2.sz", "levels.2.size", "spec.h2.sz", "spec.h2.size"}, FieldKind::text},
    {"三级标题字体", {"levels.3.zh_font", "spec.h3.zh_font", "spec.h3.font", "headings.3.font"}, FieldKind::text},
    {"三级标题字号", {"levels.3.sz", "levels.3.size", "spec.h3.sz", "spec.h3.size"}, FieldKind::text},
    {"页边距 上(厘米)", {"spec.page.top_cm", "page.top", "", ""}, FieldKind::text},
    {"页边距 下(厘米)", {"spec.page.bottom_cm", "page.bottom", "", ""}, FieldKind::text},
    {"页边距 左(厘米)", {"spec.page.left_cm", "page.left", "", ""}, FieldKind::text},
    {"页边距 右(厘米)", {"spec.page.right_cm", "page.right", "", ""}, FieldKind::text},
    {"参考文献格式", {"levels.reference", "spec.reference", "refExample", "reference"}, FieldKind::ref},
    {"摘要标题字体", {"levels.abstract_title.zh_font", "spec.abstract_title.zh_font", "levels.abstract.zh_font", ""},
     FieldKind::text},
    {"摘要标题字号",
     {"levels.abstract_title.sz", "levels.abstract_title.size", "spec.abstract_title.sz", "levels.abstract.sz"},
     FieldKind::text},
    {"摘要正文字体", {"levels.abstract.zh_font", "spec.abstract.zh_font", "", ""}, FieldKind::text},
    {"摘要正文字号", {"levels.abstract.sz", "levels.abstract.size", "spec.abstract.sz", ""}, FieldKind::text},
    {"摘要正文行距", {"levels.abstract.line_val", "spec.abstract.line_val", "", ""}, FieldKind::text},
    {"致谢标题字体", {"levels.ack_title.zh_font", "spec.ack_title.zh_font", "levels.ack.zh_font", ""}, FieldKind::text},
    {"致谢标题字号", {"levels.ack_title.sz", "levels.ack_title.size", "spec.ack_title.sz", "levels.ack.sz"},
     FieldKind::text},
    {"致谢正文字体", {"levels.ack.zh_font", "spec.ack.zh_font", "", ""}, FieldKind::text},
    {"附录标题字体", {"levels.appendix_title.zh_font", "spec.appendix_title.zh_font", "levels.appendix.zh_font", ""},
     FieldKind::text},
    {"附录标题字号",
     {"levels.appendix_title.sz", "levels.appendix_title.size", "spec.appendix_title.sz", "levels.appendix.sz"},
     FieldKind::text},
}};

// Margin path of the comment-derived block to the margin key of the profile's `page`.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> _MARGIN_TWIPS{{
    {"spec.page.top_cm", "top"},
    {"spec.page.bottom_cm", "bottom"},
    {"spec.page.left_cm", "left"},
    {"spec.page.right_cm", "right"},
}};

// The window converts margins with the rounded factor, as the profile's displays do.
inline constexpr double _TWIPS_PER_CM = docxutils::TWIPS_PER_CM_ROUNDED;

// The codes are the paragraph alignment values of WordprocessingML, where "both" means justified.
// Codes and labels must each stay unique, or the swapped table below would hold two entries for
// one label.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> ALIGN_DISPLAY{{
    {"center", "居中"},
    {"left", "左对齐"},
    {"right", "右对齐"},
    {"both", "两端对齐"},
    {"distribute", "分散对齐"},
}};

// ALIGN_DISPLAY with each entry's key and value swapped.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, ALIGN_DISPLAY.size()> ALIGN_CODE = [] {
    std::array<std::pair<std::string_view, std::string_view>, ALIGN_DISPLAY.size()> out{};
    // Keeps the index and swaps the pair, so {"both", "两端对齐"} at 3 becomes {"两端对齐", "both"} at 3.
    // The size is taken from ALIGN_DISPLAY, so a new alignment appears here without further
    // change.
    for (std::size_t i = 0; i < ALIGN_DISPLAY.size(); ++i) out[i] = {ALIGN_DISPLAY[i].second, ALIGN_DISPLAY[i].first};
    return out;
}();

// East Asian and Latin fonts are listed apart because a Word run names a font for each of the two
// scripts separately.
inline constexpr std::array<std::string_view, 5> _MANUAL_ZH_FONTS{"宋体", "黑体", "仿宋", "楷体", "微软雅黑"};
inline constexpr std::array<std::string_view, 3> _MANUAL_EN_FONTS{"Times New Roman", "Arial", "Calibri"};

// Chinese size names to points, in the engines' size table and its order.
inline constexpr std::array<std::pair<std::string_view, double>, docxutils::SIZE_MAP.size()> _CN_SIZE_PT = [] {
    std::array<std::pair<std::string_view, double>, docxutils::SIZE_MAP.size()> out{};
    // Copies name and points row by row. The length comes from SIZE_MAP as well, so a size added
    // there appears here and in _MANUAL_SIZES.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = {docxutils::SIZE_MAP[i].name, docxutils::SIZE_MAP[i].points};
    return out;
}();

inline constexpr std::array<std::string_view, _CN_SIZE_PT.size()> _MANUAL_SIZES = [] {
    std::array<std::string_view, _CN_SIZE_PT.size()> out{};
    // Takes just the names, in the same order, so the name at index i has its points at
    // _CN_SIZE_PT[i].second.
    for (std::size_t i = 0; i < _CN_SIZE_PT.size(); ++i) out[i] = _CN_SIZE_PT[i].first;
    return out;
}();

// Four of the five labels of ALIGN_DISPLAY; the distributed one is not among them. They are typed
// out again here, so they must match that table letter for letter to be found in ALIGN_CODE.
inline constexpr std::array<std::string_view, 4> _MANUAL_ALIGNS{"居中", "左对齐", "右对齐", "两端对齐"};
// The first three carry their multiple in the text itself. The last two, exact and minimum
// spacing, name only the unit, points, and mean nothing without a number beside them.
inline constexpr std::array<std::string_view, 5> _MANUAL_LINE_TYPES{"单倍行距", "1.5倍行距", "2倍行距", "固定值(磅)",
                                                                    "最小值(磅)"};

}  // namespace vlm::gui
