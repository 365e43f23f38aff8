// Missing chapters and skipped sub-heading numbers, from paragraph text alone.
#include "vlm_app/core/format_checker/detail.hpp"
#include "vlm_app/core/format_checker/general_checks.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace vlm::format_checker {

namespace {

// Chapter numbers are kept as canonical decimal text (no leading zeros): a digit run may be far
// longer than any integer type, and a count never needs more than a subtraction.
bool dec_less(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

std::string canonical_digits(std::string_view s) {
    std::size_t i = 0;
    while (i + 1 < s.size() && s[i] == '0') ++i;
    return std::string(s.substr(i));
}

using detail::ascii_digits;

// a − b for a canonical decimal a >= b.
std::string dec_sub(std::string a, unsigned long long b) {
    int i = static_cast<int>(a.size()) - 1;
    int borrow = 0;
    while (i >= 0 && (b > 0 || borrow)) {
        int d = (a[i] - '0') - static_cast<int>(b % 10) - borrow;
        b /= 10;
        borrow = d < 0;
        if (borrow) d += 10;
        a[i] = static_cast<char>('0' + d);
        --i;
    }
    return canonical_digits(a);
}

// Whether k <= n for a canonical decimal n.
bool fits_under(unsigned long long k, const std::string& n) { return !dec_less(n, std::to_string(k)); }

}  // namespace

Issues check_headings(const std::vector<docxutils::ParagraphRecord>& paras) {
    static const re::Regex chapter_re("^第([0-9一二三四五六七八九十]+)章");

    std::vector<std::string> seen_chapters;  // chapter numbers in document order
    struct Parent {
        std::vector<int> nums;
        std::vector<int> kids;
    };
    std::vector<Parent> by_parent;
    std::map<std::vector<int>, std::size_t> parent_index;

    for (const auto& p : paras) {
        if (p.in_toc) continue;
        const std::string_view t = text::strip_view(p.text);
        if (t.empty() || docxutils::is_toc_residue(t)) continue;
        if (auto m = t.starts_with("第") ? chapter_re.match(t) : std::nullopt) {
            const std::string num = m->str(1);
            seen_chapters.push_back(ascii_digits(num) ? canonical_digits(num) : std::to_string(cn2int(num)));
        }
        if (auto nums = p.in_table ? std::nullopt : _heading_nums(t); nums && nums->size() > 1) {
            std::vector<int> parent(nums->begin(), nums->end() - 1);
            auto [it, fresh] = parent_index.emplace(parent, by_parent.size());
            if (fresh) by_parent.push_back({std::move(parent), {}});
            by_parent[it->second].kids.push_back(nums->back());
        }
    }

    Issues out;
    if (!seen_chapters.empty()) {
        std::string maxc = seen_chapters.front();
        for (const auto& c : seen_chapters)
            if (dec_less(maxc, c)) maxc = c;
        std::set<std::string> present(seen_chapters.begin(), seen_chapters.end());
        // Every chapter number present lies in 0..maxc; 0 is never missing.
        const unsigned long long in_range = present.size() - (present.count("0") ? 1 : 0);
        const std::string missing_count = maxc == "0" ? "0" : dec_sub(maxc, in_range);
        // The smallest missing numbers: each step either finds one or passes a present number,
        // so this takes at most present.size() + 5 steps, however large maxc is.
        std::vector<long long> first_missing;
        for (unsigned long long k = 1; first_missing.size() < 5 && fits_under(k, maxc); ++k)
            if (!present.count(std::to_string(k))) first_missing.push_back(static_cast<long long>(k));
        if (missing_count == "1" || missing_count == "2") {
            for (long long g : first_missing)
                out.push_back({"高", "缺少第" + std::to_string(g) + "章标题（检测到章节跨度 1–" + maxc + " 但有缺）"});
        } else if (missing_count != "0") {
            out.push_back({"中", "章节编号疑似不连续：1–" + maxc + " 中缺 " + missing_count + " 章（" +
                                     _fmt_nums(first_missing) + "等），请人工核对目录。"});
        }
    }

    for (const auto& par : by_parent) {
        std::vector<int> ks = par.kids;
        std::sort(ks.begin(), ks.end());
        ks.erase(std::unique(ks.begin(), ks.end()), ks.end());
        if (static_cast<int>(ks.size()) < GAP_MIN_SIBLINGS) continue;
        const int lo = ks.front(), hi = ks.back();
        if (hi - lo + 1 > GAP_MAX_SPAN) continue;
        std::vector<int> gaps;
        for (int g = lo; g <= hi; ++g)
            if (!std::binary_search(ks.begin(), ks.end(), g)) gaps.push_back(g);
        if (gaps.empty() || static_cast<int>(gaps.size()) > GAP_MAX_MISSING) continue;
        const std::string p_txt = detail::join_numbers(par.nums, ".");
        std::string miss;
        for (std::size_t i = 0; i < gaps.size(); ++i) {
            if (i) miss += "、";
            miss += p_txt + "." + std::to_string(gaps[i]);
        }
        out.push_back({"低", "编号疑似跳号：" + p_txt + " 下从 " + p_txt + "." + std::to_string(lo) + " 到 " + p_txt +
                                 "." + std::to_string(hi) + "，未见 " + miss + "（若该层本就如此请忽略）。"});
    }
    return out;
}

}  // namespace vlm::format_checker
