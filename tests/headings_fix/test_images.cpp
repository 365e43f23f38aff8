// Text width, floating pictures made inline, oversized pictures shrunk, picture paragraphs
// normalised, and the image pass with its records.
#include "tests/headings_fix/helpers.hpp"
#include "tests/headings_fix/images_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using docxutils::AR;
using docxutils::PICR;
using docxutils::w;
using docxutils::WPR;
using test::hfix::A4_SECT;
using test::hfix::anchor_drawing;
using test::hfix::drawing_doc;
using test::hfix::inline_drawing;
using test::hfix::J;

std::string R(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
// The first argument is a whole w:pPr element or empty text. It goes before the runs because w:pPr
// has to be the first child of w:p.
std::string PIC_P(const std::string& ppr, const std::string& runs) { return "<w:p>" + ppr + runs + "</w:p>"; }

// A missing tag fails at at(0) instead of giving a null pointer. The pointer returned belongs to
// the tree, so the tree has to outlive it.
xml::Element* first(const xml::Element& root, const std::string& tag) { return root.iter(tag).at(0); }

std::vector<std::string> child_locals(const xml::Element& e) {
    std::vector<std::string> out;
    for (const auto& c : e.children()) out.emplace_back(xml::split_name(c->tag).second);
    return out;
}

TEST(TextAreaWidth, FromTemplateAndSections) {
    const std::string A4_NO_MAR = "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
    struct Case {
        const char* what;
        std::string body;
        Json profile;
        // In EMU. A twip is 635 EMU and a centimetre 360000, so a template margin of 3.17 cm takes
        // 1141200 and one of 2.5 cm takes 900000.
        long long want;
    };
    // Without a page width the answer is 5277600, which differs from the 5274310 of A4 with 1800
    // margins, so the cases can tell the fallback from a computed width. When nothing positive
    // remains, as in 11906 - 12000 = -94, the answer is half the fallback, 2638800. A margin of 0
    // is passed over in the template but counts in the document. One edge stated in the comment's
    // page, even the top one, switches off the template's own left and right.
    const std::vector<Case> cases = {
        {"no section", "<w:p/>", J(R"({"spec": {"page": {"left_cm": 2, "right_cm": 2}}})"), 5277600},
        {"section without page width", "<w:sectPr><w:pgMar w:left=\"100\" w:right=\"100\"/></w:sectPr>", nullptr,
         5277600},
        {"A4 with margins of 1800", A4_SECT, nullptr, (11906 - 1800 - 1800) * 635},
        {"template margins win", A4_SECT, J(R"({"spec": {"page": {"left_cm": 3.17, "right_cm": 3.17}}})"),
         11906 * 635 - 2 * 1141200},
        {"template margin 0 leaves the document's", A4_SECT, J(R"({"spec": {"page": {"left_cm": 0, "right_cm": 2.5}}})"),
         11906 * 635 - 1800 * 635 - 900000},
        {"template margin given as text", A4_SECT, J(R"({"spec": {"page": {"left_cm": "2.5"}}})"),
         11906 * 635 - 900000 - 1800 * 635},
        // The margin stage passes such a value over and writes none: the document's stays.
        {"template margin that is no number", A4_SECT, J(R"({"spec": {"page": {"left_cm": "三厘米", "right_cm": 2.5}}})"),
         11906 * 635 - 1800 * 635 - 900000},
        // Without a comment's margins the margin stage writes the template's own.
        {"template's own margins", A4_SECT, J(R"({"page": {"left": "1701", "right": 1701.4, "top": "x"}})"),
         (11906 - 1701 - 1701) * 635},
        {"a comment's margin wins over the template's own", A4_SECT,
         J(R"({"spec": {"page": {"top_cm": 2}}, "page": {"left": "1701", "right": "1701"}})"), (11906 - 3600) * 635},
        {"missing margins count 1800", A4_NO_MAR, nullptr, (11906 - 3600) * 635},
        {"margins wider than the page", "<w:sectPr><w:pgSz w:w=\"11906\"/><w:pgMar w:left=\"6000\" w:right=\"6000\"/></w:sectPr>",
         nullptr, 5277600 / 2},
        {"page width 0", "<w:sectPr><w:pgSz w:w=\"0\"/></w:sectPr>", nullptr, 5277600 / 2},
        {"cover section closed in a paragraph comes first",
         "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"16838\"/></w:sectPr></w:pPr></w:p>" + A4_SECT, nullptr,
         (16838 - 3600) * 635},
        {"width from one section, margins from the next",
         "<w:p><w:pPr>" + A4_NO_MAR + "</w:pPr></w:p><w:sectPr><w:pgSz w:w=\"16838\"/><w:pgMar w:left=\"1000\" "
         "w:right=\"0\"/></w:sectPr>",
         nullptr, (11906 - 1000) * 635},
        {"old values of a tracked section change do not count",
         "<w:sectPr><w:pgMar w:left=\"1800\" w:right=\"1800\"/><w:sectPrChange w:id=\"1\" w:author=\"x\">"
         "<w:sectPr><w:pgSz w:w=\"16838\"/></w:sectPr></w:sectPrChange></w:sectPr>",
         nullptr, 5277600},
    };
    for (const auto& c : cases) EXPECT_EQ(_text_area_width_emu(*drawing_doc(c.body), c.profile), c.want) << c.what;
}

// A page width or margin that is present but not a whole number raises an error, unlike a missing
// one, which falls back to a default. Taking 2cm for a missing margin would quietly give a width
// based on 1800.
TEST(TextAreaWidth, UnreadableValuesAreErrors) {
    EXPECT_THROW(_text_area_width_emu(*drawing_doc("<w:sectPr><w:pgSz w:w=\"11906.5\"/></w:sectPr>")), Error);
    EXPECT_THROW(_text_area_width_emu(*drawing_doc("<w:sectPr><w:pgSz w:w=\"11906\"/><w:pgMar w:left=\"2cm\"/></w:sectPr>")),
                 Error);
}

TEST(DrawingGeometry, AnchorBecomesInline) {
    auto root = drawing_doc(PIC_P("", R(anchor_drawing("100", "50"))));
    xml::Element* d = first(*root, w("drawing"));
    ASSERT_TRUE(_convert_anchor_to_inline(*d));
    ASSERT_EQ(d->size(), 1u);
    const xml::Element* inl = d->child(0);
    EXPECT_EQ(inl->tag, WPR + "inline");
    // wp:inline takes its children in a fixed order, and the list is compared whole, so a
    // positioning or wrapping child left over from the anchor would fail here.
    EXPECT_EQ(child_locals(*inl),
              (std::vector<std::string>{"extent", "effectExtent", "docPr", "cNvGraphicFramePr", "graphic"}));
    std::vector<std::pair<std::string, std::string>> attrs;
    for (const auto& a : inl->attrib) attrs.emplace_back(std::string(a.first), a.second);
    EXPECT_EQ(attrs, (std::vector<std::pair<std::string, std::string>>{
                               {"distT", "0"}, {"distB", "0"}, {"distL", "0"}, {"distR", "0"}}));
    EXPECT_FALSE(_convert_anchor_to_inline(*d));  // already inline
    EXPECT_EQ(d->size(), 1u);
}

TEST(DrawingGeometry, OversizedDrawingShrinks) {
    auto root = drawing_doc(PIC_P("", R(inline_drawing("2000", "1001"))));
    xml::Element* d = first(*root, w("drawing"));
    // This pointer is taken before the shrink and read after it, so the function has to edit the
    // extent in place; a replaced element would leave it dangling.
    xml::Element* ext = first(*root, WPR + "extent");
    EXPECT_FALSE(_scale_oversized_drawing(*d, 2000));  // exactly the width
    ASSERT_TRUE(_scale_oversized_drawing(*d, 1000));
    EXPECT_EQ(ext->get("cx"), "1000");
    EXPECT_EQ(ext->get("cy"), "500");  // half of 1001, truncated
    // The size is stored twice, on the drawing's extent and in the picture's own transform; both
    // have to change together or the picture no longer fits its frame.
    const xml::Element* pic_ext = first(*root, PICR + "spPr")->find(AR + "xfrm")->find(AR + "ext");
    EXPECT_EQ(pic_ext->get("cx"), "1000");
    EXPECT_EQ(pic_ext->get("cy"), "500");

    // Far over the limit at 9000000, yet without a height there is no second side to scale, and
    // the answer is false.
    auto no_cy = drawing_doc(PIC_P("", R("<w:drawing><wp:inline><wp:extent cx=\"9000000\"/></wp:inline></w:drawing>")));
    EXPECT_FALSE(_scale_oversized_drawing(*first(*no_cy, w("drawing")), 1000));
    auto zero = drawing_doc(PIC_P("", R(inline_drawing("0", "10"))));
    EXPECT_FALSE(_scale_oversized_drawing(*first(*zero, w("drawing")), 1000));
    auto bare = drawing_doc(PIC_P("", R("<w:drawing/>")));
    EXPECT_FALSE(_scale_oversized_drawing(*first(*bare, w("drawing")), 1000));
    // A size that is written but is not a whole number raises an error, unlike a missing one.
    auto dec = drawing_doc(PIC_P("", R(inline_drawing("9000000.5", "10"))));
    EXPECT_THROW(_scale_oversized_drawing(*first(*dec, w("drawing")), 1000), Error);
}

TEST(ImagePass, FloatingWidePictureBecomesInlineAtTextWidth) {
    auto root = drawing_doc(PIC_P("<w:pPr><w:spacing w:line=\"400\" w:lineRule=\"exact\"/><w:ind w:firstLine=\"480\"/></w:pPr>",
                                  R(anchor_drawing("10548620", "3000001"))) +
                            A4_SECT);
    // No margins are passed in, so the text width comes from the section: (11906 - 1800 - 1800) *
    // 635 = 5274310 EMU. The picture is exactly twice as wide, which halves the height too:
    // 3000001 becomes 1500000.
    auto r = _normalize_images(*root);
    ASSERT_EQ(r.size(), 1u);
    const ChangeRecord& rec = r[0];
    EXPECT_EQ(rec.kind, "image");
    EXPECT_EQ(rec.text, "（图片段落）");
    EXPECT_EQ(rec.old, "原始图片格式");
    EXPECT_EQ(rec.new_, "浮动→内嵌 / 超宽缩放 / 段落格式归一化");
    EXPECT_EQ(rec.new_name(), rec.new_);
    EXPECT_EQ(rec.conf, 0.9);
    EXPECT_EQ(rec.level, 0);
    EXPECT_EQ(rec._para, first(*root, w("p")));
    EXPECT_FALSE(rec.extra().note);

    EXPECT_TRUE(root->iter(WPR + "anchor").empty());
    const xml::Element* ext = first(*root, WPR + "extent");
    EXPECT_EQ(ext->parent()->tag, WPR + "inline");
    EXPECT_EQ(ext->get("cx"), "5274310");
    EXPECT_EQ(ext->get("cy"), "1500000");
    const xml::Element* eff = first(*root, WPR + "effectExtent");
    // The effect margins have to end at 0 on all four sides; otherwise they would take room beside
    // an extent that already fills the line.
    for (const char* side : {"l", "t", "r", "b"}) EXPECT_EQ(eff->get(side), "0") << side;
    EXPECT_EQ(first(*root, AR + "ext")->get("cx"), "5274310");
    // An exact line of 400 twips would clip an inline picture to 20 points, so it becomes 240
    // auto, a single line that grows with its content. The first-line indent would push a picture
    // as wide as the text past the margin; w:ind held nothing else and goes away whole.
    EXPECT_EQ(test::hfix::str(*first(*root, w("pPr"))),
              "<w:pPr><w:spacing w:line=\"240\" w:lineRule=\"auto\"/><w:jc w:val=\"center\"/></w:pPr>");
}

TEST(ImagePass, ParagraphsLeftAloneGiveNoRecord) {
    // 3000000 is below the text width of 5274310, the picture is inline and the paragraph centred,
    // so none of the three steps applies.
    const std::string centred_inline =
        PIC_P("<w:pPr><w:jc w:val=\"center\"/></w:pPr>", R(inline_drawing("3000000", "2000000")));
    auto root = drawing_doc(centred_inline + "<w:p><w:r><w:t>正文</w:t></w:r></w:p>" + A4_SECT);
    const std::string before = xml::serialize(*root);
    auto r = _normalize_images(*root);
    EXPECT_TRUE(r.empty());
    EXPECT_EQ(xml::serialize(*root), before);

    // The skip set protects a picture however floating and wide.
    auto cover = drawing_doc(PIC_P("", R(anchor_drawing("99999999", "10"))) + A4_SECT);
    const std::string cover_before = xml::serialize(*cover);
    // The set holds paragraph pointers, so it has to be filled from the same tree that is passed
    // in.
    ParaSet skip{first(*cover, w("p"))};
    EXPECT_TRUE(_normalize_images(*cover, nullptr, &skip).empty());
    EXPECT_EQ(xml::serialize(*cover), cover_before);
}

TEST(ImagePass, DetailsAndTextsPerParagraph) {
    std::string long_text;
    // Each of the 45 characters takes three bytes in UTF-8. The record keeps 40 characters, hence
    // the 40 * 3 bytes below; a cut at 40 bytes would end inside the fourteenth character.
    for (int i = 0; i < 45; ++i) long_text += "长";
    const std::string body =
        PIC_P("", R("<w:t>图1 流程</w:t>") + R(inline_drawing("9000000", "100"))) +
        PIC_P("", R("<w:t>" + long_text + "</w:t>") + R(inline_drawing("9000000", "100"))) +
        PIC_P("<w:pPr><w:jc w:val=\"left\"/></w:pPr>", R("<w:t>\u3000</w:t><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\"/></w:pict>")) +
        "<w:tbl><w:tr><w:tc>" + PIC_P("", R(inline_drawing("100", "100"))) + "</w:tc></w:tr></w:tbl>" +
        PIC_P("<w:pPr><w:jc w:val=\"center\"/></w:pPr>",
              R(anchor_drawing("9000000", "100", 7)) + R(anchor_drawing("100", "100", 8))) +
        A4_SECT;
    auto root = drawing_doc(body);
    auto r = _normalize_images(*root);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& rec : r) got.emplace_back(rec.text, rec.new_);
    // One record per changed paragraph, in document order with table cells included. The labels
    // are collected picture by picture and not merged, so the last row names the inline step
    // twice.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"图1 流程", "超宽缩放"},  // text keeps its paragraph format
        {std::string(long_text, 0, 40 * 3), "超宽缩放"},
        {"（图片段落）", "段落格式归一化"},  // white space only; a VML picture is not a drawing
        {"（图片段落）", "段落格式归一化"},  // in a table cell
        {"（图片段落）", "浮动→内嵌 / 超宽缩放 / 浮动→内嵌"},
    };
    EXPECT_EQ(got, want);
}

