// Reference heading search and the reference list check.
#include "tests/format_checker/general_fixture.hpp"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::format_checker;
using namespace vlm::test::fc;

namespace {

const std::string YEAR_TAIL = " 条参考文献未检测到出版年（GB/T 7714 通常需含年份）";

Issue gaps(const std::string& list) { return {"中", "参考文献编号不连续，缺 [n]：" + list}; }
Issue years(int no_year, int total) {
    return {"低", "有 " + std::to_string(no_year) + "/" + std::to_string(total) + YEAR_TAIL};
}

// "[n] 作者. 题名[J]. 2020." for each number.
std::vector<std::string> entries(const std::vector<long long>& nums) {
    std::vector<std::string> out;
    for (long long n : nums) out.push_back("[" + std::to_string(n) + "] 作者. 题名[J]. 期刊, 2020.");
    return out;
}

std::vector<long long> range(long long a, long long b, std::vector<long long> skip = {}) {
    std::vector<long long> out;
    for (long long n = a; n <= b; ++n)
        if (std::find(skip.begin(), skip.end(), n) == skip.end()) out.push_back(n);
    return out;
}

Paragraphs refs_after(const std::vector<std::string>& lines, const std::vector<std::string>& before = {"正文"}) {
    std::vector<std::string> texts = before;
    texts.push_back("参考文献");
    texts.insert(texts.end(), lines.begin(), lines.end());
    return records(texts);
}

}  // namespace

TEST(FindRefStart, ContentsEntriesPassedOver) {
    // The contents line for the list reads as a reference heading but is not the heading.
    Doc d = load_body(toc_entry("参考文献……45") + toc_entry("第一章 绪论……1") + para("第一章 绪论") +
                      para("正文") + para("  参考文献  ") + para("[1] 甲, 2001."));
    ASSERT_TRUE(d.paras[0].in_toc);
    EXPECT_EQ(find_ref_start(d.paras), std::optional<std::size_t>(4));

    EXPECT_EQ(find_ref_start(records({"References", "参考文献"})), std::optional<std::size_t>(0));
    EXPECT_EQ(find_ref_start(records({"正文", "参考文献格式要求如下：", "参考文献"})), std::optional<std::size_t>(1));
    EXPECT_EQ(find_ref_start(records({"正文", "文献综述", ""})), std::nullopt);
    EXPECT_EQ(find_ref_start({}), std::nullopt);
}

TEST(FindRefStart, OnlyAHeadingOfItsOwnLevelEndsTheBody) {
    // A typed contents line and a reference section within a chapter read like the list's heading;
    // the statistics, and every check after them, end the body at the list's own heading.
    Doc d = load_body(para("参考文献9") + styled("第一章 绪论", "Heading1") + styled("参考文献", "Heading2") +
                      para("正文") + styled("参考文献", "Heading1") + para("[1] 甲, 2001."));
    EXPECT_EQ(find_ref_start(d.paras, &d.styles), std::optional<std::size_t>(4));
    EXPECT_EQ(d.st.ref_start, std::optional<std::size_t>(4));
    EXPECT_EQ(d.st.first_chapter, std::optional<std::size_t>(1));
}

