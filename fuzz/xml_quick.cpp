// Reads arbitrary bytes as a part by the quick parse, which resolves prefixes itself and, as the
// first byte says, reads in two halves on two threads or in one: where it gives a tree, Expat's
// own namespace processing must accept the bytes and give the same tree and declarations.
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/xml.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string decls_of(const vlm::xml::Element& root) {
    std::string s;
    for (const auto& d : root.nsdecls()) s += d.prefix + '=' + d.uri + '\n';
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    const unsigned first = in.empty() ? 0 : static_cast<unsigned char>(in[0]);
    using Split = vlm::xml::QuickParser::Split;
    vlm::xml::QuickParser quick(in.size(), {}, first & 1 ? Split::always : Split::never);
    // Pieces of a size the first byte gives, so that the cut falls anywhere within one.
    const std::size_t piece = 1 + (first >> 1) % 64;
    for (std::size_t pos = 0; pos < in.size(); pos += piece) quick.feed(std::string_view(in).substr(pos, piece));
    const std::unique_ptr<vlm::xml::Element> fast = quick.finish();
    vlm::xml::PieceParser exact;
    exact.feed(in);
    std::unique_ptr<vlm::xml::Element> whole;
    try {
        whole = exact.finish();
    } catch (const vlm::Error&) {
        if (fast) std::abort();  // took what Expat refuses
        return 0;
    }
    if (fast && (vlm::xml::serialize(*fast) != vlm::xml::serialize(*whole) || decls_of(*fast) != decls_of(*whole)))
        std::abort();
    return 0;
}
