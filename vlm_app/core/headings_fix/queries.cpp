/*
 * Answers questions about a document tree without changing it: whether a paragraph begins a page,
 * which style and text it carries, whether it holds a picture, whether it is a heading or part of
 * a table of contents, and which blocks the body lists. The heading and contents tests build on
 * the style id and on the collected text, and the page test on the breaks shown by the paragraph
 * and by the block before it. Flow entries and the sole text are pointers into the tree, so they
 * hold only while those nodes live.
 */
#include "vlm_app/core/headings_fix/queries.hpp"

#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/wml.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>

namespace vlm::headings_fix {

using docxutils::w;

namespace {

bool in_sids(const std::string& sid, std::span<const std::string> heading_sids) {
    return std::find(heading_sids.begin(), heading_sids.end(), sid) != heading_sids.end();
}

// No map, an unknown id and a style without a name all give the empty string, so the heading-name
// pattern finds nothing in any of these cases.
std::string style_name(const std::string& sid, const docxutils::StyleMap* styles_map) {
    if (!styles_map) return "";
    const docxutils::StyleRecord* rec = styles_map->get(sid);
    return rec && rec->name ? *rec->name : "";
}

// The page breaks of the paragraph's own runs, in document order, as a list of what the runs show:
// true for a page break, false for any other content (text, tab, other break, picture). Marks
// that show nothing (properties, field characters, rendering hints, empty text) are not listed.
std::vector<bool> shown_breaks(const xml::Element& p) {
    static const xml::Name RPR(w("rPr")), T(w("t")), BR(w("br")), TYPE(w("type")), LRPB(w("lastRenderedPageBreak")),
        FLD(w("fldChar")), INSTR(w("instrText")), DEL_TEXT(w("delText")), DEL_INSTR(w("delInstrText"));
    std::vector<bool> shown;
    for (const xml::Element* r : detail::own_runs(p))
        for (const auto& c : r->children()) {
            const xml::Name tag = c->tag;
            // Skipped content must not count as shown: a deleted text or a field mark ahead of a
            // page break would otherwise make the break look as if it came second.
            if (tag == RPR || tag == LRPB || tag == FLD || tag == INSTR || tag == DEL_TEXT || tag == DEL_INSTR)
                continue;
            if (tag == T && c->text.empty()) continue;
            const xml::Text* type = tag == BR ? c->attr(TYPE) : nullptr;
            // A break without a type, or with another type such as "column", is listed as false. A
            // run with text and then a page break adds false, true.
            shown.push_back(type && type->view() == "page");
        }
    return shown;
}

// The paragraph before `p` in the flow of blocks, stepping over markers between blocks
// (bookmarks, permissions) and into the content of a content control; null when a table or
// nothing comes before it.
const xml::Element* block_before(const xml::Element& p) {
    static const xml::Name P(w("p")), SDT(w("sdt")), SDT_CONTENT(w("sdtContent")), TBL(w("tbl"));
    const xml::Element* at = &p;
    for (int depth = 0; depth < 64; ++depth) {
        const xml::Element* parent = at->parent();
        if (!parent) return nullptr;
        // Walks back over the earlier siblings; only a paragraph, a table or a content control
        // ends the search, anything else is stepped over.
        for (long i = at->index_in_parent() - 1; i >= 0; --i) {
            const xml::Element* e = parent->child(static_cast<std::size_t>(i));
            if (e->tag == P) return e;
            if (e->tag == TBL) return nullptr;
            if (e->tag != SDT) continue;
            // The last paragraph of the control's content, unless a table ends it.
            const xml::Element* content = e->find(SDT_CONTENT);
            // Controls may nest, so each round takes the last paragraph, table or control of the
            // content and goes one level deeper for a control. A control whose content is missing
            // or empty ends the search with null; the blocks before it are not looked at.
            for (int inner = 0; content && content->size() && inner < 64; ++inner) {
                const xml::Element* last = nullptr;
                for (std::size_t k = content->size(); k-- > 0 && !last;) {
                    const xml::Element* c = content->child(k);
                    if (c->tag == P || c->tag == TBL || c->tag == SDT) last = c;
                }
                if (!last || last->tag == TBL) return nullptr;
                if (last->tag == P) return last;
                content = last->find(SDT_CONTENT);
            }
            return nullptr;
        }
        // First in a content control: what comes before the control.
        if (parent->tag != SDT_CONTENT || !parent->parent() || parent->parent()->tag != SDT) return nullptr;
        at = parent->parent();
    }
    return nullptr;
}

bool page_break_before_on(const xml::Element* ppr) {
    const xml::Element* pbb = ppr ? detail::child(*ppr, "pageBreakBefore") : nullptr;
    // The element alone, without a value, switches the break on; a value that reads as off makes
    // this false, as does a missing element.
    return pbb && docxutils::wml::on_off(detail::wattr(pbb, "val"), true);
}

}  // namespace

// Looks first for a pageBreakBefore, then at what the paragraph itself shows first, then at the
// paragraph before it. Each step can only answer true early; a setting that is off ends the search
// for that setting, not the tests after it.
bool _begins_page(const xml::Element& p, const docxutils::StyleMap* styles_map, bool style_counts) {
    const xml::Element* ppr = detail::child(p, "pPr");
    // Being stated at all is what counts here: a paragraph that turns pageBreakBefore off
    // overrides its styles, so the chain is not read.
    if (ppr && detail::child(*ppr, "pageBreakBefore")) {
        if (page_break_before_on(ppr)) return true;
    } else if (style_counts && styles_map) {
        // The nearest style of the chain that states it decides.
        std::optional<std::string> sid = _cur_style_id(p);
        if (!sid) sid = docxutils::default_paragraph_style(*styles_map);
        // The depth limit ends the walk when basedOn links form a loop.
        for (int depth = 0; sid && depth < 64; ++depth) {
            const docxutils::StyleRecord* rec = styles_map->get(*sid);
            if (!rec || !rec->element) break;
            const xml::Element* sppr = detail::child(*rec->element, "pPr");
            if (sppr && detail::child(*sppr, "pageBreakBefore")) {
                if (page_break_before_on(sppr)) return true;
                break;
            }
            sid = rec->basedOn;
        }
    }
    const std::vector<bool> own = shown_breaks(p);
    // Only a break that comes before all other shown content puts the paragraph's content on a new
    // page; one after some text leaves its start where it was.
    if (!own.empty() && own.front()) return true;
    const xml::Element* before = block_before(p);
    if (!before) return false;
    if (const xml::Element* bppr = detail::child(*before, "pPr"))
        if (const xml::Element* sect = detail::child(*bppr, "sectPr")) {
            const std::optional<std::string> type = detail::wattr(detail::child(*sect, "type"), "val");
            if (!type || *type == "nextPage" || *type == "oddPage" || *type == "evenPage") return true;
        }
    const std::vector<bool> prev = shown_breaks(*before);
    // The last shown item decides: text then break (false, true) pushes this paragraph to a new
    // page, while break then text (true, false) lets it follow that text.
    return !prev.empty() && prev.back();
}

std::optional<std::string> _cur_style_id(const xml::Element& p) {
    // Every pass asks it of every paragraph.
    static const xml::Name PPR(w("pPr")), PSTYLE(w("pStyle")), VAL(w("val"));
    const xml::Element* ppr = p.find(PPR);
    const xml::Element* ps = ppr ? ppr->find(PSTYLE) : nullptr;
    const xml::Text* v = ps ? ps->attr(VAL) : nullptr;
    // None means that no style is stated, while an attribute present but empty gives an empty
    // string; callers that need a real id test for both.
    return v ? std::optional<std::string>(v->view()) : std::nullopt;
}

std::string _text_of(const xml::Element& p) {
    std::string out;
    _append_text_of(p, out);
    return out;
}

void _append_text_of(const xml::Element& p, std::string& out, bool* holds_image) {
    // Text is added here only when there was a single piece; several pieces are already in `out`
    // by then.
    if (const xml::Text* sole = _sole_text_of(p, out, holds_image)) out += sole->view();
}

// Returns the only non-empty text without copying it and leaves `out` alone; with several, appends
// them all to `out` in document order and returns null. Null with `out` unchanged means no text.
// For "第", "", "一章" the first is held back, the empty one is ignored, and the third makes "第一章" be
// appended. The caller must therefore use both results, as _append_text_of does.
const xml::Text* _sole_text_of(const xml::Element& p, std::string& out, bool* holds_image) {
    static const xml::Name T(w("t"));
    const xml::Text* sole = nullptr;
    bool several = false;
    const auto take = [&](const xml::Text& t) {
        if (t.empty()) return;
        if (!sole) {
            sole = &t;
            return;
        }
        if (!several) out += sole->view();
        several = true;
        out += t.view();
    };
    if (p.tag == T) take(p.text);
    // Assigned before the walk, so the caller's earlier value never carries over.
    if (holds_image) *holds_image = _is_image_element(p);
    p.for_each_descendant([&](const xml::Element& e) {
        if (docxutils::wml::is_properties(e)) return xml::Visit::skip_subtree;
        if (e.tag == T)
            take(e.text);
        else if (holds_image && !*holds_image && _is_image_element(e))
            *holds_image = true;
        return xml::Visit::go_on;
    });
    return several ? nullptr : sole;
}

// Narrower than _has_image: only drawing and pict elements below the run count, not picture data
// or shapes standing elsewhere, and the run element itself is not tested. A stopped walk reads as
// false, hence the negation.
bool _run_has_image(const xml::Element& run) {
    static const xml::Name DRAWING(w("drawing")), PICT(w("pict"));
    return !run.for_each_descendant([](const xml::Element& e) {
        if (docxutils::wml::is_properties(e)) return xml::Visit::skip_subtree;
        return e.tag == DRAWING || e.tag == PICT ? xml::Visit::stop : xml::Visit::go_on;
    });
}

bool _is_image_element(const xml::Element& e) {
    static const xml::Name DRAWING(w("drawing")), PICT(w("pict"));
    if (e.tag == DRAWING || e.tag == PICT) return true;
    // Picture data and shapes of any namespace; the last letter is looked at first, as most tags
    // of a paragraph end in another.
    const std::string& tag = e.tag;
    if (tag.empty()) return false;
    // The closing brace of the namespace makes the whole local name match: "{ns}shape" passes,
    // "{ns}autoshape" does not.
    return (tag.back() == 'a' && text::ends_with(tag, "}imagedata")) ||
           (tag.back() == 'e' && text::ends_with(tag, "}shape"));
}

bool _has_image(const xml::Element* p) {
    if (!p) return false;
    if (_is_image_element(*p)) return true;
    return !p->for_each_descendant([](const xml::Element& e) {
        if (docxutils::wml::is_properties(e)) return xml::Visit::skip_subtree;
        return _is_image_element(e) ? xml::Visit::stop : xml::Visit::go_on;
    });
}

// Gives one entry for each direct child of the body, in order, so an index in the flow is also the
// child's index in the body. Paragraphs inside a content control get no entry of their own; the
// control is one entry of kind other.
std::vector<FlowEntry> _body_flow(const xml::Element& root) {
    std::vector<FlowEntry> out;
    const xml::Element* body = detail::child(root, "body");
    if (!body) return out;
    static const xml::Name P(w("p")), TBL(w("tbl"));
    out.reserve(body->size());
    for (const auto& c : body->children())
        out.push_back({c->tag == P ? FlowKind::p : c->tag == TBL ? FlowKind::tbl : FlowKind::other, c.get()});
    return out;
}

std::vector<FlowEntry> _object_flow(const xml::Element& root) {
    std::vector<FlowEntry> out = _body_flow(root);
    // Tables are objects whatever they hold, paragraphs only when they hold a picture; a content
    // control is not one even with a picture inside.
    for (FlowEntry& f : out) f.object = f.kind == FlowKind::tbl || (f.kind == FlowKind::p && _has_image(f.el));
    return out;
}

// Goes from an outline level to the listed style ids and last to the style's name, so a style
// without a level still counts when its id is listed or its name has a heading word in it.
bool _is_heading_para(const xml::Element& p, const docxutils::StyleMap* styles_map,
                      std::span<const std::string> heading_sids) {
    if (docxutils::heading_level(p, styles_map)) return true;
    std::optional<std::string> sid = _cur_style_id(p);
    if (!sid || sid->empty()) return false;
    if (in_sids(*sid, heading_sids)) return true;
    // A heading of no level: 「附录标题」, 「heading 4 unnumbered」.
    static const re::Regex heading_name("heading|标题", re::IGNORECASE);
    return heading_name.found(style_name(*sid, styles_map));
}

bool _is_toc_style(const std::optional<std::string>& sid, const docxutils::StyleMap* styles_map,
                   std::span<const std::string> heading_sids) {
    return docxutils::is_toc_style_id(sid, styles_map, heading_sids);
}

bool _para_has_toc_field(const xml::Element& p) {
    static const xml::Name INSTR(w("instrText"));
    // The field's first word names it: "REF _Toc123 \h" and "PAGEREF _Toc123" point at a heading.
    static const re::Regex toc(R"(^\s*TOC\b)", re::IGNORECASE);
    auto is_toc = [](const xml::Element& e) { return e.tag == INSTR && toc.match(e.text.view()).has_value(); };
    if (is_toc(p)) return true;
    return !p.for_each_descendant([&](const xml::Element& e) { return is_toc(e) ? xml::Visit::stop : xml::Visit::go_on; });
}

bool _is_toc_para(const xml::Element& p, const docxutils::StyleMap* styles_map,
                  std::span<const std::string> heading_sids) {
    // Any one sign is enough: the stripped text, the style, or a contents field in the paragraph.
    // An entry whose style was lost can thus still be known by its text or field.
    return docxutils::is_toc_residue(text::strip(_text_of(p))) ||
           _is_toc_style(_cur_style_id(p), styles_map, heading_sids) || _para_has_toc_field(p);
}

}  // namespace vlm::headings_fix
