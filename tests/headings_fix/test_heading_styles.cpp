// Heading style ids from the profile and against the thesis; template style definitions.
#include "tests/headings_fix/helpers.hpp"
#include "vlm_app/core/docxutils/comments.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/docxutils/wml.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/fix.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using test::hfix::J;
using test::hfix::str;
using test::hfix::styles;

// Checks how heading styles travel from a template's profile into a thesis. The profile's style
// ids are read into a level map, matched against the styles the thesis defines, and renamed where
// the two collide; the definitions are then adjusted, completed and written into the thesis's
// styles part. Early tests call these steps one at a time with small literal definitions, while
// InjectStyleDefs runs the writing step on a package and TemplateHeadingDefinitions runs a whole
// fix and reads the copy back. Ids must be settled before definitions are injected, because an
// injected definition displaces each thesis style that has its id.
TEST(HeadingStyleMap, FromProfile) {
    EXPECT_TRUE(_style_map_from_profile(J("{}")).empty());
    EXPECT_TRUE(_style_map_from_profile(J(R"({"headingStyles": {}})")).empty());
    EXPECT_TRUE(_style_map_from_profile(J(R"({"headingStyles": null})")).empty());
    EXPECT_TRUE(_style_map_from_profile(nullptr).empty());

    // Entries with an empty, missing or null id are left out. The key "x" causes no error here
    // because its id is null, so the key is not read as a number. The key " 2 " is read as 2
    // despite its spaces and fills the level that the empty entry left open.
    auto m = _style_map_from_profile(J(R"({"headingStyles": {"1": {"styleId": "a1"}, "2": {"styleId": ""},
        "3": {"name": "x"}, "4": {"styleId": "a4"}, " 2 ": {"styleId": "b2"}, "x": {"styleId": null}}})"));
    // The order is that of the profile's keys and not of the levels, which is why 2 comes after 4.
    EXPECT_EQ(m.items(), (std::vector<std::pair<long long, std::string>>{{1, "a1"}, {4, "a4"}, {2, "b2"}}));
    // A later key of the same number replaces the earlier entry in its place.
    auto again = _style_map_from_profile(J(R"({"headingStyles": {"1": {"styleId": "a"}, "2": {"styleId": "b"},
        "01": {"styleId": "c"}}})"));
    EXPECT_EQ(again.items(), (std::vector<std::pair<long long, std::string>>{{1, "c"}, {2, "b"}}));
    ASSERT_NE(again.get(2), nullptr);
    EXPECT_EQ(*again.get(2), "b");
    EXPECT_EQ(again.get(3), nullptr);

    // The same key "x" fails once it has an id, since its number is then needed. An entry that is
    // null or a plain string fails as well, although a null for the whole headingStyles object
    // counts as empty.
    EXPECT_THROW(_style_map_from_profile(J(R"({"headingStyles": {"x": {"styleId": "a"}}})")), Error);
    EXPECT_THROW(_style_map_from_profile(J(R"({"headingStyles": {"1": null}})")), Error);
    EXPECT_THROW(_style_map_from_profile(J(R"({"headingStyles": {"1": "Heading1"}})")), Error);
}

