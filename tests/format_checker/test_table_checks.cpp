// Three-line table form and table captions.
#include "tests/format_checker/general_fixture.hpp"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::format_checker;
using namespace vlm::test::fc;

namespace {

// The constant begins with the bracket that closes the parenthesis each expected message opens, so
// a case spells out the count and the table numbers and appends this. A change in the checker's
// wording has to be made both here and in those literals.
const std::string THREE_LINE_TAIL = "）；三线表应仅含顶线/底线/栏目线三条横线，无左右边线、无竖线。";

docxutils::TableBorders borders(std::vector<std::pair<std::string, std::string>> edges) { return {std::move(edges)}; }

// The drawn top edge is allowed, so insideV alone makes this table break the rule.
const docxutils::TableBorders VERTICAL = borders({{"top", "single"}, {"insideV", "single"}});
const docxutils::TableBorders GOOD = borders({{"top", "single"}, {"bottom", "single"}});

}  // namespace

// Single, double and dotted edges count alike as drawn when they are left, right or insideV, while
// nil and none do not. The nested table takes number 10, so the table written after its holder is
// number 11 although it is the tenth at the top level.
TEST(CheckThreeLine, ReportsOnlyDrawnVerticalRules) {
    // Tables are numbered in document order, a nested table right after the one holding it.
    const std::string body =
        table(edge("top", "single") + edge("bottom", "single") + edge("insideH", "single")) +  // 1 passes
        table(edge("bottom", "single")) +                                                    // 2 passes
        table(edge("insideV", "single")) +                                                   // 3 breaks
        table(edge("left", "single")) +                                                      // 4 breaks
        table(edge("left", "nil") + edge("right", "nil") + edge("top", "single") + edge("bottom", "single")) +  // 5
        table(edge("left", "nil") + edge("insideV", "nil")) +                                // 6 nothing drawn
        table("") +                                                                         // 7 style borders
        table(edge("left", "none") + edge("right", "none") + edge("insideV", "none")) +      // 8 nothing drawn
        table(edge("top", "single"), table(edge("right", "double"))) +                       // 9 passes, 10 breaks
        table(edge("insideV", "dotted") + edge("top", "nil"));                               // 11 breaks
    Doc d = load_body(body);
    // Ten top-level tables and one nested make eleven. The assertion stops the test here, because
    // the numbers expected below mean nothing if the loader counts differently.
    ASSERT_EQ(d.st.tables.size(), 11u);
    EXPECT_EQ(check_three_line(d.st.tables),
              (Issues{{"中", "共 4 个表格含左右边线或竖线（非标准三线表特征，表 3、4、10、11" + THREE_LINE_TAIL}}));

    Doc clean = load_body(table(edge("top", "single") + edge("bottom", "single")) + table(""));
    EXPECT_TRUE(check_three_line(clean.st.tables).empty());
}

TEST(CheckThreeLine, FirstEightNumbersThenTheCount) {
    struct Case {
        std::vector<docxutils::TableBorders> tables;
        std::string want;
    };
    std::vector<docxutils::TableBorders> eight(8, VERTICAL), nine(9, VERTICAL), ten_mixed;
    // Entries 0 and 5 are good, so tables 1 and 6 drop out and ten of the twelve break. The first
    // eight of those are 2, 3, 4, 5, 7, 8, 9 and 10; tables 11 and 12 are covered by the count
    // alone.
    for (int i = 0; i < 12; ++i) ten_mixed.push_back(i == 0 || i == 5 ? GOOD : VERTICAL);
    // "nil" edges are not drawn even when a caller hands them in
    const auto nil_only = borders({{"left", "nil"}, {"right", "nil"}});
    // An empty expected text stands for no finding. Exactly eight numbers are listed without a
    // suffix, and the ninth brings in 等 9 个, so these two cases fix the limit from both sides.
    const std::vector<Case> cases = {
        {{}, ""},
        {{GOOD, VERTICAL, GOOD, GOOD, VERTICAL}, "共 2 个表格含左右边线或竖线（非标准三线表特征，表 2、5" + THREE_LINE_TAIL},
        {eight, "共 8 个表格含左右边线或竖线（非标准三线表特征，表 1、2、3、4、5、6、7、8" + THREE_LINE_TAIL},
        {nine, "共 9 个表格含左右边线或竖线（非标准三线表特征，表 1、2、3、4、5、6、7、8 等 9 个" + THREE_LINE_TAIL},
        {ten_mixed,
         "共 10 个表格含左右边线或竖线（非标准三线表特征，表 2、3、4、5、7、8、9、10 等 10 个" + THREE_LINE_TAIL},
        {{nil_only, borders({})}, ""},
    };
    for (const auto& c : cases) {
        Issues got = check_three_line(c.tables);
        if (c.want.empty())
            EXPECT_TRUE(got.empty());
        else
            EXPECT_EQ(got, (Issues{{"中", c.want}}));
    }
}

TEST(CheckCaptions, ChapterNumberedCaptionsAgainstTables) {
    const auto msg = [](int t, int c) {
        return Issues{{"低", "检测到 " + std::to_string(t) + " 个表格，但仅 " + std::to_string(c) +
                                 " 处\"表X-X\"题注，部分表可能缺题注或未按章编号。"}};
    };
    struct Case {
        std::string text;
        bool caption;
    };
    // The separator may be an ASCII hyphen or dot with blanks around it, ideographic ones
    // included, and the numbers may be Chinese numerals. Full-width digits, a full-width dot and
    // the en and em dashes do not match. A mention inside a sentence counts like a caption.
    const std::vector<Case> forms = {
        {"表1-1 实验参数", true},  {"表 2.1 结果", true},   {"表2 - 1", true},
        {"表二-一 对比", true},    {"如表3-2所示", true},   {"表\u30002\u3000-\u30001", true},
        {"表1 参数", false},       {"表2–1 结果", false},   {"表2．1 结果", false},
        {"表２-１ 结果", false},   {"Table 2-1", false},    {"表2—1", false},
        {"", false},
    };
    for (const auto& f : forms) {
        // With one table, a single match is enough to silence the check, so each form shows
        // directly whether it was counted.
        Doc d = load_body(table("") + para(f.text));
        EXPECT_EQ(check_captions(d.paras, d.st.tables), f.caption ? Issues{} : msg(1, 0)) << f.text;
    }

    // Three tables: a caption, a mention and a caption inside a cell make three. A contents entry
    // does not count, and a record holding two matches counts once.
    Doc d = load_body(toc_entry("表1-1 实验参数……12") + table("") + para("表1-1 参数") + table("") +
                      para("如表1-1所示，见表2-1") + table("", para("表2-2 在单元格中")) + para("正文"));
    EXPECT_TRUE(check_captions(d.paras, d.st.tables).empty());
    // The same body without the caption in the cell leaves two matching records for three tables.
    Doc fewer = load_body(toc_entry("表1-1 实验参数……12") + table("") + para("表1-1 参数") + table("") +
                          para("如表1-1所示，见表2-1") + table("") + para("无题注"));
    EXPECT_EQ(check_captions(fewer.paras, fewer.st.tables), msg(3, 2));

    // No tables: nothing, whatever the text says; more captions than tables: nothing.
    EXPECT_TRUE(check_captions(records({"表1", "正文"}), {}).empty());
    EXPECT_TRUE(check_captions(records({"表1-1", "表1-2", "表1-3"}), {GOOD}).empty());
}
