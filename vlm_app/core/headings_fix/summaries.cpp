#include "vlm_app/core/headings_fix/summaries.hpp"

#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <optional>
#include <vector>

namespace vlm::headings_fix {

using detail::sget;
using detail::spec_text;

std::string _fmt_summary(const docxutils::LevelSpec& spec) {
    std::vector<std::string> parts;
    if (detail::is_set(spec, "zh_font")) parts.push_back("字体" + spec_text(sget(spec, "zh_font")));
    if (detail::is_set(spec, "size")) parts.push_back("字号" + spec_text(sget(spec, "size")));
    if (detail::eq_text(sget(spec, "indent_type"), "first"))
        parts.push_back("首行缩进" + _num_str(sget(spec, "indent_chars")) + "字符");
    if (detail::eq_text(sget(spec, "line_rule"), "exact") && detail::is_set(spec, "line_val"))
        parts.push_back("固定值" + _num_str(sget(spec, "line_val")) + "磅");
    if (parts.empty()) return "（同模板）";
    return text::join(parts, " / ");
}

std::string _current_fmt(const xml::Element& p, const docxutils::LevelSpec&) {
    static const xml::Name R{docxutils::w("r")};
    std::optional<std::string> font;
    std::optional<long long> size;
    // The walk stops at the run that completes the summary.
    p.for_each_descendant([&](const xml::Element& r) {
        if (r.tag != R) return xml::Visit::go_on;
        const xml::Element* rpr = detail::child(r, "rPr");
        if (!rpr) return xml::Visit::go_on;
        if (!font) {
            auto ea = detail::wattr(detail::child(*rpr, "rFonts"), "eastAsia");
            if (ea && !ea->empty()) font = std::move(ea);
        }
        if (!size) {
            // A size with a unit converts; one that reads neither way is left out.
            auto v = detail::wattr(detail::child(*rpr, "sz"), "val");
            if (v && !v->empty()) size = docxutils::read_measure(*v, docxutils::MeasureUnit::half_points);
        }
        return font && size && *size != 0 ? xml::Visit::stop : xml::Visit::go_on;
    });
    std::string out;
    if (font) out.append("字体").append(*font).append(" / ");
    if (size && *size != 0) out.append("字号").append(std::to_string(numfmt::floor_div(*size, 2))).append("pt / ");
    const xml::Element* ppr = detail::child(p, "pPr");
    auto flc = detail::wattr(ppr ? detail::child(*ppr, "ind") : nullptr, "firstLineChars");
    out.append(flc && !flc->empty() ? "有缩进" : "无缩进");
    return out;
}

}  // namespace vlm::headings_fix
