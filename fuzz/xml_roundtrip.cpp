// Parses arbitrary bytes as a part; whatever parses must be well-formed UTF-8 (the parser's own
// check is relied on) and serialise to text that parses again to the same tree text.
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<vlm::xml::Element> root;
    try {
        root = vlm::xml::parse(in);
    } catch (const vlm::Error&) {
        return 0;
    }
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
