// The fix run on small theses: body region, heading and body pass, style definitions and the
// written package.
#include "tests/headings_fix/helpers.hpp"
#include "tests/headings_fix/images_fixture.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/headings_fix/command.hpp"
#include "vlm_app/core/headings_fix/fix.hpp"
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/format_profile/profile.hpp"
#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/core/docxutils/reference_list.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace vlm::test {
namespace {

using namespace vlm::headings_fix;
using hfix::ModifyGuard;

std::string p(const std::string& text, const std::string& style = "", const std::string& ppr_extra = "") {
    return vlm::test::styled_para(text, style, ppr_extra);
}

std::string style(const std::string& id, const std::string& name) {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/></w:style>";
}

const std::string STYLES = hfix::styles_part(style("Normal", "Normal") + style("Heading1", "heading 1") +
                                             style("Heading2", "heading 2") + style("Heading3", "heading 3") +
                                             style("TOC1", "toc 1"));

// Contents page, hand-typed contents line of the reference heading, body with every kind of
// paragraph the pass decides on, and a reference list.
std::string thesis_body() {
    return p("目录") +                                      // 0
           p("第一章 绪论 1", "TOC1") +                      // 1 contents
           p("第二章 方法 5", "TOC1") +                      // 2 contents
           p("参考文献……45") +                              // 3 typed contents line
           p("第一章 绪论", "Heading1") +                   // 4 first chapter
           p("本研究讨论学位论文的格式问题与修正方法。") +  // 5 body
           p("1.1 研究背景", "Heading3") +                  // 6 wrong level
           p("本章介绍研究方法。", "Heading2") +            // 7 misstyled
           p("1.1.1.1 方法") +                              // 8 level 4
           p("绪论背景", "Heading1", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>") +  // 9
           p("1.2 已正确", "Heading2") +                    // 10 already correct
           p("第二章 甲") + p("第三章 乙") + p("第四章 丙") +  // 11-13 a cluster
           p("参考文献") +                                  // 14
           p("[1] 张三. 论文格式研究[J]. 学报, 2020.");      // 15
}

struct Row {
    std::string kind, text, old, new_, new_name;
    int level;
    std::optional<std::string> note;
    bool operator==(const Row&) const = default;
};
std::vector<Row> rows(const FixResult& r) {
    std::vector<Row> out;
    for (const auto* list : {&r.applied, &r.low_conf})
        for (const auto& c : *list) out.push_back({std::string(c.kind), c.text, c.old, c.new_, c.new_name(), c.level, c.extra().note});
    return out;
}

std::string document_of(const std::string& path) {
    zip::Archive z(path);
    return z.read(std::string("word/document.xml")).value_or("");
}

TEST(FixDriver, ThesisFixtureHeadingsAndBody) {
    TempDir dir;
    const std::string src = make_docx(dir.file("t.docx"), thesis_body(), {{"word/styles.xml", STYLES}});
    std::vector<Row> modify_rows;
    FixResult r;
    {
        ModifyGuard g(true);
        std::ostringstream err;
        r = fix(src, dir.file("out.docx"), nullptr, true, std::nullopt, err);
        modify_rows = rows(r);
    }
    // The two contents entries and the typed contents line, as the check reads them.
    EXPECT_EQ(r.skipped_residue, 3);
    EXPECT_EQ(r.style_info.already_ok, 2);
    EXPECT_EQ(r.style_info.tmpl_name, "通用 Heading 样式");
    EXPECT_FALSE(r.style_info.template_exact);
    EXPECT_TRUE(r.style_info.used_styles.empty());
    EXPECT_TRUE(r.low_conf.empty());

    std::vector<std::string> got;
    for (const auto& row : modify_rows) got.push_back(row.kind + ":" + row.text);
    const std::vector<std::string> want = {
        "body:本研究讨论学位论文的格式问题与修正方法。", "heading:1.1 研究背景", "body:本章介绍研究方法。",
        "heading:1.1.1.1 方法", "body:第二章 甲", "body:第三章 乙", "body:第四章 丙"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(modify_rows[1].old, "Heading3");
    EXPECT_EQ(modify_rows[1].new_, "Heading2");
    EXPECT_EQ(modify_rows[1].new_name, "标题2");
    EXPECT_EQ(modify_rows[2].note, std::optional<std::string>("原套标题样式，文本特征为正文，已降级"));
    EXPECT_EQ(modify_rows[3].level, 4);
    EXPECT_EQ(modify_rows[3].new_, "Heading4");
    EXPECT_EQ(modify_rows[3].new_name, "标题4");

    const std::string doc = document_of(dir.file("out.docx"));
    // The misstyled paragraph is Normal now; the auto-numbered heading kept its style and got no
    // body format (no first-line indent).
    EXPECT_NE(doc.find("<w:pStyle w:val=\"Normal\"/>"), std::string::npos);
    const auto at = doc.find("绪论背景");
    const auto start = doc.rfind("<w:p>", at);
    const std::string auto_numbered = doc.substr(start, at - start);
    EXPECT_NE(auto_numbered.find("Heading1"), std::string::npos);
    EXPECT_EQ(auto_numbered.find("firstLine"), std::string::npos);
    EXPECT_EQ(auto_numbered.find("宋体"), std::string::npos);

    // Annotate-only: the same records, and the misstyled heading keeps its style.
    {
        ModifyGuard g(false);
        std::ostringstream err;
        FixResult a = fix(src, dir.file("ann.docx"), nullptr, true, std::nullopt, err);
        EXPECT_EQ(rows(a), modify_rows);
        EXPECT_EQ(document_of(dir.file("ann.docx")).find("<w:pStyle w:val=\"Normal\"/>"), std::string::npos);
    }

    // A second run over the corrected copy finds no heading or body to change.
    {
        ModifyGuard g(true);
        std::ostringstream err;
        FixResult again = fix(dir.file("out.docx"), dir.file("again.docx"), nullptr, true, std::nullopt, err);
        for (const auto& row : rows(again)) EXPECT_TRUE(row.kind != "heading" && row.kind != "body") << row.text;
        EXPECT_EQ(again.style_info.already_ok, 4);
    }
}

TEST(FixDriver, AHeadingLeavesItsStylesLevelOnlyWhereItsNumberContinuesTheOutline) {
    // The heading pass reads a heading's level as the check does: its style's, or the deeper
    // level its typed number gives. A shallower number lifts it only where it continues the
    // numbers above it; else the style was right and the number is the student's own.
    const std::string styles = hfix::styles_part(style("Normal", "Normal") + style("Heading1", "heading 1") +
                                                 style("Heading2", "heading 2") + style("Heading3", "heading 3") +
                                                 style("Heading4", "heading 4"));
    struct Case {
        std::string title_style;
        std::string title;
        std::string want_style;
    };
    const std::vector<Case> cases = {
        {"Heading3", "1.2 研究背景", "Heading2"},   // continues 第一章: the style was too deep
        {"Heading3", "2.1 实验设计", "Heading3"},   // under 1.1, no continuation: stays level 3
        {"Heading4", "1.1.1 细节", "Heading3"},     // continues 1.1
        {"Heading4", "1. 步骤", "Heading4"},        // a list-like number lifts nothing
        {"Heading1", "1.2 研究现状", "Heading2"},   // deeper than its style: a section
        {"Heading5", "2.3.1 细节", "Heading5"},     // beyond the levels fixed: left as it is
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string body = p("第一章 绪论", "Heading1") + p("本研究讨论学位论文的格式问题与修正方法。") +
                                 p("1.1 背景", "Heading2") + p("本节介绍背景。") + p(c.title, c.title_style) +
                                 p("本节介绍研究内容与方法。") + p("参考文献") + p("[1] 张三. 论文格式研究[J]. 学报, 2020.");
        const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", styles}});
        ModifyGuard g(true);
        std::ostringstream err;
        FixResult r = fix(src, dir.file("o.docx"), nullptr, false, std::nullopt, err);
        const std::string doc = document_of(dir.file("o.docx"));
        const auto at = doc.find(c.title);
        ASSERT_NE(at, std::string::npos) << c.title;
        const std::string para = doc.substr(doc.rfind("<w:p>", at), at - doc.rfind("<w:p>", at));
        EXPECT_NE(para.find("<w:pStyle w:val=\"" + c.want_style + "\"/>"), std::string::npos) << c.title << "\n" << para;
    }
}

TEST(FixDriver, ReferenceContentsLinesNeverStartTheList) {
    // Typed contents lines of the reference heading, as theses and templates write them, before
    // the body: the body runs on to the real heading.
    for (const char* line : {"参考文献……45", "参考文献\t45", "参考文献……iv", "参考文献（四号、宋体）………………×"}) {
        TempDir dir;
        const std::string src = make_docx(dir.file("t.docx"),
                                          p("目录") + p(line) + p("第一章 绪论") + p("本研究讨论学位论文的格式问题。") +
                                              p("参考文献") + p("[1] 张三. 论文格式研究[J]. 学报, 2020."),
                                          {{"word/styles.xml", STYLES}});
        docxutils::LoadedPackage pkg = docxutils::load(src);
        const docxutils::StyleMap styles_map = docxutils::load_styles(src);
        std::vector<ChangeRecord> changes;
        std::ostringstream err;
        const BodyRegion r = _body_region(*pkg.root, _fix_setup(nullptr), &styles_map, {}, changes, err);
        EXPECT_EQ(r.first_chap, std::optional<std::size_t>(2)) << line;
        EXPECT_EQ(r.ref_start, std::optional<std::size_t>(4)) << line;
    }
}

TEST(FixDriver, ContentsPageDoesNotDemoteTheFirstChapter) {
    // Without the contents lines counted, the real first chapter title two lines below them is
    // no cluster member and still gets its heading style.
    TempDir dir;
    const std::string body = p("第一章 绪论 1", "TOC1") + p("第二章 方法 5", "TOC1") + p("第一章 绪论") +
                             p("本研究讨论学位论文的格式问题与修正方法。") + p("参考文献") + p("[1] 甲. 乙[J]. 2020.");
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", STYLES}});
    ModifyGuard g(true);
    std::ostringstream err;
    FixResult r = fix(src, dir.file("o.docx"), nullptr, false, std::nullopt, err);
    ASSERT_FALSE(r.applied.empty());
    EXPECT_EQ(r.applied[0].kind, "heading");
    EXPECT_EQ(r.applied[0].text, "第一章 绪论");
    EXPECT_EQ(r.applied[0].new_, "Heading1");
}

TEST(FixDriver, FrontMatterIsNoBodyWhenChaptersAreNumberedByWord) {
    // A date line in the review form's table reads as a numbered line and a cover line is long
    // enough for the text fallback: neither may open the body, or the cover, declaration and
    // abstract are formatted as body text.
    TempDir dir;
    const std::string numbered = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
    const std::string form = "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc>" +
                             p("20   年  月  日") + "</w:tc></w:tr></w:tbl>";
    const std::string body = p("论文题目：基于语言模型的日常任务规划研究与实现") + form + p("摘要", "Heading1", numbered) +
                             p("本文研究日常任务规划。") + p("关键词：规划，语言模型") + p("引言", "Heading1", numbered) +
                             p("本研究讨论学位论文的格式问题与修正方法。");
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", STYLES}});
    ModifyGuard g(true);
    std::ostringstream err;
    FixResult r = fix(src, dir.file("o.docx"), nullptr, false, std::nullopt, err);
    std::vector<std::string> got;
    for (const auto& row : rows(r)) got.push_back(row.kind + ":" + row.text);
    EXPECT_EQ(got, std::vector<std::string>{"body:本研究讨论学位论文的格式问题与修正方法。"});
}

TEST(FixDriver, HeadingsTheStylesAndOutlineLevelsTellAreNoBody) {
    // Chapters in a school's style based on heading 1 and numbered by Word; a cover title whose
    // style gives it an outline level, before them; a section title with an outline level of its
    // own. Only the two sentences are body text.
    TempDir dir;
    const std::string numbered = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
    const std::string styles = hfix::styles_part(
        style("Normal", "Normal") + style("Heading1", "heading 1") +
        "<w:style w:type=\"paragraph\" w:styleId=\"af3\"><w:name w:val=\"论文章标题\"/><w:basedOn w:val=\"Heading1\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"af9\"><w:name w:val=\"封面标题\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>");
    const std::string body = p("博士研究生学位论文", "af9") + p("关键词：规划，语言模型") + p("绪论", "af3", numbered) +
                             p("本研究讨论学位论文的格式问题与修正方法。") +
                             p("研究方法", "", "<w:outlineLvl w:val=\"1\"/>") + p("本章介绍研究方法与数据来源。");
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", styles}});
    ModifyGuard g(true);
    std::ostringstream err;
    FixResult r = fix(src, dir.file("o.docx"), nullptr, false, std::nullopt, err);
    std::vector<std::string> got;
    for (const auto& row : rows(r)) got.push_back(row.kind + ":" + row.text);
    EXPECT_EQ(got, (std::vector<std::string>{"body:本研究讨论学位论文的格式问题与修正方法。", "body:本章介绍研究方法与数据来源。"}));
}

// A thesis set in 10.5 points with its own exact line spacing, fixed without a profile: a 10.5-point
// line beside a table is body text, not a caption (it is no smaller than the thesis's body), and it
// ends with the spacing of its chapter like a list item and a sentence holding a formula; a
// 7.5-point unit line under the table is kept as a suspected caption, and an equation with its
// number on a line of its own is left as set. A sentence opening with a chapter's name in the
// front matter does not start the body.
TEST(FixDriver, OneChapterBodyEndsWithOneLineSpacing) {
    TempDir dir;
    const std::string W = std::string(test::W_NS_DECL);
    const std::string numbering = "<w:numbering " + W + "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\">"
        "<w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/><w:pPr><w:ind w:left=\"420\" "
        "w:hanging=\"420\"/></w:pPr></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
        "</w:numbering>";
    const std::string styles = hfix::styles_part(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/><w:pPr>"
        "<w:spacing w:line=\"400\" w:lineRule=\"exact\"/></w:pPr></w:style>");
    auto sized = [](const std::string& text, int sz) {
        return "<w:p><w:r><w:rPr><w:sz w:val=\"" + std::to_string(sz) + "\"/></w:rPr><w:t>" + text + "</w:t></w:r></w:p>";
    };
    const std::string item = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
    const std::string table = "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc>" +
                              p("样本数") + "</w:tc></w:tr></w:tbl>";
    const std::string body =
        p("摘要") + p("第1章 绪论。介绍本次研究的背景以及意义。") + p("第一章 绪论") +
        p("本章讨论学位论文的格式问题与修正方法，并说明实现的步骤。") + table + sized("单位：篇", 15) +
        sized("表中数据表明修正后的格式问题明显减少。", 21) + p("格式检查的规则来自学校模板。", "", item) +
        p("修正的步骤逐条写入修改报告。", "", item) +
        "<w:p><w:r><w:t>如式所示，</w:t></w:r><w:r><w:pict/></w:r><w:r><w:t>误差随样本增加而下降。</w:t></w:r></w:p>" +
        "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">"
        "<m:r><m:t>E=mc</m:t></m:r></m:oMath><w:r><w:t>(1-1)</w:t></w:r></w:p>" +
        p("参考文献") + p("[1] 张三. 论文格式研究[J]. 学报, 2020.");
    const std::string src =
        make_docx(dir.file("t.docx"), body, {{"word/styles.xml", styles}, {"word/numbering.xml", numbering}});
    ModifyGuard g(true);
    std::ostringstream err;
    FixResult r = fix(src, dir.file("o.docx"), nullptr, false, std::nullopt, err);

    auto out = xml::parse(document_of(dir.file("o.docx")));
    std::map<std::string, std::string> spacing;  // paragraph text -> its own line spacing
    for (const xml::Element* para : out->iter(docxutils::w("p"))) {
        const xml::Element* sp = para->find(docxutils::w("pPr")) ? para->find(docxutils::w("pPr"))->find(docxutils::w("spacing")) : nullptr;
        spacing[text::strip(para->itertext())] =
            sp ? sp->get_or(docxutils::w("line"), "") + " " + sp->get_or(docxutils::w("lineRule"), "") : "(style)";
    }
    for (const char* body_text : {"本章讨论学位论文的格式问题与修正方法，并说明实现的步骤。", "表中数据表明修正后的格式问题明显减少。",
                                  "1.格式检查的规则来自学校模板。", "2.修正的步骤逐条写入修改报告。", "如式所示，误差随样本增加而下降。"})
        EXPECT_EQ(spacing[body_text], "360 auto") << body_text;
    // Outside the body, the unit line and an equation on a line of its own keep the thesis's
    // spacing; the equation line keeps its alignment too.
    for (const char* kept : {"第1章 绪论。介绍本次研究的背景以及意义。", "单位：篇", "E=mc(1-1)"})
        EXPECT_EQ(spacing[kept], "(style)") << kept;
    EXPECT_NE(document_of(dir.file("o.docx")).find("<w:jc w:val=\"right\"/></w:pPr><m:oMath"), std::string::npos);
    std::vector<std::string> notices;
    for (const auto& c : r.low_conf) notices.push_back(std::string(c.kind) + ":" + c.text + ":" + c.extra().note.value_or(""));
    EXPECT_EQ(notices, std::vector<std::string>{"suspected_caption:单位：篇:此段字号（7pt）小于正文（10pt），且紧邻表格或图片，"
                                                "可能是题注或数据来源说明。已保留原格式，请确认是否需要按题注/来源说明格式调整。"});
}

TEST(FixDriver, FailedStyleDefinitionsAreNotReportedAsDone) {
    TempDir dir;
    // No styles part: the definitions cannot be put anywhere.
    const std::string src = make_docx(dir.file("t.docx"), p("第一章 绪论") + p("正文内容足够长的一段文字用于测试。"));
    Json profile = hfix::J(R"({"source":"/x/模板.docx","headingStyles":{"1":{"styleId":"H1","name":"一级",
        "outline_level":1,"xml":"<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:type=\"paragraph\" w:styleId=\"H1\"><w:name w:val=\"一级\"/></w:style>"}}})");
    ModifyGuard g(true);
    std::ostringstream err;
    FixResult r = fix(src, dir.file("o.docx"), profile, false, std::nullopt, err);
    EXPECT_NE(err.str().find("[样式定义注入跳过] "), std::string::npos);
    EXPECT_TRUE(r.style_info.used_styles.empty());
    EXPECT_FALSE(r.style_info.has_outline);
    EXPECT_TRUE(r.style_info.template_exact);
    EXPECT_EQ(r.style_info.tmpl_name, "模板.docx");

