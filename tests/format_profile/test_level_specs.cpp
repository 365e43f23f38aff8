// Level specs from template style definitions and from sample paragraphs.
#include "tests/format_profile/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/platform/xml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_profile;
using namespace vlm::test::profile;
using docxutils::StyleRecord;

namespace {

// A style record as the styles reader gives it for these run and paragraph properties.
StyleRecord record(const std::string& rpr, const std::string& ppr) {
    // The wrapper element declares the w prefix because the fragment is parsed on its own, outside
    // a styles part that would bind it. Both w:rPr and w:pPr are written even when a case leaves
    // them empty, so the two find calls below have an element to hand to the readers.
    auto x = xml::parse("<w:style " + std::string(test::W_NS_DECL) + "><w:rPr>" + rpr + "</w:rPr><w:pPr>" + ppr +
                        "</w:pPr></w:style>");
    // Only the two property dictionaries are filled. The name and the rest keep their defaults, so
    // a case's expected spec can come from its properties alone.
    StyleRecord r;
    r.rPr = docxutils::_rpr_to_dict(x->find(docxutils::w("rPr")));
    r.pPr = docxutils::_ppr_to_dict(x->find(docxutils::w("pPr")));
    return r;
}

}  // namespace

// Each case goes through the same property readers as a real style and is compared as one-line
// JSON text. Key order and number form therefore count too: hanging_chars must print as 2.0, while
// a whole indent_chars must print as 2.
TEST(StyleSpec, ConvertsStylePropertiesToLevelSpec) {
    struct Case {
        const char* rpr;
        const char* ppr;
        const char* spec;
    };
    // The numbers follow from Word's units. A w:sz of 24 half-points is 12 pt, or 240 twips, so a
    // firstLine of 420 is 1.75 characters and counts as 2, while 360 is 1.5. With no usable size a
    // character is 200 twips: 480 gives 2.4, which counts as 2.5. A hanging indent in twips is
    // divided by 567 for centimetres. Exact line heights and spacing are divided by 20 and rounded
    // down, so 410 gives 20, 156 gives 7 and -30 gives -2.
    const std::vector<Case> cases = {
        // fonts
        {R"(<w:rFonts w:ascii="Times New Roman"/>)", "",
         R"({"zh_font": "Times New Roman", "en_font": "Times New Roman"})"},
        {R"(<w:rFonts w:eastAsia="黑体" w:hAnsi="黑体" w:ascii="Times New Roman"/>)", "", R"({"zh_font": "黑体"})"},
        {R"(<w:rFonts w:eastAsia="" w:ascii="宋体" w:hAnsi=""/>)", "", R"({"zh_font": "宋体"})"},
        {R"(<w:rFonts w:eastAsia="宋体" w:hAnsi="Arial" w:ascii="Calibri"/>)", "",
         R"({"zh_font": "宋体", "en_font": "Arial"})"},
        // hanging and first-line indents, in characters and in twips
        {"", R"(<w:ind w:hangingChars="200" w:hanging="420"/>)", R"({"indent_type": "hanging", "hanging_chars": 2.0})"},
        {"", R"(<w:ind w:hanging="420"/>)", R"({"indent_type": "hanging", "hanging_cm": 0.7407407407407407})"},
        // first-line indents count to the nearest half character; twips count characters of the
        // paragraph's own size (10 pt, Word's, when none is stated)
        {"", R"(<w:ind w:firstLineChars="150"/>)", R"({"indent_type": "first", "indent_chars": 1.5})"},
        {"", R"(<w:ind w:firstLineChars="177"/>)", R"({"indent_type": "first", "indent_chars": 2})"},
        {R"(<w:sz w:val="21"/>)", R"(<w:ind w:firstLine="420"/>)", R"({"sz": 21, "indent_type": "first", "indent_chars": 2})"},
        {R"(<w:sz w:val="24"/>)", R"(<w:ind w:firstLine="480"/>)", R"({"sz": 24, "indent_type": "first", "indent_chars": 2})"},
        {R"(<w:sz w:val="24"/>)", R"(<w:ind w:firstLine="420"/>)", R"({"sz": 24, "indent_type": "first", "indent_chars": 2})"},
        {R"(<w:sz w:val="24"/>)", R"(<w:ind w:firstLine="360"/>)", R"({"sz": 24, "indent_type": "first", "indent_chars": 1.5})"},
        {R"(<w:sz w:val="32"/>)", R"(<w:ind w:firstLine="480"/>)", R"({"sz": 32, "indent_type": "first", "indent_chars": 1.5})"},
        {"", R"(<w:ind w:firstLine="400"/>)", R"({"indent_type": "first", "indent_chars": 2})"},
        {"", R"(<w:ind w:firstLine="480"/>)", R"({"indent_type": "first", "indent_chars": 2.5})"},
        {R"(<w:sz w:val="10.5"/>)", R"(<w:ind w:firstLine="400"/>)", R"({"indent_type": "first", "indent_chars": 2})"},
        {R"(<w:sz w:val="0"/>)", R"(<w:ind w:firstLine="400"/>)", R"({"sz": 0, "indent_type": "first", "indent_chars": 2})"},
        {"", R"(<w:ind w:firstLine="-300"/>)", R"({"indent_type": "first", "indent_chars": -1.5})"},
        {"", R"(<w:ind w:firstLineChars="-50"/>)", R"({"indent_type": "first", "indent_chars": -0.5})"},
        {"", R"(<w:ind w:firstLineChars="0" w:firstLine="480"/>)", R"({"indent_type": "first", "indent_chars": 0})"},
        {"", R"(<w:ind w:firstLineChars="abc" w:firstLine="480"/>)", R"({"indent_type": "first"})"},
        {R"(<w:sz w:val="24"/>)", R"(<w:ind w:firstLineChars="" w:firstLine="480"/>)",
         R"({"sz": 24, "indent_type": "first", "indent_chars": 2})"},
        // the three line rules
        {"", R"(<w:spacing w:line="360"/>)", R"({"line_rule": "auto", "line_val": 360})"},
        {"", R"(<w:spacing w:line="410" w:lineRule="exact"/>)", R"({"line_rule": "exact", "line_val": 20})"},
        {"", R"(<w:spacing w:line="240" w:lineRule="atLeast"/>)", R"({"line_rule": "atLeast", "line_val": 12})"},
        {"", R"(<w:spacing w:line="-30" w:lineRule="exact"/>)", R"({"line_rule": "exact", "line_val": -2})"},
        {"", R"(<w:spacing w:line="300" w:lineRule="AtLeast"/>)", R"({"line_rule": "auto", "line_val": 300})"},
        {"", R"(<w:spacing w:line="12.5" w:lineRule="exact"/>)", "{}"},
        {"", R"(<w:spacing w:lineRule="exact"/>)", "{}"},
        // spacing before and after
        {"", R"(<w:spacing w:before="156" w:after="0"/>)", R"({"before_pt": 7, "after_pt": 0})"},
        {"", R"(<w:spacing w:before="-10" w:after="x"/>)", R"({"before_pt": -1})"},
        // sizes: a fraction gives no sz; white space and a sign are allowed
        {R"(<w:sz w:val="21"/>)", "", R"({"sz": 21})"},
        {R"(<w:sz w:val="10.5"/>)", "", "{}"},
        {R"(<w:sz w:val=" +24 "/>)", "", R"({"sz": 24})"},
        {R"(<w:sz w:val="99999999999999999999"/>)", "", "{}"},
        // alignment kept as written, bold as its truth value
        {"", R"(<w:jc w:val="start"/>)", R"({"align": "start"})"},
        {"", R"(<w:jc w:val=""/>)", "{}"},
        {R"(<w:b w:val="0"/>)", "", R"({"bold": false})"},
        {R"(<w:b/>)", "", R"({"bold": true})"},
        // every key at once, in LevelSpec key order
        {R"(<w:b/><w:sz w:val="32"/><w:rFonts w:eastAsia="黑体" w:hAnsi="Arial"/>)",
         R"(<w:spacing w:after="120" w:before="240" w:line="400" w:lineRule="exact"/><w:jc w:val="center"/>)"
         R"(<w:ind w:firstLineChars="200"/>)",
         R"({"zh_font": "黑体", "en_font": "Arial", "sz": 32, "bold": true, "align": "center", "indent_type": "first", )"
         R"("indent_chars": 2, "line_rule": "exact", "line_val": 20, "before_pt": 12, "after_pt": 6})"},
    };
    for (const auto& c : cases) {
        StyleRecord r = record(c.rpr, c.ppr);
        // The cases carry no title, so a failure prints the run and paragraph properties that
        // produced it.
        EXPECT_EQ(one_line(_style_spec(r)), c.spec) << c.rpr << c.ppr;
    }
    // A missing record and a record without properties both give an empty object, not JSON null.
    EXPECT_EQ(one_line(_style_spec(nullptr)), "{}");
    EXPECT_EQ(one_line(_style_spec(StyleRecord{})), "{}");
}