// Resolution turns a template's style id into the id to use in this thesis. An id the thesis
// defines is taken as it is; otherwise the thesis style named as a heading of that level is used,
// and failing that the template's id comes back unchanged.
TEST(HeadingStyleResolution, ThesisStylesWin) {
    // Near misses stand among the real matches. "TOC 标题3" comes before the true level 3 style and
    // must be passed over, and "heading 6 Char", a linked character style's name, must not serve
    // as level 6. Matching ignores case, the space before the digit and surrounding spaces,
    // including the ideographic one.
    auto thesis = styles({{"Heading1", "正文"},
                          {"1", "heading 1"},
                          {"2", "Heading 2"},
                          {"t3", "TOC 标题3"},
                          {"s3", " 标题 3\u3000"},
                          {"x3", "标题 3级"},
                          {"h4", "HEADING4"},
                          {"c5", "5级标题"},
                          {"linked", "heading 6 Char"},
                          {"Heading7", "Heading7"}});
    struct Case {
        std::optional<std::string> target;
        Json lvl;
        std::optional<std::string> want;
    };
    // The first case returns Heading1 although the thesis names that style 正文, because an id that
    // exists is not checked by name. Levels are cut to whole numbers, so 2.7 reads as 2, and the
    // string "2" works, but a full-width digit finds nothing. An empty or absent target stays as
    // it is: there is no search by level without an id.
    const std::vector<Case> cases = {
        {"Heading1", 1, "Heading1"},
        {"a1", 1, "1"},
        {"a1", 2, "2"},
        {"a1", 2.0, "2"},
        {"a1", 2.7, "2"},
        {"a1", "2", "2"},
        {"a1", 3, "s3"},
        {"a1", 4, "h4"},
        {"a1", 5, "c5"},
        {"a1", 6, "a1"},
        {"a1", 7, "Heading7"},
        {"a1", 8, "a1"},
        {"a1", "２", "a1"},
        {"", 1, ""},
        {std::nullopt, 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_resolve_heading_style(c.target, &thesis, c.lvl), c.want)
            << c.target.value_or("<none>") << " / " << json::dump(c.lvl, -1);
    // With no style map, or with an empty one, there is nothing to match against and the
    // template's id passes through.
    EXPECT_EQ(_resolve_heading_style("a1", nullptr, 2), "a1");
    docxutils::StyleMap empty;
    EXPECT_EQ(_resolve_heading_style("a1", &empty, 2), "a1");
    // The first matching style of the part wins, whichever form it has.
    auto both = styles({{"z", "2级标题"}, {"y", "heading 2"}});
    EXPECT_EQ(_resolve_heading_style("a", &both, 2), "z");
    // Styles without a name, or without an id, never match.
    auto nameless = styles({{"n", std::nullopt}, {"", "heading 2"}});
    EXPECT_EQ(_resolve_heading_style("a", &nameless, 2), "a");
}

// Carries the namespace declaration on the element itself, so that each definition built from it
// parses on its own, as the functions taking a definition as text require.
const std::string STYLE_OPEN = std::string("<w:style ") + test::W_NS_DECL + " w:type=\"paragraph\" w:styleId=\"a1\">";

// An id means nothing across two documents; the style's name decides. This test covers the three
// outcomes for a template style: moved to the thesis style of the same name, given a fresh id
// because its own is taken by something else, or left alone because id and name both agree.
TEST(HeadingStyleResolution, TemplateStylesNeverReplaceAnotherStyleOfTheThesis) {
    auto def = [](const std::string& id, const std::string& name) {
        return "<w:style " + std::string(test::W_NS_DECL) + " w:type=\"paragraph\" w:styleId=\"" + id +
               "\"><w:name w:val=\"" + name + "\"/></w:style>";
    };
    const Json profile = {{"source", "模板.docx"},
                          {"headingStyles",
                           {{"1", {{"level", 1}, {"styleId", "1"}, {"name", "heading 1"}, {"xml", def("1", "heading 1")}}},
                            {"2", {{"level", 2}, {"styleId", "20"}, {"name", "heading 2"}, {"xml", def("20", "heading 2")}}},
                            {"3", {{"level", 3}, {"styleId", "3"}, {"name", "heading 3"}, {"xml", def("3", "heading 3")}}}}}};
    // The thesis (saved by WPS) calls Normal "1" and heading 1 "2"; its "20" is a character style
    // of another name, and it has no heading 3 of its own under another id.
    FixSetup setup = _fix_setup(profile);
    // Level 1 moves from "1" to "2", since the thesis names "2" heading 1. Level 2 cannot stay at
    // "20", which is a character style here, and the thesis has no heading 2 to take over, so it
    // becomes "20-tpl". Level 3 stays, because "heading 3" and "Heading 3" differ only in case.
    _fit_style_ids(setup, test::hfix::styles({{"1", "Normal"}, {"2", "heading 1"}, {"20", "标题 1 Char"},
                                              {"3", "Heading 3"}}));
    EXPECT_EQ(setup.style_for.at(1), "2");      // the thesis's own heading 1
    EXPECT_EQ(setup.style_for.at(2), "20-tpl");  // a fresh id
    EXPECT_EQ(setup.style_for.at(3), "3");      // the same style under the same id
    std::vector<std::string> ids;
    for (const auto& [id, x] : setup.need_defs.items()) ids.push_back(id);
    // The renamed definitions keep their level order. The ids are held in several places in the
    // set-up, and a paragraph given a style that one of them still knows by its old id would point
    // to the wrong definition.
    EXPECT_EQ(ids, (std::vector<std::string>{"2", "20-tpl", "3"}));
    // The key and the w:styleId inside the definition's text have to change together, as the text
    // is what ends up in the styles part.
    EXPECT_EQ(xml::parse(*setup.need_defs.get("2"))->get(docxutils::w("styleId")), "2");
    EXPECT_EQ(xml::parse(*setup.need_defs.get("20-tpl"))->get(docxutils::w("styleId")), "20-tpl");
    EXPECT_EQ(setup.heading_sids, (std::vector<std::string>{"2", "20-tpl", "3"}));
    EXPECT_EQ(setup.disp.at(1).first, "2");

    // A thesis that defines none of them keeps the template's ids.
    FixSetup fresh = _fix_setup(profile);
    _fit_style_ids(fresh, test::hfix::styles({{"a", "Normal"}}));
    EXPECT_EQ(fresh.style_for.at(2), "20");
}

// Every new id here is also the old id of the next level. Renaming step by step would carry level
// 1 from "1" to "2" and then on to "3" and "4" with the others, so the moves must all be worked
// out from the original ids.
TEST(HeadingStyleResolution, EachTemplateStyleMovesOnceEvenOntoAnotherTemplateId) {
    auto def = [](const std::string& id, const std::string& name) {
        return "<w:style " + std::string(test::W_NS_DECL) + " w:type=\"paragraph\" w:styleId=\"" + id +
               "\"><w:name w:val=\"" + name + "\"/></w:style>";
    };
    // Word's template calls heading 1 to 3 "1" to "3"; the thesis, saved by WPS, "2" to "4".
    Json hs = Json::object();
    for (int lv = 1; lv <= 3; ++lv) {
        const std::string id = std::to_string(lv), name = "heading " + id;
        // Sizes of 32, 28 and 24 for levels 1 to 3 give the levels distinct values beside their
        // definitions.
        hs[id] = {{"level", lv}, {"styleId", id}, {"name", name}, {"xml", def(id, name)}, {"sz", 36 - 4 * lv}};
    }
    FixSetup setup = _fix_setup({{"source", "模板.docx"}, {"headingStyles", hs}});
    _fit_style_ids(setup, test::hfix::styles({{"1", "Normal"}, {"2", "heading 1"}, {"3", "heading 2"},
                                              {"4", "heading 3"}}));
    // Each place that holds an id is checked for the same answer: the level map, the paragraph
    // formats, the display entry and the definitions. The last check looks at the name inside the
    // definition, since three definitions under the right ids could still have been swapped.
    for (int lv = 1; lv <= 3; ++lv) {
        const std::string thesis_id = std::to_string(lv + 1);
        EXPECT_EQ(setup.style_for.at(lv), thesis_id) << lv;
        EXPECT_EQ(setup.formats.headings[static_cast<std::size_t>(lv - 1)].style, thesis_id) << lv;
        EXPECT_EQ(setup.disp.at(lv).first, thesis_id) << lv;
        const std::string* x = setup.need_defs.get(thesis_id);
        ASSERT_NE(x, nullptr) << lv;
        EXPECT_TRUE(text::contains(*x, "heading " + std::to_string(lv))) << *x;
    }
    EXPECT_EQ(setup.heading_sids, (std::vector<std::string>{"2", "3", "4"}));
}

// A fourth-level heading keeps a style of its own: moved into level 3's, it would leave the
// outline. The template's level 3 gives it nothing.
TEST(HeadingStyleResolution, AFourthLevelKeepsAStyleOfItsOwn) {
    const std::string x = "<w:style " + std::string(test::W_NS_DECL) +
                          " w:type=\"paragraph\" w:styleId=\"3\"><w:name w:val=\"heading 3\"/><w:rPr><w:sz w:val=\"30\"/></w:rPr></w:style>";
    const Json profile = {{"source", "模板.docx"},
                          {"levels", {{"3", {{"zh_font", "黑体"}, {"sz", 28}, {"line_rule", "exact"}, {"line_val", 20}}}}},
                          {"headingStyles", {{"3", {{"level", 3}, {"styleId", "3"}, {"name", "heading 3"}, {"xml", x}}}}}};
    const FixSetup setup = _fix_setup(profile);
    // The headings array counts from 0, so index 2 is level 3 and index 3 is the fourth level. The
    // profile's level 3 rule must be present for the next two checks to mean anything: the fourth
    // level gets the id Heading4 and no format borrowed from level 3.
    ASSERT_TRUE(setup.formats.headings[2].format);
    EXPECT_EQ(setup.formats.headings[3].style, "Heading4");
    EXPECT_FALSE(setup.formats.headings[3].format);
}

// Outline levels in the markup count from 0, so heading level 1 is written as 0 and level 9 as 8.
// Level 0 is written as 9, the value for body text. The element is set in the definition's text,
// and any that were there, duplicates included, give way to a single one.
TEST(StyleDefinitions, OutlineLevelInjection) {
    struct Case {
        std::string body;
        Json level;
        std::string want;
    };
    // A missing w:pPr is created where the schema wants it: after the name, base and w:qFormat,
    // and before w:rPr or w:tblPr. Inside w:pPr the outline level goes behind the alignment but
    // before the paragraph mark's w:rPr. A level of 2.0 counts as whole and gives 1, whereas 1.5
    // and the string "2" leave the definition alone.
    const std::vector<Case> cases = {
        {"<w:name w:val=\"h\"/><w:pPr><w:outlineLvl w:val=\"3\"/><w:outlineLvl w:val=\"4\"/></w:pPr>", 1,
         "<w:name w:val=\"h\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"},
        {"<w:pPr/>", 3, "<w:pPr><w:outlineLvl w:val=\"2\"/></w:pPr>"},
        {"<w:pPr/>", 9, "<w:pPr><w:outlineLvl w:val=\"8\"/></w:pPr>"},
        {"<w:pPr/>", 0, "<w:pPr><w:outlineLvl w:val=\"9\"/></w:pPr>"},
        {"<w:pPr/>", 2.0, "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr>"},
        {"<w:name w:val=\"h\"/><w:basedOn w:val=\"a\"/><w:qFormat/><w:rPr><w:b/></w:rPr>", 1,
         "<w:name w:val=\"h\"/><w:basedOn w:val=\"a\"/><w:qFormat/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"
         "<w:rPr><w:b/></w:rPr>"},
        {"<w:name w:val=\"h\"/>", 2, "<w:name w:val=\"h\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr>"},
        {"<w:tblPr/>", 2, "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr><w:tblPr/>"},
        {"<w:pPr><w:keepNext/><w:spacing w:before=\"0\"/><w:jc w:val=\"center\"/></w:pPr>", 1,
         "<w:pPr><w:keepNext/><w:spacing w:before=\"0\"/><w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"},
        {"<w:pPr><w:jc w:val=\"center\"/><w:rPr/></w:pPr>", 1,
         "<w:pPr><w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/><w:rPr/></w:pPr>"},
        // Levels outside 0-9 leave the definition as it is.
        {"<w:pPr><w:outlineLvl w:val=\"3\"/></w:pPr>", 10, "<w:pPr><w:outlineLvl w:val=\"3\"/></w:pPr>"},
        {"<w:pPr><w:outlineLvl w:val=\"3\"/></w:pPr>", "2", "<w:pPr><w:outlineLvl w:val=\"3\"/></w:pPr>"},
        {"<w:pPr><w:outlineLvl w:val=\"3\"/></w:pPr>", 1.5, "<w:pPr><w:outlineLvl w:val=\"3\"/></w:pPr>"},
    };
    for (const auto& c : cases) {
        // The comparison covers the namespace declaration too, so the result has to remain a
        // definition that parses on its own.
        std::string out = inject_outline(STYLE_OPEN + c.body + "</w:style>", c.level);
        EXPECT_EQ(out, STYLE_OPEN + c.want + "</w:style>") << c.body << " / " << json::dump(c.level, -1);
    }
    EXPECT_THROW(inject_outline("<w:style", 1), Error);
}

// The whole w:ind element goes, whichever attributes it has, and its neighbours stay. A definition
// without one must come back character for character, and text that does not parse is an error.
TEST(StyleDefinitions, IndentRemoval) {
    const std::string fonts = "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr>";
    EXPECT_EQ(_remove_indent_from_style_xml(STYLE_OPEN + "<w:pPr><w:ind w:firstLineChars=\"200\" w:left=\"10\"/>"
                                            "<w:jc w:val=\"center\"/></w:pPr>" + fonts + "</w:style>"),
              STYLE_OPEN + "<w:pPr><w:jc w:val=\"center\"/></w:pPr>" + fonts + "</w:style>");
    const std::string plain = STYLE_OPEN + "<w:pPr><w:jc w:val=\"center\"/></w:pPr>" + fonts + "</w:style>";
    EXPECT_EQ(_remove_indent_from_style_xml(plain), plain);
    EXPECT_THROW(_remove_indent_from_style_xml("not xml"), Error);
}

// Reads a level's format out of a style definition, for use as a spec like those in the profile.
// What the definition does not state is left out, and when nothing remains there is no spec at
// all, which differs from an empty object.
TEST(StyleDefinitions, HeadingSpecFromDefinition) {
    struct Case {
        std::string body;
        std::string want;  // one-line JSON, or "none"
    };
    // Bold is off for "0" and "off", but "False" with a capital is not recognised and counts as
    // on. An empty w:ascii falls back to w:hAnsi, while an East Asian name in w:ascii gives no
    // Latin font even with Times New Roman beside it. The size " 28 " is trimmed and read, but
    // 21.5 is not whole and is dropped. An alignment of start is reported as both.
    const std::vector<Case> cases = {
        {"<w:rPr><w:rFonts w:eastAsia=\"黑体\" w:ascii=\"Arial\"/><w:b/><w:sz w:val=\"32\"/></w:rPr>"
         "<w:pPr><w:jc w:val=\"center\"/></w:pPr>",
         R"({"zh_font": "黑体", "en_font": "Arial", "sz": 32, "bold": true, "align": "center"})"},
        {"<w:rPr><w:b w:val=\"0\"/></w:rPr>", "none"},
        {"<w:rPr><w:b w:val=\"False\"/></w:rPr>", R"({"bold": true})"},
        {"<w:rPr><w:b w:val=\"off\"/><w:sz w:val=\"21.5\"/></w:rPr>", "none"},
        {"<w:rPr><w:rFonts w:ascii=\"\" w:hAnsi=\"Times New Roman\"/></w:rPr>", R"({"en_font": "Times New Roman"})"},
        {"<w:rPr><w:rFonts w:ascii=\"宋体\" w:hAnsi=\"Times New Roman\"/></w:rPr>", "none"},
        {"<w:rPr><w:rFonts w:eastAsia=\"\"/><w:sz w:val=\" 28 \"/></w:rPr>", R"({"sz": 28})"},
        {"<w:pPr><w:jc w:val=\"start\"/></w:pPr>", R"({"align": "both"})"},
        {"<w:pPr><w:jc w:val=\"\"/></w:pPr>", "none"},
        {"<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a\"/>", "none"},
    };
    for (const auto& c : cases) {
        auto got = _style_xml_to_hspec(STYLE_OPEN + c.body + "</w:style>");
        EXPECT_EQ(got ? json::dump(*got, -1) : "none", c.want) << c.body;
    }
    EXPECT_EQ(_style_xml_to_hspec(std::nullopt), std::nullopt);
    EXPECT_EQ(_style_xml_to_hspec(""), std::nullopt);
    // Broken markup gives no spec here, where the outline and indent functions throw for it. A
    // caller therefore cannot tell a broken definition from one that states no format.
    EXPECT_EQ(_style_xml_to_hspec("<w:style><broken"), std::nullopt);
}

TEST(MissingStyleDefs, CommentMarkersKeptAsideCountWhereTheTreeWouldHoldThem) {
    // A run styled as a heading before and after a marked paragraph, one inside it, and a
    // paragraph style: the definitions come in the same order either way.
    const std::string doc = std::string("<w:document ") + test::W_NS_DECL + "><w:body>" +
                            "<w:p><w:r><w:rPr><w:rStyle w:val=\"Heading4\"/></w:rPr></w:r></w:p>"
                            "<w:p><w:r><w:rPr><w:rStyle w:val=\"Heading3\"/></w:rPr></w:r></w:p>"
                            "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr></w:p>"
                            "<w:p><w:r><w:rPr><w:rStyle w:val=\"Heading2\"/></w:rPr></w:r></w:p></w:body></w:document>";
    const docxutils::StyleMap none;
    // Two copies of one document: the first gets real marker elements in its tree, the second
    // keeps the same marks in a separate object. Both have to lead to the same definitions in the
    // same order.
    auto in_tree = xml::parse(doc), aside = xml::parse(doc);
    docxutils::CommentMarkers markers(docxutils::COMMENT_REFERENCE_STYLE);
    xml::Element comments(docxutils::w("comments"));
    // Marks the paragraphs with Heading3 and Heading1, counting from 0. Each id is the paragraph's
    // index, so the two ways of marking agree on it.
    for (std::size_t i : {1, 2}) {
        docxutils::add_comment_marker(*in_tree->iter(docxutils::w("p")).at(i), static_cast<long long>(i), "x", comments, {});
        markers.mark(*aside->iter(docxutils::w("p")).at(i), static_cast<long long>(i));
    }
    const StyleDefs want = _missing_style_defs(*in_tree, none, {});
    std::vector<std::string> order;
    for (const auto& [sid, x] : want.items()) order.push_back(sid);
    // Paragraph styles come first, then run styles in document order. CommentReference follows
    // Heading3 because the first marker's run stands at the end of that paragraph, and the second
    // marker adds no further entry.
    EXPECT_EQ(order, (std::vector<std::string>{"Heading1", "Heading4", "Heading3", "CommentReference", "Heading2"}));
    EXPECT_EQ(_missing_style_defs(*aside, none, {}, &markers).items(), want.items());
    // Without the markers object the untouched tree names four styles, which shows that
    // CommentReference came from the marks held aside.
    EXPECT_EQ(_missing_style_defs(*aside, none, {}).items().size(), 4u);
}

// The comment reference style is defined only where the thesis has no character style of its name:
// the markers take the thesis's own, and a hand comment's run naming Word's id, undefined, gets no
// second style of that name either.
TEST(MissingStyleDefs, CommentReferenceOnlyWhereTheThesisHasNoStyleOfThatName) {
    const std::string hand_run = "<w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr><w:commentReference w:id=\"0\"/></w:r>";
    const std::string own = "<w:style w:type=\"character\" w:styleId=\"a9\"><w:name w:val=\"annotation reference\"/></w:style>";
    struct Case {
        const char* name;
        std::string styles, para;
        bool defined;
    };
    // The name is looked for among character styles, so a paragraph style called "annotation
    // reference" does not count and the definition is still made. In the third case the run names
    // an id that nothing defines, and even so no definition is added, because the thesis has its
    // own style of that name.
    const std::vector<Case> cases{
        {"no such style", "", "", true},
        {"the thesis's own", own, "", false},
        {"the thesis's own, a hand comment naming Word's id", own, hand_run, false},
        {"a paragraph style of that name", "<w:style w:type=\"paragraph\" w:styleId=\"a9\"><w:name w:val=\"annotation reference\"/></w:style>", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto part = xml::parse(std::string("<w:styles ") + test::W_NS_DECL + ">" + c.styles + "</w:styles>");
        const docxutils::StyleMap map = docxutils::style_map(*part);
        const auto doc = xml::parse(std::string("<w:document ") + test::W_NS_DECL + "><w:body><w:p>" + c.para +
                                    "</w:p></w:body></w:document>");
        // The markers are built with the reference style chosen for this thesis, as a run that
        // adds comments would need. Passing a fixed id here would make the thesis's own style look
        // unused.
        docxutils::CommentMarkers markers(docxutils::comment_styles(map).reference);
        markers.mark(*doc->iter(docxutils::w("p")).at(0), 1);
        const StyleDefs made = _missing_style_defs(*doc, map, {}, &markers);
        // The size is checked along with the id, so a definition made under some other id would be
        // noticed as well.
        EXPECT_EQ(made.size(), c.defined ? 1u : 0u);
        EXPECT_EQ(made.contains("CommentReference"), c.defined);
    }
}

// A heading style that is made up needs a base that exists in the thesis. Both its w:basedOn and
// its w:next must name the style that the reading side takes as default, or the heading would
// inherit from something the checks do not look at.
TEST(MissingStyleDefs, NewHeadingStylesAreBasedOnTheDefaultStyleTheReadingUses) {
    // Of two claimants the reading takes the last; without one, Word's "Normal".
    const auto doc = xml::parse(std::string("<w:document ") + test::W_NS_DECL +
                                "><w:body><w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr></w:p></w:body></w:document>");
    // In the first part two paragraph styles claim to be the default, one with "1" and one with
    // "on"; both spellings count, and the later one is taken. In the second part "Body" makes no
    // such claim, so it is not picked just for being the only paragraph style.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"First\"/>"
         "<w:style w:type=\"paragraph\" w:default=\"on\" w:styleId=\"Second\"/>",
         "Second"},
        {"<w:style w:type=\"paragraph\" w:styleId=\"Body\"/>", "Normal"}};
    for (const auto& [defs, base] : cases) {
        const auto part = xml::parse(std::string("<w:styles ") + test::W_NS_DECL + ">" + defs + "</w:styles>");
        const StyleDefs made = _missing_style_defs(*doc, docxutils::style_map(*part), {});
        ASSERT_TRUE(made.contains("Heading1")) << base;
        const auto def = xml::parse(made.items().front().second);
        EXPECT_EQ(detail::wattr(detail::child(*def, "basedOn"), "val"), base);
        EXPECT_EQ(detail::wattr(detail::child(*def, "next"), "val"), base);
    }
}

