// Chapter-title candidates that stand in a cluster read as running text, not as headings.
#include "vlm_app/core/format_checker/template_checks.hpp"
#include "vlm_app/platform/text.hpp"

namespace vlm::format_checker {

const re::Regex& CHAP_CAND() {
    static const re::Regex r("^第[一二三四五六七八九十百千\\d]+[章篇编节]");
    return r;
}

std::set<std::size_t> _demoted_chapter_indices(const std::vector<docxutils::ParagraphRecord>& paras) {
    std::vector<std::size_t> chap_idx;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        if (paras[i].in_toc) continue;
        // The pattern is looked at only for texts that begin as it does.
        const std::string_view t = text::strip_view(paras[i].text);
        if (text::starts_with(t, "第") && CHAP_CAND().match(t)) chap_idx.push_back(i);
    }
    // Positions ascend, so the nearest other candidate is a neighbour in the list.
    std::set<std::size_t> demote;
    for (std::size_t j = 0; j < chap_idx.size(); ++j) {
        const bool near_prev = j > 0 && chap_idx[j] - chap_idx[j - 1] <= K_CLUSTER;
        const bool near_next = j + 1 < chap_idx.size() && chap_idx[j + 1] - chap_idx[j] <= K_CLUSTER;
        if (near_prev || near_next) demote.insert(chap_idx[j]);
    }
    return demote;
}

}  // namespace vlm::format_checker
