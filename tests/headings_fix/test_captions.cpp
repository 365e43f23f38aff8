// Caption and note targets beside tables and pictures, and small text near them.
#include "tests/headings_fix/helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using test::hfix::styles;

// The cell's paragraph counts when positions are taken among all paragraphs, as in the LeftOut
// test.
const char* const TBL = "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>格</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
// An empty w:drawing is enough to make the paragraph a picture; it has no text of its own.
const char* const PIC = "<w:p><w:r><w:drawing/></w:r></w:p>";

// The run names no size, and xml:space keeps spaces at the ends of `t`. The text is not escaped,
// so it must hold no markup characters.
std::string P(const std::string& t) { return "<w:p><w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r></w:p>"; }
// w:sz counts half-points: 18 is 9 pt.
std::string SMALL(const std::string& t, int sz) {
    return "<w:p><w:r><w:rPr><w:sz w:val=\"" + std::to_string(sz) + "\"/></w:rPr><w:t>" + t + "</w:t></w:r></w:p>";
}

using test::hfix::doc;

// The body paragraph whose trimmed text is `t`.
const xml::Element* find_p(const xml::Element& root, const std::string& t) {
    // The first match wins, so a text looked up should occur once in its body. Only the
    // paragraph's text is trimmed, not `t`.
    for (const auto& f : _body_flow(root))
        if (f.kind == FlowKind::p && text::strip(_text_of(*f.el)) == t) return f.el;
    return nullptr;
}

// Parses `body` afresh and gives the target of the paragraph reading `t`, or none. The map's keys
// point into the tree, so the target is returned by value before both go.
std::optional<CapTarget> target_of(const std::string& body, const std::string& t) {
    auto root = doc(body);
    auto targets = _caption_targets(*root);
    const xml::Element* p = find_p(*root, t);
    // Tells a paragraph that was not found from one that was found but has no target.
    EXPECT_TRUE(p) << t;
    auto it = targets.find(p);
    if (it == targets.end()) return std::nullopt;
    return it->second;
}

// A caption's pair names the object and then the role; a note's pair has the same word twice.
const CapTarget TC{"table", "table_caption"}, FC{"figure", "figure_caption"}, TN{"table_note", "table_note"},
    FN{"figure_note", "figure_note"};

enum class Place { BeforeTable, AfterTable, AfterPicture, AfterFigureCaption };

// AfterFigureCaption puts a Chinese caption between the picture and `t`, so that `t` is the second
// paragraph after the picture.
std::string layout(Place where, const std::string& t) {
    switch (where) {
        case Place::BeforeTable: return P(t) + TBL;
        case Place::AfterTable: return std::string(TBL) + P(t);
        case Place::AfterPicture: return PIC + P(t);
        case Place::AfterFigureCaption: return PIC + P("图1 结构") + P(t);
    }
    return "";
}

