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
    using docxutils::w;
    static const xml::Name R(w("r")), RPR(w("rPr")), RFONTS(w("rFonts")), EAST_ASIA(w("eastAsia")), SZ(w("sz")),
        VAL(w("val")), PPR(w("pPr")), IND(w("ind")), FIRST_LINE_CHARS(w("firstLineChars"));
    // Where an element or attribute is there, it holds this value; none where it is not.
    auto value = [](const xml::Element* e, xml::Name name) { return e ? e->attr(name) : nullptr; };
    std::string_view font;
    std::optional<long long> size;
    // The walk stops at the run that completes the summary.
    p.for_each_descendant([&](const xml::Element& r) {
        if (r.tag != R) return xml::Visit::go_on;
        const xml::Element* rpr = r.find(RPR);
        if (!rpr) return xml::Visit::go_on;
        if (font.empty())
            if (const xml::Text* ea = value(rpr->find(RFONTS), EAST_ASIA)) font = ea->view();
        if (!size) {
            // A size with a unit converts; one that reads neither way is left out.
            const xml::Text* v = value(rpr->find(SZ), VAL);
            if (v && !v->empty()) size = docxutils::read_measure(v->view(), docxutils::MeasureUnit::half_points);
        }
        return !font.empty() && size && *size != 0 ? xml::Visit::stop : xml::Visit::go_on;
    });
    std::string out;
    out.reserve(64);  // room for the usual summary at once
    if (!font.empty()) out.append("字体").append(font).append(" / ");
    if (size && *size != 0) out.append("字号").append(std::to_string(numfmt::floor_div(*size, 2))).append("pt / ");
    const xml::Element* ppr = p.find(PPR);
    const xml::Text* flc = value(ppr ? ppr->find(IND) : nullptr, FIRST_LINE_CHARS);
    out.append(flc && !flc->empty() ? "有缩进" : "无缩进");
    return out;
}

}  // namespace vlm::headings_fix
