#include "vlm_app/core/headings_fix/needs_fix.hpp"

#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/text.hpp"

#include <vector>

namespace vlm::headings_fix {

using docxutils::MeasureUnit;
using detail::sget;
using detail::wattr;

namespace {

using Attr = std::optional<std::string>;
using Num = std::optional<long long>;

// Document values compared as numbers. A length may carry a unit, which the file format allows;
// a count of hundredths of a character or of 240ths of a line may not. None for anything else,
// which the tests take as a departure.
Num length_of(const std::string& v, MeasureUnit unit) { return docxutils::read_measure(v, unit); }
Num count_of(const std::string& v) { return text::parse_int(v); }

// |a - b| > limit without overflow for any two 64-bit values.
bool differs_by_more(long long a, long long b, long long limit) {
    __int128 d = static_cast<__int128>(a) - static_cast<__int128>(b);
    if (d < 0) d = -d;
    return d > limit;
}

bool text_equals(const Attr& cur, const Json& want) { return cur && *cur == detail::spec_text(want); }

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
    Attr rule = wattr(spacing, "lineRule");
    const std::string cur_rule = rule && !rule->empty() ? *rule : "auto";
    // Under "auto" the value counts 240ths of a line, which no unit expresses.
    Num cur = cur_rule == "auto" ? count_of(*line) : length_of(*line, MeasureUnit::twips);
    return !cur || *cur != *want.value || cur_rule != *want.rule;
}

}  // namespace

bool _para_needs_fix(const xml::Element& p, const docxutils::LevelSpec& spec) {
    const std::vector<xml::Element*> runs = detail::written_text_runs(p);
    const bool zh_set = detail::is_set(spec, "zh_font");
    const Num want_sz = detail::is_set(spec, "sz") ? detail::written_size(sget(spec, "sz")) : std::nullopt;
    const std::string en = _eff_en(spec);

    // A spec that asks nothing of the runs leaves them as they are, so their fonts are not judged.
    const bool judge_runs = detail::writes_runs(spec);
    for (const xml::Element* r : runs) {
        if (!judge_runs) break;
        const xml::Element* rpr = detail::child(*r, "rPr");
        if (!rpr) return true;
        const xml::Element* rf = detail::child(*rpr, "rFonts");
        if (zh_set && !text_equals(wattr(rf, "eastAsia"), sget(spec, "zh_font"))) return true;
        if (latin_font(rf) != en) return true;
        if (want_sz) {
            Attr val = wattr(detail::child(*rpr, "sz"), "val");
            if (!val) return true;
            Num cur = length_of(*val, MeasureUnit::half_points);
            if (!cur || *cur != *want_sz) return true;
        }
    }

    const xml::Element* ppr = detail::child(p, "pPr");
    const xml::Element* ind = ppr ? detail::child(*ppr, "ind") : nullptr;
    const Json& indent_chars = sget(spec, "indent_chars");
    const bool type_none = detail::eq_text(sget(spec, "indent_type"), "none");
    const bool hanging = detail::present(spec, "hanging_cm") || detail::present(spec, "hanging_chars");
    // A hanging indent, when asked for, is what the writer puts in place of any first-line rule;
    // it is tested below.
    if (!hanging && json::truthy(indent_chars) && !type_none) {
        Attr flc = wattr(ind, "firstLineChars");
        if (!flc) return true;
        Num cur = count_of(*flc);
        if (!cur || *cur != detail::written_first_line_chars(indent_chars)) return true;
    } else if (!hanging && (type_none || detail::eq_zero(indent_chars))) {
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
        Attr val = wattr(spacing, std::string_view(key) == "before_pt" ? "before" : "after");
        if (!val) return true;
        Num cur = length_of(*val, MeasureUnit::twips);
        if (!cur || differs_by_more(*cur, detail::written_spacing(sget(spec, key)), 20)) return true;
    }

    if (line_departs(ppr, spec)) return true;

    // Hanging indents: the left indent is wanted equal to the hanging amount.
    struct Hanging {
        const char* key;
        double factor;
        const char* hanging;
        const char* left;
        bool twips;
    };
    for (const Hanging& h : {Hanging{"hanging_cm", docxutils::TWIPS_PER_CM_ROUNDED, "hanging", "left", true},
                             Hanging{"hanging_chars", 100, "hangingChars", "leftChars", false}}) {
        if (!detail::present(spec, h.key)) continue;
        const long long wanted = detail::written_hanging(sget(spec, h.key), h.factor);
        if (!ind) return true;
        for (const char* attr : {h.hanging, h.left}) {
            Attr val = wattr(ind, attr);
            if (!val) return true;
            Num cur = h.twips ? length_of(*val, MeasureUnit::twips) : count_of(*val);
            if (!cur || differs_by_more(*cur, wanted, 10)) return true;
        }
    }

    if (detail::is_set(spec, "bold") && no_bold_text_run(runs)) return true;
    return false;
}

bool _heading_needs_fix(const xml::Element& p, const docxutils::LevelSpec& hspec,
                        const std::optional<std::string>& target) {
    if (_cur_style_id(p) != target) return true;

    const std::vector<xml::Element*> runs = detail::written_text_runs(p);
    const bool zh_set = detail::is_set(hspec, "zh_font"), sz_set = detail::is_set(hspec, "sz");
    if (zh_set || sz_set || detail::is_set(hspec, "en_font")) {
        const std::string en = _eff_en(hspec);
        // A size the writer would not write ("小四", 0 or below) asks for none.
        const Num want_sz = sz_set ? detail::written_size(sget(hspec, "sz")) : std::nullopt;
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
            if (want_sz) {
                Attr val = wattr(detail::child(*rpr, "sz"), "val");
                if (!val) continue;
                Num cur = length_of(*val, MeasureUnit::half_points);
                if (!cur || *cur != *want_sz) return true;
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
        Attr val = wattr(spacing, std::string_view(key) == "before_pt" ? "before" : "after");
        if (!val) continue;
        Num cur = length_of(*val, MeasureUnit::twips);
        if (!cur || differs_by_more(*cur, detail::written_spacing(sget(hspec, key)), 20)) return true;
    }

    if (line_departs(ppr, hspec)) return true;
    if (detail::is_set(hspec, "bold") && no_bold_text_run(runs)) return true;
    return false;
}

}  // namespace vlm::headings_fix
