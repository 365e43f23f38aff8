// Grouping repeated findings into counted lines with examples, and the example extract.
#include "vlm_app/core/format_checker/template_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_checker;

TEST(IssueGroup, RenderedLines) {
    struct Case {
        std::string name;
        std::vector<std::string> samples;  // one add per entry, "" for no sample
        std::string want;
    };
    const std::vector<Case> cases = {
        {"one without sample", {""}, "K"},
        {"one with sample", {"第一章"}, "K（第一章）"},
        {"two distinct", {"甲", "乙"}, "K：共 2 处 （例如 「甲」、「乙」）"},
        {"two equal", {"甲", "甲"}, "K：共 2 处等 （例如 「甲」）"},
        {"five distinct keep three", {"a", "b", "c", "d", "e"}, "K：共 5 处等 （例如 「a」、「b」、「c」）"},
        {"three distinct exactly", {"a", "b", "c"}, "K：共 3 处 （例如 「a」、「b」、「c」）"},
        {"four without samples", {"", "", "", ""}, "K：共 4 处"},
        {"sample after empty ones", {"", "x"}, "K：共 2 处等 （例如 「x」）"},
    };
    for (const auto& c : cases) {
        IssueGroup g;
        for (const auto& s : c.samples) g.add("低", "K", s);
        const Issues want = {{"低", c.want}};
        EXPECT_EQ(g.issues(), want) << c.name;
    }
}

TEST(IssueGroup, SeverityKeepsTheMostSevere) {
    struct Case {
        std::vector<std::string> sevs;
        std::string want;
    };
    const std::vector<Case> cases = {
        {{"低", "中"}, "中"}, {{"中", "低"}, "中"}, {{"低", "高", "中"}, "高"},
        {{"奇怪", "info"}, "奇怪"},  // equal rank: the first stays
        {{"奇怪", "info", "低"}, "低"}, {{"info", "奇怪"}, "info"},
    };
    for (const auto& c : cases) {
        IssueGroup g;
        for (const auto& s : c.sevs) g.add(s, "K");
        const auto out = g.issues();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].severity, c.want) << c.sevs.front();
        EXPECT_EQ(out[0].msg, "K：共 " + std::to_string(c.sevs.size()) + " 处");
    }
}

TEST(IssueGroup, OrderAndOverflow) {
    EXPECT_TRUE(IssueGroup().issues().empty());

    // Groups in the order of their first finding, whatever came later.
    IssueGroup g;
    g.add("低", "B", "1");
    g.add("高", "A");
    g.add("低", "B", "2");
    const Issues want = {{"低", "B：共 2 处 （例如 「1」、「2」）"}, {"高", "A"}};
    EXPECT_EQ(g.issues(), want);
    EXPECT_EQ(g.issues(), want);  // rendering does not change the grouper

    for (int n : {40, 41, 45}) {
        IssueGroup many;
        for (int i = 0; i < n; ++i) many.add("高", "K" + std::to_string(i), "s");
        many.add("高", "K0", "t");
        const auto out = many.issues();
        ASSERT_EQ(out.size(), n > 40 ? 41u : 40u) << n;
        EXPECT_EQ(out[0].msg, "K0：共 2 处 （例如 「s」、「t」）");
        EXPECT_EQ(out[39].msg, "K39（s）");
        if (n > 40) {
            EXPECT_EQ(out[40], (Issue{"低", "另有 " + std::to_string(n - 40) +
                                                " 类未逐条列出（多为同类重复），修正后复检即可确认是否清零。"}));
        }
    }

    IssueGroup small(1, 2);
    small.add("中", "X", "a");
    small.add("中", "X", "b");
    small.add("中", "Y");
    small.add("中", "Z");
    const Issues want_small = {{"中", "X：共 2 处等 （例如 「a」）"},
                               {"中", "Y"},
                               {"低", "另有 1 类未逐条列出（多为同类重复），修正后复检即可确认是否清零。"}};
    EXPECT_EQ(small.issues(), want_small);
}

TEST(Abbrev, CollapsesAndCuts) {
    EXPECT_EQ(_abbrev("  第一章\n\t绪论  "), "第一章 绪论");
    EXPECT_EQ(_abbrev("\u3000第一章\u00a0\u00a0绪论\u3000"), "第一章 绪论");
    EXPECT_EQ(_abbrev(""), "");
    EXPECT_EQ(_abbrev(" \n "), "");
    const std::string fourteen = "一二三四五六七八九十甲乙丙丁";
    EXPECT_EQ(_abbrev(fourteen), fourteen);
    EXPECT_EQ(_abbrev(" " + fourteen + " "), fourteen);
    EXPECT_EQ(_abbrev(fourteen + "戊"), "一二三四五六七八九十甲乙丙…");
    // collapsing happens before counting: 7 + blank + 6 = 14
    EXPECT_EQ(_abbrev("一二三四五六七 \n\t 八九十甲乙丙"), "一二三四五六七 八九十甲乙丙");
    EXPECT_EQ(_abbrev("abcdef", 4), "abc…");
    EXPECT_EQ(_abbrev("abcdef", 1), "…");
    // A blank collapsed in counts once the text goes on; a long paragraph gives its start.
    EXPECT_EQ(_abbrev("abc \n d", 5), "abc d");
    EXPECT_EQ(_abbrev("abc \n de", 5), "abc …");
    EXPECT_EQ(_abbrev(std::string(100000, 'x') + " y", 3), "xx…");
    // A byte that is no UTF-8 counts as one character, shown as U+FFFD.
    EXPECT_EQ(_abbrev("\xff" "ab", 3), "\uFFFD" "ab");
    EXPECT_EQ(_abbrev("\xff\xfe" "ab", 3), "\uFFFD\uFFFD…");
    // An overlong form is no character either: each of its bytes shows as U+FFFD.
    EXPECT_EQ(_abbrev("\xc0\x80" "a", 5), "\uFFFD\uFFFD" "a");
}
