// Reference-entry findings: numbering gaps, missing years and missing type tags.
#include "tests/format_check/fc_fixture.hpp"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::format_check;
using namespace vlm::test::fchk;

namespace {

const std::string OK_TAIL = " 作者. 题名[J]. 刊名, 2020, 12(3): 45-50.";

DiagnosisIssue gap(const std::string& list) {
    return {"中", "参考文献", "参考文献编号不连续，缺 [" + list + "]", "ref-reformat 重排并补连续编号"};
}
DiagnosisIssue no_year(const std::string& quote) {
    return {"低", "参考文献", "条目缺出版年：「" + quote + "」", "ref-reformat 补全并规范"};
}
DiagnosisIssue no_tag(const std::string& quote) {
    return {"低", "参考文献", "条目缺文献类型标记 [J]/[M] 等：「" + quote + "」", "ref-reformat 按 GB/T 7714 标注类型"};
}

// Well-formed entries, one per paragraph, after a reference heading.
std::vector<std::string> list_of(const std::vector<std::string>& numbers) {
    std::vector<std::string> out{"正文", "参考文献"};
    for (const auto& n : numbers) out.push_back("[" + n + "]" + OK_TAIL);
    return out;
}

}  // namespace

TEST(CheckRefs, NumberingGaps) {
    struct Case {
        const char* name;
        std::vector<std::string> numbers;
        Issues want;
    };
    const std::vector<Case> cases = {
        {"gaps listed ascending", {"1", "2", "4", "6"}, {gap("3, 5")}},
        {"repetition and order play no part", {"1", "2", "2", "5"}, {gap("3, 4")}},
        {"run starts at the smallest number", {"3", "4", "5"}, {}},
        {"unordered but complete", {"1", "3", "2"}, {}},
        {"single number", {"9"}, {}},
        {"leading zeros", {"06", "07", "09"}, {gap("8")}},
        {"full-width digits", {"１０", "１２"}, {gap("11")}},
        {"beyond 64 bits, exact", {"18446744073709551616", "18446744073709551618"}, {gap("18446744073709551617")}},
    };
    for (const auto& c : cases) EXPECT_EQ(_check_refs(records(list_of(c.numbers))), c.want) << c.name;
}

TEST(CheckRefs, LongRunsAreListedUpToTenAndCounted) {
    const auto msg = [](const std::vector<std::string>& texts) {
        const Issues got = _check_refs(records(texts));
        return got.empty() ? std::string() : got[0].msg;
    };
    const std::string head = "参考文献编号不连续，缺 ";
    // A bracketed date among the entries: ten numbers, then the count of all that are missing.
    EXPECT_EQ(msg(list_of({"1", "20230101"})), head + "[2, 3, 4, 5, 6, 7, 8, 9, 10, 11] 等 20230099 个");
    // Exactly ten missing: no count.
    EXPECT_EQ(msg(list_of({"1", "12"})), head + "[2, 3, 4, 5, 6, 7, 8, 9, 10, 11]");
    // The count runs over several gaps, those past the tenth number included.
    EXPECT_EQ(msg(list_of({"1", "10", "15", "30"})), head + "[2, 3, 4, 5, 6, 7, 8, 9, 11, 12] 等 26 个");
    // Numbers beyond 64 bits far apart: listed, and said to go on.
    const std::string a = "1" + std::string(1900, '0'), b = "3" + std::string(1900, '0');
    const std::string m = msg({"参考文献", "[" + a + "] 2020 [J]", "[" + b + "] 2020 [J]"});
    EXPECT_TRUE(m.starts_with(head + "[1" + std::string(1899, '0') + "1, ")) << m.substr(0, 80);
    EXPECT_TRUE(m.ends_with("] 等更多"));
    EXPECT_LT(m.size(), 10u * 1910);
}

