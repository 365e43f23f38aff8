#include "vlm_app/core/format_profile/profile_file.hpp"

#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/numfmt.hpp"

#include <cmath>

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
    with_profile_file(path, [&] { check_profile_bounds(value); });
    return value;
}

namespace {

// The largest value a Word document holds for what a profile member names: a size of 1638
// half-points (819 pt), a spacing and a line of 1584 pt, a page edge or indent of 55.87 cm (as
// many characters of 1 pt, the narrowest, as fit in it); a line in 240ths of a line reaches 132
// lines. Anything larger could never be applied.
struct Bound {
    const char* key;
    double max;
};
constexpr Bound kBounds[] = {
    {"sz", 1638},         {"before_pt", 1584},  {"after_pt", 1584},     {"indent_chars", 1584},
    {"hanging_chars", 1584}, {"hanging_cm", 55.87}, {"top_cm", 55.87},  {"bottom_cm", 55.87},
    {"left_cm", 55.87},   {"right_cm", 55.87},  {"header_cm", 55.87},   {"footer_cm", 55.87},
    // a reference list's hanging tier
    {"cm", 55.87},        {"chars", 1584},
};
constexpr double kMaxLinePt = 1584, kMaxLine240ths = 132 * docxutils::LINE_240THS;

std::optional<double> bound_of(const Json& holder, const std::string& key) {
    if (key == "line_val") {
        const Json& rule = json::get(holder, "line_rule");
        return rule.is_string() && (rule.get<std::string>() == "exact" || rule.get<std::string>() == "atLeast")
                   ? kMaxLinePt
                   : kMaxLine240ths;
    }
    for (const Bound& b : kBounds)
        if (key == b.key) return b.max;
    return std::nullopt;
}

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
            if (m.is_number() && !m.is_boolean()) {
                if (const auto max = bound_of(v, k); max && !(std::fabs(m.get<double>()) <= *max))
                    throw ProfileError("格式画像中的 " + here + " 超出文档能容纳的范围（" + json::to_text(m) +
                                       "，最大 " + numfmt::format("%g", *max) + "）");
            }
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

[[noreturn]] void not_a_map(const std::string& key) { throw ProfileError("模板配置格式错误：" + key + " 应为 JSON 对象"); }

// The member `key` of `holder` when it is a map; none when it states nothing.
const Json* map_member(const Json& holder, const std::string& key, const std::string& shown) {
    const Json& v = json::get(holder, key);
    if (v.is_null()) return nullptr;
    if (!v.is_object()) not_a_map(shown);
    return &v;
}

// Every member of `m` is a map (or states nothing, or is a text where `text_ok`).
void members_are_maps(const Json& m, const std::string& shown, bool text_ok = false) {
    for (const auto& [k, v] : m.items())
        if (!v.is_null() && !v.is_object() && !(text_ok && v.is_string())) not_a_map(shown + "." + k);
}

// Level specs by key: maps, whose hanging tiers are a list of maps.
void level_specs(const Json& m, const std::string& shown) {
    members_are_maps(m, shown);
    for (const auto& [k, spec] : m.items()) {
        const Json& tiers = json::get(spec, "hanging_tiers");
        if (tiers.is_null()) continue;
        const std::string at = shown + "." + k + ".hanging_tiers";
        if (!tiers.is_array()) throw ProfileError("模板配置格式错误：" + at + " 应为 JSON 列表");
        for (std::size_t i = 0; i < tiers.size(); ++i)
            if (!tiers[i].is_object()) not_a_map(at + "." + std::to_string(i));
    }
}

}  // namespace

void check_profile_shape(const Json& profile) {
    if (!profile.is_object()) return;
    if (const Json* h = map_member(profile, "headings", "headings")) members_are_maps(*h, "headings");
    if (const Json* hs = map_member(profile, "headingStyles", "headingStyles")) members_are_maps(*hs, "headingStyles", true);
    if (const Json* lv = map_member(profile, "levels", "levels")) level_specs(*lv, "levels");
    for (const char* key : {"body", "page", "tables"}) map_member(profile, key, key);
    if (const Json* spec = map_member(profile, "spec", "spec")) {
        if (const Json* cats = map_member(*spec, "cats", "spec.cats")) level_specs(*cats, "spec.cats");
        map_member(*spec, "page", "spec.page");
    }
}

}  // namespace vlm::format_profile
