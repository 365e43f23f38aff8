/*
 * Brings the pictures of a document into the text flow and within the page's text width, editing
 * the XML tree in place. The width is worked out once, then a walk over the paragraphs converts
 * each floating drawing, scales it and lastly tidies the paragraph around it. Each step reports
 * whether it changed something, and those answers become one change record per paragraph. The
 * records go straight into the caller's list, so they survive an error part way through.
 */
#include "vlm_app/core/headings_fix/images.hpp"

#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/soft_stage.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <array>
#include <exception>

namespace vlm::headings_fix {

using docxutils::AR;
using docxutils::PICR;
using docxutils::w;
using docxutils::WPR;

namespace {

const std::string DETAIL_INLINE = "浮动→内嵌";
const std::string DETAIL_SCALED = "超宽缩放";
const std::string DETAIL_PARA = "段落格式归一化";
const std::string IMAGE_PARA_TEXT = "（图片段落）";

constexpr long long DEFAULT_MARGIN_TWIPS = 1800;

xml::Element* first_child(const xml::Element& e, const std::string& tag) { return e.find(tag); }

// Signed overflow is undefined in C++, so the subtraction is checked and refused before a wrapped
// width can reach the scaling.
long long sub_or_throw(long long a, long long b) {
    long long r = 0;
    if (__builtin_sub_overflow(a, b, &r)) throw Error("页面宽度超出范围：" + std::to_string(a));
    return r;
}

// A section kept inside a tracked change of section properties holds the old values, not the page.
bool in_tracked_change(const xml::Element& sect) {
    static const std::string CHANGE = w("sectPrChange");
    for (const xml::Element* a = sect.parent(); a; a = a->parent())
        if (a->tag == CHANGE) return true;
    return false;
}

// An attribute that is present but empty counts as missing, so the search goes on to the next
// section instead of failing on it.
std::optional<std::string> nonempty(const std::optional<std::string>& v) {
    if (v && !v->empty()) return v;
    return std::nullopt;
}

// The attribute must be present, since the optional is dereferenced unchecked; the callers test it
// with nonempty first.
long long whole_attr(const xml::Element& e, const std::string& name, std::string_view what) {
    // Sizes are plain whole numbers in the schema; anything else is refused rather than guessed.
    return detail::doc_int(*e.get(name), what);
}

std::string image_text(const xml::Element& p) {
    std::string t = _record_text(p, 40);
    return t.empty() ? IMAGE_PARA_TEXT : t;
}

// Details are joined in the order the steps ran, as in "浮动→内嵌 / 超宽缩放". A paragraph with two
// floating pictures repeats the label, once for each drawing.
ChangeRecord image_record(xml::Element& p, const std::vector<std::string>& details) {
    return _change_record(kind::IMAGE, image_text(p), "原始图片格式", text::join(details, " / "), 0.9, &p);
}

}  // namespace

long long _text_area_width_emu(const xml::Element& root, const Json& profile) {
    return _text_area_width_emu(root, _page_margins(_profile_parts(profile)));
}

long long _text_area_width_emu(const xml::Element& root, const PageMargins& margins) {
    // A margin asked for as 0 leaves the document's.
    auto asked = [&](std::string_view attr) -> std::optional<long long> {
        const PageMargins::Edge* e = margins.find(attr);
        // An edge whose EMU value did not fit in 64 bits has none, and is treated like an edge
        // nobody asked for.
        if (e && e->emu && *e->emu != 0) return e->emu;
        return std::nullopt;
    };
    // A margin filled here from the requirements is not read from the document below, so a
    // malformed value there raises no error.
    std::optional<long long> pg_w, pg_mar_l = asked("left"), pg_mar_r = asked("right");

    static const std::string SECT = w("sectPr"), PGSZ = w("pgSz"), PGMAR = w("pgMar");
    static const std::string W_W = w("w"), W_LEFT = w("left"), W_RIGHT = w("right");
    // The three values are filled independently: the width may come from the first section and a
    // margin from the second.
    for (const xml::Element* sect : root.iter(SECT)) {
        if (in_tracked_change(*sect)) continue;
        if (const xml::Element* sz = first_child(*sect, PGSZ); sz && !pg_w && nonempty(sz->get(W_W)))
            pg_w = detail::mul_or_throw(whole_attr(*sz, W_W, "w:pgSz/w:w"), docxutils::EMU_PER_TWIP);
        if (const xml::Element* mar = first_child(*sect, PGMAR)) {
            if (!pg_mar_l && nonempty(mar->get(W_LEFT)))
                pg_mar_l = detail::mul_or_throw(whole_attr(*mar, W_LEFT, "w:pgMar/w:left"), docxutils::EMU_PER_TWIP);
            if (!pg_mar_r && nonempty(mar->get(W_RIGHT)))
                pg_mar_r = detail::mul_or_throw(whole_attr(*mar, W_RIGHT, "w:pgMar/w:right"), docxutils::EMU_PER_TWIP);
        }
        if (pg_w && pg_mar_l && pg_mar_r) break;
    }

    // Without a page width there is nothing to subtract from, so even margins that were asked for
    // play no part.
    if (!pg_w) return docxutils::_default_text_width_emu;
    const long long dflt_margin = DEFAULT_MARGIN_TWIPS * docxutils::EMU_PER_TWIP;
    // A page 11906 twips wide with both margins defaulted leaves 11906 - 3600 = 8306 twips, or
    // 5274310 EMU at 635 to the twip.
    const long long width = sub_or_throw(sub_or_throw(*pg_w, pg_mar_l.value_or(dflt_margin)), pg_mar_r.value_or(dflt_margin));
    // Margins wider than the page would give a zero or negative width; the floor keeps the scale
    // factor positive.
    return std::max(width, docxutils::_default_text_width_emu / 2);
}

bool _convert_anchor_to_inline(xml::Element& drawing_el) {
    static const std::string ANCHOR = WPR + "anchor", INLINE = WPR + "inline";
    static const std::array<std::string, 5> KEPT = {WPR + "extent", WPR + "effectExtent", WPR + "docPr",
                                                    WPR + "cNvGraphicFramePr", AR + "graphic"};
    xml::Element* anchor = first_child(drawing_el, ANCHOR);
    if (!anchor) return false;
    auto inl = std::make_unique<xml::Element>(INLINE);
    for (const char* d : {"distT", "distB", "distL", "distR"}) inl->set(d, "0");
    // The children are listed first because take changes the child list, which must not happen
    // while it is being iterated.
    std::vector<xml::Element*> moving;
    for (const auto& c : anchor->children())
        if (std::find(KEPT.begin(), KEPT.end(), c->tag) != KEPT.end()) moving.push_back(c.get());
    // Moving them in their existing order keeps the sequence the schema asks for, since wp:inline
    // orders these five as wp:anchor does.
    for (xml::Element* c : moving) inl->append(anchor->take(c));
    drawing_el.remove(anchor);
    drawing_el.append(std::move(inl));
    return true;
}

bool _scale_oversized_drawing(xml::Element& drawing_el, long long max_width_emu, xml::Element* container) {
    static const std::string ANCHOR = WPR + "anchor", INLINE = WPR + "inline", EXTENT = WPR + "extent",
                             EFFECT = WPR + "effectExtent", GRAPHIC = AR + "graphic", GDATA = AR + "graphicData",
                             PIC = PICR + "pic", SPPR = PICR + "spPr", XFRM = AR + "xfrm", EXT = AR + "ext";
    if (!container) {
        // Either kind of container will do, so a drawing can be scaled whether or not it was
        // converted first.
        for (const auto& c : drawing_el.children())
            if (c->tag == INLINE || c->tag == ANCHOR) {
                container = c.get();
                break;
            }
    }
    if (!container) return false;
    xml::Element* extent = first_child(*container, EXTENT);
    if (!extent) return false;
    auto cx_str = nonempty(extent->get("cx")), cy_str = nonempty(extent->get("cy"));
    if (!cx_str || !cy_str) return false;
    // All sizes are parsed and computed before the first write, so a value that fails leaves the
    // drawing as it was.
    const long long cx = detail::doc_int(*cx_str, "wp:extent cx");
    const long long cy = detail::doc_int(*cy_str, "wp:extent cy");
    // The test for cx at or below 0 matters when a caller passes a negative width: it keeps a zero
    // cx out of the division.
    if (cx <= max_width_emu || cx <= 0) return false;

    // With a limit of 5000000, a drawing of 8000000 by 4000000 gets scale 0.625 and becomes
    // 5000000 by 2500000.
    const double scale = static_cast<double>(max_width_emu) / static_cast<double>(cx);
    const long long new_cx = max_width_emu;
    const long long new_cy = detail::trunc_or_throw(static_cast<double>(cy) * scale);
    const std::string scx = std::to_string(new_cx), scy = std::to_string(new_cy);
    extent->set("cx", scx);
    extent->set("cy", scy);

    // The effect extent is extra room around the drawing; left in place, it would push the total
    // past the width just set.
    if (xml::Element* eff = first_child(*container, EFFECT))
        for (const char* side : {"l", "t", "r", "b"}) eff->set(side, "0");

    // The picture's own transform must agree with the new extent. Graphics other than a picture
    // directly under graphicData get the new extent alone.
    if (xml::Element* graphic = first_child(*container, GRAPHIC))
        for (xml::Element* gd : graphic->findall(GDATA))
            for (xml::Element* pic : gd->findall(PIC))
                for (xml::Element* sp : pic->findall(SPPR))
                    for (xml::Element* xf : sp->findall(XFRM))
                        for (xml::Element* ext : xf->findall(EXT)) {
                            ext->set("cx", scx);
                            ext->set("cy", scy);
                        }
    return true;
}

bool _normalize_image_para_format(xml::Element& p) {
    if (!text::strip(_text_of(p)).empty()) return false;
    bool changed = false;

    xml::Element* ppr = detail::child(p, "pPr");
    // The schema wants pPr as the first child. A new one has no jc, so the branch that adds it
    // marks the paragraph as changed.
    if (!ppr) ppr = p.insert(0, detail::make("pPr"));

    static const std::string VAL = w("val"), RULE = w("lineRule"), LINE = w("line"), FIRST = w("firstLine"),
                             FIRST_CHARS = w("firstLineChars");
    if (xml::Element* jc = detail::child(*ppr, "jc")) {
        // A jc without a value also differs from "center" and is filled in.
        if (jc->get(VAL) != "center") {
            jc->set(VAL, "center");
            changed = true;
        }
    } else {
        auto nj = detail::make("jc");
        nj->set(VAL, "center");
        detail::insert_ordered(*ppr, std::move(nj), detail::PPR_ORDER);
        changed = true;
    }

    // Word cuts an inline picture off at an exact line height, so the rule has to go once pictures
    // stand in the line.
    if (xml::Element* sp = detail::child(*ppr, "spacing"); sp && sp->get(RULE) == "exact") {
        sp->set(RULE, "auto");
        // The line value changes unit with the rule: an exact 400 means 20 points, but under auto
        // it would read as 400/240, about 1.67 lines.
        sp->set(LINE, std::to_string(docxutils::LINE_240THS));
        changed = true;
    }

    if (xml::Element* ind = detail::child(*ppr, "ind")) {
        if (ind->remove_attr(FIRST)) changed = true;
        // Both forms must go, because Word prefers the character-based indent over the measured
        // one when both are given.
        if (ind->remove_attr(FIRST_CHARS)) changed = true;
        // Left, right and hanging indents are kept, and while one of them remains the element
        // stays.
        const bool has_w_attr = std::any_of(ind->attrib.begin(), ind->attrib.end(),
                                            [](const auto& a) { return text::starts_with(a.first, docxutils::WR); });
        if (!has_w_attr) {
            ppr->remove(ind);
            changed = true;
        }
    }
    return changed;
}

void _normalize_images(xml::Element& root, const PageMargins& margins, const ParaSet* skip_paras,
                       std::vector<ChangeRecord>& records) {
    docxutils::reg_ns();
    static const xml::Name P(w("p")), DRAWING(w("drawing"));
    // Measured before the walk and outside the try, so an unreadable page size stops the pass with
    // no paragraph touched and no paragraph number in the message.
    const long long max_w = _text_area_width_emu(root, margins);

    std::size_t pos = 0;
    xml::Element* current = nullptr;
    std::vector<std::string> details;
    try {
        // The walk visits a paragraph before its descendants, so the changes made to one picture
        // paragraph never leave a later visit holding an element that was dropped.
        root.walk([&](xml::Element& e) {
            if (e.tag != P) return true;
            ++pos;
            // Nothing beneath a paragraph without a picture holds one: the paragraphs of text boxes
            // stand in drawings and shapes.
            if (!_has_image(&e)) return false;
            // Returning true still descends, so paragraphs nested in a skipped one are judged on
            // their own.
            if (skip_paras && skip_paras->count(&e)) return true;
            current = &e;
            details.clear();
            // Walked, not listed: converting a drawing drops children that a list could still name.
            e.walk([&](xml::Element& d) {
                if (d.tag != DRAWING) return true;
                if (_convert_anchor_to_inline(d)) details.push_back(DETAIL_INLINE);
                // Conversion comes first and is noted at once, so if the size here cannot be read,
                // the record still tells that the drawing was made inline.
                if (_scale_oversized_drawing(d, max_w)) details.push_back(DETAIL_SCALED);
                return true;
            });
            if (_normalize_image_para_format(e)) details.push_back(DETAIL_PARA);
            if (!details.empty()) records.push_back(image_record(e, details));
            // Cleared once the record is stored, so a failure in a later paragraph cannot record
            // this one again.
            current = nullptr;
            return true;
        });
    } catch (const std::exception& ex) {
        // The steps already done stay in the document, so their record must reach the caller too.
        if (current && !details.empty()) records.push_back(image_record(*current, details));
        // The counter has already been raised for the failing paragraph, hence the minus one: a
        // failure in the first paragraph reports 0.
        throw Error(std::string(ex.what()) + "（停在第 " + std::to_string(pos - 1) + " 个段落，从 0 起计）");
    }
}

std::vector<ChangeRecord> _normalize_images(xml::Element& root, const Json& profile, const ParaSet* skip_paras) {
    std::vector<ChangeRecord> records;
    _normalize_images(root, _page_margins(_profile_parts(profile)), skip_paras, records);
    return records;
}

void _run_image_stage(xml::Element& root, const PageMargins& margins, const ParaSet* skip_paras,
                      std::vector<ChangeRecord>& changes, std::ostream& err) {
    // The caller's own list is handed through, so changes recorded before a failure remain in it
    // after the failure is reported.
    _soft_stage(err, "[图片归一化跳过] ", "picture normalisation",
                [&] { _normalize_images(root, margins, skip_paras, changes); });
}

}  // namespace vlm::headings_fix
