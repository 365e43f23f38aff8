#include "vlm_app/core/headings_fix/written_format.hpp"

#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/format_profile/level_requirement.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/summaries.hpp"
#include "vlm_app/platform/errors.hpp"

#include <algorithm>

namespace vlm::headings_fix {

using detail::sget;

namespace {

// The amounts in document units, each raising vlm::Error where a number has no whole value.
// Negative requests are written as 0, which the schema allows.

// w:sz in half-points: _num of sz cut toward zero, none unless above 0.
std::optional<long long> written_size(const Json& sz) {
    std::optional<long long> half = detail::trunc_whole(detail::as_double(_num(sz)));
    if (half && *half > 0) return half;
    return std::nullopt;
}

// Hundredths of a character and twips (240 a character), both rounded half to even so that 2.3
// characters give 230, not 229.
long long written_first_line_chars(const Json& indent_chars) {
    return std::max(detail::round_or_throw(detail::as_double(_num(indent_chars)) * 100), 0LL);
}

long long written_first_line_twips(const Json& indent_chars) {
    return std::max(detail::round_or_throw(detail::as_double(_num(indent_chars)) * 240), 0LL);
}

// × 567 twips a centimetre, or × 100 for characters.
long long written_hanging(const Json& v, double factor) {
    return std::max(detail::round_or_throw(detail::as_double(_num(v)) * factor), 0LL);
}

// Whole points first, then twips.
long long written_spacing(const Json& points) {
    const long long pt = detail::trunc_or_throw(detail::as_double(_num(points)));
    return std::max(detail::mul_or_throw(pt, docxutils::TWIPS_PER_POINT), 0LL);
}

}  // namespace

WrittenFormat _written_format(const format_profile::LevelSpec& spec) {
    WrittenFormat f;
    const bool zh = detail::is_set(spec, "zh_font"), sz = detail::is_set(spec, "sz");
    f.names_font_or_size = zh || sz || detail::is_set(spec, "en_font");
    f.bold = detail::is_set(spec, "bold");
    f.states_not_bold = detail::present(spec, "bold") && !f.bold;
    if (zh) f.east_asia = detail::spec_text(sget(spec, "zh_font"));
    f.latin = _eff_en(spec);
    if (sz) f.half_points = written_size(sget(spec, "sz"));

    if (detail::is_set(spec, "align")) f.align = _align(sget(spec, "align"));
    // The alternatives are read as every engine reads them.
    if (const Json& also = sget(spec, "align_also"); !also.is_null())
        f.align_also = format_profile::read_level(Json{{"align_also", also}}, "").align_also;

    const bool hang_cm = detail::present(spec, "hanging_cm"), hang_chars = detail::present(spec, "hanging_chars");
    const Json& indent_chars = sget(spec, "indent_chars");
    const bool type_none = detail::eq_text(sget(spec, "indent_type"), "none");
    using Indent = WrittenFormat::Indent;
    if (hang_cm || hang_chars) {
        f.indent = Indent::hanging;
        if (hang_cm) f.hanging_twips = written_hanging(sget(spec, "hanging_cm"), docxutils::TWIPS_PER_CM_ROUNDED);
        if (hang_chars) f.hanging_chars = written_hanging(sget(spec, "hanging_chars"), 100);
    } else if (json::truthy(indent_chars) && !type_none) {
        f.indent = Indent::first_line;
        f.first_line_chars = written_first_line_chars(indent_chars);
        f.first_line_twips = written_first_line_twips(indent_chars);
    } else if (type_none || detail::eq_zero(indent_chars)) {
        f.indent = Indent::none;
    }

    if (detail::present(spec, "before_pt")) f.before_twips = written_spacing(sget(spec, "before_pt"));
    if (detail::present(spec, "after_pt")) f.after_twips = written_spacing(sget(spec, "after_pt"));
    f.line = _line(spec);
    // A line of 0 is no spacing a paragraph can have: it states nothing, as the check reads it.
    if (!f.line.rule || !f.line.value || *f.line.value == 0) f.line = {};
    f.page_break_before = detail::is_set(spec, "page_break_before");
    return f;
}

format_profile::ProfileError _unusable_spec(std::string_view where, const Error& e) {
    return format_profile::ProfileError("格式画像中的 " + std::string(where) + " 无法套用：" + e.what());
}

LevelFormat _level_format(const format_profile::LevelSpec& spec, std::string_view where) {
    // A profile value of another type is refused by its own key before the writers' tolerant
    // conversions could read digits out of it ("12pt" as 12 half-points).
    format_profile::read_level(spec, where);
    try {
        return LevelFormat{_written_format(spec), _fmt_summary(spec)};
    } catch (const Error& e) {
        throw _unusable_spec(where, e);
    }
}

}  // namespace vlm::headings_fix
