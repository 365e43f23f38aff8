/*
 * Judges a document's tables from position `from` onwards in two independent ways: by the borders
 * drawn on them, and by whether there are as many captions as tables. Either check returns at most
 * one finding for the whole document, and none when `from` lies at or past the end of the list.
 */
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/format_checker/general_checks.hpp"
#include "vlm_app/platform/text.hpp"
#include <algorithm>

namespace vlm::format_checker {

Issues check_three_line(const std::vector<docxutils::TableBorders>& tables, std::size_t from) {
    constexpr std::size_t LISTED = 8;
    std::vector<std::size_t> bad;
    for (std::size_t i = from; i < tables.size(); ++i) {
        bool drawn_any = false, vertical = false;
        for (const auto& [edge, value] : tables[i]) {
            if (value == "nil") continue;
            drawn_any = true;
            if (edge == "left" || edge == "right" || edge == "insideV") vertical = true;
        }
        // Without drawn edges of its own a table's borders come from its style or cells: not judged.
        if (drawn_any && vertical) bad.push_back(i + 1);
    }
    if (bad.empty()) return {};
    std::string nums;
    for (std::size_t k = 0; k < bad.size() && k < LISTED; ++k) nums += (k ? "、" : "") + std::to_string(bad[k]);
    const std::string n = std::to_string(bad.size());
    std::string msg = "共 " + n + " 个表格含左右边线或竖线（非标准三线表特征，表 " + nums;
    if (bad.size() > LISTED) msg += " 等 " + n + " 个";
    msg += "）；三线表应仅含顶线/底线/栏目线三条横线，无左右边线、无竖线。";
    return {{"中", msg}};
}

Issues check_captions(const Paragraphs& paras, const std::vector<docxutils::TableBorders>& tables, std::size_t from,
                      const std::vector<bool>& equation_layout, const docxutils::DocumentKinds* kinds) {
    static const re::Regex CAPTION(
        "表\\s*[0-9一二三四五六七八九十]+\\s*[-\\.]\\s*[0-9一二三四五六七八九十]+");
    long long t = 0;
    for (std::size_t i = from; i < tables.size(); ++i)
        if (i >= equation_layout.size() || !equation_layout[i]) ++t;
    // Counted only as far as the tables go: past that, nothing is said.
    long long captions = 0;
    for (std::size_t i = 0; i < paras.size() && captions < t; ++i) {
        const docxutils::ParagraphRecord& p = paras[i];
        // Contents entries repeat caption text and would be counted a second time.
        if (p.in_toc) continue;
        // The plain search for 「表」 spares most paragraphs the regex, which needs a two-part
        // number: 「表 3-1」 matches, 「表3」 does not. `kinds`, when given, can still recognise a
        // caption the pattern misses.
        if ((text::contains(p.text, "表") && CAPTION.found(p.text)) ||
            (kinds && kinds->caption_of(paras, i, text::strip_view(p.text)) == docxutils::CaptionOf::table))
            ++captions;
    }
    if (captions >= t) return {};
    return {{"低", "检测到 " + std::to_string(t) + " 个表格，但仅 " + std::to_string(captions) +
                       " 处\"表X-X\"题注，部分表可能缺题注或未按章编号。"}};
}

}  // namespace vlm::format_checker
