/*
 * Orders findings by severity rank and separates those whose message contains a manual keyword
 * from the rest.
 */
#include "vlm_app/core/format_checker/diagnosis.hpp"

#include <algorithm>

namespace vlm::format_checker {

int _sev_key(const Issue& issue) { return sev_rank(issue.severity); }

void sort_by_severity(Issues& issues) {
    // The sort is stable, so findings of equal rank keep their earlier order.
    std::stable_sort(issues.begin(), issues.end(),
                     [](const Issue& a, const Issue& b) { return _sev_key(a) < _sev_key(b); });
}

// Both halves keep the input order.
std::pair<Issues, Issues> _split_issues(const Issues& all_issues) {
    std::pair<Issues, Issues> out;
    for (const Issue& it : all_issues) {
        const bool manual = std::any_of(_manual_kw.begin(), _manual_kw.end(), [&](const std::string& kw) {
            return it.msg.find(kw) != std::string::npos;
        });
        (manual ? out.second : out.first).push_back(it);
    }
    return out;
}

}  // namespace vlm::format_checker
