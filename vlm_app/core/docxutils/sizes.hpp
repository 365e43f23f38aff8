#pragma once
// Chinese font size names: the one table of their sizes, which the comment rules and the window's
// forms read, and the order in which a text is searched for them; sizes, alignments and line
// spacings in the words every report and window shows.
#include "vlm_app/core/docxutils/units.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vlm::docxutils {

struct SizeName {
    std::string_view name;
    int half_points;
    double points;
};

inline constexpr std::array<SizeName, 16> SIZE_MAP{{
    {"初号", 84, 42},  {"小初", 72, 36},   {"一号", 52, 26}, {"小一", 48, 24},
    {"二号", 44, 22},  {"小二", 36, 18},   {"三号", 32, 16}, {"小三", 30, 15},
    {"四号", 28, 14},  {"小四", 24, 12},   {"五号", 21, 10.5}, {"小五", 18, 9},
    {"六号", 15, 7.5}, {"小六", 13, 6.5},  {"七号", 11, 5.5}, {"八号", 10, 5},
}};

// A w:jc value in the words of the word processor's own buttons (「两端对齐」); another value as
// written.
std::string align_words(std::string_view jc);

// A font size: its name where SIZE_MAP has one (「五号」), else its points (「11.5 磅」).
std::string size_words(long long half_points);

// A line spacing as w:spacing states it.
struct LineSpacing {
    enum class Rule { automatic, exact, at_least };  // w:lineRule auto, exact, atLeast
    Rule rule = Rule::automatic;
    double line = LINE_240THS;  // w:line: 240ths of a line under auto, twips under the other two
};

// w:lineRule as Word reads it: absent or empty is auto; none for a rule Word does not know.
std::optional<LineSpacing::Rule> line_rule(const std::optional<std::string>& rule);

// A line spacing as a profile states it (line_rule, line_val): points under "exact" and "atLeast",
// 240ths of a line under "auto", and single spacing under "single" whatever the value; none under
// another rule.
std::optional<LineSpacing> profile_line_spacing(std::string_view rule, double value);

// In the words of the word processor's paragraph dialog: 「单倍」, 「1.5 倍」, 「2 倍」, else
// 「多倍 1.73」 (hundredths of a line, halves away from zero, no trailing zeros); 「固定值 20 磅」,
// 「最小值 12 磅」.
std::string line_words(const LineSpacing& spacing);
// w:lineRule and w:line as written: a line that is not a whole number is shown as written, and a
// rule Word does not know is shown before its line.
std::string line_words(const std::optional<std::string>& rule, std::string_view line);

// Half-points of a size name of SIZE_MAP; none for any other name ("小七" and "小八" included).
std::optional<int> size_half_points(std::string_view name);

// Search order for size names: each "小" name before the plain name it contains ("小四号" holds
// "四号"), largest first. "小七" and "小八" are searched for but have no size.
inline constexpr std::array<std::string_view, 18> _size_order{
    "小初", "初号", "小一", "一号", "小二", "二号", "小三", "三号", "小四",
    "四号", "小五", "五号", "小六", "六号", "小七", "七号", "小八", "八号",
};

}  // namespace vlm::docxutils
