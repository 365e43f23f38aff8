// What a fix leaves as it is: an alignment the level also allows, and a page a chapter title
// already begins.
#include "tests/headings_fix/helpers.hpp"
#include "tests/support/copy_checks.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/docxutils/wml.hpp"
#include "vlm_app/core/headings_fix/fix.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/platform/json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace vlm::test::page_and_alignment {

using docxutils::w;
using headings_fix::FixResult;

// Builds run properties in which just the East Asian font and the size vary. The size is in
// half-points, as w:sz stores it: 24 is 12 pt.
std::string run_props(const std::string& east_asia, int half_points) {
    return "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"" + east_asia +
           "\"/><w:sz w:val=\"" + std::to_string(half_points) + "\"/>";
}
// SMALL_BODY has the right fonts and differs from RIGHT_BODY in size alone, so a case using it has
// one known fault besides its alignment.
const std::string RIGHT_BODY = run_props("宋体", 24), SMALL_BODY = run_props("宋体", 21), RIGHT_TITLE = run_props("黑体", 32);

// An empty ppr leaves the pPr element out altogether. The text goes into the XML as it stands, so
// it must not contain markup characters.
std::string para(const std::string& text, const std::string& ppr, const std::string& rpr) {
    return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r><w:rPr>" + rpr +
           "</w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

std::string style(const std::string& id, const std::string& name, const std::string& ppr = "") {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" +
           (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "</w:style>";
}

// Justified keeps its alignment in the style, which lets a paragraph be justified without a jc of
// its own.
const std::string STYLES = hfix::styles_part(style("Normal", "Normal") + style("Heading1", "heading 1") +
                                             style("Justified", "Justified", "<w:jc w:val=\"both\"/>"));

// Returns the path it was given, so the call can stand where the path is needed. Binary mode keeps
// the bytes unchanged on each platform.
std::string write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// Kind and text must both match, so a record of another kind for the same paragraph does not
// count. The cases therefore need texts that differ from one another.
bool recorded(const FixResult& r, const std::string& kind, const std::string& text) {
    return std::any_of(r.applied.begin(), r.applied.end(), [&](const auto& c) { return c.kind == kind && c.text == text; });
}

// The paragraph of the package whose text is `text`.
const xml::Element* para_of(const docxutils::LoadedPackage& pkg, const std::string& text) {
    // Walks the whole tree in document order and returns the first exact match, or null. The
    // pointer belongs to the package and must not outlive it.
    for (const xml::Element* p : pkg.root->iter(w("p")))
        if (headings_fix::_text_of(*p) == text) return p;
    return nullptr;
}

// One paragraph with what the fix should do to it: whether a record is expected, and the alignment
// that results once styles and defaults are taken into account.
struct AlignCase {
    const char* text;
    std::string ppr, rpr;
    const char* kind;  // the record's kind
    bool record;
    const char* shown;  // the alignment the copy shows
};

// Runs the complete fix on one thesis, then checks it from two sides: records and shown alignments
// for each case, and the checker's findings before and after.
TEST(AlsoAllowedAlignment, IsKeptWhateverElseIsFixedAndTheCheckOfTheCopyAgrees) {
    // The profile below wants left for body text and also allows both. Justified text at 24
    // therefore gives no record, and at 21 it gets a record for its size but stays justified.
    // Centred text is in neither list and becomes left. For titles the target is center with left
    // allowed, so left stays and right is changed. The body uses these entries by index: 0 to 4
    // are body text, 5 and 6 are titles.
    const std::vector<AlignCase> cases = {
        {"正文两端对齐且格式已对，不必改动。", "<w:jc w:val=\"both\"/>", RIGHT_BODY, "body", false, "both"},
        {"正文两端对齐但字号不对，改字号。", "<w:jc w:val=\"both\"/>", SMALL_BODY, "body", true, "both"},
        {"正文由样式两端对齐且字号不对，改字号。", "<w:pStyle w:val=\"Justified\"/>", SMALL_BODY, "body", true, "both"},
        {"正文居中，改为左对齐。", "<w:jc w:val=\"center\"/>", RIGHT_BODY, "body", true, "left"},
        {"正文左对齐，格式正确。", "<w:jc w:val=\"left\"/>", RIGHT_BODY, "body", false, "left"},
        {"第一章 绪论", "<w:pStyle w:val=\"Heading1\"/><w:jc w:val=\"left\"/>", RIGHT_TITLE, "heading", false, "left"},
        {"第二章 方法", "<w:pStyle w:val=\"Heading1\"/><w:jc w:val=\"right\"/>", RIGHT_TITLE, "heading", true, "center"},
    };
    const std::string profile_text = R"({"levels": {
      "1": {"zh_font": "黑体", "en_font": "Times New Roman", "sz": 32, "align": "center", "align_also": ["left"]},
      "body": {"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24, "align": "left", "align_also": ["both"]}}})";
    // Body text follows each chapter title so that every body case lies in the body.
    std::string body = para(cases[5].text, cases[5].ppr, cases[5].rpr);
    for (std::size_t i = 0; i < 5; ++i) body += para(cases[i].text, cases[i].ppr, cases[i].rpr);
    body += para(cases[6].text, cases[6].ppr, cases[6].rpr) + para("方法部分的正文，已经左对齐。", "", RIGHT_BODY);

    TempDir dir;
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", STYLES}});
    // The checker takes a path and the fix takes parsed JSON; feeding both from one string keeps
    // them on the same rules.
    const std::string profile = write_text(dir.file("p.json"), profile_text);
    const std::string out = dir.file("o.docx");
    hfix::ModifyGuard g(true);
    std::ostringstream err;
    const FixResult r = headings_fix::fix(src, out, json::parse(profile_text), true, std::nullopt, err);

    const docxutils::LoadedPackage pkg = docxutils::load(out);
    // Styles and defaults are read from the copy, not the thesis, so the alignment is resolved
    // with what the output really contains.
    const docxutils::StyleMap styles = docxutils::load_styles(out);
    const docxutils::DocDefaults defaults = docxutils::load_doc_defaults(out);
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(recorded(r, c.kind, c.text), c.record);
        const xml::Element* p = para_of(pkg, c.text);
        ASSERT_NE(p, nullptr);
        // The alignment is looked up through the style as well. In the third case jc sits in
        // Justified, and the paragraph's own properties would not show it.
        EXPECT_EQ(docxutils::val(docxutils::shown_ppr(*p, styles, defaults).jc), std::optional<std::string>(c.shown));
    }

    // The check of the copy with the same profile finds no alignment, and nothing it did not find
    // in the thesis.
    const std::vector<std::string> before = checker_findings(src, profile), after = checker_findings(out, profile);
    auto kind_of = [](const std::string& f) { return f.substr(0, f.find_first_of("0123456789（")); };
    for (const std::string& f : after) {
        // This is stricter than the comparison after it: an alignment finding fails here even if
        // the thesis had it too.
        EXPECT_EQ(f.find("对齐方式"), std::string::npos) << f;
        EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const std::string& b) { return kind_of(b) == kind_of(f); }))
            << "new: " << f;
    }
}

