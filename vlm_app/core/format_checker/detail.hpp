#pragma once
// Helpers shared by the checks of this module; not part of its interface.

#include <string>
#include <string_view>
#include <vector>

namespace vlm::format_checker::detail {

// One or more ASCII digits and nothing else.
inline bool ascii_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

inline std::string num(long long n) { return std::to_string(n); }

// The numbers in decimal, in the order given, with `sep` between them.
template <class Int>
std::string join_numbers(const std::vector<Int>& nums, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < nums.size(); ++i) {
        if (i) out += sep;
        out += std::to_string(nums[i]);
    }
    return out;
}

}  // namespace vlm::format_checker::detail
