// The fix run's set-up: the profile read once, before any paragraph is touched.
#include "vlm_app/core/headings_fix/fix.hpp"
#include "vlm_app/core/format_profile/level_requirement.hpp"

#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/heading_styles.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/core/headings_fix/structural.hpp"
#include "vlm_app/core/headings_fix/style_defs.hpp"
#include "vlm_app/core/headings_fix/written_format.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"

#include <algorithm>
#include <climits>
#include <exception>
#include <map>
#include <memory>
#include <set>

namespace vlm::headings_fix {
namespace {

using detail::non_empty;

std::string text_value(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// Where ProfileParts::lvl_spec takes a spec from, for the error of one that cannot be used.
std::string spec_source(const ProfileParts& parts, const std::string& key, const std::string& cat_key) {
    return json::truthy(json::get(parts.levels, key)) ? "levels." + key : "spec.cats." + cat_key;
}

std::optional<LevelFormat> levels_format(const ProfileParts& parts, const std::string& key) {
    const Json& spec = json::get(parts.levels, key);
    if (!non_empty(spec)) return std::nullopt;
    return _level_format(spec, "levels." + key);
}

RunFormats run_formats(const FixSetup& s) {
    const ProfileParts& parts = s.parts;
    RunFormats f;

    LevelSpec body = parts.lvl_spec("body", "body");
    if (!non_empty(body)) body = _generic_body;
    f.body = _level_format(body, spec_source(parts, "body", "body"));
    if (const Json& sz = json::get(body, "sz"); sz.is_number()) f.body_sz = detail::trunc_whole(detail::as_double(sz));

    // A heading level the profile leaves empty takes the built-in heading spec, or in template
    // mode what the template's definition of its style states.
    for (int lv = 1; lv <= 4; ++lv) {
        RunFormats::Heading& h = f.headings[static_cast<std::size_t>(lv - 1)];
        if (auto it = s.style_for.find(lv); it != s.style_for.end()) h.style = it->second;
        if (h.style.empty()) continue;
        const std::string key = std::to_string(lv), cat_key = "h" + key;
        std::optional<Json> hspec = parts.lvl_spec(key, cat_key);
        std::string where = spec_source(parts, key, cat_key);
        if (!non_empty(*hspec)) {
            if (!s.template_exact) {
                hspec = _generic_heading;
            } else {
                const std::string* hxml = s.need_defs.get(h.style);
                hspec = (hxml && !hxml->empty()) ? _style_xml_to_hspec(*hxml) : std::nullopt;
                where = "headingStyles " + h.style;
            }
        }
        if (hspec && non_empty(*hspec)) {
            h.format = _level_format(*hspec, where);
            if (detail::present(*hspec, "bold")) h.bold = json::truthy(detail::sget(*hspec, "bold"));
            h.latin = detail::is_set(*hspec, "en_font");
        }
    }

    for (const CapTarget& t : CAPTION_TARGETS)
        if (auto cf = levels_format(parts, t.group)) f.captions.emplace(t.group, std::move(*cf));
    f.footnote = levels_format(parts, "footnote");
    f.reference_heading = levels_format(parts, "reference_heading");
    if (const Json& ref = json::get(parts.levels, "reference"); non_empty(ref))
        f.reference = _ref_entry_formats(ref, "levels.reference");
    f.structural = _structural_formats(parts.levels);
    return f;
}

}  // namespace

FixSetup _fix_setup(const Json& profile_in) {
    FixSetup s;
    s.profile = profile_in;
    docxutils::normalize_heading_styles(s.profile);
    s.parts = _profile_parts(s.profile);
    // Without a profile every part is empty.
    const Json& hs = s.parts.heading_styles;
    for (const auto& [k, entry] : hs.items()) {
        std::string sid = text_value(json::get(entry, "styleId"));
        if (!sid.empty() && std::find(s.heading_sids.begin(), s.heading_sids.end(), sid) == s.heading_sids.end())
            s.heading_sids.push_back(sid);
    }
    s.template_exact = !hs.empty();
    if (s.template_exact) {
        const LevelStyles by_level = _style_map_from_heading_styles(hs);
        for (const auto& [lv, sid] : by_level.items()) s.style_for[static_cast<int>(lv)] = sid;
        for (const auto& [k, entry] : hs.items()) {
            std::string sid = text_value(json::get(entry, "styleId"));
            std::string name = text_value(json::get(entry, "name"));
            const auto lv = text::parse_int(text::strip(k));
            if (!lv || *lv < INT_MIN || *lv > INT_MAX) throw format_profile::wrong_type("headingStyles 的键", "整数", Json(k));
            s.disp[static_cast<int>(*lv)] = {sid, name.empty() ? sid : name};
        }
        const Json& src = json::get(s.profile, "source");
        s.tmpl_name = src.is_string() ? fileio::basename(src.get<std::string>()) : std::string("学校模板");
        for (int lv = 1; lv <= 4; ++lv) {
            if (s.style_for.count(lv)) continue;
            s.style_for[lv] = STYLE_FOR.at(lv);
            if (!s.disp.count(lv)) s.disp[lv] = {STYLE_FOR.at(lv), DISP_GENERIC.at(lv).second};
        }
        for (const auto& [k, entry] : hs.items()) {
            std::string sid = text_value(json::get(entry, "styleId"));
            std::string x = text_value(json::get(entry, "xml"));
            if (sid.empty() || x.empty()) continue;
            const Json& ol = json::get(entry, "outline_level");
            if (!ol.is_null()) x = inject_outline(x, ol);
            const Json& lvl = json::get(entry, "level");
            std::string lvl_key = lvl.is_null() ? std::string() : detail::spec_text(lvl);
            // The level's written format decides, as it does for the paragraphs themselves.
            const LevelFormat f = _level_format(json::get(s.parts.levels, lvl_key), "levels." + lvl_key);
            if (f.written.indent == WrittenFormat::Indent::none) {
                x = _remove_indent_from_style_xml(x);
                s.unindented.insert(sid);
            }
            s.need_defs.set(sid, x);
            s.def_rules[sid] = f.written;
        }
        s.tmpl_styles = _template_styles(hs);
    } else {
        s.style_for = STYLE_FOR;
        s.disp = DISP_GENERIC;
        s.tmpl_name = "通用 Heading 样式";
    }
    s.margins = _page_margins(s.parts);
    s.formats = run_formats(s);
    return s;
}

namespace {

std::string type_of(const xml::Element& def) {
    return detail::wattr(&def, "type").value_or("paragraph");
}
std::string name_key(const std::string& type, const std::string& name) {
    return type + '\n' + text::lower(text::strip(name));
}

std::unique_ptr<xml::Element> parsed(const std::string& x) {
    if (x.empty()) return nullptr;
    try {
        return xml::parse(x);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The copy's styles by type and name: the definitions written, then the thesis's own, the first
// of a name in the part.
struct CopyNames {
    std::map<std::string, std::string> written, thesis;
    std::optional<std::string> id(const std::string& type, const std::string& name) const {
        const std::string k = name_key(type, name);
        if (auto it = written.find(k); it != written.end()) return it->second;
        if (auto it = thesis.find(k); it != thesis.end()) return it->second;
        return std::nullopt;
    }
};

// The definition's w:basedOn, w:next and w:link, which name the template's ids, made to name the
// copy's style of the same name. A base the copy lacks gives the definition what it stated and
// passes on to its own base; past the last, the definition stands on the thesis's default
// paragraph style, which also follows it where the copy lacks its next style. A link the copy
// cannot make goes.
void fit_references(xml::Element& def, const std::string& id, const FixSetup& setup, const CopyNames& names,
                    const std::optional<std::string>& normal, bool with_indent) {
    const std::string type = type_of(def);
    auto known = [&](const std::optional<std::string>& tid) -> const TemplateStyle* {
        if (!tid) return nullptr;
        auto it = setup.tmpl_styles.find(*tid);
        return it == setup.tmpl_styles.end() ? nullptr : &it->second;
    };
    auto set_or_drop = [&](const char* ref, const std::optional<std::string>& to) {
        xml::Element* e = detail::child(def, ref);
        if (!to) {
            detail::remove_children(def, ref);
        } else {
            if (!e) e = detail::insert_ordered(def, detail::make(ref), detail::STYLE_ORDER);
            e->set(docxutils::w("val"), *to);
        }
    };

    std::optional<std::string> base;
    std::set<std::string> seen{std::string(detail::wattr(&def, "styleId").value_or(""))};
    const std::optional<std::string> based_on = detail::wattr(detail::child(def, "basedOn"), "val");
    for (std::optional<std::string> cur = based_on;
         cur && seen.insert(*cur).second;) {
        const TemplateStyle* t = known(cur);
        if (!t) break;
        const std::unique_ptr<xml::Element> b = parsed(t->xml);
        const std::optional<std::string> there = names.id(b ? type_of(*b) : type, t->name);
        if (there && *there != id) {
            base = there;
            break;
        }
        if (!b) break;
        _fold_base(def, *b, with_indent);
        cur = detail::wattr(detail::child(*b, "basedOn"), "val");
    }
    // A definition based on nothing stands on the document defaults, in the copy as in the template.
    if (!base && based_on && type == "paragraph" && normal && *normal != id) base = normal;
    set_or_drop("basedOn", base);

    for (const char* ref : {"next", "link"}) {
        const std::optional<std::string> tid = detail::wattr(detail::child(def, ref), "val");
        const TemplateStyle* t = known(tid);
        const std::unique_ptr<xml::Element> r = t ? parsed(t->xml) : nullptr;
        // A paragraph style links to a character style and the other way round.
        const std::string want = r                                 ? type_of(*r)
                                 : std::string_view(ref) == "next" ? type
                                 : type == "paragraph"             ? std::string("character")
                                                                   : std::string("paragraph");
        std::optional<std::string> to = t ? names.id(want, t->name) : std::nullopt;
        // A heading is followed by body text where the copy has no style the template named.
        if (!to && tid && std::string_view(ref) == "next" && type == "paragraph") to = normal;
        set_or_drop(ref, to);
    }
}

}  // namespace

void _fit_style_ids(FixSetup& setup, const docxutils::StyleMap& thesis_styles) {
    CopyNames names;
    std::map<std::string, std::vector<std::string>> thesis_ids;  // every thesis id of a name
    for (const auto& e : thesis_styles) {
        if (!e.id || e.id->empty() || !e.style.name || text::strip(*e.style.name).empty()) continue;
        const std::string k = name_key(e.style.type.value_or("paragraph"), *e.style.name);
        names.thesis.try_emplace(k, *e.id);
        thesis_ids[k].push_back(*e.id);
    }
    struct Fitted {
        std::string sid, id, key;
        std::unique_ptr<xml::Element> def;
    };
    std::vector<Fitted> fitted;
    std::set<std::string> taken;
    for (const auto& [sid, x] : setup.need_defs.items()) {
        Fitted f{sid, sid, "", nullptr};
        // A definition that does not parse fails where it is written, softly, as before.
        f.def = parsed(x);
        const std::string want = f.def ? detail::wattr(detail::child(*f.def, "name"), "val").value_or("") : "";
        if (!text::strip(want).empty()) {
            f.key = name_key(type_of(*f.def), want);
            if (auto it = names.thesis.find(f.key); it != names.thesis.end()) {
                // The thesis's style of its name is the one it replaces.
                f.id = it->second;
            } else if (thesis_styles.contains(sid)) {
                // Added beside a thesis style of another name, under an id of its own.
                f.id = sid + "-tpl";
                for (int n = 2; thesis_styles.contains(f.id) || taken.count(f.id); ++n)
                    f.id = sid + "-tpl" + std::to_string(n);
            }
            names.written[f.key] = f.id;
        }
        taken.insert(f.id);
        fitted.push_back(std::move(f));
    }

    const std::optional<std::string> normal = docxutils::default_paragraph_style(thesis_styles).value_or("Normal");
    StyleDefs defs;
    std::map<std::string, std::string> moved;
    for (Fitted& f : fitted) {
        const std::string& x = *setup.need_defs.get(f.sid);
        if (f.id != f.sid) moved.emplace(f.sid, f.id);
        if (f.key.empty()) {
            defs.set(f.id, x);
            continue;
        }
        fit_references(*f.def, f.id, setup, names, normal, !setup.unindented.count(f.sid));
        f.def->set(docxutils::w("styleId"), f.id);
        defs.set(f.id, xml::serialize(*f.def));
        // Any other thesis style of its name stays for what names it, under a name of its own.
        auto& others = thesis_ids[f.key];
        for (const std::string& other : others) {
            if (other == f.id) continue;
            const docxutils::StyleRecord* rec = thesis_styles.get(other);
            const std::string base = rec && rec->name ? text::strip(*rec->name) : other;
            std::string name = base + " (" + other + ")";
            for (int n = 2; names.id(rec && rec->type ? *rec->type : "paragraph", name); ++n)
                name = base + " (" + other + " " + std::to_string(n) + ")";
            names.thesis[name_key(rec && rec->type ? *rec->type : "paragraph", name)] = other;
            defs.rename(other, name);
        }
        others.clear();
    }
    setup.need_defs = std::move(defs);
    std::map<std::string, WrittenFormat> rules;
    for (const Fitted& f : fitted)
        if (auto it = setup.def_rules.find(f.sid); it != setup.def_rules.end()) rules[f.id] = it->second;
    setup.def_rules = std::move(rules);
    // Each id is moved once, by what it named in the template: one template style can move to the
    // id of another (WPS numbers heading 1 to 3 as "2" to "4"), which must not move it on again.
    auto fit = [&](std::string& s) {
        if (auto it = moved.find(s); it != moved.end()) s = it->second;
    };
    for (auto& [lv, s] : setup.style_for) fit(s);
    for (auto& [lv, d] : setup.disp) fit(d.first);
    for (auto& h : setup.formats.headings) fit(h.style);
    for (std::string& s : setup.heading_sids) fit(s);
}


const LevelFormat* RunFormats::structural_format(const std::string& key) const {
    auto it = structural.find(key);
    return it == structural.end() ? nullptr : &it->second;
}

}  // namespace vlm::headings_fix
