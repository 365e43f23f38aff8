// Which definition of a style counts, as every reader of a styles part sees it: the run values, the
// table borders, the list a style states and the default paragraph style agree.
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/docxutils/table_borders.hpp"
#include "vlm_app/platform/xml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vlm::docxutils {
namespace {

using EdgeList = std::vector<std::pair<std::string, std::string>>;

std::string paragraph_def(const std::string& id, const std::string& attrs, const std::string& sz, const std::string& num_id) {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"" + attrs + "><w:pPr><w:numPr><w:numId w:val=\"" +
           num_id + "\"/></w:numPr></w:pPr><w:rPr><w:sz w:val=\"" + sz + "\"/></w:rPr></w:style>";
}

std::string table_def(const std::string& id, const std::string& attrs, const std::string& edge) {
    return "<w:style w:type=\"table\" w:styleId=\"" + id + "\"" + attrs + "><w:tblPr><w:tblBorders><w:" + edge +
           " w:val=\"single\"/></w:tblBorders></w:tblPr></w:style>";
}

TEST(StyleIndex, EveryReaderTakesTheSameDefinition) {
    struct Case {
        const char* name;
        std::string styles;
        std::string tbl_style;  // the table's w:tblStyle, none for the default table style
        std::string sz;         // of an unstyled paragraph's run
        EdgeList borders;
        std::string list;       // the numId the default paragraph style's chain states
        Attr default_style;
    };
    const std::vector<Case> cases = {
        // Word keeps the first of two definitions of one id.
        {"two w:style with one id",
         paragraph_def("Normal", " w:default=\"1\"", "24", "1") + paragraph_def("Normal", "", "32", "2") +
             table_def("T", "", "top") + table_def("T", "", "bottom"),
         "T", "24", {{"top", "single"}}, "1", "Normal"},
        {"w:default=\"on\"", paragraph_def("Body", " w:default=\"on\"", "28", "3") + table_def("Grid", " w:default=\"on\"", "left"),
         "", "28", {{"left", "single"}}, "3", "Body"},
        // The last of several claimants is the default, of paragraph and table styles alike.
        {"two default paragraph styles",
         paragraph_def("First", " w:default=\"1\"", "20", "4") + paragraph_def("Second", " w:default=\"true\"", "22", "5") +
             table_def("TA", " w:default=\"1\"", "top") + table_def("TB", " w:default=\"1\"", "bottom"),
         "", "22", {{"bottom", "single"}}, "5", "Second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto styles_root = xml::parse(std::string("<w:styles ") + test::W_NS_DECL + ">" + c.styles + "</w:styles>");
        const std::string tbl_pr = c.tbl_style.empty() ? "" : "<w:tblPr><w:tblStyle w:val=\"" + c.tbl_style + "\"/></w:tblPr>";
        const auto root = xml::parse(test::document_xml("<w:p><w:r><w:t>x</w:t></w:r></w:p><w:tbl>" + tbl_pr +
                                                        "<w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>"));
        const StyleMap styles = style_map(*styles_root);
        const ParagraphRecords paras = paragraphs(*root, &styles);
        EXPECT_EQ(effective_rpr(paras[0], styles, doc_defaults(*styles_root)).get("sz"), Attr(c.sz));
        const std::vector<TableBorders> tables = shown_tables(*root, styles);
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0].items, c.borders);
        const Attr default_style = default_paragraph_style(styles);
        EXPECT_EQ(style_num_pr(styles, default_style).num_id, c.list);
        EXPECT_EQ(default_style, c.default_style);
    }
}

}  // namespace
}  // namespace vlm::docxutils
