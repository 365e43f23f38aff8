// Reads arbitrary bytes as a part in two halves on two threads: the tree must be the one the whole
// parse gives, and there must be none where the whole parse refuses the bytes.
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/xml.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    vlm::xml::HalvesParser halves(in.size());
    // Pieces of a size the first byte gives, so that the cut falls anywhere within one.
    const std::size_t piece = in.empty() ? 1 : 1 + static_cast<unsigned char>(in[0]) % 64;
    for (std::size_t pos = 0; pos < in.size(); pos += piece) halves.feed(std::string_view(in).substr(pos, piece));
    const std::unique_ptr<vlm::xml::Element> two = halves.finish();
    std::unique_ptr<vlm::xml::Element> whole;
    try {
        whole = vlm::xml::parse(in);
    } catch (const vlm::Error&) {
        if (two) std::abort();  // read in halves what the whole parse refuses
        return 0;
    }
    if (two && vlm::xml::serialize(*two) != vlm::xml::serialize(*whole)) std::abort();
    return 0;
}
