// A thesis fixed with a profile and then checked with the same profile: the check of the copy finds
// nothing left on headings or body text, and nothing it did not find in the thesis. Each case is a
// small thesis holding one paragraph the fixer and the check could read differently.
#include "tests/headings_fix/helpers.hpp"
#include "tests/support/copy_checks.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vlm::test::fix_then_check {

const std::string BODY_RPR = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"宋体\"/>";
const std::string TITLE_RPR = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"黑体\"/>";

// A paragraph of one run at `half_points`, in style `style` when given; `tail` is markup after the run.
std::string para(const std::string& text, int half_points, const std::string& style = "", const std::string& tail = "",
                 const std::string& rfonts = BODY_RPR) {
    return "<w:p>" + (style.empty() ? "" : "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>") + "<w:r><w:rPr>" +
           rfonts + "<w:sz w:val=\"" + std::to_string(half_points) + "\"/></w:rPr><w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>" + tail + "</w:p>";
}
std::string section(const std::string& text) { return para(text, 28, "Heading2", "", TITLE_RPR); }
// A body paragraph at 五号 where the profile asks 小四.
std::string small_body(const std::string& text, const std::string& tail = "") { return para(text, 21, "", tail); }

// A cross-reference to a heading's bookmark, as Word inserts it: a complex field with its result.
std::string ref_field(const std::string& instr, const std::string& result) {
    const std::string rpr = "<w:rPr>" + BODY_RPR + "<w:sz w:val=\"21\"/></w:rPr>";
    return "<w:r>" + rpr + "<w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>" + rpr +
           "<w:instrText xml:space=\"preserve\"> " + instr + " </w:instrText></w:r><w:r>" + rpr +
           "<w:fldChar w:fldCharType=\"separate\"/></w:r><w:r>" + rpr + "<w:t>" + result + "</w:t></w:r><w:r>" + rpr +
           "<w:fldChar w:fldCharType=\"end\"/></w:r>";
}

std::string table(const std::string& cell) {
    return "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/>"
           "</w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>" + cell + "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
}

std::string style(const std::string& id, const std::string& name, int outline = -1) {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" +
           (outline < 0 ? "" : "<w:pPr><w:outlineLvl w:val=\"" + std::to_string(outline) + "\"/></w:pPr>") +
           "</w:style>";
}
// Beside the heading styles, a school's own: front-matter titles at outline level 0, chapters at
// 1 and sections at 2, one level deeper than their typed numbers.
const std::string STYLES = hfix::styles_part(style("Normal", "Normal") + style("Heading1", "heading 1", 0) +
                                             style("Heading2", "heading 2", 1) + style("Front", "前置部分标题", 0) +
                                             style("Chap", "章标题", 1) + style("Sec", "节标题", 2));