// Gives the injection tests a thesis with a chosen styles part and runs the injection on it. A
// test writes the package with thesis(), collects definitions in a StyleDefs, and gets the new
// styles part back from inject() as text, which it parses or passes to ids(). The package lies in
// a temporary directory owned by the fixture, and inject() returns the new part without writing it
// there.
class InjectStyleDefs : public ::testing::Test {
protected:
    test::TempDir tmp;
    std::string thesis(const std::string& styles) {
        return test::make_docx(tmp.file("t.docx"), "<w:p/>", {{"word/styles.xml", test::hfix::styles_part(styles)}});
    }
    // The new styles part of the thesis at `src`, from the parts its package parsed, as a fix run makes it.
    static std::string inject(const std::string& src, const StyleDefs& defs) {
        const docxutils::LoadedPackage pkg = docxutils::load(src);
        const xml::Element* styles = pkg.part("word/styles.xml");
        // Turns a package without a styles part into an ordinary test error instead of a null
        // dereference in the next line.
        if (!styles) throw Error("no styles part");
        return _inject_style_defs(*styles, docxutils::ListNumbering::of_package(pkg), defs);
    }
    static std::string def(const std::string& id, const std::string& name) {
        return std::string("<w:style ") + test::W_NS_DECL + " w:type=\"paragraph\" w:styleId=\"" + id +
               "\"><w:name w:val=\"" + name + "\"/></w:style>";
    }
    // The style ids and names of a styles part, in order.
    static std::vector<std::string> ids(const std::string& part) {
        auto root = xml::parse(part);
        std::vector<std::string> out;
        for (const auto& c : root->children()) {
            auto n = c->find(docxutils::w("name"));
            // A child without a style id shows as "?", so w:docDefaults appears in the list as
            // "?:" and its place at the front can be checked too.
            out.push_back(c->get_or(docxutils::w("styleId"), "?") + ":" + (n ? n->get_or(docxutils::w("val"), "") : ""));
        }
        return out;
    }
};

