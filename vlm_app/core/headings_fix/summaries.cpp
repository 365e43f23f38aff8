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
    static const std::string R = docxutils::w("r");
    std::optional<std::string> font;
    std::optional<long long> size;
    for (const xml::Element* r : p.iter(R)) {
        const xml::Element* rpr = detail::child(*r, "rPr");
        if (!rpr) continue;
        if (!font) {
            auto ea = detail::wattr(detail::child(*rpr, "rFonts"), "eastAsia");
            if (ea && !ea->empty()) font = ea;
        }
        if (!size) {
            // A size with a unit converts; one that reads neither way is left out.
            auto v = detail::wattr(detail::child(*rpr, "sz"), "val");
            if (v && !v->empty()) size = docxutils::read_measure(*v, docxutils::MeasureUnit::half_points);
        }
        if (font && size && *size != 0) break;
    }
    std::vector<std::string> parts;
    if (font) parts.push_back("字体" + *font);
    if (size && *size != 0) parts.push_back("字号" + std::to_string(numfmt::floor_div(*size, 2)) + "pt");
    const xml::Element* ppr = detail::child(p, "pPr");
    auto flc = detail::wattr(ppr ? detail::child(*ppr, "ind") : nullptr, "firstLineChars");
    parts.push_back(flc && !flc->empty() ? "有缩进" : "无缩进");
    return text::join(parts, " / ");
}

}  // namespace vlm::headings_fix
