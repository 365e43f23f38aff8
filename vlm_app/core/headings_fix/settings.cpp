// Caption patterns and the conversions from LevelSpec values to WordprocessingML values.
#include "vlm_app/core/headings_fix/settings.hpp"

#include "vlm_app/core/docxutils/fonts.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>

namespace vlm::headings_fix {

// The pattern is compiled once, on the first call. A digit must follow the label, and a caption
// word inside running text does not match: "续表 2" and "(Tab.3" are found, "见表2" is not.
const re::Regex& _cap_table_re() {
    static const re::Regex r(R"((?:^|[\s（(])(?:续\s*)?(?:表\s*\d|Table\s+\d|Tab\.?\s*\d))", re::IGNORECASE);
    return r;
}

const re::Regex& _cap_figure_re() {
    static const re::Regex r(R"((?:^|[\s（(])(?:图\s*\d|Figure\s+\d|Fig\.?\s*\d))", re::IGNORECASE);
    return r;
}

// No number is asked for, only a word boundary: "Table 1" and "Tab. 1" match, while "Tables" and
// "Tab1" do not.
const re::Regex& _en_tbl_start_re() {
    static const re::Regex r(R"(^\s*(?:Tab\.?|Table)\b)", re::IGNORECASE);
    return r;
}

const re::Regex& _en_fig_start_re() {
    static const re::Regex r(R"(^\s*(?:Fig\.?|Figure)\b)", re::IGNORECASE);
    return r;
}

// Brackets and the closing mark are each optional and need not pair, so "[3]", "3." and "（3）" all
// give 3.
const re::Regex& _ref_num_re() {
    static const re::Regex r(R"(^\s*[\[（(]?\s*(\d{1,4})\s*[\]）)]?\s*[\.、,，]?\s*)");
    return r;
}

// Units fall away with the other characters: "12磅" gives 12 and "1.5倍" gives 1.5, but "1-2" keeps
// its inner minus, does not parse and gives `dflt`.
Json _num(const Json& v, const Json& dflt) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number()) return v;
    if (v.is_null()) return dflt;
    const std::string src = v.is_string() ? v.get<std::string>() : json::to_text(v);
    std::u32string kept;
    for (char32_t cp : text::to_u32(src))
        if (text::is_digit(cp) || cp == U'.' || cp == U'-') kept.push_back(cp);
    // What is left holds only digits, points and minus signs, so the float grammar reduces to an
    // optional leading minus, digits and at most one point.
    auto x = text::parse_float(text::to_utf8(kept));
    if (!x) return dflt;
    if (auto whole = detail::trunc_whole(*x); whole && static_cast<double>(*whole) == *x) return *whole;
    return *x;
}

std::string _num_str(const Json& v, std::string_view suffix, const Json& dflt) {
    Json n = _num(v, dflt);
    // A null `dflt` with an unreadable `v` ends here; otherwise 10.5 with suffix "pt" becomes
    // "10.5pt".
    if (!n.is_number() && !n.is_boolean()) throw Error("无法显示为数值：" + json::to_text(v));
    return numfmt::format("%g", detail::as_double(n)) + std::string(suffix);
}

// Keys are compared without trimming or case folding, so "Center" falls through to "both".
std::string _align(const Json& v) {
    if (!v.is_string()) return "both";
    const std::string& s = v.get_ref<const std::string&>();
    if (s == "center" || s == "居中") return "center";
    if (s == "both" || s == "两端" || s == "justify") return "both";
    if (s == "left" || s == "左") return "left";
    if (s == "right" || s == "右") return "right";
    return "both";
}

LineSpacing _line(const Json& spec) {
    const Json& rule = detail::sget(spec, "line_rule");
    // The null default keeps an unreadable value apart from a real 0.
    const Json value = _num(detail::sget(spec, "line_val"), nullptr);
    // Decided before the value is looked at, so "single" needs no line_val and ignores one that is
    // given.
    if (detail::eq_text(rule, "single")) return {"auto", docxutils::LINE_240THS};
    if (!value.is_number()) return {};
    // A value too large for a whole number of twips is no spacing to write.
    std::optional<long long> whole = detail::trunc_whole(detail::as_double(value));
    if (!whole) return {};
    auto twips = [&]() -> std::optional<long long> {
        long long r = 0;
        // A point is 20 twips, so 22 gives 440; the checked multiplication avoids signed overflow,
        // which is undefined.
        if (__builtin_mul_overflow(*whole, 20LL, &r)) return std::nullopt;
        return r;
    };
    // Drops the rule along with an overflowed value, so neither is returned without the other.
    auto pair = [](const char* r, std::optional<long long> n) -> LineSpacing {
        if (!n) return {};
        return {std::string(r), n};
    };
    if (detail::eq_text(rule, "exact")) return pair("exact", twips());
    if (detail::eq_text(rule, "atLeast")) return pair("atLeast", twips());
    // Passed on unscaled, since "auto" counts in 240ths of a line: 360 is 1.5 lines.
    if (detail::eq_text(rule, "auto")) return pair("auto", whole);
    // A bare non-zero value is taken as exact points; a bare zero or an unknown rule name gives no
    // spacing.
    if (rule.is_null() && detail::as_double(value) != 0.0) return pair("exact", twips());
    return {};
}

// Text goes straight to the parser, without the character stripping _num does. For example, 2.5 cm
// is 1417.32 twips and returns 1417.
std::optional<long long> _cm_to_twips(const Json& v) {
    std::optional<double> cm;
    if (v.is_boolean() || v.is_number())
        cm = detail::as_double(v);
    else if (v.is_string())
        cm = text::parse_float(v.get_ref<const std::string&>());
    if (!cm) return std::nullopt;
    double twips = docxutils::twips_from_cm(*cm);
    // Must come before rounding: the bound lies just under the long long limit, and NaN would pass
    // the comparison alone.
    if (!std::isfinite(twips) || std::fabs(twips) >= 9.2e18) return std::nullopt;
    return numfmt::round_int(twips);
}

std::string _eff_en(const Json& spec) {
    const Json& en = detail::sget(spec, "en_font");
    if (!en.is_string()) return docxutils::DEFAULT_EN_FONT;
    const std::string& name = en.get_ref<const std::string&>();
    // A Chinese font name is refused here even when the spec states it as en_font.
    if (name.empty() || docxutils::is_cjk_font(name)) return docxutils::DEFAULT_EN_FONT;
    return name;
}

}  // namespace vlm::headings_fix