TEST_F(InjectStyleDefs, ReplacesAndAppendsInOrder) {
    std::string src = thesis("<w:docDefaults/><w:style w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
                             "<w:style w:styleId=\"a1\"><w:name w:val=\"old a1\"/></w:style>"
                             "<w:style w:styleId=\"Body\"><w:name w:val=\"body\"/></w:style>");
    StyleDefs defs;
    defs.set("new", def("new", "template new"));
    defs.set("a1", def("a1", "template a1"));
    // An empty definition stands for a style with nothing to write. It must leave no element
    // behind, and it must not fail to parse either.
    defs.set("empty", "");
    std::string part = inject(src, defs);
    EXPECT_TRUE(text::starts_with(part, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles "));
    // A redefined style does not keep its old place: a1 leaves its spot before Body and comes back
    // at the end. The new definitions follow the order in which they were set, so "new" comes
    // before "a1".
    EXPECT_EQ(ids(part), (std::vector<std::string>{"?:", "Normal:Normal", "Body:body", "new:template new",
                                                   "a1:template a1"}));
}

// A thesis may define one id twice, which is invalid. Removing just the first would leave "second"
// competing with the template's definition under the same id, so both have to go.
TEST_F(InjectStyleDefs, EveryThesisDefinitionOfARedefinedIdGoes) {
    std::string src = thesis("<w:style w:styleId=\"a1\"><w:name w:val=\"first\"/></w:style>"
                             "<w:style w:styleId=\"x\"><w:name w:val=\"x\"/></w:style>"
                             "<w:style w:styleId=\"a1\"><w:name w:val=\"second\"/></w:style>");
    StyleDefs defs;
    defs.set("a1", def("a1", "template"));
    EXPECT_EQ(ids(inject(src, defs)), (std::vector<std::string>{"x:x", "a1:template"}));
}

TEST_F(InjectStyleDefs, TemplateNamespacesKeepTheirPrefixesAndStaySkippable) {
    const std::string W14 = "http://schemas.microsoft.com/office/word/2010/wordml";
    const std::string W15 = "http://schemas.microsoft.com/office/word/2012/wordml";
    const std::string MC = "http://schemas.openxmlformats.org/markup-compatibility/2006";
    // A template definition as the profile holds it: the template part's declarations, and the
    // part's skippable namespaces that it names.
    const std::string tdef = std::string("<w:style ") + test::W_NS_DECL + " xmlns:mc=\"" + MC + "\" xmlns:w14=\"" +
                             W14 + "\" xmlns:w15=\"" + W15 + "\" mc:Ignorable=\"w14 w15\" w:styleId=\"a1\">"
                             "<w:name w:val=\"t\"/><w:rPr><w14:numSpacing w14:val=\"tabular\"/></w:rPr></w:style>";
    struct Case {
        std::string root_ns;   // declarations on the thesis's styles root
        std::string ignorable; // the root's mc:Ignorable wanted afterwards
    };
    // The definition lists w14 and w15 as skippable but uses only w14, so in the first case w15 is
    // not added to the list. The list matters because a reader that does not know a namespace must
    // be told it may ignore it, and each prefix in the list must be declared on the root.
    const std::vector<Case> cases = {
        // A thesis part that knows neither: w14 declared and listed, mc declared for the list.
        {"", "w14"},
        // Already declared and listed: nothing more.
        {" xmlns:mc=\"" + MC + "\" xmlns:w14=\"" + W14 + "\" mc:Ignorable=\"w14\"", "w14"},
        // Declared under another prefix, with a list of its own: that prefix joins the list.
        {" xmlns:m=\"" + MC + "\" xmlns:x14=\"" + W14 + "\" xmlns:w15=\"" + W15 + "\" m:Ignorable=\"w15\"",
         "w15 x14"},
    };
    for (const auto& c : cases) {
        std::string src = test::make_docx(
            tmp.file("ns.docx"), "<w:p/>",
            {{"word/styles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles " +
                                     std::string(test::W_NS_DECL) + c.root_ns + "><w:style w:styleId=\"x\"/></w:styles>"}});
        StyleDefs defs;
        defs.set("a1", tdef);
        const std::string part = inject(src, defs);
        SCOPED_TRACE(c.root_ns + "\n" + part);
        auto root = xml::parse(part);
        // The list stands on the root and names prefixes the root declares for w14.
        const auto list = text::split_ws(root->get_or("{" + MC + "}Ignorable", ""));
        EXPECT_EQ(text::join(list, " "), c.ignorable);
        bool w14_listed = false;
        // Searches by namespace and not by prefix, as the third thesis declares the same namespace
        // as x14 and lists it under that name.
        for (const auto& d : root->nsdecls())
            if (d.uri == W14 && std::find(list.begin(), list.end(), d.prefix) != list.end()) w14_listed = true;
        EXPECT_TRUE(w14_listed);
        // No generated prefixes; the definition carries no list of its own any more.
        EXPECT_EQ(part.find("xmlns:ns"), std::string::npos);
        // Child 0 is the thesis's own style x and child 1 the injected one. Its list has moved up
        // to the root, so it must not be repeated on the style.
        EXPECT_EQ(root->child(1)->get("{" + MC + "}Ignorable"), std::nullopt);
        EXPECT_NE(root->child(1)->find_desc("{" + W14 + "}numSpacing"), nullptr);
        // The literal prefix is expected where the thesis brings no declaration of its own. In the
        // third case the namespace is already bound to x14, so the text may differ although the
        // element is the same.
        if (c.root_ns.empty()) {
            EXPECT_NE(part.find("<w14:numSpacing w14:val=\"tabular\"/>"), std::string::npos);
        }
    }
}

// A template style naming w14 (tabular figures) carried into a real thesis: the template's text
// says w14 may be skipped, and the styles part written keeps that prefix and list.
TEST_F(InjectStyleDefs, CorpusTemplateStyleIntoAThesis) {
    VLM_NEEDS_CORPUS();
    const std::string tdef = docxutils::style_xml(test::corpus("12-pku-thesis-docx-template.docx"), "PKU2");
    // Makes sure the template style does use the extension. Without it the checks on the written
    // part would have nothing to look for.
    ASSERT_NE(tdef.find("<w14:numSpacing"), std::string::npos);
    EXPECT_NE(tdef.find("mc:Ignorable=\"w14\""), std::string::npos);
    StyleDefs defs;
    defs.set("PKU2", tdef);
    const std::string part = inject(test::corpus("18-szu-thesis-reviewed-12comments.docx"), defs);
    auto root = xml::parse(part);
    // New definitions are appended, so the last child of the part is the one from the template.
    EXPECT_EQ(root->child(root->size() - 1)->get(docxutils::w("styleId")), "PKU2");
    EXPECT_NE(part.find("<w14:numSpacing w14:val=\"tabular\"/>"), std::string::npos);
    EXPECT_EQ(part.find("xmlns:ns"), std::string::npos);
    const auto list = text::split_ws(root->get_or("{http://schemas.openxmlformats.org/markup-compatibility/2006}Ignorable", ""));
    EXPECT_NE(std::find(list.begin(), list.end(), "w14"), list.end());
}

// The thesis numbers its chapters through its heading styles; the template's heading styles carry
// no numbering, or numbering of the template's own lists.
TEST_F(InjectStyleDefs, ThesisChapterNumberingStaysWithTheReplacedStyle) {
    // The reference for heading 1, which has no w:ilvl. The one below for heading 2 states both
    // parts, because the written style 2 has no base to take the list from and the list id found
    // through the old base must be written out.
    const std::string num1 = "<w:numPr><w:numId w:val=\"1\"/></w:numPr>";
    const std::string num2 = "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>";
    std::string src = thesis("<w:style w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:pPr>" + num1 +
                             "<w:jc w:val=\"center\"/></w:pPr></w:style>"
                             // Its level only: the list comes from the style it is based on.
                             "<w:style w:styleId=\"2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"1\"/><w:pPr>"
                             "<w:numPr><w:ilvl w:val=\"1\"/></w:numPr></w:pPr></w:style>");
    StyleDefs defs;
    // Has no w:pPr at all, so one must be made to hold the thesis's numbering, between the name
    // and w:rPr. The thesis's centring is not brought along: numbering is the one thing kept from
    // the old paragraph properties.
    defs.set("1", std::string("<w:style ") + test::W_NS_DECL +
                      " w:styleId=\"1\"><w:name w:val=\"t1\"/><w:rPr><w:b/></w:rPr></w:style>");
    // Points to list 7 of the template, a number that would mean another list or none in the
    // thesis. The thesis's reference to list 1 takes its place, between w:keepNext and
    // w:outlineLvl.
    defs.set("2", std::string("<w:style ") + test::W_NS_DECL +
                      " w:styleId=\"2\"><w:name w:val=\"t2\"/><w:pPr><w:keepNext/><w:numPr><w:numId w:val=\"7\"/></w:numPr>"
                      "<w:outlineLvl w:val=\"1\"/></w:pPr></w:style>");
    // The thesis has no style 3 and so no numbering to hand over. The template's reference to its
    // list 8 is still removed, which leaves an empty w:pPr.
    defs.set("3", std::string("<w:style ") + test::W_NS_DECL +
                      " w:styleId=\"3\"><w:name w:val=\"t3\"/><w:pPr><w:numPr><w:numId w:val=\"8\"/></w:numPr></w:pPr></w:style>");
    auto root = xml::parse(inject(src, defs));
    std::vector<std::string> got;
    for (const auto& c : root->children()) got.push_back(test::hfix::str(*c));
    EXPECT_EQ(got, (std::vector<std::string>{
                       "<w:style w:styleId=\"1\"><w:name w:val=\"t1\"/><w:pPr>" + num1 + "</w:pPr><w:rPr><w:b/></w:rPr></w:style>",
                       "<w:style w:styleId=\"2\"><w:name w:val=\"t2\"/><w:pPr><w:keepNext/>" + num2 +
                           "<w:outlineLvl w:val=\"1\"/></w:pPr></w:style>",
                       "<w:style w:styleId=\"3\"><w:name w:val=\"t3\"/><w:pPr/></w:style>"}));
}

TEST_F(InjectStyleDefs, Errors) {
    StyleDefs defs;
    defs.set("a1", def("a1", "t"));
    std::string src = thesis("<w:style w:styleId=\"x\"/>");
    // Text that does not parse, and below it text that parses but is not a w:style. Either one
    // written into the part would damage the styles of the whole document, so both must throw.
    StyleDefs bad;
    bad.set("a1", "<w:style");
    EXPECT_THROW(inject(src, bad), Error);
    StyleDefs wrong;
    wrong.set("a1", std::string("<w:p ") + test::W_NS_DECL + "/>");
    EXPECT_THROW(inject(src, wrong), Error);
    // The thesis package is only read.
    std::string before = test::read_file(src);
    inject(src, defs);
    EXPECT_EQ(test::read_file(src), before);
}

// The set-up reads a heading-style key as a whole number, and takes a level's indent decision
// from the level's written format, as the paragraphs' writer does.
TEST(StyleDefinitions, SetUpKeysAndIndentsAsTheWrittenFormat) {
    // Always has a first-line indent, so whether w:ind is still in the set-up's definition shows
    // what was decided for the level.
    const std::string def = std::string("<w:style ") + test::W_NS_DECL +
                            " w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/>"
                            "<w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr></w:style>";
    auto profile = [&](const std::string& key, const Json& level) {
        return Json{{"source", "模板.docx"},
                    {"headingStyles", {{key, {{"level", 1}, {"styleId", "1"}, {"name", "heading 1"}, {"xml", def}}}}},
                    {"levels", {{"1", level}}}};
    };
    struct Case {
        const char* what;
        Json level;
        bool keeps_indent;
    };
    // An indent of 0 characters counts as none asked for. The third case says "none" for the
    // first-line indent but also asks for a hanging one; the written format then has an indent,
    // and the definition keeps its own.
    const std::vector<Case> cases = {
        {"no indent asked", {{"indent_type", "none"}}, false},
        {"an indent of 0 characters", {{"indent_chars", 0}}, false},
        {"a hanging indent beside indent type none", {{"indent_type", "none"}, {"hanging_chars", 2}}, true},
        {"a first-line indent", {{"indent_chars", 2}}, true},
    };
    for (const Case& c : cases) {
        // The key has spaces around the digit, yet the definition is found and the level's rule
        // applies to it.
        const FixSetup setup = _fix_setup(profile(" 1 ", c.level));
        ASSERT_TRUE(setup.need_defs.get("1")) << c.what;
        EXPECT_EQ(text::contains(*setup.need_defs.get("1"), "w:ind"), c.keeps_indent) << c.what;
    }
    // Trailing letters, no digits, and a number beyond a 32-bit integer. Each is refused outright
    // and not read as far as it goes, which would turn "1abc" into level 1.
    for (const char* key : {"1abc", "x", "99999999999"})
        EXPECT_THROW(_fix_setup(profile(key, Json::object())), Error) << key;
}


// ---- A template's heading definitions in a thesis's styles part ----

// A template style as the profile holds it; the children are in the order a template may keep
// them (w:uiPriority after w:qFormat, w:b after w:sz), which the written part must not.
std::string tpl_style(const std::string& id, const std::string& name, const std::string& refs,
                      const std::string& props, const std::string& type = "paragraph") {
    return "<w:style " + std::string(test::W_NS_DECL) + " w:type=\"" + type + "\" w:styleId=\"" + id +
           "\"><w:name w:val=\"" + name + "\"/>" + refs + "<w:qFormat/><w:uiPriority w:val=\"9\"/>" + props +
           "</w:style>";
}
// Builds an element such as w:basedOn, w:next or w:link whose value is a style id.
std::string ref(const char* what, const std::string& id) { return std::string("<w:") + what + " w:val=\"" + id + "\"/>"; }
// A thesis style, written in the schema's order.
std::string thesis_style(const std::string& id, const std::string& name, const std::string& inner = "",
                         const std::string& attrs = "") {
    return "<w:style w:type=\"paragraph\"" + attrs + " w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" +
           inner + "</w:style>";
}
// The default paragraph style as many of the theses below have it: named Normal but with the id
// "a", so a template's reference to "Normal" by id finds nothing.
const std::string THESIS_NORMAL_A = thesis_style("a", "Normal", "", " w:default=\"1\"");
// Both groups are in the wrong order on purpose: the outline level before w:keepNext, and the size
// before bold. The size of 44 also differs from the 32 that the profile asks for at level 1.
const std::string H1_PROPS = "<w:pPr><w:outlineLvl w:val=\"0\"/><w:keepNext/></w:pPr><w:rPr><w:sz w:val=\"44\"/><w:b/></w:rPr>";

// What the styles part of a copy must be whatever the ids: every w:basedOn, w:next and w:link
// names a style it defines, no chain comes back to where it began, one style has each type and
// name, and every style's children and properties stand in the schema's order.
void expect_sound_styles(const xml::Element& part) {
    using docxutils::wml::child;
    using docxutils::wml::wattr;
    // Of several styles with one id, the first is kept. The names are counted by type and
    // lower-case name, so "heading 1" and "Heading 1" collide, while a paragraph and a character
    // style may share a name. A style without a type counts as a paragraph style.
    std::map<std::string, const xml::Element*> by_id;
    std::map<std::string, int> names;
    for (const auto& c : part.children())
        if (c->tag == docxutils::w("style")) {
            by_id.try_emplace(wattr(c.get(), "styleId").value_or(""), c.get());
            if (auto n = wattr(child(*c, "name"), "val"))
                ++names[wattr(c.get(), "type").value_or("paragraph") + "/" + text::lower(*n)];
        }
    for (const auto& [name, n] : names) EXPECT_EQ(n, 1) << name;
    // Ranks may repeat but must not fall. Children that the order does not know are passed over,
    // so extension elements do not disturb the check.
    auto in_order = [](const xml::Element* e, const docxutils::wml::SchemaOrder& order) {
        if (!e) return;
        int last = -1;
        for (const auto& c : e->children())
            if (auto r = order.rank(*c)) {
                EXPECT_GE(*r, last) << str(*e);
                last = *r;
            }
    };
    for (const auto& [id, st] : by_id) {
        for (const char* ref_name : {"basedOn", "next", "link"})
            if (auto v = wattr(child(*st, ref_name), "val")) {
                EXPECT_TRUE(by_id.count(*v)) << id << " " << ref_name << " " << *v;
            }
        std::set<std::string> seen;
        // Follows w:basedOn from each style until there is none or the id is unknown. An id seen
        // before means a loop, and the assertion then leaves the function, as the walk would
        // otherwise not end.
        for (std::optional<std::string> cur = id; cur && by_id.count(*cur);
             cur = wattr(child(*by_id.at(*cur), "basedOn"), "val"))
            ASSERT_TRUE(seen.insert(*cur).second) << "loop through " << id;
        in_order(st, docxutils::wml::STYLE_ORDER);
        in_order(child(*st, "pPr"), docxutils::wml::PPR_ORDER);
        in_order(child(*st, "rPr"), docxutils::wml::RPR_ORDER);
    }
}

// Runs a whole fix for each pair of thesis and template and reads the copy back from disk. The
// pairs differ in how the two number their styles, and the outcome has to be the same each time:
// sound references, the thesis's other styles still on their bases, and a chapter title that shows
// the profile's level 1 rule.
TEST(TemplateHeadingDefinitions, NameStylesOfTheCopyWhateverTheIds) {
    struct Case {
        const char* what;
        std::string thesis_styles;
        std::string h1_id;  // the thesis's heading 1, which the chapter title names
        // The profile's headingStyles object. An entry's "refs" gives, for each id its definition
        // refers to, the style's name in the template and sometimes its definition, which is what
        // allows the id to be translated.
        Json heading_styles;
        // The written heading 1: its id and base, and the East Asian font its chain gives it.
        std::string want_id;
        // No value means the written heading must have no w:basedOn, which is not the same as
        // being based on the default style.
        std::optional<std::string> want_base;
        std::string want_font;
        // Another style of the copy and the base it keeps, or "" for none.
        std::string other_id, other_base;
    };
    // The template's Normal, with the East Asian font 宋体. A style closer to the heading has to win
    // over it: in the first case TplHead states 楷体, and that is the font expected.
    const std::string normal_ref = tpl_style("Normal", "Normal", "", "<w:rPr><w:rFonts w:eastAsia=\"宋体\"/></w:rPr>");
    // In the first case TplHead is not in the thesis, so its centring and font go into the heading
    // itself, and the base becomes "a", the thesis's Normal. In the third, the template's "2" is
    // heading 1 and its "1" is Normal; heading 2, based on "2", must end up under the thesis's "2"
    // and based on "1". Copying the ids unchanged would base each heading on the wrong style.
    const std::vector<Case> cases = {
        {"a base the thesis lacks, itself based on Normal",
         THESIS_NORMAL_A + thesis_style("Heading1", "heading 1", ref("basedOn", "a")), "Heading1",
         {{"1",
           {{"level", 1}, {"styleId", "Heading1"}, {"name", "heading 1"},
            {"xml", tpl_style("Heading1", "heading 1", ref("basedOn", "TplHead") + ref("next", "Normal"), H1_PROPS)},
            {"refs",
             {{"TplHead",
               {{"name", "模板标题"},
                {"xml", tpl_style("TplHead", "模板标题", ref("basedOn", "Normal"),
                                  "<w:pPr><w:jc w:val=\"center\"/><w:spacing w:before=\"240\"/></w:pPr>"
                                  "<w:rPr><w:sz w:val=\"30\"/><w:rFonts w:eastAsia=\"楷体\"/></w:rPr>")}}},
              {"Normal", {{"name", "Normal"}, {"xml", normal_ref}}}}}}}},
         "Heading1", "a", "楷体", "", ""},
        {"the template's ids name other styles in the thesis (Word's Normal is WPS's \"a\", its Title \"a0\")",
         thesis_style("a1", "Normal", "", " w:default=\"1\"") + thesis_style("a0", "Title", ref("basedOn", "a1")) +
             thesis_style("a", "表标题", ref("basedOn", "a1")) +
             thesis_style("1", "heading 1", ref("basedOn", "a1") + ref("link", "10")) +
             "<w:style w:type=\"character\" w:styleId=\"10\"><w:name w:val=\"标题 1 字符\"/>" + ref("link", "1") +
             "</w:style>",
         "1",
         {{"1",
           {{"level", 1}, {"styleId", "a0"}, {"name", "heading 1"},
            {"xml", tpl_style("a0", "heading 1", ref("basedOn", "a") + ref("next", "a") + ref("link", "11"), H1_PROPS)},
            {"refs",
             {{"a", {{"name", "Normal"}, {"xml", normal_ref}}},
              {"11", {{"name", "标题 1 字符"}, {"xml", tpl_style("11", "标题 1 字符", "", "", "character")}}}}}}}},
         "1", "a1", "", "a0", "a1"},
        {"ids numbered the other way round, a contents heading based on the thesis's heading 1",
         THESIS_NORMAL_A + thesis_style("1", "heading 1", ref("basedOn", "a")) +
             thesis_style("2", "heading 2", ref("basedOn", "a")) +
             thesis_style("TOC", "TOC Heading", ref("basedOn", "1")),
         "1",
         {{"1",
           {{"level", 1}, {"styleId", "2"}, {"name", "heading 1"},
            {"xml", tpl_style("2", "heading 1", ref("basedOn", "1") + ref("next", "1"), H1_PROPS)},
            {"refs", {{"1", {{"name", "Normal"}, {"xml", normal_ref}}}}}}},
          {"2",
           {{"level", 2}, {"styleId", "3"}, {"name", "heading 2"},
            {"xml", tpl_style("3", "heading 2", ref("basedOn", "2") + ref("next", "1"),
                              "<w:rPr><w:sz w:val=\"28\"/></w:rPr>")},
            {"refs", {{"2", {{"name", "heading 1"}}}, {"1", {{"name", "Normal"}, {"xml", normal_ref}}}}}}}},
         "1", "a", "", "2", "1"},
        {"a profile written before the template's bases were named: the base is the default style",
         THESIS_NORMAL_A + thesis_style("1", "heading 1", ref("basedOn", "a")) +
             thesis_style("2", "heading 2", ref("basedOn", "a")),
         "1",
         {{"1",
           {{"level", 1}, {"styleId", "2"}, {"name", "heading 1"},
            {"xml", tpl_style("2", "heading 1", ref("basedOn", "1") + ref("next", "1"), H1_PROPS)}}}},
         "1", "a", "", "2", "a"},
        {"two thesis styles of one name: the first is replaced, the other keeps its id under a name of its own",
         THESIS_NORMAL_A + thesis_style("1", "heading 1", ref("basedOn", "a")) +
             thesis_style("Heading1", "Heading 1", ref("basedOn", "a")),
         "Heading1",
         {{"1",
           {{"level", 1}, {"styleId", "Heading1"}, {"name", "heading 1"},
            {"xml", tpl_style("Heading1", "heading 1", ref("basedOn", "Normal"), H1_PROPS)},
            {"refs", {{"Normal", {{"name", "Normal"}, {"xml", normal_ref}}}}}}}},
         "1", "a", "", "Heading1", "a"},
        {"a template heading based on nothing stays on the document defaults",
         THESIS_NORMAL_A + thesis_style("1", "heading 1", ref("basedOn", "a")), "1",
         {{"1",
           {{"level", 1}, {"styleId", "1"}, {"name", "heading 1"},
            {"xml", tpl_style("1", "heading 1", ref("next", "a0"), H1_PROPS)},
            {"refs", {{"a0", {{"name", "Normal"}, {"xml", normal_ref}}}}}}}},
         "1", std::nullopt, "", "", ""},
    };
    // The rules for the text, kept apart from the definitions. Level 1 asks for 黑体 at 32 and
    // centred, while the template's definition has size 44, so the checks at the end can tell
    // which of the two the title shows.
    const Json levels = {{"1", {{"zh_font", "黑体"}, {"sz", 32}, {"bold", true}, {"align", "center"}}},
                         {"2", {{"zh_font", "黑体"}, {"sz", 28}, {"bold", true}, {"align", "left"}}},
                         {"body", {{"sz", 24}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        // The title names the thesis's own heading 1 by id. In the case with two styles of one
        // name it names Heading1 and is expected to come out under "1", so paragraphs must follow
        // when a style is settled on another id.
        const std::string body = test::styled_para("第一章 绪论", c.h1_id) +
                                 test::styled_para("本章介绍研究背景与意义，并概述全文的结构安排。");
        const std::string src =
            test::make_docx(tmp.file("t.docx"), body, {{"word/styles.xml", test::hfix::styles_part(c.thesis_styles)}});
        const Json profile = {{"source", "模板.docx"}, {"levels", levels}, {"headingStyles", c.heading_styles}};
        test::hfix::ModifyGuard g(true);
        std::ostringstream err;
        fix(src, tmp.file("o.docx"), profile, false, std::nullopt, err);

        const docxutils::LoadedPackage pkg = docxutils::load(tmp.file("o.docx"));
        const xml::Element* part = pkg.part("word/styles.xml");
        ASSERT_NE(part, nullptr);
        // Comes before the case's own checks because they follow base chains, and these can be
        // relied on once no reference dangles and no chain loops.
        expect_sound_styles(*part);
        const docxutils::StyleMap sm = docxutils::style_map(*part);
        const docxutils::StyleRecord* h1 = sm.get(c.want_id);
        ASSERT_NE(h1, nullptr) << c.want_id;
        EXPECT_EQ(h1->name, "heading 1");
        EXPECT_EQ(h1->basedOn, c.want_base);
        const docxutils::DocDefaults defs = docxutils::doc_defaults(pkg);
        // An empty font means the case makes no claim about what the template's chain passes on.
        // The font and alignment are read through the style alone, since the paragraph's direct
        // formatting would hide them.
        if (!c.want_font.empty()) {
            // What the template's chain gave its heading stays with the definition.
            EXPECT_EQ(docxutils::resolved_style_rpr(sm, c.want_id, defs).get("eastAsia"), c.want_font);
            EXPECT_EQ(docxutils::resolved_style_ppr(sm, c.want_id, defs).get("jc"), "center");
        }
        if (!c.other_id.empty()) {
            ASSERT_NE(sm.get(c.other_id), nullptr);
            EXPECT_EQ(sm.get(c.other_id)->basedOn, c.other_base);
        }
        // The chapter title shows level 1's rule, read as the check reads it.
        const docxutils::ParagraphRecords paras = docxutils::paragraphs(*pkg.root, &sm);
        // Stops here if the copy has no paragraphs, as the lines below read the first one.
        ASSERT_FALSE(paras.empty());
        EXPECT_EQ(paras[0].style.value_or(""), c.want_id);
        // The effective values combine the defaults, the style chain and direct formatting. They
        // must equal the level 1 rule whichever of these supplies them.
        const docxutils::RunProps r = docxutils::effective_rpr(paras[0], sm, defs);
        EXPECT_EQ(r.get("eastAsia"), "黑体");
        EXPECT_EQ(r.get("sz"), "32");
        EXPECT_EQ(r.bold, true);
        EXPECT_EQ(docxutils::effective_ppr(paras[0], sm, defs).get("jc"), "center");
    }
}

// A definition whose chain the thesis closes into a loop: the thesis's Title is based on its
// heading 1, and the template's heading 1 on its Title.
TEST_F(InjectStyleDefs, AChainThatComesBackIsBrokenAtTheWrittenDefinition) {
    const std::string src = thesis(THESIS_NORMAL_A + thesis_style("T", "Title", ref("basedOn", "1")) +
                                   thesis_style("1", "heading 1", ref("basedOn", "a")));
    StyleDefs defs;
    // On its own this definition is sound, and so is the thesis. Together they make heading 1 rest
    // on T and T on heading 1, a chain without an end.
    defs.set("1", tpl_style("1", "heading 1", ref("basedOn", "T"), H1_PROPS));
    const auto root = xml::parse(inject(src, defs));
    expect_sound_styles(*root);
    const xml::Element* h1 = root->child(root->size() - 1);
    // The written definition gives up its base and takes the thesis's default style "a". The
    // thesis's Title keeps its own, so the repair touches only the style that was being written
    // anyway.
    EXPECT_EQ(detail::wattr(detail::child(*h1, "basedOn"), "val"), "a");
    // Written in the schema's order.
    EXPECT_EQ(str(*h1), "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/>"
                        "<w:basedOn w:val=\"a\"/><w:uiPriority w:val=\"9\"/><w:qFormat/><w:pPr><w:keepNext/>"
                        "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"44\"/></w:rPr></w:style>");
}

// When a template base is not carried over, its properties are folded into the definition that
// relied on it. The definition's own values win, as they would through inheritance, and the base
// fills in what is missing, value by value within fonts and spacing.
TEST(StyleDefinitions, ABaseFoldsInWhatTheDefinitionDoesNotState) {
    struct Case {
        std::string def, base;
        // False when the level's written format has no indent. The base's w:ind is then left out,
        // since folding it in would bring back the indent that had been removed from the
        // definition.
        bool with_indent;
        std::string want;
    };
    // In the second case the definition's spacing after of 120 stands against the base's 0, and
    // the base's beforeLines of 50 joins it in the same element. In the first, 黑体 blocks the
    // base's theme font, because the two would otherwise compete for the East Asian slot.
    const std::vector<Case> cases = {
        // Fonts by slot: the definition's East Asian font stands, the base's Latin fonts come; a
        // theme font and a plain one of a slot are one value.
        {"<w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr>",
         "<w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:eastAsiaTheme=\"minorEastAsia\"/><w:b/></w:rPr>", true,
         "<w:rPr><w:rFonts w:eastAsia=\"黑体\" w:ascii=\"Arial\" w:hAnsi=\"Arial\"/><w:b/></w:rPr>"},
        // Spacing by value; the base's list never comes; properties go where the schema puts them.
        {"<w:pPr><w:spacing w:after=\"120\"/><w:jc w:val=\"center\"/></w:pPr>",
         "<w:pPr><w:keepNext/><w:numPr><w:numId w:val=\"3\"/></w:numPr><w:spacing w:beforeLines=\"50\" w:after=\"0\"/>"
         "<w:ind w:firstLineChars=\"200\"/></w:pPr>",
         true,
         "<w:pPr><w:keepNext/><w:spacing w:after=\"120\" w:beforeLines=\"50\"/><w:ind w:firstLineChars=\"200\"/>"
         "<w:jc w:val=\"center\"/></w:pPr>"},
        // A level written without indent takes none from a base either.
        {"", "<w:pPr><w:ind w:firstLineChars=\"200\"/><w:jc w:val=\"center\"/></w:pPr>", false,
         "<w:pPr><w:jc w:val=\"center\"/></w:pPr>"},
        // Run properties of the paragraph mark, and the definition's own that the base repeats.
        {"<w:pPr><w:rPr><w:sz w:val=\"20\"/></w:rPr></w:pPr><w:rPr><w:sz w:val=\"32\"/></w:rPr>",
         "<w:pPr><w:rPr><w:b/></w:rPr></w:pPr><w:rPr><w:sz w:val=\"24\"/><w:kern w:val=\"2\"/></w:rPr>", true,
         "<w:pPr><w:rPr><w:b/><w:sz w:val=\"20\"/></w:rPr></w:pPr><w:rPr><w:kern w:val=\"2\"/><w:sz w:val=\"32\"/></w:rPr>"},
    };
    for (const Case& c : cases) {
        auto def = xml::parse(STYLE_OPEN + c.def + "</w:style>");
        const auto base = xml::parse(STYLE_OPEN + c.base + "</w:style>");
        // Changes the definition in place and only reads the base, so one base can be folded into
        // several definitions.
        _fold_base(*def, *base, c.with_indent);
        // The namespace declaration is taken out of the expected opening because the str helper
        // writes the element without it.
        EXPECT_EQ(str(*def), text::replace_all(STYLE_OPEN, std::string(" ") + test::W_NS_DECL, "") + c.want + "</w:style>")
            << c.def << " / " << c.base;
    }
}

}  // namespace
}  // namespace vlm::headings_fix
