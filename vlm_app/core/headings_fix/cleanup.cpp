#include "vlm_app/core/headings_fix/cleanup.hpp"

#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/punct.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <map>

namespace vlm::headings_fix {

using docxutils::w;

namespace {

// The stripped text of the paragraph at `pos`: the one held for it, else read from the tree into `own`.
std::string_view text_at(const xml::Element& p, std::size_t pos, const ParaTexts& texts, std::string& own) {
    if (pos < texts.size()) return texts[pos];
    own = text::strip(_text_of(p));
    return own;
}

// The label Word drew in front of the paragraph, written as its first run, and the indent and tab
// stops the numbering gave it made its own, so that the text reads and stands as it did.
void write_label(xml::Element& p, xml::Element& ppr, const docxutils::ListLabel& label) {
    static const std::string XML_SPACE = "{http://www.w3.org/XML/1998/namespace}space";
    auto run = detail::make("r");
    // The label takes the level's run properties, else those of the paragraph mark, as Word draws it.
    const xml::Element* lvl_ppr = label.lvl ? detail::child(*label.lvl, "pPr") : nullptr;
    const xml::Element* rpr_src = label.lvl ? detail::child(*label.lvl, "rPr") : nullptr;
    if (!rpr_src) rpr_src = detail::child(ppr, "rPr");
    if (rpr_src) {
        auto rpr = detail::make("rPr");
        for (const auto& c : rpr_src->children()) {
            static const std::set<std::string> NOT_RUN = {w("ins"), w("del"), w("moveFrom"), w("moveTo"), w("rPrChange")};
            if (!NOT_RUN.count(c->tag)) rpr->append(c->deep_copy());
        }
        if (rpr->size()) run->append(std::move(rpr));
    }
    if (!label.text.empty()) {
        xml::Element* t = run->append(detail::make("t"));
        t->text = label.text;
        t->set(XML_SPACE, "preserve");
    }
    if (label.suffix == "space") {
        xml::Element* t = run->append(detail::make("t"));
        t->text = " ";
        t->set(XML_SPACE, "preserve");
    } else if (label.suffix != "nothing") {
        run->append(detail::make("tab"));
    }
    p.insert(static_cast<std::size_t>(ppr.index_in_parent()) + 1, std::move(run));

    if (!lvl_ppr) return;
    if (const xml::Element* lind = detail::child(*lvl_ppr, "ind")) {
        xml::Element* ind = detail::child(ppr, "ind");
        if (!ind) ind = detail::insert_ordered(ppr, detail::make("ind"), detail::PPR_ORDER);
        static const std::vector<std::string> FIRST = {w("firstLine"), w("firstLineChars"), w("hanging"), w("hangingChars")};
        const bool own_first = std::any_of(FIRST.begin(), FIRST.end(), [&](const std::string& a) { return ind->has(a); });
        for (const auto& a : lind->attrib) {
            const bool first = std::find(FIRST.begin(), FIRST.end(), a.first.str()) != FIRST.end();
            if (ind->has(a.first.str()) || (first && own_first)) continue;
            ind->set(a.first, a.second);
        }
    }
    if (const xml::Element* ltabs = detail::child(*lvl_ppr, "tabs")) {
        xml::Element* tabs = detail::child(ppr, "tabs");
        if (!tabs) tabs = detail::insert_ordered(ppr, detail::make("tabs"), detail::PPR_ORDER);
        for (const auto& c : ltabs->children()) {
            std::unique_ptr<xml::Element> tab = c->deep_copy();
            // A list tab stop acts as a plain left one once the list is gone.
            if (tab->get(w("val")) == "num") tab->set(w("val"), "left");
            tabs->append(std::move(tab));
        }
    }
}

}  // namespace

void _punctuation_pass(BodyRegion& region, const FixSetup& setup, std::vector<ChangeRecord>& out) {
    const ParaSet& tbl_ps = region.tbl_ps;
    const docxutils::StyleMap* styles_map = region.styles;
    const std::span<const std::string> heading_sids = setup.heading_sids;
    ParaTexts& texts = region.texts;
    std::string own;
    for (std::size_t pos = 0; pos < region.paras_list.size(); ++pos) {
        xml::Element* p = region.paras_list[pos];
        // The tests only pass paragraphs over, so the cheapest come first. A paragraph whose text
        // holds no mark that could be converted has nothing to convert.
        if (!region.in_body(pos) || tbl_ps.count(p)) continue;
        const std::string_view t = text_at(*p, pos, texts, own);
        // A picture's runs are never looked into, so prose beside an inline picture has its marks
        // converted like any other.
        if (!docxutils::may_convert_punct(t)) continue;
        if (docxutils::is_toc_residue(t) || _para_has_toc_field(*p)) continue;
        if (_is_toc_style(_cur_style_id(*p), styles_map, heading_sids)) continue;
        if (docxutils::is_structural_title(t)) continue;
        if (docxutils::detect_heading(t).level && !docxutils::is_numbered_sentence(t)) continue;
        if (region.cap_targets.count(p) || docxutils::is_code_paragraph(*p, styles_map)) continue;

        docxutils::PunctCounts counts = docxutils::replace_punct_in_paragraph(*p);
        if (counts.empty()) continue;
        const std::string all = _text_of(*p);
        const std::string_view now = text::strip_view(all);
        if (pos < texts.size()) texts.set(pos, now);
        ChangeRecord r = _change_record(kind::PUNCTUATION, RecordText(text::left_view(now, 40)), "半角标点",
                                        docxutils::punct_counts_summary(counts), 0.9, p);
        ChangeRecord::Extra& punct = r.set_extra();
        punct.count = docxutils::punct_total(counts);
        punct.counts = std::move(counts);
        punct.para_index = pos;
        out.push_back(std::move(r));
    }
}

void _remove_numbering_pass(const BodyRegion& region, const FixSetup& setup, std::vector<ChangeRecord>& out,
                            const ListLabels* labels) {
    const ParaSet& tbl_ps = region.tbl_ps;
    const docxutils::StyleMap* styles_map = region.styles;
    const std::span<const std::string> heading_sids = setup.heading_sids;
    const ParaTexts& texts = region.texts;
    struct Candidate {
        xml::Element* p;
        xml::Element* ppr;
        xml::Element* num;
        std::string text;
        const docxutils::ListLabel* label;
    };
    std::vector<Candidate> candidates;
    std::set<const xml::Element*> taken;
    std::string own;
    for (std::size_t pos = 0; pos < region.paras_list.size(); ++pos) {
        xml::Element* p = region.paras_list[pos];
        // The tests only pass paragraphs over; most paragraphs have no number of their own.
        xml::Element* ppr = detail::child(*p, "pPr");
        xml::Element* num = ppr ? detail::child(*ppr, "numPr") : nullptr;
        if (!num || !region.in_body(pos) || tbl_ps.count(p) || region.cap_targets.count(p) || _has_image(p))
            continue;
        const std::string_view t = text_at(*p, pos, texts, own);
        // An empty numbered item is still a list item: it loses its number too.
        if (!t.empty()) {
            if (docxutils::is_toc_residue(t) || _para_has_toc_field(*p)) continue;
            if (_is_toc_style(_cur_style_id(*p), styles_map, heading_sids)) continue;
            if (docxutils::is_structural_title(t)) continue;
        }
        if (_is_heading_para(*p, styles_map, heading_sids)) continue;
        const docxutils::ListLabel* label = nullptr;
        if (labels)
            if (auto it = labels->find(p); it != labels->end()) label = &it->second;
        if (label && carries_words(*label)) continue;
        if (label && !label->rendered) continue;
        candidates.push_back({p, ppr, num, std::string(t), label});
        taken.insert(p);
    }
    // A list that goes on in paragraphs keeping their automatic numbers (headings, captions) keeps
    // all its numbers: an item taken out of it would renumber the ones after it.
    std::set<std::string> kept_lists;
    if (labels)
        for (const auto& [p, label] : *labels)
            if (!taken.count(p)) kept_lists.insert(label.list_id);

    for (const Candidate& c : candidates) {
        if (c.label && kept_lists.count(c.label->list_id)) continue;
        c.ppr->remove(c.num);
        if (c.label) write_label(*c.p, *c.ppr, *c.label);
        out.push_back(_change_record(kind::NUMBERING, c.text.empty() ? "（空段）" : text::left(c.text, 40), "自动编号(numPr)",
                                     "自动编号已转为正文", 0.95, c.p));
    }
}

}  // namespace vlm::headings_fix
