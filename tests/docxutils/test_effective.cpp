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

std::string styles_part(const std::string& inner) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles ") +
           test::W_NS_DECL + ">" + inner + "</w:styles>";
}

using test::docx::one_line;

struct Loaded {
    StyleMap styles;
    DocDefaults defs;
    std::unique_ptr<xml::Element> root;  // the records view its texts
    ParagraphRecords paras;
};

Loaded load(const test::TempDir& tmp, const std::string& styles_inner, const std::string& body) {
    auto path = test::make_docx(tmp.file("e.docx"), body, {{"word/styles.xml", styles_part(styles_inner)}});
    Loaded out;
    out.styles = load_styles(path);
    out.defs = load_doc_defaults(path);
    out.root = xml::parse(test::document_xml(body));
    out.paras = paragraphs(*out.root, &out.styles);
    return out;
}

const char* const kDefaults =
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\"/>"
    "<w:sz w:val=\"21\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
    "</w:docDefaults>";

}  // namespace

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

    StyleMap none;
    EXPECT_FALSE(default_paragraph_style(none).has_value());
    StyleMap only_table;
    StyleRecord t;
    t.type = "table";
    t.is_default = true;
    only_table.set(Attr("T"), t);
    EXPECT_FALSE(default_paragraph_style(only_table).has_value());
}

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

    EXPECT_EQ(one_line(resolved_style_rpr(l.styles, Attr("Heading1"), l.defs).to_json()),
              R"({"ascii": "Times New Roman", "eastAsia": "黑体", "hAnsi": null, "sz": "44", "bold": true})");
    EXPECT_EQ(one_line(resolved_style_ppr(l.styles, Attr("Heading1"), l.defs).to_json()),
              R"({"firstLineChars": "0", "firstLine": "0", "line": "240", "before": "340", "after": "330", "lineRule": "auto", "jc": "center"})");

    EXPECT_EQ(one_line(effective_rpr(l.paras[0], l.styles, l.defs).to_json()),
              R"({"ascii": "Times New Roman", "eastAsia": "黑体", "hAnsi": null, "sz": "32", "bold": true})");
    // Direct before; after from the style; line and rule from the defaults.
    EXPECT_EQ(one_line(effective_ppr(l.paras[0], l.styles, l.defs).to_json()),
              R"({"firstLineChars": "0", "firstLine": "0", "line": "240", "before": "240", "after": "330", "lineRule": "auto", "jc": "center"})");

    // No style named, or one the part lacks: the default paragraph style shows.
    for (std::size_t i : {1u, 2u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(one_line(effective_rpr(l.paras[i], l.styles, l.defs).to_json()),
                  R"({"ascii": "Times New Roman", "eastAsia": "宋体", "hAnsi": null, "sz": "24"})");
        EXPECT_EQ(one_line(effective_ppr(l.paras[i], l.styles, l.defs).to_json()),
                  R"({"firstLineChars": "200", "firstLine": null, "line": "240", "before": null, "after": "0", "lineRule": "auto", "jc": "both"})");
    }

    // A style the map lacks resolves to the defaults alone; a style with no defaults to itself.
    EXPECT_EQ(one_line(resolved_style_rpr(l.styles, Attr("Missing"), l.defs).to_json()),
              R"({"ascii": "Times New Roman", "eastAsia": "宋体", "hAnsi": null, "sz": "21"})");
    EXPECT_EQ(one_line(resolved_style_rpr(l.styles, Attr{}, DocDefaults{}).to_json()), "{}");
    EXPECT_EQ(one_line(resolved_style_ppr(l.styles, Attr("Normal"), DocDefaults{}).to_json()),
              R"({"firstLineChars": "200", "firstLine": null, "jc": "both"})");
}

TEST(Effective, IndentKinds) {
    struct Case {
        const char* name;
        const char* base_ind;
        const char* near_ind;
        const char* want;
    };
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
    EXPECT_EQ(one_line(resolved_style_rpr(cyc, Attr("A"), DocDefaults{}).to_json()), R"({"sz": "24", "bold": true})");
    StyleMap self;
    StyleRecord s;
    s.basedOn = "S";
    s.pPr.jc = Attr("center");
    self.set(Attr("S"), s);
    EXPECT_EQ(one_line(resolved_style_ppr(self, Attr("S"), DocDefaults{}).to_json()), R"({"jc": "center"})");

    // S0 based on S1 ... S39: only the 32 nearest count; the defaults still fill in.
    StyleMap deep;
    for (int i = 0; i < 40; ++i) {
        StyleRecord r;
        r.basedOn = "S" + std::to_string(i + 1);
        if (i == 31) r.rPr.sz = Attr("28");
        if (i == 32) r.rPr.bold = true;
        deep.set(Attr("S" + std::to_string(i)), r);
    }
    DocDefaults defs;
    defs.pPr.jc = Attr("left");
    EXPECT_EQ(one_line(resolved_style_rpr(deep, Attr("S0"), defs).to_json()), R"({"sz": "28"})");
    EXPECT_EQ(one_line(resolved_style_ppr(deep, Attr("S0"), defs).to_json()), R"({"jc": "left"})");
}

TEST(Effective, DocDefaultsReading) {
    test::TempDir tmp;
    auto no_styles = test::make_docx(tmp.file("n.docx"), "<w:p/>");
    DocDefaults none = load_doc_defaults(no_styles);
    EXPECT_TRUE(none.rPr.empty());
    EXPECT_TRUE(none.pPr.empty());
    Loaded l = load(tmp, kDefaults, "<w:p/>");
    EXPECT_EQ(one_line(l.defs.rPr.to_json()), R"({"ascii": "Times New Roman", "eastAsia": "宋体", "hAnsi": null, "sz": "21"})");
    EXPECT_EQ(one_line(l.defs.pPr.to_json()), R"({"line": "240", "before": null, "after": "0", "lineRule": "auto"})");
}
