// Requirements of the template profile as values to compare a thesis with.
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/format_checker/detail.hpp"
#include "vlm_app/core/format_checker/template_checks.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>
#include <limits>

namespace vlm::format_checker {

namespace {


// The map under `key` (json::object_member); `what` names it in the error.
const Json& sub_map(const Json& obj, const std::string& key, const std::string& what) {
    return json::object_member(obj, key,
                               [&] { throw Error("格式画像中的 " + what + " 不是映射，无法按模板检查。"); });
}

// 2^63 as a double; whole doubles strictly inside ±this convert to long long.
constexpr double kLLRange = 9223372036854775808.0;

}  // namespace

const Json& _eff_level_spec(const Json& profile, const std::string& key, const std::string& cat_key) {
    if (!profile.is_object()) throw Error("格式画像不是映射，无法按模板检查。");
    const Json& levels = sub_map(profile, "levels", "levels");
    const Json& ls = sub_map(levels, key, "levels." + key);
    if (!ls.empty()) return ls;
    const Json& spec = sub_map(profile, "spec", "spec");
    const Json& cats = sub_map(spec, "cats", "spec.cats");
    return sub_map(cats, cat_key, "spec.cats." + cat_key);
}

WantLine _want_line(const Json& cs) {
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
            if (std::isfinite(t) && std::fabs(t) < kLLRange) whole = static_cast<long long>(t);
            else too_large = true;
        } else if (val.is_string()) {
            const std::string s = val.get<std::string>();
            whole = text::parse_int(s);
            if (!whole) {
                static const re::Regex integer_re(R"(^\s*[+-]?\d+\s*$)");
                if (!integer_re.match(s)) throw Error("格式画像中的行距值「" + s + "」不是整数，无法按模板检查。");
                too_large = true;
            }
        } else {
            throw Error("格式画像中的行距值不是数字，无法按模板检查。");
        }
        if (too_large) return {std::nullopt, rule};
        const long long scale = rule == "auto" ? 1 : 20;
        constexpr long long top = std::numeric_limits<long long>::max();
        if (*whole > top / scale || *whole < -top / scale)
            return {std::nullopt, rule};
        return {*whole * scale, rule};
    }
    if (lr.is_string() && rule == "single") return {240, std::string("auto")};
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
    if (!(std::fabs(r) < kLLRange)) return std::nullopt;
    return static_cast<long long>(r);
}

}  // namespace vlm::format_checker
