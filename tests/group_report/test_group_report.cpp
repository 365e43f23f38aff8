/*
 * Feeds hand-made check reports and category lists through the group summary and compares whole
 * results, so a changed wording, order or rounding fails here. Reports built by check_report go to
 * extract_issues_from_markdown, whose messages classify_issue turns into category names; aggregate
 * then counts those names per thesis into a table with summary sentences. Most tests take one of
 * these stages alone, and the last one chains all three as a batch does. Nothing is shared between
 * tests, and no file is read or written.
 */
#include "vlm_app/core/group_report/group_report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::group_report;

namespace {

using Strings = std::vector<std::string>;

// The shape of a check report: a finding list and the structural-page section, where the
// confirmations stand beside real findings.
std::string check_report(const Strings& findings, const Strings& structural) {
    // The header holds severity words and bold counts, but no bracketed marker such as **[高]**, so
    // none of these lines may come back as a finding.
    std::string md =
        "# 论文格式校验报告：a.docx\n\n- 正文段落：**120** ｜ 可选表格：**2** ｜ 图片：**3** ｜ 检出问题：**4**\n"
        "- 严重程度分布：🔴高危 **1** · 🟡中危 **1** · 🟢低危 **2**\n\n## 一、问题清单（按严重度）\n\n"
        "### （一）本工具可自动修正（一键修正会处理；仅做检查时尚未改动，请先执行一键修正）\n\n";
    // Findings go in verbatim, so a test can pass malformed lines as well as those made by line().
    for (const auto& f : findings) md += f + "\n";
    md += "\n## 二、当前格式画像（统计，供参考/复检）\n\n- 页边距：未提取到。\n\n"
          "## 三、结构页检查（只读诊断，不自动修改）\n\n";
    for (const auto& f : structural) md += f + "\n";
    md += "\n---\n> 报告由 velmora · 格式校验脚本生成（仅诊断不修改文档）。";
    return md;
}

// Gives for example "- 🔴 **[高]** msg"; the severity in brackets is what the reader goes by, since
// lines without an icon are expected to be read too.
std::string line(const char* icon, const char* sev, const std::string& msg) {
    return std::string("- ") + icon + " **[" + sev + "]** " + msg;
}

// Uses at(), so a row shorter than expected throws and fails the test instead of reading past its
// end.
Strings column(const ReportTable& t, std::size_t i) {
    Strings out;
    for (const auto& r : t.rows) out.push_back(r.at(i));
    return out;
}

}  // namespace

// Structural-page lines of severity info are read too: a lack ("未检测到……") and a confirmation alike.
TEST(GroupReport, ReadsEveryFindingLineInfoIncluded) {
    // Among the good lines stand three that must vanish: upper-case INFO and 提示 are not accepted
    // severities, and the 低 line has no message after its marker. The others vary indentation,
    // leading text, a missing icon, a missing space after the marker and full-width spaces around
    // the message.
    std::string md = check_report(
        {line("🔴", "高", "正文字号应为 12pt（当前 10.5pt）"), line("🟡", "中", "页边距（上）应为 2.5cm"),
         "  " + line("🟢", "低", "三线表：表 1 缺少顶线  "), line("ℹ️", "INFO", "不是四种严重度之一"),
         line("ℹ️", "提示", "也不是"), "- 🟢 **[低]**   ", "前文 **[中]**\u3000题注编号不连续\u3000",
         "- **[高]**正文行距应为 1.5 倍"},
        {line("ℹ️", "info", "检测到声明页（原创性声明/版权授权书）。"),
         line("ℹ️", "info", "检测到「致谢」页（修正工具可按学校模板套用其格式）。"),
         line("ℹ️", "info", "封面要素（学校/题目/作者/导师/专业/日期）基本齐全。"),
         line("🟢", "低", "未检测到「附录」页（若论文含附录，修正工具可按学校模板套用格式）。")});
    // Order is that of the report, findings before structural lines, with outer blanks trimmed,
    // full-width ones included.
    Strings want{"正文字号应为 12pt（当前 10.5pt）", "页边距（上）应为 2.5cm", "三线表：表 1 缺少顶线",
                 "题注编号不连续", "正文行距应为 1.5 倍",
                 "检测到声明页（原创性声明/版权授权书）。", "检测到「致谢」页（修正工具可按学校模板套用其格式）。",
                 "封面要素（学校/题目/作者/导师/专业/日期）基本齐全。",
                 "未检测到「附录」页（若论文含附录，修正工具可按学校模板套用格式）。"};
    EXPECT_EQ(extract_issues_from_markdown(md), want);

    EXPECT_TRUE(extract_issues_from_markdown("").empty());
    // Every line boundary separates findings.
    EXPECT_EQ(extract_issues_from_markdown("**[高]** a\r**[中]** b\r\n**[低]** c\u2028**[高]** d\x0b**[中]** e"),
              (Strings{"a", "b", "c", "d", "e"}));
    // The first marker of a line decides.
    EXPECT_EQ(extract_issues_from_markdown("**[高]** x **[低]** y\n**[info]** 检测到 **[高]** z"),
              (Strings{"x **[低]** y", "检测到 **[高]** z"}));
}

