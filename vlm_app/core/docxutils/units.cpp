/*
 * Converts lengths between twips, half-points and character counts, and parses the lengths written
 * in documents and profiles. Both parsers try a bare number first and only then a number with a
 * unit, whose factor comes from one shared table. They differ in strictness: read_measure
 * tolerates capitals and white space before the unit, read_number does not. Text that cannot be
 * read gives no value rather than zero, so callers can tell the two apart.
 */
#include "vlm_app/core/docxutils/units.hpp"

#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>
#include <string>

namespace vlm::docxutils {

namespace {

// A unit of length as `twips` twips per `per` of it.
struct LengthUnit {
    // The factor is kept as a fraction so that the division can come last: 1 cm is 1440 / 2.54
    // twips, with `twips` 1440 and `per` 2.54.
    std::string_view name;
    double twips, per;
};
constexpr LengthUnit LENGTH_UNITS[] = {
    {"pt", TWIPS_PER_POINT, 1},   {"pc", 12 * TWIPS_PER_POINT, 1}, {"pi", 12 * TWIPS_PER_POINT, 1},
    {"in", TWIPS_PER_INCH, 1},    {"cm", TWIPS_PER_INCH, CM_PER_INCH},
    {"mm", TWIPS_PER_INCH, MM_PER_INCH},
};

// The match is exact and case-sensitive, so read_measure lowers the unit first; an unknown unit
// gives null.
const LengthUnit* length_unit(std::string_view name) {
    for (const LengthUnit& u : LENGTH_UNITS)
        if (u.name == name) return &u;
    return nullptr;
}

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A plain decimal number: optional sign, digits with an optional fraction (".5" and "5." too).
bool plain_decimal(std::string_view s) {
    // Keeps exponents, hexadecimal and words such as "inf" away from parse_float in read_measure:
    // "1e3" fails at the "e".
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            digits = true;
        else if (s[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    // A sign or a point alone has no digit and is refused.
    return digits;
}

}  // namespace

namespace {

// Doubling, rounding and halving gives steps of 0.5. In the default rounding mode ties go to even:
// 2.25 becomes 4.5, then 4, then 2.0, while 2.75 becomes 5.5, then 6, then 3.0.
double nearest_half(double chars) { return std::nearbyint(chars * 2) / 2; }

}  // namespace

double chars_from_twips(long long twips, std::optional<long long> half_points) {
    const long long hp = half_points && *half_points > 0 ? *half_points : WORD_DEFAULT_HALF_POINTS;
    // A half-point is 10 twips.
    const double per_char = static_cast<double>(hp) * static_cast<double>(TWIPS_PER_POINT / HALF_POINTS_PER_POINT);
    return nearest_half(static_cast<double>(twips) / per_char);
}

namespace {

bool wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

double line_width_twips(std::string_view text, std::optional<long long> half_points) {
    const long long hp = half_points && *half_points > 0 ? *half_points : WORD_DEFAULT_HALF_POINTS;
    const double em = static_cast<double>(hp) * static_cast<double>(TWIPS_PER_POINT / HALF_POINTS_PER_POINT);
    double halves = 0;
    // The loop has no increment of its own: decode moves `i` past each character. Counting in half
    // widths keeps the sum whole; "第1章" at 24 half-points is 2 + 1 + 2 = 5 halves of a 240-twip
    // em, 600 twips.
    for (std::size_t i = 0; i < text.size();) halves += wide(text::decode(text, i)) ? 2 : 1;
    return halves * em / 2;
}

double chars_from_hundredths(long long hundredths) { return nearest_half(static_cast<double>(hundredths) / 100.0); }

std::optional<long long> read_measure(std::string_view text, MeasureUnit unit) {
    // A bare number is taken to be in `unit` already and is not converted.
    if (auto n = text::parse_int(text)) return n;
    std::size_t b = 0, e = text.size();
    while (b < e && ascii_space(text[b])) ++b;
    while (e > b && ascii_space(text[e - 1])) --e;
    std::string_view s = text.substr(b, e - b);
    // The shortest measure is one digit and a two-letter unit; this also keeps `size() - 2` below
    // from wrapping.
    if (s.size() < 3) return std::nullopt;
    const LengthUnit* u = length_unit(lower_ascii(s.substr(s.size() - 2)));
    std::string_view num = s.substr(0, s.size() - 2);
    while (!num.empty() && ascii_space(num.back())) num.remove_suffix(1);
    if (!u || !plain_decimal(num)) return std::nullopt;
    std::optional<double> v = text::parse_float(num);
    if (!v) return std::nullopt;
    // The unit's whole factor first, then its divisor (cm × 1440 / 2.54); a tenth of the twips
    // factor is exact for every unit.
    const double factor =
        unit == MeasureUnit::twips ? u->twips : u->twips / static_cast<double>(TWIPS_PER_POINT / HALF_POINTS_PER_POINT);
    // "2.5cm" in twips is 2.5 × 1440 / 2.54 = 1417.3, so 1417; "12pt" in half-points is 12 × 2 =
    // 24.
    const double x = *v * factor / u->per;
    // The bound lies just under 2^63, so the rounded value fits in a long long.
    if (!std::isfinite(x) || std::fabs(x) >= 9.2e18) return std::nullopt;
    return numfmt::round_int(x);
}

std::optional<double> read_number(std::string_view s, bool measure) {
    if (auto v = text::parse_int(s)) return static_cast<double>(*v);
    if (auto v = text::parse_float(s); v && std::isfinite(*v)) return *v;
    if (!measure) return std::nullopt;
    // Each unit in this pattern has an entry in LENGTH_UNITS, which is why the lookup below is
    // used without a null check. A unit added here must be added there too.
    static const re::Regex measure_re(R"(^\s*(-?[0-9]+(?:\.[0-9]+)?)(mm|cm|in|pt|pc|pi)\s*$)");
    const auto m = measure_re.match(s);
    if (!m) return std::nullopt;
    const double v = text::parse_float(m->str(1)).value_or(0);
    const LengthUnit* u = length_unit(m->str(2));
    // Twips per unit as one factor (1440 / 2.54 for cm), then the product.
    const double tw = v * (u->twips / u->per);
    if (!std::isfinite(tw)) return std::nullopt;
    return std::nearbyint(tw);
}

}  // namespace vlm::docxutils
