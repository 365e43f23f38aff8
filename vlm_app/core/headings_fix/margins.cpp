#include "vlm_app/core/headings_fix/margins.hpp"

#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>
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

}  // namespace

MarginResult _fix_sect_margins(xml::Element& root, const Json& profile) {
    MarginResult out;
    const Json& spec = profile.is_object() ? json::get(profile, "spec") : Json();
    const Json& page = spec.is_object() ? json::get(spec, "page") : Json();
    if (!page.is_object() || page.empty()) return out;

    // The recorded former properties of a tracked section change are history, not a section.
    static const std::string SECT = w("sectPr");
    xml::Element* last = nullptr;
    for (xml::Element* s : root.iter(SECT))
        if (!inside_tracked_change(*s)) last = s;
    if (!last) return out;

    // Every edge is decided before any is written, so the records always match what was written.
    struct Pending {
        std::string attr;
        long long want;
    };
    std::vector<Pending> pending;
    xml::Element* pgmar = detail::child(*last, "pgMar");
    for (const docxutils::PageEdge& e : docxutils::PAGE_EDGES) {
        auto it = page.find(std::string(e.cm_key));
        if (it == page.end()) continue;
        std::optional<long long> want = _cm_to_twips(*it);
        if (!want) continue;
        const std::string attr = w(e.attr);
        std::optional<std::string> cur = pgmar ? pgmar->get(attr) : std::nullopt;
        // Only a plain whole number can be equal; anything else is rewritten in that form.
        if (cur && text::parse_int(*cur) == want) continue;
        out.edges.push_back(
            {std::string(e.label), cur ? old_display(*cur) : "（默认）", numfmt::format("%.2fcm", as_cm(*it))});
        pending.push_back({attr, *want});
    }

    if (!pgmar) {
        // The schema requires all seven distances; the ones this never sets get Word's defaults
        // for a new document, the four edges come from the requirements.
        pgmar = detail::insert_ordered(*last, detail::make("pgMar"), detail::SECTPR_ORDER);
        pgmar->set(w("header"), "851");
        pgmar->set(w("footer"), "992");
        pgmar->set(w("gutter"), "0");
    }
    for (const Pending& p : pending) pgmar->set(p.attr, std::to_string(p.want));
    out.changed = !out.edges.empty();
    return out;
}

}  // namespace vlm::headings_fix
