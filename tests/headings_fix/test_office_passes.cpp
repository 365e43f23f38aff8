// Packages changed by the picture pass and the review comments still open in a real office
// program, with the picture and the comments in place.
#include "tests/headings_fix/helpers.hpp"
#include "tests/headings_fix/images_fixture.hpp"
#include "tests/support/office.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using test::office_skipped;

// A 2 x 1 pixel PNG.
const std::string PNG("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00"
                      "\x01\x08\x02\x00\x00\x00\x7b\x40\xe8\xdd\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf"
                      "\x00\x04\xff\x01\x07\x00\x01\xff\xe2\x23\x9e\x59\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60"
                      "\x82",
                      70);

// Converts the document to ODT and returns its content.xml, the part that holds the body. A failed
// conversion and an absent entry both give an empty string, so callers need a single check before
// searching.
std::string odt_content(const std::string& docx, const test::TempDir& tmp) {
    auto odt = test::convert_with_office(docx, "odt", tmp.path());
    if (!odt) return "";
    zip::Archive z(*odt);
    return z.read("content.xml").value_or("");
}

// Builds a package by hand around one floating picture, runs the picture pass on the tree and
// reads the outcome from the ODT, so the checks rest on how another program understands the
// markup.
TEST(NormalisedPictures, OpenInAnOfficeProgram) {
    if (office_skipped()) GTEST_SKIP() << "LibreOffice not available or VLM_SKIP_OFFICE set";
    test::TempDir tmp;
    // The picture's paragraph has an exact line height of 300 twentieths of a point, 15 pt, which
    // would crop a picture placed inline, and a first-line indent of 24 pt. The first size,
    // 10548620, is twice the 5274310 EMU expected as the width at the end.
    const std::string body =
        "<w:p><w:r><w:t>第一章 绪论</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:spacing w:line=\"300\" w:lineRule=\"exact\"/><w:ind w:firstLine=\"480\"/></w:pPr><w:r>" +
        test::hfix::anchor_drawing("10548620", "3000001") +
        "</w:r></w:p><w:p><w:r><w:t>图1-1 系统结构</w:t></w:r></w:p>" + test::hfix::A4_SECT;
    // Each part needs a content type. The png default covers the picture, while the main document
    // needs an override because the xml default would label it as plain XML.
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    // The target is relative to the word folder, so it names the word/media/image1.png written
    // below.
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
    // One picture gives one record; the later checks would mean little if the pass had found none.
    ASSERT_EQ(r.size(), 1u);
    docxutils::PartReplacements parts;
    // Only the document part is handed over. The picture and its relationship must come across
    // from the source package for the image check below to hold.
    parts.set("word/document.xml", docxutils::to_doc_xml(*pkg.root));
    const std::string out = tmp.file("out.docx");
    docxutils::write_docx_files(src, out, parts);

    const std::string content = odt_content(out, tmp);
    ASSERT_FALSE(content.empty()) << "conversion failed";
    EXPECT_NE(content.find("<draw:image"), std::string::npos) << content;
    // ODF marks an inline object as anchored like a character; a picture left floating would show
    // another anchor type.
    EXPECT_NE(content.find("text:anchor-type=\"as-char\""), std::string::npos) << "the picture is inline";
    // 5274310 EMU: 5.7681 inches, as the converter writes lengths.
    EXPECT_NE(content.find("svg:width=\"5.768"), std::string::npos) << content;
    EXPECT_NE(content.find("图1-1 系统结构"), std::string::npos);
}

// Starts from a document with one comment by a student, adds three more and expects four in the
// converted file, with their texts and authors.
TEST(AnnotatedCopy, OpensWithItsCommentsListed) {
    if (office_skipped()) GTEST_SKIP() << "LibreOffice not available or VLM_SKIP_OFFICE set";
    test::TempDir tmp;
    // This comment must survive both steps below, and its id 3 is taken, since ids have to be
    // unique within the comments part.
    const std::string comments =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:comments ") + test::W_NS_DECL +
        "><w:comment w:id=\"3\" w:author=\"Student\" w:date=\"2024-01-01T00:00:00Z\" w:initials=\"S\"><w:p><w:r>"
        "<w:t>请老师看看这里</w:t></w:r></w:p></w:comment></w:comments>";
    // The range marks and the reference carry the same id 3 as the comments part, which is what
    // ties the student's comment to the second paragraph.
    const std::string body =
        "<w:p><w:r><w:t>第一章 绪论</w:t></w:r></w:p>"
        "<w:p><w:commentRangeStart w:id=\"3\"/><w:r><w:t>正文段落</w:t></w:r><w:commentRangeEnd w:id=\"3\"/>"
        "<w:r><w:commentReference w:id=\"3\"/></w:r></w:p>"
        "<w:p><w:r><w:rPr><w:sz w:val=\"18\"/></w:rPr><w:t>数据来源：调查</w:t></w:r></w:p>";
    const std::string src = test::make_docx(tmp.file("in.docx"), body, {{"word/comments.xml", comments}});

    auto pkg = docxutils::load(src);
    // These pointers lead into the tree owned by pkg, so the records built from them are usable
    // only while that tree lives.
    std::vector<xml::Element*> ps = pkg.root->iter(docxutils::w("p"));
    auto record = [](std::string_view k, xml::Element* p) {
        ChangeRecord r;
        r.kind = k;
        r._para = p;
        return r;
    };
    std::vector<ChangeRecord> changes = {record(kind::HEADING, ps[0]), record(kind::BODY, ps[1]),
                                         record(kind::SUSPECTED_CAPTION, ps[2])};
    // This value appears after the arrow in the heading comment checked below; the paragraph has
    // no style, so the side before the arrow reads （无样式）.
    changes[0].new_ = "Heading1";
    docxutils::PartReplacements parts;
    // Stripping comes before adding and uses the same author name, otherwise it could take the new
    // comments away again. Both calls share one tree and one set of parts.
    _strip_our_comments(pkg, *pkg.root, parts, std::string("王老师"));
    // The count covers the added comments, one for each record, and leaves out the student's.
    ASSERT_EQ(_apply_comments(pkg, *pkg.root, changes, parts, {}, std::string("王老师")).count, 3);
    const std::string out = tmp.file("out.docx");
    docxutils::write_docx_files(src, out, parts);

    const std::string content = odt_content(out, tmp);
    ASSERT_FALSE(content.empty()) << "conversion failed";
    std::size_t n = 0;
    // The search text is 18 characters long and is also the start of the annotation-end element
    // that closes a commented range. Comparing a 19th character, a space or a closing bracket,
    // keeps those end marks out of the count.
    for (std::size_t at = content.find("<office:annotation"); at != std::string::npos;
         at = content.find("<office:annotation", at + 1))
        if (content.compare(at, 19, "<office:annotation ") == 0 || content.compare(at, 19, "<office:annotation>") == 0)
            ++n;
    EXPECT_EQ(n, 4u) << content;
    // The new comments use two author names, the given one and the same name with ·提示 added, so
    // both must be found beside the student's.
    for (const char* s : {"请老师看看这里", "标题样式：（无样式） → Heading1，套样式后可生成目录",
                          "正文格式：按模板统一字体/字号/缩进/行距", "<dc:creator>王老师</dc:creator>",
                          "<dc:creator>王老师·提示</dc:creator>", "<dc:creator>Student</dc:creator>"})
        EXPECT_NE(content.find(s), std::string::npos) << s;
}

}  // namespace
}  // namespace vlm::headings_fix
