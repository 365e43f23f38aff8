// List labels as Word shows them: the list a paragraph takes, the counting of every list in
// document order, and the label text of each number format.
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/docxutils/package.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vlm::docxutils {
namespace {

// Builds one level that starts at 1. extra goes after w:lvlText, which is where the callers put
// w:suff or w:lvlRestart. The result declares no namespace, so it parses only inside an element
// that declares w, and fmt and text are pasted in unescaped, so they must hold no quote, ampersand
// or angle bracket. LevelsThatCarryWords cuts the first six characters off the result, so it has
// to go on opening with exactly "<w:lvl".
std::string lvl(int ilvl, const std::string& fmt, const std::string& text, const std::string& extra = "") {
    return "<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + fmt +
           "\"/><w:lvlText w:val=\"" + text + "\"/>" + extra + "</w:lvl>";
}

// 1: "1." lists; 2: "（%1）" steps starting at 3 with a space after; 3: chineseCounting chapters with
// "%1.%2" under them; 4: bullets; 5 and 6: numbering 1 again, 6 restarting at 1; 7: a level the
// model cannot write; 8: a second level that never restarts.
const std::string NUMBERING =
    std::string("<w:numbering ") + test::W_NS_DECL + ">" + "<w:abstractNum w:abstractNumId=\"10\">" +
    lvl(0, "decimal", "%1.") + "</w:abstractNum>" + "<w:abstractNum w:abstractNumId=\"20\">" +
    "<w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/><w:numFmt w:val=\"decimal\"/><w:suff w:val=\"space\"/>"
    "<w:lvlText w:val=\"（%1）\"/></w:lvl></w:abstractNum>" +
    "<w:abstractNum w:abstractNumId=\"30\">" + lvl(0, "chineseCounting", "第%1章", "<w:suff w:val=\"nothing\"/>") +
    lvl(1, "decimal", "%1.%2") + "</w:abstractNum>" + "<w:abstractNum w:abstractNumId=\"40\">" +
    lvl(0, "bullet", "•") + "</w:abstractNum>" + "<w:abstractNum w:abstractNumId=\"70\">" +
    lvl(0, "hebrew1", "%1.") + "</w:abstractNum>" + "<w:abstractNum w:abstractNumId=\"80\">" + lvl(0, "upperLetter", "%1") +
    lvl(1, "lowerRoman", "%2)", "<w:lvlRestart w:val=\"0\"/>") + "</w:abstractNum>" +
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num>" +
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"20\"/></w:num>" +
    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"30\"/></w:num>" +
    "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"40\"/></w:num>" +
    "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"10\"/></w:num>" +
    "<w:num w:numId=\"6\"><w:abstractNumId w:val=\"10\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/>"
    "</w:lvlOverride></w:num>" +
    "<w:num w:numId=\"7\"><w:abstractNumId w:val=\"70\"/></w:num>" +
    "<w:num w:numId=\"8\"><w:abstractNumId w:val=\"80\"/></w:num>" + "</w:numbering>";

// "Chapter" numbers its paragraphs through list 3 (level 0 by the style, 1 for "Section", which
// is based on it and names only its level).
const std::string STYLES =
    std::string("<w:styles ") + test::W_NS_DECL + ">" +
    "<w:style w:type=\"paragraph\" w:styleId=\"Chapter\"><w:name w:val=\"heading 1\"/><w:pPr><w:numPr>"
    "<w:numId w:val=\"3\"/></w:numPr></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Section\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Chapter\"/>"
    "<w:pPr><w:numPr><w:ilvl w:val=\"1\"/></w:numPr></w:pPr></w:style></w:styles>";

// Writes the level out even when it is 0, so the paragraph states both halves of its numbering
// itself. A row that wants the level or the list to come from a style has to spell out its own
// w:pPr instead.
std::string num(const std::string& id, int ilvl = 0) {
    return "<w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/><w:numId w:val=\"" + id +
           "\"/></w:numPr></w:pPr>";
}
// States no numbering on the paragraph, so whatever list it shows comes from the style or the
// styles that one is based on.
std::string styled(const std::string& sid) { return "<w:pPr><w:pStyle w:val=\"" + sid + "\"/></w:pPr>"; }

// All rows share one document, and a label depends on every earlier row that counts in the same
// list. Row 10 (list 5) is "3." because lists 1 and 5 use the same abstract definition and rows 1
// and 2 already took 1 and 2. A row added in the middle shifts the later labels and also the fixed
// indexes 15 and 3 used below.
TEST(ListNumbering, LabelsCountAsWordCountsThem) {
    // Positions here pair with the expected labels below one for one, counted from 0. The
    // "Section" rows 3 and 4 come after the first chapter and count 1 and 2; row 8 comes after the
    // second chapter and is 1 again.
    const std::vector<std::string> ppr = {
        styled("Chapter"), num("1"), num("1"), styled("Section"), styled("Section"), num("2"), num("2"),
        styled("Chapter"), styled("Section"), num("4"), num("5"), num("6"), num("6"),
        // numId 0 takes the style's number away; a list that does not exist shows none.
        "<w:pPr><w:pStyle w:val=\"Chapter\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr></w:pPr>", num("99"),
        num("7"), num("8"), num("8", 1), num("8"), num("8", 1)};
    std::string body;
    for (const std::string& p : ppr) body += "<w:p>" + p + "<w:r><w:t>x</w:t></w:r></w:p>";
    // The model is built from bare pointers into these trees, so they stay in locals that outlive
    // it.
    auto numbering = xml::parse(NUMBERING);
    auto styles = xml::parse(STYLES);
    auto doc = xml::parse(std::string("<w:body ") + test::W_NS_DECL + ">" + body + "</w:body>");
    const ListNumbering model(numbering.get(), styles.get());
    // The result is keyed by the address of the paragraph element. The lookups below work only
    // with elements taken from this same tree, and only while doc is alive.
    const auto labels = model.labels(*doc);
    const std::vector<xml::Element*> paras = doc->findall(w("p"));

    // suffix is what follows the label; "tab" is expected wherever the level has no w:suff. value
    // is the count at the paragraph's own level, so "二.1" carries 1 and not the chapter's 2.
    struct Want {
        std::string text, suffix;
        long long value;
    };
    // The chapter list restarts its sections, which show the chapter number in its own format
    // ("一.1": no legal numbering); list 5 goes on from list 1, list 6 starts again;
    // level 1 of list 8 never restarts.
    const std::vector<std::optional<Want>> want = {
        Want{"第一章", "nothing", 1}, Want{"1.", "tab", 1},  Want{"2.", "tab", 2},   Want{"一.1", "tab", 1},
        Want{"一.2", "tab", 2},      Want{"（3）", "space", 3}, Want{"（4）", "space", 4}, Want{"第二章", "nothing", 2},
        Want{"二.1", "tab", 1},      Want{"•", "tab", 1},  Want{"3.", "tab", 3},   Want{"1.", "tab", 1},
        Want{"2.", "tab", 2},       std::nullopt,         std::nullopt,           Want{"", "tab", 1},
        Want{"A", "tab", 1},        Want{"i)", "tab", 1}, Want{"B", "tab", 2},    Want{"ii)", "tab", 2}};
    // Stops the test on a mismatch, since the loop below indexes both vectors with one counter.
    ASSERT_EQ(paras.size(), want.size());
    for (std::size_t i = 0; i < paras.size(); ++i) {
        auto it = labels.find(paras[i]);
        // A paragraph without a list must be missing from the map altogether; an entry with empty
        // text would fail here.
        if (!want[i]) {
            EXPECT_EQ(it, labels.end()) << i;
            continue;
        }
        ASSERT_NE(it, labels.end()) << i;
        // Row 15 belongs to list 7, whose hebrew1 format cannot be written. The paragraph still
        // gets an entry, because it is in a list, but rendered is false. Its text, suffix and
        // value are left uncompared, so the expected row only says that an entry exists.
        if (i == 15) {
            EXPECT_FALSE(it->second.rendered);
            continue;
        }
        EXPECT_TRUE(it->second.rendered) << i;
        EXPECT_EQ(it->second.text, want[i]->text) << i;
        EXPECT_EQ(it->second.suffix, want[i]->suffix) << i;
        EXPECT_EQ(it->second.value, want[i]->value) << i;
    }
    // The "Section" paragraph joins two styles: level 1 is its own and list 3 comes from
    // "Chapter". Asked by name, "Chapter" gives level 0 because it states no level, and an unknown
    // style gives nothing.
    EXPECT_EQ(model.num_of(*paras[3]), (NumRef{"3", 1}));
    EXPECT_EQ(model.style_num("Chapter"), (NumRef{"3", 0}));
    EXPECT_FALSE(model.style_num("Missing"));
}

// Which list and level a paragraph shows, and the label it writes, one small fixture a row.
TEST(ListNumbering, TheListAndLevelAParagraphShows) {
    // List 1: "第%1章" over "%1.%2"; list 2 defines its level 0 twice; list 3 is "（%1）".
    const std::string numbering =
        std::string("<w:numbering ") + test::W_NS_DECL + ">" + "<w:abstractNum w:abstractNumId=\"1\">" +
        lvl(0, "chineseCounting", "第%1章") + lvl(1, "decimal", "%1.%2") + "</w:abstractNum>" +
        "<w:abstractNum w:abstractNumId=\"2\">" + lvl(0, "decimal", "图%1") + lvl(0, "decimal", "%1.") +
        "</w:abstractNum><w:abstractNum w:abstractNumId=\"3\">" + lvl(0, "decimal", "（%1）") + "</w:abstractNum>" +
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>"
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num>"
        "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"3\"/></w:num></w:numbering>";
    // Leaves out w:basedOn and w:pPr when their argument is empty, so "states nothing" is tested
    // as a missing element and not as an empty one.
    auto style = [](const std::string& id, const std::string& based, const std::string& num_pr) {
        return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\">" +
               (based.empty() ? "" : "<w:basedOn w:val=\"" + based + "\"/>") +
               (num_pr.empty() ? "" : "<w:pPr><w:numPr>" + num_pr + "</w:numPr></w:pPr>") + "</w:style>";
    };
    // label is compared only when want holds a list; the rows without one leave it empty.
    struct Case {
        const char* name;
        std::string styles;  // the w:style elements
        std::string ppr;     // the paragraph's w:pPr content
        std::optional<NumRef> want;
        std::string label;
    };
    const std::string level1 = "<w:ilvl w:val=\"1\"/>";
    // In the style chain row, "Leaf" states nothing, "Mid" gives level 1 and "Base" gives list 1,
    // so the paragraph is at level 1 of list 1. No chapter paragraph comes before it, yet it shows
    // "一.1": a level above that has not been counted stands at its start value, here 1. In the
    // cycle row, A leads to B, which names list 3, so the answer is found before the walk returns
    // to A.
    const std::vector<Case> cases = {
        {"ilvl is a number", "", "<w:numPr><w:ilvl w:val=\"01\"/><w:numId w:val=\"1\"/></w:numPr>", NumRef{"1", 1},
         "一.1"},
        {"the first of two definitions of a level", "", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr>",
         NumRef{"2", 0}, "图1"},
        {"numId on the paragraph, the level from its style", style("Item", "", level1),
         "<w:pStyle w:val=\"Item\"/><w:numPr><w:numId w:val=\"1\"/></w:numPr>", NumRef{"1", 1}, "一.1"},
        {"numId 0 takes the style's list away", style("Step", "", "<w:numId w:val=\"3\"/>"),
         "<w:pStyle w:val=\"Step\"/><w:numPr><w:numId w:val=\"0\"/></w:numPr>", std::nullopt, ""},
        {"numId 0 in the style", style("Off", "", "<w:numId w:val=\"0\"/>"), "<w:pStyle w:val=\"Off\"/>",
         std::nullopt, ""},
        {"the list through the style chain",
         style("Base", "", "<w:numId w:val=\"1\"/>") + style("Mid", "Base", level1) + style("Leaf", "Mid", ""),
         "<w:pStyle w:val=\"Leaf\"/>", NumRef{"1", 1}, "一.1"},
        {"a cycle in basedOn ends the walk", style("A", "B", "") + style("B", "A", "<w:numId w:val=\"3\"/>"),
         "<w:pStyle w:val=\"A\"/>", NumRef{"3", 0}, "（1）"},
        {"a cycle without a list", style("C", "D", "") + style("D", "C", ""), "<w:pStyle w:val=\"C\"/>",
         std::nullopt, ""},
    };
    auto part = xml::parse(numbering);
    // Each row gets a document of one paragraph, so counting starts afresh and every label is a
    // first one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto styles = xml::parse(std::string("<w:styles ") + test::W_NS_DECL + ">" + c.styles + "</w:styles>");
        auto doc = xml::parse(std::string("<w:body ") + test::W_NS_DECL + "><w:p><w:pPr>" + c.ppr +
                              "</w:pPr><w:r><w:t>x</w:t></w:r></w:p></w:body>");
        // Goes through style records read beforehand, while the first test hands the model the
        // styles tree; both ways must resolve a paragraph's list alike.
        const StyleMap style_records = style_map(*styles);
        const ListNumbering model = ListNumbering::over(part.get(), style_records);
        const xml::Element& p = *doc->find(w("p"));
        EXPECT_EQ(model.num_of(p), c.want);
        const auto labels = model.labels(*doc);
        auto it = labels.find(&p);
        // A label has to exist exactly when num_of finds a list. The paragraph is looked up by
        // address, so p must be the element inside doc and not a copy.
        ASSERT_EQ(it != labels.end(), c.want.has_value());
        if (it != labels.end()) { EXPECT_EQ(it->second.text, c.label); }
    }
}

TEST(ListNumbering, WhatAStyleChainStates) {
    // What a definition of its own must carry to show what the style shows: numId "0" too, and
    // no level where none is stated.
    const std::string styles = std::string("<w:styles ") + test::W_NS_DECL + ">" +
        "<w:style w:styleId=\"H1\"><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>"
        "<w:style w:styleId=\"H2\"><w:basedOn w:val=\"H1\"/><w:pPr><w:numPr><w:ilvl w:val=\"1\"/></w:numPr></w:pPr></w:style>"
        "<w:style w:styleId=\"Off\"><w:basedOn w:val=\"H1\"/><w:pPr><w:numPr><w:numId w:val=\"0\"/></w:numPr></w:pPr></w:style>"
        "<w:style w:styleId=\"Level\"><w:pPr><w:numPr><w:ilvl w:val=\"2\"/><w:numId/></w:numPr></w:pPr></w:style>"
        "<w:style w:styleId=\"Named\"><w:basedOn w:val=\"Level\"/><w:pPr><w:numPr><w:numId w:val=\"5\"/></w:numPr></w:pPr></w:style>"
        "<w:style w:styleId=\"Plain\"/></w:styles>";
    auto root = xml::parse(styles);
    const StyleMap map = style_map(*root);
    // No numbering part is given on purpose: what a style chain states can be read from the styles
    // alone, while a list to show needs its definition as well.
    const ListNumbering model = ListNumbering::over(nullptr, map);
    // Joins list and level as "list/level" with "-" for a part that is not stated. This keeps
    // "0/-", a style that turns numbering off, apart from "-/-", a style that says nothing.
    auto shown = [](const StyleNumPr& s) {
        return s.num_id.value_or("-") + "/" + (s.ilvl ? std::to_string(*s.ilvl) : std::string("-"));
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"H1", "1/-"}, {"H2", "1/1"}, {"Off", "0/-"},
        // a level alone (a w:numId without a value names no list), and a level above the style
        // that names the list, which is not that style's
        {"Level", "-/2"}, {"Named", "5/-"},
        {"Plain", "-/-"}, {"Missing", "-/-"}};
    // Each style is asked through the free function and through the model, so the two cannot drift
    // apart. For "H2" the walk takes level 1 from the style itself and list 1 from "H1", giving
    // "1/1".
    for (const auto& [id, want] : cases) {
        EXPECT_EQ(shown(style_num_pr(map, id)), want) << id;
        EXPECT_EQ(shown(model.style_num_pr(id)), want) << id;
    }
    // Without a numbering part no style shows a list.
    EXPECT_FALSE(model.style_num("H1"));
}