    // With a styles part the same profile injects the definition with outline level "0".
    const std::string src2 = make_docx(dir.file("t2.docx"), p("第一章 绪论"), {{"word/styles.xml", STYLES}});
    std::ostringstream err2;
    FixResult r2 = fix(src2, dir.file("o2.docx"), profile, false, std::nullopt, err2);
    EXPECT_EQ(r2.style_info.used_styles, std::vector<std::string>{"H1"});
    EXPECT_TRUE(r2.style_info.has_outline);
    zip::Archive z(dir.file("o2.docx"));
    EXPECT_NE(z.read(std::string("word/styles.xml")).value_or("").find("<w:outlineLvl w:val=\"0\"/>"), std::string::npos);
}

// A thesis saved by Chinese Word: the default paragraph style is "a", the heading styles "1" and
// "2" number the chapters ("第一章", "1.1") and no style is named heading 3. A body line in a
// heading style goes back to the default paragraph style, under the thesis's id for it.
TEST(FixDriver, HeadingsKeepTheNumbersTheyShowedAndEveryStyleExists) {
    TempDir dir;
    const std::string W = std::string(test::W_NS_DECL);
    const std::string numbering = "<w:numbering " + W + "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\">"
        "<w:start w:val=\"1\"/><w:numFmt w:val=\"chineseCounting\"/><w:lvlText w:val=\"第%1章\"/></w:lvl>"
        "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2\"/></w:lvl>"
        "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
    const std::string styles = hfix::styles_part(
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:pPr><w:numPr><w:numId w:val=\"1\"/>"
        "</w:numPr></w:pPr></w:style><w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 2\"/><w:pPr>"
        "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"4\"><w:name w:val=\"heading 4\"/></w:style>");
    const std::string body = p("绪论", "1") + p("本研究讨论学位论文的格式问题与修正方法，并给出实现。") +
                             p("1.1 研究背景") + p("1.1.1 研究细节") + p("本章介绍研究方法。", "4") +
                             p("研究方法部分说明检查规则的来源以及修正的步骤。");
    const std::string src =
        make_docx(dir.file("t.docx"), body, {{"word/styles.xml", styles}, {"word/numbering.xml", numbering}});
    // The template's heading 1 carries no numbering, its heading 2 numbering of its own lists.
    const Json profile = hfix::J(R"({"source":"模板.docx","headingStyles":{
        "1":{"styleId":"1","name":"heading 1","xml":"<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:style>"},
        "2":{"styleId":"2","name":"heading 2","xml":"<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 2\"/><w:pPr><w:numPr><w:numId w:val=\"9\"/></w:numPr></w:pPr></w:style>"}}})");
    ModifyGuard g(true);
    for (const Json& prof : {Json(), profile}) {
        SCOPED_TRACE(prof.is_null() ? "no profile" : "template");
        std::ostringstream err;
        fix(src, dir.file("o.docx"), prof, false, std::nullopt, err);
        zip::Archive z(dir.file("o.docx"));
        auto doc = xml::parse(z.read(std::string("word/document.xml")).value_or(""));
        auto st = xml::parse(z.read(std::string("word/styles.xml")).value_or(""));
        std::map<std::string, const xml::Element*> defined;
        for (const xml::Element* s : st->findall(docxutils::w("style"))) defined[s->get_or(docxutils::w("styleId"), "")] = s;
        for (const xml::Element* ps : doc->iter(docxutils::w("pStyle")))
            EXPECT_TRUE(defined.count(ps->get_or(docxutils::w("val"), ""))) << ps->get_or(docxutils::w("val"), "");
        const docxutils::ListNumbering lists(z.read(std::string("word/numbering.xml")) ? xml::parse(*z.read(std::string("word/numbering.xml"))).get() : nullptr, st.get());
        const auto labels = lists.labels(*doc);
        std::vector<std::string> shown;
        for (const xml::Element* para : doc->iter(docxutils::w("p"))) {
            auto it = labels.find(para);
            shown.push_back((it == labels.end() ? "" : it->second.text + " ") + headings_fix::_text_of(*para));
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"第一章 绪论", "本研究讨论学位论文的格式问题与修正方法，并给出实现。",
                                                   "1.1 研究背景", "1.1.1 研究细节", "本章介绍研究方法。",
                                                   "研究方法部分说明检查规则的来源以及修正的步骤。"}));
        EXPECT_EQ(headings_fix::_cur_style_id(*doc->iter(docxutils::w("p")).at(4)), "a");
    }
}

