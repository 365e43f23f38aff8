// Heading detection, contents residue, title keywords and heading-style entries.
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace vlm;
using namespace vlm::docxutils;

namespace {

// Builds long and boundary-length inputs for the tables below. The count is in copies of the
// string, not bytes, so repeat("研", 30) gives 30 characters but 90 bytes of UTF-8. A count of zero
// or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(DetectHeading, Cases) {
    struct Case {
        std::string text;
        int level;  // 0: none
        // Compared exactly as a double, so a row must carry the same literal that the detector
        // assigns. Rows without a heading expect 0.0, which means a rejected text must not leave a
        // partial confidence behind.
        double conf;
    };
    // Many rows come in pairs around a limit. A dotted number may start at up to 50 and continue
    // with parts up to 99, so 50.99 passes while 51.1 and 1.100 do not. Depth is capped, so
    // 1.2.3.4.5 still gives level 4. A bare number may have three digits (999) but not four
    // (1234). A second chapter or section number outside closed parentheses turns the line into
    // prose about chapters, so no level results.
    const std::vector<Case> cases = {
        {"", 0, 0.0},
        {" \t\u3000\u00a0", 0, 0.0},
        {"绪论", 0, 0.0},
        // chapters
        {"  第一章 绪论 ", 1, 0.95},
        {"第十二章结论", 1, 0.95},
        {"第3篇 总论", 1, 0.95},
        {"第二编 分则", 1, 0.95},
        {"第１章 概述", 1, 0.95},
        {"第一章、第二章分别介绍", 0, 0.0},
        {"第1章，概述", 0, 0.0},
        {"第1章；概述", 0, 0.0},
        {"第1章,概述", 0, 0.0},
        {"第三章与第四章的比较", 0, 0.0},
        {"第三章 实验（对比第二章）", 1, 0.95},
        {"第三章 实验(对比第二章)", 1, 0.95},
        {"第三章 实验（对比第二章", 0, 0.0},  // an unclosed parenthesis hides nothing
        {"第一百零一章", 0, 0.0},            // 零 is no chapter numeral
        // sections
        {"第2节 方法", 2, 0.9},
        {"第二节、方法", 0, 0.0},
        {"第一节与第二节", 0, 0.0},
        {"第一节 方法（见第二节）", 2, 0.9},
        // Chinese ordinals
        {"一、绪论", 1, 0.85},
        {"十二、结论", 1, 0.85},
        {"一、研究背景；二、研究方法", 0, 0.0},
        {"一、绪论（二、三部分从略）", 1, 0.85},
        {"零、绪论", 0, 0.0},
        // dotted numbers
        {"1.1 研究背景", 2, 0.95},
        {"1.2.3 方法", 3, 0.95},
        {"1.2.3.4 细节", 4, 0.95},
        {"1.2.3.4.5 细节", 4, 0.95},
        {"１.２ 方法", 2, 0.95},
        {"51.1 标题", 0, 0.0},
        {"1.100 标题", 0, 0.0},
        {"50.99 标题", 2, 0.95},
        {"0.5 倍", 2, 0.95},
        {"3.14159", 0, 0.0},
        {"1.1.100 标题", 0, 0.0},
        // bare numbers
        {"1 绪论", 1, 0.95},
        {"1、绪论", 1, 0.95},
        {"1. 绪论", 1, 0.95},
        {"1.绪论", 1, 0.95},
        {"12：结果", 1, 0.95},
        {"3:结果", 1, 0.95},
        {"1（引言）", 1, 0.95},
        {"1(引言)", 1, 0.95},
        {"１\u3000绪论", 1, 0.95},
        {"999 绪论", 1, 0.95},
        {"1) 绪论", 0, 0.0},
        {"1234 绪论", 0, 0.0},
        {"2023年", 0, 0.0},
        {"1", 0, 0.0},
    };
    for (const auto& c : cases) {
        HeadingGuess g = detect_heading(c.text);
        // Level 0 in the table stands for an empty optional, not for a returned zero, so it needs
        // its own assertion. The confidence check after the branch applies to both outcomes.
        if (c.level == 0)
            EXPECT_FALSE(g.level.has_value()) << c.text;
        else
            EXPECT_EQ(g.level, std::optional<int>(c.level)) << c.text;
        EXPECT_EQ(g.confidence, c.conf) << c.text;
    }
}

// These rows ask whether a paragraph in a heading style reads as running text. It is a separate
// question from the one detect_heading answers: "1.研究目的" is body here, while the same form,
// "1.绪论", is a level 1 heading there.
TEST(LooksLikeBody, Cases) {
    struct Case {
        std::string text;
        bool expected;
    };
    // Sits exactly on the length limit for text without a number or final stop: 30 characters are
    // still a possible title, and the row with one more, 31, is body.
    const std::string plain30 = repeat("研", 30);
    // The number in front changes which evidence counts. After a chapter or section number, a body
    // phrase such as 本文 needs a full stop or real length beside it. A dotted number or a Chinese
    // ordinal outweighs both: "1.1 研究背景。" ends in a full stop and the 一、 row is 32 characters
    // long, yet both stay headings. A bare number glued to its title by a point is body, and a
    // space after the point makes it a heading again.
    const std::vector<Case> cases = {
        {"", false},
        {" \u3000 ", false},
        {"第一章 绪论", false},
        {"第一章 绪论。", false},                        // no body phrase after the chapter number
        {"第一章 本文从三个方面展开论述。", true},
        {"第二章 通过实验数据的对比分析", false},          // a phrase alone is not enough: short, no full stop
        {"第二节 我们发现" + repeat("字", 30), true},
        {"1.研究目的", true},
        {"１.研究目的", true},
        {"1. 研究目的", false},
        {"1.1 研究背景。", false},
        {"1.1 " + repeat("很长的标题", 10), false},
        {"一、本文的主要工作是对现有方法进行全面的梳理和总结并提出改进方案", false},
        {plain30, false},
        {plain30 + "究", true},
        {"研究背景。", true},
        {"Is it?", true},
        {"研究背景；", true},
        {"研究背景:", false},
    };
    for (const auto& c : cases) EXPECT_EQ(_looks_like_body_despite_heading_style(c.text), c.expected) << c.text;
}

