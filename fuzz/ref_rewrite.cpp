// Feeds arbitrary text as reference entries, one a line, to the parser, the GB/T 7714 rewriter,
// the report and the paragraph rewrite: every entry must give one result whose text is UTF-8 and
// carries its number, and a rewritten paragraph must hold the new text and serialise to XML that
// parses again.
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/core/ref_reformat/ref_reformat.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vlm::ref_reformat;
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Entry text comes out of XML, which is always UTF-8.
    if (!vlm::text::valid_utf8(input)) return 0;
    std::vector<ReferenceEntry> refs;
    std::size_t start = 0;
    while (start <= input.size() && refs.size() < 64) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        refs.push_back({std::to_string(refs.size() + 1), input.substr(start, end - start), 0});
        start = end + 1;
    }
    for (const auto& r : refs) {
        parse_ref(r.raw);
        require(vlm::text::valid_utf8(_fallback_normalize(r.raw)));
    }
    const std::vector<ReformatResult> results = reformat(refs);
    require(results.size() == refs.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        require(results[i].num == refs[i].num);
        require(vlm::text::starts_with(results[i].new_, "[" + refs[i].num + "]"));
        require(vlm::text::valid_utf8(results[i].new_));
    }
    require(vlm::text::valid_utf8(_render(results)));

    // The rewrite of an entry's paragraph keeps the paragraph well-formed.
    vlm::docxutils::reg_ns();
    auto p = vlm::xml::parse(std::string("<w:p ") +
                             "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                             "<w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr><w:t>[1] x</w:t></w:r><w:r><w:t>y</w:t></w:r></w:p>");
    _set_para_text(*p, results.front().new_);
    require(p->itertext() == results.front().new_);
    require(vlm::text::valid_utf8(_change_note(refs.front().raw, results.front().new_)));
    const std::string part = vlm::docxutils::to_doc_xml(*p);
    vlm::xml::parse(part.substr(part.find('\n') + 1));
    return 0;
}