TEST(GroupReport, LongLinesAreReadWhole) {
    // Two runs of 200000 blanks inside one message would expose a length limit or a matcher that
    // recurses per character. The inner blanks must survive, while the three trailing ones are
    // cut.
    std::string msg = "页边距" + std::string(200000, ' ') + "x" + std::string(200000, '\t') + "y";
    EXPECT_EQ(extract_issues_from_markdown("- **[中]** " + msg + "   \n"), Strings{msg});
}

TEST(GroupReport, ClassifiesByTheFirstKeywordInTableOrder) {
    struct Case {
        const char* msg;
        const char* cat;
    };
    // Many messages hold words of several categories, so these rows pin the priority between them.
    // The first has both 参考文献 and 编号不连续 and must go to the references, not to the chapter
    // numbering. A message that matches nothing, the empty one included, falls to 其他.
    std::vector<Case> cases{
        {"参考文献编号不连续，缺 [3]：[5]", "参考文献格式"},
        {"编号疑似跳号：2.1 -> 2.3", "章节标题层级"},
        {"章节编号疑似不连续：1–3", "章节标题层级"},
        {"缺少第 2 章", "章节标题层级"},
        {"正文首行缩进应为 2字符", "正文缩进"},
        {"悬挂缩进不一致", "正文缩进"},
        {"正文行距应为 1.5 倍", "其他"},
        {"三线表：表 1 缺少顶线", "三线表规范"},
        {"表 1 题注字体应为黑体", "图表题注"},  // 题注 comes before 字体
        {"发现 12 处半角标点", "半角标点"},
        {"页边距（上）应为 2.5cm", "页边距"},
        {"未检测到使用 Word 标题样式（Heading1/2/3）的段落", "标题样式"},
        {"一级标题字号应为 三号", "字号分层"},
        {"正文字体应为宋体", "字体规范"},
        {"章标题应居中对齐", "章节标题层级"},
        {"标题对齐方式应为居中", "对齐方式"},
        {"段前应为 0.5 行", "段间距"},
        {"段后应为 0 行", "段间距"},
        {"封面区域可能缺少：导师姓名", "封面要素"},
        {"摘要正文较短（约 80 字，<100字）", "摘要"},
        {"未检测到「原创性声明/学位论文版权使用授权书」", "声明页"},
        {"未检测到「致谢」页", "致谢"},
        {"未检测到「附录」页", "附录"},
        {"", "其他"},
        {"CHAPTER numbering", "其他"},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_issue(c.msg), c.cat) << c.msg;
}

