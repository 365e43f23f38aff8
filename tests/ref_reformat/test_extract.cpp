// Finding the numbered entries of the reference list among the paragraph records.
#include "tests/ref_reformat/fixture.hpp"
#include "vlm_app/core/docxutils/reference_list.hpp"

#include <gtest/gtest.h>

namespace vlm::ref_reformat {
namespace {

using test::refs::P;
using test::refs::records;

std::vector<ReferenceEntry> extract(const std::vector<P>& ps) { return extract_refs(records(ps)); }

TEST(ExtractRefs, EntriesAfterTheHeading) {
    const auto got = extract({
        {"[9] 正文里的方括号不是条目"},
        {"参 考 文 献"},
        {"说明：按引用顺序排列。"},
        {"[1]Smith J. Title"},
        {"\u3000 [01] A "},
        {""},
        {"[2] Smith J. Title[J]"},
        {"Journal, 2019."},
        {"［3］ 全角括号"},
        {"(4) 圆括号"},
        {"5. 数字加点"},
        {"[１２] 全角数字"},
        {"[2] 重号也收"},
    });
    const std::vector<ReferenceEntry> want = {
        {"1", "Smith J. Title", 0},
        {"1", "A", 0},
        {"2", "Smith J. Title[J] Journal, 2019. ［3］ 全角括号 (4) 圆括号 5. 数字加点", 4},
        {"12", "全角数字", 0},
        {"2", "重号也收", 0},
    };
    EXPECT_EQ(got, want);
}

TEST(ExtractRefs, NoHeadingOrNoEntryGivesNothing) {
    EXPECT_TRUE(extract({{"[1] A"}, {"[2] B"}}).empty());
    EXPECT_TRUE(extract({{"[1] A"}, {"参考文献"}}).empty());
    EXPECT_TRUE(extract({{"参考文献"}, {"说明"}, {""}}).empty());
}

TEST(ExtractRefs, EndOfList) {
    struct Case {
        P after;
        bool ends;
    };
    const std::vector<Case> cases = {
        {{"致谢"}, true},
        {{"致 谢"}, true},
        {{"附录A 调查问卷"}, true},
        {{"5 结论"}, true},
        {{"第5章 结论"}, false},
        {{"第五章 结论"}, false},
        {{"ABSTRACT"}, true},
        {{"Acknowledgements"}, true},
        {{"References"}, true},
        {{"结论：本文的研究表明所提方法在多数测试场景下明显优于各基线方法"}, false},
        {{"正文", std::string("标题1")}, true},
        {{"正文", std::string("标题 2")}, true},
        {{"正文", std::string("Heading1")}, true},
        // Without the styles only the id tells a heading style.
        {{"正文", std::string("1")}, false},
        {{"攻读硕士学位期间发表的学术论文"}, true},
        {{"作者简介"}, true},
        {{"个人简历"}, true},
        {{"致谢……………………45"}, true},
        // The titles that also end the fixer's list: a long appendix title, an afterword, a declaration.
        {{"附录A 学位论文格式自动检查与修正系统的调查问卷及其统计结果"}, true},
        {{"后记"}, true},
        {{"学位论文原创性声明"}, true},
        {{"国务院. 关于加强管理的声明"}, false},
        // A table cell that opens no entry belongs to none and ends nothing.
        {{"单元格", std::nullopt, true}, false},
        // A second Chinese heading is text of the entry before it.
        {{"参考文献"}, false},
    };
    for (const auto& c : cases) {
        const auto got = extract({{"参考文献"}, {"[1] A"}, c.after, {"[2] B"}});
        EXPECT_EQ(got.size(), c.ends ? 1u : 2u) << c.after.text;
        if (c.ends) {
            EXPECT_EQ(got.at(0).raw, "A") << c.after.text;
        }
    }
}

// The styles say what the ids do not: a heading by its name, a style based on one, an outline level.
TEST(ExtractRefs, EndOfListByTheStyles) {
    docxutils::StyleMap styles;
    docxutils::StyleRecord heading, based, outlined;
    heading.name = "heading 1";
    based.name = "非编号章节标题";
    based.basedOn = "1";
    outlined.name = "成果标题";
    outlined.outline_lvl = 0;
    styles.set(std::string("1"), heading);
    styles.set(std::string("af4"), based);
    styles.set(std::string("af0"), outlined);
    RegionContext ctx;
    ctx.styles = &styles;
    for (const std::string style : {"1", "af4", "af0"}) {
        const auto got = extract_refs(records({{"参考文献"}, {"[1] A"}, {"个人成果", style}, {"[2] B"}}), &ctx);
        EXPECT_EQ(got.size(), 1u) << style;
    }
    EXPECT_EQ(extract_refs(records({{"参考文献"}, {"[1] A"}, {"个人成果", std::string("af9")}, {"[2] B"}}), &ctx).size(),
              2u);
    // An outline level set on the paragraph itself, whatever its style.
    auto own = records({{"参考文献"}, {"[1] A"}, {"个人成果", std::string("af9")}, {"[2] B"}});
    own[2].outline_lvl = 1;
    EXPECT_EQ(extract_refs(own, &ctx).size(), 1u);
}

// A document's own outline levels: "0" to "8" end the list, "9" is body text.
TEST(ExtractRefs, OutlineLevelOfTheParagraphItselfEndsTheList) {
    test::TempDir dir;
    using test::refs::para;
    const std::string body = para("参考文献") + para("[1] 作者甲. 题目[J]. 刊, 2019.") +
                             para("正文级别的说明", "<w:outlineLvl w:val=\"9\"/>") + para("[2] 作者乙. 题目[J]. 刊, 2019.") +
                             para("个人成果", "<w:outlineLvl w:val=\"0\"/>") + para("[3] 作者丙. 题目[J]. 刊, 2019.");
    const std::string src = test::make_docx(dir.file("in.docx"), body);
    auto pkg = docxutils::load(src);
    const RegionContext ctx = region_context(pkg, nullptr);
    const auto records = docxutils::paragraphs(*pkg.root);
    const auto got = extract_refs(records, &ctx);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].num, "2");
}

