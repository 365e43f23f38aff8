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

    // An entry ended by its full stop and a second numbered one after it in the same paragraph
    // ("…1070-1074. [5] 储颖…"): two entries glued into one paragraph.
    static const re::Regex GLUED("[.。．]\\s*(\\[(\\d+)\\])\\s*[^\\s\\[]");
    constexpr std::size_t MAX_QUOTED = 3, BEFORE = 10, AFTER = 2;

    std::vector<unsigned long long> nums;
    std::vector<std::string> glued;  // a quotation of each paragraph that holds two entries
    long long total = 0, no_year = 0;
    const std::size_t end = std::min(paras.size(), *head + 1 + REF_WINDOW);
    for (std::size_t i = *head + 1; i < end; ++i) {
        const std::string_view t = text::strip_view(paras[i].text);
        if (t.empty()) continue;
        if (CHAPTER.match(t)) break;
        auto m = ENTRY_NUM.search(t);
        if (!m) continue;
        const std::vector<re::Match> joins = GLUED.finditer(t);
        if (!joins.empty()) {
            const re::Match& j = joins.front();
            const std::u32string u = text::to_u32(t);
            // From the last characters of the first entry, its full stop included, to the first of
            // the second's after its number.
            const std::size_t dot = text::length(t.substr(0, j.start_byte()));
            const std::size_t from = dot + 1 > BEFORE ? dot + 1 - BEFORE : 0;
            const std::size_t stop = text::length(t.substr(0, j.end_byte(1)));
            const std::u32string q = U"…" + u.substr(from, stop - from + 1 + AFTER) + U"…";
            glued.push_back(text::to_utf8(q));
        }
        // A list Word numbers holds no typed number of its own: the first one typed is then the
        // glued entry's, which tells nothing of a gap.
        const bool own_number = joins.empty() || joins.front().start_byte(1) != m->start_byte();
        // A number too long for 64 bits is still an entry; it just takes no part in the gap search.
        if (own_number)
            if (auto n = text::parse_digits(m->str(1))) nums.push_back(static_cast<unsigned long long>(*n));
        for (std::size_t k = own_number ? 0 : 1; k < joins.size(); ++k)
            if (auto n = text::parse_digits(joins[k].str(2))) nums.push_back(static_cast<unsigned long long>(*n));
        ++total;
        if (!YEAR.found(t)) ++no_year;
    }

    if (!glued.empty()) {
        const std::size_t n = glued.size();
        if (glued.size() > MAX_QUOTED) glued.resize(MAX_QUOTED);
        std::string quoted;
        for (const std::string& q : glued) quoted += (quoted.empty() ? "「" : "、「") + q + "」";
        out.push_back({"中", "参考文献中有 " + std::to_string(n) + " 段各含两条文献（" + quoted +
                                 (n > MAX_QUOTED ? " 等" : "") + "），应拆分为每条一段。"});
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
