#include "vlm_app/core/headings_fix/cleanup.hpp"

#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/punct.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <exception>
#include <map>

namespace vlm::headings_fix {

using docxutils::w;

namespace {

// Both bounds exclusive: the first chapter heading and the reference heading stay outside.
bool in_body(std::size_t i, std::optional<std::size_t> first_chap, std::optional<std::size_t> ref_start) {
    return first_chap && i > *first_chap && (!ref_start || i < *ref_start);
}

// A level whose text, placeholders taken out, still holds a letter or an ideograph.
bool level_carries_words(const xml::Element& lvl) {
    static const re::Regex placeholder("%[1-9]");
    static const re::Regex letter("\\p{L}");
    if (detail::wattr(detail::child(lvl, "numFmt"), "val") == "bullet") return false;
    auto t = detail::wattr(detail::child(lvl, "lvlText"), "val");
    if (!t) return false;
    const std::string rest = placeholder.sub(*t, [](const re::Match&) { return std::string(); });
    return letter.found(rest);
}

std::pair<std::string, std::string> numbering_of(const xml::Element& num_pr) {
    return {detail::wattr(detail::child(num_pr, "numId"), "val").value_or(""),
            detail::wattr(detail::child(num_pr, "ilvl"), "val").value_or("0")};
}

}  // namespace

LabelledNumbering _labelled_numbering_of(const xml::Element& numbering_root) {
    static const std::string ABSTRACT = w("abstractNum"), NUM = w("num"), LVL = w("lvl"), OVERRIDE = w("lvlOverride");
    static const std::string ILVL = w("ilvl"), ABSTRACT_ID = w("abstractNumId"), NUM_ID = w("numId");
    // Abstract definition id -> level -> whether its number carries words.
    std::map<std::string, std::map<std::string, bool>> abstract;
    for (const xml::Element* a : numbering_root.findall(ABSTRACT))
        for (const xml::Element* lvl : a->findall(LVL))
            abstract[a->get_or(ABSTRACT_ID, "")][lvl->get_or(ILVL, "")] = level_carries_words(*lvl);
    LabelledNumbering out;
    for (const xml::Element* num : numbering_root.findall(NUM)) {
        const std::string num_id = num->get_or(NUM_ID, "");
        std::map<std::string, bool> levels;
        if (auto aid = detail::wattr(detail::child(*num, "abstractNumId"), "val"))
            if (auto it = abstract.find(*aid); it != abstract.end()) levels = it->second;
        for (const xml::Element* ov : num->findall(OVERRIDE))
            if (const xml::Element* lvl = detail::child(*ov, "lvl")) levels[ov->get_or(ILVL, "")] = level_carries_words(*lvl);
        for (const auto& [ilvl, words] : levels)
            if (words) out.emplace(num_id, ilvl);
    }
    return out;
}

LabelledNumbering _labelled_numbering(const zip::Archive& z) {
    try {
        if (auto root = docxutils::_read_zip_xml(z, "word/numbering.xml")) return _labelled_numbering_of(*root);
    } catch (const std::exception&) {
        // An unreadable numbering part labels nothing; Word shows no numbers from it either.
    }
    return {};
}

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
        ChangeRecord r =
            _change_record(kind::PUNCTUATION, _record_text(*p, 40), "半角标点", docxutils::punct_counts_summary(counts), 0.9, p);
        r.count = docxutils::punct_total(counts);
        r.counts = std::move(counts);
        r.para_index = pos;
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<ChangeRecord> _remove_numbering_pass(xml::Element& root, std::optional<std::size_t> first_chap,
                                                 std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                                 const CapTargets& cap_targets,
                                                 const docxutils::StyleMap* styles_map,
                                                 std::span<const std::string> heading_sids,
                                                 const LabelledNumbering* labelled) {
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
        if (labelled && labelled->count(numbering_of(*num))) continue;

        ppr->remove(num);
        out.push_back(_change_record(kind::NUMBERING, t.empty() ? "（空段）" : text::left(t, 40), "自动编号(numPr)",
                                     "自动编号已转为正文", 0.95, p));
    }
    return out;
}

}  // namespace vlm::headings_fix
