// Effective paragraph values: direct formatting, then the style chain, then the document defaults.
#include "vlm_app/core/docxutils/effective.hpp"

#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/platform/zip.hpp"

#include <memory>
#include <vector>

namespace vlm::docxutils {
namespace {

// A key sets a value only when its attribute holds text; an element without the attribute (or
// with it empty) leaves the farther value showing.
bool sets(const AttrKey& k) { return k && *k && !(*k)->empty(); }

// Nearest layer's value of one key: the first that sets it, else the nearest presence as written,
// else absent.
template <class Rec>
AttrKey nearest(const std::vector<const Rec*>& layers, AttrKey Rec::*m) {
    for (const Rec* r : layers)
        if (sets(r->*m)) return r->*m;
    for (const Rec* r : layers)
        if ((r->*m).has_value()) return r->*m;
    return std::nullopt;
}

// Styles of a chain, nearest first, without repeats and at most kMaxChain long.
std::vector<const StyleRecord*> chain(const StyleMap& styles, const Attr& style_id) {
    std::vector<const StyleRecord*> out;
    for_each_in_chain(styles, style_id, [&](const StyleRecord& r) {
        out.push_back(&r);
        return true;
    });
    return out;
}

// Each layer shows its own theme fonts before the layers are compared, so that a nearer theme
// font replaces a farther plain one and a nearer plain one a farther theme font.
RunProps merge_rpr(const std::vector<const RunProps*>& given, const ThemeFonts& theme) {
    std::vector<RunProps> shown;
    shown.reserve(given.size());
    std::vector<const RunProps*> layers;
    layers.reserve(given.size());
    for (const RunProps* r : given) layers.push_back(&shown.emplace_back(resolve_theme_fonts(*r, theme)));
    RunProps out;
    bool fonts = false;
    for (const RunProps* r : layers) fonts = fonts || r->ascii || r->eastAsia || r->hAnsi;
    if (fonts) {
        // The three font keys stay together, as the reader gives them.
        for (AttrKey RunProps::*m : {&RunProps::ascii, &RunProps::eastAsia, &RunProps::hAnsi}) {
            AttrKey k = nearest(layers, m);
            out.*m = k ? k : present(std::nullopt);
        }
    }
    out.sz = nearest(layers, &RunProps::sz);
    for (const RunProps* r : layers)
        if (r->bold) {
            out.bold = r->bold;
            break;
        }
    return out;
}

ParaProps merge_ppr(const std::vector<const ParaProps*>& layers) {
    ParaProps out;
    // Indents come in two kinds, in characters and in twips; within a kind the nearer setting
    // replaces the farther one whole (hanging excludes first-line), and characters win over twips.
    const ParaProps* chars = nullptr;  // nearest layer setting hangingChars or firstLineChars
    const ParaProps* twips = nullptr;  // nearest layer setting hanging or firstLine
    for (const ParaProps* r : layers) {
        if (!chars && (sets(r->hangingChars) || sets(r->firstLineChars))) chars = r;
        if (!twips && (sets(r->hanging) || sets(r->firstLine))) twips = r;
    }
    if (chars && sets(chars->hangingChars)) {
        out.hangingChars = chars->hangingChars;
        if (AttrKey lc = nearest(layers, &ParaProps::leftChars); sets(lc)) out.leftChars = lc;
    } else if (chars) {
        out.firstLineChars = chars->firstLineChars;
        out.firstLine = twips && sets(twips->firstLine) ? twips->firstLine : present(std::nullopt);
    } else if (twips && sets(twips->hanging)) {
        out.hanging = twips->hanging;
        if (AttrKey l = nearest(layers, &ParaProps::left); sets(l)) out.left = l;
    } else if (twips) {
        out.firstLineChars = present(std::nullopt);
        out.firstLine = twips->firstLine;
    } else {
        // No layer sets an indent: the nearest w:ind as written, if any.
        for (const ParaProps* r : layers)
            if (r->hangingChars || r->hanging || r->firstLineChars || r->firstLine) {
                out.hangingChars = r->hangingChars;
                out.leftChars = r->leftChars;
                out.hanging = r->hanging;
                out.left = r->left;
                out.firstLineChars = r->firstLineChars;
                out.firstLine = r->firstLine;
                break;
            }
    }

    bool spacing = false;
    for (const ParaProps* r : layers) spacing = spacing || r->line || r->before || r->after || r->lineRule;
    if (spacing) {
        // Spacing attributes inherit one by one; the four keys stay together.
        for (AttrKey ParaProps::*m : {&ParaProps::line, &ParaProps::before, &ParaProps::after, &ParaProps::lineRule}) {
            AttrKey k = nearest(layers, m);
            out.*m = k ? k : present(std::nullopt);
        }
    }
    out.jc = nearest(layers, &ParaProps::jc);
    return out;
}

// A run's own values, then its character style's chain, which lies over the paragraph's style.
std::vector<const RunProps*> run_layers(const RunProps& own, const StyleMap& styles) {
    std::vector<const RunProps*> layers{&own};
    if (non_empty(val(own.rStyle)))
        for (const StyleRecord* s : chain(styles, val(own.rStyle)))
            if (s->type == Attr("character")) layers.push_back(&s->rPr);
    return layers;
}

Attr paragraph_style_id(const ParagraphRecord& p, const StyleMap& styles) {
    // A paragraph naming no style, or one the styles part lacks, shows the default paragraph style.
    if (p.style && !p.style->empty() && styles.contains(p.style)) return p.style;
    return default_paragraph_style(styles);
}

}  // namespace

DocDefaults doc_defaults(const xml::Element& styles_root, const ThemeFonts& theme) {
    DocDefaults out;
    out.theme = theme;
    const xml::Element* dd = styles_root.find(w("docDefaults"));
    if (!dd) return out;
    if (const xml::Element* r = dd->find(w("rPrDefault"))) out.rPr = _rpr_to_dict(r->find(w("rPr")));
    if (const xml::Element* p = dd->find(w("pPrDefault"))) out.pPr = _ppr_to_dict(p->find(w("pPr")));
    return out;
}

DocDefaults doc_defaults(const LoadedPackage& pkg) {
    const xml::Element* root = pkg.part("word/styles.xml");
    return root ? doc_defaults(*root, theme_fonts(pkg)) : DocDefaults{};
}

DocDefaults load_doc_defaults(const std::string& path) {
    LoadedPackage pkg;
    pkg.zip = std::make_unique<zip::Archive>(path);
    return doc_defaults(pkg);
}

Attr default_paragraph_style(const StyleMap& styles) {
    Attr found;
    for (const auto& e : styles)
        if (e.style.is_default && e.id && (!e.style.type || *e.style.type == "paragraph")) found = e.id;
    return found;
}

RunProps resolved_style_rpr(const StyleMap& styles, const Attr& style_id, const DocDefaults& defs) {
    std::vector<const RunProps*> layers;
    for (const StyleRecord* s : chain(styles, style_id)) layers.push_back(&s->rPr);
    layers.push_back(&defs.rPr);
    return merge_rpr(layers, defs.theme);
}

ParaProps resolved_style_ppr(const StyleMap& styles, const Attr& style_id, const DocDefaults& defs) {
    std::vector<const ParaProps*> layers;
    for (const StyleRecord* s : chain(styles, style_id)) layers.push_back(&s->pPr);
    layers.push_back(&defs.pPr);
    return merge_ppr(layers);
}

RunProps effective_rpr(const ParagraphRecord& p, const StyleMap& styles, const DocDefaults& defs) {
    std::vector<const RunProps*> layers = run_layers(*p.rpr, styles);
    for (const StyleRecord* s : chain(styles, paragraph_style_id(p, styles))) layers.push_back(&s->rPr);
    layers.push_back(&defs.rPr);
    return merge_rpr(layers, defs.theme);
}

ParaProps effective_ppr(const ParagraphRecord& p, const StyleMap& styles, const DocDefaults& defs) {
    std::vector<const ParaProps*> layers{&*p.pPr};
    for (const StyleRecord* s : chain(styles, paragraph_style_id(p, styles))) layers.push_back(&s->pPr);
    layers.push_back(&defs.pPr);
    return merge_ppr(layers);
}

const RunProps& EffectiveProps::rpr(const ParagraphRecord& p) {
    return rpr_.find_or_make(p.rpr, p.style, [&] { return effective_rpr(p, styles_, defs_); });
}

const ParaProps& EffectiveProps::ppr(const ParagraphRecord& p) {
    return ppr_.find_or_make(p.pPr, p.style, [&] { return effective_ppr(p, styles_, defs_); });
}

}  // namespace vlm::docxutils