const char* const PROFILE = R"({"levels": {
  "1": {"zh_font": "黑体", "en_font": "Times New Roman", "sz": 32},
  "2": {"zh_font": "黑体", "en_font": "Times New Roman", "sz": 28},
  "body": {"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24}}})";

const char* const ALSO_JUSTIFIED = R"({"levels": {
  "1": {"zh_font": "黑体", "en_font": "Times New Roman", "sz": 32},
  "2": {"zh_font": "黑体", "en_font": "Times New Roman", "sz": 28},
  "body": {"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24, "align": "left", "align_also": ["both"]}}})";

const char* const CHAPTERS_ON_A_PAGE = R"({"levels": {
  "1": {"zh_font": "黑体", "en_font": "Times New Roman", "sz": 32, "page_break_before": true},
  "2": {"zh_font": "黑体", "en_font": "Times New Roman", "sz": 28},
  "body": {"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24}}})";

// A body paragraph at 五号, justified.
std::string justified_body(const std::string& text) {
    std::string p = small_body(text);
    return p.replace(0, 5, "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr>");
}
const std::string BLANK = "<w:p/>";
const std::string NEXT_PAGE = "<w:p><w:pPr><w:sectPr><w:type w:val=\"nextPage\"/></w:sectPr></w:pPr></w:p>";

struct Case {
    const char* name;
    std::string chapter_one;  // what stands in chapter 1 after its first body paragraph
    std::string marked;       // a paragraph of it that must end as body text at 小四; "" for none
    const char* profile = PROFILE;
    const char* chapter_style = "Heading1";
    std::string front = {};  // what stands before chapter 1
};

// The findings the fixer is there to mend: a level's or the body's format against the profile.
bool heading_or_body(const std::string& f) {
    for (const char* lead : {"一级标题", "二级标题", "三级标题", "正文"})
        if (f.rfind(lead, 0) == 0) return true;
    return f.rfind("中文正文检测到", 0) == 0;
}
std::string kind_of(const std::string& f) { return f.substr(0, f.find_first_of("0123456789（")); }

std::string write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// The run size the copy's paragraph with text `text` shows on its first text run, none without one.
docxutils::Attr first_run_size(const std::string& docx, const std::string& text) {
    const docxutils::LoadedPackage pkg = docxutils::load(docx);
    const docxutils::ParagraphRecords records = docxutils::paragraphs(*pkg.root);
    for (const docxutils::ParagraphRecord& rec : records.records())
        if (text::strip(rec.text) == text) return docxutils::val(rec.rpr->sz);
    ADD_FAILURE() << "no paragraph " << text;
    return std::nullopt;
}

TEST(FixThenCheck, TheCopyLeavesNoHeadingOrBodyFindingAndNoneNew) {
    const std::string sentence_with_ref = "详细的实验设置见第三章，参见";
    const std::vector<Case> cases = {
        {"a body sentence ending in a cross-reference to a heading",
         small_body(sentence_with_ref, ref_field("REF _Toc123456 \\h", "3.1节")), sentence_with_ref + "3.1节"},
        {"a body sentence with a page reference to a heading",
         small_body("该方法的推导过程见第", ref_field("PAGEREF _Toc654321 \\h", "12") +
                                            "<w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr><w:t>页。</w:t></w:r>"),
         "该方法的推导过程见第12页。"},
        {"a level-2 section named for reference management inside chapter 1",
         section("参考文献管理") + small_body("本节介绍文献管理工具的使用方法和注意事项。") +
             small_body("常用的工具包括多种桌面软件与在线服务。") + section("1.2 研究内容"),
         "本节介绍文献管理工具的使用方法和注意事项。"},
        {"a sentence opening with a table's number before the table",
         small_body("表3-1为实验数据，如下。") + table("数据") + small_body("由表中数据可见，方法有效。"),
         "表3-1为实验数据，如下。"},
        {"a body sentence and a reference entry naming a Chapter of a society",
         small_body("该语料来自 North American Chapter of the ACL 的会议论文集。"),
         "该语料来自 North American Chapter of the ACL 的会议论文集。"},
        {"a justified body where the school also allows it", justified_body("本研究采用两端对齐的正文段落。"),
         "本研究采用两端对齐的正文段落。", ALSO_JUSTIFIED},
        {"a chapter after a next-page section break where chapters begin a page",
         small_body("本章小结如上所述。") + NEXT_PAGE, "本章小结如上所述。", CHAPTERS_ON_A_PAGE},
        {"a chapter pushed to its page by blank paragraphs", small_body("本章小结如上所述。") + BLANK + BLANK + BLANK,
         "本章小结如上所述。"},
        {"chapters and sections in styles one outline level deeper than their numbers",
         para("1.1 研究背景", 28, "Sec", "", TITLE_RPR) + small_body("本节介绍研究背景。"), "本节介绍研究背景。", PROFILE,
         "Chap", para("摘要", 32, "Front", "", TITLE_RPR) + small_body("本文研究学位论文的格式。")},
    };
    const std::string references =
        para("参考文献", 32, "", "", TITLE_RPR) +
        small_body("[1] Devlin J. BERT[C]//Proceedings of the North American Chapter of the ACL. 2019: 4171-4186.") +
        small_body("[2] 张三. 学位论文格式研究[J]. 图书情报, 2020, 3(2): 1-5.");

    TempDir dir;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string profile = write_text(dir.file(std::to_string(i) + ".json"), c.profile);
        auto chapter = [&](const std::string& text) { return para(text, 32, c.chapter_style, "", TITLE_RPR); };
        const std::string body = para("封面", 44) + c.front + chapter("第一章 绪论") +
                                 small_body("本章介绍研究的背景与意义。") + c.chapter_one + chapter("第二章 方法") +
                                 small_body("本章介绍研究方法。") + references;
        const std::string src = make_docx(dir.file(std::to_string(i) + ".docx"), body, {{"word/styles.xml", STYLES}});
        const std::string out = dir.file(std::to_string(i) + ".fixed.docx");
        const RunResult fixed = run_bin("headings-fix", {src, out, "--profile", profile});
        ASSERT_EQ(fixed.status, 0) << fixed.err;

        if (!c.marked.empty()) {
            EXPECT_EQ(first_run_size(out, c.marked), std::optional<std::string>("24"));
        }
        // The chapters are fixed as the first level, whatever outline level their style gives.
        EXPECT_EQ(first_run_size(out, "第二章 方法"), std::optional<std::string>("32"));
        const std::vector<std::string> before = checker_findings(src, profile), after = checker_findings(out, profile);
        for (const std::string& f : after) {
            EXPECT_FALSE(heading_or_body(f)) << "left: " << f;
            EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const std::string& b) { return kind_of(b) == kind_of(f); }))
                << "new: " << f;
        }
    }
}

}  // namespace vlm::test::fix_then_check
