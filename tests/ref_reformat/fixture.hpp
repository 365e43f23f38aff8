#pragma once
// Paragraph records and small thesis packages for the reference reformatter's tests.
#include "tests/support/fixture.hpp"
#include "tests/support/records.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/ref_reformat/ref_reformat.hpp"
#include "vlm_app/platform/xml.hpp"

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vlm::ref_reformat {
inline void PrintTo(const ReferenceEntry& e, std::ostream* os) {
    *os << "{" << e.num << " | " << e.raw << " | +" << e.continued << "}";
}
inline void PrintTo(const ParsedReference& f, std::ostream* os) {
    *os << "{author=" << f.author << " | title=" << f.title << " | type=" << f.type << " | source=" << f.source
        << " | year=" << f.year << " | joiner=" << f.joiner << "}";
}
}  // namespace vlm::ref_reformat

namespace vlm::test::refs {

// A record with a text and, optionally, a style id and the table flag.
struct P {
    std::string text;
    std::optional<std::string> style = std::nullopt;
    bool in_table = false;
    bool in_toc = false;
};

inline std::vector<docxutils::ParagraphRecord> records(const std::vector<P>& ps) {
    std::vector<docxutils::ParagraphRecord> out;
    for (const auto& p : ps) {
        docxutils::ParagraphRecord r;
        r.text = test::kept(p.text);
        r.style = p.style;
        r.in_table = p.in_table;
        r.in_toc = p.in_toc;
        out.push_back(std::move(r));
    }
    return out;
}

// <w:p> with one plain run.
inline std::string para(const std::string& text, const std::string& ppr = "") {
    return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r><w:t xml:space=\"preserve\">" +
           xml::escape_text(text) + "</w:t></w:r></w:p>";
}

// Paragraph texts of a package's main part, in document order.
inline std::vector<std::string> para_texts(const std::string& docx) {
    auto pkg = docxutils::load(docx);
    std::vector<std::string> out;
    for (const xml::Element* p : pkg.root->iter(docxutils::w("p"))) {
        std::string s;
        for (const xml::Element* t : p->descendants(docxutils::w("t"))) s += t->text;
        out.push_back(s);
    }
    return out;
}

// A package's "word/document.xml" parsed.
inline std::unique_ptr<xml::Element> document_of(const std::string& docx) { return docxutils::load(docx).root; }

// Runs ref-reformat in process on `src`, writing `dst`; what it printed.
inline std::string run(const std::string& src, const std::string& dst) {
    std::ostringstream out;
    ref_reformat::main({"ref-reformat", src, "-o", dst}, out);
    return out.str();
}

}  // namespace vlm::test::refs
