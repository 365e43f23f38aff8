// Effective paragraph values: direct formatting over the style chain over the document defaults.
#include "tests/docxutils/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/xml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::docxutils;

namespace {

// The styles are pasted in as raw XML, so they must use the w prefix that is declared on the root.
std::string styles_part(const std::string& inner) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles ") +
           test::W_NS_DECL + ">" + inner + "</w:styles>";
}

using test::docx::one_line;

// The tree sits behind a pointer so that its elements stay in place when the struct is returned or
// moved, and the records can go on viewing their texts.
struct Loaded {
    StyleMap styles;
    DocDefaults defs;
    std::unique_ptr<xml::Element> root;  // the records view its texts
    ParagraphRecords paras;
};

// Styles and defaults are read from a written package, the way the program meets them, while the
// paragraphs come from a tree parsed straight from the same body. Taking three arguments, this
// stands beside docxutils::load, which the last test calls with one.
Loaded load(const test::TempDir& tmp, const std::string& styles_inner, const std::string& body) {
    auto path = test::make_docx(tmp.file("e.docx"), body, {{"word/styles.xml", styles_part(styles_inner)}});
    Loaded out;
    out.styles = load_styles(path);
    out.defs = load_doc_defaults(path);
    out.root = xml::parse(test::document_xml(body));
    out.paras = paragraphs(*out.root, &out.styles);
    return out;
}

// These defaults name no w:hAnsi and no w:before, which is why both show as null in the expected
// JSON below while their neighbours have values. Sizes are in half points, so 21 is 10.5 pt.
const char* const kDefaults =
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\"/>"
    "<w:sz w:val=\"21\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
    "</w:docDefaults>";

}  // namespace

// A style is a default when its attribute says "1" or "true"; "0" or a missing attribute means it
// is not.
TEST(Effective, StyleFlagsAndDefaultParagraphStyle) {
    test::TempDir tmp;
    Loaded l = load(tmp,
                    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/></w:style>"
                    "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\"/>"
                    "<w:style w:type=\"paragraph\" w:styleId=\"Body\"/>"
                    "<w:style w:type=\"paragraph\" w:default=\"0\" w:styleId=\"Off\"/>"
                    "<w:style w:type=\"paragraph\" w:default=\"true\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>",
                    "<w:p/>");
    EXPECT_EQ(l.styles.get("TableNormal")->type, Attr("table"));
    EXPECT_TRUE(l.styles.get("TableNormal")->is_default);
    EXPECT_FALSE(l.styles.get("Body")->is_default);
    EXPECT_FALSE(l.styles.get("Off")->is_default);
    // Neither the table nor the character default is the paragraph default.
    EXPECT_EQ(default_paragraph_style(l.styles), Attr("a"));

    // A document may lack a default paragraph style, so callers get an empty value and have to
    // cope with it.
    StyleMap none;
    EXPECT_FALSE(default_paragraph_style(none).has_value());
    // Built by hand to hold a table default and nothing else, which must not be taken for the
    // paragraph default.
    StyleMap only_table;
    StyleRecord t;
    t.type = "table";
    t.is_default = true;
    only_table.set(Attr("T"), t);
    EXPECT_FALSE(default_paragraph_style(only_table).has_value());
}

