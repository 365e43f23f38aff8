#include "vlm_app/core/format_profile/profile_file.hpp"

#include "vlm_app/core/format_profile/level_requirement.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vlm::format_profile {

namespace {

const char* kind_of(const Json& v) {
    if (v.is_null()) return "空值";
    if (v.is_array()) return "列表";
    if (v.is_string()) return "文本";
    if (v.is_boolean()) return "布尔值";
    return "数字";
}

}  // namespace

Json read_profile_file(const std::string& path, bool null_ok) {
    if (!fileio::is_regular_file(path)) throw Error("无法读取格式画像文件：" + path);
    const std::string bytes = fileio::read_file(path, MAX_PROFILE_BYTES);
    Json value;
    try {
        // The depth bound is the parser's own, so the text is scanned once.
        value = json::parse(bytes, MAX_PROFILE_DEPTH);
    } catch (const json::TooDeep&) {
        throw Error("格式画像文件嵌套过深，不是有效的格式画像：" + path);
    } catch (const json::ParseError& e) {
        throw Error("格式画像文件不是有效的 JSON（" + e.problem + "）：" + path);
    }
    if (!value.is_object() && !(null_ok && value.is_null()))
        throw Error("格式画像文件应为 JSON 对象，实际为" + std::string(kind_of(value)) + "：" + path);
    with_profile_file(path, [&] {
        check_profile_bounds(value);
        check_profile_shape(value);
    });
    return value;
}

namespace {

// The page edges a comment states, in centimetres; the level specs' members are
// level_requirement's.
constexpr std::string_view PAGE_CM_KEYS[] = {"top_cm", "bottom_cm", "left_cm", "right_cm", "header_cm", "footer_cm"};

void check_text(const std::string& s, const std::string& at, bool style_xml) {
    const std::size_t max = style_xml ? MAX_PROFILE_STYLE_XML_BYTES : MAX_PROFILE_TEXT_BYTES;
    if (s.size() > max)
        throw ProfileError("格式画像中的 " + at + " 过长（" + std::to_string(s.size()) + " 字节，最多 " +
                           std::to_string(max) + " 字节）");
}

void check_bounds(const Json& v, const std::string& at) {
    if (v.is_string()) {
        check_text(v.get_ref<const std::string&>(), at, false);
        return;
    }
    if (!v.is_structured()) return;
    std::size_t i = 0;
    for (const auto& [k, m] : v.items()) {
        const std::string here = at.empty() ? k : at + "." + k;
        if (v.is_object()) {
            check_text(k, at.empty() ? "键" : at + " 的键", false);
            if (m.is_number() && !m.is_boolean() &&
                std::find(std::begin(PAGE_CM_KEYS), std::end(PAGE_CM_KEYS), k) != std::end(PAGE_CM_KEYS) &&
                !(std::fabs(m.get<double>()) <= MAX_PAGE_CM))
                throw ProfileError("格式画像中的 " + here + " 超出文档能容纳的范围（" + json::to_text(m) +
                                   "，应在 0 到 " + numfmt::format("%g", MAX_PAGE_CM) + " 之间）");
            if (m.is_string() && k == "xml") {
                check_text(m.get_ref<const std::string&>(), here, true);
                continue;
            }
        }
        check_bounds(m, v.is_object() ? here : (at.empty() ? "" : at + ".") + std::to_string(i));
        ++i;
    }
}

}  // namespace

void check_profile_bounds(const Json& profile) { check_bounds(profile, ""); }

namespace {

// The member `key` of `holder` when it is a map; none when it states nothing (absent, or a value
// that tests false), as every reader of the profile takes it.
const Json* map_member(const Json& holder, const std::string& key, const std::string& shown) {
    const Json& v = json::get(holder, key);
    if (!json::truthy(v)) return nullptr;
    if (!v.is_object()) throw not_a_map(shown, v);
    return &v;
}

// A level spec's members in their types, and its hanging tiers, a list of maps of the same.
void level_spec(const Json& spec, const std::string& at) {
    read_level(spec, at);
    const Json& tiers = json::get(spec, "hanging_tiers");
    if (tiers.is_null()) return;
    const std::string tiers_at = at + ".hanging_tiers";
    if (!tiers.is_array())
        throw wrong_type(tiers_at, "列表（JSON 数组）", tiers);
    for (std::size_t i = 0; i < tiers.size(); ++i) {
        const std::string tier_at = tiers_at + "." + std::to_string(i);
        if (!tiers[i].is_object()) throw not_a_map(tier_at, tiers[i]);
        read_level(tiers[i], tier_at);
    }
}

// Every member of the map `m` is a level spec (or states nothing; a style id where `id_ok`).
void level_specs(const Json& m, const std::string& shown, bool id_ok = false) {
    for (const auto& [k, v] : m.items()) {
        const std::string at = shown + "." + k;
        if (!json::truthy(v) || (id_ok && v.is_string())) continue;
        if (!v.is_object()) throw not_a_map(at, v);
        level_spec(v, at);
    }
}

}  // namespace

void check_profile_shape(const Json& profile) {
    if (!profile.is_object()) return;
    if (const Json* h = map_member(profile, "headings", "headings")) level_specs(*h, "headings");
    if (const Json* hs = map_member(profile, "headingStyles", "headingStyles")) {
        // A heading level is a whole number: the fixer and the check look the styles up by it.
        for (const auto& [k, v] : hs->items())
            if (!text::parse_int(text::strip(k))) throw wrong_type("headingStyles 的键", "整数", Json(k));
        level_specs(*hs, "headingStyles", true);
    }
    // The sample reference entries, a list the summary counts.
    if (const Json& refs = json::get(profile, "refExample"); json::truthy(refs) && !refs.is_array() && !refs.is_string())
        throw wrong_type("refExample", "列表（JSON 数组）", refs);
    if (const Json* lv = map_member(profile, "levels", "levels")) level_specs(*lv, "levels");
    if (const Json* body = map_member(profile, "body", "body")) level_spec(*body, "body");
    for (const char* key : {"page", "tables"}) map_member(profile, key, key);
    if (const Json* spec = map_member(profile, "spec", "spec")) {
        if (const Json* cats = map_member(*spec, "cats", "spec.cats")) level_specs(*cats, "spec.cats");
        map_member(*spec, "page", "spec.page");
    }
}

}  // namespace vlm::format_profile
