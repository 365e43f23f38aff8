// The borders a table shows: its own, its table style's, and those its cells draw.
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/table_borders.hpp"
#include "vlm_app/platform/xml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::docxutils;

namespace {

using Edges = std::vector<std::pair<std::string, std::string>>;

// The edges become child elements in the order given, each with w:val and nothing else. tag picks
// the parent: tblBorders for tables and styles, tcBorders for cells. Text goes in unescaped, so
// pass plain words only.
std::string borders(const std::string& tag, const Edges& edges) {
    std::string b;
    for (const auto& [e, v] : edges) b += "<w:" + e + " w:val=\"" + v + "\"/>";
    return "<w:" + tag + ">" + b + "</w:" + tag + ">";
}

// A cell with optional w:tcBorders.
std::string cell(const Edges& edges = {}) {
    // Without edges w:tcPr is left out altogether, so a cell with no settings stays a different
    // input from one whose edges are nil.
    const std::string pr = edges.empty() ? "" : "<w:tcPr>" + borders("tcBorders", edges) + "</w:tcPr>";
    return "<w:tc>" + pr + "<w:p/></w:tc>";
}

std::string row(const std::vector<std::string>& cells) {
    std::string r = "<w:tr>";
    for (const auto& c : cells) r += c;
    return r + "</w:tr>";
}

// A table with its own properties (style reference and borders) and rows.
std::string table(const std::string& tbl_pr, const std::vector<std::string>& rows) {
    std::string t = "<w:tbl><w:tblPr>" + tbl_pr + "</w:tblPr>";
    for (const auto& r : rows) t += r;
    return t + "</w:tbl>";
}

// The four cells get the same edges, so the side between two neighbours is set from both of them.
// With cell_edges left empty, only tbl_pr and the styles can draw anything.
std::string two_by_two(const std::string& tbl_pr, const Edges& cell_edges = {}) {
    return table(tbl_pr, {row({cell(cell_edges), cell(cell_edges)}), row({cell(cell_edges), cell(cell_edges)})});
}

// An empty based_on or an empty edge list leaves its element out, which gives styles that only
// point at a parent, such as Loop1, or that set nothing, such as Normal Table.
std::string table_style(const std::string& id, const Edges& edges, const std::string& based_on = "",
                        bool is_default = false) {
    std::string s = "<w:style w:type=\"table\"" + std::string(is_default ? " w:default=\"1\"" : "") + " w:styleId=\"" +
                    id + "\"><w:name w:val=\"" + id + "\"/>";
    if (!based_on.empty()) s += "<w:basedOn w:val=\"" + based_on + "\"/>";
    if (!edges.empty()) s += "<w:tblPr>" + borders("tblBorders", edges) + "</w:tblPr>";
    return s + "</w:style>";
}

// Both parsed trees are named locals, so they outlive the shown_tables call. Without styles the
// lookup gets an empty StyleMap.
std::vector<TableBorders> shown(const std::string& body, const std::string& styles = "") {
    const auto root = xml::parse(test::document_xml(body));
    const auto sroot = styles.empty() ? nullptr
                                      : xml::parse(std::string("<w:styles ") + test::W_NS_DECL + ">" + styles + "</w:styles>");
    return shown_tables(*root, sroot ? style_map(*sroot) : StyleMap{});
}

// The order counts: results are compared as vectors, and the expected lists below follow this same
// sequence of top, left, bottom, right, insideH, insideV.
const Edges kGrid = {{"top", "single"},    {"left", "single"},    {"bottom", "single"},
                     {"right", "single"},  {"insideH", "single"}, {"insideV", "single"}};
const Edges kCellGrid = {{"top", "single"}, {"left", "single"}, {"bottom", "single"}, {"right", "single"}};

Edges items(const TableBorders& b) { return b.items; }

}  // namespace

