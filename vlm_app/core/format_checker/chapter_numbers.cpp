// Chapter numerals, number lists for messages, and the dotted numbers of numbered headings.
#include "vlm_app/core/format_checker/detail.hpp"
#include "vlm_app/core/format_checker/general_checks.hpp"
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <array>
#include <limits>

namespace vlm::format_checker {

namespace {

// The value is the index plus one, so "三" at index 2 is 3; the order must not change.
constexpr std::array<std::string_view, 10> kNumerals{"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};

// Matches the whole text against one numeral, so "十一" gives nothing here and is left to cn2int to
// take apart.
std::optional<int> numeral(std::string_view s) {
    for (std::size_t i = 0; i < kNumerals.size(); ++i)
        if (kNumerals[i] == s) return static_cast<int>(i) + 1;
    return std::nullopt;
}

using detail::ascii_digits;

}  // namespace

// Reads ASCII digits or a Chinese numeral with at most one tens part. Unreadable text gives 0, the
// same result as a literal "0".
long long cn2int(std::string_view s) {
    if (ascii_digits(s)) {
        long long v = 0;
        for (char c : s) {
            const int d = c - '0';
            // Tested before multiplying, because signed overflow is undefined; a number too long
            // for long long gives 0.
            if (v > (std::numeric_limits<long long>::max() - d) / 10) return 0;
            v = v * 10 + d;
        }
        return v;
    }
    constexpr std::string_view ten = "十";
    if (s == ten) return 10;
    const auto first = s.find(ten);
    if (first != std::string_view::npos) {
        // The text is split around the first "十": "二十三" gives 2 * 10 + 3 = 23, "十五" has an empty
        // left side that counts as 1 and gives 15, and "二十" has no units and gives 20.
        const std::string_view left = s.substr(0, first);
        const std::string_view rest = s.substr(first + ten.size());
        const std::string_view right = rest.substr(0, rest.find(ten));
        const int tens = left.empty() ? 1 : numeral(left).value_or(1);
        const int units = right.empty() ? 0 : numeral(right).value_or(0);
        return tens * 10LL + units;
    }
    return numeral(s).value_or(0);
}

std::string _fmt_nums(const std::vector<long long>& nums) { return detail::join_numbers(nums, "、"); }

std::optional<std::vector<int>> _heading_nums(std::string_view text) { return docxutils::heading_numbers(text); }

}  // namespace vlm::format_checker
