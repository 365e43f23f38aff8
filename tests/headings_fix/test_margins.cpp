// Page margins of the sections.
#include "tests/headings_fix/helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using test::hfix::J;
using test::hfix::str;

using test::hfix::doc;

// Wraps page requirements as the ones stated in a comment, under spec.page. The joined string is a
// temporary, but it lives until the call that reads c_str() has returned.
Json profile(const char* page) { return J((std::string(R"({"spec": {"page": )") + page + "}}").c_str()); }

// The matches come in document order. Where a section holds a tracked change, the last match would
// be the former w:pgMar inside it, so the test for that case picks by index instead. The result is
// null when no section has margins.
xml::Element* last_pgmar(xml::Element& root) {
    auto all = root.iter(docxutils::w("pgMar"));
    return all.empty() ? nullptr : all.back();
}

TEST(SectionMargins, RewritesDifferingEdgesOnly) {
    auto root = doc("<w:p/><w:sectPr><w:pgSz w:w=\"11906\"/><w:pgMar w:top=\"1418\" w:right=\"1800\" "
                    "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>");
    // 1440 twips are 2.54 cm, so 2.5 cm is 1417 twips, 3 cm 1701 and 3.17 cm 1797. Whole twips are
    // compared without tolerance: 1418 and 1800 are rewritten although old and new look alike when
    // printed to two places. The bottom edge, 1440 for 2.54 cm, matches and gives no entry. The
    // header distance is not written.
    auto r = _fix_sect_margins(*root, profile(R"({"top_cm": 2.5, "bottom_cm": 2.54, "left_cm": 3.17,
        "right_cm": "3", "header_cm": 1.0})"));
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.edges, (std::vector<MarginChange>{{"上", "2.50cm", "2.50cm"}, {"左", "3.17cm", "3.17cm"},
                                                  {"右", "3.17cm", "3.00cm"}}));
    EXPECT_EQ(str(*last_pgmar(*root)), "<w:pgMar w:top=\"1417\" w:right=\"1701\" w:bottom=\"1440\" w:left=\"1797\" "
                                        "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>");
    // Run again: everything matches now.
    auto again = _fix_sect_margins(*root, profile(R"({"top_cm": 2.5, "bottom_cm": 2.54, "left_cm": 3.17,
        "right_cm": "3"})"));
    // The twips just written are the ones the same centimetres convert to, so a repeated run finds
    // no difference.
    EXPECT_FALSE(again.changed);
    EXPECT_TRUE(again.edges.empty());
}

TEST(SectionMargins, EverySectionWithMarginsChangesRecordedOnceFromTheLast) {
    auto root = doc("<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"100\"/></w:sectPr></w:pPr></w:p>"
                    "<w:p/><w:sectPr><w:pgMar w:top=\"200\" w:right=\"10\"/></w:sectPr>");
    // Both sections are set, but each edge gives one entry, whose old value comes from the last
    // section: 200 twips print as 0.35cm, where the first section's 100 would print as 0.18cm.
    auto r = _fix_sect_margins(*root, profile(R"({"top_cm": 1, "right_cm": 1})"));
    EXPECT_EQ(r.edges, (std::vector<MarginChange>{{"上", "0.35cm", "1.00cm"}, {"右", "0.02cm", "1.00cm"}}));
    auto all = root->iter(docxutils::w("pgMar"));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(str(*all[0]), "<w:pgMar w:top=\"567\" w:right=\"567\"/>");
    EXPECT_EQ(str(*all[1]), "<w:pgMar w:top=\"567\" w:right=\"567\"/>");

    // Only paragraph-level sections.
    auto paras = doc("<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"100\"/></w:sectPr></w:pPr></w:p>"
                     "<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"100\"/></w:sectPr></w:pPr></w:p>");
    _fix_sect_margins(*paras, profile(R"({"top_cm": 1})"));
    auto pm = paras->iter(docxutils::w("pgMar"));
    EXPECT_EQ(pm[0]->get(docxutils::w("top")), "567");
    EXPECT_EQ(pm[1]->get(docxutils::w("top")), "567");
}

// Each section that differs is told at its first paragraph, with what it shows and what is asked;
// without writing, the tree stays as it was and the answer is the same.
TEST(SectionMargins, SectionsThatDifferAtTheirFirstParagraph) {
    // A w:sectPr inside a paragraph closes the section that ends there. The first section is at
    // 567 twips, already 1 cm, so only the second is reported, and its first paragraph is the one
    // after the closing paragraph.
    const std::string body = "<w:p><w:r><w:t>封面</w:t></w:r></w:p>"
                             "<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"567\" w:left=\"567\"/></w:sectPr></w:pPr></w:p>"
                             "<w:p><w:r><w:t>第一章</w:t></w:r></w:p><w:p/>"
                             "<w:sectPr><w:pgMar w:top=\"200\" w:left=\"10\"/></w:sectPr>";
    for (const bool write : {false, true}) {
        auto root = doc(body);
        const std::string before = str(*root);
        auto r = _fix_sect_margins(*root, _page_margins(_profile_parts(profile(R"({"top_cm": 1, "left_cm": 1})"))), write);
        ASSERT_EQ(r.sections.size(), 1u) << write;
        ASSERT_NE(r.sections[0].first_para, nullptr);
        EXPECT_EQ(_text_of(*r.sections[0].first_para), "第一章");
        EXPECT_EQ(r.sections[0].differs, "上 0.35cm → 1.00cm；左 0.02cm → 1.00cm");
        EXPECT_EQ(r.edges.size(), 2u);
        EXPECT_EQ(str(*root) == before, !write);
    }
}