// Each attribute is settled on its own: the nearest layer that sets it wins, and layers further
// off fill in what is still open. From near to far these are the paragraph's own values, its
// style, the styles that one is based on, and the document defaults.
TEST(Effective, ChainNearestWinsAttributeByAttribute) {
    test::TempDir tmp;
    Loaded l = load(tmp,
                    std::string(kDefaults) +
                        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
                        "<w:pPr><w:ind w:firstLineChars=\"200\"/><w:jc w:val=\"both\"/></w:pPr>"
                        "<w:rPr><w:sz w:val=\"24\"/></w:rPr></w:style>"
                        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:basedOn w:val=\"Normal\"/>"
                        "<w:pPr><w:spacing w:before=\"340\" w:after=\"330\"/><w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/>"
                        "<w:jc w:val=\"center\"/></w:pPr>"
                        "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"44\"/></w:rPr></w:style>",
                    // The school's values set directly on the heading paragraph; the body names no style.
                    "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:spacing w:before=\"240\"/></w:pPr>"
                    "<w:r><w:rPr><w:sz w:val=\"32\"/></w:rPr><w:t>第一章 绪论</w:t></w:r></w:p>"
                    "<w:p><w:r><w:t>正文</w:t></w:r></w:p>"
                    "<w:p><w:pPr><w:pStyle w:val=\"Missing\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>");

    // The size is 44 from Heading1, over 24 from Normal and 21 from the defaults. The East Asian
    // font comes from Heading1 too, while the ascii font is found as far out as the defaults.
    EXPECT_EQ(one_line(resolved_style_rpr(l.styles, Attr("Heading1"), l.defs).to_json()),
              R"({"ascii": "Times New Roman", "eastAsia": "黑体", "hAnsi": null, "sz": "44", "bold": true})");
    // Before, after, alignment and the zero indents come from Heading1; the line height and its
    // rule are set by no style here and come from the defaults.
    EXPECT_EQ(one_line(resolved_style_ppr(l.styles, Attr("Heading1"), l.defs).to_json()),
              R"({"firstLineChars": "0", "firstLine": "0", "line": "240", "before": "340", "after": "330", "lineRule": "auto", "jc": "center"})");

    // The run's own size 32 replaces the style's 44, while bold and the fonts still come through
    // from the layers below.
    EXPECT_EQ(one_line(effective_rpr(l.paras[0], l.styles, l.defs).to_json()),
              R"({"ascii": "Times New Roman", "eastAsia": "黑体", "hAnsi": null, "sz": "32", "bold": true})");
    // Direct before; after from the style; line and rule from the defaults.
    EXPECT_EQ(one_line(effective_ppr(l.paras[0], l.styles, l.defs).to_json()),
              R"({"firstLineChars": "0", "firstLine": "0", "line": "240", "before": "240", "after": "330", "lineRule": "auto", "jc": "center"})");

    // No style named, or one the part lacks: the default paragraph style shows.
    for (std::size_t i : {1u, 2u}) {
        // Both paragraphs must show Normal's values: size 24 and not the defaults' 21, a
        // first-line indent of 200 and justified text.
        SCOPED_TRACE(i);
        EXPECT_EQ(one_line(effective_rpr(l.paras[i], l.styles, l.defs).to_json()),
                  R"({"ascii": "Times New Roman", "eastAsia": "宋体", "hAnsi": null, "sz": "24"})");
        EXPECT_EQ(one_line(effective_ppr(l.paras[i], l.styles, l.defs).to_json()),
                  R"({"firstLineChars": "200", "firstLine": null, "line": "240", "before": null, "after": "0", "lineRule": "auto", "jc": "both"})");
    }

    // A style the map lacks resolves to the defaults alone; a style with no defaults to itself.
    EXPECT_EQ(one_line(resolved_style_rpr(l.styles, Attr("Missing"), l.defs).to_json()),
              R"({"ascii": "Times New Roman", "eastAsia": "宋体", "hAnsi": null, "sz": "21"})");
    // An empty style id does not bring in the default paragraph style here, or Normal's size 24
    // would show. That step belongs to the effective readers, which start from a paragraph.
    EXPECT_EQ(one_line(resolved_style_rpr(l.styles, Attr{}, DocDefaults{}).to_json()), "{}");
    // Without defaults there is no spacing from any layer, so the spacing keys are left out
    // altogether instead of being written as null.
    EXPECT_EQ(one_line(resolved_style_ppr(l.styles, Attr("Normal"), DocDefaults{}).to_json()),
              R"({"firstLineChars": "200", "firstLine": null, "jc": "both"})");
}