// List numbers in the body as Word shows them: those carrying words stay numbers (the first of
// two definitions of a level decides, as Word keeps it), the others become the text they showed,
// a level written "01" read as level 1.
TEST(FixDriver, BodyListNumbersAsWordShowsThem) {
    TempDir dir;
    const std::string W = std::string(test::W_NS_DECL);
    auto level = [](int i, const std::string& fmt, const std::string& text) {
        return "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + fmt +
               "\"/><w:lvlText w:val=\"" + text + "\"/></w:lvl>";
    };
    const std::string numbering = "<w:numbering " + W + "><w:abstractNum w:abstractNumId=\"0\">" +
        level(0, "chineseCounting", "第%1章") + "</w:abstractNum><w:abstractNum w:abstractNumId=\"1\">" +
        level(0, "decimal", "图%1") + level(0, "decimal", "%1.") + "</w:abstractNum><w:abstractNum w:abstractNumId=\"2\">" +
        level(0, "decimal", "%1.") + level(1, "decimal", "（%2）") + "</w:abstractNum>" +
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
        "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"2\"/></w:num></w:numbering>";
    const std::string styles = hfix::styles_part(
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:pPr><w:numPr><w:numId w:val=\"1\"/>"
        "</w:numPr></w:pPr></w:style>");
    auto item = [](const std::string& text, const std::string& num_id, const std::string& ilvl) {
        return p(text, "", "<w:numPr><w:ilvl w:val=\"" + ilvl + "\"/><w:numId w:val=\"" + num_id + "\"/></w:numPr>");
    };
    const std::string body = p("绪论", "1") + p("本研究讨论学位论文的格式问题与修正方法，并给出实现。") +
                             item("研究方法流程", "2", "0") + item("要点", "3", "01") + item("步骤", "3", "0");
    const std::string src =
        make_docx(dir.file("t.docx"), body, {{"word/styles.xml", styles}, {"word/numbering.xml", numbering}});
    ModifyGuard g(true);
    std::ostringstream err;
    const FixResult r = fix(src, dir.file("o.docx"), Json(), false, std::nullopt, err);
    std::vector<std::string> converted;
    for (const auto& c : r.applied)
        if (c.kind == "numbering") converted.push_back(c.text);
    EXPECT_EQ(converted, (std::vector<std::string>{"要点", "步骤"}));

    zip::Archive z(dir.file("o.docx"));
    auto doc = xml::parse(z.read(std::string("word/document.xml")).value_or(""));
    auto st = xml::parse(z.read(std::string("word/styles.xml")).value_or(""));
    auto num = xml::parse(z.read(std::string("word/numbering.xml")).value_or(""));
    const auto labels = docxutils::ListNumbering(num.get(), st.get()).labels(*doc);
    std::vector<std::string> shown;
    for (const xml::Element* para : doc->iter(docxutils::w("p"))) {
        auto it = labels.find(para);
        shown.push_back((it == labels.end() ? "" : it->second.text + "|") + headings_fix::_text_of(*para));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"第一章|绪论", "本研究讨论学位论文的格式问题与修正方法，并给出实现。",
                                               "图1|研究方法流程", "（1）要点", "1.步骤"}));
}

}  // namespace
}  // namespace vlm::test

namespace vlm::test {
namespace {

// On the real templates and theses: headings styled as headings whose number comes from
// automatic numbering never receive body formatting, and the run always writes a package.
TEST(FixDriverCorpus, AutoNumberedHeadingsKeepTheirStyle) {
    VLM_NEEDS_CORPUS();
    using namespace vlm::headings_fix;
    ModifyGuard g(true);
    std::size_t auto_numbered_seen = 0;
    for (const std::string& path : corpus_files()) {
        if (path.size() < 5 || path.substr(path.size() - 5) != ".docx") continue;
        std::set<std::string> heading_only_texts;
        {
            auto pkg = docxutils::load(path);
            const auto sm = docxutils::load_styles(path);
            for (xml::Element* para : pkg.root->descendants(docxutils::w("p"))) {
                const std::string t = text::strip(_text_of(*para));
                if (t.empty() || !_is_heading_para(*para, &sm)) continue;
                if (docxutils::detect_heading(t).level || docxutils::_looks_like_body_despite_heading_style(t)) continue;
                heading_only_texts.insert(text::left(t, 50));
            }
        }
        auto_numbered_seen += heading_only_texts.size();
        TempDir dir;
        std::ostringstream err;
        FixResult r = fix(path, dir.file("out.docx"), nullptr, false, std::nullopt, err);
        for (const auto& c : r.applied) {
            if (c.kind == "body") {
                EXPECT_FALSE(heading_only_texts.count(c.text)) << path << ": " << c.text;
                // keyword lines stand in the front matter, never in the body
                const std::string head = text::lower(text::left(text::remove_spaces(c.text), 8));
                EXPECT_FALSE(text::starts_with(head, "关键词") || text::starts_with(head, "keywords"))
                    << path << ": " << c.text;
            }
        }
        EXPECT_TRUE(zip::Archive(dir.file("out.docx")).has(std::string("word/document.xml"))) << path;
    }
    EXPECT_GT(auto_numbered_seen, 0u);
}

TEST(FixDriverCorpus, SubtitleCaptionsAreCaptionsToTheCheckAndTheFixer) {
    VLM_NEEDS_CORPUS();
    // This thesis sets its captions in style "af1" (named Subtitle), numbered 「图2-1」 and 「表3-1」
    // by Word, with sub-figure labels 「（a）…」 in it and in a style based on it.
    using namespace vlm::headings_fix;
    ModifyGuard g(false);
    const std::string path = corpus("18-szu-thesis-reviewed-12comments.docx");
    docxutils::LoadedPackage pkg = docxutils::load(path);
    const docxutils::StyleMap styles = docxutils::load_styles(path);
    const docxutils::ParagraphRecords records = docxutils::paragraphs(*pkg.root, &styles);
    const docxutils::DocumentKinds kinds = docxutils::document_kinds(pkg, *pkg.root, records, &styles);
    const ListLabels labels = docxutils::ListNumbering::of_package(pkg).labels(*pkg.root);
    const FixSetup setup = _fix_setup(nullptr);
    std::vector<ChangeRecord> changes;
    std::ostringstream err;
    const BodyRegion region = _body_region(*pkg.root, setup, &styles, {}, changes, err, &labels);
    ASSERT_EQ(records.size(), region.paras_list.size());
    _heading_body_pass(region, setup, &styles, changes);
    std::set<const xml::Element*> body_records;
    for (const ChangeRecord& c : changes)
        if (c.kind == "body") body_records.insert(c._para);

    std::size_t captions = 0, figures = 0, tables = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string_view t = text::strip_view(records[i].text);
        if (records[i].style.value_or("") != "af1" || t.empty() || !region.in_body(i)) continue;
        ++captions;
        EXPECT_TRUE(docxutils::is_no_body_text(records, i, t, kinds)) << t;
        const xml::Element* p = region.paras_list[i];
        ASSERT_TRUE(region.cap_targets.count(p)) << t;
        EXPECT_FALSE(body_records.count(p)) << t;
        figures += region.cap_targets.at(p) == FIGURE_CAPTION;
        tables += region.cap_targets.at(p) == TABLE_CAPTION;
    }
    EXPECT_GE(captions, 40u);
    EXPECT_GE(figures, 30u);
    EXPECT_GE(tables, 4u);
}

}  // namespace
}  // namespace vlm::test

