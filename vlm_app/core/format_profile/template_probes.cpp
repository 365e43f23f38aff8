// Probes of template paragraphs (instruction text, direct formatting, heading-scan text) and of
// template heading styles.
#include "vlm_app/core/docxutils/body_text.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/wml.hpp"
#include "vlm_app/core/format_profile/template_probes.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <vector>

namespace vlm::format_profile {

using docxutils::Attr;
using docxutils::AttrKey;
using docxutils::ParaProps;
using docxutils::RunProps;
using docxutils::StyleRecord;
using docxutils::w;

namespace {

std::string_view local_name(const xml::Element& e) { return xml::split_name(e.tag).second; }

// The attribute when written with a non-empty text, else none.
Attr non_empty_attr(const xml::Element& e, const std::string& qname) {
    // Folding "" into none lets the callers below test presence alone.
    Attr v = e.get(qname);
    if (v && v->empty()) return std::nullopt;
    return v;
}

// Sets `key` from the attribute when it is non-empty; a later element overrides an earlier one.
void take(AttrKey& key, const xml::Element& e, const std::string& qname) {
    // AttrKey wraps an Attr, so building it in place sets both levels, which lay_over in
    // style_specs.cpp tests. An absent or empty attribute leaves the key as an earlier element set
    // it.
    if (Attr v = non_empty_attr(e, qname)) key = AttrKey(std::in_place, std::move(v));
}

void read_direct_ppr(const xml::Element& ppr, ParaProps& out) {
    for (const auto& c : ppr.children()) {
        std::string_view n = local_name(*c);
        if (n == "jc") {
            take(out.jc, *c, w("val"));
        } else if (n == "ind") {
            // One indent form is kept per element, in the same order of preference that
            // _style_spec uses. With firstLineChars="200" and firstLine="480", only 200 is taken,
            // which _style_spec reads as hundredths of a character. A left indent is read only
            // beside a hanging one, so w:ind with left alone sets nothing.
            if (non_empty_attr(*c, w("hangingChars"))) {
                take(out.hangingChars, *c, w("hangingChars"));
                take(out.leftChars, *c, w("leftChars"));
            } else if (non_empty_attr(*c, w("hanging"))) {
                take(out.hanging, *c, w("hanging"));
                take(out.left, *c, w("left"));
            } else if (non_empty_attr(*c, w("firstLineChars"))) {
                take(out.firstLineChars, *c, w("firstLineChars"));
            } else {
                take(out.firstLine, *c, w("firstLine"));
            }
        } else if (n == "spacing") {
            take(out.line, *c, w("line"));
            take(out.before, *c, w("before"));
            take(out.after, *c, w("after"));
            take(out.lineRule, *c, w("lineRule"));
        }
    }
}

void read_direct_rpr(const xml::Element& rpr, RunProps& out) {
    for (const auto& c : rpr.children()) {
        std::string_view n = local_name(*c);
        if (n == "rFonts") {
            take(out.eastAsia, *c, w("eastAsia"));
            take(out.ascii, *c, w("ascii"));
            take(out.hAnsi, *c, w("hAnsi"));
            take(out.eastAsiaTheme, *c, w("eastAsiaTheme"));
            take(out.asciiTheme, *c, w("asciiTheme"));
            take(out.hAnsiTheme, *c, w("hAnsiTheme"));
        } else if (n == "sz") {
            take(out.sz, *c, w("val"));
        } else if (n == "b") {
            // A bare w:b carries no w:val and means bold, hence the default of true. Unlike the
            // text keys, this one does not pass through take.
            out.bold = docxutils::wml::on_off(c->get(w("val")), true);
        }
    }
}

}  // namespace

bool _is_hint_para(const xml::Element& p) {
    const std::string R = w("r"), RPR = w("rPr"), COLOR = w("color"), VAL = w("val");
    // Any run decides, so the visiting order does not matter; an explicit stack keeps deep
    // nesting off the call stack.
    std::vector<const xml::Element*> stack{&p};
    while (!stack.empty()) {
        const xml::Element* e = stack.back();
        stack.pop_back();
        // Colour counts only in the properties of a run itself. The paragraph mark's w:rPr sits
        // under w:pPr, so its colour does not make a hint.
        if (e->tag == R) {
            if (const xml::Element* rpr = e->find(RPR))
                if (const xml::Element* color = rpr->find(COLOR))
                    if (!docxutils::is_plain_colour(color->get_or(VAL, ""))) return true;
        }
        // Children are pushed for runs too, because a run can hold a text box with paragraphs and
        // runs of its own. The stack borrows pointers into the tree, which must stay unchanged
        // during the walk.
        for (const auto& c : e->children()) stack.push_back(c.get());
    }
    return false;
}

std::pair<RunProps, ParaProps> _para_direct_fmt(const xml::Element& p) {
    RunProps run;
    ParaProps para;
    for (const auto& c : p.children()) {
        std::string_view n = local_name(*c);
        if (n == "pPr") {
            read_direct_ppr(*c, para);
        } else if (n == "r" && run.empty()) {
            for (const auto& rc : c->children()) {
                if (local_name(*rc) != "rPr") continue;
                read_direct_rpr(*rc, run);
                break;
            }
        }
    }
    return {std::move(run), std::move(para)};
}

std::string _para_text(const xml::Element& p) {
    std::string joined;
    // Word may split a phrase over several runs, so the pieces are joined with no separator: "第"
    // and "1章" give "第1章".
    for (const xml::Element* t : p.descendants(w("t"))) joined += t->text;
    return text::strip(joined);
}

bool _is_heading_style_id(std::string_view sid, const StyleRecord* info) {
    static const re::Regex heading_name("heading|标题", re::IGNORECASE);
    const std::string name = info && info->name ? *info->name : std::string();
    // The name is tested first, so a style with id "4" named "heading 4" passes. A null record or
    // unset name gives "", which leaves the decision to the three ids.
    if (heading_name.found(name)) return true;
    return sid == "Heading1" || sid == "Heading2" || sid == "Heading3";
}

std::optional<int> _style_level(const Attr& sid, const Attr& name) {
    static const re::Regex level(R"((?:标题|Heading)\s*(\d))", re::IGNORECASE);
    // The id wins when both state a level: "Heading3" named "heading 1" gives 3. An id of "2" does
    // not match, so the name "heading 2" is tried and gives 2.
    for (const Attr* a : {&sid, &name}) {
        const std::string s = a->value_or("");  // the match refers into it
        auto m = level.search(s);
        if (!m) continue;
        std::u32string digit = text::to_u32(m->str(1));
        if (!digit.empty()) return text::digit_value(digit.front());
    }
    return std::nullopt;
}

}  // namespace vlm::format_profile
