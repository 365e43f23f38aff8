// Paragraph queries: style id, text, pictures, body order, heading and contents styles, sizes.
#include "tests/headings_fix/helpers.hpp"
#include "vlm_app/core/headings_fix/fix.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using test::hfix::para;
using test::hfix::styles;

// Fragments are parsed on their own, so the prefixes v and mc must be declared on the root for
// elements that use them to be accepted.
const char* const VML_NS = "xmlns:v=\"urn:schemas-microsoft-com:vml\"";
const char* const MC_NS = "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// Wraps the inner markup in a paragraph that declares the extra prefixes. The caller owns the
// tree, and children taken from it are valid only as long as it is.
std::unique_ptr<xml::Element> para_ns(const std::string& inner) {
    return xml::parse(std::string("<w:p ") + test::W_NS_DECL + " " + VML_NS + " " + MC_NS + ">" + inner + "</w:p>");
}

// Separates a paragraph with no style from one whose style id is written but empty: the first
// gives no value, the second an empty string.
TEST(ParagraphQueries, StyleIdAsWritten) {
    EXPECT_EQ(_cur_style_id(*para("<w:r><w:t>x</w:t></w:r>")), std::nullopt);
    EXPECT_EQ(_cur_style_id(*para("<w:pPr><w:jc w:val=\"center\"/></w:pPr>")), std::nullopt);
    // A pStyle without its val attribute counts as no style at all.
    EXPECT_EQ(_cur_style_id(*para("<w:pPr><w:pStyle/></w:pPr>")), std::nullopt);
    EXPECT_EQ(_cur_style_id(*para("<w:pPr><w:pStyle w:val=\"\"/></w:pPr>")), "");
    EXPECT_EQ(_cur_style_id(*para("<w:pPr><w:pStyle w:val=\"a1\"/></w:pPr>")), "a1");
    // Only the paragraph's own properties count, not a nested paragraph's.
    EXPECT_EQ(_cur_style_id(*para("<w:r><w:pPr><w:pStyle w:val=\"x\"/></w:pPr></w:r>")), std::nullopt);
}

// Text elements are joined at whatever depth they lie, with nothing put in for tabs or breaks and
// no trimming. Deleted text and field instructions use other elements and stay out. Here 第一, 段 and
// the link text with its two spaces are joined, and the empty element adds nothing.
TEST(ParagraphQueries, TextJoinsEveryTextElement) {
    auto p = para(
        "<w:r><w:t>第一</w:t><w:tab/><w:br/><w:t>段</w:t></w:r>"
        "<w:hyperlink><w:r><w:t> 链接 </w:t></w:r></w:hyperlink>"
        "<w:del><w:r><w:delText>删除</w:delText></w:r></w:del>"
        "<w:r><w:instrText>PAGEREF _Toc1</w:instrText></w:r><w:r><w:t/></w:r>");
    EXPECT_EQ(_text_of(*p), "第一段 链接 ");
    // A text box in both forms adds its text once for each.
    auto box = para_ns(
        "<w:r><mc:AlternateContent><mc:Choice><w:drawing><w:txbxContent><w:p><w:r><w:t>框</w:t></w:r></w:p>"
        "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape><w:txbxContent><w:p><w:r>"
        "<w:t>框</w:t></w:r></w:p></w:txbxContent></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>");
    // Choice and Fallback are both walked although a program shows one of them, so code comparing
    // text or length must expect the doubled form.
    EXPECT_EQ(_text_of(*box), "框框");
}

// The run check and the paragraph check differ: an embedded object makes its paragraph count as
// holding a picture, but not its run. Code that needs to know about objects has to ask about the
// paragraph.
TEST(ParagraphQueries, PicturesInRunsAndParagraphs) {
    // The drawing lies inside AlternateContent, so a look at the run's direct children would miss
    // it.
    auto wrapped = para_ns("<w:r><mc:AlternateContent><mc:Choice><w:drawing/></mc:Choice></mc:AlternateContent></w:r>");
    EXPECT_TRUE(_run_has_image(*wrapped->child(0)));
    EXPECT_TRUE(_has_image(wrapped.get()));
    auto object = para_ns("<w:r><w:object><v:shape><v:imagedata/></v:shape></w:object></w:r>");
    EXPECT_FALSE(_run_has_image(*object->child(0)));
    EXPECT_TRUE(_has_image(object.get()));
    auto shape_only = para_ns("<w:r><w:object><v:shape/></w:object></w:r>");
    EXPECT_TRUE(_has_image(shape_only.get()));
    // Text in the same run does not stop it from counting as a picture run.
    auto pict = para("<w:r><w:t>x</w:t><w:pict/></w:r>");
    EXPECT_TRUE(_run_has_image(*pict->child(0)));
    // The words here match element names but are plain text, so a search through the serialised
    // markup would go wrong.
    auto plain = para("<w:r><w:t>shape imagedata</w:t></w:r>");
    EXPECT_FALSE(_run_has_image(*plain->child(0)));
    EXPECT_FALSE(_has_image(plain.get()));
    EXPECT_FALSE(_has_image(nullptr));
}

