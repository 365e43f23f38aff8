// The thesis against its template profile: page margins, headings of levels 1 to 3 and body
// text, all findings through one grouper.
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/format_checker/template_checks.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <cmath>

namespace vlm::format_checker {

namespace {

using docxutils::Attr;
using docxutils::ParagraphRecord;


bool filled(const Attr& a) { return a && !a->empty(); }

using docxutils::value_of;

// A paragraph's sample, made only when a finding names it: most compared paragraphs have none.
class Sample {
public:
    explicit Sample(std::string_view text) : text_(text) {}
    operator const std::string&() const {
        if (!made_) made_ = _abbrev(text_);
        return *made_;
    }

private:
    std::string_view text_;
    mutable std::optional<std::string> made_;
};

// A raw attribute value of the document as a number of twips (or of its own unit): a decimal
// number, a fraction included ("1800.5", as some writers save), or for a length a measure with
// a unit.
std::optional<double> lenient_number(const std::string& s, bool length) { return docxutils::read_number(s, length); }

// A paragraph value compared with the template. One no document can hold ("-inf", "abc") is
// passed over as absent, as the other engines pass it over, and named once per value in the
// findings: a hostile attribute never costs the whole report.
std::optional<double> paragraph_number(IssueGroup& grp, const std::string& s, bool length, std::string_view who,
                                       std::string_view what, const Sample& smp) {
    if (auto v = lenient_number(s, length)) return *v;
    grp.add("低", std::string(who) + std::string(what) + "在论文中的数值「" + s + "」无法读取，已跳过该项比较", smp);
    return std::nullopt;
}

// The comparisons that headings and body text share, each keyed by `prefix` ("一级标题",
// "正文") and the template's value only.
struct Comparer {
    IssueGroup& grp;
    const LevelRequirements& want;
    const docxutils::RunProps& rpr;
    const docxutils::ParaProps& ppr;
    const std::string& prefix;
    const Sample& smp;
    // The values are what the paragraph shows (style chain and document defaults resolved), so
    // a line spacing set nowhere is the word processor's single spacing, not a missing value.
    bool resolved = false;
    // A line that does not fill the measure prints alike justified and flush left.
    bool one_line = false;
    bool manual = false;

    // Where the required value comes from, as a finding ends.
    std::string from() const { return manual ? "（手动填写）" : "（模板）"; }