namespace vlm::test {
namespace {

std::string tbl() {
    return "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>格</w:t></w:r>"
           "</w:p></w:tc></w:tr></w:tbl>";
}

TEST(FixDriver, CaptionsAndFootnotes) {
    using namespace vlm::headings_fix;
    TempDir dir;
    const std::string body = p("第一章 绪论") + p("本研究讨论学位论文的格式问题与修正方法。") + p("表1 样本数据") + tbl() +
                             p("参考文献") + p("[1] 甲. 乙[J]. 2020.");
    const std::string fn_ok = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:footnotes ") + W_NS_DECL +
                              "><w:footnote w:id=\"1\"><w:p><w:r><w:t>脚注</w:t></w:r></w:p></w:footnote></w:footnotes>";
    const std::string fn_bad = std::string("<w:footnotes ") + W_NS_DECL + "><w:footnote w:id=\"1\"><w:p>";
    Json profile = hfix::J(R"({"levels":{"table":{"zh_font":"黑体","sz":21},"footnote":{"zh_font":"宋体","sz":18}}})");
    ModifyGuard g(true);
    for (const auto& [name, fn] : std::vector<std::pair<std::string, std::string>>{{"ok", fn_ok}, {"bad", fn_bad}}) {
        const std::string src = make_docx(dir.file(name + ".docx"), body,
                                          {{"word/styles.xml", STYLES}, {"word/footnotes.xml", fn}});
        std::ostringstream err;
        if (name == "bad") {
            // Copied as it stands, it would make the whole copy unopenable: the copy is refused.
            try {
                fix(src, dir.file(name + "-o.docx"), profile, false, std::nullopt, err);
                ADD_FAILURE() << "a copy with a damaged footnotes part was written";
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), "输入文件的 word/footnotes.xml 已损坏，无法写出可打开的副本：" + src);
            }
            EXPECT_FALSE(fileio::exists(dir.file(name + "-o.docx")));
            continue;
        }
        FixResult r = fix(src, dir.file(name + "-o.docx"), profile, false, std::nullopt, err);
        std::vector<std::string> kinds;
        for (const auto& c : r.applied) kinds.push_back(std::string(c.kind) + ":" + c.text);
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), "table_caption:表1 样本数据"), kinds.end()) << name;
        zip::Archive out(dir.file(name + "-o.docx"));
        const std::string written = out.read(std::string("word/footnotes.xml")).value_or("");
        EXPECT_NE(written.find("w:eastAsia=\"宋体\""), std::string::npos) << written;
        EXPECT_EQ(err.str(), "");
    }
}

TEST(FixDriver, CaptionsThatWordNumbersInAStyleOfTheirOwn) {
    // Captions in Subtitle whose 「图1-1」 Word writes from a list level: figure captions to the
    // caption pass, never body text; a sub-label in the same style is left as it is.
    using namespace vlm::headings_fix;
    const std::string numbering =
        std::string("<w:numbering ") + W_NS_DECL +
        "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
        "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"图1-%1\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
    const std::string num = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
    const std::string body = p("第一章 绪论") + p("本研究讨论学位论文的格式问题与修正方法。") + p("系统结构", "Subtitle", num) +
                             p("（a）原图", "Subtitle") + p("处理流程", "Subtitle", num) +
                             p("本研究讨论学位论文的格式问题与修正方法。") + p("参考文献") + p("[1] 甲. 乙[J]. 2020.");
    const std::string styles = hfix::styles_part(style("Normal", "Normal") + style("Heading1", "heading 1") +
                                                 style("Subtitle", "Subtitle"));
    const Json profile = hfix::J(R"({"levels":{"figure":{"zh_font":"黑体","sz":21},"body":{"zh_font":"宋体","sz":24}}})");
    TempDir dir;
    const std::string src =
        make_docx(dir.file("t.docx"), body, {{"word/styles.xml", styles}, {"word/numbering.xml", numbering}});
    ModifyGuard g(true);
    std::ostringstream err;
    const FixResult r = fix(src, dir.file("o.docx"), profile, false, std::nullopt, err);
    std::vector<std::string> records;
    for (const auto& c : r.applied)
        if (c.kind != "heading" && c.text != "本研究讨论学位论文的格式问题与修正方法。")
            records.push_back(std::string(c.kind) + ":" + c.text);
    EXPECT_EQ(records, (std::vector<std::string>{"figure_caption:系统结构", "figure_caption:处理流程"}));
}

}  // namespace
}  // namespace vlm::test

namespace vlm::test {
namespace {

TEST(FixDriver, ReferenceListKeepsItsHangingIndents) {
    using namespace vlm::headings_fix;
    TempDir dir;
    const std::string hang = "<w:ind w:left=\"420\" w:hanging=\"420\"/>";
    const std::string body = p("第一章 绪论") + p("本研究讨论学位论文的格式问题与修正方法。") + p("参考文献") +
                             p("[1] 甲. 原创性声明研究[J]. 2020.") + p("[2] 乙. 丙[J]. 2021.") + p("致谢") +
                             p("感谢导师。", "", hang);
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", STYLES}});
    Json profile = hfix::J(R"({"levels":{"reference":{"zh_font":"宋体","sz":21,"indent_type":"hanging","hanging_cm":0.74}}})");
    ModifyGuard g(true);
    std::ostringstream err;
    FixResult r = fix(src, dir.file("o.docx"), profile, false, std::nullopt, err);
    std::vector<std::string> refs;
    for (const auto& c : r.applied)
        if (c.kind == "reference") refs.push_back(c.text + "|" + c.new_name());
    ASSERT_EQ(refs.size(), 4u);  // heading and two entries formatted, one indent cleared after the list
    EXPECT_EQ(refs[3], "感谢导师。|已清除悬挂缩进");
    const std::string doc = document_of(dir.file("o.docx"));
    const auto at = doc.find("原创性声明研究");
    const std::string entry = doc.substr(doc.rfind("<w:p>", at), at - doc.rfind("<w:p>", at));
    EXPECT_NE(entry.find("w:hanging"), std::string::npos) << entry;
}

// Notes and category labels of a list are no entries, as to the reformatter: a note in a heading
// style under the heading does not end the list, and neither they nor a note after the last entry
// take the entry format.
TEST(FixDriver, ReferenceNotesAndLabelsKeepTheirFormat) {
    using namespace vlm::headings_fix;
    TempDir dir;
    const std::string body = p("第一章 绪论") + p("本研究讨论学位论文的格式问题与修正方法。") + p("参考文献") +
                             p("（10 ~ 20篇）", "Heading2") + p("[1] 甲. 乙[J]. 刊, 2020.") + p("专利") +
                             p("[2] 丙. 装置: 201220158825.2[P]. 2012-04-05.") +
                             p("（参考文献格式请参考GB/T 7714-2015《信息与文献 参考文献著录规则》）") + p("致谢") +
                             p("感谢导师。");
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", STYLES}});
    const Json profile = hfix::J(R"({"levels":{"reference":{"zh_font":"宋体","sz":21,"indent_type":"hanging","hanging_cm":0.74}}})");
    ModifyGuard g(true);
    std::ostringstream err;
    const FixResult r = fix(src, dir.file("o.docx"), profile, false, std::nullopt, err);
    std::vector<std::string> refs;
    for (const auto& c : r.applied)
        if (c.kind == "reference") refs.push_back(c.text);
    EXPECT_EQ(refs, (std::vector<std::string>{"参考文献", "[1] 甲. 乙[J]. 刊, 2020.", "[2] 丙. 装置: 201220158825.2[P]. 2012-04-05."}))
        << err.str();
}

// A list that Word numbers 1 to 12, then the publications part under a heading style saved
// with the id "1" and its own numbered items: entries 1-9 and 10-12 get the hanging indents of
// their shown number's width and keep their numbering; the publications are no entries, and the
// clean-up of hanging indents starts at their heading.
TEST(FixDriver, ListNumberedByWordTakesTheTierOfTheNumberItShows) {
    using namespace vlm::headings_fix;
    TempDir dir;
    const std::string numbering =
        std::string("<w:numbering ") + W_NS_DECL +
        "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
        "<w:lvlText w:val=\"[%1]\"/><w:pPr><w:ind w:left=\"420\" w:hanging=\"420\"/></w:pPr></w:lvl></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
        "<w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId "
        "w:val=\"1\"/></w:num></w:numbering>";
    const std::string styles = hfix::styles_part(style("Normal", "Normal") + style("1", "heading 1"));
    auto num = [](int id) {
        return "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + std::to_string(id) + "\"/></w:numPr>";
    };
    std::string body = p("第一章 绪论") + p("本研究讨论学位论文的格式问题与修正方法。") + p("参考文献");
    for (int i = 1; i <= 12; ++i) body += p("作者" + std::to_string(i) + ". 题名[J]. 学报, 2020.", "", num(1));
    body += p("攻读硕士学位期间发表的学术论文", "1") +
            p("本人. 论文一[J]. 学报, 2021.", "", num(2) + "<w:ind w:left=\"360\" w:hanging=\"360\"/>") +
            p("本人. 论文二[J]. 学报, 2022.", "", num(2));
    const std::string src = make_docx(dir.file("t.docx"), body,
                                      {{"word/styles.xml", styles}, {"word/numbering.xml", numbering}});
    const Json profile = hfix::J(R"({"levels":{"reference":{"zh_font":"宋体","sz":21,"indent_type":"hanging",
        "hanging_tiers":[{"digits":1,"chars":2},{"digits":2,"chars":3}]}}})");
    ModifyGuard g(true);
    std::ostringstream err;
    const FixResult r = fix(src, dir.file("o.docx"), profile, false, std::nullopt, err);
    std::vector<std::string> refs;
    for (const auto& c : r.applied)
        if (c.kind == "reference" || c.kind == "numbering") refs.push_back(std::string(c.kind) + "|" + c.text);
    // The heading (in the entry format, the profile giving none of its own) and the twelve
    // entries; the list after them keeps the hanging indent its numbers hang in; no numbering
    // converted.
    ASSERT_EQ(refs.size(), 13u) << err.str();
    EXPECT_EQ(refs[0], "reference|参考文献");
    EXPECT_EQ(refs[12], "reference|作者12. 题名[J]. 学报, 2020.");
    for (const auto& c : r.applied) EXPECT_FALSE(text::starts_with(c.text, "本人")) << c.text;

    const auto root = xml::parse(document_of(dir.file("o.docx")));
    const auto ps = root->iter(docxutils::w("p"));
    ASSERT_EQ(ps.size(), 18u);
    for (int i = 1; i <= 12; ++i) {
        const xml::Element& e = *ps[static_cast<std::size_t>(2 + i)];
        const xml::Element* ppr = e.find(docxutils::w("pPr"));
        ASSERT_NE(ppr, nullptr) << i;
        EXPECT_NE(ppr->find(docxutils::w("numPr")), nullptr) << "entry " << i << " lost its numbering";
        const xml::Element* ind = ppr->find(docxutils::w("ind"));
        ASSERT_NE(ind, nullptr) << i;
        EXPECT_EQ(ind->get_or(docxutils::w("hangingChars"), ""), i < 10 ? "200" : "300") << "entry " << i;
    }
    for (std::size_t k : {15u, 16u, 17u})
        EXPECT_TRUE(ps[k]->descendants(docxutils::w("sz")).empty()) << k << " was formatted as an entry";
    EXPECT_NE(ps[16]->find(docxutils::w("pPr"))->find(docxutils::w("ind")), nullptr);
    EXPECT_NE(ps[16]->find(docxutils::w("pPr"))->find(docxutils::w("numPr")), nullptr);
}

}  // namespace
}  // namespace vlm::test

