/*
 * Turns the check reports of a batch of theses into one table of shared problems. Messages are cut
 * out of a report's Markdown, each is put in a category by the first keyword it contains, and the
 * categories are then tallied over the theses. The functions do not call one another: the caller
 * runs extraction and classification per thesis, pairs the categories with a label, and passes all
 * pairs to the tally. No state is kept between calls; the keyword table is constant.
 */
#include "vlm_app/core/group_report/group_report.hpp"

#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <set>

namespace vlm::group_report {

// Order matters where keywords overlap: a message with both "参考文献" and "字体" becomes "参考文献格式",
// since that entry comes first. Put a narrower keyword ahead of a broader one that has another
// category.
const std::vector<ClassifyRule> _classify = {
    {"参考文献", "参考文献格式"}, {"三线表", "三线表规范"},   {"题注", "图表题注"},
    {"半角标点", "半角标点"},     {"首行缩进", "正文缩进"},   {"缩进", "正文缩进"},
    {"页边距", "页边距"},         {"编号疑似跳号", "章节标题层级"}, {"缺少第", "章节标题层级"},
    {"章标题", "章节标题层级"},   {"章节", "章节标题层级"},   {"样式", "标题样式"},
    {"字体", "字体规范"},         {"字号", "字号分层"},       {"对齐", "对齐方式"},
    {"段前", "段间距"},           {"段后", "段间距"},         {"封面", "封面要素"},
    {"摘要", "摘要"},             {"声明", "声明页"},         {"致谢", "致谢"},
    {"附录", "附录"},
};

namespace {

std::string share_text(long long n, long long total) {
    // A caller may pass a total of 0, which must not reach the division. Otherwise 3 of 7 gives
    // 42.86, shown as "43%".
    if (total == 0) return "0%";
    return std::to_string(numfmt::round_int(100.0 * static_cast<double>(n) / static_cast<double>(total))) + "%";
}

}  // namespace

std::vector<std::string> extract_issues_from_markdown(std::string_view md) {
    // Only the marker is matched by pattern; the message is the rest of the trimmed line. This is
    // what "marker, white space, shortest message, white space to the end" amounts to on a
    // trimmed line, without the quadratic backtracking of a lazy message on long lines.
    static const re::Regex marker(R"(\*\*\[(高|中|低|info)\]\*\*)");
    std::vector<std::string> out;
    for (std::string_view raw : text::splitlines(md)) {
        std::string line = text::strip(raw);
        auto m = marker.search(line);
        if (!m) continue;
        // The match end is a byte offset, as substr needs for UTF-8 text. Only the first marker in
        // a line is cut at; a second one stays in the message.
        std::string msg = text::strip(std::string_view(line).substr(m->end_byte()));
        if (msg.empty()) continue;
        out.push_back(std::move(msg));
    }
    return out;
}

std::string classify_issue(std::string_view msg) {
    for (const auto& rule : _classify)
        if (msg.find(rule.keyword) != std::string_view::npos) return rule.category;
    return OTHER_CATEGORY;
}

ReportTable aggregate(const std::vector<PaperCategories>& paper_categories, std::optional<long long> total_papers) {
    // A thesis with no findings still counts here, so it lowers the shares without adding a row.
    long long total = total_papers ? *total_papers : static_cast<long long>(paper_categories.size());

    std::vector<std::string> order;
    std::vector<std::set<std::string>> labels;  // parallel to order; byte order is code point order
    for (const auto& [label, cats] : paper_categories) {
        for (const auto& cat : cats) {
            auto it = std::find(order.begin(), order.end(), cat);
            // The index is taken before push_back, which may invalidate the iterator; for a new
            // category it equals the slot about to be added.
            std::size_t idx = static_cast<std::size_t>(it - order.begin());
            if (it == order.end()) {
                order.push_back(cat);
                labels.emplace_back();
            }
            // The set makes repeats harmless: five findings of one category under one label count
            // as 1.
            labels[idx].insert(label);
        }
    }

    struct Tally {
        std::string category;
        long long n;
        std::vector<std::string> labels;
    };
    std::vector<Tally> tallies;
    for (std::size_t i = 0; i < order.size(); ++i)
        tallies.push_back({order[i], static_cast<long long>(labels[i].size()),
                           std::vector<std::string>(labels[i].begin(), labels[i].end())});
    // Stability keeps categories with equal counts in the order they were first met.
    std::stable_sort(tallies.begin(), tallies.end(), [](const Tally& a, const Tally& b) { return a.n > b.n; });

    ReportTable t;
    t.columns = {{"问题类别", 2400}, {"出现篇数", 1000}, {"占比", 900}, {"涉及论文", 4200}};
    for (const auto& x : tallies)
        t.rows.push_back({x.category, std::to_string(x.n), share_text(x.n, total), text::join(x.labels, "、")});

    if (t.rows.empty()) {
        t.summary.push_back("本组 " + std::to_string(total) + " 篇均未检出明显共性问题，可放心。");
    } else {
        std::vector<std::string> top;
        for (std::size_t i = 0; i < t.rows.size() && i < 3; ++i)
            top.push_back(t.rows[i][0] + " " + t.rows[i][1] + "篇(" + t.rows[i][2] + ")");
        t.summary.push_back("本组共 " + std::to_string(total) + " 篇，最突出的共性问题（前 3）：" +
                            text::join(top, "；") + "。");
        t.summary.push_back("说明：类别按 checker 固定措辞自动归类，仅供导师把握全组共性、组会汇报参考。");
    }
    return t;
}

}  // namespace vlm::group_report