TEST(GroupReport, SharesRoundHalfToEvenAndRowsSortByCount) {
    // Total 8: 1, 3, 5, 7 theses give 12.5 -> 12, 37.5 -> 38, 62.5 -> 62, 87.5 -> 88.
    std::vector<PaperCategories> pairs;
    // Thesis p gets category c when p < counts[c]: p0 has all four, p6 has D alone, and p7 has
    // none yet still makes up the total of 8.
    const Strings cats{"A", "B", "C", "D"};
    const int counts[] = {1, 3, 5, 7};
    for (int p = 0; p < 8; ++p) {
        Strings mine;
        for (int c = 0; c < 4; ++c)
            if (p < counts[c]) mine.push_back(cats[c]);
        pairs.push_back({"p" + std::to_string(p), mine});
    }
    // The categories are met in the order A to D but come out as D to A, which shows that the
    // count decides before the order of meeting.
    ReportTable t = aggregate(pairs, 8);
    EXPECT_EQ(column(t, 0), (Strings{"D", "C", "B", "A"}));
    EXPECT_EQ(column(t, 1), (Strings{"7", "5", "3", "1"}));
    EXPECT_EQ(column(t, 2), (Strings{"88%", "62%", "38%", "12%"}));
    EXPECT_EQ(t.rows[3][3], "p0");
    EXPECT_EQ(t.rows[2][3], "p0、p1、p2");
    EXPECT_TRUE(t.title.empty());
    EXPECT_EQ(t.columns, (std::vector<ReportColumn>{{"问题类别", 2400}, {"出现篇数", 1000}, {"占比", 900}, {"涉及论文", 4200}}));

    // Without a second argument the total is the number of pairs, here 3: two of three round to
    // 67% and one to 33%.
    ReportTable thirds = aggregate({{"a", {"X"}}, {"b", {"Y"}}, {"c", {"Y"}}});
    EXPECT_EQ(column(thirds, 2), (Strings{"67%", "33%"}));

    // A total of zero must give 0% rather than divide by it, and the category's row is still
    // listed.
    ReportTable zero = aggregate({{"a", {"X"}}}, 0);
    EXPECT_EQ(column(zero, 2), Strings{"0%"});
    EXPECT_EQ(zero.summary[0], "本组共 0 篇，最突出的共性问题（前 3）：X 1篇(0%)。");
}

TEST(GroupReport, CountsEachThesisOnceAndListsEveryLabelSorted) {
    std::vector<PaperCategories> pairs{
        {"乙.docx", {"页边距", "页边距", "页边距"}},
        {"甲.docx", {"参考文献格式", "页边距"}},
        {"甲.docx", {"页边距"}},  // same label again: still one thesis
        {"B.docx", {"参考文献格式"}},
        {"a.docx", {"摘要"}},
    };
    // The total of 4 is passed in, since the five pairs hold only four different labels. 页边距
    // appears in five places but under two labels, hence 2 and 50%.
    ReportTable t = aggregate(pairs, 4);
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0], (ReportRow{"页边距", "2", "50%", "乙.docx、甲.docx"}));
    // Equal counts keep the order they were first met in.
    EXPECT_EQ(t.rows[1], (ReportRow{"参考文献格式", "2", "50%", "B.docx、甲.docx"}));
    EXPECT_EQ(t.rows[2], (ReportRow{"摘要", "1", "25%", "a.docx"}));

    // Labels sort by code point: upper case before lower case, ASCII before CJK.
    ReportTable order = aggregate({{"甲", {"X"}}, {"b", {"X"}}, {"B", {"X"}}, {"a", {"X"}}});
    EXPECT_EQ(order.rows[0][3], "B、a、b、甲");

    // The numbers run from 1000 to 1299, all four digits, so text order equals number order and
    // the joined list starts predictably. 300 labels need 299 separators.
    std::vector<PaperCategories> many;
    for (int i = 0; i < 300; ++i) many.push_back({"论文" + std::to_string(1000 + i), {"页边距"}});
    ReportTable big = aggregate(many);
    EXPECT_EQ(big.rows[0][2], "100%");
    std::string joined = big.rows[0][3];
    EXPECT_EQ(joined.rfind("论文1000、论文1001、", 0), 0u);
    std::size_t seps = 0;
    for (std::size_t p = joined.find("、"); p != std::string::npos; p = joined.find("、", p + 1)) ++seps;
    EXPECT_EQ(seps, 299u);  // never shortened
}

TEST(GroupReport, SummarySentences) {
    ReportTable two = aggregate({{"a", {"页边距"}}, {"b", {"页边距", "参考文献格式"}}}, 4);
    EXPECT_EQ(two.summary, (Strings{"本组共 4 篇，最突出的共性问题（前 3）：页边距 2篇(50%)；参考文献格式 1篇(25%)。",
                                    "说明：类别按 checker 固定措辞自动归类，仅供导师把握全组共性、组会汇报参考。"}));

    // Z leads with two theses. W, X and Y tie at one each, and Y, met last of them, drops out of
    // the top three.
    ReportTable four = aggregate({{"a", {"W", "X", "Y", "Z"}}, {"b", {"Z"}}});
    EXPECT_EQ(four.summary[0], "本组共 2 篇，最突出的共性问题（前 3）：Z 2篇(100%)；W 1篇(50%)；X 1篇(50%)。");

    // No pairs at all and pairs without categories must read the same: no rows and the single
    // all-clear sentence, with the total given by the caller.
    for (const auto& none : {std::vector<PaperCategories>{}, std::vector<PaperCategories>{{"a", {}}, {"b", {}}}}) {
        ReportTable t = aggregate(none, 5);
        EXPECT_TRUE(t.rows.empty());
        EXPECT_EQ(t.summary, Strings{"本组 5 篇均未检出明显共性问题，可放心。"});
    }
    EXPECT_EQ(aggregate({}).summary, Strings{"本组 0 篇均未检出明显共性问题，可放心。"});
}

