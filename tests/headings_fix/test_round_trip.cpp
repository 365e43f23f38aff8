// A paragraph the writers have just formatted passes the needs-fix test of the same spec, on a
// messy fixture and on the real paragraphs of the corpus, under hand-made specs and under the
// formats of real template profiles.
#include "tests/headings_fix/helpers.hpp"
#include "vlm_app/core/format_profile/profile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using test::hfix::inner;
using test::hfix::J;
using test::hfix::ModifyGuard;
using test::hfix::para;

// Direct formatting of every kind the writers meet: own alignment, spacing and indent, numbering,
// runs with old fonts, sizes given with a unit, raised text, a hyperlink, a comment mark, a field,
// a note mark, a picture with a caption in the same run, and a text box.
const std::string MESSY =
    "<w:pPr><w:pStyle w:val=\"a5\"/><w:numPr><w:numId w:val=\"3\"/></w:numPr>"
    "<w:spacing w:before=\"1.5\" w:line=\"12pt\" w:lineRule=\"exact\"/><w:ind w:left=\"2.5cm\" w:firstLine=\"480\"/>"
    "<w:jc w:val=\"start\"/><w:rPr><w:sz w:val=\"30\"/></w:rPr></w:pPr>"
    "<w:r><w:t>正文</w:t></w:r>"
    "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:eastAsia=\"楷体\"/><w:i/><w:sz w:val=\"10.5pt\"/></w:rPr><w:t>m</w:t></w:r>"
    "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/><w:sz w:val=\"21.5\"/></w:rPr><w:t>2</w:t></w:r>"
    "<w:hyperlink><w:r><w:rPr><w:b w:val=\"0\"/></w:rPr><w:t>链接</w:t></w:r></w:hyperlink>"
    "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr><w:commentReference w:id=\"0\"/><w:t>注</w:t></w:r>"
    "<w:r><w:instrText> PAGEREF _Toc1 </w:instrText></w:r><w:r><w:t xml:space=\"preserve\">  </w:t></w:r>"
    "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"1\"/></w:r>"
    "<w:r><w:rPr><w:sz w:val=\"abc\"/></w:rPr><w:drawing/><w:t>图1</w:t></w:r>"
    "<w:r><w:drawing><w:txbxContent><w:p><w:r><w:rPr><w:sz w:val=\"2.0\"/></w:rPr><w:t>框内</w:t></w:r></w:p>"
    "</w:txbxContent></w:drawing></w:r>";

// Body, caption, reference-entry and structural specs as profiles and the comment reader make them.
const std::vector<const char*> BODY_SPECS = {
    R"({"zh_font": "宋体", "sz": 24, "size": "小四", "indent_chars": 2, "indent_type": "first", "line_rule": "auto", "line_val": 360})",
    R"({"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24, "indent_chars": 1.1, "indent_type": "first",
        "line_rule": "exact", "line_val": 20.5, "before_pt": 0, "after_pt": 0, "align": "both"})",
    R"({"zh_font": "仿宋", "sz": 21, "indent_chars": 2.3, "line_rule": "atLeast", "line_val": 18, "before_pt": 7.5,
        "after_pt": "6磅"})",
    R"({"indent_chars": 1.15, "sz": "24.0", "align": "两端"})",
    R"({"indent_chars": "2字符", "indent_type": "hanging", "sz": "小四", "line_val": 18})",
    R"({"zh_font": "宋体", "hanging_cm": 0.74, "indent_type": "none", "line_rule": "single"})",
    R"({"zh_font": "宋体", "sz": 21, "hanging_chars": 2, "indent_chars": 0, "indent_type": "none"})",
    R"({"hanging_cm": "0.74厘米", "hanging_chars": 0.375, "indent_chars": 2, "indent_type": "hanging"})",
    R"({"hanging_cm": 1.5, "sz": 21.5, "bold": true, "align": "center", "page_break_before": true})",
    R"({"zh_font": "黑体", "en_font": "Arial", "indent_type": "none", "line_rule": "auto", "line_val": "1.5倍"})",
    R"({"zh_font": "宋体", "before_pt": -6, "after_pt": "abc", "indent_chars": -2, "hanging_chars": null})",
    R"({"sz": -2, "bold": false, "en_font": "宋体"})",
    R"({"indent_type": "first", "indent_chars": 2})",
    R"({"align": "left", "before_pt": 6})",
    R"({})",
};

