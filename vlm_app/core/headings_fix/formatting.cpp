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

// The names the writers put in, made once: a fix may rewrite every run of a thesis.
struct Names {
    xml::Name r{w("r")}, rpr{w("rPr")}, rfonts{w("rFonts")}, east_asia{w("eastAsia")}, ascii{w("ascii")},
        hansi{w("hAnsi")}, cs{w("cs")}, b{w("b")}, sz{w("sz")}, szcs{w("szCs")}, val{w("val")}, ppr{w("pPr")},
        pstyle{w("pStyle")}, jc{w("jc")}, ind{w("ind")}, left{w("left")}, hanging{w("hanging")},
        left_chars{w("leftChars")}, hanging_chars{w("hangingChars")}, first_line_chars{w("firstLineChars")},
        first_line{w("firstLine")}, spacing{w("spacing")}, line{w("line")}, line_rule{w("lineRule")},
        before{w("before")}, after{w("after")}, page_break_before{w("pageBreakBefore")};
};
const Names& names() {
    static const Names n;
    return n;
}

std::unique_ptr<xml::Element> make(xml::Name tag) { return std::make_unique<xml::Element>(tag); }

xml::Element& ensure_ppr(xml::Element& p) {
    if (xml::Element* ppr = detail::child(p, "pPr")) return *ppr;
    return *p.insert(0, make(names().ppr));
}

void set_pstyle(xml::Element& ppr, const std::string& style_id) {
    xml::Element* ps = detail::child(ppr, "pStyle");
    if (!ps) ps = ppr.insert(0, make(names().pstyle));
    ps->set(names().val, style_id);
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
    const Names& n = names();
    auto rpr = make(n.rpr);
    xml::Element* fonts = rpr->append(make(n.rfonts));
    if (zh) fonts->set(n.east_asia, detail::spec_text(sget(spec, "zh_font")));
    const std::string en = _eff_en(spec);
    fonts->set(n.ascii, en);
    fonts->set(n.hansi, en);
    fonts->set(n.cs, en);
    if (bold) rpr->append(make(n.b));
    if (position) rpr->append(std::move(position));
    if (sz) {
        if (std::optional<long long> half = detail::written_size(sget(spec, "sz"))) {
            rpr->append(make(n.sz))->set(n.val, num_text(*half));
            rpr->append(make(n.szcs))->set(n.val, num_text(*half));
        }
    }
    if (vert_align) rpr->append(std::move(vert_align));
    run.insert(0, std::move(rpr));
}

void _format_runs(xml::Element& p, const docxutils::LevelSpec& spec) {
    if (!_modify) return;
    // A note mark is raised by its character style; rewriting its properties would set the
    // footnote number at full size in the line. The runs are listed first: rewriting one changes
    // only what lies beneath it.
    const xml::Name R = names().r;
    std::vector<xml::Element*> runs;
    if (p.tag == R) runs.push_back(&p);
    p.for_each_descendant([&](xml::Element& e) {
        if (e.tag == R) runs.push_back(&e);
        return xml::Visit::go_on;
    });
    for (xml::Element* r : runs)
        if (!detail::writer_skips(*r)) _set_run_rpr(*r, spec);
}

void _set_style(xml::Element& p, const std::string& style_id) {
    if (!_modify) return;
    set_pstyle(ensure_ppr(p), style_id);
}

void _set_para_format(xml::Element& p, const docxutils::LevelSpec& spec, const std::optional<std::string>& style_val) {
    if (!_modify) return;
    const Names& n = names();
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
        auto jc = make(n.jc);
        jc->set(n.val, _align(sget(spec, "align")));
        fresh.push_back(std::move(jc));
    }

    if (ind_case == Indent::hanging || ind_case == Indent::first_line) {
        auto ind = make(n.ind);
        if (ind_case == Indent::hanging) {
            if (hang_cm) {
                std::string t =
                    num_text(detail::written_hanging(sget(spec, "hanging_cm"), docxutils::TWIPS_PER_CM_ROUNDED));
                ind->set(n.left, t);
                ind->set(n.hanging, t);
            }
            if (hang_chars) {
                std::string t = num_text(detail::written_hanging(sget(spec, "hanging_chars"), 100));
                ind->set(n.left_chars, t);
                ind->set(n.hanging_chars, t);
            }
        } else {
            ind->set(n.first_line_chars, num_text(detail::written_first_line_chars(indent_chars)));
            ind->set(n.first_line, num_text(detail::written_first_line_twips(indent_chars)));
        }
        fresh.push_back(std::move(ind));
    }

    auto spacing = make(n.spacing);
    LineSpacing line = _line(spec);
    if (line.rule && line.value) {
        spacing->set(n.line, num_text(*line.value));
        spacing->set(n.line_rule, *line.rule);
    }
    for (const char* key : {"before_pt", "after_pt"}) {
        if (!detail::present(spec, key)) continue;
        spacing->set(std::string_view(key) == "before_pt" ? n.before : n.after,
                     num_text(detail::written_spacing(sget(spec, key))));
    }
    if (!spacing->attrib.empty()) fresh.push_back(std::move(spacing));

    if (detail::is_set(spec, "page_break_before")) {
        detail::remove_children(ppr, "pageBreakBefore");
        fresh.push_back(make(n.page_break_before));
    }

    for (auto& c : fresh) detail::insert_ordered(ppr, std::move(c), detail::PPR_ORDER);
}

}  // namespace vlm::headings_fix
