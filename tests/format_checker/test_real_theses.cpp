// The checks on real theses and on files as other programs save them: built-in headings under
// translated style ids, the template's margins, table borders kept in styles or cells, heading
// numbers written straight against their titles, the abstract after the cover pages, and legacy
// Word files.
#include "tests/support/fixture.hpp"
#include "tests/support/office.hpp"
#include "vlm_app/core/format_checker/format_checker.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_checker;

namespace {

using test::office_skipped;

bool any_contains(const Issues& issues, const std::string& part) {
    return std::any_of(issues.begin(), issues.end(), [&](const Issue& i) { return text::contains(i.msg, part); });
}

std::vector<std::string> finding_lines(const std::string& report) {
    std::vector<std::string> out;
    for (const auto& line : text::splitlines(report))
        if (text::starts_with(line, "- ") && text::contains(line, "**[")) out.emplace_back(line);
    return out;
}

const std::vector<std::string> kTheses = {"18-szu-thesis-reviewed-12comments.docx", "21-fudan-bachelor-thesis-2023.docx",
                                          "30-xupt-bachelor-thesis-filled.docx"};

// Cells and tables for hand-made theses.
std::string cell(const std::string& borders, const std::string& text) {
    const std::string pr = borders.empty() ? "" : "<w:tcPr><w:tcBorders>" + borders + "</w:tcBorders></w:tcPr>";
    return "<w:tc>" + pr + "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}
std::string edges(const std::vector<std::string>& names, const std::string& val = "single") {
    std::string s;
    for (const auto& n : names) s += "<w:" + n + " w:val=\"" + val + "\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>";
    return s;
}
std::string two_by_two(const std::string& tbl_pr, const std::string& head_borders = "", const std::string& foot_borders = "") {
    return "<w:tbl><w:tblPr><w:tblW w:w=\"4000\" w:type=\"dxa\"/>" + tbl_pr +
           "</w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>"
           "<w:tr>" + cell(head_borders, "项目") + cell(head_borders, "数值") + "</w:tr>"
           "<w:tr>" + cell(foot_borders, "甲") + cell(foot_borders, "1") + "</w:tr></w:tbl>";
}
const std::string kFullGrid =
    "<w:tblBorders>" + edges({"top", "left", "bottom", "right", "insideH", "insideV"}) + "</w:tblBorders>";
const std::string kThreeLine = "<w:tblBorders>" + edges({"top", "bottom"}) + "</w:tblBorders>";

std::string thesis_with(const std::string& table_xml) {
    return "<w:p><w:r><w:t>第一章 绪论</w:t></w:r></w:p>" + table_xml + "<w:p><w:r><w:t>表1-1 数据</w:t></w:r></w:p>";
}

const std::string kThreeLineFinding = "个表格含左右边线或竖线";

}  // namespace

TEST(RealTheses, HeadingsAbstractAndNumbering) {
    VLM_NEEDS_CORPUS();
    for (const std::string& name : kTheses) {
        SCOPED_TRACE(name);
        const Diagnosis d = _diagnose(test::corpus(name));
        // Word's built-in heading styles under the ids "1", "2", "3" count as built-in.
        EXPECT_GT(d.st.heading_builtin, 20);
        EXPECT_FALSE(any_contains(d.all_issues, "仅 0 处使用 Word 内置 Heading 样式"));
        // Every one of them has an abstract with its keywords after the cover pages; its length
        // is that of its own text (the Chinese abstract of 21 is a placeholder 「Test」).
        EXPECT_FALSE(any_contains(d.struct_issues, "检测到「摘要/Abstract」标题"));
        EXPECT_FALSE(any_contains(d.struct_issues, "未检测到「关键词"));
        EXPECT_EQ(any_contains(d.struct_issues, "摘要正文较短（约 4 字"), text::starts_with(name, "21-"));
        EXPECT_FALSE(any_contains(d.all_issues, "编号疑似跳号"));
        // and a declaration page, and a cover whose fields are all there or named by their labels
        EXPECT_TRUE(any_contains(d.struct_issues, "检测到声明页"));
        EXPECT_FALSE(any_contains(d.struct_issues, "作者姓名、专业"));
    }
}

TEST(RealTheses, FilledThesisAgainstItsTemplateInBothCommands) {
    VLM_NEEDS_CORPUS();
    test::TempDir tmp;
    const std::string profile = tmp.file("29.json");
    const auto made = test::run_bin("format-profile", {test::corpus("29-xupt-bachelor-template.docx"), "-o", profile});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string thesis = test::corpus("30-xupt-bachelor-thesis-filled.docx");

    const auto checker = test::run_bin("format-checker", {thesis, "--profile", profile});
    ASSERT_EQ(checker.status, 0) << checker.err;
    // The template's margins are those of the section its first chapter stands in, not the cover's.
    for (const char* edge : {"页边距下边应为 2.0cm（模板要求），当前约 2.54cm，不符。",
                             "页边距左边应为 2.5cm（模板要求），当前约 3.17cm，不符。", "页边距右边应为 3.54cm（模板要求），当前约 3.17cm，不符。"})
        EXPECT_TRUE(text::contains(checker.out, edge)) << edge;
    EXPECT_FALSE(text::contains(checker.out, "页边距上边"));  // 2.5 cm against 2.54 cm
    EXPECT_FALSE(text::contains(checker.out, "编号疑似跳号"));
    // The template has no comments: the banner does not claim any.
    EXPECT_FALSE(text::contains(checker.out, "依据您上传的学校模板**批注**"));

    const auto check = test::run_bin("format-check", {thesis, profile});
    ASSERT_EQ(check.status, 0) << check.err;
    for (const char* edge : {"页边距 bottom: 实际 1440 ≠ 模板 1134", "页边距 left: 实际 1800 ≠ 模板 1418",
                             "页边距 right: 实际 1800 ≠ 模板 2006"})
        EXPECT_TRUE(text::contains(check.out, edge)) << edge;
    // The two checks agree on what the page shows apart: 1440 against 1418 twips is no finding.
    EXPECT_FALSE(text::contains(check.out, "页边距 top"));
    // The body-size scan starts at the first chapter: the cover's lines are no body text.
    EXPECT_FALSE(text::contains(check.out, "正文段落「")) << check.out;
}

// Heading findings that ask for a size below the body's, or for a title aligned right, where the
// template's own levels ask neither.
std::vector<std::string> implausible(const Issues& issues, const Json& profile) {
    static const re::Regex size(R"(^([一二三])级标题字号应为 )");
    static const re::Regex right(R"(^([一二三])级标题对齐方式应为 右对齐（模板）)");
    const Json& levels = profile["levels"];
    const Json& body_sz = json::get(levels["body"], "sz");
    std::vector<std::string> out;
    for (const Issue& i : issues) {
        if (auto m = size.match(i.msg); m && body_sz.is_number()) {
            const std::string level = m->str(1) == "一" ? "1" : m->str(1) == "二" ? "2" : "3";
            const Json& sz = json::get(levels[level], "sz");
            if (sz.is_number() && sz.get<double>() < body_sz.get<double>()) out.push_back(i.msg);
        }
        if (right.found(i.msg)) out.push_back(i.msg);
    }
    return out;
}

std::vector<std::string> corpus_templates() {
    std::vector<std::string> out;
    for (const std::string& path : test::corpus_files())
        if (text::ends_with(path, ".docx") && text::contains(path, "template")) out.push_back(path);
    return out;
}

TEST(RealTheses, EveryThesisAgainstEveryTemplate) {
    VLM_NEEDS_CORPUS();
    const std::vector<std::string> templates = corpus_templates();
    ASSERT_EQ(templates.size(), 5u);
    for (const std::string& tpl : templates) {
        const Json profile = format_profile::extract(tpl);
        for (const std::string& name : kTheses) {
            SCOPED_TRACE(tpl + " / " + name);
            const Diagnosis d = _diagnose(test::corpus(name), profile);
            EXPECT_EQ(implausible(d.all_issues, profile), std::vector<std::string>{});
        }
    }
}

TEST(RealTheses, TemplatesAgainstTheirOwnProfile) {
    VLM_NEEDS_CORPUS();
    // A template's chapters show what its profile asks for: no finding on headings or body text
    // that the template drives. (format-check's own rules are tried in its tests.) 23-dlnu sets
    // its chapter titles' spacing two ways, its equation lines and three lines of its formula
    // notes left, and two list items indented from the left; 12-pku draws one table with grouped
    // columns after its three-line ones, and its list items in 「PKU列表正文」 start their first
    // line where the list puts it; 29-xupt's body is 小四 over a Normal of 五号.
    // Where a template breaks its own rule, the finding stays: 23-dlnu sets 「2.1 公式编辑」 in
    // heading 3, where every other section of its kind is in heading 2, and 29-xupt sets its
    // first chapter in a section of the margins it asks for and its second in one of Word's
    // default margins: that section, and it alone, is named.
    static const re::Regex heading_or_body(R"(^(?:[一二三]级标题|正文))");
    ASSERT_EQ(corpus_templates().size(), 5u);
    const std::string ch2 = "「第二章□□☆☆☆☆☆（居中…」所在节";
    const std::vector<std::string> xupt = {"页边距下边应为 2.0cm（模板要求），" + ch2 + "当前约 2.54cm，不符。",
                                           "页边距左边应为 2.5cm（模板要求），" + ch2 + "当前约 3.17cm，不符。",
                                           "页边距右边应为 3.54cm（模板要求），" + ch2 + "当前约 3.17cm，不符。"};
    for (const std::string& path : corpus_templates()) {
        SCOPED_TRACE(path);
        const Json profile = format_profile::extract(path);
        std::vector<std::string> template_driven;
        for (const Issue& i : _diagnose(path, profile).all_issues) {
            const bool own_inconsistency =
                text::contains(path, "23-dlnu") && text::contains(i.msg, "标题") && text::ends_with(i.msg, "（2.1 公式编辑）");
            if (!own_inconsistency && (heading_or_body.match(i.msg) || text::contains(i.msg, "（模板）") ||
                                       text::contains(i.msg, "模板要求") || text::contains(i.msg, "，模板）")))
                template_driven.push_back(i.msg);
        }
        EXPECT_EQ(template_driven, text::contains(path, "29-xupt") ? xupt : std::vector<std::string>{});
    }
}

TEST(RealTheses, FormatCheckOnTheLongestThesisIsReadable) {
    VLM_NEEDS_CORPUS();
    test::TempDir tmp;
    const std::string profile = tmp.file("29.json");
    ASSERT_EQ(test::run_bin("format-profile", {test::corpus("29-xupt-bachelor-template.docx"), "-o", profile}).status, 0);
    const auto r = test::run_bin("format-check", {test::corpus("18-szu-thesis-reviewed-12comments.docx"), profile});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each heading whose face or size differs from the template is a record of its own, and some
    // fifty of 18-szu's differ from 29-xupt's sizes; the other findings stay few.
    std::size_t findings = 0;
    for (const auto& line : text::splitlines(r.out)) {
        if (!text::starts_with(line, "**")) continue;
        if (!text::contains(line, "[中] 标题样式**")) ++findings;
        // no contents line ("1.1 研究背景与意义1") is taken for an unstyled heading
        EXPECT_FALSE(text::contains(line, "研究背景与意义1」")) << line;
        EXPECT_FALSE(text::contains(line, "…")) << line;
    }
    EXPECT_GT(findings, 0u);
    EXPECT_LT(findings, 40u);
    // Its real headings use the built-in heading styles under translated ids.
    EXPECT_FALSE(text::contains(r.out, "「1.1 研究背景与意义」"));
}

TEST(RealTheses, GeneralReportsReadAsASupervisorWould) {
    VLM_NEEDS_CORPUS();
    for (const std::string& name : kTheses) {
        SCOPED_TRACE(name);
        const auto r = test::run_bin("format-checker", {test::corpus(name)});
        ASSERT_EQ(r.status, 0) << r.err;
        // Latin fonts in the East-Asian slot are no Chinese fonts; sizes keep their half points.
        EXPECT_FALSE(text::contains(r.out, "`Arial`"));
        EXPECT_FALSE(text::contains(r.out, "10pt(sz=21)"));
        for (const auto& line : finding_lines(r.out)) EXPECT_FALSE(text::contains(line, "自定义样式」、仅 0 处")) << line;
    }
}

TEST(ThreeLineTables, BordersFromTableStyles) {
    test::TempDir tmp;
    const std::string styles = std::string("<w:styles ") + test::W_NS_DECL + ">" +
                               "<w:style w:type=\"table\" w:styleId=\"a3\"><w:name w:val=\"Table Grid\"/><w:tblPr>" +
                               kFullGrid + "</w:tblPr></w:style>" +
                               "<w:style w:type=\"table\" w:styleId=\"a4\"><w:name w:val=\"三线表\"/><w:tblPr>" + kThreeLine +
                               "</w:tblPr></w:style></w:styles>";
    const std::string grid = test::make_docx(tmp.file("grid.docx"), thesis_with(two_by_two("<w:tblStyle w:val=\"a3\"/>")),
                                             {{"word/styles.xml", styles}});
    const std::string three = test::make_docx(
        tmp.file("three.docx"), thesis_with(two_by_two("<w:tblStyle w:val=\"a4\"/>", edges({"bottom"}))),
        {{"word/styles.xml", styles}});
    EXPECT_TRUE(any_contains(_diagnose(grid).all_issues, kThreeLineFinding));
    EXPECT_FALSE(any_contains(_diagnose(three).all_issues, kThreeLineFinding));
}

TEST(ThreeLineTables, LibreOfficeResaveKeepsBordersInCells) {
    if (office_skipped()) GTEST_SKIP() << "LibreOffice not available or VLM_SKIP_OFFICE set";
    test::TempDir tmp;
    const std::string grid = test::make_docx(tmp.file("grid.docx"), thesis_with(two_by_two(kFullGrid)));
    const std::string three = test::make_docx(tmp.file("three.docx"), thesis_with(two_by_two(kThreeLine, edges({"bottom"}))));
    ASSERT_TRUE(any_contains(_diagnose(grid).all_issues, kThreeLineFinding));
    ASSERT_FALSE(any_contains(_diagnose(three).all_issues, kThreeLineFinding));

    test::TempDir out;
    const auto saved = test::convert_all_with_office({grid, three}, "docx:MS Word 2007 XML", out.path());
    const auto& grid_saved = saved[0];
    const auto& three_saved = saved[1];
    ASSERT_TRUE(grid_saved && three_saved);
    // The re-saved file keeps no table-level borders: every rule now sits in the cells.
    EXPECT_EQ(docxutils::load(*grid_saved).root->find_desc(docxutils::w("tblBorders")), nullptr);
    EXPECT_TRUE(any_contains(_diagnose(*grid_saved).all_issues, kThreeLineFinding));
    EXPECT_FALSE(any_contains(_diagnose(*three_saved).all_issues, kThreeLineFinding));
}

TEST(LegacyWordFiles, EveryCommandSaysSoInChinese) {
    VLM_NEEDS_CORPUS();
    test::TempDir tmp;
    const std::string doc = tmp.file("论文.doc");
    {
        std::ofstream f(doc, std::ios::binary);
        const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        f.write(reinterpret_cast<const char*>(sig), sizeof sig);
        f << std::string(504, '\0');
    }
    const std::string profile = tmp.file("p.json");
    std::ofstream(profile) << R"({"source": "模板.docx", "page": {"top": "1440"}})";
    const std::string message = "旧版 Word 文件（.doc/.dot），请先另存为 .docx";
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"format-checker", {doc}},
        {"format-checker", {doc, "--profile", profile}},
        {"format-check", {doc, profile}},
        {"format-profile", {doc}},
        {"format-checker", {test::corpus("24-dlnu-master-template-2023.doc")}},
    };
    for (const auto& [cmd, args] : runs) {
        const auto r = test::run_bin(cmd, args);
        EXPECT_EQ(r.status, 1) << cmd;
        EXPECT_TRUE(text::contains(r.err, message)) << cmd << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << cmd;
    }
}

