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
        bool own_style = false;
        if (auto it = s.style_for.find(lv); it != s.style_for.end() && !it->second.empty()) {
            h.style = it->second;
            own_style = true;
        } else if (auto it3 = s.style_for.find(3); it3 != s.style_for.end()) {
            h.style = it3->second;
        }
        if (h.style.empty()) continue;
        const std::string key = std::to_string(lv), cat_key = "h" + key;
        std::optional<Json> hspec = parts.lvl_spec(key, cat_key);
        std::string where = spec_source(parts, key, cat_key);
        // A level that ends in level 3's style and has no format of its own is read as level 3:
        // it takes level 3's format.
        if (!non_empty(*hspec) && !own_style && lv > 3 && s.template_exact && f.headings[2].format) {
            h.format = f.headings[2].format;
            continue;
        }
        if (!non_empty(*hspec)) {
            if (!s.template_exact) {
                hspec = _generic_heading;
            } else {
                const std::string* hxml = s.need_defs.get(h.style);
                hspec = (hxml && !hxml->empty()) ? _style_xml_to_hspec(*hxml) : std::nullopt;
                where = "headingStyles " + h.style;
            }
        }
        if (hspec && non_empty(*hspec)) h.format = _level_format(*hspec, where);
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
        for (int lv = 1; lv <= 3; ++lv) {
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
            if (f.written.indent == WrittenFormat::Indent::none) x = _remove_indent_from_style_xml(x);
            s.need_defs.set(sid, x);
        }
    } else {
        s.style_for = STYLE_FOR;
        s.disp = DISP_GENERIC;
        s.tmpl_name = "通用 Heading 样式";
    }
    s.margins = _page_margins(s.parts);
    s.formats = run_formats(s);
    return s;
}

void _fit_style_ids(FixSetup& setup, const docxutils::StyleMap& thesis_styles) {
    auto name_of = [](const docxutils::StyleRecord* rec) {
        return rec && rec->name ? text::lower(text::strip(*rec->name)) : std::string();
    };
    StyleDefs defs;
    std::map<std::string, std::string> moved;
    for (const auto& [sid, x] : setup.need_defs.items()) {
        const docxutils::StyleRecord* same_id = thesis_styles.get(sid);
        std::unique_ptr<xml::Element> def;
        if (same_id) {
            // A definition that does not parse fails where it is written, softly, as before.
            try {
                def = xml::parse(x);
            } catch (const std::exception&) {
            }
        }
        const std::string want =
            def ? text::lower(text::strip(detail::wattr(detail::child(*def, "name"), "val").value_or(""))) : "";
        if (!same_id || want.empty() || name_of(same_id) == want) {
            defs.set(sid, x);
            continue;
        }
        std::string id;
        for (const auto& e : thesis_styles)
            if (e.id && !e.id->empty() && name_of(&e.style) == want) {
                id = *e.id;
                break;
            }
        if (id.empty()) {
            id = sid + "-tpl";
            for (int n = 2; thesis_styles.contains(id) || defs.contains(id); ++n) id = sid + "-tpl" + std::to_string(n);
        }
        defs.set(id, _with_style_id(x, id));
        moved.emplace(sid, id);
    }
    setup.need_defs = std::move(defs);
    // Each id is moved once, by what it named in the template: one template style can move to the
    // id of another (WPS numbers heading 1 to 3 as "2" to "4"), which must not move it on again.
    auto fitted = [&](std::string& s) {
        if (auto it = moved.find(s); it != moved.end()) s = it->second;
    };
    for (auto& [lv, s] : setup.style_for) fitted(s);
    for (auto& [lv, d] : setup.disp) fitted(d.first);
    for (auto& h : setup.formats.headings) fitted(h.style);
    for (std::string& s : setup.heading_sids) fitted(s);
}


const LevelFormat* RunFormats::structural_format(const std::string& key) const {
    auto it = structural.find(key);
    return it == structural.end() ? nullptr : &it->second;
}

}  // namespace vlm::headings_fix