// Covers two walks over the same children: one gives just the kind, the other also marks which
// entries are objects.
TEST(ParagraphQueries, BodyFlowListsTheBodysChildren) {
    auto root = xml::parse(test::document_xml(
        "<w:p/><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:sdt><w:sdtContent><w:p/></w:sdtContent></w:sdt>"
        "<w:bookmarkStart/><w:p/><w:sectPr/>"));
    std::vector<FlowKind> kinds;
    for (const auto& e : _body_flow(*root)) kinds.push_back(e.kind);
    using enum FlowKind;
    // Six direct children give six entries. The paragraphs in the table cell and in the content
    // control are not listed, and the control itself is other, as are the bookmark and the section
    // properties.
    EXPECT_EQ(kinds, (std::vector<FlowKind>{p, tbl, other, other, p, other}));
    auto flow = _body_flow(*root);
    // The closing section properties are part of the flow, so callers that want paragraphs must
    // filter by kind.
    EXPECT_EQ(flow.back().el->tag, docxutils::w("sectPr"));
    // A document without a body gives an empty list and no error.
    EXPECT_TRUE(_body_flow(*test::hfix::elem("document", "")).empty());
    // Objects are the tables and the paragraphs holding a picture, at any depth; nothing else.
    auto pics = xml::parse(test::document_xml(
        "<w:p><w:r><w:drawing/></w:r></w:p><w:p><w:r><w:t>图1</w:t></w:r></w:p><w:tbl/>"
        "<w:sdt><w:sdtContent><w:p><w:r><w:drawing/></w:r></w:p></w:sdtContent></w:sdt>"));
    std::vector<bool> objects;
    for (const auto& e : _object_flow(*pics)) objects.push_back(e.object);
    // The picture paragraph and the table are objects, the caption is not. The content control is
    // not one either, although a picture lies inside it, because it is neither a paragraph nor a
    // table.
    EXPECT_EQ(objects, (std::vector<bool>{true, false, true, false}));
    for (const auto& e : _body_flow(*pics)) EXPECT_FALSE(e.object);
}

// Runs one table of style ids through the heading and the contents checks, the latter with and
// without the template's heading ids, to show which source of evidence wins.
TEST(ParagraphQueries, HeadingAndContentsStyles) {
    auto m = styles({{"Heading4", "heading 4"},
                     {"a5", "图标题"},
                     {"TOCHeading", "TOC Heading"},
                     {"toc1", "toc 1"},
                     {"t2", "toc-2"},
                     {"t3", "toc1"},
                     {"mulu", "目录 1"},
                     {"toc_en", "Table Of Contents"},
                     {"Body", "正文"},
                     {"NoName", std::nullopt}});
    // The id toc1 is named as a heading here although its style name is that of a contents level,
    // which sets the two sources against each other.
    std::vector<std::string> heading_sids{"toc1"};
    struct Case {
        std::optional<std::string> sid;
        bool heading;       // with heading_sids
        bool toc;           // with heading_sids
        bool toc_no_sids;   // without them
    };
    // Heading2 and Heading5 are not in the map and are known by id alone; a5 is known by its name.
    // For toc1 the listed heading id wins, so it is a contents style only without the list.
    // TOCHeading answers yes to both questions, so the order in which callers ask matters.
    // Contents names match with a space, a hyphen or nothing before the number.
    const std::vector<Case> cases = {
        {std::nullopt, false, false, false}, {"", false, false, false},
        {"Heading2", true, false, false},    {"Heading4", true, false, false},
        {"Heading5", true, false, false},    {"a5", true, false, false},
        {"TOCHeading", true, true, true},    {"toc1", true, false, true},
        {"t2", false, true, true},           {"t3", false, true, true},
        {"mulu", false, true, true},         {"toc_en", false, true, true},
        {"Body", false, false, false},       {"NoName", false, false, false},
    };
    for (const auto& c : cases) {
        std::string ppr = c.sid ? "<w:pPr><w:pStyle w:val=\"" + *c.sid + "\"/></w:pPr>" : "";
        // The text reads like a chapter title in each case, so a false result shows that text
        // alone does not make a heading.
        auto p = para(ppr + "<w:r><w:t>第一章 绪论</w:t></w:r>");
        std::string label = c.sid.value_or("<none>");
        EXPECT_EQ(_is_heading_para(*p, &m, heading_sids), c.heading) << label;
        EXPECT_EQ(_is_toc_style(c.sid, &m, heading_sids), c.toc) << label;
        EXPECT_EQ(_is_toc_style(c.sid, &m), c.toc_no_sids) << label;
    }
    // Without a styles map only the built-in ids and the template's ids count.
    EXPECT_TRUE(_is_heading_para(*para("<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>"), nullptr));
    EXPECT_TRUE(_is_heading_para(*para("<w:pPr><w:pStyle w:val=\"x9\"/></w:pPr>"), nullptr,
                                 std::vector<std::string>{"x9"}));
    EXPECT_TRUE(_is_toc_style("toc 1", nullptr));  // by its id, as the check reads it
    // The template's list also outranks a match by id, not just one by name.
    EXPECT_FALSE(_is_toc_style("toc 1", nullptr, std::vector<std::string>{"toc 1"}));
}

