#pragma once
// The values a paragraph shows: direct formatting over its style chain over the document defaults.
#include "vlm_app/core/docxutils/readers.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vlm::docxutils {

struct LoadedPackage;

// The longest w:basedOn chain any walk follows; a real style sheet nests a handful of levels.
inline constexpr std::size_t kMaxChain = 32;

// Walks a w:basedOn chain from `id`, nearest style first: `find(id)` gives the style of an id
// (null ends the walk), `based(style)` the id it is based on (none ends it), and `visit(style)`
// returns false to stop. No style is visited twice and at most kMaxChain are, so a cycle ends the
// walk where it closes. Every chain walk of the toolkit and the engines is this one.
template <class Style, class Find, class Based, class Visit>
void walk_chain(Attr id, Find&& find, Based&& based, Visit&& visit) {
    std::unordered_set<const Style*> seen;
    for (std::size_t n = 0; id && n < kMaxChain; ++n) {
        const Style* st = find(*id);
        if (!st || !seen.insert(st).second || !visit(*st)) return;
        id = based(*st);
    }
}

// The styles of `id`'s chain in a style map, nearest first; `visit(record)` returns false to stop.
template <class Visit>
void for_each_in_chain(const StyleMap& styles, const Attr& id, Visit&& visit) {
    walk_chain<StyleRecord>(
        id, [&](const std::string& s) { return styles.get(s); },
        [](const StyleRecord& r) { return r.basedOn; }, visit);
}

// The fonts of a package's theme (a:fontScheme): the major fonts, which Word's heading styles
// name, and the minor ones of body text. Typefaces as written; none where the element is missing.
struct ThemeFonts {
    struct Scheme {
        Attr latin, ea, cs;  // a:latin, a:ea, a:cs
        Attr hans;           // a:font script="Hans", which Word shows where a:ea names no typeface
        bool operator==(const Scheme&) const = default;
    };
    Scheme major, minor;

    // The typeface a theme font of w:rFonts names ("minorEastAsia", "majorHAnsi", ...): major or
    // minor by its first word; Ascii and HAnsi give a:latin, EastAsia a:ea or else the Hans
    // script font, Bidi a:cs. None for any other value and where the theme names no typeface.
    Attr typeface(std::string_view theme_font) const;
    bool operator==(const ThemeFonts&) const = default;
};
// The font scheme of a theme part's root; empty when it has none.
ThemeFonts theme_fonts(const xml::Element& theme_root);
// The theme of an open package: the part that the main document's theme relationship names
// (normally word/theme/theme1.xml), read through `pkg.part`. Empty without one; a theme part
// that does not parse counts as none, so the plain fonts then stand.
ThemeFonts theme_fonts(const LoadedPackage& pkg);

// A run-property layer as it shows its fonts: in each of ascii, eastAsia and hAnsi, its theme
// font where the theme names a typeface for it (the theme attribute wins over the plain one of
// the same w:rFonts, as in Word), else its plain font. The theme keys are left out.
RunProps resolve_theme_fonts(const RunProps& layer, const ThemeFonts& theme);
// The same for the East Asian font of one w:rFonts element: none when neither attribute gives one.
Attr east_asia_font(const xml::Element& rfonts, const ThemeFonts& theme);

// w:docDefaults of a styles part: rPrDefault/rPr and pPrDefault/pPr, read as _rpr_to_dict/_ppr_to_dict,
// with the package's theme fonts, through which every merge below resolves theme fonts.
struct DocDefaults {
    RunProps rPr;
    ParaProps pPr;
    ThemeFonts theme;
};
DocDefaults doc_defaults(const xml::Element& styles_root, const ThemeFonts& theme = {});
// The defaults of an open package's styles part with its theme; empty without a styles part.
// Throws vlm::Error as `pkg.part` does when the styles part does not parse.
DocDefaults doc_defaults(const LoadedPackage& pkg);
// The same from a path. Throws vlm::Error when the package cannot be opened or the styles part
// does not parse.
DocDefaults load_doc_defaults(const std::string& path);

// The default paragraph style's id (a paragraph style whose w:default is on, as wml::on_off reads
// it; the last one when several claim it), none without one.
Attr default_paragraph_style(const StyleMap& styles);

// The last few answers, each with the two things it was made of; a new answer takes the place of
// the oldest. One holds until the next answer is made.
template <class Own, class By, class Value>
class RecentAnswers {
public:
    template <class Make>
    const Value& find_or_make(const Own& own, const By& by, Make&& make) {
        for (const Entry& e : entries_)
            if (e.made && e.own == own && e.by == by) return e.value;
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        e.value = make();
        e.own = own;
        e.by = by;
        e.made = true;
        return e.value;
    }

private:
    struct Entry {
        bool made = false;
        Own own;
        By by;
        Value value;
    };
    std::array<Entry, 4> entries_;
    std::size_t next_ = 0;  // the one replaced next
};

