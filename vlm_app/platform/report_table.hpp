#pragma once
// A table for a reader: built by the fixer, the batch run and the group summary, written by the
// Word and spreadsheet report writers.
#include <string>
#include <utility>
#include <vector>

namespace vlm {

// Header text and width in twentieths of a point (only the Word writer reads the width).
using ReportColumn = std::pair<std::string, double>;
using ReportRow = std::vector<std::string>;

struct ReportTable {
    std::string title;
    std::vector<std::string> summary;
    std::vector<ReportColumn> columns;
    std::vector<ReportRow> rows;
};

}  // namespace vlm