namespace {

// One change planted into a copy: `from` (its last occurrence in `part`) replaced by `to`.
struct Edit {
    std::string from, to;
    std::string part = "word/document.xml";
};

std::string planted(test::TempDir& dir, const std::string& name, const std::vector<Edit>& edits) {
    const zip::Archive z(test::corpus(name));
    test::Parts parts;
    for (const auto& e : z.entries()) {
        std::string data = *z.read(e.name);
        for (const Edit& ed : edits) {
            if (ed.part != e.name) continue;
            const auto at = data.rfind(ed.from);
            EXPECT_NE(at, std::string::npos) << ed.from;
            if (at != std::string::npos) data.replace(at, ed.from.size(), ed.to);
        }
        parts.emplace_back(e.name, data);
    }
    return test::write_package(dir.file("planted.docx"), parts);
}

std::vector<std::string> messages(const Issues& issues) {
    std::vector<std::string> out;
    for (const Issue& i : issues) out.push_back(i.msg);
    return out;
}

std::vector<std::string> missing_from(const std::vector<std::string>& of, const std::vector<std::string>& in) {
    std::vector<std::string> out;
    for (const std::string& m : of)
        if (std::find(in.begin(), in.end(), m) == in.end()) out.push_back(m);
    return out;
}

}  // namespace