TEST(ImagePass, ParagraphFormatCases) {
    struct Case {
        std::string ppr_in;
        std::string ppr_out;
        bool changed;
    };
    // An exact line rule is reset, while atLeast stays, since such a line can still grow with the
    // picture. Of the indents, the first-line ones go and others such as w:hanging stay, and a
    // w:ind left with no attributes is dropped. Spacing before is not touched.
    const std::vector<Case> cases = {
        {"", "<w:pPr><w:jc w:val=\"center\"/></w:pPr>", true},
        {"<w:pPr><w:jc w:val=\"both\"/></w:pPr>", "<w:pPr><w:jc w:val=\"center\"/></w:pPr>", true},
        {"<w:pPr><w:jc/></w:pPr>", "<w:pPr><w:jc w:val=\"center\"/></w:pPr>", true},
        {"<w:pPr><w:spacing w:before=\"120\" w:line=\"400\" w:lineRule=\"exact\"/><w:jc w:val=\"center\"/></w:pPr>",
         "<w:pPr><w:spacing w:before=\"120\" w:line=\"240\" w:lineRule=\"auto\"/><w:jc w:val=\"center\"/></w:pPr>", true},
        {"<w:pPr><w:spacing w:line=\"400\" w:lineRule=\"atLeast\"/><w:jc w:val=\"center\"/></w:pPr>",
         "<w:pPr><w:spacing w:line=\"400\" w:lineRule=\"atLeast\"/><w:jc w:val=\"center\"/></w:pPr>", false},
        {"<w:pPr><w:ind w:firstLine=\"480\"/><w:jc w:val=\"center\"/></w:pPr>",
         "<w:pPr><w:jc w:val=\"center\"/></w:pPr>", true},
        {"<w:pPr><w:ind w:firstLineChars=\"200\" w:hanging=\"420\"/><w:jc w:val=\"center\"/></w:pPr>",
         "<w:pPr><w:ind w:hanging=\"420\"/><w:jc w:val=\"center\"/></w:pPr>", true},
        {"<w:pPr><w:ind/><w:jc w:val=\"center\"/></w:pPr>", "<w:pPr><w:jc w:val=\"center\"/></w:pPr>", true},
        // The new w:jc goes after w:ind and before w:outlineLvl and w:rPr.
        {"<w:pPr><w:ind w:left=\"10\"/><w:outlineLvl w:val=\"1\"/><w:rPr><w:b/></w:rPr></w:pPr>",
         "<w:pPr><w:ind w:left=\"10\"/><w:jc w:val=\"center\"/><w:outlineLvl w:val=\"1\"/><w:rPr><w:b/></w:rPr></w:pPr>",
         true},
    };
    for (const auto& c : cases) {
        auto p = test::hfix::para(c.ppr_in + "<w:r><w:drawing/></w:r>");
        EXPECT_EQ(_normalize_image_para_format(*p), c.changed) << c.ppr_in;
        // Child 0 has to be the w:pPr even when the input had none: it is created in front of the
        // run.
        EXPECT_EQ(test::hfix::str(*p->child(0)), c.ppr_out) << c.ppr_in;
    }
    auto with_text = test::hfix::para("<w:r><w:t>图</w:t><w:drawing/></w:r>");
    EXPECT_FALSE(_normalize_image_para_format(*with_text));
    EXPECT_EQ(test::hfix::inner(*with_text), "<w:r><w:t>图</w:t><w:drawing/></w:r>");
}

