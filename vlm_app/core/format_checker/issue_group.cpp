// Grouping of repeated findings into one line with a count and a few examples.
#include "vlm_app/core/format_checker/template_checks.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <limits>

namespace vlm::format_checker {

IssueGroup::IssueGroup(int max_examples, int group_limit) : max_examples_(max_examples), group_limit_(group_limit) {}

void IssueGroup::add(const std::string& sev, const std::string& key, const std::string& sample) {
    auto [it, fresh] = index_.emplace(key, groups_.size());
    if (fresh) {
        order_.push_back(key);
        groups_.push_back({sev, 0, {}});
    }
    Group& g = groups_[it->second];
    if (sev_rank(sev) < sev_rank(g.severity)) g.severity = sev;
    ++g.count;
    if (!sample.empty() && static_cast<long long>(g.samples.size()) < max_examples_ &&
        std::find(g.samples.begin(), g.samples.end(), sample) == g.samples.end())
        g.samples.push_back(sample);
}

Issues IssueGroup::issues() const {
    const long long n = static_cast<long long>(order_.size());
    const long long limit = group_limit_;
    // A negative limit leaves out that many groups from the end, as a slice would.
    const long long shown = limit >= 0 ? std::min(limit, n) : std::max(0LL, n + limit);
    Issues out;
    for (long long i = 0; i < shown; ++i) {
        const std::string& key = order_[static_cast<std::size_t>(i)];
        const Group& g = groups_[static_cast<std::size_t>(i)];
        std::string msg;
        if (g.count == 1) {
            msg = g.samples.empty() ? key : key + "（" + g.samples.front() + "）";
        } else {
            msg = key + "：共 " + std::to_string(g.count) + " 处";
            if (!g.samples.empty()) {
                std::string examples;
                for (std::size_t j = 0; j < g.samples.size(); ++j) {
                    if (j) examples += "、";
                    examples += "「" + g.samples[j] + "」";
                }
                msg += g.count > static_cast<long long>(g.samples.size()) ? "等 " : " ";
                msg += "（例如 " + examples + "）";
            }
        }
        out.push_back({g.severity, std::move(msg)});
    }
    const long long rest = n - limit;
    if (rest > 0)
        out.push_back({"低", "另有 " + std::to_string(rest) + " 类未逐条列出（多为同类重复），修正后复检即可确认是否清零。"});
    return out;
}

std::string _abbrev(std::string_view text, int n) {
    if (n < 1) {
        std::string collapsed = _abbrev(text, std::numeric_limits<int>::max());
        if (static_cast<long long>(text::length(collapsed)) <= n) return collapsed;
        return text::slice(collapsed, 0, static_cast<long long>(n) - 1) + "…";
    }
    // Every paragraph compared with the profile is given its sample: only the first n + 1
    // characters kept decide it, so a long paragraph is not read to its end.
    const auto limit = static_cast<std::size_t>(n);
    std::string out;
    std::size_t count = 0, cut = 0;  // characters kept; bytes of the first n - 1 of them
    // A character is kept as its bytes: decode takes only the shortest form, and gives U+FFFD for
    // a byte that is none, which is kept as U+FFFD.
    auto keep = [&](std::string_view bytes) {
        out += bytes;
        if (++count == limit - 1) cut = out.size();
        return count <= limit;
    };
    bool in_space = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = text::decode(text, i);
        if (text::is_space(c)) {
            in_space = true;
            continue;
        }
        const std::string_view bytes = c == 0xFFFD ? std::string_view("\uFFFD") : text.substr(at, i - at);
        if ((in_space && !out.empty() && !keep(" ")) || !keep(bytes)) {
            out.resize(cut);
            return out + "…";
        }
        in_space = false;
    }
    return out;
}

}  // namespace vlm::format_checker
