#pragma once
// Test fixtures: small .docx packages built from XML text, temporary folders, corpus paths and
// running the built commands.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vlm::test {

using Parts = std::vector<std::pair<std::string, std::string>>;

// A fresh folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

extern const char* const W_NS_DECL;  // xmlns:w="..." for hand-written parts

// "word/document.xml" text holding `body_xml` inside w:body.
std::string document_xml(const std::string& body_xml, const std::string& extra_ns = "");
// Content types and package relationships for a document with the given extra parts.
std::string content_types_xml(const std::vector<std::string>& extra_overrides = {});
std::string package_rels_xml();
std::string document_rels_xml(const std::string& extra = "");
// Writes a package of exactly these entries (deflated) and returns its path.
std::string write_package(const std::string& path, const Parts& parts);
// Writes a minimal Word package: content types, package rels, document rels, the document with
// `body_xml`, plus `extra` parts; an extra part of one of the first three names stands in its place.
// The document rels name the styles, comments and theme parts ("word/theme/theme1.xml") given.
std::string make_docx(const std::string& path, const std::string& body_xml, const Parts& extra = {});
// One w:p holding `text` in one run, with its style id and further pPr children when given.
std::string styled_para(const std::string& text, const std::string& style = "", const std::string& ppr_extra = "");
// A theme part ("word/theme/theme1.xml") whose major and minor fonts are Cambria and Calibri with
// the East Asian typefaces `major_ea` and `minor_ea` ("" names none, as Word writes it) and the
// Hans script fonts 黑体 and 宋体.
std::string theme_xml(const std::string& major_ea = "", const std::string& minor_ea = "");

// The real templates and theses: VLM_CORPUS_DIR from the environment, else the folder the build
// was configured with. A clone on its own has none; its tests that read them are skipped, unless
// VLM_REQUIRE_CORPUS is set (as CI does), where their absence fails them.
const std::string& corpus_dir();
bool corpus_present();
bool corpus_required();
std::string corpus_skip_reason();  // counts the skip for the program's closing line

// Path of a corpus file; the test fails when it is missing.
std::string corpus(const std::string& name);
std::vector<std::string> corpus_files();

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs a built command from build/bin with arguments (no shell), in the folder `cwd` when given.
RunResult run_bin(const std::string& program, const std::vector<std::string>& args, const std::string& cwd = "");
std::string bin_path(const std::string& program);
bool have_program(const std::string& name);

std::string read_file(const std::string& path);

}  // namespace vlm::test

// The first statement of a test (or of its fixture's SetUp) that reads the real documents.
#define VLM_NEEDS_CORPUS()                                                                            \
    do {                                                                                              \
        if (!::vlm::test::corpus_present()) {                                                         \
            if (::vlm::test::corpus_required())                                                       \
                FAIL() << "VLM_REQUIRE_CORPUS is set and the real documents are missing: "            \
                       << ::vlm::test::corpus_dir();                                                  \
            GTEST_SKIP() << ::vlm::test::corpus_skip_reason();                                        \
        }                                                                                             \
    } while (0)
