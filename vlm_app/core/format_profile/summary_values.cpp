// Font sizes and margins of a profile in the units its summary shows.
#include "vlm_app/core/format_profile/template_probes.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

namespace vlm::format_profile {
namespace {

// A JSON number (true and false are not numbers here), or text holding a decimal number with
// optional sign, fraction and exponent and white space around it.
std::optional<double> read_number(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return text::parse_float(v.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace

Json _pt(const Json& v) {
    std::optional<double> n = read_number(v);
    if (!n) return v;
    if (*n > 20) {
        // Above 20 a size can only be half-points; one decimal is enough for any half-point size.
        std::string s = numfmt::format("%.1f", *n / docxutils::HALF_POINTS_PER_POINT);
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    return numfmt::format("%g", *n);
}

std::string _cm(const Json& v) {
    std::optional<double> n = read_number(v);
    if (!n) return json::to_text(v);
    return numfmt::format("%.2f", *n / docxutils::TWIPS_PER_CM_ROUNDED) + "cm";
}

}  // namespace vlm::format_profile
