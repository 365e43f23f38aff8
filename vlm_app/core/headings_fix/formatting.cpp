#include "vlm_app/core/headings_fix/formatting.hpp"

#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/needs_fix.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

namespace vlm::headings_fix {

using docxutils::w;
namespace {

// The names the writers put in, made once: a fix may rewrite every run of a thesis.
struct Names {
    xml::Name r{w("r")}, rpr{w("rPr")}, rfonts{w("rFonts")}, east_asia{w("eastAsia")}, ascii{w("ascii")},
        hansi{w("hAnsi")}, cs{w("cs")}, b{w("b")}, sz{w("sz")}, szcs{w("szCs")}, val{w("val")}, ppr{w("pPr")},
        pstyle{w("pStyle")}, jc{w("jc")}, ind{w("ind")}, left{w("left")}, hanging{w("hanging")},
        left_chars{w("leftChars")}, hanging_chars{w("hangingChars")}, first_line_chars{w("firstLineChars")},
        first_line{w("firstLine")}, spacing{w("spacing")}, line{w("line")}, line_rule{w("lineRule")},
        before{w("before")}, after{w("after")}, page_break_before{w("pageBreakBefore")}, position{w("position")},
        vert_align{w("vertAlign")};
};
const Names& names() {
    static const Names n;
    return n;
}

std::unique_ptr<xml::Element> make(xml::Name tag) { return std::make_unique<xml::Element>(tag); }

// A value the writers put on many elements (a font name, say), held once for the process: a fix
// may write the same few values into every run of a thesis.
void put(xml::Text& to, std::string_view value) {
    if (to != value) to = xml::Text::lasting(value);
}

// A copy of a written prototype whose values are held once, not once per copy.
std::unique_ptr<xml::Element> shared_copy(const xml::Element& proto) {
    auto e = make(proto.tag);
    e->attrib.reserve(proto.attrib.size());
    for (const xml::Attr& a : proto.attrib) put(e->attrib.emplace_back(a.first, std::string_view()).second, a.second);
    e->reserve_children(proto.size());
    for (const auto& c : proto.children()) e->append(shared_copy(*c));
    return e;
}

xml::Element& ensure_ppr(xml::Element& p) {
    if (xml::Element* ppr = p.find(names().ppr)) return *ppr;
    return *p.insert(0, make(names().ppr));
}

void set_pstyle(xml::Element& ppr, const std::string& style_id) {
    xml::Element* ps = ppr.find(names().pstyle);
    if (!ps) ps = ppr.insert(0, make(names().pstyle));
    ps->set(names().val, style_id);
}

std::string num_text(long long v) { return std::to_string(v); }

// The run properties one format writes, built once and copied per run: a thesis has a handful of
// formats and tens of thousands of runs, and a copy allocates each list once, at its size.
const xml::Element& rpr_prototype(const WrittenFormat& want) {
    struct Entry {
        bool bold, undo_bold;
        std::optional<std::string> east_asia;
        std::string latin;
        std::optional<long long> half_points;
        std::unique_ptr<xml::Element> rpr;
    };
    thread_local std::vector<Entry> cache;
    for (const Entry& e : cache)
        if (e.bold == want.bold && e.undo_bold == want.undo_bold && e.half_points == want.half_points &&
            e.latin == want.latin && e.east_asia == want.east_asia)
            return *e.rpr;
    const xml::OutsideTrees lasting;
    const Names& n = names();
    auto rpr = make(n.rpr);
    xml::Element* fonts = rpr->append(make(n.rfonts));
    if (want.east_asia) fonts->set(n.east_asia, *want.east_asia);
    fonts->set(n.ascii, want.latin);
    fonts->set(n.hansi, want.latin);
    fonts->set(n.cs, want.latin);
    if (want.bold)
        rpr->append(make(n.b));
    else if (want.undo_bold)
        rpr->append(make(n.b))->set(n.val, "0");
    if (want.half_points) {
        rpr->append(make(n.sz))->set(n.val, num_text(*want.half_points));
        rpr->append(make(n.szcs))->set(n.val, num_text(*want.half_points));
    }
    // Formats come from one profile at a time; a long-running window sees a few more.
    if (cache.size() >= 32) cache.erase(cache.begin());
    cache.push_back({want.bold, want.undo_bold, want.east_asia, want.latin, want.half_points, std::move(rpr)});
    return *cache.back().rpr;
}

// Makes `e` what a copy of the childless `proto` would be, keeping its attribute list where it
// has the size already: most runs of a thesis hold properties of the shape they are given.
void reshape(xml::Element& e, const xml::Element& proto) {
    e.tag = proto.tag;
    e.text.clear();
    e.clear_tail();
    if (e.size()) e.clear_children();
    if (e.attrib.size() == proto.attrib.size()) {
        for (std::size_t i = 0; i < proto.attrib.size(); ++i) {
            e.attrib[i].first = proto.attrib[i].first;
            put(e.attrib[i].second, proto.attrib[i].second);
        }
        return;
    }
    e.attrib.clear();
    e.attrib.reserve(proto.attrib.size());
    for (const xml::Attr& a : proto.attrib) put(e.attrib.emplace_back(a.first, std::string_view()).second, a.second);
}

// Turns the run's first child, its w:rPr, into a copy of `proto` with the old w:position after
// w:rFonts (and w:b) and the old w:vertAlign last, as a new copy would be written; its elements
// are used again where the tags agree, so nothing is made where the shape is already right.
void rewrite_rpr(xml::Element& run, xml::Element& rpr, const xml::Element& proto, bool bold) {
    struct Slot {
        const xml::Element* proto;  // the element to copy, or null for a kept one
        xml::Element* keep;
    };
    xml::Element* position = rpr.find(names().position);
    xml::Element* vert_align = rpr.find(names().vert_align);
    std::vector<Slot> slots;
    slots.reserve(proto.size() + 2);
    for (const auto& c : proto.children()) slots.push_back({c.get(), nullptr});
    if (position) slots.insert(slots.begin() + std::min<std::size_t>(bold ? 2 : 1, slots.size()), {nullptr, position});
    if (vert_align) slots.push_back({nullptr, vert_align});

    for (std::size_t i = 0; i < slots.size(); ++i) {
        xml::Element* here = i < rpr.size() ? rpr.child(i) : nullptr;
        if (const Slot& s = slots[i]; s.keep) {
            // Everything before i is in its final place, so the kept element lies at i or after.
            if (here != s.keep) rpr.insert(i, rpr.take(s.keep));
        } else if (here && here->tag == s.proto->tag && s.proto->children().empty()) {
            reshape(*here, *s.proto);
        } else {
            rpr.insert(i, shared_copy(*s.proto));
        }
    }
    while (rpr.size() > slots.size()) rpr.remove(rpr.child(rpr.size() - 1));
    rpr.attrib.clear();
    rpr.text.clear();
    rpr.clear_tail();
    // Duplicates (invalid anyway) go.
    for (std::size_t i = 1; i < run.size();)
        if (run.child(i)->tag == rpr.tag)
            run.remove(run.child(i));
        else
            ++i;
}

// Takes every direct child with this local name out and hands back the first, or null.
std::unique_ptr<xml::Element> take_all(xml::Element& e, xml::Name tag) {
    std::unique_ptr<xml::Element> first;
    while (xml::Element* c = e.find(tag))
        if (first)
            e.remove(c);
        else
            first = e.take(c);
    return first;
}

// `old` emptied and renamed, or a new element when there is none: the same once written, but an
// element and an attribute list that are there already are used again.
std::unique_ptr<xml::Element> renew(std::unique_ptr<xml::Element> old, xml::Name tag) {
    if (!old) return make(tag);
    old->tag = tag;
    old->attrib.clear();
    old->text.clear();
    old->clear_tail();
    if (old->size()) old->clear_children();
    return old;
}

// _set_run_rpr once the run is known to hold no picture and the format to rewrite runs.
void write_rpr(xml::Element& run, const WrittenFormat& want) {
    const xml::Element& proto = rpr_prototype(want);
    const Names& n = names();
    xml::Element* old = run.find(n.rpr);
    if (old && run.child(0) == old) {
        rewrite_rpr(run, *old, proto, want.bold || want.undo_bold);
        return;
    }

    // Raised and lowered text (m², H₂O, citation marks) keeps its place in the line; everything
    // else of the old properties goes, duplicates (invalid anyway) included.
    std::unique_ptr<xml::Element> position, vert_align;
    if (old) {
        if (const xml::Element* e = old->find(n.position)) position = e->deep_copy();
        if (const xml::Element* e = old->find(n.vert_align)) vert_align = e->deep_copy();
    }
    detail::remove_children(run, "rPr");
    auto rpr = shared_copy(proto);
    if (position) rpr->insert(want.bold || want.undo_bold ? 2 : 1, std::move(position));
    if (vert_align) rpr->append(std::move(vert_align));
    run.insert(0, std::move(rpr));
}

}  // namespace

void _set_run_rpr(xml::Element& run, const WrittenFormat& want) {
    if (want.rewrites_runs() && !_run_has_image(run)) write_rpr(run, want);
}

void _set_run_rpr(xml::Element& run, const format_profile::LevelSpec& spec) { _set_run_rpr(run, _written_format(spec)); }

void _format_runs(xml::Element& p, const WrittenFormat& want) {
    if (!_modify || !want.rewrites_runs()) return;
    // A note mark is raised by its character style; rewriting its properties would set the
    // footnote number at full size in the line. The runs are listed first: rewriting one changes
    // only what lies beneath it.
    const xml::Name R = names().r;
    std::vector<xml::Element*> runs;
    if (p.tag == R) runs.push_back(&p);
    p.for_each_descendant([&](xml::Element& e) {
        if (e.tag == R) runs.push_back(&e);
        return xml::Visit::go_on;
    });
    // The runs the writer skips include those holding a picture.
    for (xml::Element* r : runs)
        if (!detail::writer_skips(*r)) write_rpr(*r, want);
}

void _format_own_runs(xml::Element& p, const WrittenFormat& want) {
    if (!_modify || !want.rewrites_runs()) return;
    for (xml::Element* r : detail::own_runs(p))
        if (!detail::writer_skips(*r)) write_rpr(*r, want);
}

void _format_runs(xml::Element& p, const format_profile::LevelSpec& spec) {
    if (_modify) _format_runs(p, _written_format(spec));
}

void _set_style(xml::Element& p, const std::string& style_id) {
    if (!_modify) return;
    set_pstyle(ensure_ppr(p), style_id);
}

void _set_para_format(xml::Element& p, const WrittenFormat& want, const std::optional<std::string>& style_val) {
    if (!_modify) return;
    const Names& n = names();
    xml::Element& ppr = ensure_ppr(p);
    if (style_val) set_pstyle(ppr, *style_val);

    // Alignment and spacing come from the level spec alone; duplicates (invalid) go as well. The
    // first of each is written again in place of a new one: every body paragraph gets these.
    std::unique_ptr<xml::Element> old_jc = take_all(ppr, n.jc), old_spacing = take_all(ppr, n.spacing), old_ind;
    using Indent = WrittenFormat::Indent;
    // A style brought in brings its own indent.
    if (want.indent != Indent::unstated || style_val) old_ind = take_all(ppr, n.ind);

    std::vector<std::unique_ptr<xml::Element>> fresh;
    if (want.align) {
        auto jc = renew(std::move(old_jc), n.jc);
        jc->set(n.val, *want.align);
        fresh.push_back(std::move(jc));
    }

    // Each list of attributes is made at its size at once.
    if (want.indent == Indent::hanging || want.indent == Indent::first_line) {
        auto ind = renew(std::move(old_ind), n.ind);
        ind->attrib.reserve((want.hanging_twips ? 2 : 0) + (want.hanging_chars ? 2 : 0) +
                            (want.indent == Indent::first_line ? 2 : 0));
        if (want.hanging_twips) {
            ind->set(n.left, num_text(*want.hanging_twips));
            ind->set(n.hanging, num_text(*want.hanging_twips));
        }
        if (want.hanging_chars) {
            ind->set(n.left_chars, num_text(*want.hanging_chars));
            ind->set(n.hanging_chars, num_text(*want.hanging_chars));
        }
        if (want.indent == Indent::first_line) {
            ind->set(n.first_line_chars, num_text(want.first_line_chars));
            ind->set(n.first_line, num_text(want.first_line_twips));
        }
        fresh.push_back(std::move(ind));
    }

    auto spacing = renew(std::move(old_spacing), n.spacing);
    spacing->attrib.reserve((want.line.rule && want.line.value ? 2 : 0) + (want.before_twips ? 1 : 0) +
                            (want.after_twips ? 1 : 0));
    if (want.line.rule && want.line.value) {
        spacing->set(n.line, num_text(*want.line.value));
        spacing->set(n.line_rule, *want.line.rule);
    }
    if (want.before_twips) spacing->set(n.before, num_text(*want.before_twips));
    if (want.after_twips) spacing->set(n.after, num_text(*want.after_twips));
    if (!spacing->attrib.empty()) fresh.push_back(std::move(spacing));

    if (want.page_break_before) fresh.push_back(renew(take_all(ppr, n.page_break_before), n.page_break_before));

    for (auto& c : fresh) detail::insert_ordered(ppr, std::move(c), detail::PPR_ORDER);
}

void _set_para_format(xml::Element& p, const format_profile::LevelSpec& spec, const std::optional<std::string>& style_val) {
    if (_modify) _set_para_format(p, _written_format(spec), style_val);
}

void _undo_shown_indent(xml::Element& p, const WrittenFormat& want, const docxutils::StyleMap* styles,
                        const docxutils::DocDefaults* defaults) {
    if (!_modify || want.indent != WrittenFormat::Indent::none || !_shows_indent(p, styles, defaults)) return;
    const Names& n = names();
    xml::Element& ppr = ensure_ppr(p);
    auto ind = renew(take_all(ppr, n.ind), n.ind);
    for (const xml::Name& a : {n.left_chars, n.left, n.first_line_chars, n.first_line}) ind->set(a, "0");
    detail::insert_ordered(ppr, std::move(ind), detail::PPR_ORDER);
}

HeadingLook _heading_look(const xml::Element& p, const docxutils::StyleMap& styles,
                          const docxutils::DocDefaults& defaults) {
    HeadingLook look;
    look.para = docxutils::shown_ppr(p, styles, defaults);
    const docxutils::RunProps base = docxutils::paragraph_run_base(p, styles, defaults);
    for (const xml::Element* r : detail::written_text_runs(p))
        look.runs.push_back(docxutils::shown_rpr(*r, styles, base, defaults.theme));
    return look;
}

namespace {

// A value as the page reads it: what nothing states shows as `unstated`.
std::string shown_or(const docxutils::AttrKey& k, std::string_view unstated) {
    const docxutils::Attr v = docxutils::val(k);
    return v && !v->empty() ? *v : std::string(unstated);
}

xml::Element& ensure_child(xml::Element& parent, const char* local, const detail::SchemaOrder& order) {
    if (xml::Element* c = detail::child(parent, local)) return *c;
    return *detail::insert_ordered(parent, detail::make(local), order);
}

// The indent a paragraph shows, each value written out, so that one w:ind of the paragraph's own
// stands for it whatever its style states: a value in characters of 0 gives way to the one in twips.
struct IndentShown {
    bool hanging;
    std::string left, left_chars, first, first_chars;
    bool operator==(const IndentShown&) const = default;
};
IndentShown indent_shown(const docxutils::ParaProps& pp) {
    const bool hanging = !shown_or(pp.hangingChars, "").empty() || !shown_or(pp.hanging, "").empty();
    return {hanging, shown_or(pp.left, "0"), shown_or(pp.leftChars, "0"),
            shown_or(hanging ? pp.hanging : pp.firstLine, "0"),
            shown_or(hanging ? pp.hangingChars : pp.firstLineChars, "0")};
}

}  // namespace

void _write_look(xml::Element& p, const HeadingLook& want, const docxutils::StyleMap& styles,
                 const docxutils::DocDefaults& defaults) {
    if (!_modify) return;
    const Names& n = names();
    const HeadingLook now = _heading_look(p, styles, defaults);
    const docxutils::ParaProps &a = want.para, &b = now.para;
    if (const std::string jc = shown_or(a.jc, "left"); jc != shown_or(b.jc, "left"))
        ensure_child(ensure_ppr(p), "jc", detail::PPR_ORDER).set(n.val, jc);
    if (const IndentShown ind = indent_shown(a); !(ind == indent_shown(b))) {
        xml::Element& ppr = ensure_ppr(p);
        auto fresh = renew(take_all(ppr, n.ind), n.ind);
        fresh->set(n.left_chars, ind.left_chars);
        fresh->set(n.left, ind.left);
        fresh->set(ind.hanging ? n.hanging_chars : n.first_line_chars, ind.first_chars);
        fresh->set(ind.hanging ? n.hanging : n.first_line, ind.first);
        detail::insert_ordered(ppr, std::move(fresh), detail::PPR_ORDER);
    }
    const std::string spacing[] = {shown_or(a.before, "0"), shown_or(a.after, "0"), shown_or(a.line, "240"),
                                   shown_or(a.lineRule, "auto")};
    if (spacing[0] != shown_or(b.before, "0") || spacing[1] != shown_or(b.after, "0") ||
        spacing[2] != shown_or(b.line, "240") || spacing[3] != shown_or(b.lineRule, "auto")) {
        xml::Element& sp = ensure_child(ensure_ppr(p), "spacing", detail::PPR_ORDER);
        sp.set(n.before, spacing[0]);
        sp.set(n.after, spacing[1]);
        sp.set(n.line, spacing[2]);
        sp.set(n.line_rule, spacing[3]);
    }

    const std::vector<xml::Element*> runs = detail::written_text_runs(p);
    for (std::size_t i = 0; i < runs.size() && i < want.runs.size() && i < now.runs.size(); ++i) {
        const docxutils::RunProps &wr = want.runs[i], &nr = now.runs[i];
        xml::Element& run = *runs[i];
        auto rpr = [&]() -> xml::Element& {
            if (xml::Element* e = run.find(n.rpr)) return *e;
            return *run.insert(0, make(n.rpr));
        };
        // A theme font of the run's own would stand over the plain one written beside it.
        for (const auto& [key, attr, theme] :
             {std::tuple{&docxutils::RunProps::eastAsia, "eastAsia", "eastAsiaTheme"},
              std::tuple{&docxutils::RunProps::ascii, "ascii", "asciiTheme"},
              std::tuple{&docxutils::RunProps::hAnsi, "hAnsi", "hAnsiTheme"}}) {
            const docxutils::Attr v = docxutils::val(wr.*key);
            if (!v || v->empty() || v == docxutils::val(nr.*key)) continue;
            xml::Element& fonts = ensure_child(rpr(), "rFonts", detail::RPR_ORDER);
            fonts.set(w(attr), *v);
            fonts.remove_attr(w(theme));
        }
        // Where nothing states a size, Word sets text at 10 points.
        if (const std::string sz = shown_or(wr.sz, "20"); sz != shown_or(nr.sz, "20")) {
            ensure_child(rpr(), "sz", detail::RPR_ORDER).set(n.val, sz);
            ensure_child(rpr(), "szCs", detail::RPR_ORDER).set(n.val, sz);
        }
        if (wr.bold.value_or(false) != nr.bold.value_or(false)) {
            xml::Element& bold = ensure_child(rpr(), "b", detail::RPR_ORDER);
            if (wr.bold.value_or(false))
                bold.remove_attr(n.val.str());
            else
                bold.set(n.val, "0");
        }
    }
}

}  // namespace vlm::headings_fix