// The batch run's path: read each report, classify its messages, sum up.
TEST(GroupReport, BatchOfCheckReportsCountsStructuralLines) {
    const Strings confirmations{
        line("ℹ️", "info", "封面要素（学校/题目/作者/导师/专业/日期）基本齐全。"),
        line("ℹ️", "info", "摘要区域检测到关键词，摘要正文约 420 字。"),
        line("ℹ️", "info", "检测到声明页（原创性声明/版权授权书）。"),
        line("ℹ️", "info", "检测到 36 处使用标题样式的段落，Word 可据此生成目录。"),
        line("ℹ️", "info", "检测到「致谢」页（修正工具可按学校模板套用其格式）。"),
        line("ℹ️", "info", "检测到「附录」页（修正工具可按学校模板套用格式）。"),
    };
    // Replaces the 致谢 confirmation by its lack. Both wordings fall into the same category, so 致谢
    // still counts three theses below.
    Strings with_lack = confirmations;
    with_lack[4] = line("🟢", "低", "未检测到「致谢」页（部分学校要求论文含致谢，请按学校要求确认）。");
    struct Paper {
        std::string label;
        std::string md;
    };
    std::vector<Paper> papers{
        {"张三.docx", check_report({line("🟡", "中", "页边距（左）应为 3.0cm"), line("🔴", "高", "正文首行缩进应为 2字符")},
                                   confirmations)},
        {"李四.docx", check_report({line("🟡", "中", "页边距（上）应为 2.5cm")}, with_lack)},
        {"王五.docx", check_report({}, confirmations)},
    };
    // A thesis whose report yields no message adds no pair, so the total has to be handed to
    // aggregate separately.
    std::vector<PaperCategories> pairs;
    for (const auto& p : papers) {
        Strings cats;
        for (const auto& msg : extract_issues_from_markdown(p.md)) cats.push_back(classify_issue(msg));
        if (!cats.empty()) pairs.push_back({p.label, cats});
    }
    // Four theses are claimed though three have reports, so a category found in all three shows
    // 75%, not 100%.
    ReportTable t = aggregate(pairs, 4);
    // The structural-page lines every thesis has come first, in the order they were first met.
    EXPECT_EQ(column(t, 0), (Strings{"封面要素", "摘要", "声明页", "标题样式", "致谢", "附录", "页边距", "正文缩进"}));
    EXPECT_EQ(t.rows[4], (ReportRow{"致谢", "3", "75%", "张三.docx、李四.docx、王五.docx"}));
    EXPECT_EQ(t.rows[6], (ReportRow{"页边距", "2", "50%", "张三.docx、李四.docx"}));
    EXPECT_EQ(t.rows[7], (ReportRow{"正文缩进", "1", "25%", "张三.docx"}));
    EXPECT_EQ(t.summary[0], "本组共 4 篇，最突出的共性问题（前 3）：封面要素 3篇(75%)；摘要 3篇(75%)；声明页 3篇(75%)。");

    // A batch's missing cover keywords and abstract titles are counted.
    const std::string lacks = check_report(
        {}, {line("ℹ️", "info", "未在论文开头（声明、摘要、目录之前）检测到典型封面关键词（毕业论文/分类号/密级/UDC/学校代码等），若文档确实含封面请忽略此提示。"),
             line("ℹ️", "info", "未在第一章之前检测到「摘要/Abstract」标题。")});
    Strings cats;
    // The first message also names 声明 and 摘要, so it lands in 封面要素 only while the cover's keyword
    // ranks before theirs.
    for (const auto& msg : extract_issues_from_markdown(lacks)) cats.push_back(classify_issue(msg));
    EXPECT_EQ(cats, (Strings{"封面要素", "摘要"}));
}