TEST(RealTheses, PlantedFaultsAgainstTheThesisTemplate) {
    VLM_NEEDS_CORPUS();
    // Each row plants one fault into the thesis's own paragraphs and checks the copy against a
    // template whose requirement the fault breaks: the copy's report has the one finding the
    // thesis's own lacks (or, where the thesis already shows that fault once, the same finding
    // counting the planted paragraph too), and no other finding changes. The rows without a
    // finding plant what is no fault.
    struct Pair {
        std::string thesis, tpl;
    };
    const Pair xupt{"30-xupt-bachelor-thesis-filled.docx", "29-xupt-bachelor-template.docx"};
    const Pair fudan{"21-fudan-bachelor-thesis-2023.docx", "23-dlnu-master-template-2023.docx"};
    const Pair szu{"18-szu-thesis-reviewed-12comments.docx", "29-xupt-bachelor-template.docx"};
    struct Case {
        const char* name;
        Pair pair;
        std::vector<Edit> edits;
        std::string finding;   // the finding the planted copy adds; empty for none
        std::string replaces{};  // the thesis's own finding it takes the place of, if any
    };
    const std::string ch2 = "<w:pPr><w:pStyle w:val=\"2\"/></w:pPr><w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr><w:t>第二章";
    const std::string crawler = "<w:rFonts w:hint=\"eastAsia\"/></w:rPr><w:t>传统的网络爬虫技术";
    const std::string crawler_p = "<w:pPr><w:ind w:firstLine=\"480\"/><w:rPr><w:szCs w:val=\"24\"/></w:rPr></w:pPr><w:r>";
    const std::string next_p = "<w:p><w:pPr><w:ind w:firstLine=\"480\"/></w:pPr><w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/>"
                               "<w:szCs w:val=\"24\"/></w:rPr><w:t>若爬虫程序";
    const std::string margins = "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\"";
    const std::string fig = "<w:jc w:val=\"center\"/><w:rPr><w:rFonts w:ascii=\"宋体\" w:hAnsi=\"宋体\"/><w:szCs w:val=\"20\"/></w:rPr>"
                            "</w:pPr><w:r><w:rPr><w:rFonts w:hint=\"eastAsia\" w:ascii=\"宋体\" w:hAnsi=\"宋体\"/><w:sz w:val=\"21\"/>"
                            "<w:szCs w:val=\"20\"/></w:rPr><w:t>图2.1 爬虫";
    const std::string alfred = "<w:rFonts w:hint=\"eastAsia\"/></w:rPr><w:t>在已有的ALFRED";
    const std::string alfred_ind = "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/></w:pPr><w:r><w:rPr>" + alfred;
    const std::vector<Case> cases = {
        {"a chapter title not centred", xupt,
         {{ch2, "<w:pPr><w:pStyle w:val=\"2\"/><w:jc w:val=\"left\"/></w:pPr><w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr><w:t>第二章"}},
         "一级标题对齐方式应为 居中（模板）（第二章 网络爬虫技术）"},
        {"a chapter title justified where the template centres is still reported", xupt,
         {{ch2, "<w:pPr><w:pStyle w:val=\"2\"/><w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr><w:t>第二章"}},
         "一级标题对齐方式应为 居中（模板）（第二章 网络爬虫技术）"},
        {"a section title in 小二", xupt,
         {{"w:name=\"_Toc30172\"/><w:r><w:t>1.</w:t>", "w:name=\"_Toc30172\"/><w:r><w:rPr><w:sz w:val=\"36\"/></w:rPr><w:t>1.</w:t>"}},
         "二级标题字号应为 四号（模板）（1.3本文章节安排）"},
        {"a body paragraph in another font", xupt,
         {{crawler, "<w:rFonts w:hint=\"eastAsia\" w:eastAsia=\"楷体\"/></w:rPr><w:t>传统的网络爬虫技术"}},
         "正文中文字体应为 宋体（模板）（传统的网络爬虫技术想要解决…）"},
        {"a body paragraph in another size", xupt,
         {{crawler, "<w:rFonts w:hint=\"eastAsia\"/><w:sz w:val=\"28\"/></w:rPr><w:t>传统的网络爬虫技术"}},
         "正文字号应为 小四（模板）（传统的网络爬虫技术想要解决…）"},
        {"a body paragraph in another line spacing", xupt,
         {{crawler_p + "<w:rPr>" + crawler,
           "<w:pPr><w:spacing w:line=\"400\" w:lineRule=\"exact\"/>" + crawler_p.substr(7) + "<w:rPr>" + crawler}},
         "正文行距应为 多倍 1.25（模板）（传统的网络爬虫技术想要解决…）"},
        {"chapter 2 on in a section of other margins", xupt,
         {{ch2, "<w:pPr><w:sectPr>" + margins + " w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:pPr></w:p><w:p>" + ch2},
          {margins, "<w:pgMar w:top=\"2000\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\""}},
         "页边距上边应为 2.5cm（模板要求），「第二章 网络爬虫技术」所在节当前约 3.53cm，不符。"},
        {"a table with vertical rules", szu,
         {{"<w:tblStyle w:val=\"af3\"/><w:tblW w:w=\"5000\" w:type=\"pct\"/>",
           "<w:tblStyle w:val=\"af3\"/><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders><w:insideV w:val=\"single\" "
           "w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/></w:tblBorders>"}},
         "共 1 个表格含左右边线或竖线（非标准三线表特征，表 9）；三线表应仅含顶线/底线/栏目线三条横线，无左右边线、无竖线。"},
        {"a chapter title not centred, against another school's template", fudan,
         {{"<w:pPr><w:pStyle w:val=\"1\"/></w:pPr><w:bookmarkStart w:id=\"29\"",
           "<w:pPr><w:pStyle w:val=\"1\"/><w:jc w:val=\"left\"/></w:pPr><w:bookmarkStart w:id=\"29\""}},
         "一级标题对齐方式应为 居中（模板）（任务定义与先导知识）"},
        {"a body paragraph in another size, against another school's template", fudan,
         {{alfred, "<w:rFonts w:hint=\"eastAsia\"/><w:sz w:val=\"28\"/></w:rPr><w:t>在已有的ALFRED"}},
         "正文字号应为 小四（模板）：共 2 处 （例如 「在已有的ALFRED数据集…」、「哈哈哈哈哈[6]」）",
         "正文字号应为 小四（模板）（哈哈哈哈哈[6]）"},
        {"a body paragraph indented one character", fudan,
         {{alfred_ind, "<w:ind w:firstLineChars=\"100\" w:firstLine=\"240\"/></w:pPr><w:r><w:rPr>" + alfred}},
         "正文首行缩进应为 2 字符：共 2 处 （例如 「在已有的ALFRED数据集…」、「本章节将会先介绍任务规划任…」）",
         "正文首行缩进应为 2 字符（本章节将会先介绍任务规划任…）"},
        // What is no fault gives no finding.
        {"a caption in a style with an outline level", xupt,
         {{"</w:styles>", "<w:style w:type=\"paragraph\" w:styleId=\"Subtitle\"><w:name w:val=\"Subtitle\"/><w:pPr>"
                          "<w:outlineLvl w:val=\"1\"/></w:pPr></w:style></w:styles>", "word/styles.xml"},
          {fig, "<w:pStyle w:val=\"Subtitle\"/>" + fig}},
         ""},
        {"a line of code", xupt,
         {{next_p, "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/><w:sz w:val=\"21\"/></w:rPr>"
                   "<w:t>response = requests.get(url)</w:t></w:r></w:p>" + next_p}},
         ""},
        {"a caption numbered by a field", xupt,
         {{next_p, "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr><w:t xml:space="
                   "\"preserve\">图 </w:t></w:r><w:fldSimple w:instr=\" SEQ 图 \\* ARABIC \"/><w:r><w:rPr><w:sz w:val=\"21\"/>"
                   "</w:rPr><w:t xml:space=\"preserve\"> 请求的流程</w:t></w:r></w:p>" + next_p}},
         ""},
        {"a one-line section title set flush left against a template that justifies it", xupt,
         {{"<w:pPr><w:pStyle w:val=\"3\"/></w:pPr><w:bookmarkStart w:id=\"15\"",
           "<w:pPr><w:pStyle w:val=\"3\"/><w:jc w:val=\"left\"/></w:pPr><w:bookmarkStart w:id=\"15\""}},
         ""},
        {"a one-line section title justified against a template that sets it flush left", fudan,
         {{"<w:pPr><w:pStyle w:val=\"2\"/></w:pPr><w:bookmarkStart w:id=\"16\"",
           "<w:pPr><w:pStyle w:val=\"2\"/><w:jc w:val=\"both\"/></w:pPr><w:bookmarkStart w:id=\"16\""}},
         ""},
    };
    std::map<std::string, std::vector<std::string>> own;
    std::map<std::string, Json> profiles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!profiles.count(c.pair.tpl)) profiles[c.pair.tpl] = format_profile::extract(test::corpus(c.pair.tpl));
        const Json& profile = profiles[c.pair.tpl];
        const std::string key = c.pair.thesis + "/" + c.pair.tpl;
        if (!own.count(key)) own[key] = messages(_diagnose(test::corpus(c.pair.thesis), profile).all_issues);
        test::TempDir dir;
        const std::vector<std::string> got = messages(_diagnose(planted(dir, c.pair.thesis, c.edits), profile).all_issues);
        EXPECT_EQ(missing_from(got, own[key]), c.finding.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.finding});
        EXPECT_EQ(missing_from(own[key], got), c.replaces.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.replaces});
    }
}

