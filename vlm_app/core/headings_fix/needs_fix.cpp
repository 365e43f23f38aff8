#include "vlm_app/core/headings_fix/needs_fix.hpp"

#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/text.hpp"

#include <vector>

namespace vlm::headings_fix {

using docxutils::MeasureUnit;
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

// The line-spacing test shared by both: a line spacing asked for must be written exactly.
bool line_departs(const xml::Element* ppr, const LineSpacing& want) {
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

// The spacing before and after, within a point of what is written. `missing` is the answer for a
// paragraph that does not state it.
bool spacing_departs(const xml::Element* ppr, const WrittenFormat& want, bool missing) {
    const xml::Element* spacing = ppr ? detail::child(*ppr, "spacing") : nullptr;
    for (const auto& [attr, twips] : {std::pair{"before", want.before_twips}, std::pair{"after", want.after_twips}}) {
        if (!twips) continue;
        Attr val = wattr(spacing, attr);
        if (!val) {
            if (missing) return true;
            continue;
        }
        Num cur = length_of(*val, MeasureUnit::twips);
        if (!cur || differs_by_more(*cur, *twips, 20)) return true;
    }
    return false;
}

}  // namespace

bool _para_needs_fix(const xml::Element& p, const WrittenFormat& want) {
    const std::vector<xml::Element*> runs = detail::written_text_runs(p);
    // A spec that asks nothing of the runs leaves them as they are, so their fonts are not judged.
    if (want.rewrites_runs()) {
        for (const xml::Element* r : runs) {
            const xml::Element* rpr = detail::child(*r, "rPr");
            if (!rpr) return true;
            const xml::Element* rf = detail::child(*rpr, "rFonts");
            if (want.east_asia && wattr(rf, "eastAsia") != *want.east_asia) return true;
            if (latin_font(rf) != want.latin) return true;
            if (want.half_points) {
                Attr val = wattr(detail::child(*rpr, "sz"), "val");
                if (!val) return true;
                Num cur = length_of(*val, MeasureUnit::half_points);
                if (!cur || *cur != *want.half_points) return true;
            }
        }
    }

    const xml::Element* ppr = detail::child(p, "pPr");
    const xml::Element* ind = ppr ? detail::child(*ppr, "ind") : nullptr;
    switch (want.indent) {
        case WrittenFormat::Indent::first_line: {
            Attr flc = wattr(ind, "firstLineChars");
            if (!flc) return true;
            Num cur = count_of(*flc);
            if (!cur || *cur != want.first_line_chars) return true;
            break;
        }
        case WrittenFormat::Indent::none:
            if (ind) return true;
            break;
        default:  // hanging: tested with its amounts below
            break;
    }

    if (want.align) {
        const xml::Element* jc = ppr ? detail::child(*ppr, "jc") : nullptr;
        if (!jc || wattr(jc, "val") != *want.align) return true;
    }

    if (spacing_departs(ppr, want, true)) return true;
    if (line_departs(ppr, want.line)) return true;

    // Hanging indents: the left indent is wanted equal to the hanging amount.
    struct Hanging {
        std::optional<long long> wanted;
        const char* hanging;
        const char* left;
        bool twips;
    };
    for (const Hanging& h : {Hanging{want.hanging_twips, "hanging", "left", true},
                             Hanging{want.hanging_chars, "hangingChars", "leftChars", false}}) {
        if (!h.wanted) continue;
        if (!ind) return true;
        for (const char* attr : {h.hanging, h.left}) {
            Attr val = wattr(ind, attr);
            if (!val) return true;
            Num cur = h.twips ? length_of(*val, MeasureUnit::twips) : count_of(*val);
            if (!cur || differs_by_more(*cur, *h.wanted, 10)) return true;
        }
    }

    if (want.bold && no_bold_text_run(runs)) return true;
    return false;
}

bool _para_needs_fix(const xml::Element& p, const docxutils::LevelSpec& spec) {
    return _para_needs_fix(p, _written_format(spec));
}

bool _heading_needs_fix(const xml::Element& p, const WrittenFormat& want, const std::optional<std::string>& target) {
    if (_cur_style_id(p) != target) return true;

    const std::vector<xml::Element*> runs = detail::written_text_runs(p);
    if (want.names_font_or_size) {
        for (const xml::Element* r : runs) {
            const xml::Element* rpr = detail::child(*r, "rPr");
            if (!rpr) continue;
            const xml::Element* rf = detail::child(*rpr, "rFonts");
            if (want.east_asia) {
                Attr ea = wattr(rf, "eastAsia");
                if (ea && *ea != *want.east_asia) return true;
            }
            Attr latin = latin_font(rf);
            if (latin && *latin != want.latin) return true;
            // A size the writer would not write ("小四", 0 or below) asks for none.
            if (want.half_points) {
                Attr val = wattr(detail::child(*rpr, "sz"), "val");
                if (!val) continue;
                Num cur = length_of(*val, MeasureUnit::half_points);
                if (!cur || *cur != *want.half_points) return true;
            }
        }
    }

    const xml::Element* ppr = detail::child(p, "pPr");
    if (want.align) {
        const xml::Element* jc = ppr ? detail::child(*ppr, "jc") : nullptr;
        if (jc && wattr(jc, "val") != *want.align) return true;
    }

    if (spacing_departs(ppr, want, false)) return true;
    if (line_departs(ppr, want.line)) return true;
    if (want.bold && no_bold_text_run(runs)) return true;
    return false;
}

bool _heading_needs_fix(const xml::Element& p, const docxutils::LevelSpec& hspec,
                        const std::optional<std::string>& target) {
    return _heading_needs_fix(p, _written_format(hspec), target);
}

}  // namespace vlm::headings_fix