// Words are letters or characters beyond the number, its punctuation and its separators: "图2-%1"
// has one, "%1.%2" and "（%1）" have none. A bullet carries no words even when its sign is a
// character such as "第", so the format has to be looked at as well as the text.
TEST(ListNumbering, LevelsThatCarryWords) {
    struct Case {
        std::string fmt, text;
        bool words;
    };
    const Case cases[] = {{"chineseCounting", "第%1章", true}, {"decimal", "图%1", true},   {"decimal", "图2-%1", true},
                          {"decimal", "Figure %1", true},      {"decimal", "%1.", false},  {"decimal", "（%1）", false},
                          {"decimal", "%1.%2", false},        {"bullet", "•", false},     {"bullet", "第", false}};
    for (const Case& c : cases) {
        // Drops the first six characters, "<w:lvl", and writes them again with the namespace
        // declaration, so the level parses as a root of its own.
        auto level = xml::parse("<w:lvl " + std::string(test::W_NS_DECL) + lvl(0, c.fmt, c.text).substr(6));
        // Only the level is filled in, so the answer has to come from the level's definition and
        // not from a label text already worked out. The label borrows the element, which level
        // keeps alive for this pass.
        ListLabel label;
        label.lvl = level.get();
        EXPECT_EQ(carries_words(label), c.words) << c.text;
    }
    // A label without a level answers false.
    EXPECT_FALSE(carries_words(ListLabel{}));
}