TEST(ExtractRefs, ContentsLinesAreNeverTheHeading) {
    // The contents line comes first; the real list must still be found.
    const std::vector<std::string> contents = {"参考文献……50", "参考文献50", "参考文献 . . . . . . 50",
                                               "参考文献…………………………×", "References ........ 12",
                                               "参考文献（四号、宋体）………………×"};
    for (const auto& line : contents) {
        const auto got = extract({{"目录"}, {line}, {"致谢55"}, {"第一章 绪论"}, {"参考文献"}, {"[1] A"}, {"[2] B"}});
        EXPECT_EQ(got.size(), 2u) << line;
    }
    // A record marked as contents is passed over whatever its text.
    EXPECT_EQ(extract({{"参考文献", std::nullopt, false, true}, {"[9] 目录里的"}, {"参考文献"}, {"[1] A"}}),
              (std::vector<ReferenceEntry>{{"1", "A", 0}}));
    // A real heading in a contents-title style, when nothing else starts a list.
    EXPECT_EQ(extract({{"参考文献18", std::nullopt, false, true}, {"正文"}, {"参考文献", std::nullopt, false, true},
                       {"[1] A"}}),
              (std::vector<ReferenceEntry>{{"1", "A", 0}}));
    for (const char* heading : {"参考文献", "参考文献（References）", "References", "Bibliography", "参考文献与注释"})
        EXPECT_EQ(extract({{heading}, {"[1] A"}}).size(), 1u) << heading;
}

TEST(ExtractRefs, HeadingWithoutEntriesGivesWayToTheNext) {
    // A section titled "参考文献" in the body, ended by a table, before the real list.
    const auto got = extract({{"参考文献"}, {"关于参考文献管理的说明"}, {"表格", std::nullopt, true}, {"结论"},
                              {"参考文献"}, {"[1] A"}, {"[2] B"}, {"附录A 成果"}, {"[1] 论文一"}});
    EXPECT_EQ(got, (std::vector<ReferenceEntry>{{"1", "A", 0}, {"2", "B", 0}}));
    const auto region = _reference_region(records({{"参考文献"}, {"致谢"}, {"References"}, {"[1] A"}}));
    EXPECT_EQ(region.heading, std::optional<std::size_t>(2));
    EXPECT_EQ(_reference_region(records({{"参考文献"}, {"致谢"}})).heading, std::nullopt);
}

