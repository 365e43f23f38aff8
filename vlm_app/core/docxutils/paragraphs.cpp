// Paragraph records of a main document: text, style, first-run and paragraph properties,
// table and table-of-contents flags.
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/prop_keys.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/docxutils/wml.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace vlm::docxutils {
namespace {

using detail::kParaKeys;
using detail::kRunKeys;
using detail::ParaKey;
using detail::RunKey;

Json attr_json(const Attr& a) { return a ? Json(*a) : Json(nullptr); }

bool toc_instruction(std::string_view instr) {
    static const re::Regex toc(R"(\bTOC\b)", re::IGNORECASE);
    return !instr.empty() && toc.found(instr);
}

// The instruction of a field that numbers captions ("SEQ 图 \* ARABIC").
bool seq_instruction(std::string_view instr) {
    static const re::Regex seq(R"(^\s*SEQ\b)", re::IGNORECASE);
    return !instr.empty() && seq.match(instr).has_value();
}

// False when the last character rules a typed contents entry out: the entry ends in a page
// number, a numeral or "×", then white space at most. Only characters known to be none of
// those (ASCII, CJK ideographs and punctuation) are refused here; the pattern decides the rest.
bool may_end_entry(std::string_view t) {
    if (t.empty()) return false;
    std::size_t j = t.size() - 1;
    while (j > 0 && (static_cast<unsigned char>(t[j]) & 0xC0) == 0x80) --j;
    std::size_t k = j;
    const char32_t c = text::decode(t, k);
    if (k != t.size()) return true;
    if (c < 0x80)
        return (c >= '0' && c <= '9') || std::string_view("IVXLCDMivxlcdmxX").find(static_cast<char>(c)) != std::string_view::npos ||
               c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    return !((c >= 0x3001 && c <= 0x303F) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF0F) ||
             (c >= 0xFF1A && c <= 0xFF20));
}

// The style and contents-line tests; the field test is the caller's, as it needs the tree.
bool toc_by_style_or_line(std::string_view text, const Attr& style, const StyleMap* styles_map) {
    if (non_empty(style) && is_toc_style_id(style, styles_map)) return true;
    return _toc_line(text) || _typed_contents_entry(text::strip_view(text));
}

// Whether a drawing, a VML picture or an embedded object lies anywhere beneath the run: its size
// is the picture's, not the text's.
bool holds_graphic(const xml::Element& run) {
    static const xml::Name DRAWING(w("drawing")), PICT(w("pict")), OBJECT(w("object"));
    return !run.for_each_descendant([](const xml::Element& e) {
        if (wml::is_properties(e)) return xml::Visit::skip_subtree;
        return e.tag == DRAWING || e.tag == PICT || e.tag == OBJECT ? xml::Visit::stop : xml::Visit::go_on;
    });
}

// An equation: Office math, or an object of an equation editor (Equation.3, Equation.DSMT4 of
// MathType), which older templates embed for every formula.
bool is_equation(const xml::Element& e) {
    static const std::string MATH = "{http://schemas.openxmlformats.org/officeDocument/2006/math}";
    static const xml::Name OMATH(MATH + "oMath"), OMATH_PARA(MATH + "oMathPara"),
        OLE("{urn:schemas-microsoft-com:office:office}OLEObject");
    if (e.tag == OMATH || e.tag == OMATH_PARA) return true;
    if (e.tag != OLE) return false;
    const auto prog = e.get("ProgID");
    return prog && text::starts_with(*prog, "Equation.");
}

// A run set in italics by its own w:rPr/w:i.
bool italic_run(const xml::Element& run) {
    static const xml::Name RPR(w("rPr")), I(w("i")), VAL(w("val"));
    const xml::Element* rpr = run.find(RPR);
    const xml::Element* i = rpr ? rpr->find(I) : nullptr;
    return i && wml::on_off(i->get(VAL), true);
}

// Names looked up for every paragraph and run, made once.
struct PropNames {
    xml::Name rFonts{w("rFonts")}, ascii{w("ascii")}, eastAsia{w("eastAsia")}, hAnsi{w("hAnsi")},
        asciiTheme{w("asciiTheme")}, eastAsiaTheme{w("eastAsiaTheme")}, hAnsiTheme{w("hAnsiTheme")},
        rStyle{w("rStyle")}, sz{w("sz")},
        val{w("val")}, b{w("b")}, ind{w("ind")}, hangingChars{w("hangingChars")}, hanging{w("hanging")},
        leftChars{w("leftChars")}, left{w("left")}, firstLineChars{w("firstLineChars")}, firstLine{w("firstLine")},
        spacing{w("spacing")}, line{w("line")}, before{w("before")}, after{w("after")}, lineRule{w("lineRule")},
        jc{w("jc")};
};
const PropNames& prop_names() {
    static const PropNames n;
    return n;
}

}  // namespace

