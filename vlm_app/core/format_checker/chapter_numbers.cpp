// Chapter numerals, number lists for messages, and the dotted numbers of numbered headings.
#include "vlm_app/core/format_checker/template_checks.hpp"
#include "vlm_app/platform/text.hpp"

#include <array>
#include <limits>

namespace vlm::format_checker {

namespace {

constexpr std::array<std::string_view, 10> kNumerals{"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};

std::optional<int> numeral(std::string_view s) {
    for (std::size_t i = 0; i < kNumerals.size(); ++i)
        if (kNumerals[i] == s) return static_cast<int>(i) + 1;
    return std::nullopt;
}

bool ascii_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

long long cn2int(std::string_view s) {
    if (ascii_digits(s)) {
        long long v = 0;
        for (char c : s) {
            const int d = c - '0';
            if (v > (std::numeric_limits<long long>::max() - d) / 10) return 0;
            v = v * 10 + d;
        }
        return v;
    }
    constexpr std::string_view ten = "十";
    if (s == ten) return 10;
    const auto first = s.find(ten);
    if (first != std::string_view::npos) {
        const std::string_view left = s.substr(0, first);
        const std::string_view rest = s.substr(first + ten.size());
        const std::string_view right = rest.substr(0, rest.find(ten));
        const int tens = left.empty() ? 1 : numeral(left).value_or(1);
        const int units = right.empty() ? 0 : numeral(right).value_or(0);
        return tens * 10LL + units;
    }
    return numeral(s).value_or(0);
}

std::string _fmt_nums(const std::vector<long long>& nums) {
    std::string out;
    for (std::size_t i = 0; i < nums.size(); ++i) {
        if (i) out += "、";
        out += std::to_string(nums[i]);
    }
    return out;
}

std::optional<std::vector<int>> _heading_nums(std::string_view text) {
    const std::u32string u = text::to_u32(text);
    const auto closes = [&](std::size_t i) {
        if (i >= u.size()) return false;
        const char32_t c = u[i];
        return text::is_space(c) || c == U'、' || c == U'.' || c == U'．';
    };
    // Each group takes up to three digits greedily: a shorter group would be followed by a
    // digit, which neither closes the number nor opens the next group, so it never helps.
    std::vector<int> nums;
    std::vector<std::size_t> ends;  // position after each group
    std::size_t i = 0;
    while (nums.size() < 4) {
        if (!nums.empty()) {
            if (i + 1 >= u.size() || u[i] != U'.' || text::digit_value(u[i + 1]) < 0) break;
            ++i;
        }
        int v = 0, len = 0;
        while (len < 3 && i < u.size() && text::digit_value(u[i]) >= 0) {
            v = v * 10 + text::digit_value(u[i]);
            ++i;
            ++len;
        }
        if (len == 0) break;
        nums.push_back(v);
        ends.push_back(i);
    }
    if (nums.empty()) return std::nullopt;
    // Fall back group by group; every group but the last is followed by its dot.
    while (!nums.empty() && !closes(ends.back())) {
        nums.pop_back();
        ends.pop_back();
    }
    if (nums.empty()) return std::nullopt;
    return nums;
}

}  // namespace vlm::format_checker
