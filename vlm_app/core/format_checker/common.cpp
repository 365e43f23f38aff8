/*
 * Looks severities up in the header's tables, counts keys in first-seen order and writes
 * half-point sizes as points. Counter::add alone writes both order_ and counts_, so they hold the
 * same keys, which items() and, through it, most_common() rely on.
 */
#include "vlm_app/core/format_checker/common.hpp"

#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <ostream>

namespace vlm::format_checker {

void PrintTo(const Issue& issue, std::ostream* os) { *os << "(" << issue.severity << ", " << issue.msg << ")"; }

int sev_rank(std::string_view severity) {
    for (const auto& [k, v] : SEV_ORDER)
        if (k == severity) return v;
    // Equals the rank of "info" in SEV_ORDER; the two must change together.
    return 3;
}

std::string_view sev_icon(std::string_view severity) {
    // Binding by reference matters: the returned view points into the table's string, and a copy
    // would leave it dangling.
    for (const auto& [k, v] : SEV_ICON)
        if (k == severity) return v;
    return "";
}

void Counter::add(const std::string& key, long long n) {
    auto it = counts_.find(key);
    if (it == counts_.end()) {
        order_.push_back(key);
        // A key first added with n = 0 is still registered and counts towards size().
        counts_.emplace(key, n);
    } else {
        it->second += n;
    }
}

long long Counter::get(const std::string& key) const {
    auto it = counts_.find(key);
    // Uses find, not operator[], so asking for an unknown key adds none.
    return it == counts_.end() ? 0 : it->second;
}

std::vector<std::pair<std::string, long long>> Counter::items() const {
    std::vector<std::pair<std::string, long long>> out;
    out.reserve(order_.size());
    for (const auto& k : order_) out.emplace_back(k, counts_.at(k));
    return out;
}

std::vector<std::pair<std::string, long long>> Counter::most_common(long long n) const {
    auto out = items();
    // The sort must be stable to keep equal counts in first-counted order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (n >= 0 && static_cast<std::size_t>(n) < out.size()) out.resize(static_cast<std::size_t>(n));
    return out;
}

long long Counter::total() const {
    long long t = 0;
    for (const auto& [k, v] : counts_) t += v;
    return t;
}

std::optional<std::string> _pt_text(std::string_view half_points) {
    const auto n = text::parse_int(half_points);
    if (!n) return std::nullopt;
    // Half-points are whole, so a point size is whole or ends in ".5".
    const unsigned long long mag = *n < 0 ? 0ULL - static_cast<unsigned long long>(*n) : static_cast<unsigned long long>(*n);
    // The sign is written apart because halving drops it: -1 gives mag 1, so "-0.5pt"; 21 gives
    // "10.5pt".
    return std::string(*n < 0 ? "-" : "") + std::to_string(mag / 2) + (mag % 2 ? ".5" : "") + "pt";
}

std::optional<std::size_t> find_ref_start(const std::vector<docxutils::ParagraphRecord>& paras,
                                          const docxutils::StyleMap* styles) {
    return docxutils::reference_heading(paras, styles);
}

}  // namespace vlm::format_checker