TEST(TocResidue, Cases) {
    struct Case {
        std::string text;
        bool expected;
    };
    // Two kinds of leftover are covered. Field-code remains are case-sensitive and need the right
    // neighbour: TC must be followed by a blank, so TCP协议 is not residue, and \l must be followed
    // by a blank or a quote. Contents lines need both a heading number in front and a page number
    // behind: "第一章 绪论 12" qualifies, "绪论 3" lacks the first, and the four digits of "1 绪论 2023"
    // are read as a year-like part of the title rather than a page.
    const std::vector<Case> cases = {
        {"", false},
        {"   ", false},
        {"1 绪论TC  \"Introduction\"", true},
        {"TC\u3000x", true},
        {"TCP协议", false},
        {"tc x", false},
        {"见 \"Chapter", true},
        {"TOC \\o \"1-3\" \\t \"Chapter,1\"", true},
        {"\\t Chapter Title,1", true},
        // The English word in prose or a reference entry is no field code.
        {"see Chapter 3", false},
        {"[3] Peters M. Deep Contextualized Word Representations[C]//NAACL (North American Chapter of the ACL). 2018.",
         false},
        {"the chapter", false},
        {"Chapter", false},
        {"x \\l 2", true},
        {"x \\l\"2\"", true},
        {"x \\L 2", false},
        {"x \\lx", false},
        {"1 绪论1", true},
        {"1.1.1 研究背景1", true},
        {"第一章 绪论 12", true},
        {"  第一章 绪论 12  ", true},
        {"2.1 实验1", true},
        {"１ 绪论１２", true},
        {"\u3000\u00a0第一章 绪论 12", true},
        {"\u0661 绪论 12", true},
        {"1 绪论", false},
        {"第一编 总论 3", false},
        {"1 绪论 2023", false},
        {"1 2绪论3", false},
        {"绪论 3", false},
        // A placeholder in place of the page number: "X" straight after the title, or "×".
        {"1 PrefaceX", true},
        {"1.1 Drip Irrigation TechnologyX", true},
        {"2.3 灌溉技术XX", true},
        {"第一章 绪论×", true},
        {"3.2 Model X", false},
        {"4.1 ABX", false},
        {"1.2 Linux", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_toc_residue(c.text), c.expected) << c.text;
}

TEST(HeadingStyleLevel, ByIdOrByName) {
    StyleMap styles;
    // Registers a style with nothing but a name. With no parent style and no outline level set,
    // the levels expected below can come only from the id or the name.
    auto named = [&](const std::string& id, const std::string& name) {
        StyleRecord rec;
        rec.name = name;
        styles.set(id, rec);
    };
    // Ids and names are deliberately at odds in several entries. The id "2" belongs to an appendix
    // title and must not give level 2, and "10" is a character style's name that merely contains
    // 标题 1. Heading1 is named Title, which shows that the standard id is enough by itself.
    named("1", "heading 1");
    named("20", "heading 2");
    named("x3", " HEADING 3 ");
    named("a2", "标题 2");
    named("a3", "标题３");
    named("2", "附录标题2");
    named("21", "无编号标题2");
    named("10", "标题 1 字符");
    named("x0", "heading 0");
    named("Heading1", "Title");
    struct Case {
        Attr id;
        std::optional<int> level;
    };
    // An id such as HeadingN counts for one digit and with a capital H, so Heading9 gives 9 while
    // Heading10 and heading1 give nothing. An id missing from the map and an absent id both end in
    // an empty level, not an error.
    const std::vector<Case> cases = {
        {"Heading1", 1}, {"Heading9", 9}, {"Heading10", std::nullopt}, {"heading1", std::nullopt},
        {"1", 1},        {"20", 2},       {"x3", 3},                    {"a2", 2},
        {"a3", 3},       {"2", std::nullopt}, {"21", std::nullopt},     {"10", std::nullopt},
        {"x0", std::nullopt}, {"missing", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.value_or("(none)"));
        // Both functions must agree here because no style in this map inherits or sets an outline
        // level. The tests further down cover the cases where the chain and the outline matter.
        EXPECT_EQ(heading_style_level(c.id, &styles), c.level);
        EXPECT_EQ(named_heading_level(c.id, &styles), c.level);
    }
    // Without the style definitions only the standard id says anything.
    EXPECT_EQ(heading_style_level(Attr("Heading2"), nullptr), 2);
    // The same id gave level 2 above through its name "heading 2". Without the map there is no
    // name to read, and a number alone must not be taken for a level.
    EXPECT_EQ(heading_style_level(Attr("20"), nullptr), std::nullopt);
    EXPECT_EQ(heading_style_level(Attr("HeadingChapter"), nullptr), std::nullopt);
}

// The one reading of a paragraph's heading level, from a styles part and a body as Word saves them.
TEST(HeadingLevel, ByStyleChainAndOutlineLevel) {
    // Pastes its arguments into the XML without escaping, so ids and names must not contain markup
    // characters or quotes. The inner text goes after w:name and may hold w:basedOn and w:pPr
    // together.
    auto style = [](const std::string& type, const std::string& id, const std::string& name, const std::string& inner) {
        return "<w:style w:type=\"" + type + "\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" + inner +
               "</w:style>";
    };
    // Outline levels in WordprocessingML count from zero, so this value means heading level 1. The
    // value 9 used further down is body text, that is, no heading.
    const std::string outline0 = "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>";
    // Each style isolates one way to reach a level: by name, by an inherited name (af3 from 1), by
    // its own outline level (af4) or by an inherited one (af5). TOC overrides the level it would
    // inherit from heading 1 with 9. The styles c1 and c2 are based on each other, so a walk up
    // the chain has to notice the cycle in order to end.
    const auto styles_root = xml::parse(
        std::string("<w:styles ") + test::W_NS_DECL + ">" +
        style("paragraph", "a", "Normal", "") +
        style("paragraph", "1", "heading 1", "<w:basedOn w:val=\"a\"/>" + outline0) +
        // A school's chapter style, numbered by Word: "第1章" is no text of its paragraphs.
        style("paragraph", "af3", "论文章标题",
              "<w:basedOn w:val=\"1\"/><w:pPr><w:numPr><w:numId w:val=\"3\"/></w:numPr></w:pPr>") +
        style("paragraph", "af4", "一级标题", outline0) +
        style("paragraph", "af5", "一级标题居中", "<w:basedOn w:val=\"af4\"/>") +
        style("paragraph", "TOC", "TOC Heading", "<w:basedOn w:val=\"1\"/><w:pPr><w:outlineLvl w:val=\"9\"/></w:pPr>") +
        style("paragraph", "c1", "环甲", "<w:basedOn w:val=\"c2\"/>") +
        style("paragraph", "c2", "环乙", "<w:basedOn w:val=\"c1\"/>") +
        style("character", "10", "标题 1 字符", "<w:basedOn w:val=\"a0\"/>") + "</w:styles>");
    const StyleMap styles = style_map(*styles_root);
    struct Case {
        const char* what;
        std::string ppr;   // inside the paragraph's w:pPr
        std::string text;
        std::optional<int> level;
        // Kept beside the style level to show that the two readings are independent. "第3章 实验" in
        // the Normal style has no heading level by style, yet its text alone is detected as level
        // 1.
        std::optional<int> typed;  // detect_heading, asked apart
    };
    auto sid = [](const std::string& id) { return "<w:pStyle w:val=\"" + id + "\"/>"; };
    // The rows fix an order of precedence. A heading style by name keeps its level even when the
    // paragraph sets outline level 9. A style that has its level only from an outline gives way to
    // the paragraph's own value, so af4 with 9 becomes body text. Out-of-range values such as 12
    // are ignored.
    const std::vector<Case> cases = {
        {"heading 1 under Chinese Word's id", sid("1"), "绪论", 1, std::nullopt},
        {"a chapter style based on heading 1, numbered by Word",
         sid("af3") + "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr>", "绪论", 1, std::nullopt},
        {"a style with outline level 0", sid("af4"), "研究背景", 1, std::nullopt},
        {"a style based on one with outline level 0", sid("af5"), "研究背景", 1, std::nullopt},
        {"a paragraph's own outline level", "<w:outlineLvl w:val=\"1\"/>", "研究方法", 2, std::nullopt},
        {"its own body-text level over its style's", sid("af4") + "<w:outlineLvl w:val=\"9\"/>", "说明", std::nullopt,
         std::nullopt},
        {"a heading style keeps its level whatever the paragraph sets", sid("1") + "<w:outlineLvl w:val=\"9\"/>", "绪论",
         1, std::nullopt},
        {"a style based on heading 1 with body-text level", sid("TOC"), "目录", std::nullopt, std::nullopt},
        {"a typed chapter number in the body style", sid("a"), "第3章 实验", std::nullopt, 1},
        {"a basedOn cycle", sid("c1"), "循环", std::nullopt, std::nullopt},
        {"a character style's name", sid("10"), "标题", std::nullopt, std::nullopt},
        {"an outline level out of range", "<w:outlineLvl w:val=\"12\"/>", "正文", std::nullopt, std::nullopt},
    };
    // Each case becomes one paragraph of a single body, in table order. The loop below relies on
    // this to match a case with its record and its XML element by index.
    std::string body;
    for (const Case& c : cases) body += "<w:p><w:pPr>" + c.ppr + "</w:pPr><w:r><w:t>" + c.text + "</w:t></w:r></w:p>";
    const auto root = xml::parse(test::document_xml(body));
    const ParagraphRecords paras = paragraphs(*root, &styles);
    const auto elements = root->descendants(w("p"));
    // This has to be a fatal assertion: with fewer records than cases, the loop below would index
    // past the end of the vector.
    ASSERT_EQ(paras.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // The level is read twice, once from the extracted record and once from the raw w:p
        // element, so the two overloads cannot drift apart. A failure in just one of them points
        // to the extraction or to the direct XML reading.
        EXPECT_EQ(heading_level(paras[i], &styles), cases[i].level);
        EXPECT_EQ(heading_level(*elements[i], &styles), cases[i].level);
        EXPECT_EQ(detect_heading(paras[i].text).level, cases[i].typed);
    }
    // The style alone, without a paragraph's own level.
    EXPECT_EQ(heading_style_level(Attr("af5"), &styles), 1);
    // The cycle is also tried from its other member and without a paragraph, since a guard that
    // remembers just the starting style could behave differently from either end.
    EXPECT_EQ(heading_style_level(Attr("c2"), &styles), std::nullopt);
    // Chapters that Word numbers open the body at the first paragraph of level 1, told by a heading
    // style before an outline level alone, which cover and front-matter titles carry too.
    struct Front {
        const char* what;
        std::vector<std::pair<const char*, const char*>> paras;  // text, style id
        std::optional<std::size_t> first;
    };
    // In the second row both titles before 绪论 have outline level 0, but a paragraph in heading 1
    // exists, so it wins and the result is index 2. In the third row no heading style is present,
    // so outline levels decide: 摘要 is passed over as a structural title and index 1 opens the
    // body.
    const std::vector<Front> fronts = {
        {"a structural title passed over", {{"摘要", "af4"}, {"绪论", "af3"}, {"正文。", "a"}}, 1},
        {"a cover title with outline level 0 before heading 1",
         {{"博士研究生学位论文", "af4"}, {"声明", "af4"}, {"绪论", "1"}}, 2},
        {"outline levels alone", {{"摘要", "af4"}, {"研究背景", "af5"}, {"正文。", "a"}}, 1},
    };
    for (const Front& f : fronts) {
        SCOPED_TRACE(f.what);
        std::vector<ParagraphRecord> front(f.paras.size());
        for (std::size_t i = 0; i < front.size(); ++i) {
            front[i].text = f.paras[i].first;
            front[i].style = f.paras[i].second;
        }
        EXPECT_EQ(first_chapter(front, &styles), f.first);
    }
}

TEST(HeadingLevel, TheReadingEveryEngineComparesAt) {
    // A style's level, or the deeper level a typed number gives; a shallower number never lifts
    // a heading. Captions and structural titles have no style level.
    const auto styles_root = xml::parse(std::string("<w:styles ") + test::W_NS_DECL +
                                        "><w:style w:type=\"paragraph\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
                                        "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>"
                                        "<w:style w:type=\"paragraph\" w:styleId=\"3\"><w:name w:val=\"heading 3\"/></w:style>"
                                        "</w:styles>");
    const StyleMap styles = style_map(*styles_root);
    struct Case {
        const char* style;
        const char* text;
        bool caption;
        std::optional<int> level;
        bool sentence;
    };
    // The deeper of the two levels wins. Heading 1 with a typed 1.2 gives 2, and heading 3 with a
    // typed 2.1 stays at 3. In the Normal style the typed number decides alone. A caption or a
    // structural title such as 结论 loses its level even in heading 1, and a numbered sentence is
    // flagged so that its number is not read as a heading.
    const std::vector<Case> cases = {
        {"1", "绪论", false, 1, false},
        {"1", "1.2 研究现状", false, 2, false},
        {"3", "2.1 实验设计", false, 3, false},
        {"3", "1 绪论", false, 3, false},
        {"a", "第3章 实验", false, 1, false},
        {"a", "1.1.2 细节", false, 3, false},
        {"a", "1.本文认为这种方法是可行的，因此采用它。", false, std::nullopt, true},
        {"1", "图1 系统结构", true, std::nullopt, false},
        {"1", "结论", false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        ParagraphRecord p;
        p.text = c.text;
        p.style = c.style;
        const HeadingRead r = read_heading(p, c.text, &styles, c.caption);
        EXPECT_EQ(r.level, c.level) << c.text;
        EXPECT_EQ(r.numbered_sentence, c.sentence) << c.text;
    }
}

TEST(HeadingLevel, ATypedNumberDecidesWhereItContinuesTheOutline) {
    // Headings read in order: where a style's outline level is deeper than the heading's typed
    // number, a chapter's number decides, and a dotted one where its parent stands above it.
    const auto styles_root = xml::parse(
        std::string("<w:styles ") + test::W_NS_DECL +
        "><w:style w:type=\"paragraph\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"front\"><w:name w:val=\"前置标题\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"chap\"><w:name w:val=\"章标题\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"sec\"><w:name w:val=\"节标题\"/><w:pPr><w:outlineLvl w:val=\"2\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 2\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"3\"><w:name w:val=\"heading 3\"/></w:style>"
        "</w:styles>");
    const StyleMap styles = style_map(*styles_root);
    struct Case {
        const char* what;
        std::vector<std::tuple<const char*, const char*, std::optional<int>>> headings;  // style, text, level
    };
    // In the first case the style of 第一章 has outline level 1, which is level 2, but the typed
    // chapter number places it at 1. Then 1.1, at level 3 by style, moves to 2 because chapter 1
    // stands above it. In the third case 2.1 follows chapter 1, so its parent is not there and the
    // style's level 3 is kept.
    const std::vector<Case> cases = {
        {"chapters in a style of outline level 1 after front matter at level 0",
         {{"front", "摘要", std::nullopt},
          {"chap", "第一章 绪论", 1},
          {"sec", "1.1 研究背景", 2},
          {"sec", "1.2 研究现状", 2},
          {"chap", "第二章 方法", 1},
          {"sec", "2.1 实验设计", 2}}},
        {"one style for the front-matter titles and the chapters",
         {{"chap", "摘要", std::nullopt}, {"chap", "第一章 绪论", 1}, {"3", "1.1 研究背景", 2}, {"chap", "第二章 方法", 1}}},
        {"a dotted number that does not continue the outline is the student's own",
         {{"chap", "第一章 绪论", 1}, {"2", "1.1 背景", 2}, {"3", "1.2 研究内容", 2}, {"3", "2.1 实验设计", 3}}},
        {"a bare number and a numbered sentence lift nothing",
         {{"chap", "第一章 绪论", 1}, {"3", "1 背景", 3}, {"3", "1.本文认为这种方法是可行的，因此采用它。", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outline carries state from one heading to the next, so each case needs a fresh one
        // and its headings must be fed in document order. Sharing it would let a chapter of one
        // case act as the parent of a section in the next.
        HeadingOutline outline;
        for (const auto& [style, text, level] : c.headings) {
            ParagraphRecord p;
            p.text = text;
            p.style = style;
            const HeadingRead r = read_heading(p, text, &styles, false);
            // Headings without a level, such as 摘要, are not placed at all, so they leave the
            // outline untouched. The typed level goes in beside the combined one because place
            // needs both to decide whether the number may lift the heading.
            const std::optional<int> placed = r.level ? std::optional<int>(outline.place(*r.level, r.typed, text)) : std::nullopt;
            EXPECT_EQ(placed, level) << text;
        }
    }
}

TEST(HeadingLevel, AListThatNestsAHeadingStyleUnderOneOfItsLevelTellsIt) {
    auto style = [](const std::string& id, const std::string& name, const std::string& ppr) {
        return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/><w:pPr>" + ppr +
               "</w:pPr></w:style>";
    };
    // A negative ilvl leaves the element out altogether, as Word does for the first level of a
    // list. The first case below needs this form to show that a missing list level counts as 0.
    auto num = [](int ilvl, const std::string& id) {
        return "<w:numPr>" + (ilvl < 0 ? std::string() : "<w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/>") +
               "<w:numId w:val=\"" + id + "\"/></w:numPr>";
    };
    const std::string outline0 = "<w:outlineLvl w:val=\"0\"/>";
    struct Case {
        const char* what;
        std::string styles;
        std::vector<std::pair<const char*, std::optional<int>>> levels;  // style id, level
    };
    // Title and heading 1 share list 4 in the first case. Title is level 1 at list level 0, so
    // heading 1 at list level 1 becomes level 2 and heading 2 becomes 3, while heading 3 is in no
    // list and keeps 3. The shift needs a level 1 style above in the same list: with nothing
    // there, or with Title in list 5, heading 1 stays at 1. A numId of 0 means no numbering, so it
    // links nothing.
    const std::vector<Case> cases = {
        {"chapters in Title, sections in heading 1 and 2 of one list",
         style("a0", "Title", outline0 + num(-1, "4")) + style("1", "heading 1", outline0 + num(1, "4")) +
             style("2", "heading 2", num(2, "4")) + style("3", "heading 3", ""),
         {{"a0", 1}, {"1", 2}, {"2", 3}, {"3", 3}}},
        {"heading styles at their own list levels",
         style("1", "heading 1", num(0, "2")) + style("2", "heading 2", num(1, "2")) +
             style("3", "heading 3", num(2, "2")),
         {{"1", 1}, {"2", 2}, {"3", 3}}},
        {"heading 1 at list level 1 with nothing above it",
         style("1", "heading 1", num(1, "2")) + style("2", "heading 2", num(2, "2")),
         {{"1", 1}, {"2", 2}}},
        {"Title in another list", style("a0", "Title", outline0 + num(0, "5")) + style("1", "heading 1", num(1, "4")),
         {{"a0", 1}, {"1", 1}}},
        {"a list that numbers nothing", style("a0", "Title", outline0 + num(0, "0")) + style("1", "heading 1", num(1, "0")),
         {{"a0", 1}, {"1", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto root = xml::parse(std::string("<w:styles ") + test::W_NS_DECL + ">" + c.styles + "</w:styles>");
        const StyleMap styles = style_map(*root);
        for (const auto& [id, level] : c.levels) EXPECT_EQ(heading_style_level(Attr(id), &styles), level) << id;
    }
    // The body then opens at the first chapter in Title, not at its first section.
    const auto root = xml::parse(std::string("<w:styles ") + test::W_NS_DECL + ">" + cases[0].styles + "</w:styles>");
    const StyleMap styles = style_map(*root);
    std::vector<ParagraphRecord> paras(4);
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"摘 要", "a0"}, {"绪 论", "a0"}, {"研究背景与意义", "1"}, {"国内研究现状", "2"}};
    for (std::size_t i = 0; i < paras.size(); ++i) {
        paras[i].text = texts[i].first;
        paras[i].style = texts[i].second;
    }
    // Index 0 is a structural title despite its inner space, so the second Title paragraph opens
    // the body. Read by name alone, the first heading 1 paragraph at index 2 would have been
    // chosen, and the chapter title before it would be lost.
    EXPECT_EQ(first_chapter(paras, &styles), 1u);
    // A paragraph's own list level tells where it stands: a chapter moved into heading 1 keeps
    // list level 0 of its own.
    ParagraphRecord moved;
    moved.text = "绪 论";
    moved.style = "1";
    // Overrides the list level that the style brings along. The same style gives level 2 without
    // this line, because its own list level is 1.
    moved.list_ilvl = 0;
    EXPECT_EQ(heading_level(moved, &styles), 1);
    // The same paragraph in XML form, to hold the element overload to the same answer. Its numId
    // is 4, the list that the styles of the first case share.
    const auto p = xml::parse(std::string("<w:p ") + test::W_NS_DECL +
                              "><w:pPr><w:pStyle w:val=\"1\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"4\"/>"
                              "</w:numPr></w:pPr></w:p>");
    EXPECT_EQ(heading_level(*p, &styles), 1);
}

TEST(FirstChapter, TheLevelOneStyleOverBodyTextThenTypedNumber) {
    StyleMap styles;
    StyleRecord h1;
    h1.name = "heading 1";
    styles.set("1", h1);
    StyleRecord h2;
    h2.name = "heading 2";
    styles.set("2", h2);
    struct Case {
        const char* what;
        // An empty style id means that the paragraph has no style at all; the loop leaves the
        // optional unset for it.
        std::vector<std::pair<std::string, std::string>> paras;  // text, style id
        std::optional<std::size_t> first;
    };
    // A typed number opens the body only if it is not part of something else. Numbered lines of an
    // abstract are skipped up to its keywords line, whereas a full chapter form ends the abstract
    // at once. In the regulations row 第一章 appears at index 0 and again at index 4, and the later
    // one is the thesis. A first-level style beats a typed number only when body text stands under
    // it, so cover titles over form lines or an abstract are passed over.
    const std::vector<Case> cases = {
        {"a typed chapter number", {{"摘要", ""}, {"第一章 绪论", ""}, {"正文。", ""}}, 1},
        {"a numbered sentence is no chapter",
         {{"第1章 绪论。介绍本次研究的背景", ""}, {"第二章 方法", ""}}, 1},
        {"chapters numbered by Word: the first in heading 1 that is no structural title",
         {{"摘要", "1"}, {"", "1"}, {"绪论", "1"}, {"正文。", ""}}, 2},
        {"a numbered line after the reference list opens nothing",
         {{"摘要", ""}, {"研究背景", "1"}, {"参考文献", ""}, {"1 附录代码", ""}}, 1},
        {"neither", {{"摘要", ""}, {"正文。", ""}}, std::nullopt},
        {"the Chinese abstract's list typed with a full-width point",
         {{"摘要", ""}, {"1．研究了格式的检查", ""}, {"关键词：格式", ""}, {"第一章 绪论", ""}}, 3},
        {"a numbered list line of an abstract, up to its keywords",
         {{"Abstract", ""}, {"1. Because of formats", ""}, {"Key words: format", ""}, {"1 Introduction", ""}}, 3},
        {"a chapter's own form within an abstract", {{"摘要", ""}, {"第一章 绪论", ""}}, 1},
        {"a typed contents page, its reference line with the page number glued on",
         {{"目录", ""}, {"第一章 绪论1", ""}, {"参考文献9", ""}, {"第一章 绪论", ""}, {"参考文献", ""}}, 3},
        {"a reference section of level 2 ends nothing", {{"参考文献", "2"}, {"研究背景", "1"}}, 1},
        {"the school's regulations before the sample thesis",
         {{"第一章 总则", ""}, {"第一条 为规范学位论文，制定本规定", ""}, {"第二章 附则", ""},
          {"第九条 本规定自公布之日起施行", ""}, {"第一章 绪论", ""}, {"正文。", ""}}, 4},
        // A title in heading 1 over body text opens the body before a typed number does.
        {"a rules text's numbered heads before the sample's chapters in heading 1",
         {{"一、论文组成", ""}, {"论文由摘要、正文等部分组成。", ""}, {"二、打印要求", ""}, {"引 言", "1"},
          {"1.1 背景", "2"}, {"正文。", ""}}, 3},
        {"a cover title in heading 1 heads form lines, then a declaration",
         {{"本科毕业论文", "1"}, {"学生姓名：", ""}, {"原创性声明", ""}, {"本人郑重声明：论文是本人的工作。", ""},
          {"第一章 绪论", "1"}, {"正文。", ""}}, 4},
        {"a template's chapter whose sample text is a placeholder",
         {{"绪论", "1"}, {"引言", "2"}, {"学位论文……", ""}, {"正文文字格式", "1"}, {"论文正文是主体。", ""}}, 0},
        {"the thesis title in heading 1 over an abstract run on after its word",
         {{"论文的格式研究", "1"}, {"摘 要：本文研究格式。", ""}, {"第一章 绪论", "1"}, {"正文。", ""}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ParagraphRecord> paras(c.paras.size());
        for (std::size_t i = 0; i < paras.size(); ++i) {
            paras[i].text = c.paras[i].first;
            // Setting the style to an empty string instead would make it an id that no map
            // contains, which is a different state from having no style.
            if (!c.paras[i].second.empty()) paras[i].style.emplace(c.paras[i].second);
        }
        EXPECT_EQ(first_chapter(paras, &styles), c.first);
    }
    {
        // An outline level a paragraph sets itself (a template's note over its text) is no chapter
        // style: the typed number decides.
        std::vector<ParagraphRecord> paras(4);
        paras[0].text = "关于学位论文的说明";
        // Set on the paragraph itself, with no style behind it. The result below is index 2, so
        // this level alone does not make the note a chapter, even though it has body text under
        // it.
        paras[0].outline_lvl = 0;
        paras[1].text = "本模板供撰写学位论文使用。";
        paras[2].text = "第一章 绪论";
        paras[3].text = "正文。";
        EXPECT_EQ(first_chapter(paras, &styles), 2u);
    }
    {
        // A bound a caller found that is a lower heading gives way to the body's own.
        std::vector<ParagraphRecord> paras(2);
        paras[0].text = "参考文献";
        paras[0].style.emplace("2");
        paras[1].text = "研究背景";
        paras[1].style.emplace("1");
        // The third argument is a bound already found by the caller, here the 参考文献 paragraph at
        // index 0. With styles at hand it is seen to be a level 2 heading, so the search goes on
        // past it and reaches index 1. Likewise reference_heading accepts index 0 without styles
        // and finds nothing with them.
        EXPECT_EQ(first_chapter(paras, &styles, 0), 1u);
        EXPECT_EQ(reference_heading(paras), 0u);
        EXPECT_EQ(reference_heading(paras, &styles), std::nullopt);
    }
    {
        // A sentence of the body that opens with the word ends nothing.
        std::vector<ParagraphRecord> paras(3);
        paras[0].text = "参考文献的管理建议依托参考文献管理软件，例如Endnote或NoteExpress等。";
        paras[1].text = "参考文献著录规则较多，本节只列出常用的几种文献类型及其格式要求，其余见国家标准";
        paras[2].text = "参考文献";
        // The two sentences in front begin with the keyword, and is_reference_heading matches by
        // prefix, so that test alone would stop at index 0. The second sentence has no final full
        // stop, which shows that the search does not depend on one.
        EXPECT_EQ(reference_heading(paras), 2u);
        EXPECT_EQ(reference_heading(paras, &styles), 2u);
    }
    // Contents lines and table cells open nothing.
    std::vector<ParagraphRecord> paras(3);
    // Identical to the text at index 2, so the flag on the next line is the sole thing that tells
    // the contents entry from the chapter. The table cell likewise has the form of a numbered
    // heading and is excluded by its own flag. No style map is passed, so typed numbers must be
    // enough.
    paras[0].text = "第一章 绪论";
    paras[0].in_toc = true;
    paras[1].text = "1. 姓名";
    paras[1].in_table = true;
    paras[2].text = "第一章 绪论";
    EXPECT_EQ(first_chapter(paras, nullptr), 2u);
}

TEST(TitleKeywords, Tables) {
    // The sizes and the two end entries pin the keyword tables, so adding, removing or reordering
    // a keyword at the ends needs a matching change here.
    EXPECT_EQ(REFERENCE_KEYWORDS.size(), 7u);
    EXPECT_EQ(STRUCTURAL_KEYWORDS.size(), 19u);
    EXPECT_EQ(BODY_STYLE_NAMES.size(), 9u);
    EXPECT_EQ(STRUCTURAL_KEYWORDS.front(), "结论");
    EXPECT_EQ(STRUCTURAL_KEYWORDS.back(), "summary");
}

TEST(TitleKeywords, Cases) {
    enum Rule { REF, STRUCT, BODY };
    struct Case {
        Rule rule;
        std::string text;
        bool expected;
    };
    // Reference and structural words match as prefixes after case folding and removal of blanks.
    // This is why a whole sentence starting with "Reference" counts and 研究结论 does not. A chapter
    // number may precede the reference word, but a section number such as 7.1 or a year such as
    // 2019 may not. Body style names follow their own rule, in which "Normal Table" passes and
    // "Plain Text" fails.
    const std::vector<Case> cases = {
        {REF, "参 考 文 献", true},
        {REF, "References", true},
        {REF, "REFERENCES:", true},
        {REF, "Bibliography", true},
        {REF, "参考文献45", true},
        // The chapter number or 「主要」 a thesis writes before the word.
        {REF, "主要参考文献", true},
        {REF, "7 参考文献", true},
        {REF, "7．参考文献", true},
        {REF, "第七章 参考文献", true},
        {REF, "第7章参考文献", true},
        {REF, "7.1 参考文献的管理", false},
        {REF, "2019 参考文献", false},
        {REF, "第七章 结论", false},
        {REF, "Reference to earlier work shows that the method fails", true},
        {REF, "", false},
        {REF, " \u3000 ", false},
        {STRUCT, "结论与展望", true},
        {STRUCT, "目 录", true},
        {STRUCT, "致\u3000谢", true},
        {STRUCT, "Summary of results", true},
        {STRUCT, "ACKNOWLEDGEMENTS", true},
        {STRUCT, "研究结论", false},
        {STRUCT, "", false},
        {BODY, "Normal", true},
        {BODY, "Normal Table", true},
        {BODY, "Body Text Indent", true},
        {BODY, "BodyText2", true},
        {BODY, "正文首行缩进", true},
        {BODY, "Default Paragraph Font", true},
        {BODY, "Text\u00a0Body", true},
        {BODY, "Heading 1", false},
        {BODY, "Plain Text", false},
        {BODY, "", false},
    };
    for (const auto& c : cases) {
        bool got = c.rule == REF ? is_reference_heading(c.text)
                   : c.rule == STRUCT ? is_structural_title(c.text)
                                      : is_body_style_name(c.text);
        EXPECT_EQ(got, c.expected) << c.text;
    }
    // The keywords are normalised in the same way as the text, so a list may be written with
    // capitals and spaces: "Key Words" meets "KEYWORDS: a; b". An empty text never hits, not even
    // with an empty keyword, which would otherwise be a prefix of it.
    const std::vector<std::string> own = {"Key Words", "附 录"};
    EXPECT_TRUE(_kw_hit("KEYWORDS: a; b", own));
    EXPECT_TRUE(_kw_hit("附录A", own));
    EXPECT_FALSE(_kw_hit("the key words", own));
    EXPECT_FALSE(_kw_hit("", std::vector<std::string>{""}));
}

// A hand-typed contents page repeats the reference heading with its page number; both engines
// must pass over that line and find the real heading.
TEST(TitleKeywords, ReferenceContentsLines) {
    // A page number may be digits, roman numerals or a × placeholder, and leaders with no page
    // behind them are enough as well. "参考文献45" is also accepted by is_reference_heading, so a
    // search for the real heading has to ask this function too.
    const std::vector<std::string> contents = {
        "参考文献……45", "参考文献\t45", "参考文献45", "参 考 文 献7", "参考文献.......7", "参考文献 . . . . . . 50",
        "References ..... 123", "References ........ 12", "参考文献……iv", "参考文献……Ⅳ", "参考文献…………………………×",
        "参考文献（四号、宋体）………………×", "参考文献……", "BIBLIOGRAPHY----8", "7 参考文献……45", "第七章 参考文献 45"};
    for (const auto& line : contents) EXPECT_TRUE(is_reference_contents_line(line)) << line;
    // The near misses set the limits: four digits are no page number, a single full stop is no
    // leader, and a chapter number in front does not by itself make a contents line. A line with
    // leaders and a page but another title is not a reference line either.
    const std::vector<std::string> headings = {"参考文献", "References", "Bibliography", "参考文献（References）",
                                               "参考文献与注释", "参考文献综述", "参考文献1234", "参考文献.",
                                               "Referenced", "参考文献x", "第一章 绪论……1", "",
                                               "第七章 参考文献", "主要参考文献"};
    for (const auto& line : headings) EXPECT_FALSE(is_reference_contents_line(line)) << line;
}

// The keyword test looks at leading characters first; it must agree with case-mapping the whole
// text and dropping its spaces, whatever script the text starts in.
TEST(TitleKeywords, AgreeWithTheFullCaseFoldedForm) {
    const std::vector<std::string> keywords = {"参考文献", "References", "Key Words", "结论", "Ａbstract", ""};
    // The texts aim at places where a shortcut on leading characters could differ from full case
    // mapping: full-width and Greek look-alikes, letters whose lower case has another length,
    // blanks inside a word, control characters, and the bytes c1 b2, an invalid overlong encoding
    // of "r". Nothing is hard-coded about them, since the expected answer is computed for each
    // text in the loop.
    const std::vector<std::string> texts = {
        "参考文献", " 参 考\u3000文 献：", "参考", "参考资料", "References", "REFERENCES\t", "R e f e r e n c e s",
        "Reference", "In this chapter", "KEY WORDS: a; b", "Keyword", "结论与展望", "结 论", "结果", "Ｒeferences",
        "ａbstract", "ΑBSTRACT", "Σ references", "İ", "[1] 张三", "", "\u3000 ", "é参考文献", "参考文献Ⅰ",
        "abstract", "\x1f参考文献", std::string("\xc1\xb2") + "eferences", "结束语", "结 束", "REFS.", "Ref"};
    for (const auto& t : texts) {
        const std::string form = text::remove_spaces(text::lower(text::strip(t)));
        for (const auto& k : keywords) {
            const std::vector<std::string> one = {k};
            const std::string kf = text::remove_spaces(text::lower(text::strip(k)));
            // The reference definition of a hit. An empty keyword is a prefix of any text with
            // something left after its blanks are dropped, and a text with nothing left is
            // excluded first.
            const bool want = !form.empty() && text::starts_with(form, kf);
            EXPECT_EQ(_kw_hit(t, one), want) << t << " / " << k;
        }
        // With the empty form every text may begin with a keyword; without it, keywords that share
        // their first character are told apart by what follows.
        const std::vector<std::string> shared = {"结论", "结束语", "References", "Refs", "参考文献"};
        for (const auto& set : {keywords, shared}) {
            const bool any = std::any_of(set.begin(), set.end(), [&](const std::string& k) {
                return !form.empty() && text::starts_with(form, text::remove_spaces(text::lower(text::strip(k))));
            });
            EXPECT_EQ(_kw_hit(t, set), any) << t;
        }
    }
}

TEST(ClassifyStructuralTitle, Cases) {
    struct Case {
        std::string text;
        // Tells whether an English part has already been met. It changes the outcome for keyword
        // titles: the same "关键词：" is "keywords" before that point and "en_keywords" after it. The
        // abstract rows give the same kind with either value.
        bool seen_en;
        std::optional<std::string> expected;
    };
    const std::optional<std::string> none;
    // A title has to stand alone, apart from blanks, placeholder boxes and closing marks. "关键词："
    // is a title, but with the keywords behind it on the same line it is not. The Chinese appendix
    // word tolerates a short label or title, as in "附录一 调查问卷", and a longer one gives nothing.
    // 参考文献 has no kind here, since it has its own functions.
    const std::vector<Case> cases = {
        {"摘　要", false, "abstract"},
        {"摘要：", false, "abstract"},
        {"摘要（中文）", false, "abstract"},
        {"摘要内容与研究意义的说明文字", false, none},
        // other spellings of the abstract titles
        {"中文摘要", false, "abstract"},
        {"中文摘要：", true, "abstract"},
        {"中文摘要与研究意义的说明", false, none},
        {"摘□□要", false, "abstract"},
        {"摘\u3000\u3000要", false, "abstract"},
        {"摘 ＿ 要", false, "abstract"},
        {"致□□谢", false, "ack"},
        {"□□", false, none},
        {"abstract", false, "en_abstract"},
        {"AbStRaCt:", false, "en_abstract"},
        {"A B S T R A C T", false, "en_abstract"},
        {"Key words:", false, "keywords"},
        {"关键词：", false, "keywords"},
        {"Key words:", true, "en_keywords"},
        {"关键词：", true, "en_keywords"},
        {"关键词：机器学习；深度学习", false, none},
        {"ABSTRACT", false, "en_abstract"},
        {"英文摘要", false, "en_abstract"},
        {"Abstract.", true, "en_abstract"},
        {"致　谢", false, "ack"},
        {"Acknowledgements", false, "ack"},
        {"Acknowledgment", false, "ack"},
        {"Acknowledgement", false, none},
        {"附录", false, "appendix"},
        {"Appendices", false, "appendix"},
        {"附录A", false, "appendix"},
        {"附录一 调查问卷", false, "appendix"},
        {"附录A 实验数据与代码清单", false, none},
        {"Appendix A", false, none},
        {"参考文献", false, none},
        {"：；", false, none},
        {"", false, none},
        // What opens the text before the title's first letter: blanks, marks, placeholders.
        {"，□ 摘　要。", false, "abstract"},
        {"\u3000＿_致谢", false, "ack"},
        {"\u212Aeywords", false, "keywords"},  // the Kelvin sign lower-cases to "k"
        {"、摘要", false, none},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_structural_title(c.text, c.seen_en), c.expected) << c.text;
}

TEST(NormalizeHeadingStyles, Cases) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Only string entries inside an object are rewritten: "1": "Heading1" becomes {"styleId":
    // "Heading1"}. Entries that are already objects, null or numbers stay as they are, and so does
    // a headingStyles or a whole document of another type. The row with "2" before "1" shows that
    // the order of keys survives.
    const std::vector<Case> cases = {
        {R"({"source": "t", "headingStyles": {"1": "Heading1", "2": {"styleId": "H2", "name": "标题 2"}, "3": null, "4": 7}, "body": null})",
         R"({"source": "t", "headingStyles": {"1": {"styleId": "Heading1"}, "2": {"styleId": "H2", "name": "标题 2"}, "3": null, "4": 7}, "body": null})"},
        {R"({"headingStyles": {"2": "B", "1": "A"}})", R"({"headingStyles": {"2": {"styleId": "B"}, "1": {"styleId": "A"}}})"},
        {R"({"headingStyles": {"1": {"styleId": "A"}}})", R"({"headingStyles": {"1": {"styleId": "A"}}})"},
        {R"({"headingStyles": {}})", R"({"headingStyles": {}})"},
        {R"({"source": "t"})", R"({"source": "t"})"},
        {R"({"headingStyles": ["Heading1"]})", R"({"headingStyles": ["Heading1"]})"},
        {R"({"headingStyles": "Heading1"})", R"({"headingStyles": "Heading1"})"},
        {R"(["Heading1"])", R"(["Heading1"])"},
        {"null", "null"},
        {"3", "3"},
    };
    for (const auto& c : cases) {
        Json p = json::parse(c.in);
        Json& back = normalize_heading_styles(p);
        // Compares addresses, not contents: the function edits its argument in place and returns a
        // reference to it. Returning a changed copy would fail here even with the right contents.
        EXPECT_EQ(&back, &p);
        // Comparing the dumped text rather than the values makes key order and the untouched
        // members part of the check. The expected strings therefore have to follow the dump's
        // one-line spacing, with a blank after each comma and colon.
        EXPECT_EQ(json::dump(p, -1), c.out) << c.in;
    }
}

// Hostile texts end in a result, never an exception or a runaway match.
TEST(TextRules, NeverThrow) {
    // The byte strings with an explicit length are needed because a plain literal would end at its
    // first NUL. A length of 5 takes the three bytes of 第, the NUL and one byte of 章, so this text
    // also ends in a cut-off character. The long repetitions target patterns that could backtrack
    // or recurse once for each character.
    const std::vector<std::string> texts = {
        std::string("\xff\xfe\x80", 3),
        std::string("第\0章", 5),
        "\xe7\xac",  // a cut-off character
        repeat("1", 100000),
        repeat("1.", 50000),
        repeat("第一", 20000) + "章",
        repeat("（", 10000) + repeat("第一章", 1000) + repeat("）", 10000),
        "1 " + repeat("1 ", 30000) + "x",
        repeat(" ", 100000) + "1 绪论1",
        repeat("一、", 30000),
        "TC" + repeat("\u3000", 1000),
        repeat("\\l", 10000),
        repeat("摘要", 10000),
        repeat("\u00a0", 10000),
    };
    for (const auto& t : texts) {
        // The results are ignored, as only the absence of an exception counts here. A runaway
        // match would not fail this assertion but show up as a hang or a crash, and then the 40
        // bytes of text in the message would not be printed.
        EXPECT_NO_THROW({
            detect_heading(t);
            _looks_like_body_despite_heading_style(t);
            is_toc_residue(t);
            is_reference_heading(t);
            is_structural_title(t);
            is_body_style_name(t);
            classify_structural_title(t, true);
            _toc_line_re().match(t);
        }) << t.substr(0, 40);
    }
    // After the survival check, three long inputs are tested for the right answer. A run of digits
    // is no number, and a chapter wrapped in parentheses does not start the line. The 5000
    // parenthesised mentions of 第二章 are each skipped, so the leading chapter still gives level 1.
    EXPECT_FALSE(detect_heading(repeat("1", 100000)).level.has_value());
    EXPECT_EQ(detect_heading(repeat("（", 5000) + "第一章" + repeat("）", 5000)).level, std::nullopt);
    EXPECT_EQ(detect_heading("第一章 " + repeat("（第二章）", 5000)).level, std::optional<int>(1));
}