// Lines that are no entries, where templates and theses put them: they are passed over, or a note
// on the entries above ends the list, and no entry is joined with them.
TEST(ExtractRefs, NotesAndLabelsAreNoEntries) {
    struct Line {
        P p;
        std::optional<long long> word_number = std::nullopt;  // the counter Word shows
    };
    struct Case {
        const char* what;
        std::vector<Line> lines;
        std::vector<ReferenceEntry> want;
    };
    const std::string heading_style = "标题 2";
    const std::vector<Case> cases = {
        {"a note under the heading in a heading style",
         {{{"参考文献"}}, {{"（10 ~ 20篇）", heading_style}}, {{"[1] A"}}, {{"[2] B"}}},
         {{"1", "A", 0}, {"2", "B", 0}}},
        {"category labels between entries that Word numbers",
         {{{"参考文献"}}, {{"学位论文"}}, {{"甲. 论文[D]. 北京: 某大学, 2019."}, 1}, {{"专利"}},
          {{"乙. 装置: 201220158825.2[P]. 2012-04-05."}, 2}, {{"电子资源"}}, {{"丙. 网页[EB/OL]. (2020-01-01)."}, 3}},
         {{"1", "甲. 论文[D]. 北京: 某大学, 2019.", 0, true},
          {"2", "乙. 装置: 201220158825.2[P]. 2012-04-05.", 0, true},
          {"3", "丙. 网页[EB/OL]. (2020-01-01).", 0, true}}},
        {"notes after the last entry",
         {{{"参考文献"}}, {{"[1] A"}}, {{"[2] B"}}, {{"注意有的引文可能没有自动标出时间，请逐条核对"}},
          {{"（参考文献格式请参考GB/T 7714-2015《信息与文献 参考文献著录规则》）"}}},
         {{"1", "A", 0}, {"2", "B", 0}}},
        {"a numbered sub-heading of instructions before the sample entries",
         {{{"参考文献"}}, {{"顺序编码制"}, 1}, {{"参考文献表按正文中引用的先后顺序编号排列，示例如下："}},
          {{"[1] A"}}, {{"[2] B"}}},
         {{"1", "A", 0}, {"2", "B", 0}}},
        {"a note on the entries above ends the list",
         {{{"参考文献"}}, {{"[1] A"}}, {{"（以上，如果需要两行的，第二行文字要位于序号的后边）", heading_style}},
          {{"[2] 附录里的条目"}}},
         {{"1", "A", 0}}},
        {"a broken entry still joins; a line after a label joins nothing",
         {{{"参考文献"}}, {{"[1] RFCs. Domain names[EB/OL]."}}, {{"http://www.faqs.org/rfcs/rfc/1034.html"}},
          {{"[2] B[J]"}}, {{"World Wide Web, 1999, 2(4): 219-299"}}, {{"外文文献"}}, {{"World Wide Web, 1999"}},
          {{"[3] C"}}},
         {{"1", "RFCs. Domain names[EB/OL]. http://www.faqs.org/rfcs/rfc/1034.html", 1},
          {"2", "B[J] World Wide Web, 1999, 2(4): 219-299", 1},
          {"3", "C", 0}}},
    };
    for (const auto& c : cases) {
        std::vector<P> ps;
        RegionContext ctx;
        for (const auto& l : c.lines) {
            ps.push_back(l.p);
            ctx.list_numbers.push_back(l.word_number);
        }
        EXPECT_EQ(extract_refs(records(ps), &ctx), c.want) << c.what;
    }
}

TEST(ExtractRefs, NumbersOfAnyLength) {
    const std::string big = "98765432109876543210987654321";
    const auto got = extract({{"参考文献"}, {"[" + big + "] A"}, {"[000] B"}, {"[007] C"}});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].num, big);
    EXPECT_EQ(got[1].num, "0");
    EXPECT_EQ(got[2].num, "7");
}

}  // namespace
}  // namespace vlm::ref_reformat