TEST(RealTheses, ACheckOpensTheThesisOnceAndReadsEachPartOnce) {
    VLM_NEEDS_CORPUS();
    test::TempDir tmp;
    const std::string profile = tmp.file("29.json");
    const auto made = test::run_bin("format-profile", {test::corpus("29-xupt-bachelor-template.docx"), "-o", profile});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string more;
    // The second thesis holds reviewers' comments and lists Word numbers.
    for (const char* name : {"30-xupt-bachelor-thesis-filled.docx", "18-szu-thesis-reviewed-12comments.docx"})
        for (const bool with_profile : {false, true}) {
            const std::string thesis = test::corpus(name);
            std::vector<std::string> argv = {"format_checker", thesis};
            if (with_profile) argv.insert(argv.end(), {"--profile", profile});
            zip::ReadCounts counts;
            std::ostringstream out;
            zip::count_reads(&counts);
            try {
                main(argv, out);
            } catch (...) {
                zip::count_reads(nullptr);
                throw;
            }
            zip::count_reads(nullptr);
            EXPECT_EQ(counts.opened[thesis], 1) << name;
            for (const auto& [part, times] : counts.read[thesis])
                if (times > 1) more += std::string(name) + (with_profile ? " --profile: " : ": ") + part + " ×" + std::to_string(times) + "\n";
        }
    EXPECT_EQ(more, "");
}
