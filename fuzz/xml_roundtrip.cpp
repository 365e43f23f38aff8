// Parses arbitrary bytes as a part; whatever parses must be well-formed UTF-8 (the parser's own
// check is relied on) and serialise to text that parses again to the same tree text. Read in
// halves on two threads, the bytes give the same tree, or none where the whole parse gives none.
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The bytes read in halves, fed in pieces of a size the first byte gives.
std::unique_ptr<vlm::xml::Element> in_halves(const std::string& in) {
    vlm::xml::HalvesParser halves(in.size());
    const std::size_t piece = in.empty() ? 1 : 1 + static_cast<unsigned char>(in[0]) % 64;
    for (std::size_t pos = 0; pos < in.size(); pos += piece) halves.feed(std::string_view(in).substr(pos, piece));
    return halves.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<vlm::xml::Element> root;
    std::unique_ptr<vlm::xml::Element> halves = in_halves(in);
    try {
        root = vlm::xml::parse(in);
    } catch (const vlm::Error&) {
        if (halves) std::abort();  // read in halves what the whole parse refuses
        return 0;
    }
    if (halves && vlm::xml::serialize(*halves) != vlm::xml::serialize(*root)) std::abort();
    if (!vlm::text::valid_utf8(in)) std::abort();  // an ill-formed sequence got into the tree
    std::string once = vlm::xml::serialize(*root);
    std::unique_ptr<vlm::xml::Element> again;
    try {
        again = vlm::xml::parse(once);
    } catch (const vlm::Error&) {
        std::abort();  // we wrote something we cannot read back
    }
    if (vlm::xml::serialize(*again) != once) std::abort();
    return 0;
}