// Defaults, a default paragraph style and a heading style over it, for the readers that keep answers.
const std::string kTwoStyles = std::string(kDefaults) +
                               "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
                               "<w:pPr><w:jc w:val=\"both\"/></w:pPr><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:style>"
                               "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:basedOn w:val=\"Normal\"/>"
                               "<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"44\"/></w:rPr></w:style>";

// The reader that keeps its last answers gives each paragraph what the plain readers give it,
// over more forms than it keeps, coming back in turn and alternating.
TEST(Effective, KeptAnswersAreEachParagraphsOwn) {
    // A reader that keeps answers can go wrong by taking two paragraphs for the same. The plain
    // readers, which work each one out afresh, serve as the reference.
    test::TempDir tmp;
    std::string body;
    // Forms 2 and 3 share a style and differ in direct values, and form 4 differs from form 0 in a
    // run font alone. A kept answer found by style id only would mix them up.
    const char* const forms[] = {
        "<w:p><w:r><w:t>a</w:t></w:r></w:p>",
        "<w:p><w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr><w:r><w:t>b</w:t></w:r></w:p>",
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>c</w:t></w:r></w:p>",
        ("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:jc w:val=\"left\"/></w:pPr>"
         "<w:r><w:rPr><w:sz w:val=\"30\"/></w:rPr><w:t>d</w:t></w:r></w:p>"),
        "<w:p><w:r><w:rPr><w:rFonts w:eastAsia=\"楷体\"/></w:rPr><w:t>e</w:t></w:r></w:p>",
        "<w:p><w:pPr><w:pStyle w:val=\"Missing\"/></w:pPr><w:r><w:t>f</w:t></w:r></w:p>",
    };
    // Starts with two forms in turn, runs through the others, comes back to 0 after the rest have
    // passed, goes through them backwards, and then asks for form 2 twice in a row. This meets
    // answers that are still kept as well as ones that were pushed out.
    for (const int k : {0, 1, 0, 1, 2, 3, 4, 5, 0, 5, 4, 3, 2, 1, 0, 2, 2, 5, 1}) body += forms[k];
    Loaded l = load(tmp, kTwoStyles, body);
    // One reader serves the whole loop; a new one for each paragraph would have nothing kept to
    // give back.
    EffectiveProps shown(l.styles, l.defs);
    for (std::size_t i = 0; i < l.paras.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(one_line(shown.rpr(l.paras[i]).to_json()), one_line(effective_rpr(l.paras[i], l.styles, l.defs).to_json()));
        EXPECT_EQ(one_line(shown.ppr(l.paras[i]).to_json()), one_line(effective_ppr(l.paras[i], l.styles, l.defs).to_json()));
    }
}