    void font() {
        const Attr& ea = value_of(rpr.eastAsia);
        // A Chinese font saved under its Latin name ("SimHei") is the same font.
        if (want.zh_font && filled(ea) && !(want.zh_font->text && docxutils::same_font(*want.zh_font->text, *ea)))
            grp.add("低", prefix + "中文字体应为 " + want.zh_font->shown + from(), smp);
    }
    void size() {
        const Attr& got = value_of(rpr.sz);
        if (want.sz && filled(got) && want.sz->shown != *got)
            grp.add("低", prefix + "字号应为 " + want.size_name + from(), smp);
    }
    void align() {
        const Attr& jc = value_of(ppr.jc);
        auto left_alike = [](const std::string& v) { return v == "left" || v == "both"; };
        if (one_line && filled(jc) && want.align && want.align->text && left_alike(*jc) &&
            left_alike(*want.align->text))
            return;
        if (want.align && filled(jc) && !want.align->matches(*jc) &&
            std::find(want.align_also.begin(), want.align_also.end(), *jc) == want.align_also.end())
            grp.add("低", prefix + "对齐方式应为 " + want.align->shown + from(), smp);
    }
    void spacing(const std::optional<LevelRequirements::Spacing>& pt, const docxutils::AttrKey& key, const char* what,
                 const char* label) {
        const Attr& got = value_of(key);
        if (!pt || !got) return;
        const auto v = paragraph_number(grp, *got, true, prefix, what, smp);
        if (v && std::fabs(*v - pt->twips) > 20)
            grp.add("低", prefix + label + pt->shown_pt + " 磅" + from(), smp);
    }
    void line() {
        if (!want.line) return;
        const WantLine& w = want.line->want;
        static const Attr single = std::to_string(docxutils::LINE_240THS), automatic = "auto";
        const Attr* got_line = &value_of(ppr.line);
        const Attr* lr_attr = &value_of(ppr.lineRule);
        if (resolved && !filled(*got_line)) {
            got_line = &single;
            lr_attr = &automatic;
        }
        const std::string_view got_rule = filled(*lr_attr) ? std::string_view(**lr_attr) : "auto";
        bool bad = !*got_line;
        if (!bad) {
            const auto v = paragraph_number(grp, **got_line, true, prefix, "行距", smp);
            if (!v) return;
            bad = !w.line || *v != static_cast<double>(*w.line) || !w.rule || got_rule != *w.rule;
        }
        if (bad) grp.add("低", prefix + "行距应为 " + want.line->shown + from(), smp);
    }
    void spacings_and_line() {
        spacing(want.before, ppr.before, "段前", "段前应为 ");
        spacing(want.after, ppr.after, "段后", "段后应为 ");
        line();
    }
};

// Word gives its built-in styles other ids in every language ("heading 1" is "Heading1" in one
// file and "1" or "2" in another), so a paragraph whose style bears the template style's name
// uses that style.
bool same_style_name(const Attr& style_id, const std::string& want_name, const docxutils::StyleMap* styles) {
    if (!styles || want_name.empty()) return false;
    const docxutils::StyleRecord* rec = styles->get(*style_id);
    return rec && rec->name && text::lower(text::strip(*rec->name)) == want_name;
}

// A style named for a heading level is that level's heading style under any id or name Word
// saves it by ("Heading1" named 「标题 1」 in one file, "1" named "heading 1" in another), and so is
// a style based on it.
bool same_heading_style(const Attr& style_id, const std::optional<int>& want_level, const docxutils::StyleMap* styles) {
    return want_level && docxutils::heading_style_by_name(style_id, styles) == want_level;
}

void heading_checks(IssueGroup& grp, const HeadingRequirements& want, const ParagraphRecord& p, int lvl,
                    const docxutils::RunProps& rpr, const docxutils::ParaProps& ppr, const Sample& smp,
                    const docxutils::StyleMap* styles_map, bool one_line, bool manual) {
    static const char* const kLabels[] = {"一级标题", "二级标题", "三级标题"};
    const std::string lab = kLabels[lvl - 1];
    if (want.style_id && filled(p.style) && !want.style_id->matches(*p.style) &&
        !same_style_name(p.style, want.style_name, styles_map) && !same_heading_style(p.style, want.style_level, styles_map))
        grp.add("中", lab + (manual ? "未使用指定样式（应为 " : "未使用学校指定样式（应为 ") + want.shown_name + " / " + want.style_id->shown + "）", smp);

    Comparer c{grp, want.level, rpr, ppr, lab, smp, styles_map != nullptr, one_line, manual};
    c.font();
    c.size();
    c.align();
    c.spacings_and_line();
}

// A list item (a paragraph Word shows a list label beside) is set as body text, but its first
// line starts where the list puts its label.
void body_checks(IssueGroup& grp, const LevelRequirements& want, const docxutils::RunProps& rpr,
                 const docxutils::ParaProps& ppr, const Sample& smp, bool resolved, bool list_item,
                 bool manual) {
    static const std::string prefix = "正文";
    Comparer c{grp, want, rpr, ppr, prefix, smp, resolved, false, manual};
    c.font();
    c.size();

    if (const auto& ic = want.first_line_chars; ic && !list_item) {
        // A paragraph without a first-line indent of its own starts its first line at its left
        // indent (「①破解补丁；」 indented 2 characters from the left): that is where it is judged.
        const bool from_left = !filled(value_of(ppr.firstLineChars)) && !filled(value_of(ppr.firstLine)) &&
                               !filled(value_of(ppr.hangingChars)) && !filled(value_of(ppr.hanging));
        const Attr& flc = value_of(from_left ? ppr.leftChars : ppr.firstLineChars);
        auto twips_given = [&] {
            if (!from_left) return filled(value_of(ppr.firstLine));
            const Attr& left = value_of(ppr.left);
            return filled(left) && lenient_number(*left, true).value_or(0) > 0;
        };
        if (!flc) {
            if (!twips_given())
                grp.add("中", "正文未设置首行缩进（" + std::string(manual ? "要求" : "模板要求") + "首行缩进 " +
                                  ic->shown_chars + " 字符）", smp);
        } else if (const auto v = paragraph_number(grp, *flc, false, "正文首行缩进", "", smp);
                   v && std::fabs(*v - ic->hundredths) > 20) {
            grp.add("中", "正文首行缩进应为 " + ic->shown_chars + " 字符", smp);
        }
    }

    c.align();
    c.spacings_and_line();
}

// Whether a heading's text fits on one line of its section's measure (page width less side
// margins and gutter, Word's page where the section states none) at the size it shows.
bool fits_on_one_line(std::string_view t, const docxutils::RunProps& rpr, const DocumentStats& stats, std::size_t idx) {
    const docxutils::Section* in = nullptr;
    for (const docxutils::Section& s : stats.sections)
        if (idx >= s.first && idx < s.end) {
            in = &s;
            break;
        }
    const docxutils::SectionMargins& m = in ? in->margins : stats.margins;
    auto twips = [](const Attr& v, long long absent) {
        const auto n = filled(v) ? lenient_number(*v, true) : std::nullopt;
        return n ? *n : static_cast<double>(absent);
    };
    const double measure = twips(in ? in->page_width : Attr{}, docxutils::DEFAULT_PAGE_WIDTH_TWIPS) -
                           twips(m.get("left"), docxutils::DEFAULT_SIDE_MARGIN_TWIPS) -
                           twips(m.get("right"), docxutils::DEFAULT_SIDE_MARGIN_TWIPS) - twips(m.get("gutter"), 0);
    const Attr& sz = value_of(rpr.sz);
    const auto half_points = filled(sz) ? docxutils::read_measure(*sz, docxutils::MeasureUnit::half_points) : std::nullopt;
    return docxutils::line_width_twips(t, half_points) <= measure;
}

// The margins one section of the chapters shows, and the title it is named by.
struct ChapterSection {
    std::string title;
    const docxutils::SectionMargins* margins;
};

// Every section that holds a chapter title, named by its first; the margins the statistics give
// alone when the sections are unknown or none holds a chapter.
std::vector<ChapterSection> chapter_sections(const DocumentStats& stats, const std::vector<ParagraphRecord>& paras,
                                             const std::vector<std::size_t>& chapter_titles) {
    std::vector<ChapterSection> out;
    auto title = chapter_titles.begin();
    for (const docxutils::Section& s : stats.sections) {
        while (title != chapter_titles.end() && *title < s.first) ++title;
        if (title == chapter_titles.end()) break;
        if (*title < s.end) out.push_back({_abbrev(text::strip_view(paras[*title].text)), &s.margins});
    }
    if (out.empty()) out.push_back({"", &stats.margins});
    return out;
}

void margin_checks(IssueGroup& grp, const TemplateRequirements& want, const std::vector<ChapterSection>& sections) {
    const std::string source = want.manual ? "您填写的要求" : want.margins_from_comment ? "批注要求" : "模板要求";
    const long long tol = _cm_to_twips(Json(docxutils::MARGIN_TOLERANCE_CM)).value_or(68);
    for (const EdgeRequirement& r : want.margins) {
        const std::string edge = "页边距" + std::string(r.edge.label) + "边";
        if (!r.twips) {
            grp.add("低", edge + "的" + source + "「" + r.shown + "」无法读取，已跳过该边的比较。");
            continue;
        }
        // Sections that agree on the edge, as a reader sees it (1797 and 1800 twips both show
        // 3.17cm), are one page layout; where they differ, each finding says which section it means.
        auto shown = [&](const ChapterSection& s) -> std::optional<std::string> {
            const auto v = s.margins->get(r.edge.attr);
            const auto g = v ? lenient_number(*v, true) : std::nullopt;
            if (!g) return v;
            return numfmt::repr(numfmt::round_half_even(docxutils::cm_from_twips(*g), 2));
        };
        const auto first = shown(sections.front());
        const bool differ = std::any_of(sections.begin(), sections.end(),
                                        [&](const ChapterSection& s) { return shown(s) != first; });
        for (const ChapterSection& s : sections) {
            const std::string where = differ ? "「" + s.title + "」所在节" : "";
            const auto got = s.margins->get(r.edge.attr);
            if (!got) continue;
            const auto g = lenient_number(*got, true);
            if (!g) {
                grp.add("低", edge + "在论文中" + where + "的数值「" + *got + "」无法读取，已跳过该边的比较。");
            } else if (std::fabs(*g - static_cast<double>(*r.twips)) > static_cast<double>(tol)) {
                const double cur = numfmt::round_half_even(docxutils::cm_from_twips(*g), 2);
                grp.add("中", edge + "应为 " + r.shown + "cm（" + source + "），" + where + "当前约 " +
                                   numfmt::repr(cur) + "cm，不符。");
            }
            if (!differ) break;
        }
    }
}

}  // namespace

Issues template_driven_checks(const std::vector<ParagraphRecord>& paras, const DocumentStats& stats,
                              const Json& profile, const DocStyles* doc) {
    const docxutils::StyleMap* styles = doc ? &doc->styles : nullptr;
    const auto ref_start = find_ref_start(paras, styles);
    const auto first_chap = docxutils::first_chapter(paras, styles, ref_start);
    return template_driven_checks(paras, stats, profile, doc, ref_start, first_chap);
}

Issues template_driven_checks(const std::vector<ParagraphRecord>& paras, const DocumentStats& stats,
                              const Json& profile, const DocStyles* doc, std::optional<std::size_t> ref_start,
                              std::optional<std::size_t> first_chap, const docxutils::DocumentKinds* known_kinds) {
    const TemplateRequirements want = read_requirements(profile);
    IssueGroup grp;

    const docxutils::StyleMap* styles = doc ? &doc->styles : nullptr;
    std::optional<docxutils::DocumentKinds> own_kinds;
    if (!known_kinds)
        own_kinds.emplace(paras, styles, doc ? doc->caption_labels : std::vector<docxutils::CaptionOf>{});
    const docxutils::DocumentKinds& kinds = known_kinds ? *known_kinds : *own_kinds;
    const auto demoted = _demoted_chapter_indices(paras);

    // What each paragraph of the body is compared as: a heading of its level, or body text (0).
    struct Compared {
        std::size_t idx;
        int level;
    };
    std::vector<Compared> compared;
    std::vector<std::size_t> chapter_titles;
    docxutils::HeadingOutline outline;
    for (std::size_t idx = 0; idx < paras.size(); ++idx) {
        const ParagraphRecord& p = paras[idx];
        const std::string_view t = text::strip_view(p.text);
        if (t.empty()) continue;
        // A label inside a drawing is neither heading nor body text, whatever its number.
        if (p.in_table || p.in_textbox) continue;
        if (demoted.count(idx)) continue;
        // A heading by its style or outline level, whatever made its number (Word's numbering
        // shows none in the text); a caption in a style that carries an outline level stays a
        // caption. Without such a level, a number typed in the body style makes the heading.
        const docxutils::ParaKind kind = kinds.kind(paras, idx, t);
        if (kind == docxutils::ParaKind::contents) continue;
        const bool caption = kind == docxutils::ParaKind::caption || kind == docxutils::ParaKind::subfigure_label;
        // The contents, conclusion and acknowledgements titles are judged as structural pages.
        const docxutils::HeadingRead read = docxutils::read_heading(p, t, styles, caption);
        if (read.numbered_sentence) continue;
        std::optional<int> lvl = read.level;
        // A conclusion or acknowledgements page stands on the chapters' margins too, also after
        // the reference list. The title test, cheap for a line of body text, goes first.
        static const std::vector<std::string> closing = {"结论",   "结束语",  "致谢",
                                                         "conclusion", "conclusions", "acknowledgement",
                                                         "acknowledgements", "acknowledgments", "acknowledgment"};
        const bool structural = first_chap && idx > *first_chap && docxutils::is_structural_title(t);
        if (structural && docxutils::_kw_hit(t, closing)) chapter_titles.push_back(idx);
        // Headings from the first chapter on, body text after it, both before the reference list.
        if (!first_chap || idx < *first_chap || (ref_start && idx >= *ref_start)) continue;
        // The level the headings before it let its typed number give, as the fixer sets it.
        if (lvl) lvl = outline.place(*lvl, read.typed, t);
        if (idx == *first_chap || lvl == 1) chapter_titles.push_back(idx);
        if (lvl && *lvl >= 1 && *lvl <= 3) {
            compared.push_back({idx, *lvl});
        } else if (!lvl && !caption && idx > *first_chap && !structural &&
                   !docxutils::is_no_body_text(paras, idx, t, kinds, kind) &&
                   // a line wholly in colour is the template's guidance, no sample to the profile either
                   !(p.element && docxutils::is_wholly_coloured(*p.element))) {
            compared.push_back({idx, 0});
        }
    }

    margin_checks(grp, want, chapter_sections(stats, paras, chapter_titles));
    std::optional<docxutils::EffectiveProps> shown;
    if (doc) shown.emplace(doc->styles, doc->defaults);
    for (const Compared& c : compared) {
        const ParagraphRecord& p = paras[c.idx];
        const std::string_view t = text::strip_view(p.text);
        const Sample smp(t);
        // The values the paragraph shows; without the style definitions, only its own.
        const docxutils::RunProps& rpr = shown ? shown->rpr(p) : *p.rpr;
        const docxutils::ParaProps& ppr = shown ? shown->ppr(p) : *p.pPr;
        if (c.level) {
            heading_checks(grp, want.headings[c.level - 1], p, c.level, rpr, ppr, smp, styles,
                           fits_on_one_line(t, rpr, stats, c.idx), want.manual);
        } else {
            const bool list_item = doc && c.idx < doc->list_items.size() && doc->list_items[c.idx];
            body_checks(grp, want.body, rpr, ppr, smp, doc != nullptr, list_item, want.manual);
        }
    }
    return grp.issues();
}

}  // namespace vlm::format_checker
