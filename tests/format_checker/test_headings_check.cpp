// Chapter numerals, heading numbers and the chapter / sub-heading continuity check.
#include "tests/support/records.hpp"
#include "vlm_app/core/format_checker/general_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_checker;
using vlm::test::records;

namespace {

std::string gap_msg(const std::string& parent, int lo, int hi, const std::string& miss) {
    return "编号疑似跳号：" + parent + " 下从 " + parent + "." + std::to_string(lo) + " 到 " + parent + "." +
           std::to_string(hi) + "，未见 " + miss + "（若该层本就如此请忽略）。";
}

}  // namespace

TEST(Cn2int, DigitsAndNumerals) {
    const std::vector<std::pair<std::string, long long>> cases = {
        {"3", 3}, {"12", 12}, {"007", 7}, {"十", 10}, {"十五", 15}, {"二十", 20}, {"二十三", 23}, {"九十九", 99},
        {"一十", 10}, {"", 0}, {"零", 0}, {"一百", 0}, {"一二", 0}, {"abc", 0},
        // parts beside 十 that are not single numerals
        {"一二十三", 13}, {"二十三四", 20}, {"十十", 10}, {"三十五十", 35},
        // only ASCII digits are read as digits
        {"１２", 0}, {"99999999999999999999", 0}};
    for (const auto& [s, want] : cases) EXPECT_EQ(cn2int(s), want) << s;
}

TEST(FmtNums, JoinedInGivenOrder) {
    EXPECT_EQ(_fmt_nums({2, 5, 7}), "2、5、7");
    EXPECT_EQ(_fmt_nums({7, 3}), "7、3");
    EXPECT_EQ(_fmt_nums({3}), "3");
    EXPECT_EQ(_fmt_nums({}), "");
}

TEST(HeadingNums, ReadAsTheHeadingDetectionReadsThem) {
    using V = std::vector<int>;
    const std::vector<std::pair<std::string, std::optional<V>>> cases = {
        {"2.3.1 方法", V{2, 3, 1}},
        {"12、引言", V{12}},
        {"1.2.3.4 x", V{1, 2, 3, 4}},
        {"1.2.3.4.5 x", V{1, 2, 3, 4}},
        {"007 x", V{7}},
        // a Chinese character straight after the number, as real theses write them
        {"4.2.4使用多线程提升爬虫性能", V{4, 2, 4}},
        {"4.3数据存储", V{4, 3}},
        {"１.２ 方法", V{1, 2}},
        {"1.2\u3000方法", V{1, 2}},
        {"1.对Mysql数据库", V{1}},
        // what the detection rejects: parts beyond its bounds, years, bare numbers
        {"1.2345 x", std::nullopt},
        {"100.4 x", std::nullopt},
        {"51.1 x", std::nullopt},
        {"2024.1 会议", std::nullopt},
        {"2024 年", std::nullopt},
        {"1中", std::nullopt},
        {"12", std::nullopt},
        {"第一章 绪论", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [t, want] : cases) EXPECT_EQ(_heading_nums(t), want) << t;
}

TEST(CheckHeadings, MissingChapters) {
    struct Case {
        std::vector<std::string> texts;
        Issues want;
    };
    const std::vector<Case> cases = {
        {{"绪论", "1.1 背景"}, {}},
        {{"第1章 绪论"}, {}},
        {{"第三章 方法"},
         {{"高", "缺少第1章标题（检测到章节跨度 1–3 但有缺）"}, {"高", "缺少第2章标题（检测到章节跨度 1–3 但有缺）"}}},
        {{"第一章", "第2章", "第四章", "第5章 总结"}, {{"高", "缺少第3章标题（检测到章节跨度 1–5 但有缺）"}}},
        {{"第1章", "第5章", "第6章"}, {{"中", "章节编号疑似不连续：1–6 中缺 3 章（2、3、4等），请人工核对目录。"}}},
        {{"第1章", "第9章"}, {{"中", "章节编号疑似不连续：1–9 中缺 7 章（2、3、4、5、6等），请人工核对目录。"}}},
        // one chapter counted once however it is written
        {{"第一章", "第二章", "第2章", "第二章", "第三章"}, {}},
        {{"第十章"}, {{"中", "章节编号疑似不连续：1–10 中缺 9 章（1、2、3、4、5等），请人工核对目录。"}}},
        {{"第十二章", "第二十三章"},
         {{"中", "章节编号疑似不连续：1–23 中缺 21 章（1、2、3、4、5等），请人工核对目录。"}}},
        // not chapter paragraphs: 百, 零, full-width digit
        {{"第一百章", "第零章", "第１章"}, {}},
        // chapter 0 is never missing and widens nothing
        {{"第一二章", "第1章"}, {}},
        // a sentence opening with a chapter counts
        {{"第1章", "第3章的结论见下文"}, {{"高", "缺少第2章标题（检测到章节跨度 1–3 但有缺）"}}},
        // contents residue and single numbers are no chapters
        {{"第一章 绪论 1", "第三章 方法 12", "1 绪论", "3 方法"}, {}},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& t : c.texts) label += t + " | ";
        EXPECT_EQ(check_headings(records(c.texts)), c.want) << label;
    }
}