TEST(SectionMargins, TrackedFormerPropertiesAreNotTheSection) {
    auto root = doc("<w:p/><w:sectPr><w:pgMar w:top=\"1440\"/><w:sectPrChange w:id=\"1\"><w:sectPr><w:pgMar "
                    "w:top=\"1000\"/></w:sectPr></w:sectPrChange></w:sectPr>");
    auto r = _fix_sect_margins(*root, profile(R"({"top_cm": 2.5})"));
    // The old value comes from the live 1440, not from the tracked 1000, which would print as
    // 1.76cm.
    EXPECT_EQ(r.edges, (std::vector<MarginChange>{{"上", "2.54cm", "2.50cm"}}));
    auto all = root->iter(docxutils::w("pgMar"));
    EXPECT_EQ(all[0]->get(docxutils::w("top")), "1417");
    // The former value has to survive, since rejecting the tracked change brings it back.
    EXPECT_EQ(all[1]->get(docxutils::w("top")), "1000");
}

TEST(SectionMargins, MissingMarginsElementIsCreatedInPlace) {
    struct Case {
        std::string sect;
        std::string want;
    };
    // A created w:pgMar starts with fixed header, footer and gutter values, and the requested edge
    // is added after them: 2 cm is 1134 twips. Edges that were not asked for are left out.
    const std::string made = "<w:pgMar w:header=\"851\" w:footer=\"992\" w:gutter=\"0\" w:right=\"1134\"/>";
    // w:sectPr has a fixed child order: the new element goes after references, type and page size
    // and before columns and document grid, whichever of these exist.
    const std::vector<Case> cases = {
        {"<w:sectPr/>", "<w:sectPr>" + made + "</w:sectPr>"},
        {"<w:sectPr><w:headerReference/><w:type/><w:pgSz/><w:cols/></w:sectPr>",
         "<w:sectPr><w:headerReference/><w:type/><w:pgSz/>" + made + "<w:cols/></w:sectPr>"},
        {"<w:sectPr><w:footerReference/><w:docGrid/></w:sectPr>",
         "<w:sectPr><w:footerReference/>" + made + "<w:docGrid/></w:sectPr>"},
    };
    for (const auto& c : cases) {
        auto root = doc("<w:p/>" + c.sect);
        auto r = _fix_sect_margins(*root, profile(R"({"right_cm": 2})"));
        EXPECT_EQ(r.edges, (std::vector<MarginChange>{{"右", "（默认）", "2.00cm"}})) << c.sect;
        EXPECT_EQ(str(*root->find(docxutils::w("body"))->child(1)), c.want);
    }
    // Only header and footer distances asked for: no edge written, but the element exists.
    auto root = doc("<w:p/><w:sectPr><w:pgSz/></w:sectPr>");
    // 1.5 cm would be 850 twips, so the 851 below is the fixed starting value and not the request.
    // The changed flag follows the edges alone and stays false.
    auto r = _fix_sect_margins(*root, profile(R"({"header_cm": 1.5, "footer_cm": 1.75})"));
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(str(*root->find(docxutils::w("body"))->child(1)),
              "<w:sectPr><w:pgSz/><w:pgMar w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>");
}

TEST(SectionMargins, NothingToDo) {
    const std::string body = "<w:p/><w:sectPr><w:pgMar w:top=\"1440\"/></w:sectPr>";
    for (const Json& p : {J("{}"), J(R"({"spec": {}})"), J(R"({"spec": {"page": null}})"), J(R"({"spec": {"page": {}}})"),
                          J(R"({"spec": null})"), Json(nullptr)}) {
        auto root = doc(body);
        auto r = _fix_sect_margins(*root, p);
        EXPECT_FALSE(r.changed) << json::dump(p, -1);
        EXPECT_EQ(str(*root), str(*doc(body)));
    }
    auto nosect = doc("<w:p/>");
    EXPECT_FALSE(_fix_sect_margins(*nosect, profile(R"({"top_cm": 2})")).changed);
    // Requirements that are not numbers are passed over.
    auto root = doc(body);
    // A number written as text, like the 3 in the first test, is accepted, but one with a unit
    // does not count as a number here.
    auto r = _fix_sect_margins(*root, profile(R"({"top_cm": "2.5cm", "bottom_cm": null, "left_cm": "abc"})"));
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(last_pgmar(*root)->get(docxutils::w("top")), "1440");
}