TEST(BodyRegionSizes, ASentenceShowsTheSizeOfItsOwnTextNotOfAnObjectBeforeIt) {
    // Sentences that open with an embedded object of its own size, and one plain line at 五号:
    // the body shows 小四, as the check reads it (ParagraphRecord::rpr).
    const std::string object = "<w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr><w:object><v:shape/></w:object></w:r>";
    // The size applies to the text run alone; whatever is passed as lead comes first and keeps its
    // own size.
    auto sentence = [](const std::string& lead, const std::string& text, int sz) {
        return "<w:p>" + lead + "<w:r><w:rPr><w:sz w:val=\"" + std::to_string(sz) + "\"/></w:rPr><w:t>" + text +
               "</w:t></w:r></w:p>";
    };
    // Six paragraphs result: the title at index 0, three sentences with a leading object at 1 to
    // 3, the short line at 4 and the references title at 5. The indices checked below depend on
    // this order.
    std::string body = sentence("", "第一章 绪论", 32);
    for (const char* t : {"由上式可知，模型的误差随样本数量的增加而减小。", "代入上式后得到系统的传递函数和稳定条件。",
                          "其中各个参数的含义见下文的说明与推导过程。"})
        body += sentence(object, t, 24);
    body += sentence("", "短行。", 21) + sentence("", "参考文献", 32);
    auto root = xml::parse(test::document_xml(body, VML_NS));
    test::hfix::ModifyGuard g(false);
    std::vector<ChangeRecord> changes;
    std::ostringstream err;
    const BodyRegion r = _body_region(*root, _fix_setup(nullptr), nullptr, {}, changes, err);
    ASSERT_EQ(r.text_sz.size(), 6u);
    // The first run of this sentence is the object at 21, yet the size reported is the 24 of its
    // words.
    EXPECT_EQ(r.text_sz[1], std::optional<long long>(24));
    EXPECT_EQ(r.text_sz[4], std::optional<long long>(21));
    // Three sentences at 24 stand against one line at 21. If the objects' sizes were taken, four
    // paragraphs would show 21 and the body size would come out wrong.
    EXPECT_EQ(r.body_sz, std::optional<long long>(24));
}

// Checks two questions on each paragraph: whether it holds a contents field, and whether it is a
// contents paragraph, which style or text can also decide.
TEST(ParagraphQueries, ContentsParagraphs) {
    auto m = styles({{"Body", "正文"}, {"toc2", "toc 2"}});
    struct Case {
        std::string inner;
        bool field;
        bool toc;
    };
    // The first two cases differ in the page number at the end: 研究思路3 reads as a contents line,
    // 研究思路 does not, and surrounding spaces do not matter. The toc2 case is decided by its style
    // name. An instruction counts when its field is TOC in either letter case; PAGEREF and REF do
    // not count although their bookmark names contain the letters. An instruction held in the
    // attribute of fldSimple is not counted.
    const std::vector<Case> cases = {
        {"<w:pPr><w:pStyle w:val=\"Body\"/></w:pPr><w:r><w:t>　1.2.1 研究思路3 </w:t></w:r>", false, true},
        {"<w:pPr><w:pStyle w:val=\"Body\"/></w:pPr><w:r><w:t>1.2.1 研究思路</w:t></w:r>", false, false},
        {"<w:r><w:t>第一章 绪论</w:t></w:r>", false, false},
        {"<w:pPr><w:pStyle w:val=\"toc2\"/></w:pPr><w:r><w:t>绪论</w:t></w:r>", false, true},
        // Only the contents field counts: not a link or a reference whose words hold the letters.
        {"<w:r><w:instrText> HYPERLINK \"http://x.org/Stock\" </w:instrText></w:r><w:r><w:t>x</w:t></w:r>", false, false},
        {"<w:r><w:t>见</w:t></w:r><w:r><w:instrText> REF _Toc123456 \\h </w:instrText></w:r><w:r><w:t>3.1节</w:t></w:r>",
         false, false},
        {"<w:r><w:instrText> PAGEREF _Toc123456 \\h </w:instrText></w:r><w:r><w:t>12</w:t></w:r>", false, false},
        {"<w:r><w:instrText> TOC \\o \"1-3\" </w:instrText></w:r>", true, true},
        {"<w:r><w:instrText>toc \\h</w:instrText></w:r>", true, true},
        {"<w:fldSimple w:instr=\"TOC \\o\"><w:r><w:t>引言</w:t></w:r></w:fldSimple>", false, false},
    };
    for (const auto& c : cases) {
        auto p = para(c.inner);
        EXPECT_EQ(_para_has_toc_field(*p), c.field) << c.inner;
        EXPECT_EQ(_is_toc_para(*p, &m), c.toc) << c.inner;
    }
}

}  // namespace
}  // namespace vlm::headings_fix