namespace vlm::test {
namespace {

// The body spec comes from levels, else from the comments' categories, else the general one; a
// part written in another form than a map states nothing.
TEST(FixDriver, BodySpecFromLevelsThenCommentCategories) {
    using namespace vlm::headings_fix;
    TempDir dir;
    const std::string src = make_docx(dir.file("t.docx"), p("第一章 绪论") + p("本研究讨论学位论文的格式问题与修正方法。"),
                                      {{"word/styles.xml", STYLES}});
    const std::string cats = R"("spec": {"cats": {"body": {"zh_font": "仿宋"}}})";
    const std::string general = "字体宋体 / 字号小四 / 首行缩进2字符";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"levels": {"body": {"zh_font": "黑体"}}, )" + cats + "}", "字体黑体"},
        {R"({"levels": {"body": {}, "1": {"zh_font": "黑体"}}, )" + cats + "}", "字体仿宋"},
        {R"({"levels": [{"body": {"zh_font": "黑体"}}], )" + cats + "}", "字体仿宋"},
        {R"({"levels": {"body": {}}, "spec": {"cats": [{"body": {"zh_font": "仿宋"}}]}})", general},
        {R"({"spec": "仿宋"})", general},
    };
    ModifyGuard g(true);
    for (const auto& [profile, want] : cases) {
        std::ostringstream err;
        FixResult r = fix(src, dir.file("o.docx"), hfix::J(profile.c_str()), false, std::nullopt, err);
        std::vector<std::string> body;
        for (const auto& c : r.applied)
            if (c.kind == "body") body.push_back(c.new_);
        EXPECT_EQ(body, std::vector<std::string>{want}) << profile;
    }
}

}  // namespace
}  // namespace vlm::test

namespace vlm::test {
namespace {

// A spec that cannot be used is refused when the profile is read, whatever the thesis holds: the
// same message on a thesis with a reference list, caption and abstract and on one without, and
// nothing written.
TEST(FixDriver, AnUnusableSpecIsRefusedBeforeAnythingIsWritten) {
    using namespace vlm::headings_fix;
    TempDir dir;
    const std::string plain = p("第一章 绪论") + p("本研究讨论学位论文的格式问题与修正方法。");
    const std::string full = p("摘要") + p("本文研究格式。") + plain + p("图1 流程") + p("参考文献") +
                             p("[1] 甲. 乙[J]. 2020.") + p("[12] 丙. 丁[J]. 2021.");
    const std::string srcs[] = {make_docx(dir.file("plain.docx"), plain, {{"word/styles.xml", STYLES}}),
                                make_docx(dir.file("full.docx"), full, {{"word/styles.xml", STYLES}})};
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"levels": {"reference": {"before_pt": 1e300}}})", "levels.reference"},
        {R"({"levels": {"reference": {"hanging_tiers": [{"digits": 1, "cm": 0.5}, {"digits": 2, "cm": 1e300}]}}})",
         "levels.reference"},
        {R"({"levels": {"reference": {"hanging_tiers": "0.74cm"}}})", "levels.reference"},
        {R"({"levels": {"figure": "黑体"}})", "levels.figure"},
        {R"({"levels": {"abstract": {"zh_font": "宋体"}, "abstract_title": {"after_pt": -1e300}}})",
         "levels.abstract_title"},
        {R"({"levels": {"footnote": {"hanging_chars": -1e300}}})", "levels.footnote"},
        {R"({"spec": {"cats": {"h2": {"indent_chars": 1e300}}}})", "spec.cats.h2"},
    };
    ModifyGuard g(false);
    for (const auto& [profile, where] : cases) {
        std::vector<std::string> messages;
        for (const std::string& src : srcs) {
            const std::string dst = src + ".out.docx";
            std::ostringstream err;
            try {
                fix(src, dst, hfix::J(profile), true, std::nullopt, err);
                messages.push_back("accepted");
            } catch (const Error& e) {
                messages.push_back(e.what());
            }
            EXPECT_FALSE(std::filesystem::exists(dst)) << profile;
        }
        EXPECT_EQ(messages[0], messages[1]) << profile;
        EXPECT_EQ(messages[0].rfind(std::string("格式画像中的 ") + where, 0), 0u) << messages[0];
    }
    // Every value is read in its type, also one the writers would not write: a hanging indent wins
    // over the first line, and an impossible first line is refused all the same.
    std::ostringstream err;
    try {
        fix(srcs[1], dir.file("ok.docx"),
            hfix::J(R"({"levels": {"reference": {"hanging_cm": 0.74, "indent_chars": 1e300}}})"), true, std::nullopt,
            err);
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "格式画像中的 levels.reference.indent_chars 超出文档能容纳的范围（1e+300，应在 0 到 1584 之间）");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("ok.docx")));
}

}  // namespace
}  // namespace vlm::test

namespace vlm::test {
namespace {

// The picture stage fits pictures to the margins the margin stage writes: the template's own when
// no comment states any, and a margin that does not read is passed over by both.
TEST(FixDriver, PicturesFitTheMarginsTheCopyGets) {
    using namespace vlm::headings_fix;
    TempDir dir;
    std::string picture = hfix::inline_drawing("9000000", "3000000");
    picture.replace(0, std::string("<w:drawing>").size(), "<w:drawing " + hfix::DRAWING_NS + ">");
    const std::string body = p("第一章 绪论") + p("本研究讨论学位论文的格式问题与修正方法。") +
                             "<w:p><w:r>" + picture + "</w:r></w:p>" + hfix::A4_SECT;
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", STYLES}});
    const std::vector<std::tuple<const char*, const char*, long long>> cases = {
        {R"({"page": {"left": "2268", "right": "2268"}})", "2268", (11906 - 2 * 2268) * 635},
        {R"({"spec": {"page": {"left_cm": "abc", "right_cm": 2.5}}, "page": {"left": "2268"}})", "1800",
         11906 * 635 - 1800 * 635 - 900000},
    };
    ModifyGuard g(true);
    for (const auto& [profile, left, cx] : cases) {
        std::ostringstream err;
        fix(src, dir.file("o.docx"), hfix::J(profile), false, std::nullopt, err);
        EXPECT_EQ(err.str(), "") << profile;
        auto out = xml::parse(document_of(dir.file("o.docx")));
        EXPECT_EQ(out->iter(docxutils::WPR + "extent").at(0)->get("cx"), std::to_string(cx)) << profile;
        EXPECT_EQ(out->iter(docxutils::w("pgMar")).at(0)->get(docxutils::w("left")), left) << profile;
    }
}

}  // namespace
}  // namespace vlm::test