bool holds_equation(const xml::Element& p) {
    bool found = false;
    p.for_each_descendant([&](const xml::Element& e) {
        found = is_equation(e);
        return found ? xml::Visit::stop : xml::Visit::go_on;
    });
    return found;
}

bool RunProps::empty() const {
    return !bold && std::none_of(std::begin(kRunKeys), std::end(kRunKeys),
                                 [&](const RunKey& k) { return (this->*k.member).has_value(); });
}

bool RunProps::has(std::string_view key) const {
    if (key == "bold") return bold.has_value();
    for (const auto& k : kRunKeys)
        if (k.name == key) return (this->*k.member).has_value();
    return false;
}

Attr RunProps::get(std::string_view key) const {
    for (const auto& k : kRunKeys)
        if (k.name == key) return val(this->*k.member);
    return std::nullopt;
}

Json RunProps::to_json() const {
    Json j = Json::object();
    for (const auto& k : kRunKeys)
        if (const AttrKey& v = this->*k.member) j[std::string(k.name)] = attr_json(*v);
    if (bold) j["bold"] = *bold;
    return j;
}

bool ParaProps::empty() const {
    return std::none_of(std::begin(kParaKeys), std::end(kParaKeys),
                        [&](const ParaKey& k) { return (this->*k.member).has_value(); });
}

bool ParaProps::has(std::string_view key) const {
    for (const auto& k : kParaKeys)
        if (k.name == key) return (this->*k.member).has_value();
    return false;
}

Attr ParaProps::get(std::string_view key) const {
    for (const auto& k : kParaKeys)
        if (k.name == key) return val(this->*k.member);
    return std::nullopt;
}

Json ParaProps::to_json() const {
    Json j = Json::object();
    for (const auto& k : kParaKeys)
        if (const AttrKey& v = this->*k.member) j[std::string(k.name)] = attr_json(*v);
    return j;
}

void StyleMap::set(const Attr& id, StyleRecord rec) {
    if (!id) {
        if (none_index_) {
            items_[*none_index_].style = std::move(rec);
        } else {
            none_index_ = items_.size();
            items_.push_back({id, std::move(rec)});
        }
        return;
    }
    auto [it, fresh] = index_.try_emplace(*id, items_.size());
    if (fresh)
        items_.push_back({id, std::move(rec)});
    else
        items_[it->second].style = std::move(rec);
}

const StyleRecord* StyleMap::get(const Attr& id) const {
    if (!id) return none_index_ ? &items_[*none_index_].style : nullptr;
    return get(std::string_view(*id));
}

const StyleRecord* StyleMap::get(std::string_view id) const {
    auto it = index_.find(std::string(id));
    return it == index_.end() ? nullptr : &items_[it->second].style;
}

std::optional<std::string> AttrMap::get(std::string_view key) const {
    for (const auto& [k, v] : items)
        if (k == key) return v;
    return std::nullopt;
}

Json AttrMap::to_json() const {
    Json j = Json::object();
    for (const auto& [k, v] : items) j[k] = v;
    return j;
}

RunProps _rpr_to_dict(const xml::Element* rpr) {
    RunProps r;
    if (!rpr) return r;
    const PropNames& n = prop_names();
    if (const xml::Element* f = rpr->find(n.rFonts)) {
        r.ascii = present(f->get(n.ascii));
        r.eastAsia = present(f->get(n.eastAsia));
        r.hAnsi = present(f->get(n.hAnsi));
        if (Attr t = f->get(n.asciiTheme)) r.asciiTheme = present(std::move(t));
        if (Attr t = f->get(n.eastAsiaTheme)) r.eastAsiaTheme = present(std::move(t));
        if (Attr t = f->get(n.hAnsiTheme)) r.hAnsiTheme = present(std::move(t));
    }
    if (const xml::Element* rs = rpr->find(n.rStyle)) r.rStyle = present(rs->get(n.val));
    if (const xml::Element* sz = rpr->find(n.sz)) r.sz = present(sz->get(n.val));
    if (const xml::Element* b = rpr->find(n.b)) r.bold = wml::on_off(b->get(n.val), true);
    return r;
}

