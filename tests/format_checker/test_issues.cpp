// Severity order of the findings and their split into auto-fixable and manual ones.
#include "vlm_app/core/format_checker/diagnosis.hpp"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::format_checker;

TEST(SortBySeverity, StableWithUnknownSeveritiesAmongInfo) {
    // The unknown severities 严重 and the empty string share key 3 with info, so a stable sort
    // leaves that group in input order: i1, x1, x2, i2. An unstable sort, or a separate key for
    // unknown values, would break this list.
    Issues all = {{"中", "m1"}, {"info", "i1"}, {"高", "h1"}, {"严重", "x1"}, {"低", "l1"},
                  {"中", "m2"}, {"", "x2"},     {"info", "i2"}, {"高", "h2"}, {"低", "l2"}};
    sort_by_severity(all);
    EXPECT_EQ(all, (Issues{{"高", "h1"}, {"高", "h2"}, {"中", "m1"}, {"中", "m2"}, {"低", "l1"},
                           {"低", "l2"}, {"info", "i1"}, {"严重", "x1"}, {"", "x2"}, {"info", "i2"}}));
    EXPECT_EQ(_sev_key({"高", ""}), 0);
    EXPECT_EQ(_sev_key({"中", ""}), 1);
    EXPECT_EQ(_sev_key({"低", ""}), 2);
    EXPECT_EQ(_sev_key({"info", ""}), 3);
    EXPECT_EQ(_sev_key({"INFO", ""}), 3);
    // An unknown severity still sorts, but its icon is an empty string.
    EXPECT_EQ(sev_icon("严重"), "");

    Issues none;
    sort_by_severity(none);
    EXPECT_TRUE(none.empty());
}

TEST(SplitIssues, ManualKeywordsAnywhereInTheMessage) {
    struct Case {
        std::string msg;
        bool manual;
    };
    // The character 缺 alone does not decide: 封面缺少学校名 is manual, while 缺 [n] in a numbering gap is
    // not. A space inside 三 线 keeps it from matching, and an empty message counts as auto-fixable.
    const std::vector<Case> cases = {
        {"共 2 个表格含左右边线或竖线（非标准三线表特征，表 2、5）；三线表应仅含顶线/底线/栏目线三条横线，无左右边线、无竖线。",
         true},
        {"表格线过粗", true},
        {"封面缺少学校名", true},
        {"中文正文检测到 1 处半角标点（应为全角 ，。；：！？（））。示例：本人声明,所呈交", true},
        {"结构页缺失", true},
        {"正文样本「见附录A」字号不符", true},
        {"原创性声明页缺失", true},
        {"检测到 3 个表格，但仅 1 处\"表X-X\"题注，部分表可能缺题注或未按章编号。", false},
        {"参考文献编号不连续，缺 [n]：[3]", false},
        {"参考文献中有 1 段各含两条文献（「…1070-1074. [5] 储颖…」），应拆分为每条一段。", true},
        {"页边距上下不对称（上 3.0cm / 下 2.5cm），多数学校要求上下一致（常见 2.5–3cm）。", false},
        {"三 线", false},
        {"", false},
    };
    Issues all;
    Issues want_auto, want_manual;
    const std::vector<std::string> sevs = {"低", "高", "info", "中"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Severities rotate independently of the manual flag, so rows 0 and 4 both get 低. Both
        // expected lists are filled in input order, so the comparisons below also require the
        // split to preserve order.
        Issue it{sevs[i % sevs.size()], cases[i].msg};
        all.push_back(it);
        (cases[i].manual ? want_manual : want_auto).push_back(it);
    }
    auto [autofix, manual] = _split_issues(all);
    EXPECT_EQ(autofix, want_auto);
    EXPECT_EQ(manual, want_manual);

    auto [a0, m0] = _split_issues({});
    EXPECT_TRUE(a0.empty());
    EXPECT_TRUE(m0.empty());
}
