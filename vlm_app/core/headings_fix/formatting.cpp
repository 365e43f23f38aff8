#include "vlm_app/core/headings_fix/formatting.hpp"

#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"

#include <algorithm>
#include <vector>

namespace vlm::headings_fix {

using docxutils::w;
using detail::sget;

namespace {

xml::Element& ensure_ppr(xml::Element& p) {
    if (xml::Element* ppr = detail::child(p, "pPr")) return *ppr;
    return *p.insert(0, detail::make("pPr"));
}

void set_pstyle(xml::Element& ppr, const std::string& style_id) {
    xml::Element* ps = detail::child(ppr, "pStyle");
    if (!ps) ps = ppr.insert(0, detail::make("pStyle"));
    ps->set(w("val"), style_id);
}

std::string num_text(long long v) { return std::to_string(v); }

}  // namespace

void _set_run_rpr(xml::Element& run, const docxutils::LevelSpec& spec) {
    if (_run_has_image(run)) return;
    if (!detail::writes_runs(spec)) return;
    const bool zh = detail::is_set(spec, "zh_font"), bold = detail::is_set(spec, "bold"),
               sz = detail::is_set(spec, "sz");

    // Raised and lowered text (m², H₂O, citation marks) keeps its place in the line; everything
    // else of the old properties goes, duplicates (invalid anyway) included.
    std::unique_ptr<xml::Element> position, vert_align;
    if (const xml::Element* old = detail::child(run, "rPr")) {
        if (const xml::Element* e = detail::child(*old, "position")) position = e->deep_copy();
        if (const xml::Element* e = detail::child(*old, "vertAlign")) vert_align = e->deep_copy();
    }
    detail::remove_children(run, "rPr");
    auto rpr = detail::make("rPr");
    xml::Element* fonts = rpr->append(w("rFonts"));
    if (zh) fonts->set(w("eastAsia"), detail::spec_text(sget(spec, "zh_font")));
    const std::string en = _eff_en(spec);
    fonts->set(w("ascii"), en);
    fonts->set(w("hAnsi"), en);
    fonts->set(w("cs"), en);
    if (bold) rpr->append(w("b"));
    if (position) rpr->append(std::move(position));
    if (sz) {
        if (std::optional<long long> half = detail::written_size(sget(spec, "sz"))) {
            rpr->append(w("sz"))->set(w("val"), num_text(*half));
            rpr->append(w("szCs"))->set(w("val"), num_text(*half));
        }
    }
    if (vert_align) rpr->append(std::move(vert_align));
    run.insert(0, std::move(rpr));
}

void _format_runs(xml::Element& p, const docxutils::LevelSpec& spec) {
    if (!_modify) return;
    static const std::string R = w("r");
    // A note mark is raised by its character style; rewriting its properties would set the
    // footnote number at full size in the line.
    for (xml::Element* r : p.iter(R))
        if (!detail::writer_skips(*r)) _set_run_rpr(*r, spec);
}

void _set_style(xml::Element& p, const std::string& style_id) {
    if (!_modify) return;
    set_pstyle(ensure_ppr(p), style_id);
}

void _set_para_format(xml::Element& p, const docxutils::LevelSpec& spec, const std::optional<std::string>& style_val) {
    if (!_modify) return;
    xml::Element& ppr = ensure_ppr(p);
    if (style_val) set_pstyle(ppr, *style_val);

    // Alignment and spacing come from the level spec alone; duplicates (invalid) go as well.
    detail::remove_children(ppr, "jc");
    detail::remove_children(ppr, "spacing");

    const bool hang_cm = detail::present(spec, "hanging_cm"), hang_chars = detail::present(spec, "hanging_chars");
    const Json& indent_chars = sget(spec, "indent_chars");
    const bool type_none = detail::eq_text(sget(spec, "indent_type"), "none");
    enum class Indent { hanging, first_line, none, style, keep };
    Indent ind_case = hang_cm || hang_chars                        ? Indent::hanging
                      : json::truthy(indent_chars) && !type_none   ? Indent::first_line
                      : type_none || detail::eq_zero(indent_chars) ? Indent::none
                      : style_val                                  ? Indent::style
                                                                   : Indent::keep;
    if (ind_case != Indent::keep) detail::remove_children(ppr, "ind");

    std::vector<std::unique_ptr<xml::Element>> fresh;
    if (detail::is_set(spec, "align")) {
        auto jc = detail::make("jc");
        jc->set(w("val"), _align(sget(spec, "align")));
        fresh.push_back(std::move(jc));
    }

    if (ind_case == Indent::hanging || ind_case == Indent::first_line) {
        auto ind = detail::make("ind");
        if (ind_case == Indent::hanging) {
            if (hang_cm) {
                std::string t =
                    num_text(detail::written_hanging(sget(spec, "hanging_cm"), docxutils::TWIPS_PER_CM_ROUNDED));
                ind->set(w("left"), t);
                ind->set(w("hanging"), t);
            }
            if (hang_chars) {
                std::string t = num_text(detail::written_hanging(sget(spec, "hanging_chars"), 100));
                ind->set(w("leftChars"), t);
                ind->set(w("hangingChars"), t);
            }
        } else {
            ind->set(w("firstLineChars"), num_text(detail::written_first_line_chars(indent_chars)));
            ind->set(w("firstLine"), num_text(detail::written_first_line_twips(indent_chars)));
        }
        fresh.push_back(std::move(ind));
    }

    auto spacing = detail::make("spacing");
    LineSpacing line = _line(spec);
    if (line.rule && line.value) {
        spacing->set(w("line"), num_text(*line.value));
        spacing->set(w("lineRule"), *line.rule);
    }
    for (const char* key : {"before_pt", "after_pt"}) {
        if (!detail::present(spec, key)) continue;
        spacing->set(w(std::string_view(key) == "before_pt" ? "before" : "after"),
                     num_text(detail::written_spacing(sget(spec, key))));
    }
    if (!spacing->attrib.empty()) fresh.push_back(std::move(spacing));

    if (detail::is_set(spec, "page_break_before")) {
        detail::remove_children(ppr, "pageBreakBefore");
        fresh.push_back(detail::make("pageBreakBefore"));
    }

    for (auto& c : fresh) detail::insert_ordered(ppr, std::move(c), detail::PPR_ORDER);
}

}  // namespace vlm::headings_fix