const std::vector<const char*> HEADING_SPECS = {
    R"({"zh_font": "黑体"})",
    R"({"zh_font": "黑体", "sz": 32, "bold": true, "align": "center", "before_pt": 24, "after_pt": 18,
        "line_rule": "exact", "line_val": 20, "indent_chars": 2})",
    R"({"zh_font": "黑体", "en_font": "Arial", "sz": "小四", "before_pt": "12磅", "line_rule": "atLeast", "line_val": "20磅"})",
    R"({"sz": "32.0", "align": "居中", "after_pt": 7.5, "line_rule": "auto", "line_val": 360, "hanging_cm": 0.5})",
    R"({"sz": 28, "bold": true, "before_pt": -3, "outline_level": 2})",
    R"({"bold": true})",
};

void format_body(xml::Element& p, const Json& spec) {
    _format_runs(p, spec);
    _set_para_format(p, spec);
}

void format_heading(xml::Element& p, const Json& spec, const std::string& target) {
    _format_runs(p, spec);
    _set_para_format(p, spec, target);
}

TEST(RoundTrip, FormattedParagraphsNeedNoFix) {
    ModifyGuard on(true);
    for (const char* text : BODY_SPECS) {
        const Json spec = J(text);
        auto p = para(MESSY);
        format_body(*p, spec);
        EXPECT_FALSE(_para_needs_fix(*p, spec)) << text << "\n" << inner(*p);
        // Formatting again changes nothing.
        const std::string once = inner(*p);
        format_body(*p, spec);
        EXPECT_EQ(inner(*p), once) << text;
    }
    for (const char* text : HEADING_SPECS) {
        const Json spec = J(text);
        auto p = para(MESSY);
        format_heading(*p, spec, "Heading2");
        EXPECT_FALSE(_heading_needs_fix(*p, spec, "Heading2")) << text << "\n" << inner(*p);
        const std::string once = inner(*p);
        format_heading(*p, spec, "Heading2");
        EXPECT_EQ(inner(*p), once) << text;
    }
}

