/*
 * Tries the text as a plain number first, and as a length with a unit only when `measure` is set.
 * A bare number comes back unconverted with its fraction kept, while a length is turned into twips
 * and rounded.
 */
#include "vlm_app/core/docxutils/lengths.hpp"

#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>
#include <string>

namespace vlm::docxutils {

std::optional<double> read_number(std::string_view s, bool measure) {
    if (auto v = text::parse_int(s)) return static_cast<double>(*v);
    if (auto v = text::parse_float(s); v && std::isfinite(*v)) return *v;
    if (!measure) return std::nullopt;
    static const re::Regex measure_re(R"(^\s*(-?[0-9]+(?:\.[0-9]+)?)(mm|cm|in|pt|pc|pi)\s*$)");
    const auto m = measure_re.match(s);
    if (!m) return std::nullopt;
    const double v = text::parse_float(m->str(1)).value_or(0);
    const std::string unit = m->str(2);
    // An inch is 1440 twips: "2.5cm" gives 2.5 * 1440 / 2.54 = 1417.3, returned as 1417.
    const double per = unit == "in"   ? 1440.0
                       : unit == "cm" ? 1440.0 / 2.54
                       : unit == "mm" ? 1440.0 / 25.4
                       : unit == "pt" ? 20.0
                                      : 240.0;  // pc, pi
    const double tw = v * per;
    if (!std::isfinite(tw)) return std::nullopt;
    return std::nearbyint(tw);
}

}  // namespace vlm::docxutils
