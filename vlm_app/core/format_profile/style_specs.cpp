// Level specs from template style definitions and sample paragraphs.
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/format_profile/level_specs.hpp"
#include "vlm_app/core/format_profile/template_probes.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>

namespace vlm::format_profile {
namespace {

using docxutils::Attr;
using docxutils::AttrKey;
using docxutils::ParaProps;
using docxutils::RunProps;

using docxutils::non_empty;

// An attribute text read as a whole decimal number: optional sign, white space around it. A
// fraction, letters or a value beyond 64 bits does not convert.
std::optional<long long> whole(const Attr& a) {
    if (!a) return std::nullopt;
    return text::parse_int(*a);
}

// A count of characters as the profile writes it: a whole count as a whole number, a half as a real.
Json chars_json(double chars) {
    if (chars == std::trunc(chars) && std::fabs(chars) < 9.0e18) return static_cast<long long>(chars);
    return chars;
}

void lay_over(AttrKey& base, const AttrKey& over) {
    if (over && *over) base = over;
}

}  // namespace

LevelSpec _style_spec(const RunProps& rpr, const ParaProps& ppr) {
    LevelSpec spec = Json::object();
    const Attr east_asia = rpr.get("eastAsia"), ascii = rpr.get("ascii"), h_ansi = rpr.get("hAnsi");

    if (non_empty(east_asia))
        spec["zh_font"] = *east_asia;
    else if (non_empty(ascii))
        spec["zh_font"] = *ascii;

    // A Chinese font in hAnsi means the Latin font is unstated, even when ascii names one.
    std::optional<std::string> en;
    if (non_empty(h_ansi))
        en = docxutils::normalize_en_font(h_ansi);
    else if (non_empty(ascii))
        en = docxutils::normalize_en_font(ascii);
    if (en) spec["en_font"] = *en;

    const Attr sz = rpr.get("sz");
    if (non_empty(sz))
        if (auto n = whole(sz)) spec["sz"] = *n;

    if (rpr.bold) spec["bold"] = *rpr.bold;

    if (const Attr jc = ppr.get("jc"); non_empty(jc)) spec["align"] = *jc;

    // Only the first indent form that is written counts, even when its number does not read.
    if (const Attr v = ppr.get("hangingChars"); non_empty(v)) {
        spec["indent_type"] = "hanging";
        if (auto n = whole(v)) spec["hanging_chars"] = static_cast<double>(*n) / 100.0;
    } else if (const Attr v = ppr.get("hanging"); non_empty(v)) {
        spec["indent_type"] = "hanging";
        if (auto n = whole(v)) spec["hanging_cm"] = static_cast<double>(*n) / docxutils::TWIPS_PER_CM_ROUNDED;
    } else if (const Attr v = ppr.get("firstLineChars"); non_empty(v)) {
        spec["indent_type"] = "first";
        if (auto n = whole(v)) spec["indent_chars"] = chars_json(docxutils::chars_from_hundredths(*n));
    } else if (const Attr v = ppr.get("firstLine"); non_empty(v)) {
        spec["indent_type"] = "first";
        // Characters of the paragraph's own size: 420 twips at 五号 are 2, as 480 at 小四 are.
        if (auto n = whole(v)) spec["indent_chars"] = chars_json(docxutils::chars_from_twips(*n, whole(sz)));
    }

    if (auto n = whole(ppr.get("line"))) {
        const Attr rule = ppr.get("lineRule");
        if (rule == "exact" || rule == "atLeast") {
            spec["line_rule"] = *rule;
            // Twips to whole points, rounded down.
            spec["line_val"] = numfmt::floor_div(*n, docxutils::TWIPS_PER_POINT);
        } else {
            spec["line_rule"] = "auto";
            spec["line_val"] = *n;  // 240ths of a line
        }
    }

    if (auto n = whole(ppr.get("before"))) spec["before_pt"] = numfmt::floor_div(*n, docxutils::TWIPS_PER_POINT);
    if (auto n = whole(ppr.get("after"))) spec["after_pt"] = numfmt::floor_div(*n, docxutils::TWIPS_PER_POINT);
    return spec;
}

LevelSpec _style_spec(const docxutils::StyleRecord* info) {
    if (!info) return Json::object();
    return _style_spec(*info);
}

LevelSpec _para_xml_spec(const xml::Element& p, const docxutils::StyleMap* styles,
                         const docxutils::DocDefaults* defs) {
    auto [direct_run, direct_para] = _para_direct_fmt(p);
    // The run's own theme fonts show the theme's typefaces, and win over its plain fonts.
    if (defs) direct_run = docxutils::resolve_theme_fonts(direct_run, defs->theme);
    RunProps run;
    ParaProps para;
    if (styles && !styles->empty()) {
        const xml::Element* ppr = p.find(docxutils::w("pPr"));
        const xml::Element* pstyle = ppr ? ppr->find(docxutils::w("pStyle")) : nullptr;
        const Attr sid = pstyle ? pstyle->get(docxutils::w("val")) : Attr{};
        const docxutils::StyleRecord* rec = non_empty(sid) ? styles->get(*sid) : nullptr;
        if (defs) {
            // As the paragraph shows it: a paragraph naming no style, or one the styles part
            // lacks, is in the default paragraph style.
            const Attr base = rec ? sid : docxutils::default_paragraph_style(*styles);
            run = docxutils::resolved_style_rpr(*styles, base, *defs);
            para = docxutils::resolved_style_ppr(*styles, base, *defs);
        } else if (rec) {
            run = rec->rPr;
            para = rec->pPr;
        }
    }
    for (auto m : {&RunProps::ascii, &RunProps::eastAsia, &RunProps::hAnsi, &RunProps::sz})
        lay_over(run.*m, direct_run.*m);
    if (direct_run.bold) run.bold = direct_run.bold;
    for (auto m : {&ParaProps::hangingChars, &ParaProps::leftChars, &ParaProps::hanging, &ParaProps::left,
                   &ParaProps::firstLineChars, &ParaProps::firstLine, &ParaProps::line, &ParaProps::before,
                   &ParaProps::after, &ParaProps::lineRule, &ParaProps::jc})
        lay_over(para.*m, direct_para.*m);
    return _style_spec(run, para);
}

}  // namespace vlm::format_profile
