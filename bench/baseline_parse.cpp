// Baseline for the benchmarks: inflate and parse "word/document.xml" with the same layers the
// engines use, and nothing else.
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: baseline_parse FILE.docx\n");
        return 1;
    }
    try {
        vlm::zip::Archive z(argv[1]);
        auto data = z.read("word/document.xml");
        if (!data) return 1;
        auto root = vlm::xml::parse(*data);
        std::printf("%zu elements\n", root->descendants().size());
    } catch (const vlm::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
