#include "vlm_app/core/headings_fix/needs_fix.hpp"

#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"

#include <vector>

namespace vlm::headings_fix {

using detail::sget;
using detail::wattr;

namespace {

using Attr = std::optional<std::string>;

// |a - b| > limit without overflow for any two 64-bit values.
bool differs_by_more(long long a, long long b, long long limit) {
    __int128 d = static_cast<__int128>(a) - static_cast<__int128>(b);
    if (d < 0) d = -d;
    return d > limit;
}

// The spec's sz as a whole number of half-points: a number cut toward zero, or whole-number text.
long long spec_whole(const Json& v) {
    if (v.is_string()) {
        if (auto n = text::parse_int(v.get_ref<const std::string&>())) return *n;
        throw Error("字号要求不是整数：" + v.get<std::string>());
    }
    if (v.is_number() || v.is_boolean()) return detail::trunc_or_throw(detail::as_double(v));
    throw Error("字号要求不是整数：" + json::to_text(v));
}

// Twips wanted for a spacing value in points: whole points first, then times 20.
long long spacing_twips(const Json& v) {
    return detail::mul_or_throw(detail::trunc_or_throw(detail::as_double(_num(v))), 20);
}

bool text_equals(const Attr& cur, const Json& want) {
    return cur && want.is_string() && *cur == want.get_ref<const std::string&>();
}

// w:ascii, or w:hAnsi when w:ascii is missing or empty; none without w:rFonts.
Attr latin_font(const xml::Element* rf) {
    if (!rf) return std::nullopt;
    Attr ascii = wattr(rf, "ascii");
    if (ascii && !ascii->empty()) return ascii;
    return wattr(rf, "hAnsi");
}

bool no_bold_text_run(const std::vector<xml::Element*>& runs) {
    for (const xml::Element* r : runs)
        if (detail::run_is_bold(*r)) return false;
    return true;
}

// The line-spacing test shared by both: a stated rule and value must be written exactly.
bool line_departs(const xml::Element* ppr, const Json& spec) {
    if (!detail::is_set(spec, "line_rule") && !detail::is_set(spec, "line_val")) return false;
    LineSpacing want = _line(spec);
    if (!want.rule || !want.value) return false;
    const xml::Element* spacing = ppr ? detail::child(*ppr, "spacing") : nullptr;
    Attr line = wattr(spacing, "line");
    if (!line) return true;
    if (detail::doc_int(*line, "w:line") != *want.value) return true;
    Attr rule = wattr(spacing, "lineRule");
    std::string cur_rule = rule && !rule->empty() ? *rule : "auto";
    return cur_rule != *want.rule;
}

}  // namespace

bool _para_needs_fix(const xml::Element& p, const docxutils::LevelSpec& spec) {
    const std::vector<xml::Element*> runs = detail::text_runs(p);
    const bool zh_set = detail::is_set(spec, "zh_font"), sz_set = detail::is_set(spec, "sz");
    const std::string en = _eff_en(spec);

    for (const xml::Element* r : runs) {
        const xml::Element* rpr = detail::child(*r, "rPr");
        if (!rpr) return true;
        const xml::Element* rf = detail::child(*rpr, "rFonts");
        if (zh_set && !text_equals(wattr(rf, "eastAsia"), sget(spec, "zh_font"))) return true;
        if (latin_font(rf) != en) return true;
        if (sz_set) {
            Attr val = wattr(detail::child(*rpr, "sz"), "val");
            if (!val) return true;
            long long cur = detail::doc_int(*val, "w:sz");
            if (cur != spec_whole(sget(spec, "sz"))) return true;
        }
    }

    const xml::Element* ppr = detail::child(p, "pPr");
    const xml::Element* ind = ppr ? detail::child(*ppr, "ind") : nullptr;
    const Json& indent_chars = sget(spec, "indent_chars");
    const bool type_none = detail::eq_text(sget(spec, "indent_type"), "none");
    if (json::truthy(indent_chars) && !type_none) {
        const double wanted = detail::as_double(_num(indent_chars)) * 100;
        Attr flc = wattr(ind, "firstLineChars");
        if (!flc) return true;
        if (static_cast<double>(detail::doc_int(*flc, "w:firstLineChars")) != wanted) return true;
    } else if (type_none || detail::eq_zero(indent_chars)) {
        if (ind) return true;
    }

    if (detail::is_set(spec, "align")) {
        const xml::Element* jc = ppr ? detail::child(*ppr, "jc") : nullptr;
        Attr v = wattr(jc, "val");
        if (!jc || v != _align(sget(spec, "align"))) return true;
    }

    const xml::Element* spacing = ppr ? detail::child(*ppr, "spacing") : nullptr;
    for (const char* key : {"before_pt", "after_pt"}) {
        if (!detail::present(spec, key)) continue;
        const char* attr = std::string_view(key) == "before_pt" ? "before" : "after";
        Attr cur = wattr(spacing, attr);
        if (!cur) return true;
        long long have = detail::doc_int(*cur, attr);
        if (differs_by_more(have, spacing_twips(sget(spec, key)), 20)) return true;
    }

    if (line_departs(ppr, spec)) return true;

    // Hanging indents: the left indent is wanted equal to the hanging amount.
    struct Hanging {
        const char* key;
        double factor;
        const char* hanging;
        const char* left;
    };
    for (const Hanging& h : {Hanging{"hanging_cm", 567, "hanging", "left"},
                             Hanging{"hanging_chars", 100, "hangingChars", "leftChars"}}) {
        if (!detail::present(spec, h.key)) continue;
        long long wanted = detail::round_or_throw(detail::as_double(_num(sget(spec, h.key))) * h.factor);
        if (!ind) return true;
        for (const char* attr : {h.hanging, h.left}) {
            Attr cur = wattr(ind, attr);
            if (!cur || differs_by_more(detail::doc_int(*cur, attr), wanted, 10)) return true;
        }
    }

    if (detail::is_set(spec, "bold") && no_bold_text_run(runs)) return true;
    return false;
}

bool _heading_needs_fix(const xml::Element& p, const docxutils::LevelSpec& hspec,
                        const std::optional<std::string>& target) {
    if (_cur_style_id(p) != target) return true;

    const std::vector<xml::Element*> runs = detail::text_runs(p);
    const bool zh_set = detail::is_set(hspec, "zh_font"), sz_set = detail::is_set(hspec, "sz");
    if (zh_set || sz_set || detail::is_set(hspec, "en_font")) {
        const std::string en = _eff_en(hspec);
        for (const xml::Element* r : runs) {
            const xml::Element* rpr = detail::child(*r, "rPr");
            if (!rpr) continue;
            const xml::Element* rf = detail::child(*rpr, "rFonts");
            if (zh_set) {
                Attr ea = wattr(rf, "eastAsia");
                if (ea && !text_equals(ea, sget(hspec, "zh_font"))) return true;
            }
            Attr latin = latin_font(rf);
            if (latin && *latin != en) return true;
            if (sz_set) {
                Attr cur = wattr(detail::child(*rpr, "sz"), "val");
                if (cur && detail::doc_int(*cur, "w:sz") !=
                               detail::trunc_or_throw(detail::as_double(_num(sget(hspec, "sz")))))
                    return true;
            }
        }
    }

    const xml::Element* ppr = detail::child(p, "pPr");
    if (detail::is_set(hspec, "align")) {
        const xml::Element* jc = ppr ? detail::child(*ppr, "jc") : nullptr;
        if (jc && wattr(jc, "val") != _align(sget(hspec, "align"))) return true;
    }

    const xml::Element* spacing = ppr ? detail::child(*ppr, "spacing") : nullptr;
    for (const char* key : {"before_pt", "after_pt"}) {
        if (!detail::present(hspec, key)) continue;
        const char* attr = std::string_view(key) == "before_pt" ? "before" : "after";
        Attr cur = wattr(spacing, attr);
        if (cur && differs_by_more(detail::doc_int(*cur, attr), spacing_twips(sget(hspec, key)), 20)) return true;
    }

    if (line_departs(ppr, hspec)) return true;
    if (detail::is_set(hspec, "bold") && no_bold_text_run(runs)) return true;
    return false;
}

}  // namespace vlm::headings_fix
