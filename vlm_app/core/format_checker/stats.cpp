#include "vlm_app/core/docxutils/body_text.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/docxutils/table_borders.hpp"
#include "vlm_app/core/format_checker/general_checks.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

namespace vlm::format_checker {

namespace {

// Documents often write the Latin font into the East-Asian slot as well ("Arial"); such a name
// says nothing about the Chinese font in use. A name in Chinese, or a known Chinese font under
// its Latin name ("SimSun"), is a Chinese font.
bool names_chinese_font(const std::string& name) {
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii || docxutils::is_cjk_font(name);
}

// Values counted by their shared copy, in the order first met, and handed to a counter whole at
// the end: run after run repeats a few fonts and sizes, which need no text copied or compared.
class KeyTally {
public:
    void add(const docxutils::AttrKey& k) {
        auto [it, fresh] = at_.try_emplace(hash_value(k), seen_.size());
        if (fresh) seen_.push_back({k, 0});
        ++seen_[it->second].second;
    }
    // Adds each value with some text that `keep` keeps to `c`.
    template <class Keep>
    void into(Counter& c, Keep&& keep) const {
        for (const auto& [k, n] : seen_)
            if (const docxutils::Attr v = docxutils::val(k); v && !v->empty() && keep(*v)) c.add(*v, n);
    }

private:
    std::vector<std::pair<docxutils::AttrKey, long long>> seen_;
    std::unordered_map<std::size_t, std::size_t> at_;  // a key's number, its place in seen_
};

bool names_any(const std::string&) { return true; }

bool holds_text(const xml::Element& run) {
    static const xml::Name T(docxutils::w("t"));
    for (const auto& c : run.children())
        if (c->tag == T && !c->text.empty()) return true;
    return false;
}

}  // namespace

DocumentStats collect_stats(const zip::Archive& z, const xml::Element& root, const Paragraphs& paras,
                            const docxutils::StyleMap* styles, const xml::Element* styles_part, StatsUse use,
                            const docxutils::ThemeFonts& theme, std::vector<docxutils::CaptionOf> caption_labels) {
    return collect_stats(z, root, paras, styles, styles_part, use, theme,
                         docxutils::DocumentKinds(paras, styles, std::move(caption_labels)));
}

DocumentStats collect_stats(const zip::Archive& z, const xml::Element& root, const Paragraphs& paras,
                            const docxutils::StyleMap* styles, const xml::Element* styles_part, StatsUse use,
                            const docxutils::ThemeFonts& theme, const docxutils::DocumentKinds& kinds) {
    DocumentStats st;
    st.ref_start = find_ref_start(paras, styles);
    const std::optional<std::size_t>& ref_start = st.ref_start;
    const bool counts = use != StatsUse::template_findings;
    // A style the contents field lists by name builds Word's contents as a heading style does.
    const std::vector<std::string> contents_styles = counts ? docxutils::contents_field_styles(paras) : std::vector<std::string>{};
    st.first_chapter = docxutils::first_chapter(paras, styles, ref_start);
    // By paragraph: a heading by its typed number, which the body's counts below pass over too.
    std::vector<bool> typed_heading(counts ? paras.size() : 0);
    for (std::size_t i = 0; counts && i < paras.size(); ++i) {
        const docxutils::ParagraphRecord& p = paras[i];
        if (p.in_toc) continue;
        docxutils::Attr indent = docxutils::val(p.pPr->firstLineChars);
        if (!indent || indent->empty()) indent = docxutils::val(p.pPr->firstLine);
        if (use == StatsUse::report) st.firstline_c.add(indent ? *indent : std::string("None"));

        const std::string_view t = text::strip_view(p.text);
        const bool has_level = docxutils::detect_heading(t).level.has_value();
        // A numbered sentence ("第一章：引言部分。主要用于……", "1、相关系数要尽可能大。") is
        // body text, not a heading that lacks its style.
        const bool reads_as_body = has_level && docxutils::is_numbered_sentence(t);
        typed_heading[i] = has_level && !reads_as_body;
        const bool heading_styled = docxutils::heading_level(p, styles).has_value() ||
                                    docxutils::listed_in_contents_field(p.style, styles, contents_styles);
        const bool in_refs = ref_start && i >= *ref_start;
        // A typed number heads a section only in the chapters: the code listings of an appendix
        // after the reference list (「1. …关键代码：」) and the front matter's numbered lines head
        // none, as the profile-based check reads them.
        const bool in_chapters = !(st.first_chapter && i < *st.first_chapter) && !in_refs;
        // A table cell is never a heading ("0.001" reads like one); a paragraph with a heading
        // level is one whatever its text says, since Word builds the contents from it.
        if (!p.in_table && !t.empty()) {
            if (heading_styled) ++st.heading_builtin;
            else if (has_level && !reads_as_body && in_chapters) ++st.heading_custom;
        }
        if (!has_level && !heading_styled && !in_refs && !p.in_table) {
            ++st.body_total;
            if (!indent) ++st.body_no_indent;
        }
    }

    docxutils::DocDefaults defs;
    defs.theme = theme;
    try {
        if (counts && styles_part) defs = docxutils::doc_defaults(*styles_part, theme);
    } catch (const Error&) {
    }
    if (counts && st.first_chapter && styles) {
        docxutils::EffectiveProps shown(*styles, defs);
        KeyTally fonts, sizes;
        const std::size_t end = ref_start.value_or(paras.size());
        for (std::size_t i = *st.first_chapter + 1; i < end && i < paras.size(); ++i) {
            const docxutils::ParagraphRecord& p = paras[i];
            const std::string_view t = text::strip_view(p.text);
            if (t.empty() || p.in_toc || p.in_table || p.in_textbox || docxutils::heading_level(p, styles)) continue;
            if (typed_heading[i]) continue;
            if (docxutils::is_structural_title(t) || docxutils::is_no_body_text(paras, i, t, kinds)) continue;
            const docxutils::RunProps& rpr = shown.rpr(p);
            fonts.add(rpr.eastAsia);
            sizes.add(rpr.sz);
        }
        fonts.into(st.body_font_c, names_chinese_font);
        sizes.into(st.body_sz_c, names_any);
    }
    // The runs, the tables and where the chapters begin, in one walk of the tree.
    using docxutils::w;
    static const xml::Name R(w("r")), TBL(w("tbl"));
    docxutils::DocumentFromReader where(st.first_chapter);
    std::vector<const xml::Element*> tables;
    // Fonts and sizes as the runs show them, through their styles, so that a font written into a
    // run that already showed it counts once, as before.
    static const xml::Name P(w("p"));
    const docxutils::StyleMap no_styles;
    const docxutils::StyleMap& shown_styles = styles ? *styles : no_styles;
    const xml::Element* base_of = nullptr;
    const docxutils::RunProps* base = nullptr;
    // A paragraph's base depends on its shown style alone; most paragraphs share a few styles.
    docxutils::ShownProps bases;
    docxutils::ShownRuns shown(shown_styles, theme);
    KeyTally fonts, sizes;
    root.for_each_descendant([&](const xml::Element& e) {
        where.visit(e);
        if (e.tag == TBL) tables.push_back(&e);
        // A run that holds no text (a tab, a field character) shows its font nowhere: contents
        // lines carry such runs in the theme's font beside text in the school's.
        if (!counts || e.tag != R || !holds_text(e)) return xml::Visit::go_on;
        const xml::Element* p = e.parent();
        while (p && p->tag != P) p = p->parent();
        if (p && p != base_of) {
            base = &bases.base(*p, shown_styles, defs);
            base_of = p;
        }
        static const docxutils::RunProps no_base;
        const docxutils::RunProps& rpr = shown.of(e, base ? *base : no_base);
        fonts.add(rpr.eastAsia);
        sizes.add(rpr.sz);
        return xml::Visit::go_on;
    });
    fonts.into(st.font_c, names_chinese_font);
    sizes.into(st.sz_c, names_any);
    docxutils::Chapters chapters = docxutils::chapters(where);
    st.margins = std::move(chapters.margins);
    st.sections = where.sections();
    st.tables = docxutils::shown_tables(tables, shown_styles);
    for (const xml::Element* t : tables) st.equation_layout.push_back(docxutils::is_equation_layout_table(*t));
    if (chapters.first) st.first_body_table = chapters.first_table.value_or(st.tables.size());
    for (const zip::EntryInfo& e : z.entries())
        if (text::starts_with(e.name, "word/media/") && !text::ends_with(e.name, "/")) ++st.media;
    st.para_count = static_cast<long long>(paras.size());
    return st;
}

}  // namespace vlm::format_checker