namespace vlm::test {
namespace {

using namespace vlm::headings_fix;
using hfix::ModifyGuard;

// 「1.神经网络」 in heading 2 is a section title that stands in the contents, never body text, nor
// is a long title in it that ends in no sentence mark; a sentence in the same style is.
TEST(FixDriver, TitlesInAHeadingStyleAreNeverDemoted) {
    TempDir dir;
    const std::string long_title = "进一步讨论，而且这里顺便试试看如果标题太长的话目录的排版是不是还看得过去";
    const std::string body = p("第一章 绪论", "Heading1") + p("本研究讨论学位论文的格式问题与修正方法。") +
                             p("1.神经网络", "Heading2") + p("2.本节给出实现，并说明其步骤", "Heading2") +
                             p("研究方法部分说明检查规则的来源以及修正的步骤。") + p(long_title, "Heading2");
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", STYLES}});
    ModifyGuard g(true);
    std::ostringstream err;
    const FixResult r = fix(src, dir.file("o.docx"), Json(), false, std::nullopt, err);
    std::vector<std::string> demoted;
    for (const Row& row : rows(r)) {
        EXPECT_NE(row.text, "1.神经网络") << row.kind;
        if (row.note) demoted.push_back(row.text);
    }
    EXPECT_EQ(demoted, std::vector<std::string>{"2.本节给出实现，并说明其步骤"});
    auto doc = xml::parse(document_of(dir.file("o.docx")));
    const auto paras = doc->iter(docxutils::w("p"));
    EXPECT_EQ(_cur_style_id(*paras.at(2)), "Heading2");
    EXPECT_EQ(_cur_style_id(*paras.at(3)), "Normal");
    EXPECT_EQ(_cur_style_id(*paras.at(5)), "Heading2");
}

// A blank paragraph before a chapter title is no body line: it keeps its format, so the title
// stays where it stood, and draws neither a record nor a comment.
TEST(FixDriver, BlankParagraphsAreNoBodyLines) {
    TempDir dir;
    const std::string blank = "<w:p><w:pPr><w:spacing w:line=\"240\"/></w:pPr></w:p>";
    const std::string body = p("第一章 绪论", "Heading1") + p("本研究讨论学位论文的格式问题与修正方法。") + blank +
                             "<w:p><w:r><w:t xml:space=\"preserve\">   </w:t></w:r></w:p>" + p("本章小结如上所述。") +
                             p("第二章 方法", "Heading1");
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", STYLES}});
    for (const bool modify : {true, false}) {
        ModifyGuard g(modify);
        std::ostringstream err;
        const FixResult r = fix(src, dir.file("o.docx"), Json(), true, std::nullopt, err);
        for (const Row& row : rows(r)) EXPECT_FALSE(row.kind == "body" && row.text.empty()) << modify;
        if (modify) { EXPECT_NE(document_of(dir.file("o.docx")).find(blank), std::string::npos); }
    }
}

TEST(FixDriver, ATitleThatBlankLinesPushedToAPageBeginsOneByAPageBreak) {
    // The blank lines that filled the page before go with the change that makes way for them;
    // an annotated copy keeps them and says what a fix would do.
    const std::string blank = "<w:p><w:pPr><w:spacing w:line=\"240\"/></w:pPr></w:p>";
    const std::string spaces = "<w:p><w:r><w:t xml:space=\"preserve\">   </w:t></w:r></w:p>";
    const std::string broken = "<w:p><w:r><w:t>本章小结如上所述。</w:t></w:r><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    const std::string marked = "<w:p><w:bookmarkStart w:id=\"9\" w:name=\"x\"/><w:bookmarkEnd w:id=\"9\"/></w:p>";
    struct Case {
        const char* what;
        std::string before;  // between the last line of chapter 1 and the title
        std::string title;
        const char* kind;  // of the record, "" for none
        std::size_t removed;
    };
    const std::vector<Case> cases = {
        {"blank lines before a chapter", blank + spaces + blank, p("第二章 方法", "Heading1"), "heading", 3},
        {"blank lines before the reference list", blank + blank, p("参考文献"), "reference_heading", 2},
        {"blank lines before the acknowledgements", blank + blank, p("致谢"), "structural_title", 2},
        {"one blank line is spacing", blank, p("第二章 方法", "Heading1"), "", 0},
        {"the page already broke before them", blank + blank, p("第二章 方法", "Heading1"), "", 0},
        {"a bookmark among them", blank + marked + blank, p("第二章 方法", "Heading1"), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string last = std::string(c.what) == "the page already broke before them"
                                     ? broken
                                     : p("本章小结如上所述。");
        const std::string body = p("第一章 绪论", "Heading1") + p("本研究讨论学位论文的格式问题与修正方法。") + last +
                                 c.before + c.title + p("本章的正文在这里。") + p("[1] 张三. 论文格式研究[J]. 学报, 2020.");
        const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", STYLES}});
        for (const bool modify : {true, false}) {
            ModifyGuard g(modify);
            std::ostringstream err;
            const FixResult r = fix(src, dir.file("o.docx"), Json(), true, std::nullopt, err);
            std::size_t records = 0;
            for (const auto* list : {&r.applied, &r.low_conf})
                for (const ChangeRecord& rec : *list)
                    if (text::contains(rec.extra().differs.value_or(""), "个空段落 → 段前分页")) {
                        ++records;
                        EXPECT_EQ(std::string(rec.kind), c.kind);
                    }
            EXPECT_EQ(records, *c.kind ? 1u : 0u) << modify;
            const std::string doc = document_of(dir.file("o.docx"));
            const std::size_t paras_in = docxutils::load(src).root->descendants(docxutils::w("p")).size();
            const std::size_t paras_out = docxutils::load(dir.file("o.docx")).root->descendants(docxutils::w("p")).size();
            EXPECT_EQ(paras_in - paras_out, modify ? c.removed : 0u) << modify;
            EXPECT_EQ(text::contains(doc, "pageBreakBefore"), modify && *c.kind) << modify;
        }
    }
}

// The copy defines every style it names: the comment reference style of an annotated copy, and
// no template style's w:next or w:link names an id the thesis lacks.
TEST(FixDriver, EveryStyleTheCopyNamesIsDefinedInIt) {
    TempDir dir;
    const std::string src = make_docx(dir.file("t.docx"), p("第一章 绪论") + p("正文内容足够长的一段文字用于测试，行文如此。"),
                                      {{"word/styles.xml", STYLES}});
    const Json profile = hfix::J(R"({"source":"模板.docx","levels":{"body":{"sz":24,"indent_type":"first","indent_chars":2}},
        "headingStyles":{"1":{"styleId":"Heading1","name":"heading 1","xml":"<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:next w:val=\"Normal\"/><w:link w:val=\"TplChar\"/></w:style>"}}})");
    for (const bool modify : {true, false}) {
        SCOPED_TRACE(modify ? "modify" : "annotate");
        ModifyGuard g(modify);
        std::ostringstream err;
        const FixResult r = fix(src, dir.file("o.docx"), profile, true, std::nullopt, err);
        ASSERT_GT(r.style_info.comment_count, 0);
        zip::Archive z(dir.file("o.docx"));
        const std::string styles = z.read(std::string("word/styles.xml")).value_or("");
        EXPECT_NE(styles.find("w:styleId=\"CommentReference\""), std::string::npos);
        EXPECT_EQ(styles.find("TplChar"), std::string::npos);
        if (modify) { EXPECT_NE(styles.find("<w:next w:val=\"Normal\"/>"), std::string::npos); }
    }
}

// A thesis whose heading 1 is in use, numbered by Word, and a template whose raw heading 1
// definition (22 pt, left) differs from what its comments require of level 1 (16 pt, centred):
// every level-1 heading of the copy shows the requirement, and each one changed has its record.
TEST(FixDriver, TemplateHeadingsEndInTheLevelRequirementWhateverTheDefinitionSays) {
    TempDir dir;
    const std::string styles = hfix::styles_part(
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
        "<w:rPr><w:sz w:val=\"24\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a\"/>"
        "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:sz w:val=\"28\"/></w:rPr></w:style>");
    auto run = [](const std::string& text, const std::string& rpr) {
        return "<w:r><w:rPr>" + rpr + "</w:rPr><w:t>" + text + "</w:t></w:r>";
    };
    // The second chapter already shows the requirement through formatting of its own.
    const std::string body =
        "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:r><w:t>绪论</w:t></w:r></w:p>" +
        p("本研究讨论学位论文的格式问题与修正方法，并给出实现。") +
        "<w:p><w:pPr><w:pStyle w:val=\"1\"/><w:spacing w:line=\"400\" w:lineRule=\"exact\"/><w:jc w:val=\"center\"/></w:pPr>" +
        run("研究方法", "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"黑体\"/>"
                        "<w:sz w:val=\"32\"/>") + "</w:p>" +
        p("研究方法部分说明检查规则的来源以及修正的步骤。") + p("结论", "1", "<w:jc w:val=\"left\"/>");
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", styles}});
    const Json profile = hfix::J(R"({"source":"模板.docx",
        "levels":{"1":{"zh_font":"黑体","sz":32,"align":"center","line_rule":"exact","line_val":20}},
        "headingStyles":{"1":{"styleId":"1","name":"heading 1","level":1,"xml":"<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:rPr><w:sz w:val=\"44\"/></w:rPr></w:style>"}}})");
    for (const bool modify : {true, false}) {
        SCOPED_TRACE(modify ? "modify" : "annotate");
        ModifyGuard g(modify);
        std::ostringstream err;
        const FixResult r = fix(src, dir.file("o.docx"), profile, false, std::nullopt, err);
        std::vector<std::string> recorded;
        for (const auto& c : r.applied)
            if (c.kind == "heading") {
                recorded.push_back(c.text);
                EXPECT_EQ(c.level, 1) << c.text;
            }
        EXPECT_EQ(recorded, (std::vector<std::string>{"绪论", "结论"}));
        if (!modify) continue;
        zip::Archive z(dir.file("o.docx"));
        auto doc = xml::parse(z.read(std::string("word/document.xml")).value_or(""));
        auto st = xml::parse(z.read(std::string("word/styles.xml")).value_or(""));
        const docxutils::StyleMap sm = docxutils::style_map(*st);
        const docxutils::DocDefaults defs;
        for (const xml::Element* para : doc->iter(docxutils::w("p"))) {
            if (_cur_style_id(*para) != "1") continue;
            const std::string t = _text_of(*para);
            const docxutils::ParaProps pp = docxutils::shown_ppr(*para, sm, defs);
            EXPECT_EQ(docxutils::val(pp.jc), "center") << t;
            const docxutils::RunProps base = docxutils::paragraph_run_base(*para, sm, defs);
            for (const xml::Element* rn : para->iter(docxutils::w("r")))
                EXPECT_EQ(docxutils::val(docxutils::shown_rpr(*rn, sm, base, defs.theme).sz), "32") << t;
        }
    }
}

// Captions keep a caption's form: the body format and the acknowledgement's never reach them, and
// a caption rule that names no alignment leaves a centred caption centred.
TEST(FixDriver, CaptionsKeepTheFormOfACaption) {
    TempDir dir;
    const std::string centred = "<w:jc w:val=\"center\"/>";
    const std::string picture = "<w:p><w:r><w:drawing/></w:r></w:p>";
    const std::string body = p("第一章 绪论", "Heading1") + p("本研究讨论学位论文的格式问题与修正方法，并给出实现。") +
                             p("表1 样本数据", "", centred) + tbl() + p("致谢") +
                             p("感谢导师在论文写作期间给予的悉心指导与帮助。") + picture +
                             p("图1 研究流程", "", centred);
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", STYLES}});
    const Json profile = hfix::J(R"({"levels":{
        "body":{"zh_font":"宋体","sz":24,"align":"both","indent_type":"first","indent_chars":2},
        "ack":{"zh_font":"宋体","sz":24,"align":"both","indent_type":"first","indent_chars":2},
        "table":{"zh_font":"黑体","sz":21}}})");
    ModifyGuard g(true);
    std::ostringstream err;
    const FixResult r = fix(src, dir.file("o.docx"), profile, false, std::nullopt, err);
    std::vector<std::string> caption_records;
    for (const auto& c : r.applied)
        if (text::starts_with(c.text.str(), "表1") || text::starts_with(c.text.str(), "图1"))
            caption_records.push_back(std::string(c.kind) + ":" + c.text.str());
    EXPECT_EQ(caption_records, (std::vector<std::string>{"table_caption:表1 样本数据"}));
    auto doc = xml::parse(document_of(dir.file("o.docx")));
    for (const xml::Element* para : doc->iter(docxutils::w("p"))) {
        const std::string t = _text_of(*para);
        if (t != "表1 样本数据" && t != "图1 研究流程") continue;
        const std::string written = hfix::str(*para);
        EXPECT_NE(written.find(centred), std::string::npos) << written;
        EXPECT_EQ(written.find("firstLine"), std::string::npos) << written;
        EXPECT_EQ(written.find("<w:sz w:val=\"24\"/>"), std::string::npos) << written;
        if (t == "表1 样本数据") { EXPECT_NE(written.find("<w:sz w:val=\"21\"/>"), std::string::npos) << written; }
    }
}