// A style's values with its w:basedOn chain (nearest first), then the document defaults, filled in
// attribute by attribute (a value set nearer wins); a cycle or a chain deeper than 32 stops the walk.
// Fonts are compared layer by layer as resolve_theme_fonts gives them, so a nearer theme font
// replaces a farther plain one and the other way round; the result names no theme font.
RunProps resolved_style_rpr(const StyleMap& styles, const Attr& style_id, const DocDefaults& defs);
ParaProps resolved_style_ppr(const StyleMap& styles, const Attr& style_id, const DocDefaults& defs);

// What a paragraph shows: its own direct values over those of its style (the default paragraph
// style when it names none or a style the map lacks), resolved as above. The run values are
// those of its first text run: its own, then its character style's chain (w:rStyle), then the
// paragraph style's chain, then the defaults.
RunProps effective_rpr(const ParagraphRecord& p, const StyleMap& styles, const DocDefaults& defs);
ParaProps effective_ppr(const ParagraphRecord& p, const StyleMap& styles, const DocDefaults& defs);

// The same for paragraph after paragraph of one document. The last few answers are kept with
// what they were made of, the paragraph's own values and style, which neighbouring paragraphs
// mostly share (body text often alternates between two forms, one indented by hand). An answer
// holds until the next ask of the same kind; the styles and defaults must outlive the reader,
// unchanged.
class EffectiveProps {
public:
    EffectiveProps(const StyleMap& styles, const DocDefaults& defs) : styles_(styles), defs_(defs) {}
    const RunProps& rpr(const ParagraphRecord& p);
    const ParaProps& ppr(const ParagraphRecord& p);

private:
    const StyleMap& styles_;
    const DocDefaults& defs_;
    RecentAnswers<Shared<RunProps>, SharedAttr, RunProps> rpr_;
    RecentAnswers<Shared<ParaProps>, SharedAttr, ParaProps> ppr_;
};

}  // namespace vlm::docxutils

namespace vlm::docxutils {

// ---- What an element of a document tree shows ----
// The same layers read from the tree, for a reader that holds the elements, not records.

// The paragraph style a w:p shows: its own w:pStyle when the map has that style, else the default
// paragraph style.
Attr shown_style_id(const xml::Element& p, const StyleMap& styles);
// What a w:p shows: its own w:pPr over its style's chain over the document defaults.
ParaProps shown_ppr(const xml::Element& p, const StyleMap& styles, const DocDefaults& defs);
// What the runs of a w:p show where they and their character styles state nothing: its style's
// chain over the document defaults.
RunProps paragraph_run_base(const xml::Element& p, const StyleMap& styles, const DocDefaults& defs);
// What a w:r shows: its own w:rPr over its character style's chain (w:rStyle) over `base`, the
// paragraph_run_base of the paragraph that holds it.
RunProps shown_rpr(const xml::Element& run, const StyleMap& styles, const RunProps& base, const ThemeFonts& theme);

// shown_rpr asked of run after run: a run whose own properties and base are those of the run asked
// before (most runs of a paragraph, and of its neighbours) shows what that one showed, which is
// then not merged again. A base is told by its address, so it must not change while asked with;
// the runs asked of must stay while it is asked (LastRead).
class ShownRuns {
public:
    ShownRuns(const StyleMap& styles, const ThemeFonts& theme) : styles_(styles), theme_(theme) {}
    const RunProps& of(const xml::Element& run, const RunProps& base);

private:
    const StyleMap& styles_;
    const ThemeFonts& theme_;
    LastRead<RunProps> own_;
    const RunProps* last_base_ = nullptr;
    RunProps last_own_, last_shown_;
};

// shown_ppr, paragraph_run_base and shown_rpr asked of paragraph after paragraph of a tree that
// changes between asks. Answers are kept by what they are made of, never by the element: a
// style's base by the style's id; what a paragraph or run shows by its own values, read again at
// every ask, and its style or base. So a changed or replaced element is read as it now is. Every
// ask must give the same styles, defaults and theme, unchanged; an answer holds until the next
// ask, a base as long as the ShownProps.
class ShownProps {
public:
    const ParaProps& ppr(const xml::Element& p, const StyleMap& styles, const DocDefaults& defs);
    const RunProps& base(const xml::Element& p, const StyleMap& styles, const DocDefaults& defs);
    const RunProps& rpr(const xml::Element& run, const StyleMap& styles, const RunProps& base, const ThemeFonts& theme);

private:
    std::map<Attr, RunProps> bases_;
    RecentAnswers<ParaProps, Attr, ParaProps> ppr_;
    RecentAnswers<RunProps, RunProps, RunProps> rpr_;
};

}  // namespace vlm::docxutils
