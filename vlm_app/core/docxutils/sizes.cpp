// Chinese size names and the small numeral reader of the comment parser.
#include "vlm_app/core/docxutils/comment_rules.hpp"

#include "vlm_app/platform/text.hpp"

#include <array>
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

}  // namespace vlm::docxutils
