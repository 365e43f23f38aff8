// Feeds arbitrary bytes as the main document part of a small package to the fix pipeline, in
// general mode, in template mode and annotate-only: every input must end in a corrected copy
// that opens again, or in a vlm::Error, never a crash, hang or runaway memory. The packages live
// in memory (/dev/shm where there is one), so a run costs no disk.
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/core/headings_fix/headings_fix.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/opc.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

const char* const W = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string folder() {
    struct stat st {};
    if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

std::string style(const std::string& id, const std::string& name, const std::string& body = "") {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" + body +
           "</w:style>";
}

// Heading and contents styles, so that the style-driven rules of the pipeline run as well.
const std::string STYLES = std::string("<w:styles ") + W + ">" + style("Normal", "Normal") +
                           style("Heading1", "heading 1", "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>") +
                           style("2", "heading 2") + style("TOC1", "toc 1") + "</w:styles>";

const std::string CONTENT_TYPES =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"" + vlm::opc::CT_NS +
    "\"><Default Extension=\"rels\" ContentType=\"" + vlm::opc::RELS_CT +
    "\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
    "ContentType=\"" + vlm::opc::DOCUMENT_CT + "\"/><Override PartName=\"/word/styles.xml\" ContentType=\"" +
    vlm::opc::STYLES_CT + "\"/></Types>";

const std::string PACKAGE_RELS = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" +
                                 vlm::opc::REL_NS + "\"><Relationship Id=\"rId1\" Type=\"" +
                                 vlm::opc::OFFICE_DOCUMENT_REL + "\" Target=\"word/document.xml\"/></Relationships>";

const std::string DOCUMENT_RELS = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" +
                                  vlm::opc::REL_NS + "\"><Relationship Id=\"rId1\" Type=\"" + vlm::opc::STYLES_REL +
                                  "\" Target=\"styles.xml\"/></Relationships>";

// A template profile with something for every stage: heading styles with their definitions,
// level specs for headings, body, captions and references, the comments' margins.
const vlm::Json& template_profile() {
    static const vlm::Json p = vlm::json::parse(R"({
      "source": "模板.docx",
      "headingStyles": {"1": {"level": 1, "styleId": "Heading1", "name": "heading 1",
                              "xml": "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:rPr><w:sz w:val=\"32\"/></w:rPr></w:style>"},
                        "2": "2"},
      "levels": {"1": {"zh_font": "黑体", "sz": 32, "bold": true, "align": "center", "outline_level": 1},
                 "2": {"zh_font": "黑体", "sz": 28, "before_pt": 12, "after_pt": 6},
                 "body": {"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24, "indent_type": "first",
                          "indent_chars": 2, "line_rule": "exact", "line_val": 20},
                 "figure": {"sz": 21, "align": "center"}, "table": {"sz": 21, "align": "center"},
                 "reference": {"sz": 21, "indent_type": "hanging", "hanging_tiers": [{"digits": 1, "chars": 2}]},
                 "reference_heading": {"sz": 32, "align": "center"}},
      "spec": {"page": {"top_cm": 2.5, "bottom_cm": 2.5, "left_cm": 3.0, "right_cm": 2.5}, "cats": {}},
      "comment_count": 3
    })");
    return p;
}

// The input package, removed when the fuzzer ends.
struct Scratch {
    std::string src, dst;
    ~Scratch() {
        ::unlink(src.c_str());
        ::unlink(dst.c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string base = folder() + "/vlm_fuzz_fix_" + std::to_string(::getpid());
    static const Scratch scratch{base + ".docx", base + "_out.docx"};
    const std::string& src = scratch.src;
    const std::string& dst = scratch.dst;
    const std::string document(reinterpret_cast<const char*>(data), size);
    vlm::zip::write_new(src, {{vlm::opc::CONTENT_TYPES_NAME, CONTENT_TYPES},
                              {vlm::opc::PACKAGE_RELS_NAME, PACKAGE_RELS},
                              {"word/_rels/document.xml.rels", DOCUMENT_RELS},
                              {"word/document.xml", document},
                              {"word/styles.xml", STYLES}});
    // One mode per input, chosen by its length so that a crash reproduces from its input alone.
    const int mode = static_cast<int>(size % 3);
    vlm::headings_fix::_modify = mode != 2;
    const vlm::Json profile = mode == 0 ? vlm::Json() : template_profile();
    std::ostringstream notes;
    try {
        vlm::headings_fix::fix(src, dst, profile, true, std::nullopt, notes);
    } catch (const vlm::Error&) {
        ::unlink(dst.c_str());
        return 0;
    }
    // What the pipeline wrote must open again, every XML part of it.
    vlm::zip::Archive out(dst);
    for (const auto& e : out.entries())
        if (e.name.ends_with(".xml") || e.name.ends_with(".rels")) vlm::xml::parse(*out.read(e.name));
    out.close();
    ::unlink(dst.c_str());
    return 0;
}