TEST(ImagePass, FailurePartWayKeepsTheRecordsOfWhatChanged) {
    // Paragraph 0 is normalised; paragraph 1 has its first picture made inline and shrunk and its
    // second made inline before that one's size fails to read; paragraph 2 is never reached.
    auto root = drawing_doc(PIC_P("", R(anchor_drawing("100", "100", 1))) +
                            PIC_P("", R(anchor_drawing("9000000", "100", 2)) + R(anchor_drawing("12.5", "100", 3))) +
                            PIC_P("", R(anchor_drawing("100", "100", 4))) + A4_SECT);
    std::vector<ChangeRecord> changes;
    std::ostringstream err;
    // The stage reports through err instead of throwing, and the records reach changes even when
    // it stops early, so the caller still learns what was altered before the failure.
    _run_image_stage(*root, PageMargins{}, nullptr, changes, err);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].new_, "浮动→内嵌 / 段落格式归一化");
    // The record of the paragraph that failed lists the steps done up to the failure. The format
    // step comes after the pictures and was not reached, so its label is absent.
    EXPECT_EQ(changes[1].new_, "浮动→内嵌 / 超宽缩放 / 浮动→内嵌");
    EXPECT_EQ(changes[1]._para, root->iter(w("p"))[1]);
    EXPECT_EQ(root->iter(WPR + "anchor").size(), 1u) << "the last paragraph keeps its floating picture";
    const std::string msg = err.str();
    EXPECT_EQ(msg.rfind("[图片归一化跳过] ", 0), 0u) << msg;
    EXPECT_NE(msg.find("12.5"), std::string::npos) << msg;
    // The failing paragraph is the second one; the number in the message counts from 0, like the
    // index into iter above.
    EXPECT_NE(msg.find("第 1 个段落"), std::string::npos) << msg;
    EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 2) << msg;

    // A margin that does not read stops the pass before any change: no record, the message.
    auto bad = drawing_doc(PIC_P("", R(anchor_drawing("100", "100"))) + "<w:sectPr><w:pgSz w:w=\"1e4\"/></w:sectPr>");
    std::vector<ChangeRecord> none;
    std::ostringstream err2;
    // 1e4 is a number to many parsers, but the page width is read as a whole number only. It is
    // read before any picture is touched, so the anchor is still there afterwards.
    _run_image_stage(*bad, PageMargins{}, nullptr, none, err2);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(err2.str().rfind("[图片归一化跳过] ", 0), 0u);
    EXPECT_EQ(bad->iter(WPR + "anchor").size(), 1u);
}

}  // namespace
}  // namespace vlm::headings_fix