TEST(ShownTables, OwnBordersOverTheStyleChain) {
    // Derived sets only insideH, so the other five edges of the grid can reach it only through
    // basedOn. Loop1 and Loop2 name each other as parent, so a walk that did not notice the repeat
    // would not end.
    const std::string styles = table_style("TableGrid", kGrid) + table_style("Three", {{"top", "single"},
                                                                                      {"bottom", "single"},
                                                                                      {"left", "none"},
                                                                                      {"right", "none"},
                                                                                      {"insideV", "none"}}) +
                               table_style("Derived", {{"insideH", "single"}}, "TableGrid") +
                               table_style("Loop1", {}, "Loop2") + table_style("Loop2", {}, "Loop1");
    struct Case {
        const char* name;
        std::string tbl_pr;
        Edges want;
    };
    // Own settings win over the style edge by edge, and an edge that ends as nil or none is left
    // out of the result. In the own-none case the style gives six edges, the table turns off left,
    // right and insideV, and three remain.
    const std::vector<Case> cases = {
        {"own borders only", borders("tblBorders", {{"top", "single"}, {"insideV", "dotted"}}),
         {{"top", "single"}, {"insideV", "dotted"}}},
        {"style draws the grid", "<w:tblStyle w:val=\"TableGrid\"/>", kGrid},
        {"three-line style", "<w:tblStyle w:val=\"Three\"/>", {{"top", "single"}, {"bottom", "single"}}},
        {"own none hides the style's edge",
         "<w:tblStyle w:val=\"TableGrid\"/>" + borders("tblBorders", {{"left", "nil"}, {"right", "none"}, {"insideV", "nil"}}),
         {{"top", "single"}, {"bottom", "single"}, {"insideH", "single"}}},
        {"basedOn chain", "<w:tblStyle w:val=\"Derived\"/>", kGrid},
        {"unknown style", "<w:tblStyle w:val=\"Missing\"/>", {}},
        {"cycle ends the walk", "<w:tblStyle w:val=\"Loop1\"/>", {}},
        {"start and end stand for left and right", borders("tblBorders", {{"start", "single"}, {"end", "single"}}),
         {{"left", "single"}, {"right", "single"}}},
    };
    for (const auto& c : cases) {
        const auto got = shown(two_by_two(c.tbl_pr), styles);
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(items(got[0]), c.want) << c.name;
    }
    // Without a style reference the default table style applies.
    const auto got = shown(two_by_two(""), table_style("Normal Table", {}) + table_style("Grid", kGrid, "", true));
    // Grid comes second and carries w:default, so the flag picks the style, not its position or
    // the name Normal Table.
    EXPECT_EQ(items(got[0]), kGrid);
    // A table with no borders at all is still listed, with an empty set. at(0) throws if the entry
    // is missing instead of reading past the end.
    EXPECT_TRUE(shown(two_by_two(""), "").at(0).empty());
}

TEST(ShownTables, VerticalRulesFromTheCells) {
    struct Case {
        const char* name;
        std::string body;
        Edges want;
    };
    // These cells draw horizontal lines only, so nothing is expected: what cells set at top and
    // bottom is not reported, as the grid case below shows too.
    const std::string three_line_cells =
        table("", {row({cell({{"top", "single"}, {"bottom", "single"}}), cell({{"top", "single"}, {"bottom", "single"}})}),
                   row({cell({{"bottom", "single"}}), cell({{"bottom", "single"}})})});
    // insideV comes from the sides where two cells meet. In the one-inner-side case the first
    // cell's right is enough though its neighbour is silent, while the outer left and right stay
    // unset. Where cells clear the verticals, the horizontal edges still come from the table.
    const std::vector<Case> cases = {
        // a LibreOffice re-save keeps every border in the cells
        {"grid in the cells", two_by_two("", kCellGrid), {{"left", "single"}, {"right", "single"}, {"insideV", "single"}}},
        {"three-line table in the cells", three_line_cells, {}},
        {"one inner side is enough", table("", {row({cell({{"right", "single"}}), cell()})}), {{"insideV", "single"}}},
        {"cells clear the table's verticals",
         two_by_two(borders("tblBorders", kGrid), {{"left", "nil"}, {"right", "none"}}),
         {{"top", "single"}, {"bottom", "single"}, {"insideH", "single"}}},
        {"a cell without settings shows the table's", table(borders("tblBorders", {{"left", "single"}}), {row({cell(), cell()})}),
         {{"left", "single"}}},
        // one column: no side between cells, the table's own setting stands
        {"one column keeps its insideV", table(borders("tblBorders", {{"insideV", "single"}}), {row({cell()})}),
         {{"insideV", "single"}}},
    };
    for (const auto& c : cases) {
        const auto got = shown(c.body);
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(items(got[0]), c.want) << c.name;
    }
}

TEST(ShownTables, NestedTablesAreJudgedOnTheirOwn) {
    const std::string inner = table("", {row({cell(kCellGrid), cell(kCellGrid)})});
    // The outer row is written by hand because cell() cannot hold a nested table. The outer cells
    // set no borders, so a vertical edge in the outer result could only have leaked from the inner
    // cells.
    const std::string outer = table(borders("tblBorders", {{"top", "single"}}),
                                    {"<w:tr><w:tc><w:p/>" + inner + "</w:tc><w:tc><w:p/></w:tc></w:tr>"});
    const auto got = shown(outer);
    // The outer table is listed before the one nested in it.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(items(got[0]), (Edges{{"top", "single"}}));
    EXPECT_EQ(items(got[1]), (Edges{{"left", "single"}, {"right", "single"}, {"insideV", "single"}}));
}
