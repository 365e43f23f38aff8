/*
 * Turns counts gathered elsewhere, and one set of page margins, into findings on heading styles,
 * body fonts, sizes, first-line indents and margin symmetry. The checks share no state and may run
 * in any order; an empty result means there is nothing to report. Two file-local helpers turn raw
 * attribute text into the centimetres and point sizes shown to the reader.
 */
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/format_checker/detail.hpp"
#include "vlm_app/core/format_checker/general_checks.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>

namespace vlm::format_checker {

namespace {

using detail::num;

// Margin in centimetres from twips text, to two places; none when the text is no whole number.
std::optional<double> cm(const docxutils::SectionMargins& m, std::string_view side) {
    auto v = m.get(side);
    if (!v) return std::nullopt;
    auto twips = text::parse_int(*v);
    if (!twips) return std::nullopt;
    return numfmt::round_half_even(docxutils::cm_from_twips(static_cast<double>(*twips)), 2);
}

// Sizes are whole half-points; anything else is shown as written.
std::string size_label(const std::string& half_points) { return _pt_text(half_points).value_or(half_points); }

}  // namespace

Issues check_heading_styles(const DocumentStats& stats) {
    const long long total = stats.heading_builtin + stats.heading_custom;
    // One heading in a custom style is enough for a finding; a document with no headings, or with
    // built-in ones only, yields none.
    if (total > 0 && stats.heading_custom > 0)
        return {{"中", "检测到 " + num(total) + " 处文本层级标题，其中 " + num(stats.heading_custom) +
                           " 处使用「自定义样式」、仅 " + num(stats.heading_builtin) +
                           " 处使用 Word 内置 Heading 样式 → 文档大概率无法直接自动生成目录，建议用 headings-fix 套标题样式。"}};
    return {};
}

// Body text is set in one font and one size; headings, captions and the cover bring others of
// their own, so only the body's paragraphs are counted here.
Issues check_fonts(const Counter& body_font_c) {
    const std::size_t n = body_font_c.size();
    if (n < 2) return {};
    std::vector<std::string> parts;
    // The message gives the full number of fonts but names only the six most frequent, so with
    // eight fonts it says 8 and lists 6.
    for (const auto& [name, count] : body_font_c.most_common(6)) parts.push_back(name + "(" + num(count) + " 段)");
    return {{"中", "中文字体疑似随意混用：正文段落检测到 " + std::to_string(n) + " 种（" + text::join(parts, "、") +
                       "）。中文正文通常应统一（如正文宋体、英文 Times New Roman），标题可用黑体。"}};
}

Issues check_sizes(const Counter& body_sz_c) {
    const std::size_t n = body_sz_c.size();
    if (n < 2) return {};
    std::vector<std::string> parts;
    for (const auto& [sz, count] : body_sz_c.most_common(6)) parts.push_back(size_label(sz) + "(" + num(count) + " 段)");
    return {{"低", "字号种类较多：正文段落检测到 " + std::to_string(n) + " 种（" + text::join(parts, "、") +
                       "），正文应统一一种字号（如小四/12pt），与标题明显分层。"}};
}

Issues check_indent(long long body_total, long long body_no_indent) {
    // This case goes first because a longer text with no indent at all would also meet the ratio
    // test below. Fewer than five paragraphs are too few to judge.
    if (body_total >= 5 && body_no_indent == body_total)
        return {{"中", "正文段落（共 " + num(body_total) +
                           " 段）均未设置首行缩进，中文正文通常需首行缩进 2 字符（firstLineChars=200）。"}};
    // The share must exceed 90 percent: 18 of 20 equals the limit of 18.0 and passes, 19 of 20 is
    // reported.
    if (body_total >= 10 && static_cast<double>(body_no_indent) > 0.9 * static_cast<double>(body_total))
        return {{"中", "绝大多数正文段落（" + num(body_no_indent) + "/" + num(body_total) +
                           "）未设置首行缩进，中文正文通常需首行缩进 2 字符。"}};
    return {};
}

Issues check_margins(const docxutils::SectionMargins& margins) {
    Issues out;
    if (margins.empty()) return out;
    const auto top = cm(margins, "top"), bottom = cm(margins, "bottom");
    const auto left = cm(margins, "left"), right = cm(margins, "right");
    // Both sides must be readable, otherwise the pair is passed over. The rounded values are
    // compared, the same ones the message prints: 1440 twips against 1800 is 2.54 cm against about
    // 3.17, a gap over 0.5.
    if (top && bottom && std::fabs(*top - *bottom) >= 0.5)
        out.push_back({"中", "页边距上下不对称（上 " + numfmt::repr(*top) + "cm / 下 " + numfmt::repr(*bottom) +
                                 "cm），多数学校要求上下一致（常见 2.5–3cm）。"});
    if (left && right && std::fabs(*left - *right) >= 0.5)
        out.push_back({"中", "页边距左右不对称（左 " + numfmt::repr(*left) + "cm / 右 " + numfmt::repr(*right) +
                                 "cm），通常要求左右一致。"});
    return out;
}

}  // namespace vlm::format_checker