// Letters repeat after Z instead of pairing up: 26 is Z, 27 AA and 28 BB. In Chinese counting 15
// drops the leading one ("十五") and 105 fills the empty tens with a zero ("一百零五"). An enclosed 25
// falls back to plain digits, while a format the function does not know gives nothing, so a caller
// can tell the two apart.
TEST(ListNumbering, NumberFormats) {
    struct Case {
        long long n;
        const char* fmt;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {7, "decimal", "7"},           {7, "decimalZero", "07"},         {12, "decimalZero", "12"},
        {1, "chineseCounting", "一"},  {10, "chineseCounting", "十"},     {15, "chineseCounting", "十五"},
        {23, "chineseCounting", "二十三"}, {105, "chineseCountingThousand", "一百零五"},
        {1000, "chineseCountingThousand", "一千"}, {3, "ideographTraditional", "丙"}, {28, "upperLetter", "BB"},
        {4, "lowerLetter", "d"},       {14, "upperRoman", "XIV"},         {9, "lowerRoman", "ix"},
        {3, "decimalEnclosedCircle", "③"}, {25, "decimalEnclosedCircle", "25"}, {2, "hebrew1", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(format_list_number(c.n, c.fmt), c.want) << c.fmt << " " << c.n;
}

// The paragraph names list 1 in both packages, but a list id alone gives neither a list nor a
// label without a definition behind it.
TEST(ListNumbering, PackageWithoutNumberingNumbersNothing) {
    test::TempDir tmp;
    auto pkg = load(test::make_docx(tmp.file("a.docx"), "<w:p>" + num("1") + "<w:r><w:t>x</w:t></w:r></w:p>"));
    const ListNumbering model = ListNumbering::of_package(pkg);
    EXPECT_TRUE(model.labels(*pkg.root).empty());
    EXPECT_FALSE(model.num_of(*pkg.root->find_desc(w("p"))));
    // Nor does an unreadable numbering part.
    auto bad = load(test::make_docx(tmp.file("b.docx"), "<w:p>" + num("1") + "<w:r><w:t>x</w:t></w:r></w:p>",
                                    {{"word/numbering.xml", "<w:numbering"}}));
    // The part ends inside its first tag. Building the model must not throw over that; it ends up
    // as empty as one without the part.
    EXPECT_TRUE(ListNumbering::of_package(bad).labels(*bad.root).empty());
}

TEST(ListNumbering, ListItemsAreParagraphsWordShowsALabelBeside) {
    // A number, a bullet, a level of no label, none, a list that does not exist, a number format
    // the model cannot write.
    const std::string empty_level = "<w:abstractNum w:abstractNumId=\"90\">" + lvl(0, "decimal", "") +
                                    "</w:abstractNum><w:num w:numId=\"9\"><w:abstractNumId w:val=\"90\"/></w:num>";
    // The extra definition is split at its "<w:num " and put in at two places, because
    // WordprocessingML wants all w:abstractNum elements ahead of the first w:num. The space in the
    // search text matters: without it the first match would be the w:numbering root tag.
    std::string numbering = NUMBERING;
    numbering.insert(numbering.find("<w:num "), empty_level.substr(0, empty_level.find("<w:num ")));
    numbering.insert(numbering.rfind("</w:numbering>"), empty_level.substr(empty_level.find("<w:num ")));
    std::string body;
    for (const std::string& p : {num("1"), num("4"), num("9"), std::string(), num("99"), num("7")})
        body += "<w:p>" + p + "<w:r><w:t>x</w:t></w:r></w:p>";
    test::TempDir tmp;
    auto pkg = load(test::make_docx(tmp.file("a.docx"), body, {{"word/numbering.xml", numbering}}));
    const ParagraphLabels labels = paragraph_labels(pkg, *pkg.root);
    // List 9 is defined but its label text is empty, so nothing shows beside the paragraph and it
    // is no item. List 7 is one although its label cannot be written, because Word does show a
    // number there.
    EXPECT_EQ(labels.list_items, (std::vector<bool>{true, true, false, false, false, true}));
    // captions has an entry for each of the six paragraphs, list item or not.
    EXPECT_EQ(labels.captions.size(), 6u);
    // Without a numbering part nothing is a list item.
    auto bare = load(test::make_docx(tmp.file("b.docx"), body));
    // Here the vector is empty instead of holding six false values, so a caller has to check its
    // size before indexing by paragraph.
    EXPECT_TRUE(paragraph_labels(bare, *bare.root).list_items.empty());
}

}  // namespace
}  // namespace vlm::docxutils
