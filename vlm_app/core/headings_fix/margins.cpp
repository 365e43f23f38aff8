#include "vlm_app/core/headings_fix/margins.hpp"

#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <array>

namespace vlm::headings_fix {

using docxutils::w;

namespace {

struct Edge {
    const char* attr;
    const char* key;
    const char* label;
};
constexpr std::array<Edge, 4> edges{{
    {"top", "top_cm", "上"},
    {"bottom", "bottom_cm", "下"},
    {"left", "left_cm", "左"},
    {"right", "right_cm", "右"},
}};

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

    xml::Element* pgmar = detail::child(*last, "pgMar");
    if (!pgmar) {
        // The schema requires all seven distances; the ones this never sets get Word's defaults
        // for a new document, the four edges come from the requirements.
        pgmar = detail::insert_ordered(*last, detail::make("pgMar"), detail::SECTPR_ORDER);
        pgmar->set(w("header"), "851");
        pgmar->set(w("footer"), "992");
        pgmar->set(w("gutter"), "0");
    }

    for (const Edge& e : edges) {
        auto it = page.find(e.key);
        if (it == page.end()) continue;
        std::optional<long long> want = _cm_to_twips(*it);
        if (!want) continue;
        const std::string attr = w(e.attr);
        std::optional<std::string> cur = pgmar->get(attr);
        std::optional<long long> cur_twips;
        if (cur) cur_twips = detail::doc_int(*cur, std::string("w:") + e.attr);
        if (cur_twips && *cur_twips == *want) continue;
        std::string old_display =
            cur_twips ? numfmt::format("%.2fcm", static_cast<double>(*cur_twips) / 1440 * 2.54) : "（默认）";
        out.edges.push_back({e.label, std::move(old_display), numfmt::format("%.2fcm", as_cm(*it))});
        pgmar->set(attr, std::to_string(*want));
    }
    out.changed = !out.edges.empty();
    return out;
}

}  // namespace vlm::headings_fix
