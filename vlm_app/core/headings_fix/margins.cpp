#include "vlm_app/core/headings_fix/margins.hpp"

#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vlm::headings_fix {

using docxutils::w;

namespace {

bool inside_tracked_change(const xml::Element& e) {
    static const std::string CHANGE = w("sectPrChange");
    for (const xml::Element* a = e.parent(); a; a = a->parent())
        if (a->tag == CHANGE) return true;
    return false;
}

double as_cm(const Json& v) {
    if (v.is_string()) return text::parse_float(v.get_ref<const std::string&>()).value_or(0.0);
    return detail::as_double(v);
}

// The centimetres an existing edge holds: twips as a whole number, a length with a unit, or a
// plain decimal number of twips; text that is none of them is shown as it stands.
std::string old_display(const std::string& cur) {
    std::optional<double> twips;
    if (auto t = docxutils::twips_from_measure(cur)) twips = static_cast<double>(*t);
    else twips = text::parse_float(cur);
    if (twips && std::isfinite(*twips)) return numfmt::format("%.2fcm", docxutils::cm_from_twips(*twips));
    return text::strip(cur).empty() ? "（默认）" : cur;
}

// A template's own section margin in twips: a whole or decimal number, as a number or a text;
// none for anything else or a negative or endless value.
std::optional<long long> template_twips(const Json& v) {
    std::optional<double> tw;
    if (v.is_number() && !v.is_boolean()) tw = v.get<double>();
    else if (v.is_string()) tw = text::parse_float(v.get_ref<const std::string&>());
    if (!tw || !std::isfinite(*tw) || *tw < 0 || *tw >= 9.2e18) return std::nullopt;
    return static_cast<long long>(std::nearbyint(*tw));
}

}  // namespace

const PageMargins::Edge* PageMargins::find(std::string_view attr) const {
    for (const Edge& e : edges)
        if (e.edge.attr == attr) return &e;
    return nullptr;
}

PageMargins _page_margins(const ProfileParts& parts) {
    PageMargins m;
    const Json& comment_page = parts.comment_page;
    // The margins a comment states are the requirement; without any, the template's own section
    // margins are, as the check compares them: a corrected copy must not fail that comparison.
    for (const auto& e : docxutils::PAGE_EDGES) m.from_comment = m.from_comment || comment_page.contains(e.cm_key);
    const Json& page = m.from_comment ? comment_page : parts.template_page;
    m.stated = !comment_page.empty() || !page.empty();
    for (const docxutils::PageEdge& e : docxutils::PAGE_EDGES) {
        auto it = page.find(std::string(m.from_comment ? e.cm_key : e.attr));
        if (it == page.end()) continue;
        std::optional<long long> twips = m.from_comment ? _cm_to_twips(*it) : template_twips(*it);
        if (!twips) continue;
        PageMargins::Edge edge{e, *twips, 0.0, std::nullopt};
        if (m.from_comment) {
            edge.cm = as_cm(*it);
            const double emu = edge.cm * static_cast<double>(docxutils::EMU_PER_CM);
            if (std::isfinite(emu) && std::fabs(emu) < 9.2e18) edge.emu = numfmt::round_int(emu);
        } else {
            edge.cm = docxutils::cm_from_twips(static_cast<double>(*twips));
            long long emu = 0;
            if (!__builtin_mul_overflow(*twips, docxutils::EMU_PER_TWIP, &emu)) edge.emu = emu;
        }
        m.edges.push_back(edge);
    }
    return m;
}

MarginResult _fix_sect_margins(xml::Element& root, const Json& profile) {
    return _fix_sect_margins(root, _page_margins(_profile_parts(profile)));
}