TEST(SectionMargins, ValuesThatAreNotWholeNumbersAreRewritten) {
    // Every edge is read before any is written: the fraction in the bottom edge ends nothing.
    auto root = doc("<w:p/><w:sectPr><w:pgMar w:top=\"1000\" w:right=\"2.5cm\" w:bottom=\"1440.5\" w:left=\"abc\" "
                    "w:header=\"851\"/></w:sectPr>");
    // Values that can be read are shown in centimetres, 1440.5 as 2.54cm, and others as they
    // stand, like abc. The right edge already means 2.5 cm, yet it is rewritten as 1417 because it
    // is not a plain whole number.
    auto r = _fix_sect_margins(*root, profile(R"({"top_cm": 1, "bottom_cm": 2.54, "left_cm": 3, "right_cm": 2.5})"));
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.edges, (std::vector<MarginChange>{{"上", "1.76cm", "1.00cm"}, {"下", "2.54cm", "2.54cm"},
                                                  {"左", "abc", "3.00cm"}, {"右", "2.50cm", "2.50cm"}}));
    EXPECT_EQ(str(*last_pgmar(*root)),
              "<w:pgMar w:top=\"567\" w:right=\"1417\" w:bottom=\"1440\" w:left=\"1701\" w:header=\"851\"/>");
    // Written in the plain form, the edges match on the next run.
    EXPECT_FALSE(_fix_sect_margins(*root, profile(R"({"top_cm": 1, "bottom_cm": 2.54, "left_cm": 3, "right_cm": 2.5})"))
                     .changed);
    // An empty value is rewritten too.
    auto empty = doc("<w:p/><w:sectPr><w:pgMar w:top=\"\"/></w:sectPr>");
    // An empty attribute is reported as （默认）, the same as a missing one.
    EXPECT_EQ(_fix_sect_margins(*empty, profile(R"({"top_cm": 1})")).edges,
              (std::vector<MarginChange>{{"上", "（默认）", "1.00cm"}}));
    EXPECT_EQ(last_pgmar(*empty)->get(docxutils::w("top")), "567");
}

// Without margins stated in a comment, the template's own section margins (twips) are the
// requirement, as the check compares them; every section with margins of its own is set, and
// each edge is recorded once.
TEST(SectionMargins, TemplateMarginsWithoutCommentsSetEverySection) {
    const std::string sect = "<w:sectPr><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
                             "w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";
    auto root = doc("<w:p><w:pPr>" + sect + "</w:pPr></w:p><w:p><w:pPr><w:sectPr/></w:pPr></w:p><w:p/>" + sect);
    // The spec's page names only a header distance, no edge, so the template's own page decides.
    // Its values are twips, taken as text or number; 1134 is 2 cm and 1701 is 3 cm. The x for the
    // right edge is passed over and the 1800 stays.
    const Json p = J(R"({"spec": {"page": {"header_cm": 1.5}},
                         "page": {"top": "1134", "bottom": 1134, "left": "1701", "right": "x"}})");
    auto r = _fix_sect_margins(*root, p);
    EXPECT_EQ(r.edges, (std::vector<MarginChange>{{"上", "2.54cm", "2.00cm"}, {"下", "2.54cm", "2.00cm"},
                                                  {"左", "3.17cm", "3.00cm"}}));
    const auto all = root->iter(docxutils::w("pgMar"));
    ASSERT_EQ(all.size(), 2u);  // the section without margins of its own gets none
    for (const xml::Element* m : all)
        EXPECT_EQ(str(*m), "<w:pgMar w:top=\"1134\" w:right=\"1800\" w:bottom=\"1134\" w:left=\"1701\" "
                           "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>");
    EXPECT_FALSE(_fix_sect_margins(*root, p).changed);
    // A comment's margins win over the template's own.
    auto r2 = _fix_sect_margins(*root, J(R"({"spec": {"page": {"top_cm": 2.5}}, "page": {"top": "1134"}})"));
    EXPECT_EQ(r2.edges, (std::vector<MarginChange>{{"上", "2.00cm", "2.50cm"}}));
}

// A page spec in another form than a map states nothing: the other one decides.
TEST(SectionMargins, PagesInAnotherFormStateNothing) {
    // The new value tells which side was used: a template top of 1134 twips gives 2.00cm, a
    // comment's top_cm of 1 gives 1.00cm. In the last row neither page is a map, so no edge
    // changes.
    const std::vector<std::pair<const char*, std::vector<MarginChange>>> cases = {
        {R"({"spec": "2.5cm", "page": {"top": "1134"}})", {{"上", "2.54cm", "2.00cm"}}},
        {R"({"spec": {"page": [{"top_cm": 1}]}, "page": {"top": "1134"}})", {{"上", "2.54cm", "2.00cm"}}},
        {R"({"spec": {"page": {"top_cm": 1}}, "page": "1134"})", {{"上", "2.54cm", "1.00cm"}}},
        {R"({"spec": {"page": null}, "page": [{"top": "1134"}]})", {}},
    };
    for (const auto& [p, want] : cases) {
        auto root = doc("<w:p/><w:sectPr><w:pgMar w:top=\"1440\"/></w:sectPr>");
        EXPECT_EQ(_fix_sect_margins(*root, J(p)).edges, want) << p;
    }
}

}  // namespace
}  // namespace vlm::headings_fix