// A section whose margins differ gets one comment, at its first paragraph with text outside a
// contents page, in the annotated copy as in the corrected one.
TEST(FixDriver, ASectionWhoseMarginsDifferIsToldOnceAtItsStart) {
    TempDir dir;
    const std::string body = "<w:p/>" + p("目 录") + p("第一章 绪论 1", "TOC1") + p("第一章 绪论", "Heading1") + p("本研究讨论学位论文的格式问题与修正方法，并给出实现。") +
                             "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\"/></w:sectPr>";
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", STYLES}});
    const Json profile = hfix::J(R"({"spec":{"page":{"top_cm":2.54,"bottom_cm":2.54,"left_cm":3.0,"right_cm":3.0}}})");
    for (const bool modify : {true, false}) {
        SCOPED_TRACE(modify ? "modify" : "annotate");
        ModifyGuard g(modify);
        std::ostringstream err;
        const FixResult r = fix(src, dir.file("o.docx"), profile, true, std::nullopt, err);
        long long margins = 0;
        for (const auto& c : r.applied) margins += c.kind == "margin";
        EXPECT_EQ(margins, 2);
        zip::Archive z(dir.file("o.docx"));
        auto comments = xml::parse(z.read(std::string("word/comments.xml")).value_or("<w:comments " + std::string(W_NS_DECL) + "/>"));
        std::vector<std::string> told;
        for (const xml::Element* c : comments->iter(docxutils::w("comment"))) {
            std::string t;
            for (const xml::Element* e : c->iter(docxutils::w("t"))) t += e->text;
            if (text::starts_with(t, "页边距")) told.push_back(c->get_or(docxutils::w("id"), "") + ":" + t);
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(text::ends_with(told[0], ":页边距：左 3.17cm → 3.00cm；右 3.17cm → 3.00cm")) << told[0];
        // At the section's first paragraph with text after its contents.
        auto doc = xml::parse(document_of(dir.file("o.docx")));
        const xml::Element* first = doc->iter(docxutils::w("p"))[3];
        std::vector<std::string> ids;
        for (const xml::Element* ref : first->iter(docxutils::w("commentReference"))) ids.push_back(ref->get_or(docxutils::w("id"), ""));
        EXPECT_NE(std::find(ids.begin(), ids.end(), told[0].substr(0, told[0].find(':'))), ids.end());
    }
}

// A row of the change list names a size one way: a 五号 paragraph is 五号 in the before column, as
// in the differences beside it (not 「字号10pt」, the whole points of 10.5).
TEST(FixDriverCorpus, TheBeforeColumnNamesASizeAsTheDifferencesDo) {
    VLM_NEEDS_CORPUS();
    TempDir dir;
    ModifyGuard g(false);
    std::ostringstream err;
    const FixResult r = fix(corpus("21-fudan-bachelor-thesis-2023.docx"), dir.file("out.docx"), nullptr, true,
                            std::nullopt, err);
    const auto row = std::find_if(r.applied.begin(), r.applied.end(), [](const ChangeRecord& c) {
        return c.kind == "body" && text::starts_with(c.text.view(), "哈哈哈哈哈[6]");
    });
    ASSERT_NE(row, r.applied.end());
    EXPECT_EQ(row->old, "字体宋体 / 字号五号 / 无缩进");
    EXPECT_TRUE(text::starts_with(row->extra().differs.value_or(""), "字号 五号 → 小四；")) << row->extra().differs.value_or("");
}

// The annotated copies of real theses with two schools' profiles: no comment on a paragraph
// without text, and a body comment only where what the paragraph shows (the one reading) departs
// from the body format, naming what differs.
TEST(FixDriverCorpus, AnnotatedCopiesCommentOnlyOnWhatDiffers) {
    VLM_NEEDS_CORPUS();
    TempDir dir;
    std::vector<Json> profiles;
    for (const char* tpl : {"23-dlnu-master-template-2023.docx", "29-xupt-bachelor-template.docx"}) {
        const std::string prof = dir.file(std::string(tpl) + ".json");
        RunResult pr = run_bin("format-profile", {corpus(tpl), "-o", prof});
        ASSERT_EQ(pr.status, 0) << pr.err;
        profiles.push_back(format_profile::read_profile_file(prof, false));
    }
    ModifyGuard g(false);
    // The thesis written on a template of its own school may need none.
    std::size_t body_comments = 0;
    for (const char* thesis : {"18-szu-thesis-reviewed-12comments.docx", "21-fudan-bachelor-thesis-2023.docx",
                               "30-xupt-bachelor-thesis-filled.docx"}) {
        const std::string src = corpus(thesis);
        const docxutils::LoadedPackage pkg = docxutils::load(src);
        const docxutils::StyleMap styles = docxutils::load_styles(src);
        const docxutils::DocDefaults defaults = docxutils::doc_defaults(pkg);
        for (const Json& profile : profiles) {
            SCOPED_TRACE(std::string(thesis) + " / " + json::get(profile, "source").get<std::string>());
            const WrittenFormat body = _fix_setup(profile).formats.body.written;
            std::ostringstream err;
            const FixResult r = fix(src, dir.file("a.docx"), profile, true, std::nullopt, err);
            for (const ChangeRecord& c : r.applied) {
                if (!c._para) continue;
                EXPECT_FALSE(text::strip(_text_of(*c._para)).empty()) << c.kind << ": " << _comment_text_for_change(c);
                if (c.kind != "body") continue;
                ++body_comments;
                EXPECT_TRUE(_para_needs_fix(*c._para, body, &styles, &defaults)) << c.text;
                const std::string said = _comment_text_for_change(c);
                EXPECT_TRUE(text::starts_with(said, "正文格式：") && text::contains(said, " → ")) << said;
            }
        }
    }
    EXPECT_GT(body_comments, 100u);
}

// ---- General mode: the heading hierarchy ----

// Word's built-in heading styles as a Chinese Word writes them, and a chapter style of the thesis's own.
std::string general_styles(bool with_headings) {
    auto def = [](const std::string& id, const std::string& name, const std::string& ppr, const std::string& rpr) {
        return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name +
               "\"/><w:basedOn w:val=\"Normal\"/><w:pPr>" + ppr + "</w:pPr><w:rPr>" + rpr + "</w:rPr></w:style>";
    };
    std::string s =
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
        "<w:pPr><w:jc w:val=\"both\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/></w:rPr></w:style>" +
        def("ChapterTitle", "章标题", "<w:jc w:val=\"center\"/>", "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>") +
        def("Section", "节标题",
            "<w:spacing w:before=\"260\" w:after=\"260\" w:line=\"416\" w:lineRule=\"auto\"/><w:jc w:val=\"left\"/>",
            "<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/>");
    if (with_headings)
        s += def("Heading1", "heading 1",
                 "<w:keepNext/><w:spacing w:before=\"340\" w:after=\"330\" w:line=\"578\" w:lineRule=\"auto\"/>"
                 "<w:jc w:val=\"left\"/><w:outlineLvl w:val=\"0\"/>",
                 "<w:b/><w:kern w:val=\"44\"/><w:sz w:val=\"44\"/>") +
             def("Heading2", "heading 2",
                 "<w:keepNext/><w:spacing w:before=\"260\" w:after=\"260\" w:line=\"416\" w:lineRule=\"auto\"/>"
                 "<w:jc w:val=\"left\"/><w:outlineLvl w:val=\"1\"/>",
                 "<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/>") +
             def("Heading3", "heading 3",
                 "<w:keepNext/><w:spacing w:before=\"260\" w:after=\"260\" w:line=\"416\" w:lineRule=\"auto\"/>"
                 "<w:outlineLvl w:val=\"2\"/>",
                 "<w:b/><w:sz w:val=\"32\"/>");
    return hfix::styles_part(s);
}

struct LevelLook {
    const char* text;
    std::string style;  // the thesis's
    std::string ppr, rpr;  // the thesis's own formatting beside it
    // After the fix:
    const char* lands_in;
    long long sz;
    bool bold;
    const char* jc;
    // The style it lands in shows all of that: nothing is written beside it.
    bool bare = false;
};

struct GeneralThesis {
    const char* name;
    bool with_headings;
    std::vector<LevelLook> headings;  // in document order: chapter, section, sub-section, ...
};

// What the page shows of a heading, read with docxutils alone: each property by the word a record
// names it with.
std::map<std::string, std::string> shown_by_word(const xml::Element& p, const docxutils::StyleMap& sm,
                                                 const docxutils::DocDefaults& dd) {
    const docxutils::ParaProps pp = docxutils::shown_ppr(p, sm, dd);
    const docxutils::RunProps base = docxutils::paragraph_run_base(p, sm, dd);
    const docxutils::RunProps rp = docxutils::shown_rpr(*p.find(docxutils::w("r")), sm, base, dd.theme);
    auto v = [](const docxutils::AttrKey& k, const char* none) { return docxutils::val(k).value_or(none); };
    return {{"字体", v(rp.eastAsia, "")},
            {"字号", v(rp.sz, "")},
            {"加粗", rp.bold.value_or(false) ? "1" : "0"},
            {"对齐", v(pp.jc, "left")},
            {"缩进", v(pp.firstLineChars, "0") + "/" + v(pp.firstLine, "0") + "/" + v(pp.left, "0")},
            {"段前", v(pp.before, "0")},
            {"段后", v(pp.after, "0")},
            {"行距", v(pp.line, "240") + v(pp.lineRule, "auto")}};
}

// Without a profile a heading moved to another style keeps the look it had but for the rule's face,
// no level ends up larger than the one above, and each record names just what changed.
TEST(FixDriver, GeneralModeKeepsEachHeadingsLookAndTheOrderOfSizes) {
    const std::string bold_rpr = "<w:b/>";
    const std::vector<GeneralThesis> theses = {
        {"chapters in a style of their own, sections in heading 1, sub-sections in heading 2",
         true,
         {{"第一章 绪论", "ChapterTitle", "", "", "Heading1", 32, false, "center"},
          // Word's heading 1 would stand above the chapter: the section takes the chapter's size.
          {"1.1 研究背景", "Heading1", "", "", "Heading2", 32, true, "left"},
          {"1.1.1 国内研究", "Heading2", "", "", "Heading3", 32, true, "left"},
          {"第二章 方法", "ChapterTitle", "", "", "Heading1", 32, false, "center"},
          {"2.1 数据", "Heading1", "", "", "Heading2", 32, true, "left"}}},
        {"Word's heading 1 under 三号 centred chapters formatted by hand",
         true,
         {{"第一章 绪论", "", "<w:jc w:val=\"center\"/>", "<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/>",
           "Heading1", 32, true, "center"},
          {"1.1 研究背景", "", "<w:jc w:val=\"left\"/>", "<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"28\"/>",
           "Heading2", 28, true, "left"},
          {"1.1.1 国内研究", "", "<w:jc w:val=\"left\"/>", "<w:sz w:val=\"24\"/>", "Heading3", 24, false, "left"},
          {"第二章 方法", "", "<w:jc w:val=\"center\"/>", "<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/>",
           "Heading1", 32, true, "center"}}},
        {"no heading styles in the thesis",
         false,
         {{"第一章 绪论", "ChapterTitle", "", bold_rpr, "Heading1", 32, true, "center"},
          {"1.1 研究背景", "", "<w:jc w:val=\"left\"/>", "<w:b/><w:sz w:val=\"28\"/>", "Heading2", 28, true, "left"},
          {"1.1.1 国内研究", "", "", "<w:sz w:val=\"24\"/>", "Heading3", 24, false, "both"}}},
        {"sections in a style that shows what Word's heading 2 shows",
         true,
         {{"第一章 绪论", "ChapterTitle", "", "", "Heading1", 32, false, "center"},
          {"1.1 研究背景", "Section", "", "", "Heading2", 32, true, "left", true}}},
    };
    for (const GeneralThesis& t : theses) {
        SCOPED_TRACE(t.name);
        std::string body = p("封面");
        for (const LevelLook& h : t.headings) {
            const std::string ppr = (h.style.empty() ? "" : "<w:pStyle w:val=\"" + h.style + "\"/>") + h.ppr;
            body += "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r>" +
                    (h.rpr.empty() ? "" : "<w:rPr>" + h.rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + h.text +
                    "</w:t></w:r></w:p>" + p("本节的正文，讨论学位论文的格式问题与修正方法。");
        }
        TempDir dir;
        const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", general_styles(t.with_headings)}});
        ModifyGuard g(true);
        std::ostringstream err;
        const FixResult r = fix(src, dir.file("o.docx"), nullptr, false, std::nullopt, err);

        const docxutils::LoadedPackage in = docxutils::load(src), out = docxutils::load(dir.file("o.docx"));
        const docxutils::StyleMap in_sm = docxutils::style_map(*in.part("word/styles.xml"));
        const docxutils::StyleMap out_sm = docxutils::style_map(*out.part("word/styles.xml"));
        const docxutils::DocDefaults in_dd = docxutils::doc_defaults(in), out_dd = docxutils::doc_defaults(out);
        auto para = [](const docxutils::LoadedPackage& pkg, const std::string& text) -> const xml::Element* {
            for (const xml::Element* e : pkg.root->iter(docxutils::w("p")))
                if (_text_of(*e) == text) return e;
            return nullptr;
        };
        std::map<int, std::pair<long long, long long>> size_range;  // level: smallest, largest
        for (const LevelLook& h : t.headings) {
            SCOPED_TRACE(h.text);
            const xml::Element* before = para(in, h.text);
            const xml::Element* after = para(out, h.text);
            ASSERT_TRUE(before && after);
            EXPECT_EQ(_cur_style_id(*after), std::optional<std::string>(h.lands_in));
            const auto was = shown_by_word(*before, in_sm, in_dd), is = shown_by_word(*after, out_sm, out_dd);
            EXPECT_EQ(is.at("字体"), "黑体");
            EXPECT_EQ(is.at("字号"), std::to_string(h.sz));
            EXPECT_EQ(is.at("加粗"), h.bold ? "1" : "0");
            EXPECT_EQ(is.at("对齐"), h.jc);
            // What the rule does not state stays as the thesis had it.
            for (const char* kept : {"缩进", "段前", "段后", "行距", "对齐", "加粗"}) EXPECT_EQ(is.at(kept), was.at(kept)) << kept;

            if (h.bare) {
                for (const char* tag : {"<w:jc", "<w:spacing", "<w:ind", "<w:sz", "<w:b/>", "<w:b "})
                    EXPECT_EQ(hfix::str(*after).find(tag), std::string::npos) << tag;
            }

            // The record names every property that changed and no other.
            const auto rec = std::find_if(r.applied.begin(), r.applied.end(),
                                          [&](const ChangeRecord& c) { return c.kind == "heading" && c.text == h.text; });
            ASSERT_NE(rec, r.applied.end());
            const std::string differs = rec->extra().differs.value_or("");
            for (const auto& [word, value] : was)
                EXPECT_EQ(differs.find(word + " ") != std::string::npos, value != is.at(word)) << word << ": " << differs;

            const long long sz = std::stoll(is.at("字号"));
            auto [it, fresh] = size_range.try_emplace(rec->level, sz, sz);
            it->second = {std::min(it->second.first, sz), std::max(it->second.second, sz)};
        }
        // No level shows a size above the smallest of the level above it.
        for (auto it = size_range.begin(); std::next(it) != size_range.end(); ++it)
            EXPECT_LE(std::next(it)->second.second, it->second.first) << "level " << std::next(it)->first;

        // The corrected copy has no heading left to move or mend.
        const FixResult again = fix(dir.file("o.docx"), dir.file("again.docx"), nullptr, false, std::nullopt, err);
        for (const ChangeRecord& c : again.applied) EXPECT_NE(c.kind, "heading") << c.text;
    }
}

// A fix run reads its package once: one opening of the thesis, and each part handed out at most
// once, whether it corrects, only annotates, or writes the reports too. The parts read more than
// once are listed.
TEST(FixDriverCorpus, ARunOpensTheThesisOnceAndReadsEachPartOnce) {
    VLM_NEEDS_CORPUS();
    TempDir dir;
    const std::string prof = dir.file("profile.json");
    RunResult pr = run_bin("format-profile", {corpus("29-xupt-bachelor-template.docx"), "-o", prof});
    ASSERT_EQ(pr.status, 0) << pr.err;
    const std::vector<std::pair<std::string, std::vector<std::string>>> modes = {
        {"modify", {}},
        {"annotate", {"--no-modify"}},
        {"reports", {"--report", dir.file("r.docx"), "--xlsx", dir.file("r.xlsx")}},
    };
    std::string more;
    // The second thesis holds reviewers' comments, which the comment stages read.
    for (const char* thesis : {"30-xupt-bachelor-thesis-filled.docx", "18-szu-thesis-reviewed-12comments.docx"})
    for (const auto& [mode, extra] : modes) {
        SCOPED_TRACE(std::string(thesis) + " " + mode);
        const std::string src = corpus(thesis);
        const std::string dst = dir.file(std::string(thesis, 2) + mode + ".docx");
        std::vector<std::string> argv = {"headings-fix", src, dst, "--profile", prof};
        argv.insert(argv.end(), extra.begin(), extra.end());
        hfix::ModifyGuard g(true);
        zip::ReadCounts counts;
        std::ostringstream out;
        zip::count_reads(&counts);
        try {
            headings_fix::main(argv, out);
        } catch (...) {
            zip::count_reads(nullptr);
            throw;
        }
        zip::count_reads(nullptr);
        EXPECT_EQ(counts.opened[src], 1);
        for (const auto& [name, times] : counts.read[src])
            if (times > 1) more += std::string(thesis) + " " + mode + ": " + name + " ×" + std::to_string(times) + "\n";
    }
    EXPECT_EQ(more, "");
}

}  // namespace
}  // namespace vlm::test

