#pragma once
// Paragraph records made from plain texts, for checks that read only the records.
#include "vlm_app/core/docxutils/readers.hpp"

#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::test {

// A copy of `text` kept for the rest of the run: a record's text is a view, and one made by hand
// must not outlive the string it was made from.
inline std::string_view kept(std::string_view text) {
    static std::deque<std::string> texts;
    return texts.emplace_back(text);
}

// One record per text, with nothing but its text set.
inline std::vector<docxutils::ParagraphRecord> records(const std::vector<std::string>& texts) {
    std::vector<docxutils::ParagraphRecord> out;
    out.reserve(texts.size());
    for (const auto& t : texts) {
        docxutils::ParagraphRecord r;
        r.text = kept(t);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace vlm::test

namespace vlm::docxutils {

inline void PrintTo(const HeldValues& h, std::ostream* os) {
    *os << "{values " << h.values << ", run sets " << h.run_props << ", paragraph sets " << h.para_props << "}";
}

}  // namespace vlm::docxutils
