#include "vlm_app/core/format_checker/detail.hpp"
#include "vlm_app/core/format_checker/general_checks.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>

namespace vlm::format_checker {

namespace {

constexpr std::size_t REF_WINDOW = 199;  // records read after the heading
constexpr std::size_t MAX_LISTED_GAPS = 10;

// The smallest missing numbers between the smallest and largest entry number, at most `limit`.
// Walks the gaps between distinct sorted numbers, so huge numbers cost nothing extra.
std::vector<unsigned long long> missing_numbers(std::vector<unsigned long long> nums, std::size_t limit) {
    std::vector<unsigned long long> out;
    std::sort(nums.begin(), nums.end());
    nums.erase(std::unique(nums.begin(), nums.end()), nums.end());
    for (std::size_t i = 1; i < nums.size() && out.size() < limit; ++i)
        for (unsigned long long n = nums[i - 1] + 1; n < nums[i] && out.size() < limit; ++n) out.push_back(n);
    return out;
}

}  // namespace

Issues check_references(const Paragraphs& paras) { return check_references(paras, find_ref_start(paras)); }

Issues check_references(const Paragraphs& paras, std::optional<std::size_t> ref_start) {
    static const re::Regex CHAPTER("^第[0-9一二三四五六七八九十]+章");
    static const re::Regex ENTRY_NUM("\\[(\\d+)\\]");
    static const re::Regex YEAR("(19|20)\\d{2}");

    Issues out;
    const std::optional<std::size_t> head = ref_start;
    if (!head) return out;

    std::vector<unsigned long long> nums;
    long long total = 0, no_year = 0;
    const std::size_t end = std::min(paras.size(), *head + 1 + REF_WINDOW);
    for (std::size_t i = *head + 1; i < end; ++i) {
        const std::string_view t = text::strip_view(paras[i].text);
        if (t.empty()) continue;
        if (CHAPTER.match(t)) break;
        auto m = ENTRY_NUM.search(t);
        if (!m) continue;
        // A number too long for 64 bits is still an entry; it just takes no part in the gap search.
        if (auto n = text::parse_digits(m->str(1))) nums.push_back(static_cast<unsigned long long>(*n));
        ++total;
        if (!YEAR.found(t)) ++no_year;
    }

    const auto gaps = missing_numbers(std::move(nums), MAX_LISTED_GAPS);
    if (!gaps.empty())
        out.push_back({"中", "参考文献编号不连续，缺 [n]：[" + detail::join_numbers(gaps, ", ") + "]"});
    if (no_year > 0)
        out.push_back({"低", "有 " + std::to_string(no_year) + "/" + std::to_string(total) +
                                 " 条参考文献未检测到出版年（GB/T 7714 通常需含年份）"});
    return out;
}

}  // namespace vlm::format_checker