ParaProps _ppr_to_dict(const xml::Element* ppr) {
    ParaProps p;
    if (!ppr) return p;
    const PropNames& n = prop_names();
    if (const xml::Element* ind = ppr->find(n.ind)) {
        Attr hanging_chars = ind->get(n.hangingChars);
        Attr hanging = ind->get(n.hanging);
        if (non_empty(hanging_chars)) {
            p.hangingChars = present(hanging_chars);
            Attr left_chars = ind->get(n.leftChars);
            if (non_empty(left_chars)) p.leftChars = present(left_chars);
        } else if (non_empty(hanging)) {
            p.hanging = present(hanging);
            Attr left = ind->get(n.left);
            if (non_empty(left)) p.left = present(left);
        } else {
            p.firstLineChars = present(ind->get(n.firstLineChars));
            p.firstLine = present(ind->get(n.firstLine));
            // Without a first-line indent of its own, the first line starts at the left indent.
            if (!non_empty(val(p.firstLineChars)) && !non_empty(val(p.firstLine))) {
                if (Attr left_chars = ind->get(n.leftChars); non_empty(left_chars)) p.leftChars = present(left_chars);
                if (Attr left = ind->get(n.left); non_empty(left)) p.left = present(left);
            }
        }
    }
    if (const xml::Element* sp = ppr->find(n.spacing)) {
        p.line = present(sp->get(n.line));
        p.before = present(sp->get(n.before));
        p.after = present(sp->get(n.after));
        p.lineRule = present(sp->get(n.lineRule));
    }
    if (const xml::Element* jc = ppr->find(n.jc)) p.jc = present(jc->get(n.val));
    return p;
}

std::int8_t _outline_lvl(const xml::Element* ppr) {
    static const xml::Name OUTLINE(w("outlineLvl")), VAL(w("val"));
    const xml::Element* lvl = ppr ? ppr->find(OUTLINE) : nullptr;
    const xml::Text* v = lvl ? lvl->attr(VAL) : nullptr;
    const std::optional<long long> n = v ? text::parse_int(v->view()) : std::nullopt;
    return n && *n >= 0 && *n <= 9 ? static_cast<std::int8_t>(*n) : kNoOutline;
}

ListPlace _list_place(const xml::Element* ppr) {
    static const xml::Name NUMPR(w("numPr")), NUMID(w("numId")), ILVL(w("ilvl")), VAL(w("val"));
    ListPlace out;
    const xml::Element* num = ppr ? ppr->find(NUMPR) : nullptr;
    if (!num) return out;
    if (const xml::Element* id = num->find(NUMID))
        if (const xml::Text* v = id->attr(VAL)) out.id = v->str();
    if (const xml::Element* lvl = num->find(ILVL))
        if (const xml::Text* v = lvl->attr(VAL)) {
            const std::optional<long long> n = text::parse_int(v->view());
            if (n && *n >= 0 && *n <= 8) out.ilvl = static_cast<std::int8_t>(*n);
        }
    return out;
}

const re::Regex& _toc_line_re() {
    static const re::Regex rx(
        R"(^\s*(?:第[一二三四五六七八九十百千\d]+[章篇节]|[\d]+(?:\.[\d]+){0,3})[^\.…]{0,80}?[\.…]{3,}\s*\d{1,4}\s*$)");
    return rx;
}

bool _toc_line(std::string_view text) { return may_end_entry(text) && _toc_line_re().match(text).has_value(); }

bool _typed_contents_entry(std::string_view text) {
    if (!may_end_entry(text)) return false;
    static const re::Regex leaders(
        R"((?:…{2,}|[.…·．]{3,})\s*(?:\d{1,4}|[IVXLCDMivxlcdm]{1,7}|[×xX]{1,3})\s*$)");
    return leaders.found(text);
}

