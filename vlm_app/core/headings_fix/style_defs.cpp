#include "vlm_app/core/headings_fix/style_defs.hpp"

#include "vlm_app/core/docxutils/comments.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/fonts.hpp"
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace vlm::headings_fix {

using docxutils::w;

void StyleDefs::set(const std::string& style_id, std::string xml_text) {
    for (auto& [k, v] : items_)
        if (k == style_id) {
            v = std::move(xml_text);
            return;
        }
    items_.emplace_back(style_id, std::move(xml_text));
}

const std::string* StyleDefs::get(const std::string& style_id) const {
    for (const auto& [k, v] : items_)
        if (k == style_id) return &v;
    return nullptr;
}

namespace {

// The OOXML value of an outline level counted as Word's interface does: 1-9 from "0", 0 as "9".
std::optional<std::string> outline_value(const Json& level) {
    if (!level.is_number() && !level.is_boolean()) return std::nullopt;
    double x = detail::as_double(level);
    if (!std::isfinite(x) || x != std::trunc(x) || x < 0 || x > 9) return std::nullopt;
    int n = static_cast<int>(x);
    return n == 0 ? std::string("9") : std::to_string(n - 1);
}

// A prefix for `uri` in the part: the one the part binds it to, else `wanted` when the part leaves
// that prefix free, else `wanted` with a number behind it. Declared on the part's root when new.
std::string declare(xml::Element& root, const std::string& uri, const std::string& wanted) {
    if (auto p = detail::prefix_of(root.nsdecls(), uri)) return *p;
    std::string prefix = wanted;
    for (int n = 1; prefix.empty() || detail::uri_of(root.nsdecls(), prefix); ++n) prefix = wanted + std::to_string(n);
    root.add_nsdecl({prefix, uri});
    return prefix;
}

// A definition brought in from the template keeps the prefixes the template gave its namespaces,
// and the namespaces the template let older readers skip (its mc:Ignorable) stay skippable in
// the part, where the list has to stand: a prefix may only be listed where it is declared.
void adopt_namespaces(xml::Element& root, xml::Element& def) {
    const std::string IGNORABLE = "{" + detail::MC + "}Ignorable";
    std::vector<std::string> skippable;
    if (std::optional<std::string> list = def.get(IGNORABLE)) {
        for (const std::string& prefix : text::split_ws(*list))
            if (auto uri = detail::uri_of(def.nsdecls(), prefix)) skippable.push_back(*uri);
        def.remove_attr(IGNORABLE);
    }
    const std::vector<std::string> used = detail::namespaces_used(def);
    for (const std::string& uri : used) {
        // Namespaces the definition's text did not declare take the toolkit's prefixes on writing.
        std::optional<std::string> p = detail::prefix_of(def.nsdecls(), uri);
        if (p && !p->empty()) declare(root, uri, *p);
    }
    std::vector<std::string> listed = text::split_ws(root.get_or(IGNORABLE, ""));
    const std::size_t before = listed.size();
    for (const std::string& uri : skippable) {
        if (std::find(used.begin(), used.end(), uri) == used.end()) continue;
        std::optional<std::string> prefix = detail::prefix_of(root.nsdecls(), uri);
        if (prefix && !prefix->empty() && std::find(listed.begin(), listed.end(), *prefix) == listed.end())
            listed.push_back(*prefix);
    }
    if (listed.size() == before) return;
    declare(root, detail::MC, "mc");
    root.set(IGNORABLE, text::join(listed, " "));
}

}  // namespace

std::string inject_outline(std::string_view xml_snippet, const Json& level) {
    docxutils::reg_ns();
    std::unique_ptr<xml::Element> style = xml::parse(xml_snippet);
    if (std::optional<std::string> val = outline_value(level)) {
        xml::Element* ppr = detail::child(*style, "pPr");
        if (!ppr) ppr = detail::insert_ordered(*style, detail::make("pPr"), detail::STYLE_ORDER);
        detail::remove_children(*ppr, "outlineLvl");
        auto lvl = detail::make("outlineLvl");
        lvl->set(w("val"), *val);
        detail::insert_ordered(*ppr, std::move(lvl), detail::PPR_ORDER);
    }
    return xml::serialize(*style);
}

std::string _with_style_id(std::string_view xml_snippet, const std::string& style_id) {
    std::unique_ptr<xml::Element> style = xml::parse(xml_snippet);
    style->set(w("styleId"), style_id);
    return xml::serialize(*style);
}

std::string _remove_indent_from_style_xml(std::string_view xml_snippet) {
    std::unique_ptr<xml::Element> style = xml::parse(xml_snippet);
    if (xml::Element* ppr = detail::child(*style, "pPr"))
        if (xml::Element* ind = detail::child(*ppr, "ind")) ppr->remove(ind);
    return xml::serialize(*style);
}

TemplateStyles _template_styles(const Json& heading_styles) {
    TemplateStyles out;
    auto text = [](const Json& holder, const char* key) {
        const Json& v = json::get(holder, key);
        return v.is_string() ? v.get<std::string>() : std::string();
    };
    if (!heading_styles.is_object()) return out;
    for (const auto& [k, entry] : heading_styles.items()) {
        const std::string sid = text(entry, "styleId");
        if (!sid.empty()) out[sid] = {text(entry, "name"), text(entry, "xml")};
    }
    // A heading style's own entry is the one it was chosen by; a reference repeats it.
    for (const auto& [k, entry] : heading_styles.items())
        if (const Json& refs = json::get(entry, "refs"); refs.is_object())
            for (const auto& [id, ref] : refs.items())
                if (!id.empty() && ref.is_object()) out.try_emplace(id, TemplateStyle{text(ref, "name"), text(ref, "xml")});
    return out;
}

namespace {

// Values of w:rFonts, w:spacing and w:ind that Word reads as one: a chain gives each whole.
const std::vector<std::vector<std::string_view>>& value_groups(std::string_view local) {
    static const std::vector<std::vector<std::string_view>> fonts{
        {"ascii", "asciiTheme"}, {"hAnsi", "hAnsiTheme"}, {"eastAsia", "eastAsiaTheme"}, {"cs", "cstheme"}, {"hint"}};
    static const std::vector<std::vector<std::string_view>> spacing{
        {"before", "beforeLines", "beforeAutospacing"}, {"after", "afterLines", "afterAutospacing"}, {"line", "lineRule"}};
    static const std::vector<std::vector<std::string_view>> ind{
        {"left", "leftChars", "start", "startChars"},
        {"right", "rightChars", "end", "endChars"},
        {"firstLine", "firstLineChars", "hanging", "hangingChars"}};
    static const std::vector<std::vector<std::string_view>> none;
    if (local == "rFonts") return fonts;
    if (local == "spacing") return spacing;
    if (local == "ind") return ind;
    return none;
}

void fold_values(xml::Element& own, const xml::Element& base) {
    const auto local = xml::split_name(own.tag).second;
    for (const auto& group : value_groups(local)) {
        bool stated = false;
        for (std::string_view a : group) stated = stated || detail::wattr(&own, a).has_value();
        if (stated) continue;
        for (std::string_view a : group)
            if (auto v = detail::wattr(&base, a)) own.set(w(a), *v);
    }
}

// Folds the children of the base's properties element `from` into `into`.
void fold_props(xml::Element& into, const xml::Element& from, const detail::SchemaOrder& order, bool with_indent) {
    for (const auto& c : from.children()) {
        const auto [uri, local] = xml::split_name(c->tag);
        if (uri != docxutils::W || local == "numPr" || local == "pPrChange" || local == "rPrChange" ||
            local == "rStyle" || local == "pStyle" || local == "sectPr" || (!with_indent && local == "ind"))
            continue;
        xml::Element* own = detail::child(into, local);
        if (local == "rPr") {
            if (!own) own = detail::insert_ordered(into, detail::make("rPr"), order);
            fold_props(*own, *c, detail::RPR_ORDER, with_indent);
        } else if (own) {
            fold_values(*own, *c);
        } else {
            auto copy = c->deep_copy();
            copy->clear_tail();
            detail::insert_ordered(into, std::move(copy), order);
        }
    }
}

}  // namespace

void _fold_base(xml::Element& def, const xml::Element& base, bool with_indent) {
    for (const char* local : {"pPr", "rPr"}) {
        const xml::Element* from = detail::child(base, local);
        if (!from || from->size() == 0) continue;
        xml::Element* into = detail::child(def, local);
        if (!into) into = detail::insert_ordered(def, detail::make(local), detail::STYLE_ORDER);
        fold_props(*into, *from, std::string_view(local) == "pPr" ? detail::PPR_ORDER : detail::RPR_ORDER, with_indent);
    }
}

namespace {

// The numbering a thesis style states up its w:basedOn chain, as a w:numPr for a definition of
// its own; none when it states none. A level style often names only its level and takes the list
// from the style it is based on, which the replacing definition does not keep: both are written.
std::unique_ptr<xml::Element> thesis_numbering(const docxutils::ListNumbering& lists, const std::string& sid) {
    const docxutils::StyleNumPr stated = lists.style_num_pr(sid);
    if (!stated.num_id) return nullptr;
    static const std::string VAL = w("val");
    auto num = detail::make("numPr");
    if (stated.ilvl) num->append(detail::make("ilvl"))->set(VAL, std::to_string(*stated.ilvl));
    num->append(detail::make("numId"))->set(VAL, *stated.num_id);
    return num;
}

// A definition's children, and those of its properties, where the schema orders them: a template
// may hold them otherwise, and a style part out of order is refused by strict readers.
void in_schema_order(xml::Element& def) {
    detail::put_in_order(def, detail::STYLE_ORDER);
    if (xml::Element* ppr = detail::child(def, "pPr")) {
        detail::put_in_order(*ppr, detail::PPR_ORDER);
        if (xml::Element* mark = detail::child(*ppr, "rPr")) detail::put_in_order(*mark, detail::RPR_ORDER);
    }
    if (xml::Element* rpr = detail::child(def, "rPr")) detail::put_in_order(*rpr, detail::RPR_ORDER);
}

// Whether the w:basedOn chain from `from` reaches `target`; a chain that loops elsewhere ends.
bool chain_reaches(const std::map<std::string, const xml::Element*>& by_id, const xml::Element* from,
                   const xml::Element* target) {
    std::set<const xml::Element*> seen;
    for (const xml::Element* cur = from; cur && seen.insert(cur).second;) {
        if (cur == target) return true;
        const std::optional<std::string> base = detail::wattr(detail::child(*cur, "basedOn"), "val");
        auto it = base ? by_id.find(*base) : by_id.end();
        cur = it == by_id.end() ? nullptr : it->second;
    }
    return false;
}

// A written definition whose chain comes back to it is based on the default paragraph style, or
// on none: Word stops reading such a chain where it pleases, and the thesis's styles stay as they are.
void break_loops(xml::Element& root, const std::vector<xml::Element*>& written) {
    static const std::string STYLE = w("style"), STYLE_ID = w("styleId");
    std::map<std::string, const xml::Element*> by_id;
    for (std::size_t i = 0; i < root.size(); ++i)
        if (const xml::Element* c = root.child(i); c->tag == STYLE)
            if (auto id = c->get(STYLE_ID)) by_id.try_emplace(std::string(*id), c);
    std::optional<std::optional<std::string>> normal;
    for (xml::Element* def : written) {
        xml::Element* based = detail::child(*def, "basedOn");
        if (!based) continue;
        const std::optional<std::string> base = detail::wattr(based, "val");
        auto it = base ? by_id.find(*base) : by_id.end();
        if (it == by_id.end() || !chain_reaches(by_id, it->second, def)) continue;
        if (!normal) normal = docxutils::default_paragraph_style(docxutils::style_map(root));
        auto n = *normal ? by_id.find(**normal) : by_id.end();
        if (n != by_id.end() && !chain_reaches(by_id, n->second, def))
            based->set(w("val"), **normal);
        else
            def->remove(based);
    }
}

}  // namespace

std::string _inject_style_defs(const xml::Element& styles_root, const docxutils::ListNumbering& lists,
                               const StyleDefs& need_defs) {
    return docxutils::to_doc_xml(*_inject_style_defs_tree(styles_root, lists, need_defs));
}

std::unique_ptr<xml::Element> _inject_style_defs_tree(const xml::Element& styles_root,
                                                      const docxutils::ListNumbering& lists, const StyleDefs& need_defs) {
    docxutils::reg_ns();
    // The part stays as it was read: other stages of the run read it still.
    std::unique_ptr<xml::Element> root = styles_root.deep_copy();

    static const std::string STYLE = w("style"), STYLE_ID = w("styleId");
    // The chapter numbering a thesis's heading style carries, by style id: the replacing definition
    // takes it over, so that the headings keep the numbers the thesis showed.
    std::map<std::string, std::unique_ptr<xml::Element>> thesis_num;
    for (const auto& [sid, text] : need_defs.items())
        if (auto num = thesis_numbering(lists, sid)) thesis_num[sid] = std::move(num);
    // Every definition of a redefined id goes: Word keeps the first of two styles with one id, so
    // a thesis definition left beside the appended one would take the template's place.
    for (const auto& [sid, text] : need_defs.items()) {
        for (std::size_t i = root->size(); i-- > 0;) {
            xml::Element* c = root->child(i);
            if (c->tag == STYLE && c->get(STYLE_ID) == sid) root->remove(c);
        }
    }
    for (const auto& [sid, name] : need_defs.renamed())
        for (std::size_t i = 0; i < root->size(); ++i)
            if (xml::Element* c = root->child(i); c->tag == STYLE && c->get(STYLE_ID) == sid) {
                xml::Element* n = detail::child(*c, "name");
                if (!n) n = detail::insert_ordered(*c, detail::make("name"), detail::STYLE_ORDER);
                n->set(w("val"), name);
            }
    // The ids the written part defines: a template style's w:next or w:link naming another would
    // point at nothing.
    std::set<std::string> defined;
    for (std::size_t i = 0; i < root->size(); ++i)
        if (const xml::Element* c = root->child(i); c->tag == STYLE)
            if (auto id = c->get(STYLE_ID)) defined.insert(std::string(*id));
    for (const auto& [sid, text] : need_defs.items())
        if (!text.empty()) defined.insert(sid);
    std::vector<xml::Element*> written;
    for (const auto& [sid, text] : need_defs.items()) {
        if (text.empty()) continue;
        std::unique_ptr<xml::Element> def = xml::parse(text);
        for (const char* ref : {"basedOn", "next", "link"})
            for (xml::Element* e = detail::child(*def, ref); e; e = detail::child(*def, ref)) {
                const std::optional<std::string> v = detail::wattr(e, "val");
                if (v && defined.count(*v)) break;
                def->remove(e);
            }
        if (def->tag != STYLE) throw Error("样式定义不是 w:style 元素：" + sid);
        def->clear_tail();
        // The template's numbering ids name lists of the template, which the thesis does not hold.
        if (xml::Element* ppr = detail::child(*def, "pPr")) detail::remove_children(*ppr, "numPr");
        if (auto it = thesis_num.find(sid); it != thesis_num.end()) {
            xml::Element* ppr = detail::child(*def, "pPr");
            if (!ppr) ppr = detail::insert_ordered(*def, detail::make("pPr"), detail::STYLE_ORDER);
            it->second->clear_tail();
            detail::insert_ordered(*ppr, std::move(it->second), detail::PPR_ORDER);
        }
        adopt_namespaces(*root, *def);
        in_schema_order(*def);
        written.push_back(root->append(std::move(def)));
    }
    break_loops(*root, written);
    return root;
}

std::shared_ptr<const CopyStyles> _copy_styles(const xml::Element& styles_root, const docxutils::ListNumbering& lists,
                                               const StyleDefs& defs, const docxutils::ThemeFonts& theme) {
    auto out = std::make_shared<CopyStyles>();
    try {
        out->root = _inject_style_defs_tree(styles_root, lists, defs);
    } catch (const Error&) {
        return nullptr;
    }
    out->map = docxutils::style_map(*out->root);
    out->defaults = docxutils::doc_defaults(*out->root, theme);
    return out;
}

namespace {

// The indent a reading shows, each value of it that is not 0: two readings that give the same
// show the same indent.
std::vector<std::pair<std::string_view, std::string>> shown_indent(const docxutils::ParaProps& pp) {
    std::vector<std::pair<std::string_view, std::string>> out;
    for (std::string_view key : {"hangingChars", "leftChars", "hanging", "left", "firstLineChars", "firstLine"}) {
        const docxutils::Attr v = pp.get(key);
        if (!v || v->empty()) continue;
        const std::optional<long long> n = text::parse_int(*v);
        if (!n || *n != 0) out.emplace_back(key, *v);
    }
    return out;
}

// The definition's own w:ind made to show `was` (a shown_indent) whatever its chain holds: the
// values of `was`, and 0 for each first-line kind it lacks, in characters and in twips, which
// a chain's reading takes from different layers; a left indent that `now` shows and `was` lacks
// is undone too.
void write_indent(xml::Element& def, const std::vector<std::pair<std::string_view, std::string>>& was,
                  const docxutils::ParaProps& now) {
    xml::Element* ppr = detail::child(def, "pPr");
    if (!ppr) ppr = detail::insert_ordered(def, detail::make("pPr"), detail::STYLE_ORDER);
    xml::Element* own = detail::child(*ppr, "ind");
    xml::Element& ind = own ? *own : *detail::insert_ordered(*ppr, detail::make("ind"), detail::PPR_ORDER);
    // Its own left and right indents stay, its first-line ones are made anew.
    for (const char* a : {"firstLineChars", "firstLine", "hangingChars", "hanging"}) ind.remove_attr(w(a));
    auto holds = [&](std::string_view key) {
        return std::any_of(was.begin(), was.end(), [&](const auto& kv) { return kv.first == key; });
    };
    for (const auto& [k, v] : was) ind.set(w(k), v);
    for (const auto& [kind, hanging] : {std::pair{"firstLineChars", "hangingChars"}, std::pair{"firstLine", "hanging"}})
        if (!holds(kind) && !holds(hanging)) ind.set(w(kind), "0");
    const auto shows = shown_indent(now);
    for (const char* left : {"leftChars", "left"})
        if (!holds(left) && !ind.has(w(left)) &&
            std::any_of(shows.begin(), shows.end(), [&](const auto& kv) { return kv.first == left; }))
            ind.set(w(left), "0");
}

// Makes the definition `def` of `id` agree with `rule` as `copy` reads it; true when it changed.
bool agree(xml::Element& def, const std::string& id, const WrittenFormat& rule, const CopyStyles& copy,
           const docxutils::StyleMap& thesis, const docxutils::DocDefaults& thesis_defaults) {
    bool changed = false;
    if (rule.states_not_bold && docxutils::resolved_style_rpr(copy.map, id, copy.defaults).bold.value_or(false)) {
        xml::Element* rpr = detail::child(def, "rPr");
        if (rpr) detail::remove_children(*rpr, "b");
        const docxutils::StyleRecord* rec = copy.map.get(id);
        const docxutils::Attr base = rec ? rec->basedOn : docxutils::Attr();
        // What the chain beneath gives is undone here, not in the thesis's own styles.
        if (base && docxutils::resolved_style_rpr(copy.map, base, copy.defaults).bold.value_or(false)) {
            if (!rpr) rpr = detail::insert_ordered(def, detail::make("rPr"), detail::STYLE_ORDER);
            detail::insert_ordered(*rpr, detail::make("b"), detail::RPR_ORDER)->set(w("val"), "0");
        }
        changed = true;
    }
    const docxutils::ParaProps now = docxutils::resolved_style_ppr(copy.map, id, copy.defaults);
    if (rule.indent == WrittenFormat::Indent::none && !shown_indent(now).empty()) {
        write_indent(def, {}, now);
        changed = true;
    } else if (rule.indent == WrittenFormat::Indent::unstated && thesis.contains(docxutils::Attr(id))) {
        const auto was = shown_indent(docxutils::resolved_style_ppr(thesis, id, thesis_defaults));
        if (was != shown_indent(now)) {
            write_indent(def, was, now);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

void _agree_with_rules(StyleDefs& defs, const std::map<std::string, WrittenFormat>& rules,
                       const xml::Element& styles_root, const docxutils::ListNumbering& lists) {
    if (rules.empty()) return;
    const docxutils::StyleMap thesis = docxutils::style_map(styles_root);
    const docxutils::DocDefaults thesis_defaults = docxutils::doc_defaults(styles_root);
    std::shared_ptr<const CopyStyles> copy = _copy_styles(styles_root, lists, defs);
    // One at a time, each read in the copy as the ones before it were left: a definition may be
    // based on another.
    for (std::size_t i = 0; copy && i < defs.items().size(); ++i) {
        const auto& [id, text] = defs.items()[i];
        auto rule = rules.find(id);
        if (rule == rules.end() || text.empty()) continue;
        std::unique_ptr<xml::Element> def;
        try {
            def = xml::parse(text);
        } catch (const Error&) {
            continue;
        }
        if (!agree(*def, id, rule->second, *copy, thesis, thesis_defaults)) continue;
        in_schema_order(*def);
        defs.set(std::string(id), xml::serialize(*def));
        copy = _copy_styles(styles_root, lists, defs);
    }
}

void _keep_used_tab_stops(StyleDefs& defs, xml::Element& root,
                          const std::map<const xml::Element*, docxutils::ListLabel>& labels) {
    static const xml::Name TAB{w("tab")};
    auto numbered = [&](const xml::Element& p) {
        auto it = labels.find(&p);
        return it != labels.end() && it->second.suffix != "space" && it->second.suffix != "nothing";
    };
    auto typed_tab = [](const xml::Element& p) {
        for (const xml::Element* r : detail::own_runs(p))
            for (const auto& c : r->children())
                if (c->tag == TAB) return true;
        return false;
    };
    for (std::size_t i = 0; i < defs.items().size(); ++i) {
        const auto& [id, text] = defs.items()[i];
        if (text.empty() || !text::contains(text, "tabs")) continue;
        std::unique_ptr<xml::Element> def;
        try {
            def = xml::parse(text);
        } catch (const Error&) {
            continue;
        }
        xml::Element* ppr = detail::child(*def, "pPr");
        xml::Element* tabs = ppr ? detail::child(*ppr, "tabs") : nullptr;
        if (!tabs) continue;
        std::vector<std::string> stops;
        for (const auto& t : tabs->children())
            if (t->tag == TAB && detail::wattr(t.get(), "val") != "clear")
                if (auto pos = detail::wattr(t.get(), "pos")) stops.push_back(*pos);
        if (stops.empty()) continue;
        std::vector<xml::Element*> styled;
        bool used = false;
        for (xml::Element* p : root.descendants(w("p"))) {
            if (_cur_style_id(*p) != id) continue;
            styled.push_back(p);
            used = used || (!numbered(*p) && typed_tab(*p));
        }
        if (!used) {
            ppr->remove(tabs);
            defs.set(std::string(id), xml::serialize(*def));
            continue;
        }
        for (xml::Element* p : styled) {
            if (!numbered(*p)) continue;
            xml::Element* own_ppr = detail::child(*p, "pPr");
            if (!own_ppr) own_ppr = p->insert(0, detail::make("pPr"));
            xml::Element* own = detail::child(*own_ppr, "tabs");
            if (!own) own = detail::insert_ordered(*own_ppr, detail::make("tabs"), detail::PPR_ORDER);
            for (const std::string& pos : stops) {
                bool stated = false;
                for (const auto& t : own->children()) stated = stated || detail::wattr(t.get(), "pos") == pos;
                if (stated) continue;
                xml::Element* clear = own->append(detail::make("tab"));
                clear->set(w("val"), "clear");
                clear->set(w("pos"), pos);
            }
        }
    }
}

namespace {

// The style ids that paragraphs and runs beneath `root` name, in document order, a comment
// marker's reference run counted at the end of its paragraph.
struct StyleRefs {
    static inline const xml::Name PSTYLE{w("pStyle")}, RSTYLE{w("rStyle")}, VAL{w("val")};
    const docxutils::CommentMarkers* comments;
    std::vector<std::string_view> para, run;

    void note(const xml::Element& e) {
        if (e.tag == PSTYLE) para.push_back(value(e));
        if (e.tag == RSTYLE) run.push_back(value(e));
    }
    static std::string_view value(const xml::Element& e) {
        const xml::Text* v = e.attr(VAL);
        return v ? v->view() : std::string_view();
    }
    // A marked paragraph's own styles come before its markers', so its subtree is gathered whole
    // first; marked paragraphs nest no deeper than the tree does.
    void gather(const xml::Element& top) {
        top.for_each_descendant([&](const xml::Element& e) {
            note(e);
            if (!comments || e.tag != comments->tag() || !comments->marks(e)) return xml::Visit::go_on;
            gather(e);
            run.push_back(comments->reference_style());
            return xml::Visit::skip_subtree;
        });
    }
};

}  // namespace

StyleDefs _missing_style_defs(const xml::Element& root, const docxutils::StyleMap& styles_map,
                              const StyleDefs& need_defs, const docxutils::CommentMarkers* comments) {
    static const re::Regex own_heading("^Heading([1-9])$");
    static const std::string W = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    const std::string normal = docxutils::default_paragraph_style(styles_map).value_or("Normal");
    // Paragraph styles first, then character styles, both gathered in one walk.
    StyleRefs refs{comments, {}, {}};
    refs.note(root);
    refs.gather(root);
    StyleDefs out;
    for (const auto* ids : {&refs.para, &refs.run})
        for (std::string_view id : *ids) {
            const std::string sid(id);
            if (styles_map.contains(docxutils::Attr(sid)) || need_defs.contains(sid) || out.contains(sid)) continue;
            if (sid == docxutils::COMMENT_REFERENCE_STYLE) {
                // Not beside the thesis's own style of that name, which the markers take.
                if (docxutils::comment_styles(styles_map).reference != sid) continue;
                out.set(sid, "<w:style " + W +
                                 " w:type=\"character\" w:styleId=\"CommentReference\"><w:name w:val=\"annotation "
                                 "reference\"/><w:uiPriority w:val=\"99\"/><w:semiHidden/><w:unhideWhenUsed/><w:rPr>"
                                 "<w:sz w:val=\"16\"/><w:szCs w:val=\"16\"/></w:rPr></w:style>");
                continue;
            }
            if (!own_heading.match(sid)) continue;
            const std::string level(1, sid.back());
            out.set(sid, "<w:style " + W + " w:type=\"paragraph\" w:styleId=\"" + sid + "\"><w:name w:val=\"heading " +
                             level + "\"/><w:basedOn w:val=\"" + normal + "\"/><w:next w:val=\"" + normal +
                             "\"/><w:uiPriority w:val=\"9\"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/>"
                             "<w:outlineLvl w:val=\"" + std::to_string(sid.back() - '1') + "\"/></w:pPr></w:style>");
        }
    return out;
}

std::optional<format_profile::LevelSpec> _style_xml_to_hspec(const std::optional<std::string>& xml_str) {
    if (!xml_str || xml_str->empty()) return std::nullopt;
    docxutils::reg_ns();
    std::unique_ptr<xml::Element> style;
    try {
        style = xml::parse(*xml_str);
    } catch (const Error&) {
        return std::nullopt;
    }
    format_profile::LevelSpec spec = Json::object();
    if (const xml::Element* rpr = detail::child(*style, "rPr")) {
        if (const xml::Element* rf = detail::child(*rpr, "rFonts")) {
            auto ea = detail::wattr(rf, "eastAsia");
            if (ea && !ea->empty()) spec["zh_font"] = *ea;
            auto latin = detail::wattr(rf, "ascii");
            if (!latin || latin->empty()) latin = detail::wattr(rf, "hAnsi");
            if (latin && !latin->empty())
                if (auto en = docxutils::normalize_en_font(latin); en && !en->empty()) spec["en_font"] = *en;
        }
        auto sz = detail::wattr(detail::child(*rpr, "sz"), "val");
        if (sz && !sz->empty())
            if (auto n = text::parse_int(*sz)) spec["sz"] = *n;
        if (const xml::Element* b = detail::child(*rpr, "b"); b && docxutils::wml::on_off(detail::wattr(b, "val"), true))
            spec["bold"] = true;
    }
    if (const xml::Element* ppr = detail::child(*style, "pPr")) {
        auto jc = detail::wattr(detail::child(*ppr, "jc"), "val");
        if (jc && !jc->empty()) spec["align"] = _align(Json(*jc));
    }
    if (spec.empty()) return std::nullopt;
    return spec;
}

}  // namespace vlm::headings_fix
