#pragma once
// A table for a reader: built by the fixer, the batch run and the group summary, written by the
// Word and spreadsheet report writers.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vlm {

// Header text and width in twentieths of a point (only the Word writer reads the width).
using ReportColumn = std::pair<std::string, double>;
using ReportRow = std::vector<std::string>;

// Rows a writer reads one at a time, in order, as often as it needs, so that a table of tens of
// thousands of rows need not be held whole; the row `row(i)` gives stays valid until its next call.
// Never made from braces, which name a table's rows held whole.
struct ReportRows {
    explicit ReportRows(std::size_t size, std::function<const ReportRow&(std::size_t)> row)
        : size(size), row(std::move(row)) {}
    // The rows of a table held whole, which must outlive them.
    static ReportRows of(const std::vector<ReportRow>& rows) {
        return ReportRows(rows.size(), [&rows](std::size_t i) -> const ReportRow& { return rows[i]; });
    }
    std::size_t size;
    std::function<const ReportRow&(std::size_t)> row;
};

struct ReportTable {
    std::string title;
    std::vector<std::string> summary;
    std::vector<ReportColumn> columns;
    std::vector<ReportRow> rows;
};

}  // namespace vlm
