#include "vlm_app/core/headings_fix/cleanup.hpp"

#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/punct.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/platform/text.hpp"

namespace vlm::headings_fix {

using docxutils::w;

namespace {

// Both bounds exclusive: the first chapter heading and the reference heading stay outside.
bool in_body(std::size_t i, std::optional<std::size_t> first_chap, std::optional<std::size_t> ref_start) {
    return first_chap && i > *first_chap && (!ref_start || i < *ref_start);
}

}  // namespace

std::vector<ChangeRecord> _punctuation_pass(xml::Element& root, std::optional<std::size_t> first_chap,
                                            std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                            const CapTargets& cap_targets, const docxutils::StyleMap* styles_map,
                                            std::span<const std::string> heading_sids) {
    std::vector<ChangeRecord> out;
    std::size_t i = 0;
    for (xml::Element* p : root.iter(w("p"))) {
        const std::size_t pos = i++;
        if (tbl_ps.count(p) || _has_image(p)) continue;
        const std::string t = text::strip(_text_of(*p));
        if (t.empty()) continue;
        if (docxutils::is_toc_residue(t) || _para_has_toc_field(*p)) continue;
        if (_is_toc_style(_cur_style_id(*p), styles_map, heading_sids)) continue;
        if (docxutils::is_structural_title(t)) continue;
        if (docxutils::detect_heading(t).level) continue;
        if (!in_body(pos, first_chap, ref_start)) continue;
        if (cap_targets.count(p)) continue;

        docxutils::PunctCounts counts = docxutils::replace_punct_in_paragraph(*p);
        if (counts.empty()) continue;
        ChangeRecord r;
        r.kind = std::string(kind::PUNCTUATION);
        r.text = _record_text(*p, 40);
        r.level = 0;
        r.old = "半角标点";
        r.new_ = docxutils::punct_counts_summary(counts);
        r.new_name = r.new_;
        r.conf = 0.9;
        r.count = docxutils::punct_total(counts);
        r.counts = std::move(counts);
        r.para_index = pos;
        r._para = p;
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<ChangeRecord> _remove_numbering_pass(xml::Element& root, std::optional<std::size_t> first_chap,
                                                 std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                                 const CapTargets& cap_targets,
                                                 const docxutils::StyleMap* styles_map,
                                                 std::span<const std::string> heading_sids) {
    std::vector<ChangeRecord> out;
    std::size_t i = 0;
    for (xml::Element* p : root.iter(w("p"))) {
        const std::size_t pos = i++;
        if (tbl_ps.count(p) || _has_image(p)) continue;
        const std::string t = text::strip(_text_of(*p));
        // An empty numbered item is still a list item: it loses its number too.
        if (!t.empty()) {
            if (docxutils::is_toc_residue(t) || _para_has_toc_field(*p)) continue;
            if (_is_toc_style(_cur_style_id(*p), styles_map, heading_sids)) continue;
            if (docxutils::is_structural_title(t)) continue;
        }
        if (!in_body(pos, first_chap, ref_start)) continue;
        if (cap_targets.count(p)) continue;
        if (_is_heading_para(*p, styles_map, heading_sids)) continue;
        xml::Element* ppr = detail::child(*p, "pPr");
        xml::Element* num = ppr ? detail::child(*ppr, "numPr") : nullptr;
        if (!num) continue;

        ppr->remove(num);
        ChangeRecord r;
        r.kind = std::string(kind::NUMBERING);
        r.text = t.empty() ? "（空段）" : text::left(t, 40);
        r.level = 0;
        r.old = "自动编号(numPr)";
        r.new_ = "自动编号已转为正文";
        r.new_name = "自动编号已转为正文";
        r.conf = 0.95;
        r._para = p;
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace vlm::headings_fix