TEST(CheckHeadings, NumbersInTableCellsAreNoSubHeadings) {
    auto paras = records({"0.001", "0.002", "0.005", "1.1 a", "1.2 b", "1.4 c"});
    for (std::size_t i = 0; i < 3; ++i) paras[i].in_table = true;
    EXPECT_EQ(check_headings(paras), (Issues{{"低", gap_msg("1", 1, 4, "1.3")}}));
    paras[3].in_table = paras[4].in_table = paras[5].in_table = true;
    EXPECT_EQ(check_headings(paras), Issues{});
}

TEST(CheckHeadings, HugeChapterNumbersAreCountedNotWalked) {
    auto out = check_headings(records({"第1章", "第2章", "第0000000000000000000000000000123456789012章"}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].severity, "中");
    EXPECT_EQ(out[0].msg, "章节编号疑似不连续：1–123456789012 中缺 123456789009 章（3、4、5、6、7等），请人工核对目录。");

    const std::string big = "1" + std::string(4000, '0');  // 10^4000
    out = check_headings(records({"第3章", "第1章", "第" + big + "章"}));
    ASSERT_EQ(out.size(), 1u);
    // 10^4000 − 3 present chapters
    EXPECT_EQ(out[0].msg, "章节编号疑似不连续：1–" + big + " 中缺 " + std::string(3999, '9') + "7" +
                              " 章（2、4、5、6、7等），请人工核对目录。");
}

TEST(CheckHeadings, SubHeadingGaps) {
    struct Case {
        std::vector<std::string> texts;
        Issues want;
    };
    std::vector<std::string> thirty, thirty_one;
    for (int i = 1; i <= 30; ++i)
        if (i != 15) thirty.push_back("4." + std::to_string(i) + " 节");
    for (int i = 1; i <= 31; ++i)
        if (i != 15) thirty_one.push_back("4." + std::to_string(i) + " 节");
    const std::vector<Case> cases = {
        {{"1.1 a", "1.2 b", "1.4 c", "1.5 d"}, {{"低", gap_msg("1", 1, 5, "1.3")}}},
        {{"2.1.1 a", "2.1.2 b", "2.1.5 c"}, {{"低", gap_msg("2.1", 1, 5, "2.1.3、2.1.4")}}},
        {{"1.1 a", "1.3 b"}, {}},
        {{"1.1 a", "1.2 b", "1.6 c"}, {}},
        {{"1.1 a", "1.1 again", "1.2 b", "1.4 c"}, {{"低", gap_msg("1", 1, 4, "1.3")}}},
        {{"1.3 a", "1.4 b", "1.6 c"}, {{"低", gap_msg("1", 3, 6, "1.5")}}},
        {thirty, {{"低", gap_msg("4", 1, 30, "4.15")}}},
        {thirty_one, {}},
        // a year opening a sentence is no numbered paragraph
        {{"2024.1 a", "2024.2 b", "2024.4 c"}, {}},
        // numbers followed straight by their title: 4.2.4 and 4.3 are there
        {{"4.1总体框架介绍", "4.2数据爬取", "4.2.1 网站结构的分析", "4.2.2 Spider的设计实现", "4.2.3 Spider的伪装",
          "4.2.4使用多线程提升爬虫性能", "4.2.5 Crontab实现定时数据爬取", "4.3数据存储", "4.4服务器程序的设计实现",
          "4.5 Client的设计与实现"},
         {}},
        {{"1.1 a", "1.2.3中文", "1.4 c"}, {}},
        {{"１.１ a", "１.２ b", "１.４ c"}, {{"低", gap_msg("1", 1, 4, "1.3")}}},
        // a title ending in a small number reads as contents residue and is skipped
        {{"3.1 引言", "3.2 版本 10", "3.3 方法", "3.4 结果"}, {{"低", gap_msg("3", 1, 4, "3.2")}}},
        // parents in the order first met
        {{"2.1 a", "1.1 b", "2.2 c", "2.4 d", "1.2 e", "1.4 f"},
         {{"低", gap_msg("2", 1, 4, "2.3")}, {"低", gap_msg("1", 1, 4, "1.3")}}},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& t : c.texts) label += t + " | ";
        EXPECT_EQ(check_headings(records(c.texts)), c.want) << label;
    }
}

TEST(CheckHeadings, ContentsAndEmptyRecordsSkippedChaptersFirst) {
    auto rs = records({"第三章 方法", "  ", "", "1.1 a", "1.2 b", "1.4 c", "第一章", "第二章 背景"});
    rs[6].in_toc = true;
    rs[7].in_toc = true;
    const Issues want = {{"高", "缺少第1章标题（检测到章节跨度 1–3 但有缺）"},
                         {"高", "缺少第2章标题（检测到章节跨度 1–3 但有缺）"},
                         {"低", gap_msg("1", 1, 4, "1.3")}};
    EXPECT_EQ(check_headings(rs), want);

    // white space of any kind around the text is removed before both tests
    EXPECT_EQ(check_headings(records({"\u3000第1章", "\u00a0第3章 "})).size(), 1u);
}