namespace vlm::docxutils {

namespace {
// Asked once per paragraph and per run: names are found by their interned handle.
const xml::Name& name_ppr() { static const xml::Name n(w("pPr")); return n; }
const xml::Name& name_rpr() { static const xml::Name n(w("rPr")); return n; }
}  // namespace

Attr shown_style_id(const xml::Element& p, const StyleMap& styles) {
    static const xml::Name PSTYLE(w("pStyle")), VAL(w("val"));
    const xml::Element* ppr = p.find(name_ppr());
    const xml::Element* ps = ppr ? ppr->find(PSTYLE) : nullptr;
    Attr sid = ps ? ps->get(VAL) : Attr{};
    if (sid && !sid->empty() && styles.contains(sid)) return sid;
    return default_paragraph_style(styles);
}

namespace {

ParaProps shown_over(const ParaProps& own, const StyleMap& styles, const Attr& style_id, const DocDefaults& defs) {
    std::vector<const ParaProps*> layers{&own};
    for (const StyleRecord* s : chain(styles, style_id)) layers.push_back(&s->pPr);
    layers.push_back(&defs.pPr);
    return merge_ppr(layers);
}

}  // namespace

ParaProps shown_ppr(const xml::Element& p, const StyleMap& styles, const DocDefaults& defs) {
    return shown_over(_ppr_to_dict(p.find(name_ppr())), styles, shown_style_id(p, styles), defs);
}

RunProps paragraph_run_base(const xml::Element& p, const StyleMap& styles, const DocDefaults& defs) {
    return resolved_style_rpr(styles, shown_style_id(p, styles), defs);
}

namespace {

RunProps shown_over(const RunProps& own, const StyleMap& styles, const RunProps& base, const ThemeFonts& theme) {
    std::vector<const RunProps*> layers = run_layers(own, styles);
    layers.push_back(&base);
    return merge_rpr(layers, theme);
}

}  // namespace

RunProps shown_rpr(const xml::Element& run, const StyleMap& styles, const RunProps& base, const ThemeFonts& theme) {
    return shown_over(_rpr_to_dict(run.find(name_rpr())), styles, base, theme);
}

const ParaProps& ShownProps::ppr(const xml::Element& p, const StyleMap& styles, const DocDefaults& defs) {
    const ParaProps own = _ppr_to_dict(p.find(name_ppr()));
    const Attr sid = shown_style_id(p, styles);
    return ppr_.find_or_make(own, sid, [&] { return shown_over(own, styles, sid, defs); });
}

const RunProps& ShownProps::base(const xml::Element& p, const StyleMap& styles, const DocDefaults& defs) {
    const Attr sid = shown_style_id(p, styles);
    auto found = bases_.find(sid);
    if (found == bases_.end()) found = bases_.emplace(sid, resolved_style_rpr(styles, sid, defs)).first;
    return found->second;
}

const RunProps& ShownProps::rpr(const xml::Element& run, const StyleMap& styles, const RunProps& base,
                                const ThemeFonts& theme) {
    const RunProps own = _rpr_to_dict(run.find(name_rpr()));
    return rpr_.find_or_make(own, base, [&] { return shown_over(own, styles, base, theme); });
}

const RunProps& ShownRuns::of(const xml::Element& run, const RunProps& base) {
    const RunProps& own = own_.of(run.find(name_rpr()), _rpr_to_dict);
    if (last_base_ == &base && own == last_own_) return last_shown_;
    last_shown_ = shown_over(own, styles_, base, theme_);
    last_own_ = own;
    last_base_ = &base;
    return last_shown_;
}

}  // namespace vlm::docxutils
