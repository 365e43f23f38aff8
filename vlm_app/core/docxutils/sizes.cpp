// Chinese size names and the small numeral reader of the comment parser.
#include "vlm_app/core/docxutils/comment_rules.hpp"

#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace vlm::docxutils {

namespace {

constexpr std::array<std::pair<std::string_view, int>, 10> kNumerals{{
    {"一", 1}, {"二", 2}, {"三", 3}, {"四", 4}, {"五", 5},
    {"六", 6}, {"七", 7}, {"八", 8}, {"九", 9}, {"十", 10},
}};

std::optional<int> numeral(std::string_view s) {
    for (const auto& [name, value] : kNumerals)
        if (name == s) return value;
    return std::nullopt;
}

}  // namespace

std::optional<int> size_half_points(std::string_view name) {
    for (const auto& entry : SIZE_MAP)
        if (entry.name == name) return entry.half_points;
    return std::nullopt;
}

long long cn2int(std::optional<std::string_view> value) {
    if (!value) return 0;
    const std::string_view s = *value;
    if (auto n = text::parse_digits(s)) return *n;
    // A digit run too long for 64 bits holds no "十" and no numeral: it falls through to 0.
    constexpr std::string_view ten = "十";
    if (s == ten) return 10;
    const auto first = s.find(ten);
    if (first != std::string_view::npos) {
        const std::string_view before = s.substr(0, first);
        std::string_view rest = s.substr(first + ten.size());
        const auto second = rest.find(ten);
        const std::string_view between = second == std::string_view::npos ? rest : rest.substr(0, second);
        const int tens = numeral(before).value_or(1);
        const int units = numeral(between).value_or(0);
        return tens * 10LL + units;
    }
    return numeral(s).value_or(0);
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
    return numfmt::format("%g 磅", static_cast<double>(half_points) / HALF_POINTS_PER_POINT);
}

std::optional<LineSpacing::Rule> line_rule(const std::optional<std::string>& rule) {
    if (!rule || rule->empty() || *rule == "auto") return LineSpacing::Rule::automatic;
    if (*rule == "exact") return LineSpacing::Rule::exact;
    if (*rule == "atLeast") return LineSpacing::Rule::at_least;
    return std::nullopt;
}

std::optional<LineSpacing> profile_line_spacing(std::string_view rule, double value) {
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
    if (spacing.line == LINE_240THS) return "单倍";
    if (spacing.line == LINE_240THS * 3 / 2) return "1.5 倍";
    if (spacing.line == LINE_240THS * 2) return "2 倍";
    // Multiplied before dividing, so a whole w:line that lies halfway between two hundredths is
    // exactly halfway here too; adding 0 turns a negative zero into zero.
    const double hundredths = std::round(spacing.line * 100 / LINE_240THS) + 0.0;
    if (!std::isfinite(hundredths)) return numfmt::format("多倍 %g", hundredths);
    std::string shown = numfmt::format("%.2f", hundredths / 100);
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
    return "多倍 " + shown;
}

std::string line_words(const std::optional<std::string>& rule, std::string_view line) {
    const std::optional<long long> v = text::parse_int(line);
    if (!v) return std::string(line);
    const std::optional<LineSpacing::Rule> r = line_rule(rule);
    if (!r) return *rule + " " + std::string(line);
    return line_words(LineSpacing{*r, static_cast<double>(*v)});
}

}  // namespace vlm::docxutils