// The tree reader that keeps its answers gives what the plain readers give, also for a paragraph
// whose properties change in place between asks, or that is replaced.
TEST(Effective, KeptTreeAnswersFollowTheTreeAsItChanges) {
    // The danger here is an answer tied to an element that has changed since, or to one that is
    // gone. Each paragraph is asked about, edited in place, asked about again, and later swapped
    // for a copy.
    test::TempDir tmp;
    std::string body;
    const char* const forms[] = {
        "<w:p><w:r><w:t>a</w:t></w:r></w:p>",
        "<w:p><w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r></w:p>",
        ("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>c</w:t></w:r>"
         "<w:r><w:rPr><w:sz w:val=\"30\"/></w:rPr><w:t>c2</w:t></w:r></w:p>"),
        "<w:p><w:pPr><w:pStyle w:val=\"Missing\"/><w:jc w:val=\"left\"/></w:pPr><w:r><w:t>d</w:t></w:r></w:p>",
        "<w:p><w:r><w:rPr><w:rFonts w:eastAsia=\"楷体\"/></w:rPr><w:t>e</w:t></w:r></w:p>",
    };
    // Each form comes up at least twice, so equal paragraphs at different places in the tree can
    // share an answer.
    for (const int k : {0, 1, 0, 2, 3, 4, 1, 2, 0, 4, 3, 2}) body += forms[k];
    Loaded l = load(tmp, kTwoStyles, body);
    // Lives through both rounds, so in the second one it still holds answers from paragraphs that
    // have since been replaced.
    ShownProps kept;
    // Compares three results for a paragraph: its own properties, the base its runs start from,
    // and each direct run laid over that base.
    const auto agree = [&](const xml::Element& p) {
        EXPECT_EQ(one_line(kept.ppr(p, l.styles, l.defs).to_json()), one_line(shown_ppr(p, l.styles, l.defs).to_json()));
        // The plain result is kept for the loop below, whereas the keeping reader is asked for its
        // base again with each run, so repeated asks are covered as well.
        const RunProps base = paragraph_run_base(p, l.styles, l.defs);
        EXPECT_EQ(one_line(kept.base(p, l.styles, l.defs).to_json()), one_line(base.to_json()));
        for (const xml::Element* r : p.findall(w("r")))
            EXPECT_EQ(one_line(kept.rpr(*r, l.styles, kept.base(p, l.styles, l.defs), l.defs.theme).to_json()),
                      one_line(shown_rpr(*r, l.styles, base, l.defs.theme).to_json()));
    };
    // A reference into the loaded tree, so the edits below change the very elements that the
    // reader has already seen.
    xml::Element& doc_body = *l.root->find(w("body"));
    // The second round meets copies that already carry the first round's edits, so properties and
    // style are found there and need not be created.
    for (std::size_t round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < doc_body.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", paragraph " << i);
            xml::Element& p = *doc_body.child(i);
            // Asked before the edit so that an answer for the old state is there to go stale;
            // without this call the later one would prove little.
            agree(p);
            // The same element changed in place: its style, its own values and a run's.
            xml::Element* ppr = p.find(w("pPr"));
            // Paragraph properties go first in the paragraph, ahead of the runs, as the format
            // wants them.
            if (!ppr) ppr = p.insert(0, std::make_unique<xml::Element>(w("pPr")));
            xml::Element* ps = ppr->find(w("pStyle"));
            if (!ps) ps = ppr->insert(0, std::make_unique<xml::Element>(w("pStyle")));
            // Odd paragraphs get Normal and even ones Heading1. Paragraph 3 thus goes from
            // Heading1 to Normal, and its alignment and size must follow.
            ps->set(w("val"), i % 2 ? "Normal" : "Heading1");
            ppr->append(std::make_unique<xml::Element>(w("keepNext")));
            xml::Element* rpr = p.find(w("r"))->find(w("rPr"));
            if (!rpr) rpr = p.find(w("r"))->insert(0, std::make_unique<xml::Element>(w("rPr")));
            // Adds italics that are explicitly switched off, a change inside the run's properties
            // that leaves the paragraph's own alone.
            rpr->append(std::make_unique<xml::Element>(w("i")))->set(w("val"), "0");
            agree(p);
        }
        // Every paragraph replaced by a copy: the reader holds no element.
        for (std::size_t i = 0; i < doc_body.size(); ++i) {
            // The copy is made before the removal, since the original may be gone afterwards.
            std::unique_ptr<xml::Element> copy = doc_body.child(i)->deep_copy();
            doc_body.remove(doc_body.child(i));
            // Put back at the same index, so the loop neither skips nor repeats a paragraph. The
            // new element can land at an address that was in use before, which would expose a
            // reader that goes by address.
            doc_body.insert(i, std::move(copy));
        }
    }
}