namespace vlm::ref_reformat {
namespace {

using test::refs::P;
using test::refs::records;

// The forms students write their lists in: each is found whole, under its heading, and nothing
// that follows the list is taken into its last entry.
TEST(ExtractRefs, EveryFormOfList) {
    const P table_cell_a{"[1] 作者甲. 题目[J]. 刊, 2019.", std::nullopt, true};
    const P table_cell_b{"[2] 作者乙. 题目[M]. 北京: 出版社, 2018.", std::nullopt, true};
    struct Case {
        const char* what;
        std::vector<P> ps;
        std::vector<std::string> nums;
        std::string last_raw;
        bool other_numbering = false;
        std::optional<std::size_t> second_list = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"numbers typed 1.", {{"参考文献"}, {"1. 作者甲. 题目[J]. 刊, 2019."}, {"2.作者乙. 书[M]. 北京: 出版社, 2018."}},
         {"1", "2"}, "作者乙. 书[M]. 北京: 出版社, 2018.", true},
        {"numbers typed １．", {{"参考文献"}, {"１．作者甲. 题目[J]. 刊, 2019."}, {"２．作者乙. 书[M]. 2018."}},
         {"1", "2"}, "作者乙. 书[M]. 2018.", true},
        {"numbers typed (1)", {{"参考文献"}, {"(1) 作者甲. 题目[J]. 刊, 2019."}, {"（2）作者乙. 书[M]. 2018."}},
         {"1", "2"}, "作者乙. 书[M]. 2018.", true},
        {"numbers typed ［1］", {{"参考文献"}, {"［1］作者甲. 题目[J]. 刊, 2019."}, {"［2］作者乙. 书[M]. 2018."}},
         {"1", "2"}, "作者乙. 书[M]. 2018.", true},
        {"heading with its chapter number", {{"7 参考文献"}, {"[1] A"}, {"[2] B"}}, {"1", "2"}, "B"},
        {"heading as a chapter", {{"第七章 参考文献"}, {"[1] A"}, {"[2] B"}}, {"1", "2"}, "B"},
        {"heading 主要参考文献", {{"主要参考文献"}, {"[1] A"}, {"[2] B"}}, {"1", "2"}, "B"},
        {"a list typed into a table", {{"参考文献"}, table_cell_a, table_cell_b, {"致谢"}}, {"1", "2"},
         "作者乙. 题目[M]. 北京: 出版社, 2018."},
        {"samples after a table under the heading",
         {{"参考文献"}, {"类型", std::nullopt, true}, {"示例", std::nullopt, true}, {"[1] A"}, {"[2] B"}}, {"1", "2"}, "B"},
        {"samples of the other system after a blank line",
         {{"参考文献"}, {"[1] A"}, {"[2] B"}, {""}, {"张志奇 2021. 猪场母猪的产后护理技术. 今日畜牧兽医 [J], 37: 62."},
          {"DOWLER L, 1995. The research university's dilemma[J]."}},
         {"1", "2"}, "B", false, 4},
        {"a line in another style continues nothing",
         {{"参考文献"}, {"[1] A", std::string("ref")}, {"B 的续行", std::string("ref")}, {"说明文字", std::string("body")}},
         {"1"}, "A B 的续行"},
        {"a table ends the entry before it", {{"参考文献"}, {"[1] A"}, {"表中文字", std::nullopt, true}, {"表后文字"}},
         {"1"}, "A"},
        {"instructions in braces after the last sample",
         {{"参考文献"}, {"[1] A"}, {"[2] B"}, {"｛注意：参考文献按正文中出现的先后顺序列出，"}, {"作者三人以内全部列出，"},
          {"超过三人只列前三人，后加“等”。｝"}},
         {"1", "2"}, "B"},
    };
    for (const auto& c : cases) {
        const ReferenceRegion region = _reference_region(records(c.ps));
        std::vector<std::string> nums;
        for (const auto& e : region.entries) nums.push_back(e.num);
        EXPECT_EQ(nums, c.nums) << c.what;
        if (region.entries.empty()) continue;
        EXPECT_EQ(region.entries.back().raw, c.last_raw) << c.what;
        EXPECT_EQ(region.other_numbering, c.other_numbering) << c.what;
        EXPECT_EQ(region.second_list, c.second_list) << c.what;
    }
    // The fixer formats the list's lines: a note's lines are none of them.
    const auto lines = docxutils::reference_list_region(
        records({{"参考文献"}, {"[1] A"}, {"｛注意：按顺序列出，"}, {"作者全部列出。｝"}, {"[2] B"}}), nullptr).lines;
    EXPECT_EQ(lines, (std::vector<std::size_t>{1, 4}));
    // Numbered lines with neither a type mark nor a year are instructions, not a list.
    EXPECT_TRUE(extract_refs(records({{"参考文献"}, {"1. 按正文引用顺序排列。"}, {"2. 字号五号。"}})).empty());
}

}  // namespace
}  // namespace vlm::ref_reformat
