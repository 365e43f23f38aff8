// Baseline for the benchmarks: inflate "word/document.xml" with libzip and run it through Expat
// with namespace processing, building nothing. This is the floor every engine command stands on.
// Given several files it reads them one after another, as a batch is checked in one process.
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/zip.hpp"

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

struct ParserFree {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

void XMLCALL on_start(void* ud, const XML_Char*, const XML_Char**) { ++*static_cast<long*>(ud); }
void XMLCALL on_end(void*, const XML_Char*) {}
void XMLCALL on_chars(void*, const XML_Char*, int) {}

// The elements of one file's main part; -1 when it cannot be read.
long parse_main_part(const char* path) {
    vlm::zip::Archive z(path);
    auto data = z.read("word/document.xml");
    if (!data) return -1;
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS("UTF-8", '\x01'));
    long elements = 0;
    XML_SetUserData(parser.get(), &elements);
    XML_SetElementHandler(parser.get(), on_start, on_end);
    XML_SetCharacterDataHandler(parser.get(), on_chars);
    // The same pieces as the tree's parser.
    constexpr std::size_t kPiece = std::size_t(64) << 10;
    std::size_t pos = 0;
    do {
        std::size_t n = std::min(kPiece, data->size() - pos);
        bool last = pos + n == data->size();
        if (XML_Parse(parser.get(), data->data() + pos, static_cast<int>(n), last) != XML_STATUS_OK) {
            std::fprintf(stderr, "%s\n", XML_ErrorString(XML_GetErrorCode(parser.get())));
            return -1;
        }
        pos += n;
    } while (pos < data->size());
    return elements;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: baseline_parse FILE.docx...\n");
        return 1;
    }
    try {
        for (int i = 1; i < argc; ++i) {
            const long elements = parse_main_part(argv[i]);
            if (elements < 0) return 1;
            std::printf("%ld elements\n", elements);
        }
    } catch (const vlm::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