// The attributes of w:ind are not independent of each other: first-line and hanging indents
// exclude one another, so a nearer one of either kind removes the farther one of the other.
TEST(Effective, IndentKinds) {
    struct Case {
        const char* name;
        // The farther layer; near_ind lies over it, once as a derived style and once as direct
        // formatting, and one expected value serves both.
        const char* base_ind;
        const char* near_ind;
        const char* want;
    };
    // Twips do not push out characters: 480 twips over an inherited 200 leaves both in the result.
    // When a first line replaces a hanging indent, the left value that came with the hanging one
    // goes too, so hangingChars and leftChars of 200 under firstLineChars 200 leave just the
    // latter. When a hanging indent wins, its left value is reported with it.
    const Case cases[] = {
        // characters win over twips, whichever is nearer
        {"chars over nearer twips", "<w:ind w:firstLineChars=\"200\"/>", "<w:ind w:firstLine=\"480\"/>",
         R"({"firstLineChars": "200", "firstLine": "480"})"},
        // a nearer first-line indent replaces a farther hanging one of its kind
        {"first line replaces hanging", "<w:ind w:hangingChars=\"200\" w:leftChars=\"200\"/>",
         "<w:ind w:firstLineChars=\"200\"/>", R"({"firstLineChars": "200", "firstLine": null})"},
        {"hanging replaces first line", "<w:ind w:firstLine=\"420\"/>", "<w:ind w:left=\"420\" w:hanging=\"420\"/>",
         R"({"hanging": "420", "left": "420"})"},
        {"hanging chars keep their left", "<w:ind w:firstLine=\"420\"/>",
         "<w:ind w:leftChars=\"100\" w:hangingChars=\"100\"/>", R"({"hangingChars": "100", "leftChars": "100"})"},
        // an explicit zero in characters clears the inherited indent
        {"zero clears", "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>",
         "<w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/>", R"({"firstLineChars": "0", "firstLine": "0"})"},
        {"empty w:ind inherits", "<w:ind w:firstLineChars=\"200\"/>", "<w:ind/>",
         R"({"firstLineChars": "200", "firstLine": null})"},
        {"no indent anywhere but an empty w:ind", "", "<w:ind/>", R"({"firstLineChars": null, "firstLine": null})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tmp;
        // The paragraph names Base and repeats the nearer indent directly, so its two layers match
        // those of the style Near over Base.
        Loaded l = load(tmp,
                        std::string("<w:style w:type=\"paragraph\" w:styleId=\"Base\"><w:pPr>") + c.base_ind +
                            "</w:pPr></w:style><w:style w:type=\"paragraph\" w:styleId=\"Near\"><w:basedOn w:val=\"Base\"/>"
                            "<w:pPr>" + c.near_ind + "</w:pPr></w:style>",
                        "<w:p><w:pPr><w:pStyle w:val=\"Base\"/>" + std::string(c.near_ind) + "</w:pPr></w:p>");
        EXPECT_EQ(one_line(resolved_style_ppr(l.styles, Attr("Near"), l.defs).to_json()), c.want);
        // The same layering from direct formatting over the base style.
        EXPECT_EQ(one_line(effective_ppr(l.paras[0], l.styles, l.defs).to_json()), c.want);
    }
}

// Walking the basedOn links has to end even if they form a ring or run very deep, and what was
// gathered up to then is still returned.
TEST(Effective, CyclesAndLongChainsStop) {
    StyleMap cyc;
    StyleRecord a, b;
    a.basedOn = "B";
    a.rPr.sz = Attr("24");
    b.basedOn = "A";
    b.rPr.bold = true;
    b.rPr.sz = Attr("30");
    cyc.set(Attr("A"), a);
    cyc.set(Attr("B"), b);
    // A is nearest, so its 24 stands against B's 30, and B adds bold. B leads back to A, which has
    // been visited, and the walk ends there.
    EXPECT_EQ(one_line(resolved_style_rpr(cyc, Attr("A"), DocDefaults{}).to_json()), R"({"sz": "24", "bold": true})");
    // The shortest ring, a style based on itself; its own values must still count once.
    StyleMap self;
    StyleRecord s;
    s.basedOn = "S";
    s.pPr.jc = Attr("center");
    self.set(Attr("S"), s);
    EXPECT_EQ(one_line(resolved_style_ppr(self, Attr("S"), DocDefaults{}).to_json()), R"({"jc": "center"})");

    // S0 based on S1 ... S39: only the 32 nearest count; the defaults still fill in.
    StyleMap deep;
    // Builds S0 to S39, each based on the next; the last one names S40, which is not in the map.
    for (int i = 0; i < 40; ++i) {
        StyleRecord r;
        r.basedOn = "S" + std::to_string(i + 1);
        // Counting from S0, S31 is the 32nd style and the last inside the limit, so its size must
        // show. S32 is one too far, and its bold must not.
        if (i == 31) r.rPr.sz = Attr("28");
        if (i == 32) r.rPr.bold = true;
        deep.set(Attr("S" + std::to_string(i)), r);
    }
    // Defaults with an alignment that none of the styles sets, to show that they are still applied
    // after the walk was cut short.
    DocDefaults defs;
    defs.pPr.jc = Attr("left");
    EXPECT_EQ(one_line(resolved_style_rpr(deep, Attr("S0"), defs).to_json()), R"({"sz": "28"})");
    EXPECT_EQ(one_line(resolved_style_ppr(deep, Attr("S0"), defs).to_json()), R"({"jc": "left"})");
}

// A package without a styles part gives empty defaults and no error.
TEST(Effective, DocDefaultsReading) {
    test::TempDir tmp;
    auto no_styles = test::make_docx(tmp.file("n.docx"), "<w:p/>");
    DocDefaults none = load_doc_defaults(no_styles);
    EXPECT_TRUE(none.rPr.empty());
    EXPECT_TRUE(none.pPr.empty());
    Loaded l = load(tmp, kDefaults, "<w:p/>");
    // Attributes missing from an element that is present come out as null, as hAnsi does here and
    // before in the line below.
    EXPECT_EQ(one_line(l.defs.rPr.to_json()), R"({"ascii": "Times New Roman", "eastAsia": "宋体", "hAnsi": null, "sz": "21"})");
    EXPECT_EQ(one_line(l.defs.pPr.to_json()), R"({"line": "240", "before": null, "after": "0", "lineRule": "auto"})");
}

namespace {

// The target is left open so that a case can point the theme relationship elsewhere, or at a part
// that is not there.
std::string theme_rels(const std::string& target) {
    return test::document_rels_xml(
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" Target=\"" + target + "\"/>");
}

// The fonts are named by theme slot alone, without plain names beside them, so they can be
// resolved through the theme part and in no other way. The size is plain and shows with or without
// a theme.
const char* const kThemeDefaults =
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:eastAsiaTheme=\"minorEastAsia\" "
    "w:hAnsiTheme=\"minorHAnsi\" w:cstheme=\"minorBidi\"/><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>";

}  // namespace

// A font can be named directly or through a slot of the theme. Slots are resolved layer by layer,
// so a nearer slot beats a farther plain name and the other way round, while inside one w:rFonts
// the slot goes first.
TEST(Effective, ThemeFonts) {
    // A base style with its own Chinese font, and a heading style on it that names the theme's.
    const std::string styles = std::string(kThemeDefaults) +
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Base\"><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Base\"/>"
        "<w:rPr><w:rFonts w:asciiTheme=\"majorHAnsi\" w:eastAsiaTheme=\"majorEastAsia\" w:hAnsiTheme=\"majorHAnsi\"/>"
        "</w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Plain\"><w:basedOn w:val=\"1\"/>"
        "<w:rPr><w:rFonts w:ascii=\"Arial\" w:eastAsia=\"楷体\"/></w:rPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:rPr><w:rFonts w:eastAsia=\"仿宋\"/><w:b/></w:rPr></w:style>";
    struct Case {
        const char* name;
        bool with_theme;  // the package has a theme part (and the relationship to it)
        // The East Asian typefaces of the theme's heading and body fonts. When left empty, the
        // theme's font for the Hans script is used, which the cases show as 黑体 for major and 宋体
        // for minor.
        std::string major_ea, minor_ea;
        const char* para;  // one paragraph
        const char* want;  // its effective run values
    };
    // The third case expects 黑体, which both the theme's major font and the Base style would give;
    // the fourth names another major font and so tells the two apart. With majorBidi the theme has
    // no typeface to offer, so the plain 楷体 beside it stays. Without a theme part the heading's
    // slots yield nothing: 黑体 then comes from Base, and hAnsi stays null.
    const Case cases[] = {
        {"defaults name the theme; a:ea empty, so the Hans script font", true, "", "", "<w:p><w:r><w:t>正文</w:t></w:r></w:p>",
         R"({"ascii": "Calibri", "eastAsia": "宋体", "hAnsi": "Calibri", "sz": "21"})"},
        {"a:ea named wins over the Hans script font", true, "", "方正书宋", "<w:p><w:r><w:t>正文</w:t></w:r></w:p>",
         R"({"ascii": "Calibri", "eastAsia": "方正书宋", "hAnsi": "Calibri", "sz": "21"})"},
        {"a nearer theme font replaces a farther plain one", true, "", "",
         "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r><w:t>第一章</w:t></w:r></w:p>",
         R"({"ascii": "Cambria", "eastAsia": "黑体", "hAnsi": "Cambria", "sz": "21"})"},
        {"the major a:ea, not the base's plain font", true, "微软雅黑", "",
         "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r><w:t>第一章</w:t></w:r></w:p>",
         R"({"ascii": "Cambria", "eastAsia": "微软雅黑", "hAnsi": "Cambria", "sz": "21"})"},
        {"a nearer plain font replaces a farther theme one", true, "微软雅黑", "",
         "<w:p><w:pPr><w:pStyle w:val=\"Plain\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>",
         R"({"ascii": "Arial", "eastAsia": "楷体", "hAnsi": "Cambria", "sz": "21"})"},
        {"theme and plain attribute in one rFonts: the theme wins", true, "", "",
         "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:eastAsia=\"楷体\" w:eastAsiaTheme=\"majorEastAsia\"/></w:rPr>"
         "<w:t>x</w:t></w:r></w:p>",
         R"({"ascii": "Arial", "eastAsia": "黑体", "hAnsi": "Calibri", "sz": "21"})"},
        {"a theme value the theme has no typeface for leaves the plain one", true, "", "",
         "<w:p><w:r><w:rPr><w:rFonts w:eastAsia=\"楷体\" w:eastAsiaTheme=\"majorBidi\"/></w:rPr><w:t>x</w:t></w:r></w:p>",
         R"({"ascii": "Calibri", "eastAsia": "楷体", "hAnsi": "Calibri", "sz": "21"})"},
        {"no theme part: the plain font stays, a theme font alone names none", false, "", "",
         "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" "
         "w:asciiTheme=\"minorHAnsi\"/></w:rPr><w:t>x</w:t></w:r></w:p>",
         R"({"ascii": "Arial", "eastAsia": "黑体", "hAnsi": null, "sz": "21"})"},
        {"the run's character style lies over the paragraph style", true, "", "",
         "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r><w:rPr><w:rStyle w:val=\"Strong\"/><w:sz w:val=\"32\"/></w:rPr>"
         "<w:t>x</w:t></w:r></w:p>",
         R"({"ascii": "Cambria", "eastAsia": "仿宋", "hAnsi": "Cambria", "sz": "32", "bold": true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tmp;
        test::Parts parts{{"word/styles.xml", styles_part(styles)}};
        // Where this is left out, the styles still name theme slots, which is how a slot without a
        // theme gets tested.
        if (c.with_theme) parts.emplace_back("word/theme/theme1.xml", test::theme_xml(c.major_ea, c.minor_ea));
        const auto path = test::make_docx(tmp.file("t.docx"), c.para, parts);
        // Each case needs its own package, as the defaults carry the theme's fonts along with them
        // and those differ from case to case.
        const StyleMap map = load_styles(path);
        const DocDefaults defs = load_doc_defaults(path);
        const auto root = xml::parse(test::document_xml(c.para));
        const ParagraphRecords paras = paragraphs(*root, &map);
        // Stops the case before paras[0] is read if the body did not give exactly one paragraph.
        ASSERT_EQ(paras.size(), 1u);
        EXPECT_EQ(one_line(effective_rpr(paras[0], map, defs).to_json()), c.want);
    }
}

TEST(Effective, ThemeTypefacesAndWhereTheThemeIs) {
    // The major font's a:ea is left empty and the minor one is named, so one theme shows both ways
    // of finding an East Asian typeface.
    ThemeFonts t = theme_fonts(*xml::parse(test::theme_xml("", "方正书宋")));
    // The slot names are matched exactly. One that looks plausible, such as minorLatin, or one
    // without major or minor in front, finds no typeface, just as the empty name does.
    const std::pair<const char*, Attr> names[] = {
        {"majorAscii", "Cambria"}, {"majorHAnsi", "Cambria"}, {"minorAscii", "Calibri"}, {"minorHAnsi", "Calibri"},
        {"majorEastAsia", "黑体"},  // a:ea empty: the Hans script font
        {"minorEastAsia", "方正书宋"}, {"majorBidi", std::nullopt},  // a:cs names no typeface
        {"minorLatin", std::nullopt}, {"EastAsia", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [name, want] : names) EXPECT_EQ(t.typeface(name), want) << name;
    // A document without a theme has this empty object, which answers any slot with no value, so
    // callers need no test of their own for it.
    EXPECT_EQ(ThemeFonts{}.typeface("minorEastAsia"), std::nullopt);

    // The relationship names the part, wherever it lies; a theme that does not parse is none.
    struct Where {
        const char* target;
        const char* part;
        const char* content;
        Attr want;
    };
    // Kept in a variable because the table below holds pointers into it, and they have to stay
    // valid until the loop ends.
    const std::string good = test::theme_xml("", "");
    // A relative target starts from word/, one with a leading slash from the package root, and
    // ".." climbs out of word/, so "../customXml/t.xml" leads to customXml/t.xml. In the fourth
    // case a good theme lies in the package under another name than the one given, and it must not
    // be picked up.
    const Where wheres[] = {
        {"theme/theme1.xml", "word/theme/theme1.xml", good.c_str(), "宋体"},
        {"/word/theme/theme7.xml", "word/theme/theme7.xml", good.c_str(), "宋体"},
        {"../customXml/t.xml", "customXml/t.xml", good.c_str(), "宋体"},
        {"theme/theme1.xml", "word/theme/theme2.xml", good.c_str(), std::nullopt},  // not the part named
        {"theme/theme1.xml", "word/theme/theme1.xml", "<a:theme", std::nullopt},
    };
    for (const Where& wh : wheres) {
        SCOPED_TRACE(wh.target + std::string(" ") + wh.part);
        test::TempDir tmp;
        const auto path = test::make_docx(tmp.file("w.docx"), "<w:p/>",
                                          {{"word/styles.xml", styles_part(kThemeDefaults)},
                                           {"word/_rels/document.xml.rels", theme_rels(wh.target)},
                                           {wh.part, wh.content}});
        // The theme can be reached from a path or from a package that is already loaded, and both
        // ways must find the same font.
        EXPECT_EQ(load_doc_defaults(path).theme.typeface("minorEastAsia"), wh.want);
        EXPECT_EQ(theme_fonts(load(path)).typeface("minorEastAsia"), wh.want);
    }
}
