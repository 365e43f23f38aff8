#include "vlm_app/core/docxutils/units.hpp"

#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>
#include <string>

namespace vlm::docxutils {

namespace {

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The value of a length in the unit, in the order the conversions are usually written
// (cm × 1440 / 2.54), none for an unknown unit.
std::optional<double> convert(double v, const std::string& unit, MeasureUnit to) {
    const double per_point = to == MeasureUnit::twips ? 20.0 : 2.0;
    if (unit == "pt") return v * per_point;
    if (unit == "pc" || unit == "pi") return v * (12 * per_point);
    if (unit == "in") return v * (72 * per_point);
    if (unit == "cm") return v * (72 * per_point) / 2.54;
    if (unit == "mm") return v * (72 * per_point) / 25.4;
    return std::nullopt;
}

// A plain decimal number: optional sign, digits with an optional fraction (".5" and "5." too).
bool plain_decimal(std::string_view s) {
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
    return digits;
}

}  // namespace

std::optional<long long> read_measure(std::string_view text, MeasureUnit unit) {
    if (auto n = text::parse_int(text)) return n;
    std::size_t b = 0, e = text.size();
    while (b < e && ascii_space(text[b])) ++b;
    while (e > b && ascii_space(text[e - 1])) --e;
    std::string_view s = text.substr(b, e - b);
    if (s.size() < 3) return std::nullopt;
    const std::string u = lower_ascii(s.substr(s.size() - 2));
    std::string_view num = s.substr(0, s.size() - 2);
    while (!num.empty() && ascii_space(num.back())) num.remove_suffix(1);
    if (!plain_decimal(num)) return std::nullopt;
    std::optional<double> v = text::parse_float(num);
    if (!v) return std::nullopt;
    std::optional<double> x = convert(*v, u, unit);
    if (!x || !std::isfinite(*x) || std::fabs(*x) >= 9.2e18) return std::nullopt;
    return numfmt::round_int(*x);
}

}  // namespace vlm::docxutils
