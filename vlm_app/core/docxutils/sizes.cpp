// Chinese size names, and the words sizes and line spacings are shown in.
#include "vlm_app/core/docxutils/sizes.hpp"

#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>

namespace vlm::docxutils {

// Turns stored formatting values into the Chinese words shown to the reader, and some names back
// into values. Sizes are looked up by a linear scan of SIZE_MAP, in either direction. Line
// spacings pass through LineSpacing: the overload of line_words that takes strings parses them,
// maps the rule with line_rule and hands the result to the overload that does the wording. No
// function here keeps state.
std::optional<int> size_half_points(std::string_view name) {
    for (const auto& entry : SIZE_MAP)
        if (entry.name == name) return entry.half_points;
    return std::nullopt;
}

std::string align_words(std::string_view jc) {
    if (jc == "left" || jc == "start") return "左对齐";
    if (jc == "right" || jc == "end") return "右对齐";
    if (jc == "center") return "居中";
    if (jc == "both") return "两端对齐";
    if (jc == "distribute") return "分散对齐";
    return std::string(jc);
}

std::string size_words(long long half_points) {
    for (const SizeName& n : SIZE_MAP)
        if (n.half_points == half_points) return std::string(n.name);
    // The cast keeps the half point: 23 half-points have no name and show as 11.5.
    return numfmt::format("%g 磅", static_cast<double>(half_points) / HALF_POINTS_PER_POINT);
}

std::optional<LineSpacing::Rule> line_rule(const std::optional<std::string>& rule) {
    if (!rule || rule->empty() || *rule == "auto") return LineSpacing::Rule::automatic;
    if (*rule == "exact") return LineSpacing::Rule::exact;
    if (*rule == "atLeast") return LineSpacing::Rule::at_least;
    return std::nullopt;
}

std::optional<LineSpacing> profile_line_spacing(std::string_view rule, double value) {
    // The default LineSpacing is already one line under the automatic rule, so `value` is ignored.
    if (rule == "single") return LineSpacing{};
    if (rule == "auto") return LineSpacing{LineSpacing::Rule::automatic, value};
    if (rule == "exact") return LineSpacing{LineSpacing::Rule::exact, value * TWIPS_PER_POINT};
    if (rule == "atLeast") return LineSpacing{LineSpacing::Rule::at_least, value * TWIPS_PER_POINT};
    return std::nullopt;
}

std::string line_words(const LineSpacing& spacing) {
    if (spacing.rule == LineSpacing::Rule::exact)
        return numfmt::format("固定值 %g 磅", points_from_twips(spacing.line));
    if (spacing.rule == LineSpacing::Rule::at_least)
        return numfmt::format("最小值 %g 磅", points_from_twips(spacing.line));
    // Only the automatic rule gets this far, so `line` is in 240ths; 360 is caught below as 1.5
    // lines.
    if (spacing.line == LINE_240THS) return "单倍";
    if (spacing.line == LINE_240THS * 3 / 2) return "1.5 倍";
    if (spacing.line == LINE_240THS * 2) return "2 倍";
    // Multiplied before dividing, so a whole w:line that lies halfway between two hundredths is
    // exactly halfway here too; adding 0 turns a negative zero into zero.
    const double hundredths = std::round(spacing.line * 100 / LINE_240THS) + 0.0;
    if (!std::isfinite(hundredths)) return numfmt::format("多倍 %g", hundredths);
    std::string shown = numfmt::format("%.2f", hundredths / 100);
    // "%.2f" always leaves a point, which stops the trimming before the whole part: 2400 gives
    // "10.00", then "10.", then "10".
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
    return "多倍 " + shown;
}

std::string line_words(const std::optional<std::string>& rule, std::string_view line) {
    const std::optional<long long> v = text::parse_int(line);
    if (!v) return std::string(line);
    const std::optional<LineSpacing::Rule> r = line_rule(rule);
    // `rule` holds a string here, since line_rule accepts an absent one as automatic.
    if (!r) return *rule + " " + std::string(line);
    return line_words(LineSpacing{*r, static_cast<double>(*v)});
}

}  // namespace vlm::docxutils
