// New entry texts and the reformatting report.
#include "tests/ref_reformat/fixture.hpp"

#include <gtest/gtest.h>

namespace vlm::ref_reformat {
namespace {

// One row of the table: an entry and the text, warning and confidence expected for it. The rows
// give only number and raw text, so the count of joined lines stays at its default.
struct FormCase {
    ReferenceEntry entry;
    std::string want_new;
    // Empty means that no warning at all is expected. An empty string would be a different value
    // here.
    std::optional<std::string> want_warn;
    double conf;
};

// Text, warning and confidence are checked separately because they vary independently: "作者甲.
// 论文题目[J]. 期刊名" splits with confidence 1.0 and still gets the missing-year warning.
TEST(Reformat, WorkedExamplesGiveTheirNewTexts) {
    const std::vector<FormCase> cases = {
        {{"1", "作者甲, 作者乙. 基于深度学习的研究[J]. 计算机学报, 2019, 42(1): 1-10."},
         "[1] 作者甲, 作者乙. 基于深度学习的研究[J]. 计算机学报, 2019, 42(1): 1-10.", std::nullopt, 1.0},
        {{"3", "作者甲. 会议论文[C]//作者乙. 会议论文集. 北京: 出版社, 2019: 1-5."},
         "[3] 作者甲. 会议论文[C]//作者乙. 会议论文集. 北京: 出版社, 2019: 1-5.", std::nullopt, 1.0},
        {{"4", "作者甲。题目[J]。刊，2019。"}, "[4] 作者甲. 题目[J]. 刊，2019.", std::nullopt, 1.0},
        {{"7", "作者甲. 论文题目[J]. 期刊名"}, "[7] 作者甲. 论文题目[J]. 期刊名.", MISSING_YEAR_WARNING, 1.0},
        {{"6", "作者甲. 论文题目[J]"}, "[6] 作者甲. 论文题目[J]. .", MISSING_YEAR_WARNING, 1.0},
        // The safe form claims a normalisation only where it changed the text.
        {{"2", "作者甲 论文题目[J]. 期刊名, 2018."}, "[2] 作者甲 论文题目[J]. 期刊名, 2018.", UNCERTAIN_UNCHANGED_WARNING,
         0.9},
        {{"2", "作者甲 论文题目[J].Journal, 2018."}, "[2] 作者甲 论文题目[J]. Journal, 2018.", UNCERTAIN_PARSE_WARNING,
         0.9},
        {{"11", ""}, "[11] ", UNCERTAIN_UNCHANGED_WARNING, 0.5},
        // Without a type tag the safe form, however well the head splits.
        {{"5", "作者甲. 题目. 刊, 2019."}, "[5] 作者甲. 题目. 刊, 2019.", UNCERTAIN_UNCHANGED_WARNING, 0.8},
        // A year before the title is the entry's year; one that begins a title word is not.
        {{"10", "RFCs.2004.Domain names[EB/OL].http://www.faqs.org/rfcs/rfc/1034.html"},
         "[10] RFCs. 2004.Domain names[EB/OL]. http://www.faqs.org/rfcs/rfc/1034.html.", std::nullopt, 1.0},
        {{"10", "张三, 2019. 题目[J]. 刊, 12(3): 5-9."}, "[10] 张三, 2019. 题目[J]. 刊, 12(3): 5-9.", std::nullopt, 1.0},
        {{"12", "作者甲. 2019年度报告[R]. 北京"}, "[12] 作者甲. 2019年度报告[R]. 北京.", MISSING_YEAR_WARNING, 1.0},
        // A template's pattern lines: no stop after an instruction that closes the line or follows
        // the type mark; an entry's own parentheses get theirs.
        {{"1", "作者. 书名[M]. 版本(第1版不注). 出版地：出版者，出版年: [页码］（专著示例如下）"},
         "[1] 作者. 书名[M]. 版本(第1版不注). 出版地：出版者，出版年: [页码］（专著示例如下）", MISSING_YEAR_WARNING, 1.0},
        {{"13", "作者. 题名[C]（后面无句号） //会议论文集名称. 出版地: 出版者, 出版年: 页码（若是英文文献，题目请以“Proceedings（此处有s） of”开始）"},
         "[13] 作者. 题名[C]（后面无句号） //会议论文集名称. 出版地: 出版者, 出版年: 页码（若是英文文献，题目请以“Proceedings（此处有s） of”开始）",
         MISSING_YEAR_WARNING, 1.0},
        {{"2", "Qi D. Fractal[M]. Beijing: Science Press, 1994: 20-40(in Chinese)"},
         "[2] Qi D. Fractal[M]. Beijing: Science Press, 1994: 20-40(in Chinese).", std::nullopt, 1.0},
        {{"8", "作者甲. 题目[EB/OL]. www.example.com/a.html."}, "[8] 作者甲. 题目[EB/OL]. www.example.com/a.html.",
         MISSING_YEAR_WARNING, 1.0},
        // The source's own full-width full stop is not doubled.
        {{"9", "作者甲.题目[J].激光杂志, 2016(7):131-134．"}, "[9] 作者甲. 题目[J]. 激光杂志, 2016(7):131-134.",
         std::nullopt, 1.0},
    };
    std::vector<ReferenceEntry> refs;
    // All rows go through one call. Several share a number, such as "2" and "10", so entries must
    // be neither merged nor sorted by number.
    for (const auto& c : cases) refs.push_back(c.entry);
    const auto results = reformat(refs);
    // Stops the test on a wrong count, since the loop below indexes the results by row.
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& r = results[i];
        EXPECT_EQ(r.num, cases[i].entry.num);
        // The old text stays exactly as it came in: entry 9 keeps its full-width "．" here while
        // its new text ends in ".".
        EXPECT_EQ(r.old, cases[i].entry.raw);
        EXPECT_EQ(r.new_, cases[i].want_new);
        EXPECT_EQ(r.warn, cases[i].want_warn) << r.new_;
        EXPECT_DOUBLE_EQ(r.conf, cases[i].conf) << r.new_;
        EXPECT_FALSE(r.joined);
    }
    EXPECT_TRUE(reformat({}).empty());
}

// Thirty digits do not fit a 64-bit integer, so the number has to be carried as text from entry to
// label.
TEST(Reformat, NumbersOfAnyLengthStayAsWritten) {
    const std::string big = "123456789012345678901234567890";
    // The 2 says that two further lines were joined into this entry. The result carries only a
    // flag for it.
    const auto results = reformat({{big, "作者甲. 题目[J]. 刊, 2019."}, {"7", "x", 2}});
    EXPECT_EQ(results[0].new_, "[" + big + "] 作者甲. 题目[J]. 刊, 2019.");
    EXPECT_TRUE(results[1].joined);
}

// The results are filled in by hand, so this checks the report layout independently of the parser.
TEST(Render, ReportLinesMarksAndCuts) {
    std::vector<ReformatResult> results(2);
    results[0].num = "1";
    results[0].old = std::string(100, 'a');
    results[0].new_ = "[1] 作者甲. 题目[J]. 刊, 2019.";
    results[0].conf = 1.0;
    results[1].num = "12";
    results[1].old = "作者甲 题目";
    // The label counts towards the limit for new text: "[12] " is 5 characters, so 65 of the 80
    // letters remain in a cut at 70. Old text is cut at 60.
    results[1].new_ = "[12] " + std::string(80, 'b');
    results[1].conf = 0.65;
    results[1].warn = UNCERTAIN_PARSE_WARNING;
    // A blank line stands before each entry and none follows the last. The warning's wording is
    // spelled out, so a change to the constant's text must be repeated here.
    const std::string want = "# 参考文献重排报告（GB/T 7714）\n\n"
                             "\u2705 [1] (置信度 1.0)\n"
                             "   原：" + std::string(60, 'a') + "\n"
                             "   新：[1] 作者甲. 题目[J]. 刊, 2019.\n\n"
                             "\u26A0 [12] (置信度 0.65)\n"
                             "   原：作者甲 题目\n"
                             "   新：[12] " + std::string(65, 'b') + "\n"
                             "   提示：此条格式解析不确定，已做基本标点/空格归一，请人工核对（已挂 Word 批注，正文未写入该文字）\n";
    EXPECT_EQ(_render(results), want);
    EXPECT_EQ(_render({}), "# 参考文献重排报告（GB/T 7714）\n");
}

// In UTF-8 this character takes three bytes, so a cut at 60 bytes would leave only 20 of them.
TEST(Render, CutsCountCharactersNotBytes) {
    ReformatResult r;
    r.num = "3";
    r.old = std::string();
    for (int i = 0; i < 61; ++i) r.old += "文";
    r.new_ = "[3] x";
    r.conf = 0.5;
    // Set but empty, unlike the unset warning of the first result in the test above. Both must
    // give the check mark and no hint line.
    r.warn = "";
    const std::string report = _render({r});
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "文";
    // The line break right after the sixtieth character also shows that no ellipsis is added at
    // the cut.
    EXPECT_NE(report.find("   原：" + sixty + "\n"), std::string::npos);
    EXPECT_EQ(report.find(sixty + "文"), std::string::npos);
    // An empty warning counts as none.
    EXPECT_NE(report.find("\u2705 [3] (置信度 0.5)"), std::string::npos);
    EXPECT_EQ(report.find("提示"), std::string::npos);
}

}  // namespace
}  // namespace vlm::ref_reformat
