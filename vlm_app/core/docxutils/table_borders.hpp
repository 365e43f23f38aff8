#pragma once
// The borders a table shows on the page, as a reader of the printed thesis sees them.
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/xml.hpp"

#include <span>
#include <vector>

namespace vlm::docxutils {

// One map per w:tbl beneath `root` in document order (outer before nested), edges in the order
// of `tables` and only those that draw a line. Each table edge is the table's own w:tblBorders
// edge, else that of its table style chain (w:tblStyle, else the default table style, then
// w:basedOn). The vertical rules are then judged cell by cell, since many word processors (a
// LibreOffice re-save among them) keep borders only in w:tcBorders: "left" and "right" when a
// row's first or last cell shows that side, "insideV" when a side between two cells shows. A
// cell side shows its own w:tcBorders edge when it sets one, else the table edge for that
// position (a table of one column keeps its own "insideV"). A table style's borders are read from
// the element of its record in `styles`, whose styles part must be there still.
std::vector<TableBorders> shown_tables(const xml::Element& root, const StyleMap& styles);
// The same for the tables listed (each w:tbl beneath the root, in document order).
std::vector<TableBorders> shown_tables(std::span<const xml::Element* const> tables, const StyleMap& styles);

}  // namespace vlm::docxutils