// One chapter title with the content around it that decides whether it already starts a page. The
// last field tells whether page-break-before must be in effect on the title afterwards.
struct BreakCase {
    const char* title;
    std::string before;      // the paragraph before the title
    std::string own_ppr;     // the title's own properties beside its style
    std::string lead;        // runs that open the title
    bool gets_break;
};

// Puts twelve chapters into one document, runs the fix once with a profile that asks for a page
// break before level 1, and looks at each title in the copy.
TEST(ChapterPageBreak, OnlyATitleThatDoesNotBeginAPageGetsOne) {
    const std::string text = "<w:r><w:t>上一章的最后一句话。</w:t></w:r>";
    const std::string page_break = "<w:r><w:br w:type=\"page\"/></w:r>";
    auto p = [](const std::string& ppr, const std::string& runs) {
        return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + runs + "</w:p>";
    };
    // A page break counts when nothing follows it before the title: at the end of the preceding
    // paragraph, alone in it, or at the start of the title itself. In the eighth case text follows
    // the break, so the title would begin lower on that page and needs its own. A break inside a
    // table cell does not count. A sectPr without a type is treated like nextPage, while a
    // continuous one starts no page. A property already on stays on, and one written as false is
    // turned on.
    const std::vector<BreakCase> cases = {
        {"第一章 绪论", p("", text), "", "", true},
        {"第二章 设计", p("<w:sectPr/>", text), "", "", false},
        {"第三章 实现", p("<w:sectPr><w:type w:val=\"nextPage\"/></w:sectPr>", text), "", "", false},
        {"第四章 测试", p("<w:sectPr><w:type w:val=\"oddPage\"/></w:sectPr>", text), "", "", false},
        {"第五章 结果", p("<w:sectPr><w:type w:val=\"continuous\"/></w:sectPr>", text), "", "", true},
        {"第六章 讨论", p("", text + page_break), "", "", false},
        {"第七章 应用", p("", page_break), "", "", false},
        {"第八章 分析", p("", text + page_break + text), "", "", true},
        {"第九章 总结", p("", text), "", page_break, false},
        {"第十章 展望", p("", text), "<w:pageBreakBefore/>", "", true},
        {"第十一章 比较", p("", text), "<w:pageBreakBefore w:val=\"false\"/>", "", true},
        {"第十二章 实验", "<w:tbl><w:tr><w:tc><w:p>" + page_break + "</w:p></w:tc></w:tr></w:tbl>", "", "", true},
    };
    // Chapter titles a few lines apart read as a contents list, so each chapter has some body.
    const std::string some_body = p("", "<w:r><w:t>本章的正文，讨论学位论文的格式。</w:t></w:r>");
    std::string body = p("", "<w:r><w:t>封面</w:t></w:r>");
    // Titles are written at size 28 while the profile wants 32, so each one is changed and
    // recorded whether or not it needs a page break.
    for (const BreakCase& c : cases)
        body += some_body + some_body + some_body + c.before + "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/>" + c.own_ppr + "</w:pPr>" + c.lead +
                "<w:r><w:rPr><w:sz w:val=\"28\"/></w:rPr><w:t xml:space=\"preserve\">" + c.title + "</w:t></w:r></w:p>";
    const char* const profile = R"({"levels": {"1": {"zh_font": "黑体", "sz": 32, "page_break_before": true}}})";

    TempDir dir;
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", STYLES}});
    hfix::ModifyGuard g(true);
    std::ostringstream err;
    const FixResult r = headings_fix::fix(src, dir.file("o.docx"), json::parse(profile), true, std::nullopt, err);
    const docxutils::LoadedPackage pkg = docxutils::load(dir.file("o.docx"));
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_TRUE(recorded(r, "heading", c.title));
        const xml::Element* title = para_of(pkg, c.title);
        ASSERT_NE(title, nullptr);
        const xml::Element* pbb = title->find(w("pPr")) ? title->find(w("pPr"))->find(w("pageBreakBefore")) : nullptr;
        // The element's presence is not enough: without a value it means on, and with false it
        // means off. The eleventh case starts from that written false.
        const bool on = pbb && docxutils::wml::on_off(docxutils::wml::wattr(pbb, "val"), true);
        // An unwanted break fails as well as a missing one, since a second break before a title
        // that already starts a page could leave an empty page.
        EXPECT_EQ(on, c.gets_break);
    }
}

}  // namespace vlm::test::page_and_alignment