namespace vlm::test {
namespace {

// 12-pku holds a section titled 「参考文献」 in chapter 4, its list's heading at paragraph 405, notes
// under the list and a numbered list on its authorisation page: with its own profile and with
// another school's, the reference pass names only the paragraphs of the real list.
TEST(FixDriverCorpus, ReferencePassNamesOnlyTheRealList) {
    VLM_NEEDS_CORPUS();
    using namespace vlm::headings_fix;
    ModifyGuard g(true);
    const std::string path = corpus("12-pku-thesis-docx-template.docx");
    std::set<std::string> list_texts;
    {
        auto pkg = docxutils::load(path);
        const auto styles = docxutils::load_styles(path);
        const auto records = docxutils::paragraphs(*pkg.root, &styles);
        const auto region = docxutils::reference_list_region(records, &styles);
        ASSERT_EQ(region.heading, std::optional<std::size_t>(405));
        list_texts.insert(text::left(text::strip(records[405].text), 50));
        for (std::size_t i : region.lines) {
            EXPECT_LT(i, 412u) << "the notes under the list are no part of it";
            list_texts.insert(text::left(text::strip(records[i].text), 50));
        }
    }
    for (const char* tpl : {"12-pku-thesis-docx-template.docx", "03-sjtu-bachelor-template.docx"}) {
        TempDir dir;
        std::ostringstream err;
        const FixResult r = fix(path, dir.file("out.docx"), format_profile::extract(corpus(tpl)), false, std::nullopt, err);
        std::size_t named = 0;
        for (const auto& records : {r.applied, r.low_conf})
            for (const auto& c : records) {
                if (c.kind != "reference" && c.kind != "reference_heading") continue;
                ++named;
                EXPECT_TRUE(list_texts.count(c.text)) << tpl << ": " << c.text << " → " << c.new_name();
            }
        EXPECT_GT(named, 0u) << tpl;
    }
}

}  // namespace
}  // namespace vlm::test
