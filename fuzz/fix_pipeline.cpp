// Feeds arbitrary bytes as a part of a small package to the fix pipeline, in general mode, in
// template mode and annotate-only: as the main document part, or as one of the parts the fix
// copies as they stand (settings, font table, numbering, footnotes) beside a fixed document.
// Every input must end in a corrected copy whose every XML part opens again, or in a vlm::Error
// that leaves no copy, never a crash, hang or runaway memory. The packages live in memory
// (/dev/shm where there is one), so a run costs no disk.
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/core/headings_fix/headings_fix.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/opc.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// The document beside a fuzzed part: a heading, body text and a footnote reference.
const std::string DOCUMENT = std::string("<w:document ") + W +
                             "><w:body><w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>第一章 绪论</w:t>"
                             "</w:r></w:p><w:p><w:r><w:t>本研究讨论学位论文的格式。</w:t></w:r><w:r>"
                             "<w:footnoteReference w:id=\"1\"/></w:r></w:p></w:body></w:document>";

// Which part an input fills: chosen, like the mode, by its length, so that a crash reproduces
// from its input alone; the main part twice as often, as before the copied parts were added.
const char* part_for(std::size_t size) {
    static const char* const parts[] = {"word/document.xml", "word/document.xml", "word/settings.xml",
                                        "word/fontTable.xml", "word/numbering.xml", "word/footnotes.xml"};
    return parts[(size / 3) % 6];
}

// What a word processor reads a part as: its declaration names no encoding but UTF-8.
bool declared_utf8(const std::string& text) {
    if (!text.starts_with("<?xml")) return true;
    const std::string decl = text.substr(0, text.find("?>"));
    const std::size_t at = decl.find("encoding");
    if (at == std::string::npos) return true;
    const std::size_t q = decl.find_first_of("\"'", at);
    if (q == std::string::npos) return false;
    std::string enc = decl.substr(q + 1, decl.find(decl[q], q + 1) - q - 1);
    for (char& c : enc) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return enc == "utf-8";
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
    const std::string fuzzed(reinterpret_cast<const char*>(data), size);
    const std::string part = part_for(size);
    std::vector<std::pair<std::string, std::string>> entries = {{vlm::opc::CONTENT_TYPES_NAME, CONTENT_TYPES},
                                                                {vlm::opc::PACKAGE_RELS_NAME, PACKAGE_RELS},
                                                                {"word/_rels/document.xml.rels", DOCUMENT_RELS},
                                                                {"word/document.xml", DOCUMENT},
                                                                {"word/styles.xml", STYLES}};
    if (part == "word/document.xml") entries[3].second = fuzzed;
    else entries.emplace_back(part, fuzzed);
    vlm::zip::write_new(src, entries);
    // One mode per input, chosen by its length so that a crash reproduces from its input alone.
    const int mode = static_cast<int>(size % 3);
    vlm::headings_fix::_modify = mode != 2;
    const vlm::Json profile = mode == 0 ? vlm::Json() : template_profile();
    std::ostringstream notes;
    try {
        vlm::headings_fix::fix(src, dst, profile, true, std::nullopt, notes);
    } catch (const vlm::Error&) {
        // A run that fails leaves no copy behind.
        if (::access(dst.c_str(), F_OK) == 0) std::abort();
        return 0;
    }
    // What the pipeline wrote must open again, every XML part of it, in the encoding it declares.
    vlm::zip::Archive out(dst);
    for (const auto& e : out.entries()) {
        if (!(e.name.ends_with(".xml") || e.name.ends_with(".rels"))) continue;
        const std::string text = *out.read(e.name);
        vlm::xml::parse(text);
        if (!declared_utf8(text)) std::abort();
    }
    out.close();
    ::unlink(dst.c_str());
    return 0;
}