// Five paragraphs cover the layers one by one: direct formatting over a style, an indent conflict
// between the two, a style with only inherited properties, an undefined style, and no style at
// all.
TEST(ParaXmlSpec, StyleBaseOverlaidByDirectFormatting) {
    test::TempDir tmp;
    // Child states nothing of its own and is based on Body, so any key in its paragraph's spec
    // could only have come through basedOn.
    const std::string styles = styles_part(
        style("Body", "Body",
              R"(<w:rFonts w:eastAsia="黑体"/><w:sz w:val="32"/>)",
              R"(<w:ind w:firstLineChars="200"/><w:jc w:val="center"/>)") +
        style("Hang", "Hang", "", R"(<w:ind w:hangingChars="200"/>)") +
        "<w:style w:type=\"paragraph\" w:styleId=\"Child\"><w:name w:val=\"Child\"/><w:basedOn w:val=\"Body\"/>"
        "</w:style>");
    // The order matters, since the checks below address these paragraphs by index: a is ps[0] and
    // e is ps[4]. No style is defined under the id Unknown.
    const std::string body =
        para("a", "Body", R"(<w:rFonts w:eastAsia="宋体"/>)", R"(<w:ind w:firstLine="0"/><w:jc w:val="both"/>)") +
        para("b", "Hang", "", R"(<w:ind w:firstLine="480"/>)") +  //
        para("c", "Child") +                                       //
        para("d", "Unknown", R"(<w:sz w:val="24"/>)") +            //
        para("e");
    const std::string path = test::make_docx(tmp.file("t.docx"), body, {{"word/styles.xml", styles}});
    const docxutils::StyleMap sm = docxutils::load_styles(path);
    docxutils::LoadedPackage pkg = docxutils::load(path);
    // The vector holds plain pointers into the tree that pkg owns, so pkg has to stay alive for as
    // long as ps is used.
    const auto ps = pkg.root->descendants(docxutils::w("p"));
    // This stops the test before the fixed indexes 0 to 4 are read from a shorter list.
    ASSERT_EQ(ps.size(), 5u);

    // A direct attribute replaces only the same attribute of the style; the style's
    // firstLineChars outranks the direct firstLine.
    EXPECT_EQ(one_line(_para_xml_spec(*ps[0], sm)),
              R"({"zh_font": "宋体", "sz": 32, "align": "both", "indent_type": "first", "indent_chars": 2})");
    // The style's hanging indent outranks a direct first-line indent.
    EXPECT_EQ(one_line(_para_xml_spec(*ps[1], sm)), R"({"indent_type": "hanging", "hanging_chars": 2.0})");
    // basedOn is not followed.
    EXPECT_EQ(one_line(_para_xml_spec(*ps[2], sm)), "{}");
    // An id that the styles part does not define adds nothing and raises nothing; the paragraph's
    // own size still counts.
    EXPECT_EQ(one_line(_para_xml_spec(*ps[3], sm)), R"({"sz": 24})");
    EXPECT_EQ(one_line(_para_xml_spec(*ps[4], sm)), "{}");
    // Without styles only the direct formatting counts.
    EXPECT_EQ(one_line(_para_xml_spec(*ps[0])), R"({"zh_font": "宋体", "align": "both", "indent_type": "first", )"
                                                R"("indent_chars": 0})");
    // An empty style map acts like the omitted argument, even though the paragraph names the style
    // Body. In both calls the style's firstLineChars is gone, so the direct firstLine of 0 decides
    // the indent.
    EXPECT_EQ(one_line(_para_xml_spec(*ps[0], docxutils::StyleMap{})), one_line(_para_xml_spec(*ps[0])));
    // The style records are not changed by the layering.
    EXPECT_EQ(sm.get("Body")->rPr.get("eastAsia"), docxutils::Attr("黑体"));
    // Paragraph a laid "both" over this value. The map is shared by the calls above, so a write
    // into the record would leak one paragraph's direct formatting into every later paragraph of
    // the same style.
    EXPECT_EQ(sm.get("Body")->pPr.get("jc"), docxutils::Attr("center"));
}