namespace {

// The first paragraph of each section, in the order of `sections`: a section's properties stand in
// its last paragraph, the last section's at the end of the body.
std::vector<xml::Element*> first_paragraphs(xml::Element& root, const std::vector<xml::Element*>& sections,
                                            const std::function<bool(const xml::Element&)>& anchorable) {
    static const xml::Name P(w("p")), PPR(w("pPr")), SECT(w("sectPr"));
    std::vector<xml::Element*> out(sections.size(), nullptr), very_first(sections.size(), nullptr);
    std::size_t k = 0;
    root.for_each_descendant([&](xml::Element& e) {
        if (e.tag != P || k >= sections.size()) return xml::Visit::go_on;
        if (!very_first[k]) very_first[k] = &e;
        if (!out[k] && anchorable && anchorable(e)) out[k] = &e;
        if (const xml::Element* ppr = e.find(PPR))
            if (const xml::Element* sp = ppr->find(SECT); sp == sections[k]) ++k;
        return xml::Visit::go_on;
    });
    if (!anchorable) return very_first;
    return out;
}

}  // namespace

MarginResult _fix_sect_margins(xml::Element& root, const PageMargins& margins, bool write,
                               const std::function<bool(const xml::Element&)>& anchorable) {
    MarginResult out;
    if (!margins.stated) return out;

    // The recorded former properties of a tracked section change are history, not a section.
    static const std::string SECT = w("sectPr");
    std::vector<xml::Element*> sections;
    for (xml::Element* s : root.iter(SECT))
        if (!inside_tracked_change(*s)) sections.push_back(s);
    if (sections.empty()) return out;
    xml::Element* last = sections.back();

    // Every edge is decided before any is written, so the records always match what was written.
    // The last section speaks for the document; earlier sections with margins of their own get the
    // same edges, since the check reads the first section that states one. Each edge is recorded
    // once, with the former value of the first section found differing, the last one first.
    struct Pending {
        xml::Element* pgmar;  // null: the last section's, made below
        std::string attr;
        long long want;
    };
    std::vector<Pending> pending;
    std::map<const xml::Element*, std::string> differs;
    xml::Element* pgmar = detail::child(*last, "pgMar");
    std::vector<xml::Element*> order{last};
    for (std::size_t i = 0; i + 1 < sections.size(); ++i) order.push_back(sections[i]);
    for (const PageMargins::Edge& e : margins.edges) {
        const std::string attr = w(e.edge.attr);
        bool recorded = false;
        for (xml::Element* sect : order) {
            xml::Element* m = detail::child(*sect, "pgMar");
            if (!m && sect != last) continue;  // an earlier section without margins states none
            std::optional<std::string> cur = m ? m->get(attr) : std::nullopt;
            // Only a plain whole number can be equal; anything else is rewritten in that form.
            if (cur && text::parse_int(*cur) == e.twips) continue;
            if (!recorded) {
                out.edges.push_back(
                    {std::string(e.edge.label), cur ? old_display(*cur) : "（默认）", numfmt::format("%.2fcm", e.cm)});
                recorded = true;
            }
            pending.push_back({m, attr, e.twips});
            std::string& d = differs[sect];
            d += (d.empty() ? "" : "；") + std::string(e.edge.label) + " " + (cur ? old_display(*cur) : "（默认）") +
                 " → " + numfmt::format("%.2fcm", e.cm);
        }
    }
    const std::vector<xml::Element*> firsts = first_paragraphs(root, sections, anchorable);
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (auto it = differs.find(sections[i]); it != differs.end())
            out.sections.push_back({firsts[i], it->second});
    out.changed = !out.edges.empty();
    if (!write) return out;

    if (!pgmar) {
        // The schema requires all seven distances; the ones this never sets get Word's defaults
        // for a new document, the four edges come from the requirements.
        pgmar = detail::insert_ordered(*last, detail::make("pgMar"), detail::SECTPR_ORDER);
        pgmar->set(w("header"), "851");
        pgmar->set(w("footer"), "992");
        pgmar->set(w("gutter"), "0");
    }
    for (const Pending& p : pending) (p.pgmar ? p.pgmar : pgmar)->set(p.attr, std::to_string(p.want));
    return out;
}

}  // namespace vlm::headings_fix