TEST(RoundTrip, WhatTheWritersLeaveAlone) {
    ModifyGuard on(true);
    const Json spec = J(BODY_SPECS[0]);
    auto p = para(MESSY);
    format_body(*p, spec);
    const std::string out = inner(*p);
    // Raised text, the comment mark, the note mark and the picture run keep their properties.
    EXPECT_NE(out.find("<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t>2"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("<w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr><w:commentReference"), std::string::npos);
    EXPECT_NE(out.find("<w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference"), std::string::npos);
    EXPECT_NE(out.find("<w:rPr><w:sz w:val=\"abc\"/></w:rPr><w:drawing/><w:t>图1"), std::string::npos);
    // Numbering and the paragraph mark's properties stay.
    EXPECT_NE(out.find("<w:numPr><w:numId w:val=\"3\"/></w:numPr>"), std::string::npos);
    EXPECT_NE(out.find("<w:rPr><w:sz w:val=\"30\"/></w:rPr></w:pPr>"), std::string::npos);
}

// Every paragraph of the corpus documents: the tests decide without an error, and after
// formatting with each spec the same test finds nothing to fix. (With bold asked for, a paragraph
// without any text run always needs a fix; the driver never formats one.)
TEST(RoundTrip, CorpusParagraphs) {
    VLM_NEEDS_CORPUS();
    ModifyGuard on(true);
    std::size_t seen = 0, flagged = 0, formatted = 0;
    for (const auto& path : test::corpus_files()) {
        if (!text::ends_with(path, ".docx")) continue;
        SCOPED_TRACE(path);
        docxutils::LoadedPackage pkg = docxutils::load(path);
        for (xml::Element* p : pkg.root->iter(docxutils::w("p"))) {
            ++seen;
            bool needs = false;
            ASSERT_NO_THROW(needs = _para_needs_fix(*p, J(BODY_SPECS[0])));
            flagged += needs;
            ASSERT_NO_THROW(_heading_needs_fix(*p, J(HEADING_SPECS[1]), "Heading1"));
            ASSERT_NO_THROW(_current_fmt(*p));
            // The fix driver formats no paragraph without text or with a picture.
            if (_has_image(p) || text::strip(_text_of(*p)).empty()) continue;
            ++formatted;
            for (const char* text : BODY_SPECS) {
                const Json spec = J(text);
                auto copy = p->deep_copy();
                format_body(*copy, spec);
                ASSERT_FALSE(_para_needs_fix(*copy, spec)) << text << "\n" << test::hfix::str(*p);
            }
            for (const char* text : HEADING_SPECS) {
                const Json spec = J(text);
                auto copy = p->deep_copy();
                format_heading(*copy, spec, "Heading1");
                ASSERT_FALSE(_heading_needs_fix(*copy, spec, "Heading1")) << text << "\n" << test::hfix::str(*p);
            }
        }
    }
    EXPECT_GT(seen, 1000u);
    EXPECT_GT(formatted, 1000u);
    EXPECT_GT(flagged, 0u);
}

// What a fix run writes under no profile and under the profile of each corpus template: every
// corpus paragraph the run would format, once written in one of these formats, passes the test of
// the same format. Writer and test take the one written format, so they cannot drift apart.
TEST(RoundTrip, CorpusParagraphsUnderTheGenericAndTemplateFormats) {
    VLM_NEEDS_CORPUS();
    ModifyGuard on(true);
    std::vector<WrittenFormat> body_like, headings;
    auto add = [](std::vector<WrittenFormat>& to, const WrittenFormat& f) {
        if (std::find(to.begin(), to.end(), f) == to.end()) to.push_back(f);
    };
    std::vector<Json> profiles{Json()};
    for (const auto& path : test::corpus_files())
        if (text::ends_with(path, ".docx") && text::contains(path, "template"))
            profiles.push_back(format_profile::extract(path));
    for (const Json& profile : profiles) {
        const RunFormats f = _fix_setup(profile).formats;
        add(body_like, f.body.written);
        for (const auto& h : f.headings)
            if (h.format) add(headings, h.format->written);
        for (const auto& [key, c] : f.captions) add(body_like, c.written);
        for (const auto& [key, s] : f.structural) add(body_like, s.written);
        if (f.footnote) add(body_like, f.footnote->written);
        if (f.reference_heading) add(body_like, f.reference_heading->written);
        if (f.reference)
            for (const auto& e : f.reference->formats) add(body_like, e.written);
    }
    // The templates state formats of their own beyond the generic ones.
    EXPECT_GE(profiles.size(), 5u);
    EXPECT_GT(body_like.size(), 10u);
    EXPECT_GT(headings.size(), 4u);

    std::size_t formatted = 0;
    for (const auto& path : test::corpus_files()) {
        if (!text::ends_with(path, ".docx")) continue;
        SCOPED_TRACE(path);
        docxutils::LoadedPackage pkg = docxutils::load(path);
        for (xml::Element* p : pkg.root->iter(docxutils::w("p"))) {
            if (_has_image(p) || text::strip(_text_of(*p)).empty()) continue;
            ++formatted;
            for (const WrittenFormat& f : body_like) {
                auto copy = p->deep_copy();
                _format_runs(*copy, f);
                _set_para_format(*copy, f);
                ASSERT_FALSE(_para_needs_fix(*copy, f)) << test::hfix::str(*p);
            }
            for (const WrittenFormat& f : headings) {
                auto copy = p->deep_copy();
                _format_runs(*copy, f);
                _set_para_format(*copy, f, "Heading1");
                ASSERT_FALSE(_heading_needs_fix(*copy, f, "Heading1")) << test::hfix::str(*p);
            }
        }
    }
    EXPECT_GT(formatted, 1000u);
}

}  // namespace
}  // namespace vlm::headings_fix
