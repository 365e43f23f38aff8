/*
 * Puts heading formats into short Chinese texts: what a level asks for, what a paragraph shows
 * now, and how one departs from the other. A paragraph's shown values come from resolving each
 * written run against the paragraph's run base, then the style map and document defaults, so
 * formatting that comes from a style counts like formatting stated directly. The difference texts
 * compare values largely as words, so two values with the same wording give no entry. Separate
 * helpers decide when a Latin font or a first-line indent cannot be seen on the page and should
 * not count as a difference. The paragraph is only read, and the only shared state is empty
 * default style maps and document defaults.
 */
#include "vlm_app/core/headings_fix/summaries.hpp"

#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/sizes.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/formatting.hpp"
#include "vlm_app/core/headings_fix/needs_fix.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/core/headings_fix/written_format.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <optional>
#include <tuple>
#include <vector>

namespace vlm::headings_fix {

using detail::sget;
using detail::spec_text;

// Each part appears only when the spec states it, and a spec that yields no part gives "（同模板）"
// instead of an empty text. An indent or line rule of another kind than the two tested below adds
// nothing, so such a spec can still end up as "（同模板）".
std::string _fmt_summary(const format_profile::LevelSpec& spec) {
    std::vector<std::string> parts;
    if (detail::is_set(spec, "zh_font")) parts.push_back("字体" + spec_text(sget(spec, "zh_font")));
    if (detail::is_set(spec, "size")) parts.push_back("字号" + spec_text(sget(spec, "size")));
    if (detail::eq_text(sget(spec, "indent_type"), "first"))
        parts.push_back("首行缩进" + _num_str(sget(spec, "indent_chars")) + "字符");
    // The value is worded in points, which fits only an exact line rule; under another rule the
    // number would mean something else, so it is left out.
    if (detail::eq_text(sget(spec, "line_rule"), "exact") && detail::is_set(spec, "line_val"))
        parts.push_back("固定值" + _num_str(sget(spec, "line_val")) + "磅");
    if (parts.empty()) return "（同模板）";
    return text::join(parts, " / ");
}

namespace {

// Whether the paragraph shows a first-line indent: its indent in characters where one is shown,
// else in twips; a value that does not read states one all the same.
bool shows_first_line(const docxutils::ParaProps& pp) {
    const docxutils::Attr chars = docxutils::val(pp.firstLineChars);
    // A stated character count decides alone: firstLineChars "0" means no indent even beside a
    // non-zero firstLine. Only a missing or empty count lets the twips value speak.
    if (chars && !chars->empty()) {
        const std::optional<long long> n = text::parse_int(*chars);
        return !n || *n != 0;
    }
    const docxutils::Attr twips = docxutils::val(pp.firstLine);
    if (!twips || twips->empty()) return false;
    const std::optional<long long> n = docxutils::read_measure(*twips, docxutils::MeasureUnit::twips);
    return !n || *n != 0;
}

// Drawn in the East Asian font whatever the run's hint: CJK characters, kana, hangul, CJK and
// full-width marks. Quotes, dashes and the middle dot are not among them: Word may draw those in
// either font.
bool east_asian_only(char32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x2FFF) || (cp >= 0x3000 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
           (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE10 && cp <= 0xFE1F) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

}  // namespace

// The walk stops at the first character that may need the Latin font, and the negation turns
// "stopped early" into true. Digits, Latin letters and the quotes and dashes left out of
// east_asian_only all count; spaces do not. "第一章 绪论" gives false, "1 绪论" gives true at the "1".
bool _shows_latin_text(const xml::Element& p) {
    static const xml::Name T{docxutils::w("t")}, DEL{docxutils::w("delText")}, HYPHEN{docxutils::w("noBreakHyphen")};
    return !p.for_each_descendant([](const xml::Element& e) {
        // A no-break hyphen is an element of its own without text, so the character loop below
        // would miss it.
        if (e.tag == HYPHEN) return xml::Visit::stop;
        if (e.tag != T && e.tag != DEL) return xml::Visit::go_on;
        const std::string_view s = e.text.view();
        // The loop has no increment because decode moves i past the character it reads, which may
        // take several bytes.
        for (std::size_t i = 0; i < s.size();) {
            const char32_t cp = text::decode(s, i);
            if (!text::is_space(cp) && !east_asian_only(cp)) return xml::Visit::stop;
        }
        return xml::Visit::go_on;
    });
}

namespace {

// A first-line indent of a centred title that fits on one line moves it by half the indent: the
// page shows no indent to speak of. A heading's line holds some thirty characters of its size.
bool indent_unseen(const xml::Element& p, const WrittenFormat& want) {
    // All three conditions are needed: a left-aligned heading, or one whose alignment is not asked
    // for, keeps its indent in the comparison. The length is taken without outer spaces; 24
    // characters still count as one line, 25 do not.
    return want.indent == WrittenFormat::Indent::first_line && want.align == "center" &&
           text::length(text::strip(_text_of(p))) <= 24;
}

// Returns `want` with its Latin font replaced by the one the runs already show, when the paragraph
// has no text to draw in it. A comparison with the result then finds no Latin difference. Whenever
// one shown font cannot be settled, `want` comes back unchanged, so the difference stays.
WrittenFormat seen_latin(const xml::Element& p, const WrittenFormat& want, const docxutils::StyleMap* styles,
                         const docxutils::DocDefaults* defaults) {
    if (!want.rewrites_runs() || _shows_latin_text(p)) return want;
    // Static, so that the references below stay valid and a caller without styles or defaults
    // follows the same path as one with them.
    static const docxutils::StyleMap no_styles;
    static const docxutils::DocDefaults no_defaults;
    const docxutils::StyleMap& sm = styles ? *styles : no_styles;
    const docxutils::DocDefaults& dd = defaults ? *defaults : no_defaults;
    const docxutils::RunProps base = docxutils::paragraph_run_base(p, sm, dd);
    std::optional<std::string> shown;
    // As the needs-fix tests read a run's Latin font; a run that shows none, or two runs that
    // differ, leave nothing to stand for the one asked.
    for (const xml::Element* run : detail::written_text_runs(p)) {
        const docxutils::RunProps r = docxutils::shown_rpr(*run, sm, base, dd.theme);
        docxutils::Attr l = docxutils::val(r.ascii);
        if (!l || l->empty()) l = docxutils::val(r.hAnsi);
        // hAnsi has already been tried here, so a missing value means the run states neither font.
        // Two runs showing different fonts also end the search, since replacing the asked font by
        // either would hide the other.
        if (!l || (shown && *shown != *l)) return want;
        shown = std::move(l);
    }
    // Reached with nothing shown only when the paragraph has no written text runs.
    if (!shown) return want;
    WrittenFormat seen = want;
    seen.latin = std::move(*shown);
    return seen;
}

}  // namespace

// Narrows `want` to what a reader of the page could notice. Both adjustments are judged
// independently: seen_latin changes nothing but the Latin font, so the indent test can use the
// original `want`.
WrittenFormat _seen_format(const xml::Element& p, const WrittenFormat& want, const docxutils::StyleMap* styles,
                           const docxutils::DocDefaults* defaults) {
    WrittenFormat seen = seen_latin(p, want, styles, defaults);
    if (indent_unseen(p, want)) seen.indent = WrittenFormat::Indent::unstated;
    return seen;
}

// Font and size are each taken from the first run that gives one, so they may come from different
// runs: if the first states only a size and the second a font, the summary names both.
std::string _current_fmt(const xml::Element& p, const docxutils::StyleMap* styles,
                         const docxutils::DocDefaults* defaults) {
    static const docxutils::StyleMap no_styles;
    static const docxutils::DocDefaults no_defaults;
    const docxutils::StyleMap& sm = styles ? *styles : no_styles;
    const docxutils::DocDefaults& dd = defaults ? *defaults : no_defaults;
    const docxutils::RunProps base = docxutils::paragraph_run_base(p, sm, dd);
    std::string font;
    std::optional<long long> size;
    // The runs whose text the paragraph shows, as the differences read them: an empty run, a
    // picture's or a comment mark's would name a size the text does not have.
    for (const xml::Element* r : detail::written_text_runs(p)) {
        const docxutils::RunProps shown = docxutils::shown_rpr(*r, sm, base, dd.theme);
        if (font.empty())
            if (const docxutils::Attr ea = docxutils::val(shown.eastAsia)) font = *ea;
        if (!size) {
            // A size with a unit converts; one that reads neither way is left out.
            const docxutils::Attr v = docxutils::val(shown.sz);
            if (v && !v->empty()) size = docxutils::read_measure(*v, docxutils::MeasureUnit::half_points);
        }
        if (!font.empty() && size && *size != 0) break;
    }
    std::string out;
    out.reserve(64);  // room for the usual summary at once
    if (!font.empty()) out.append("字体").append(font).append(" / ");
    // A size of 0 is treated as no size and left out.
    if (size && *size != 0) out.append("字号").append(docxutils::size_words(*size)).append(" / ");
    // The indent words are added in every case, so the " / " after a font or size always has
    // something behind it and the result is never empty.
    out.append(shows_first_line(docxutils::shown_ppr(p, sm, dd)) ? "有缩进" : "无缩进");
    return out;
}

// The spec is ignored. Without styles or defaults, the summary rests on what the paragraph and its
// runs state themselves.
std::string _current_fmt(const xml::Element& p, const format_profile::LevelSpec&) {
    return _current_fmt(p, nullptr, nullptr);
}

// Lists each property in which the paragraph departs from `want` as "what shown → asked", joined
// by "；"; an empty text means no departure was found. Properties that `want` leaves unstated are
// skipped.
std::string _format_differences(const xml::Element& p, const WrittenFormat& want, const docxutils::StyleMap* styles,
                              const docxutils::DocDefaults* defaults) {
    static const docxutils::StyleMap no_styles;
    static const docxutils::DocDefaults no_defaults;
    const docxutils::StyleMap& sm = styles ? *styles : no_styles;
    const docxutils::DocDefaults& dd = defaults ? *defaults : no_defaults;
    std::vector<std::string> parts;
    // The test is on the final wording, so callers may pass values that are stored differently but
    // read the same, and no entry appears.
    auto differ = [&](const char* what, const std::string& shown, const std::string& asked) {
        if (shown != asked) parts.push_back(std::string(what) + " " + shown + " → " + asked);
    };
    const std::vector<xml::Element*> runs = detail::written_text_runs(p);
    // Fonts and size are compared only when the format rewrites runs. Bold has its own tests
    // further down, outside this condition.
    if (!runs.empty() && want.rewrites_runs()) {
        const docxutils::RunProps base = docxutils::paragraph_run_base(p, sm, dd);
        const bool latin_seen = _shows_latin_text(p);
        // Each property as the first run that departs in it shows it.
        std::optional<std::string> ea, latin, size;
        // Each property keeps its first departing value, independently of the others. With 黑体
        // asked and runs in 黑体, 宋体 and 楷体, the entry is "字体 宋体 → 黑体"; the third run is not named.
        for (const xml::Element* run : runs) {
            const docxutils::RunProps r = docxutils::shown_rpr(*run, sm, base, dd.theme);
            const std::string e = docxutils::val(r.eastAsia).value_or("未设置");
            if (!ea && want.east_asia && e != *want.east_asia) ea = e;
            docxutils::Attr l = docxutils::val(r.ascii);
            if (!l || l->empty()) l = docxutils::val(r.hAnsi);
            if (latin_seen && !latin && l.value_or("未设置") != want.latin) latin = l.value_or("未设置");
            if (!size && want.half_points) {
                const docxutils::Attr sz = docxutils::val(r.sz);
                const std::optional<long long> n =
                    sz ? docxutils::read_measure(*sz, docxutils::MeasureUnit::half_points) : std::nullopt;
                const std::string shown = n ? docxutils::size_words(*n) : std::string("未设置");
                // Compared as words; a missing or unreadable size shows as "未设置" and so counts as
                // a departure.
                if (shown != docxutils::size_words(*want.half_points)) size = shown;
            }
        }
        if (ea) differ("字体", *ea, *want.east_asia);
        if (latin) differ("西文字体", *latin, want.latin);
        if (size) differ("字号", *size, docxutils::size_words(*want.half_points));
    }
    const docxutils::ParaProps pp = docxutils::shown_ppr(p, sm, dd);
    if (want.indent == WrittenFormat::Indent::first_line && !indent_unseen(p, want)) {
        const docxutils::Attr flc = docxutils::val(pp.firstLineChars);
        const std::optional<long long> n = flc ? text::parse_int(*flc) : std::nullopt;
        // Only the character count can match, in hundredths of a character: 100 shown against 200
        // asked gives "首行缩进 1 字符 → 2 字符". An indent given in twips alone is listed as "非字符单位" even
        // if it is equally wide.
        differ("首行缩进", n ? numfmt::format("%g 字符", static_cast<double>(*n) / 100.0)
                             : (shows_first_line(pp) ? std::string("非字符单位") : std::string("无")),
               numfmt::format("%g 字符", static_cast<double>(want.first_line_chars) / 100.0));
    }
    if (want.indent == WrittenFormat::Indent::none && _shows_indent(p, styles, defaults)) parts.push_back("缩进 有 → 无");
    if (want.indent == WrittenFormat::Indent::hanging) {
        // The asked unit picks which attribute is read, so shown and asked numbers are in the same
        // unit; a hanging indent the paragraph states only in the other unit reads as absent.
        const bool chars = want.hanging_chars.has_value();
        const docxutils::Attr v = docxutils::val(chars ? pp.hangingChars : pp.hanging);
        const std::optional<long long> n =
            !v ? std::nullopt
               : chars ? text::parse_int(*v) : docxutils::read_measure(*v, docxutils::MeasureUnit::twips);
        auto words = [&](std::optional<long long> x) {
            if (!x || *x == 0) return std::string("无");
            return chars ? numfmt::format("%g 字符", static_cast<double>(*x) / 100.0)
                         : numfmt::format("%g 磅", docxutils::points_from_twips(static_cast<double>(*x)));
        };
        const std::optional<long long> asked = chars ? want.hanging_chars : want.hanging_twips;
        // The margin of 10 is in the unit in use, a tenth of a character or half a point. With 200
        // asked, 190 to 210 pass. A missing value always goes on to differ, but against an asked 0
        // both sides read "无" and nothing is listed.
        if (asked && (!n || *n > *asked + 10 || *n < *asked - 10)) differ("悬挂缩进", words(n), words(asked));
    }
    if (want.align) differ("对齐", docxutils::align_words(docxutils::val(pp.jc).value_or("left")), docxutils::align_words(*want.align));
    // Spacing may be off by 20 twips, one point, either way. With 120 asked, 100 to 140 pass,
    // while 90 gives "段前 4.5 磅 → 6 磅". A missing value is worded as 0 points, so it makes no entry
    // when 0 is asked.
    for (const auto& [what, key, twips] : {std::tuple{"段前", &docxutils::ParaProps::before, want.before_twips},
                                           std::tuple{"段后", &docxutils::ParaProps::after, want.after_twips}}) {
        if (!twips) continue;
        const docxutils::Attr v = docxutils::val(pp.*key);
        const std::optional<long long> n = v ? docxutils::read_measure(*v, docxutils::MeasureUnit::twips) : std::nullopt;
        if (!n || *n > *twips + 20 || *n < *twips - 20)
            differ(what, numfmt::format("%g 磅", docxutils::points_from_twips(static_cast<double>(n.value_or(0)))),
                   numfmt::format("%g 磅", docxutils::points_from_twips(static_cast<double>(*twips))));
    }
    if (want.line.rule && want.line.value) {
        // No stated spacing shows as single, yet the fixer still writes 240 there: naming it apart
        // keeps that change in the list.
        const docxutils::Attr line = docxutils::val(pp.line);
        differ("行距", line ? docxutils::line_words(docxutils::val(pp.lineRule), *line) : std::string("未设置"),
               docxutils::line_words(want.line.rule, std::to_string(*want.line.value)));
    }
    // One bold run is enough to satisfy this test; bold that no run states counts as not bold. The
    // run base is resolved again because this test also applies when fonts and size were not
    // compared.
    if (want.bold && !runs.empty()) {
        const docxutils::RunProps base = docxutils::paragraph_run_base(p, sm, dd);
        bool any = false;
        for (const xml::Element* run : runs) any = any || docxutils::shown_rpr(*run, sm, base, dd.theme).bold.value_or(false);
        if (!any) parts.push_back("加粗 否 → 是");
    }
    // The opposite threshold: a single bold run is enough for an entry, so a heading that is bold
    // only in part is listed here but not by the test above.
    if (want.undo_bold && !runs.empty()) {
        const docxutils::RunProps base = docxutils::paragraph_run_base(p, sm, dd);
        bool any = false;
        for (const xml::Element* run : runs) any = any || docxutils::shown_rpr(*run, sm, base, dd.theme).bold.value_or(false);
        if (any) parts.push_back("加粗 是 → 否");
    }
    return text::join(parts, "；");
}

namespace {

// Words every kind of indent the paragraph has, hanging first, then first-line and left. A
// non-zero character count wins over twips; zero or unreadable values in both add nothing. With
// hanging 420 and left 840 twips and no character counts, the result is "悬挂 21 磅，左 42 磅".
std::string indent_words(const docxutils::ParaProps& pp) {
    auto amount = [](const docxutils::AttrKey& chars, const docxutils::AttrKey& twips) -> std::optional<std::string> {
        if (const docxutils::Attr c = docxutils::val(chars); c && !c->empty())
            if (const std::optional<long long> n = text::parse_int(*c); n && *n != 0)
                return numfmt::format("%g 字符", static_cast<double>(*n) / 100.0);
        if (const docxutils::Attr t = docxutils::val(twips); t && !t->empty())
            if (const std::optional<long long> n = docxutils::read_measure(*t, docxutils::MeasureUnit::twips); n && *n != 0)
                return numfmt::format("%g 磅", docxutils::points_from_twips(static_cast<double>(*n)));
        return std::nullopt;
    };
    std::vector<std::string> parts;
    if (auto h = amount(pp.hangingChars, pp.hanging)) parts.push_back("悬挂 " + *h);
    if (auto f = amount(pp.firstLineChars, pp.firstLine)) parts.push_back("首行 " + *f);
    if (auto l = amount(pp.leftChars, pp.left)) parts.push_back("左 " + *l);
    return parts.empty() ? std::string("无") : text::join(parts, "，");
}

// A missing or unreadable value is worded as 0 points, so spacing that goes from unstated to a
// stated 0 is no difference.
std::string points_words(const docxutils::AttrKey& twips) {
    const docxutils::Attr v = docxutils::val(twips);
    const std::optional<long long> n = v ? docxutils::read_measure(*v, docxutils::MeasureUnit::twips) : std::nullopt;
    return numfmt::format("%g 磅", docxutils::points_from_twips(static_cast<double>(n.value_or(0))));
}

}  // namespace

// Compares two looks of the same heading instead of a look with a wanted format, so every property
// is tested and there are no numeric margins: spacing going from 120 to 130 twips is listed as "6
// 磅 → 6.5 磅". The paragraph itself serves only to tell whether it has text in the Latin font.
std::string _look_differences(const xml::Element& p, const HeadingLook& shown, const HeadingLook& now) {
    std::vector<std::string> parts;
    auto differ = [&](const char* what, const std::string& a, const std::string& b) {
        if (a != b) parts.push_back(std::string(what) + " " + a + " → " + b);
    };
    auto font = [](const docxutils::RunProps& r, docxutils::AttrKey docxutils::RunProps::*key) {
        const docxutils::Attr v = docxutils::val(r.*key);
        return v && !v->empty() ? *v : std::string("未设置");
    };
    auto size = [](const docxutils::RunProps& r) {
        const docxutils::Attr v = docxutils::val(r.sz);
        const std::optional<long long> n = v ? docxutils::read_measure(*v, docxutils::MeasureUnit::half_points) : std::nullopt;
        return n ? docxutils::size_words(*n) : std::string("未设置");
    };
    auto bold = [](const docxutils::RunProps& r) { return std::string(r.bold.value_or(false) ? "是" : "否"); };
    const bool latin_seen = _shows_latin_text(p);
    // Each run property as the first run that departs in it shows it.
    auto first_departing = [&](const char* what, auto&& read) {
        // Runs are paired by position, so both looks must list them in the same order; runs beyond
        // the shorter list are not compared. The return after the first departing pair keeps it to
        // one entry a property.
        for (std::size_t i = 0; i < shown.runs.size() && i < now.runs.size(); ++i)
            if (read(shown.runs[i]) != read(now.runs[i])) {
                differ(what, read(shown.runs[i]), read(now.runs[i]));
                return;
            }
    };
    first_departing("字体", [&](const docxutils::RunProps& r) { return font(r, &docxutils::RunProps::eastAsia); });
    if (latin_seen) first_departing("西文字体", [&](const docxutils::RunProps& r) { return font(r, &docxutils::RunProps::ascii); });
    first_departing("字号", size);
    first_departing("加粗", bold);
    const docxutils::ParaProps &a = shown.para, &b = now.para;
    // No stated alignment reads as left on both sides, so writing an explicit "left" makes no
    // entry.
    differ("对齐", docxutils::align_words(docxutils::val(a.jc).value_or("left")),
           docxutils::align_words(docxutils::val(b.jc).value_or("left")));
    differ("缩进", indent_words(a), indent_words(b));
    differ("段前", points_words(a.before), points_words(b.before));
    differ("段后", points_words(a.after), points_words(b.after));
    // Missing spacing reads as "单倍" here, where _format_differences says "未设置": this text tells
    // what changes in the look, so merely stating single spacing should not appear as a change.
    auto line = [](const docxutils::ParaProps& pp) {
        const docxutils::Attr v = docxutils::val(pp.line);
        return v && !v->empty() ? docxutils::line_words(docxutils::val(pp.lineRule), *v) : std::string("单倍");
    };
    differ("行距", line(a), line(b));
    return text::join(parts, "；");
}

}  // namespace vlm::headings_fix
