#include "vlm_app/core/headings_fix/needs_fix.hpp"

#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <vector>

namespace vlm::headings_fix {

using docxutils::AttrKey;
using docxutils::MeasureUnit;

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

// w:ascii, or w:hAnsi when w:ascii is missing or empty; none when neither is shown.
const Attr& latin_font(const docxutils::RunProps& r) {
    const Attr& ascii = docxutils::value_of(r.ascii);
    if (ascii && !ascii->empty()) return ascii;
    return docxutils::value_of(r.hAnsi);
}

// What the paragraph and its runs show, read as needed: most paragraphs are judged on a few runs.
// What run() gives holds until it is asked again.
class Shown {
public:
    Shown(const xml::Element& p, const docxutils::StyleMap* styles, const docxutils::DocDefaults* defaults,
          docxutils::ShownProps* kept = nullptr)
        : p_(p), styles_(styles ? *styles : no_styles()), defaults_(defaults ? *defaults : no_defaults()), kept_(kept) {}
    // Held until the next paragraph is asked of `kept`; each value a copy would count up and down.
    const docxutils::ParaProps& para() {
        if (kept_) return kept_->ppr(p_, styles_, defaults_);
        if (!para_) para_ = docxutils::shown_ppr(p_, styles_, defaults_);
        return *para_;
    }
    const docxutils::RunProps& run(const xml::Element& r) {
        if (kept_) {
            // Every run of the paragraph stands on one base, which the kept answers hold on to.
            if (!kept_base_) kept_base_ = &kept_->base(p_, styles_, defaults_);
            return kept_->rpr(r, styles_, *kept_base_, defaults_.theme);
        }
        if (!base_) base_ = docxutils::paragraph_run_base(p_, styles_, defaults_);
        return run_ = docxutils::shown_rpr(r, styles_, *base_, defaults_.theme);
    }

private:
    static const docxutils::StyleMap& no_styles() {
        static const docxutils::StyleMap none;
        return none;
    }
    static const docxutils::DocDefaults& no_defaults() {
        static const docxutils::DocDefaults none;
        return none;
    }
    const xml::Element& p_;
    const docxutils::StyleMap& styles_;
    const docxutils::DocDefaults& defaults_;
    docxutils::ShownProps* kept_;
    const docxutils::RunProps* kept_base_ = nullptr;
    std::optional<docxutils::RunProps> base_;
    docxutils::RunProps run_;
    std::optional<docxutils::ParaProps> para_;
};

bool no_bold_text_run(const std::vector<xml::Element*>& runs, Shown& shown) {
    for (const xml::Element* r : runs)
        if (shown.run(*r).bold.value_or(false)) return false;
    return true;
}

// The line-spacing test shared by both: a line spacing asked for must be shown exactly.
bool line_departs(const docxutils::ParaProps& pp, const LineSpacing& want) {
    if (!want.rule || !want.value) return false;
    const Attr& line = docxutils::value_of(pp.line);
    if (!line) return true;
    const Attr& rule = docxutils::value_of(pp.lineRule);
    const std::string cur_rule = rule && !rule->empty() ? *rule : "auto";
    // Under "auto" the value counts 240ths of a line, which no unit expresses.
    Num cur = cur_rule == "auto" ? count_of(*line) : length_of(*line, MeasureUnit::twips);
    return !cur || *cur != *want.value || cur_rule != *want.rule;
}

// The spacing before and after, within a point of what is written. `missing` is the answer for a
// paragraph that shows none.
bool spacing_departs(const docxutils::ParaProps& pp, const WrittenFormat& want, bool missing) {
    for (const auto& [key, twips] : {std::pair{&docxutils::ParaProps::before, want.before_twips},
                                     std::pair{&docxutils::ParaProps::after, want.after_twips}}) {
        if (!twips) continue;
        const Attr& val = docxutils::value_of(pp.*key);
        if (!val) {
            if (missing) return true;
            continue;
        }
        Num cur = length_of(*val, MeasureUnit::twips);
        if (!cur || differs_by_more(*cur, *twips, 20)) return true;
    }
    return false;
}

// Whether any indent is shown: a value that is not zero, or that does not read, counts.
bool shows_indent(const docxutils::ParaProps& pp) {
    for (const auto& [key, twips] : {std::pair{&docxutils::ParaProps::firstLineChars, false},
                                     std::pair{&docxutils::ParaProps::hangingChars, false},
                                     std::pair{&docxutils::ParaProps::leftChars, false},
                                     std::pair{&docxutils::ParaProps::firstLine, true},
                                     std::pair{&docxutils::ParaProps::hanging, true},
                                     std::pair{&docxutils::ParaProps::left, true}}) {
        const Attr& val = docxutils::value_of(pp.*key);
        if (!val || val->empty()) continue;
        Num cur = twips ? length_of(*val, MeasureUnit::twips) : count_of(*val);
        if (!cur || *cur != 0) return true;
    }
    return false;
}

// The paragraph's alignment passes: it is the one asked for, or one the level also allows.
bool align_allowed(const docxutils::ParaProps& pp, const WrittenFormat& want) {
    const Attr& jc = docxutils::value_of(pp.jc);
    if (jc == *want.align) return true;
    return jc && std::find(want.align_also.begin(), want.align_also.end(), *jc) != want.align_also.end();
}

}  // namespace

