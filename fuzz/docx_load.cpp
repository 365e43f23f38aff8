// Feeds arbitrary bytes to the package reader and the part writer: any input must end in a
// result or a vlm::Error, never a crash, hang or runaway memory.
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/xml.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/vlm_fuzz_docx_" + std::to_string(::getpid()) + ".docx";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        auto pkg = vlm::docxutils::load(path);
        std::string text = vlm::docxutils::to_doc_xml(*pkg.root);
        // What we write must parse again.
        auto nl = text.find('\n');
        vlm::xml::parse(text.substr(nl + 1));
    } catch (const vlm::Error&) {
    }
    return 0;
}
