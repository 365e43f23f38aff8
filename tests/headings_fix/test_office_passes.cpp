// Packages changed by the picture pass and the review comments still open in a real office
// program, with the picture and the comments in place.
#include "tests/headings_fix/helpers.hpp"
#include "tests/headings_fix/images_fixture.hpp"
#include "tests/support/office.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vlm::headings_fix {
namespace {

bool office_skipped() { return std::getenv("VLM_SKIP_OFFICE") != nullptr || !test::have_office(); }

// A 2 x 1 pixel PNG.
const std::string PNG("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00"
                      "\x01\x08\x02\x00\x00\x00\x7b\x40\xe8\xdd\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf"
                      "\x00\x04\xff\x01\x07\x00\x01\xff\xe2\x23\x9e\x59\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60"
                      "\x82",
                      70);

std::string odt_content(const std::string& docx, const test::TempDir& tmp) {
    auto odt = test::convert_with_office(docx, "odt", tmp.path());
    if (!odt) return "";
    zip::Archive z(*odt);
    return z.read("content.xml").value_or("");
}

TEST(NormalisedPictures, OpenInAnOfficeProgram) {
    if (office_skipped()) GTEST_SKIP() << "LibreOffice not available or VLM_SKIP_OFFICE set";
    test::TempDir tmp;
    const std::string body =
        "<w:p><w:r><w:t>第一章 绪论</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:spacing w:line=\"300\" w:lineRule=\"exact\"/><w:ind w:firstLine=\"480\"/></w:pPr><w:r>" +
        test::hfix::anchor_drawing("10548620", "3000001") +
        "</w:r></w:p><w:p><w:r><w:t>图1-1 系统结构</w:t></w:r></w:p>" + test::hfix::A4_SECT;
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const std::string rels = test::document_rels_xml(
        "<Relationship Id=\"rIdImg\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
        "Target=\"media/image1.png\"/>");
    test::write_package(tmp.file("in.docx"), {{"[Content_Types].xml", types},
                                              {"_rels/.rels", test::package_rels_xml()},
                                              {"word/document.xml", test::document_xml(body, test::hfix::DRAWING_NS)},
                                              {"word/_rels/document.xml.rels", rels},
                                              {"word/media/image1.png", PNG}});
    const std::string src = tmp.file("in.docx");

    auto pkg = docxutils::load(src);
    auto r = _normalize_images(*pkg.root);
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_EQ(r.records.size(), 1u);
    docxutils::PartReplacements parts;
    parts.set("word/document.xml", docxutils::to_doc_xml(*pkg.root));
    const std::string out = tmp.file("out.docx");
    docxutils::write_docx_files(src, out, parts);

    const std::string content = odt_content(out, tmp);
    ASSERT_FALSE(content.empty()) << "conversion failed";
    EXPECT_NE(content.find("<draw:image"), std::string::npos) << content;
    EXPECT_NE(content.find("text:anchor-type=\"as-char\""), std::string::npos) << "the picture is inline";
    // 5274310 EMU: 5.7681 inches, as the converter writes lengths.
    EXPECT_NE(content.find("svg:width=\"5.768"), std::string::npos) << content;
    EXPECT_NE(content.find("图1-1 系统结构"), std::string::npos);
}

}  // namespace
}  // namespace vlm::headings_fix
