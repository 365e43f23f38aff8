/*
 * Checks one level spec of a profile against a table of known members, then copies it into typed
 * optional fields. read_level runs each key through level_value_problem, which looks up the
 * member's kind and sends numbers on to a range check; the first problem found is thrown as a
 * ProfileError. Only after the whole map has passed do the small readers pick values out, so they
 * can treat a mismatch as "not stated". The wording of a refusal and the range of a number are
 * also offered on their own, from the same helpers and table.
 */
#include "vlm_app/core/format_profile/level_requirement.hpp"

#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/platform/numfmt.hpp"

#include <cmath>

namespace vlm::format_profile {

namespace {

enum class Kind { number, whole, text, texts, truth };

// The members of a level spec, their type, and for a number the unit the refusal names and the
// largest value a Word document holds for it: a size of 1638 half-points (819 pt), a spacing and
// an exact line of 1584 pt, an indent of 55.87 cm or as many characters of 1 pt as fit in it.
struct Member {
    std::string_view key;
    Kind kind;
    std::string_view unit = {};
    // Stays 0 for kinds that hold no number, and for line_val, whose bound range_of supplies
    // instead.
    double max = 0;
};
constexpr double MAX_PT = 1584, MAX_CM = MAX_PAGE_CM, MAX_LINES_240THS = 132 * docxutils::LINE_240THS;
// A key missing from this table is not checked at all: level_value_problem passes it and
// level_number_range gives none.
constexpr Member MEMBERS[] = {
    // "size" is only shown, and a style summary's holds half-points: it takes any form.
    {"zh_font", Kind::text},       {"en_font", Kind::text},
    {"align", Kind::text},         {"indent_type", Kind::text},    {"line_rule", Kind::text},
    {"zh_font_also", Kind::texts}, {"align_also", Kind::texts},    {"bold", Kind::truth},
    {"page_break_before", Kind::truth},
    {"sz", Kind::number, "半磅", 1638},
    {"before_pt", Kind::number, "磅", MAX_PT},
    {"after_pt", Kind::number, "磅", MAX_PT},
    {"line_val", Kind::number},  // unit and bound by its rule
    {"indent_chars", Kind::number, "字符", MAX_PT},
    {"hanging_chars", Kind::number, "字符", MAX_PT},
    {"hanging_cm", Kind::number, "厘米", MAX_CM},
    {"outline_level", Kind::whole, {}, 9},
    // a reference list's hanging tier: entry numbers of `digits` digits hang by `cm` or `chars`
    {"digits", Kind::whole, {}, 99},
    {"cm", Kind::number, "厘米", MAX_CM},
    {"chars", Kind::number, "字符", MAX_PT},
};

// The pointer leads into the constant table, so it stays valid for the whole run; null means an
// unknown key.
const Member* member_of(std::string_view key) {
    for (const Member& m : MEMBERS)
        if (m.key == key) return &m;
    return nullptr;
}

// False for a missing rule too, so range_of has to test for null itself.
bool by_points(const Json& holder) {
    const Json& rule = json::get(holder, "line_rule");
    return rule.is_string() &&
           (rule.get_ref<const std::string&>() == "exact" || rule.get_ref<const std::string&>() == "atLeast");
}

// `at` empty names the profile itself.
std::string refusal(const std::string& at, std::string_view wanted, const Json& v) {
    return (at.empty() ? std::string("格式画像") : "格式画像中的 " + at + " ") + "应为" + std::string(wanted) + "，而不是「" + shown_value(v) + "」";
}

// The holder matters only for line_val: 1600 is refused under "exact", being over 1584 points, but
// is in range under "auto", where it counts 240ths of a line.
NumberRange range_of(const Member& m, const Json& holder) {
    if (m.key == "line_val") {
        // A bare value with no rule is read as exact points, as the fixer writes it.
        const bool points = by_points(holder) || json::get(holder, "line_rule").is_null();
        return points ? NumberRange{MAX_PT, "磅"} : NumberRange{MAX_LINES_240THS, "1/240 行"};
    }
    return {m.max, m.unit};
}

std::optional<std::string> number_problem(const Member& m, const Json& v, const Json& holder, const std::string& at) {
    const auto [max, unit] = range_of(m, holder);
    const bool whole = m.kind == Kind::whole;
    // A whole member needs an integer in the JSON itself, so an outline_level of 2.0 is refused
    // although its value is whole.
    if (v.is_boolean() || !v.is_number() || (whole && !v.is_number_integer() && !v.is_number_unsigned()))
        return refusal(at, whole ? "整数" : "数字（" + std::string(unit) + "）", v);
    const double d = v.get<double>();
    // Both ends are allowed: an sz of 1638 passes and 1639 does not. The negated form also refuses
    // NaN, for which every comparison is false.
    if (!(d >= 0 && d <= max))
        return "格式画像中的 " + at + " 超出文档能容纳的范围（" + shown_value(v) + "，应在 0 到 " +
               numfmt::format("%g", max) + " 之间）";
    return std::nullopt;
}

}  // namespace

std::string shown_value(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return json::to_text(v);
    return json::dump(v, -1);
}

std::optional<NumberRange> level_number_range(std::string_view key, const Json& holder) {
    const Member* m = member_of(key);
    if (!m || (m->kind != Kind::number && m->kind != Kind::whole)) return std::nullopt;
    return range_of(*m, holder);
}

ProfileError wrong_type(const std::string& at, std::string_view wanted, const Json& v) {
    return ProfileError(refusal(at, wanted, v));
}

ProfileError not_a_map(const std::string& at, const Json& v) { return wrong_type(at, "映射（JSON 对象）", v); }

std::optional<std::string> level_value_problem(std::string_view key, const Json& v, const Json& holder,
                                               const std::string& at) {
    const Member* m = member_of(key);
    // Null counts as unstated for every kind, so it must be let through before the type tests.
    if (!m || v.is_null()) return std::nullopt;
    switch (m->kind) {
        case Kind::text:
            if (!v.is_string()) return refusal(at, "文本", v);
            return std::nullopt;
        case Kind::texts:
            if (!v.is_array()) return refusal(at, "文本的列表", v);
            // An empty list passes, but one null or number among the texts refuses the whole list.
            for (const Json& t : v)
                if (!t.is_string()) return refusal(at, "文本的列表", v);
            return std::nullopt;
        case Kind::truth:
            if (!v.is_boolean()) return refusal(at, " true 或 false", v);
            return std::nullopt;
        case Kind::number:
        case Kind::whole: return number_problem(*m, v, holder, at);
    }
    return std::nullopt;
}

LevelRequirement read_level(const Json& spec, std::string_view where) {
    LevelRequirement r;
    if (spec.is_null()) return r;
    const std::string base(where);
    if (!spec.is_object()) throw not_a_map(base, spec);
    // A member's path joins the two names, "levels.body" and "sz" giving "levels.body.sz"; with no
    // base the key stands alone.
    for (const auto& [k, v] : spec.items())
        if (auto problem = level_value_problem(k, v, spec, base.empty() ? k : base + "." + k))
            throw ProfileError(*problem);
    auto text = [&](const char* key) -> std::optional<std::string> {
        const Json& v = json::get(spec, key);
        if (!v.is_string()) return std::nullopt;
        return v.get<std::string>();
    };
    auto texts = [&](const char* key) {
        std::vector<std::string> out;
        // The elements are read without a type test, which relies on the check above having
        // refused any list with a non-text element.
        for (const Json& t : json::get(spec, key).is_array() ? json::get(spec, key) : Json::array())
            out.push_back(t.get<std::string>());
        return out;
    };
    auto number = [&](const char* key) -> std::optional<double> {
        const Json& v = json::get(spec, key);
        if (!v.is_number()) return std::nullopt;
        return v.get<double>();
    };
    auto truth = [&](const char* key) -> std::optional<bool> {
        const Json& v = json::get(spec, key);
        if (!v.is_boolean()) return std::nullopt;
        return v.get<bool>();
    };
    r.zh_font = text("zh_font");
    r.en_font = text("en_font");
    // The table does not check "size", so a summary's numeric value raises no error here and
    // simply leaves the field empty.
    r.size = text("size");
    r.align = text("align");
    r.indent_type = text("indent_type");
    r.line_rule = text("line_rule");
    r.zh_font_also = texts("zh_font_also");
    r.align_also = texts("align_also");
    r.sz = number("sz");
    r.before_pt = number("before_pt");
    r.after_pt = number("after_pt");
    r.line_val = number("line_val");
    r.indent_chars = number("indent_chars");
    r.hanging_chars = number("hanging_chars");
    r.hanging_cm = number("hanging_cm");
    r.bold = truth("bold");
    r.page_break_before = truth("page_break_before");
    // Read as an integer rather than through the double reader; the check above has already held
    // it to 0 to 9.
    if (const Json& ol = json::get(spec, "outline_level"); ol.is_number()) r.outline_level = ol.get<long long>();
    return r;
}

}  // namespace vlm::format_profile