bool is_toc_style_id(const Attr& sid, const StyleMap* styles_map, std::span<const std::string> heading_sids) {
    if (!non_empty(sid)) return false;
    // Heading styles confirmed by a template win: some templates name them "toc 1".
    if (std::find(heading_sids.begin(), heading_sids.end(), *sid) != heading_sids.end()) return false;
    static const re::Regex toc_id(R"(^(?:toc|contents)\s*\d*$)", re::IGNORECASE);
    if (toc_id.match(*sid)) return true;
    std::string name;
    if (styles_map)
        if (const StyleRecord* rec = styles_map->get(sid)) name = rec->name.value_or("");
    if (name.empty()) return false;
    // "toc 1", "TOC Heading", "CONTENTS", "Table of Contents", 「目录 1」; not "Protocol" or
    // "Content Text".
    static const re::Regex toc_name(R"((?<![a-z])(?:toc|contents)(?![a-z]))", re::IGNORECASE);
    return toc_name.found(name) || text::contains(name, "目录");
}

bool _para_in_toc(const xml::Element& p, std::string_view text, const Attr& style, const StyleMap* styles_map) {
    for (const xml::Element* instr : p.descendants(w("instrText")))
        if (toc_instruction(instr->text)) return true;
    return toc_by_style_or_line(text, style, styles_map);
}