// Each row is a document of its own, so a row's result depends on its wording and place alone.
TEST(CaptionTargets, WordingAndPlaceDecide) {
    struct Case {
        Place where;
        std::string text;
        std::optional<CapTarget> want;
    };
    // Near pairs mark the limits: "Tab3-1" is a caption but "Table3-1" is not, and "见 表3-1" is one
    // while "如表3-1所示" is a mention in a sentence. After a figure caption an English caption is
    // still taken, but a second Chinese one is not.
    const std::vector<Case> cases = {
        {Place::BeforeTable, "表3-1 样本统计", TC},
        {Place::BeforeTable, "表３-1", TC},  // full-width digit
        {Place::BeforeTable, "续表3-1", TC},
        {Place::BeforeTable, "见 表3-1", TC},
        {Place::BeforeTable, "（表3-1）", TC},
        {Place::BeforeTable, "TABLE 3-1", TC},
        {Place::BeforeTable, "Tab. 3-1", TC},
        {Place::BeforeTable, "Tab3-1", TC},
        {Place::BeforeTable, "如表3-1所示", std::nullopt},
        {Place::BeforeTable, "Table3-1", std::nullopt},
        {Place::BeforeTable, "Tables 1", std::nullopt},
        {Place::BeforeTable, "表一", std::nullopt},
        {Place::AfterPicture, "图2-1 流程", FC},
        {Place::AfterPicture, "FIG. 2", FC},
        {Place::AfterPicture, "（图2）", FC},
        {Place::AfterPicture, "如图2所示", std::nullopt},
        {Place::AfterPicture, "图4展示了训练的过程，在预训练任务中常见的方法。", std::nullopt},
        {Place::AfterPicture, "Figure2-1", std::nullopt},
        {Place::AfterTable, "Table 3-1 Sample", TC},
        {Place::AfterTable, "Tab. 3", TC},
        {Place::AfterTable, "续表3-1", TC},
        {Place::AfterTable, "续 表3-1", TC},
        {Place::AfterTable, "续　表3-1", std::nullopt},  // ideographic space
        {Place::AfterTable, "Table 2 Note: 合计", TC},  // the caption test comes first
        {Place::AfterTable, "注：数据来自调查", TN},
        {Place::AfterTable, "本表注：单位为元", TN},
        {Place::AfterTable, "Note: 单位为元", TN},
        {Place::AfterTable, "NOTE: 单位为元", std::nullopt},
        {Place::AfterTable, "Tables show the data", std::nullopt},
        {Place::AfterFigureCaption, "Figure 2-1 Flow", FC},
        {Place::AfterFigureCaption, "资料来源：调研", FN},
        {Place::AfterFigureCaption, "source: survey", FN},
        {Place::AfterFigureCaption, "Figures 2", std::nullopt},
        {Place::AfterFigureCaption, "续表1", std::nullopt},
        {Place::AfterFigureCaption, "图2-1 流程", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(target_of(layout(c.where, c.text), c.text), c.want) << c.text;
}

TEST(CaptionTargets, NearestNonEmptyParagraphOnly) {
    // Empty paragraphs between a caption and its table are passed over; a table at the very start
    // has no caption; only the English caption nearest the table is taken.
    auto root = doc(P("表1 中文题注") + P("Table 1 English") + "<w:p/><w:p><w:r><w:t> </w:t></w:r></w:p>" + TBL +
                    TBL + P("注：两表共用") + P("表2 后续正文"));
    auto t = _caption_targets(*root);
    EXPECT_EQ(t.count(find_p(*root, "表1 中文题注")), 0u);
    // `at` throws when the paragraph has no target, which fails the test.
    EXPECT_EQ(t.at(find_p(*root, "Table 1 English")), TC);
    EXPECT_EQ(t.at(find_p(*root, "注：两表共用")), TN);
    // The count also rules out "表2 后续正文", which reads like a caption but stands behind the note.
    EXPECT_EQ(t.size(), 2u);
    // The temporary document lives to the end of the statement, so the keys stay valid while the
    // map is checked.
    EXPECT_TRUE(_caption_targets(*doc(std::string(TBL) + P("正文"))).empty());

    // A picture followed by body text and then a caption-like line: nothing for that picture.
    EXPECT_TRUE(_caption_targets(*doc(PIC + P("正文说明") + P("图1 结构"))).empty());
    // A picture followed by a table and then its caption takes that caption (walkers skip tables).
    auto r2 = doc(PIC + std::string(TBL) + P("图1 结构"));
    EXPECT_EQ(_caption_targets(*r2).at(find_p(*r2, "图1 结构")), FC);
    // Chinese figure caption then an English one: both captions.
    auto r3 = doc(PIC + P("图1 结构") + P("Figure 1 Structure"));
    auto t3 = _caption_targets(*r3);
    EXPECT_EQ(t3.at(find_p(*r3, "图1 结构")), FC);
    EXPECT_EQ(t3.at(find_p(*r3, "Figure 1 Structure")), FC);
}

// The one paragraph between the tables fits both roles: it opens with "注：" and holds " 表2" after a
// space. It has room for one target, and the second table's replaces the first's.
TEST(CaptionTargets, LaterObjectWins) {
    // First the first table's note, then the second table's caption.
    auto root = doc(std::string(TBL) + P("注：数据见 表2 说明") + TBL);
    EXPECT_EQ(_caption_targets(*root).at(find_p(*root, "注：数据见 表2 说明")), TC);
    // A document without a body gives no targets and does not fail.
    EXPECT_TRUE(_caption_targets(*xml::parse(std::string("<w:document ") + test::W_NS_DECL + "/>")).empty());
}

// Owns the tree that the pointers in tbl_ps refer to. A paragraph in a nested table is met once
// for each table around it, which the set absorbs.
struct SmallFixture {
    std::unique_ptr<xml::Element> root;
    ParaSet tbl_ps;
    explicit SmallFixture(const std::string& body) : root(doc(body)) {
        for (const xml::Element* tbl : root->iter(docxutils::w("tbl")))
            for (const xml::Element* p : tbl->iter(docxutils::w("p"))) tbl_ps.insert(p);
    }
    // Sizes are in half-points, so the default body size of 24 is 12 pt. first_chap and ref_start
    // are positions among all paragraphs, table cells included. The result is false for a text
    // that find_p does not find, so `t` must be spelled as in the body.
    bool suspected(const std::string& t, std::optional<long long> body_sz = 24, const CapTargets& caps = {},
                   std::optional<std::size_t> first_chap = std::nullopt,
                   std::optional<std::size_t> ref_start = std::nullopt, const docxutils::StyleMap* sm = nullptr,
                   std::span<const std::string> sids = {}) const {
        auto s = _find_small_text_near_objects(*root, body_sz, caps, first_chap, ref_start, tbl_ps, sm, sids);
        return s.count(find_p(*root, t)) > 0;
    }
};

// Small means at least 2 half-points below the body size: against 24, 22 counts and 23 does not.
// "远处" is small enough at 19 but stands too far from the table.
TEST(SmallTextNearObjects, SizeDistanceAndLength) {
    SmallFixture f(std::string(TBL) + SMALL("小22", 22) + SMALL("小23", 23) + P("无字号") + "<w:p/>" + P("正文") +
                   P("正文") + SMALL("远处", 19));
    EXPECT_TRUE(f.suspected("小22"));
    EXPECT_FALSE(f.suspected("小23"));
    EXPECT_FALSE(f.suspected("无字号"));
    EXPECT_FALSE(f.suspected("远处"));
    // Without a body size, or with 0, there is nothing to compare with and no text is suspected.
    EXPECT_FALSE(f.suspected("小22", std::nullopt));
    EXPECT_FALSE(f.suspected("小22", 0));

    SmallFixture g(SMALL("十九", 19) + SMALL("二十", 20) + PIC);
    EXPECT_TRUE(g.suspected("十九", 21));  // above the object, 2 positions
    // Right beside the picture, but 20 is only 1 below 21.
    EXPECT_FALSE(g.suspected("二十", 21));

    // The reach is 2 positions and empty paragraphs use them up, unlike in the caption search:
    // "两格" is 2 from a picture, "三格" is 3.
    SmallFixture h(std::string(PIC) + "<w:p/>" + SMALL("两格", 18) + "<w:p/>" + PIC + "<w:p/><w:p/>" + SMALL("三格", 18));
    EXPECT_TRUE(h.suspected("两格"));
    EXPECT_FALSE(h.suspected("三格"));

    // The length limit is 80 characters, not bytes: t80 takes 240 bytes in UTF-8. Both texts touch
    // the table and have the same size, so length alone parts them.
    std::string t80, t81;
    for (int i = 0; i < 80; ++i) t80 += "字";
    t81 = t80 + "字";
    SmallFixture k(SMALL(t80, 18) + std::string(TBL) + SMALL(t81, 18));
    EXPECT_TRUE(k.suspected(t80));
    EXPECT_FALSE(k.suspected(t81));
}

// The paragraphs looked up are of size 18 and within reach of a table, so each one left out is
// left out for another reason than size or distance.
TEST(SmallTextNearObjects, LeftOut) {
    SmallFixture f(P("第一章 绪论") + std::string(TBL) + SMALL("题注", 18) + SMALL("致谢", 18) +
                   "<w:p><w:pPr><w:pStyle w:val=\"TOC1\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"18\"/></w:rPr>"
                   "<w:t>绪论 1</w:t></w:r></w:p>" +
                   std::string(TBL) +
                   "<w:p><w:r><w:rPr><w:sz w:val=\"18\"/></w:rPr><w:instrText>TOC \\o</w:instrText>"
                   "<w:t>域</w:t></w:r></w:p>");
    auto sm = styles({{"TOC1", "toc 1"}});
    const std::string sids[] = {"TOC1"};
    // Positions among all paragraphs: 0 chapter, 1 table cell, 2 题注, 3 致谢, 4 绪论 1, 5 cell, 6 域.
    EXPECT_TRUE(f.suspected("题注", 24, {}, 0, std::nullopt, &sm));
    // Both bounds are exclusive: at position 2 "题注" is left out when it is the chapter heading
    // itself, and in the next line when it is the reference heading.
    EXPECT_FALSE(f.suspected("题注", 24, {}, 2, std::nullopt, &sm));
    EXPECT_FALSE(f.suspected("题注", 24, {}, std::nullopt, 2, &sm));
    CapTargets caps{{find_p(*f.root, "题注"), CapTarget{"table", "table_caption"}}};
    // The same paragraph counted above; having a caption target is what removes it.
    EXPECT_FALSE(f.suspected("题注", 24, caps));
    // "致谢" is left out as a structural title, by its text alone.
    EXPECT_FALSE(f.suspected("致谢"));
    // The style's name, "toc 1", marks this as a contents line; listing its id among the heading
    // styles, as the next line does, lifts that.
    EXPECT_FALSE(f.suspected("绪论 1", 24, {}, std::nullopt, std::nullopt, &sm));
    EXPECT_TRUE(f.suspected("绪论 1", 24, {}, std::nullopt, std::nullopt, &sm, sids));  // a heading style id
    // No style map is passed, so the TOC field instruction in the run is what leaves this one out.
    EXPECT_FALSE(f.suspected("域"));
    // Table cell paragraphs never count, however small.
    SmallFixture g(std::string("<w:tbl><w:tr><w:tc>") + SMALL("单元格", 18) + "</w:tc></w:tr></w:tbl>" + PIC);
    // The cell's text is small and next to the picture, so membership in tbl_ps decides. The whole
    // result must be empty.
    EXPECT_TRUE(_find_small_text_near_objects(*g.root, 24, {}, std::nullopt, std::nullopt, g.tbl_ps, nullptr).empty());
}

}  // namespace
}  // namespace vlm::headings_fix
