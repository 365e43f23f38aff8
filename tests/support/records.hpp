#pragma once
// Paragraph records made from plain texts, for checks that read only the records.
#include "vlm_app/core/docxutils/readers.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vlm::test {

// One record per text, with nothing but its text set.
inline std::vector<docxutils::ParagraphRecord> records(const std::vector<std::string>& texts) {
    std::vector<docxutils::ParagraphRecord> out;
    out.reserve(texts.size());
    for (const auto& t : texts) {
        docxutils::ParagraphRecord r;
        r.text = t;
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace vlm::test