TEST(CheckRefs, EntryFindingsInOrder) {
    const std::string full = "[1]" + OK_TAIL;
    const std::string untagged = "[2] 作者. 题名. 刊名, 2020.";
    const std::string bare = "[3] 作者. 题名. 刊名.";
    // Numbering finding first, then entry by entry the year before the tag.
    EXPECT_EQ(_check_refs(records({"参考文献", full, untagged, bare, "[5] 甲. 乙[M]. 1998."})),
              (Issues{gap("4"), no_tag(untagged), no_year(bare), no_tag(bare)}));

    struct Case {
        const char* name;
        std::vector<std::string> texts;
        Issues want;
    };
    const std::vector<Case> cases = {
        {"no mention, however many numbers", {"文献综述", "[1] 甲", "[3] 乙"}, {}},
        {"a spaced heading opens the list", {"参 考 文 献", "[1] 甲"}, {no_year("[1] 甲"), no_tag("[1] 甲")}},
        {"empty document", {}, {}},
        {"other tags and lower case", {"参考文献", "[1] 甲 2020 [EB/OL]", "[2] 乙 2020 [j]"},
         {no_tag("[1] 甲 2020 [EB/OL]"), no_tag("[2] 乙 2020 [j]")}},
        {"own number matches the year pattern", {"参考文献", "[1999] 甲[J]."}, {}},
        {"two entries in one paragraph", {"参考文献", "[1] 甲[J]. [2] 乙, 2020[M]."}, {no_year("[1] 甲[J].")}},
        {"entry ends at its line", {"参考文献", "[1] 甲[J].", "2020"}, {no_year("[1] 甲[J].")}},
        {"other brackets start no entry", {"参考文献", "［12］ 甲", "【13】 乙"}, {}},
        {"quote is cut to 30, trailing space removed first",
         {"参考文献", "[1] " + std::string(26, 'x') + "　　", "[2] " + std::string(41, 'y')},
         {no_year("[1] " + std::string(26, 'x')), no_tag("[1] " + std::string(26, 'x')),
          no_year("[2] " + std::string(26, 'y')), no_tag("[2] " + std::string(26, 'y'))}},
    };
    for (const auto& c : cases) EXPECT_EQ(_check_refs(records(c.texts)), c.want) << c.name;
}

TEST(CheckRefs, TheListIsTheOneTheOtherEnginesRead) {
    // The list runs from its heading to what ends it; the body's citations, a contents line and
    // what follows the list are no entries.
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        Issues want;
    };
    const std::string e1 = "[1]" + OK_TAIL, e2 = "[2]" + OK_TAIL;
    const std::vector<Case> cases = {
        {"a sentence that names the word",
         {"第一章 绪论", "本文按参考文献[1]的方法，又见[3]。", "参考文献", e1, e2}, {}},
        {"a contents line", {"参考文献……12", "第一章 绪论", "见[4]和[7]。", "参考文献", e1, e2}, {}},
        {"what follows the list", {"参考文献", e1, e2, "致谢", "感谢[5]位老师。"}, {}},
        {"an appendix after it", {"参考文献", e1, e2, "附录A 程序", "x = a[9]"}, {}},
        {"a note beside the entries is passed over", {"参考文献", "注：[1]为期刊论文。", e1, e2}, {}},
        {"a list that follows its heading", {"参考文献", e1, "[4] 作者. 题名. 2020."},
         {gap("2, 3"), no_tag("[4] 作者. 题名. 2020.")}},
        {"no heading, no list", {"第一章 绪论", "本文参考文献[1]的方法。"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(_check_refs(records(c.texts)), c.want) << c.name;
}

// A list typed into a table, or one that Word numbers, is the list all the same.
TEST(CheckRefs, ListsInATableOrNumberedByWordAreRead) {
    auto in_table = records({"参考文献", "[1]" + OK_TAIL, "[4] 作者. 题名. 2020."});
    in_table[1].in_table = in_table[2].in_table = true;
    EXPECT_EQ(_check_refs(in_table), (Issues{gap("2, 3"), no_tag("[4] 作者. 题名. 2020.")}));
    auto numbered = records({"参考文献", "作者. 题名. 2020.", "致谢", "作者. 另一题名. 2021."});
    numbered[1].list_ilvl = numbered[3].list_ilvl = 0;
    EXPECT_EQ(_check_refs(numbered), (Issues{}));
    numbered[1].text = "作者. 题名[3]. 2020.";
    EXPECT_EQ(_check_refs(numbered), (Issues{no_tag("[3]. 2020.")}));
}

TEST(CheckRefs, SegmentIsFourThousandCharacters) {
    // The segment starts at the reference heading and counts code points: 4 + line break + 3975 +
    // line break + 12 + line break leaves 6 characters, "[2] 乙2", of the second entry; "[9]" lies
    // beyond the segment and plays no part in the numbering.
    const std::string mention = "参考文献";
    const std::string pad(3975, 'z');
    const auto got = _check_refs(records({mention, pad, "[1] 甲2020[J]", "[2] 乙2020[J]", "[9] 丙"}));
    EXPECT_EQ(got, (Issues{no_year("[2] 乙2"), no_tag("[2] 乙2")}));
}
