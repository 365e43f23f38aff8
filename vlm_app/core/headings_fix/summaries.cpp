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

namespace {

// Whether the paragraph shows a first-line indent: its indent in characters where one is shown,
// else in twips; a value that does not read states one all the same.
bool shows_first_line(const docxutils::ParaProps& pp) {
    const docxutils::Attr chars = docxutils::val(pp.firstLineChars);
    if (chars && !chars->empty()) {
        const std::optional<long long> n = text::parse_int(*chars);
        return !n || *n != 0;
    }
    const docxutils::Attr twips = docxutils::val(pp.firstLine);
    if (!twips || twips->empty()) return false;
    const std::optional<long long> n = docxutils::read_measure(*twips, docxutils::MeasureUnit::twips);
    return !n || *n != 0;
}

}  // namespace

std::string _current_fmt(const xml::Element& p, const docxutils::StyleMap* styles,
                         const docxutils::DocDefaults* defaults) {
    using docxutils::w;
    static const xml::Name R(w("r"));
    static const docxutils::StyleMap no_styles;
    static const docxutils::DocDefaults no_defaults;
    const docxutils::StyleMap& sm = styles ? *styles : no_styles;
    const docxutils::DocDefaults& dd = defaults ? *defaults : no_defaults;
    const docxutils::RunProps base = docxutils::paragraph_run_base(p, sm, dd);
    std::string font;
    std::optional<long long> size;
    // The walk stops at the run that completes the summary.
    p.for_each_descendant([&](const xml::Element& r) {
        if (r.tag != R) return xml::Visit::go_on;
        const docxutils::RunProps shown = docxutils::shown_rpr(r, sm, base, dd.theme);
        if (font.empty())
            if (const docxutils::Attr ea = docxutils::val(shown.eastAsia)) font = *ea;
        if (!size) {
            // A size with a unit converts; one that reads neither way is left out.
            const docxutils::Attr v = docxutils::val(shown.sz);
            if (v && !v->empty()) size = docxutils::read_measure(*v, docxutils::MeasureUnit::half_points);
        }
        return !font.empty() && size && *size != 0 ? xml::Visit::stop : xml::Visit::go_on;
    });
    std::string out;
    out.reserve(64);  // room for the usual summary at once
    if (!font.empty()) out.append("字体").append(font).append(" / ");
    if (size && *size != 0) out.append("字号").append(std::to_string(numfmt::floor_div(*size, 2))).append("pt / ");
    out.append(shows_first_line(docxutils::shown_ppr(p, sm, dd)) ? "有缩进" : "无缩进");
    return out;
}

std::string _current_fmt(const xml::Element& p, const docxutils::LevelSpec&) {
    return _current_fmt(p, nullptr, nullptr);
}

}  // namespace vlm::headings_fix