TEST(CheckReferences, NumberingGapsAndYears) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        Issues want;
    };
    const std::vector<Case> cases = {
        {"1 2 4 7", entries({1, 2, 4, 7}), {gaps("[3, 5, 6]")}},
        {"one gap in 30", entries(range(1, 30, {12})), {gaps("[12]")}},
        {"start above one", entries(range(3, 9)), {}},
        {"repeated number", entries({1, 2, 5, 5, 3, 4}), {}},
        {"order does not matter", entries({4, 1, 3}), {gaps("[2]")}},
        {"twelve missing, ten listed", entries({1, 14}), {gaps("[2, 3, 4, 5, 6, 7, 8, 9, 10, 11]")}},
        {"first bracketed number only", {"[1] 甲, 2001.", "参见[7]与[9], 2002.", "[9] 乙, 2003."},
         {gaps("[2, 3, 4, 5, 6, 8]")}},
        {"letters in brackets are no number", {"[1] 甲[J], 2001.", "某书[M]. 1999.", "[2] 乙, 2003."}, {}},
        {"full-width brackets and dotted numbers", {"［1］ 甲, 2001", "1. 乙", "2. 丙"}, {}},
        {"no year", {"[1] 甲. 题名[M]. 北京: 出版社.", "[2] 乙. 2150.", "[3] 丙. 1850.", "[4] 丁, 1998.",
                     "[5] 戊, pp. 2003-2010."},
         {years(3, 5)}},
        {"year inside a longer number", {"[1] 甲, 编号 120195", "[2] 乙, 19"}, {years(1, 2)}},
        {"both findings, gaps first", {"[1] 甲.", "[3] 乙, 2001."}, {gaps("[2]"), years(1, 2)}},
        {"chapter heading ends the list", {"[1] 甲, 2001.", "第5章 结论", "[3] 乙."}, {}},
        {"chapter in numerals ends it", {"[1] 甲, 2001.", "第十一章", "[5] 乙."}, {}},
        {"a chapter line must lead", {"[1] 甲, 2001.", "见第5章", "[3] 乙, 2001."}, {gaps("[2]")}},
        {"empty paragraphs change nothing", {"", "[1] 甲, 2001.", "   ", "[2] 乙, 2002.", ""}, {}},
        // any decimal digits make an entry number; a year needs an ASCII "19" or "20" in front
        {"Unicode digits", {"[１] 甲, ２００１.", "[3] 乙, 20２２."}, {gaps("[2]"), years(1, 2)}},
        {"no entries at all", {"说明文字", "更多说明"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(check_references(refs_after(c.lines)), c.want) << c.name;

    EXPECT_TRUE(check_references(records({"[1] 甲", "[3] 乙"})).empty());  // no heading, no check
    EXPECT_TRUE(check_references(records({"正文", "参考文献"})).empty());  // heading is the last record
}

TEST(CheckReferences, WindowOf199RecordsAfterTheHeading) {
    // [1] first, [3] at heading + k; [3] is read (and [2] reported) only while k <= 199.
    for (std::size_t k : {198u, 199u, 200u}) {
        std::vector<std::string> lines = {"[1] 甲, 2001."};
        while (lines.size() < k - 1) lines.push_back("");
        lines.push_back("[3] 乙, 2003.");
        Paragraphs p = refs_after(lines);
        ASSERT_EQ(p[1 + k].text, "[3] 乙, 2003.");
        EXPECT_EQ(check_references(p).empty(), k == 200) << k;
    }
}

TEST(CheckReferences, AbsurdNumbersStayBounded) {
    // A huge number opens a huge range: only the first ten missing numbers are looked for.
    EXPECT_EQ(check_references(refs_after({"[1] 甲, 2001.", "[2] 乙, 2002.", "[99999999999999] 丙, 2003."})),
              (Issues{gaps("[3, 4, 5, 6, 7, 8, 9, 10, 11, 12]")}));
    EXPECT_EQ(check_references(refs_after({"[0] 甲, 2001.", "[9000000000000000000] 乙."})),
              (Issues{gaps("[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]"), years(1, 2)}));
    // Too long for 64 bits: still an entry (its year counts), no part in the gap search.
    const std::string huge(5000, '9');
    EXPECT_EQ(check_references(refs_after({"[1] 甲, 2001.", "[" + huge + "] 乙.", "[2] 丙, 2002."})),
              (Issues{years(1, 3)}));
}

TEST(CheckReferences, FromDocument) {
    // The contents entry must not open the list: were it taken, the window would hold the body.
    std::string body = toc_entry("参考文献……45") + para("第一章 绪论") + para("正文引用[1]、[8]。") + para("参考文献");
    for (long long n : {1, 2, 4, 5}) body += para("[" + std::to_string(n) + "] 作者. 题名[J]. 2019.");
    body += para("[6] 作者. 无年份的题名[M].") + para("第5章 附加") + para("[9] 不读.");
    Doc d = load_body(body);
    EXPECT_EQ(check_references(d.paras), (Issues{gaps("[3]"), years(1, 5)}));
}