ParagraphRecords paragraphs(const xml::Element& root, const StyleMap* styles_map) {
    static const xml::Name P(w("p")), R(w("r")), T(w("t")), TBL(w("tbl")), INSTR(w("instrText")), PPR(w("pPr")),
        PSTYLE(w("pStyle")), RPR(w("rPr")), VAL(w("val")), TXBX(w("txbxContent")), FLDSIMPLE(w("fldSimple")),
        INSTR_ATTR(w("instr"));

    // Counted first, so that the records are made in place where they stay.
    std::size_t count = 0;
    root.for_each_descendant([&](const xml::Element& e) {
        count += e.tag == P;
        return xml::Visit::go_on;
    });
    ParagraphRecords result;
    std::vector<ParagraphRecord>& out = result.records_;
    out.reserve(count);

    std::vector<const xml::Element*> stack;
    // Texts of several w:t are joined here, then kept together in one block; where each record's
    // text lies in it is noted, and the views are set once the block stays where it is.
    std::string joined, all_joined;
    struct Place {
        std::size_t record, at, size;
    };
    std::vector<Place> places;
    LastRead<Shared<RunProps>> shown_rpr;
    LastRead<Shared<ParaProps>> own_ppr;
    // True when a paragraph lies beneath this one (in a text box it anchors).
    const auto read = [&](const xml::Element& p, bool in_table, bool in_textbox) {
        bool nested = false;
        ParagraphRecord& rec = out.emplace_back();
        rec.element = &p;
        joined.clear();
        rec.in_table = in_table;
        rec.in_textbox = in_textbox;
        if (const xml::Element* ppr = p.find(PPR)) {
            if (const xml::Element* ps = ppr->find(PSTYLE)) rec.style = ps->get(VAL);
            rec.pPr = own_ppr.of(ppr, [](const xml::Element* e) { return Shared<ParaProps>(_ppr_to_dict(e)); });
            rec.outline_lvl = _outline_lvl(ppr);
            if (const ListPlace l = _list_place(ppr); !l.id.empty() && l.id != "0") rec.list_ilvl = std::max<std::int8_t>(l.ilvl, 0);
        }
        // Text, first text run and contents field in one walk of the paragraph's subtree; runs and
        // text of text boxes anchored here count for this paragraph too.
        const xml::Element* first_run = nullptr;
        // A title's leading blank run (a space in another face) is not what the reader sees.
        const xml::Element* text_run = nullptr;
        const xml::Element* run = nullptr;  // the run the text met last stands in
        const xml::Element* first_t = nullptr;
        // The run whose text opens the paragraph is mostly its first run too: asked once.
        const xml::Element* graphic_asked = nullptr;
        bool graphic_answer = false;
        const auto graphic = [&](const xml::Element& r) {
            if (graphic_asked != &r) {
                graphic_asked = &r;
                graphic_answer = holds_graphic(r);
            }
            return graphic_answer;
        };
        std::size_t texts = 0;
        std::size_t code_cut = std::string_view::npos, joined_size = 0;
        bool toc_field = false, any_text = false, roman_text = false;
        stack.assign(1, &p);
        while (!stack.empty()) {
            const xml::Element* e = stack.back();
            stack.pop_back();
            if (e != &p) {
                nested = nested || e->tag == P;
                if (e->tag == T) {
                    joined_size += e->text.size();
                    if (code_cut == std::string_view::npos && joined_size > 400) code_cut = joined_size;
                    if (!texts++) {
                        first_t = e;
                    } else {
                        if (texts == 2) joined = first_t->text.view();
                        joined += e->text;
                    }
                    if (!text::strip_view(e->text).empty()) {
                        if (!text_run && run && !graphic(*run)) text_run = run;
                        if (!roman_text) {
                            any_text = true;
                            roman_text = !run || !italic_run(*run);
                        }
                    }
                } else if (e->tag == R) {
                    run = e;
                    if (!first_run && !graphic(*e)) first_run = e;
                } else if (e->tag == INSTR) {
                    if (!toc_field) toc_field = toc_instruction(e->text);
                    if (!rec.caption_field) rec.caption_field = seq_instruction(e->text);
                } else if (e->tag == FLDSIMPLE) {
                    if (!rec.caption_field)
                        if (const xml::Text* instr = e->attr(INSTR_ATTR)) rec.caption_field = seq_instruction(instr->view());
                } else if (e->tag == TXBX) {
                    rec.holds_textbox = true;
                } else if (!rec.holds_equation && is_equation(*e)) {
                    rec.holds_equation = true;
                }
                if (!rec.holds_picture && is_picture_tag(e->tag)) rec.holds_picture = true;
            }
            for (std::size_t i = e->size(); i-- > 0;) stack.push_back(e->child(i));
        }
        const std::string_view text = texts == 1 ? first_t->text.view() : std::string_view(joined);
        if (const xml::Element* shown = text_run ? text_run : first_run)
            rec.rpr = shown_rpr.of(shown->find(RPR), [](const xml::Element* e) { return Shared<RunProps>(_rpr_to_dict(e)); });
        rec.italic = any_text && !roman_text;
        rec.in_toc = toc_field || toc_by_style_or_line(text, rec.style, styles_map);
        rec.code = is_code_paragraph(p, styles_map, text.substr(0, code_cut));
        if (texts == 1) {
            rec.text = text;
        } else if (!joined.empty()) {
            places.push_back({out.size() - 1, all_joined.size(), joined.size()});
            all_joined += joined;
        }
        return nested;
    };

    // The paragraphs in document order with their table and text-box membership; each is read
    // where the walk meets it.
    struct Frame {
        const xml::Element* e;
        std::size_t next;
        bool in_table;    // beneath a table that is a descendant of root
        bool in_textbox;  // beneath a text box's content
    };
    std::vector<Frame> frames{{&root, 0, false, false}};
    while (!frames.empty()) {
        Frame& f = frames.back();
        if (f.next == f.e->size()) {
            frames.pop_back();
            continue;
        }
        const xml::Element* c = f.e->child(f.next++);
        bool in_table = f.in_table, in_textbox = f.in_textbox;
        // A paragraph's own subtree was read with it; only the paragraphs of its text boxes are
        // left to find there.
        const bool go_in = c->tag == P ? read(*c, in_table, in_textbox) : c->size() > 0;
        if (c->tag == TBL) in_table = true;
        if (c->tag == TXBX) in_textbox = true;
        if (go_in) frames.push_back({c, 0, in_table, in_textbox});
    }
    if (!places.empty()) {
        result.joined_ = std::make_unique_for_overwrite<char[]>(all_joined.size());
        std::copy(all_joined.begin(), all_joined.end(), result.joined_.get());
        for (const Place& pl : places) out[pl.record].text = std::string_view(result.joined_.get() + pl.at, pl.size);
    }
    return result;
}

std::string title_text(const xml::Element& p) {
    static const xml::Name T(w("t")), TXBX(w("txbxContent"));
    std::string out;
    p.for_each_descendant([&](const xml::Element& e) {
        if (e.tag == TXBX) return xml::Visit::skip_subtree;
        if (e.tag == T) out += e.text;
        return xml::Visit::go_on;
    });
    return out;
}

std::string title_text(const ParagraphRecord& p) {
    return p.holds_textbox && p.element ? title_text(*p.element) : std::string(p.text);
}

}  // namespace vlm::docxutils
