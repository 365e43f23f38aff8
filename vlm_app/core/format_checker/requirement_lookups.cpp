// Requirements of the template profile as values to compare a thesis with.
#include "vlm_app/core/docxutils/sizes.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/format_checker/template_checks.hpp"
#include "vlm_app/core/format_profile/level_requirement.hpp"
#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>
#include <limits>

namespace vlm::format_checker {

namespace {

// The map under `key` (json::object_member); `what` names it in the error.
const Json& sub_map(const Json& obj, const std::string& key, const std::string& what) {
    return json::object_member(obj, key, [&] { throw format_profile::not_a_map(what, json::get(obj, key)); });
}

std::string plain(const Json& v) { return json::to_text(v); }

// A requirement that counts only when the profile gives it a value that is not empty.
std::optional<Stated> stated(const Json& cs, const char* key) {
    const Json& v = json::get(cs, key);
    if (!json::truthy(v)) return std::nullopt;
    return Stated{plain(v), v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt};
}

// A number of the profile as its messages show it: a whole number without a point.
std::string number_text(double v) { return numfmt::format("%.15g", v); }

// The size name shown for a spec: its own `size`, else the Chinese name of exactly its `sz`,
// else the points of `sz`.
std::string size_text(const format_profile::LevelRequirement& lr, double half) {
    if (lr.size && !lr.size->empty()) return *lr.size;
    if (half == std::floor(half)) return docxutils::size_words(static_cast<long long>(half));
    return numfmt::format("%g 磅", half / docxutils::HALF_POINTS_PER_POINT);
}

// A spacing given as null states nothing.
std::optional<LevelRequirements::Spacing> spacing(const std::optional<double>& pt) {
    if (!pt) return std::nullopt;
    return LevelRequirements::Spacing{*pt * docxutils::TWIPS_PER_POINT, number_text(*pt)};
}

// A line spacing as a supervisor names it: 「1.5 倍」, 「固定值 20 磅」, 「最小值 12 磅」, 「单倍」;
// a rule the word processor does not know stays as the profile writes it.
std::string line_words(const WantLine& w, const Json& lr, const Json& lv) {
    if (w.rule && w.line)
        if (const auto rule = docxutils::line_rule(w.rule))
            return docxutils::line_words(docxutils::LineSpacing{*rule, static_cast<double>(*w.line)});
    if (lr.is_string() && lr.get<std::string>() == "single") return "单倍";
    return plain(lr) + " " + plain(lv);
}

// `where` is the key path of `cs`, for the messages.
LevelRequirements level_requirements(const Json& cs, const std::string& where) {
    const format_profile::LevelRequirement lr = format_profile::read_level(cs, where);
    LevelRequirements r;
    r.zh_font = stated(cs, "zh_font");
    if (lr.sz && *lr.sz != 0) {
        r.sz = Stated{number_text(*lr.sz), std::nullopt};
        r.size_name = size_text(lr, *lr.sz);
    }
    r.align = stated(cs, "align");
    if (r.align) r.align->shown = docxutils::align_words(r.align->shown);
    if (r.align) r.align_also = lr.align_also;
    r.before = spacing(lr.before_pt);
    r.after = spacing(lr.after_pt);
    if (lr.line_rule && !lr.line_rule->empty() && lr.line_val && *lr.line_val != 0) {
        const WantLine w = _want_line(cs, where + ".line_val");
        r.line = LevelRequirements::Line{w, line_words(w, json::get(cs, "line_rule"), json::get(cs, "line_val"))};
    }
    if (lr.indent_chars && *lr.indent_chars != 0)
        r.first_line_chars = LevelRequirements::Indent{*lr.indent_chars * 100, number_text(*lr.indent_chars)};
    return r;
}

HeadingRequirements heading_requirements(const Json& profile, int lvl) {
    const std::string level = std::to_string(lvl);
    const Json& styles = sub_map(profile, "headingStyles", "headingStyles");
    const Json& hs = sub_map(styles, level, "headingStyles." + level);
    HeadingRequirements r;
    r.style_id = stated(hs, "styleId");
    const Json& name = json::get(hs, "name");
    // Word gives its built-in styles other ids in every language, so a paragraph may match by name.
    if (name.is_string()) r.style_name = text::lower(text::strip(name.get<std::string>()));
    if (r.style_id) r.shown_name = json::truthy(name) ? plain(name) : r.style_id->shown;
    if (r.style_id && r.style_id->text)
        r.style_level = docxutils::named_heading_level(
            r.style_id->text, name.is_string() ? docxutils::Attr(name.get<std::string>()) : docxutils::Attr{});
    std::string where;
    const Json& cs = _eff_level_spec(profile, level, "h" + level, &where);
    r.level = level_requirements(cs, where);
    return r;
}

// How a requirement value reads in a message: a text as it stands, anything else as JSON text.
std::string shown(const Json& v) { return v.is_string() ? v.get<std::string>() : plain(v); }

// A margin is a finite length of at least 0: "NaN", "inf", "-12.5", "0x10" cannot be read.
void comment_margin(EdgeRequirement& r, const Json& v) {
    const auto tw = _cm_to_twips(v);
    if (!tw || *tw < 0) return;
    r.twips = *tw;
    r.shown = plain(v);
}

void template_margin(EdgeRequirement& r, const Json& v) {
    std::optional<double> tw;
    if (v.is_number() && !v.is_boolean()) tw = v.get<double>();
    else if (v.is_string()) tw = docxutils::read_number(v.get<std::string>(), false);
    if (!tw || !std::isfinite(*tw) || *tw < 0 || *tw >= 9.2e18) return;
    r.twips = static_cast<long long>(std::nearbyint(*tw));
    r.shown = numfmt::repr(numfmt::round_half_even(docxutils::cm_from_twips(*tw), 2));
}

// The margins a comment states (`spec` `page`, centimetres) are the requirement; without any,
// the template's own section margins (`page`, twips) are, so that a template without comments
// is still compared edge by edge, as the report promises.
void margin_requirements(TemplateRequirements& r, const Json& profile) {
    const Json& spec = sub_map(profile, "spec", "spec");
    const Json& comment_page = sub_map(spec, "page", "spec.page");
    for (const auto& e : docxutils::PAGE_EDGES)
        r.margins_from_comment = r.margins_from_comment || comment_page.contains(std::string(e.cm_key));
    const bool from_comment = r.margins_from_comment;
    const Json& page = from_comment ? comment_page : sub_map(profile, "page", "page");
    for (const auto& e : docxutils::PAGE_EDGES) {
        const auto it = page.find(std::string(from_comment ? e.cm_key : e.attr));
        if (it == page.end() || it->is_null()) continue;  // named without a value: states nothing
        EdgeRequirement edge{e, std::nullopt, shown(*it)};
        if (from_comment) comment_margin(edge, *it);
        else template_margin(edge, *it);
        r.margins.push_back(std::move(edge));
    }
}

}  // namespace

TemplateRequirements read_requirements(const Json& profile) {
    if (!profile.is_object()) throw format_profile::not_a_map("", profile);
    TemplateRequirements r;
    margin_requirements(r, profile);
    for (int lvl = 1; lvl <= 3; ++lvl) r.headings[lvl - 1] = heading_requirements(profile, lvl);
    std::string where;
    const Json& body = _eff_level_spec(profile, "body", "body", &where);
    r.body = level_requirements(body, where);
    r.manual = json::truthy(json::get(profile, "manual"));
    return r;
}

const Json& _eff_level_spec(const Json& profile, const std::string& key, const std::string& cat_key,
                            std::string* where) {
    if (!profile.is_object()) throw format_profile::not_a_map("", profile);
    const Json& levels = sub_map(profile, "levels", "levels");
    const Json& ls = sub_map(levels, key, "levels." + key);
    if (where) *where = ls.empty() ? "spec.cats." + cat_key : "levels." + key;
    if (!ls.empty()) return ls;
    const Json& spec = sub_map(profile, "spec", "spec");
    const Json& cats = sub_map(spec, "cats", "spec.cats");
    return sub_map(cats, cat_key, "spec.cats." + cat_key);
}

WantLine _want_line(const Json& cs, const std::string& key) {
    const Json& lr = json::get(cs, "line_rule");
    const Json& val = json::get(cs, "line_val");
    const std::string rule = lr.is_string() ? lr.get<std::string>() : std::string();
    const bool known = lr.is_string() && (rule == "exact" || rule == "atLeast" || rule == "auto");
    if (known && json::truthy(val)) {
        // Whole-number part first, toward zero; then the scale of the rule.
        std::optional<long long> whole;
        bool too_large = false;
        if (val.is_boolean()) {
            whole = val.get<bool>() ? 1 : 0;
        } else if (val.is_number_unsigned()) {
            const auto u = val.get<unsigned long long>();
            if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) too_large = true;
            else whole = static_cast<long long>(u);
        } else if (val.is_number_integer()) {
            whole = val.get<long long>();
        } else if (val.is_number_float()) {
            const double t = std::trunc(val.get<double>());
            if (std::isfinite(t) && std::fabs(t) < numfmt::LONG_LONG_RANGE) whole = static_cast<long long>(t);
            else too_large = true;
        } else if (val.is_string()) {
            const std::string s = val.get<std::string>();
            whole = text::parse_int(s);
            if (!whole) {
                static const re::Regex integer_re(R"(^\s*[+-]?\d+\s*$)");
                if (!integer_re.match(s))
                    throw format_profile::ProfileError("格式画像中的 " + key + "「" + s + "」不是整数，无法按模板检查。");
                too_large = true;
            }
        } else {
            throw format_profile::ProfileError("格式画像中的 " + key + " 不是数字，无法按模板检查。");
        }
        if (too_large) return {std::nullopt, rule};
        const long long scale = rule == "auto" ? 1 : 20;
        constexpr long long top = std::numeric_limits<long long>::max();
        if (*whole > top / scale || *whole < -top / scale)
            return {std::nullopt, rule};
        return {*whole * scale, rule};
    }
    if (lr.is_string() && rule == "single") return {docxutils::LINE_240THS, std::string("auto")};
    return {};
}

std::optional<long long> _cm_to_twips(const Json& cm) {
    std::optional<double> v;
    if (cm.is_number()) v = cm.get<double>();
    else if (cm.is_string()) v = text::parse_float(cm.get<std::string>());
    if (!v) return std::nullopt;
    const double tw = docxutils::twips_from_cm(*v);
    if (!std::isfinite(tw)) return std::nullopt;
    const double r = std::nearbyint(tw);
    // A result outside the integer range counts as unconvertible.
    if (!(std::fabs(r) < numfmt::LONG_LONG_RANGE)) return std::nullopt;
    return static_cast<long long>(r);
}

}  // namespace vlm::format_checker
