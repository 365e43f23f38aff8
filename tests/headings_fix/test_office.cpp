// A thesis whose every paragraph was reformatted still opens in a real office program.
#include "tests/headings_fix/helpers.hpp"
#include "tests/support/office.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vlm::headings_fix {
namespace {

using test::hfix::J;
using test::hfix::ModifyGuard;

using test::office_skipped;

// Works on the parsed tree in place with the formatting passes called one by one, then writes a
// second package and converts that. Success means the converter accepts the result and the visible
// text of the four paragraphs is still there; the formatting itself is not compared.
TEST(ReformattedDocument, OpensInAnOfficeProgram) {
    if (office_skipped()) GTEST_SKIP() << "LibreOffice not available or VLM_SKIP_OFFICE set";
    ModifyGuard on(true);
    test::TempDir tmp;
    // The third paragraph carries its own sectPr, so the document has two sections. The fixture
    // also mixes direct formatting, a hyperlink and a complex field, because WordprocessingML
    // fixes the order of children inside pPr and new properties have to be fitted among those
    // already present.
    const std::string body =
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"0\"/></w:numPr>"
        "<w:outlineLvl w:val=\"0\"/><w:rPr><w:b/></w:rPr></w:pPr><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr>"
        "<w:t>第一章 绪论</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:spacing w:line=\"300\" w:lineRule=\"auto\"/><w:ind w:left=\"420\" w:hanging=\"420\"/>"
        "<w:jc w:val=\"left\"/></w:pPr><w:r><w:t xml:space=\"preserve\">正文段落 </w:t></w:r>"
        "<w:hyperlink w:anchor=\"x\"><w:r><w:t>链接文字</w:t></w:r></w:hyperlink>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
        "<w:p><w:pPr><w:keepNext/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:cols w:space=\"425\"/></w:sectPr>"
        "</w:pPr><w:r><w:t>封面之后</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>[1] 张三. 参考文献条目</w:t></w:r></w:p>"
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:cols w:space=\"425\"/></w:sectPr>";
    const std::string styles = test::hfix::styles_part(
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/></w:style>");
    std::string src = test::make_docx(tmp.file("in.docx"), body, {{"word/styles.xml", styles}});

    auto pkg = docxutils::load(src);
    // The three specs differ on purpose: line rules exact, auto and atLeast, and indents by first
    // line, by hanging or not at all. Font sizes are in half-points, so 32 is 16 pt.
    const Json heading = J(R"({"zh_font": "黑体", "sz": 32, "bold": true, "align": "center", "before_pt": 24,
        "after_pt": 18, "line_rule": "exact", "line_val": 20, "page_break_before": true})");
    const Json body_spec = J(R"({"zh_font": "宋体", "sz": 24, "indent_chars": 2, "indent_type": "first",
        "line_rule": "auto", "line_val": 360, "before_pt": 0, "after_pt": 0, "align": "both"})");
    const Json entry = J(R"({"zh_font": "宋体", "sz": 21, "hanging_cm": 0.74, "hanging_chars": 2,
        "line_rule": "atLeast", "line_val": 12})");
    int n = 0;
    for (const auto& f : _body_flow(*pkg.root)) {
        if (f.kind != FlowKind::p) continue;
        // n counts paragraphs alone, as other body children are skipped above: 0 takes the heading
        // spec, 3 the reference entry and 1 and 2 the body spec.
        const Json& spec = n == 0 ? heading : n == 3 ? entry : body_spec;
        _format_runs(*f.el, spec);
        _set_para_format(*f.el, spec, n == 0 ? std::optional<std::string>("a1") : std::nullopt);
        if (n == 2) _set_style(*f.el, "Normal");
        ++n;
    }
    // A paragraph missed by the walk would shift the specs onto the wrong text, so the count is
    // settled before going on.
    ASSERT_EQ(n, 4);
    // Neither sectPr in the input has margins, so a change must be reported.
    auto margins = _fix_sect_margins(*pkg.root, J(R"({"spec": {"page": {"top_cm": 2.5, "bottom_cm": 2.5,
        "left_cm": 3, "right_cm": 2.5}}})"));
    EXPECT_TRUE(margins.changed);

    StyleDefs defs;
    // The template's definition names a namespace the thesis's styles part does not declare.
    std::string def = std::string("<w:style ") + test::W_NS_DECL +
                      " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
                      " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\""
                      " w:type=\"paragraph\" w:styleId=\"a1\"><w:name w:val=\"论文一级标题\"/><w:pPr>"
                      "<w:ind w:firstLineChars=\"200\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/>"
                      "<w14:numSpacing w14:val=\"tabular\"/></w:rPr></w:style>";
    // The heading already points to a1, which the input styles do not define; without this entry
    // the reference would lead nowhere.
    defs.set("a1", _remove_indent_from_style_xml(inject_outline(def, 1)));
    docxutils::PartReplacements parts;
    parts.set("word/document.xml", docxutils::to_doc_xml(*pkg.root));
    parts.set("word/styles.xml",
              _inject_style_defs(*pkg.part("word/styles.xml"), docxutils::ListNumbering::of_package(pkg), defs));
    std::string out = tmp.file("out.docx");
    docxutils::write_docx_files(src, out, parts);

    auto txt = test::convert_with_office(out, "txt:Text", tmp.path());
    ASSERT_TRUE(txt) << "conversion failed";
    std::string t = test::read_file(*txt);
    // The second string crosses from a plain run into the hyperlink, so it also needs the
    // preserved space between them.
    for (const char* s : {"第一章 绪论", "正文段落 链接文字", "封面之后", "[1] 张三. 参考文献条目"})
        EXPECT_NE(t.find(s), std::string::npos) << s;
}

}  // namespace
}  // namespace vlm::headings_fix