bool _para_needs_fix(const xml::Element& p, const WrittenFormat& want, const docxutils::StyleMap* styles,
                     const docxutils::DocDefaults* defaults, docxutils::ShownProps* kept) {
    Shown shown(p, styles, defaults, kept);
    const std::vector<xml::Element*> runs = detail::written_text_runs(p);
    // A spec that asks nothing of the runs leaves them as they are, so their fonts are not judged.
    if (want.rewrites_runs()) {
        for (const xml::Element* r : runs) {
            const docxutils::RunProps& rp = shown.run(*r);
            if (want.east_asia && docxutils::value_of(rp.eastAsia) != *want.east_asia) return true;
            if (latin_font(rp) != want.latin) return true;
            if (want.half_points) {
                const Attr& val = docxutils::value_of(rp.sz);
                if (!val) return true;
                Num cur = length_of(*val, MeasureUnit::half_points);
                if (!cur || *cur != *want.half_points) return true;
            }
        }
    }

    const docxutils::ParaProps& pp = shown.para();
    switch (want.indent) {
        case WrittenFormat::Indent::first_line: {
            const Attr& flc = docxutils::value_of(pp.firstLineChars);
            if (!flc) return true;
            Num cur = count_of(*flc);
            if (!cur || *cur != want.first_line_chars) return true;
            break;
        }
        case WrittenFormat::Indent::none:
            if (shows_indent(pp)) return true;
            break;
        default:  // hanging: tested with its amounts below
            break;
    }

    if (want.align && !align_allowed(pp, want)) return true;

    if (spacing_departs(pp, want, true)) return true;
    if (line_departs(pp, want.line)) return true;

    // Hanging indents: the left indent is wanted equal to the hanging amount. One in characters,
    // where asked for, is the one shown (characters win over twips), so twips are then not read.
    struct Hanging {
        std::optional<long long> wanted;
        AttrKey docxutils::ParaProps::*hanging;
        AttrKey docxutils::ParaProps::*left;
        bool twips;
    };
    const Hanging hanging =
        want.hanging_chars
            ? Hanging{want.hanging_chars, &docxutils::ParaProps::hangingChars, &docxutils::ParaProps::leftChars, false}
            : Hanging{want.hanging_twips, &docxutils::ParaProps::hanging, &docxutils::ParaProps::left, true};
    if (hanging.wanted)
        for (AttrKey docxutils::ParaProps::*key : {hanging.hanging, hanging.left}) {
            const Attr& val = docxutils::value_of(pp.*key);
            if (!val) return true;
            Num cur = hanging.twips ? length_of(*val, MeasureUnit::twips) : count_of(*val);
            if (!cur || differs_by_more(*cur, *hanging.wanted, 10)) return true;
        }

    if (want.bold && no_bold_text_run(runs, shown)) return true;
    if (want.undo_bold && !no_bold_text_run(runs, shown)) return true;
    return false;
}

bool _shows_indent(const xml::Element& p, const docxutils::StyleMap* styles, const docxutils::DocDefaults* defaults) {
    return shows_indent(Shown(p, styles, defaults).para());
}

bool _para_needs_fix(const xml::Element& p, const format_profile::LevelSpec& spec) {
    return _para_needs_fix(p, _written_format(spec));
}

bool _heading_needs_fix(const xml::Element& p, const WrittenFormat& want, const std::optional<std::string>& target,
                        const docxutils::StyleMap* styles, const docxutils::DocDefaults* defaults,
                        docxutils::ShownProps* kept) {
    if (_cur_style_id(p) != target) return true;

    Shown shown(p, styles, defaults, kept);
    const std::vector<xml::Element*> runs = detail::written_text_runs(p);
    if (want.names_font_or_size) {
        for (const xml::Element* r : runs) {
            const docxutils::RunProps& rp = shown.run(*r);
            if (want.east_asia) {
                const Attr& ea = docxutils::value_of(rp.eastAsia);
                if (ea && *ea != *want.east_asia) return true;
            }
            const Attr& latin = latin_font(rp);
            if (latin && *latin != want.latin) return true;
            // A size the writer would not write ("小四", 0 or below) asks for none.
            if (want.half_points) {
                const Attr& val = docxutils::value_of(rp.sz);
                if (!val) continue;
                Num cur = length_of(*val, MeasureUnit::half_points);
                if (!cur || *cur != *want.half_points) return true;
            }
        }
    }

    const docxutils::ParaProps& pp = shown.para();
    if (want.align && pp.jc && !align_allowed(pp, want)) return true;

    if (spacing_departs(pp, want, false)) return true;
    if (line_departs(pp, want.line)) return true;
    if (want.bold && no_bold_text_run(runs, shown)) return true;
    if (want.undo_bold && !no_bold_text_run(runs, shown)) return true;
    return false;
}

const WrittenFormat& _kept_align(const xml::Element& p, const WrittenFormat& want, std::optional<WrittenFormat>& own,
                                 const docxutils::StyleMap* styles, const docxutils::DocDefaults* defaults) {
    if (!want.align || want.align_also.empty()) return want;
    const docxutils::ParaProps pp = Shown(p, styles, defaults).para();
    const Attr& jc = docxutils::value_of(pp.jc);
    if (!jc || *jc == *want.align || !align_allowed(pp, want)) return want;
    own = want;
    own->align = *jc;
    return *own;
}

const LevelFormat& _kept_align(const xml::Element& p, const LevelFormat& f, std::optional<LevelFormat>& own,
                               const docxutils::StyleMap* styles, const docxutils::DocDefaults* defaults) {
    std::optional<WrittenFormat> written;
    if (&_kept_align(p, f.written, written, styles, defaults) == &f.written) return f;
    own = LevelFormat{std::move(*written), f.summary};
    return *own;
}

bool _heading_needs_fix(const xml::Element& p, const format_profile::LevelSpec& hspec,
                        const std::optional<std::string>& target) {
    return _heading_needs_fix(p, _written_format(hspec), target);
}

}  // namespace vlm::headings_fix
