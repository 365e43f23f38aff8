// What the "headings-fix" command hands a supervisor: a corrected copy that the check finds better
// than the thesis, and a change report and workbook that real programs open and read back.
#include "tests/headings_fix/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/office.hpp"
#include "vlm_app/core/docxutils/body_text.hpp"
#include "vlm_app/core/format_checker/diagnosis.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vlm::test {
namespace {

std::string p(const std::string& text, const std::string& rpr = "") {
    return "<w:p><w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r></w:p>";
}

// A thesis with the faults the fixer mends: half-width marks in Chinese text, body text in the
// wrong typeface and size, chapter and section titles without heading styles, an unformatted
// abstract and acknowledgement, Word's default margins.
std::string messy_thesis(const TempDir& dir) {
    const std::string kai = "<w:rFonts w:eastAsia=\"楷体\"/><w:sz w:val=\"21\"/>";
    const std::string body =
        p("摘要") + p("本文研究学位论文的格式问题,提出自动修正方法。", kai) + p("关键词：格式；修正") +
        p("第一章 绪论") + p("学位论文的格式检查费时费力,人工核对容易遗漏。", kai) + p("1.1 研究背景") +
        p("各校模板对字体,字号和行距都有明确要求;学生常常忽视。", kai) + p("1.2 研究内容") +
        p("本文实现格式检查与修正,并在真实论文上验证。", kai) + p("第二章 方法") +
        p("方法部分说明检查规则的来源,以及修正的步骤。", kai) + p("参考文献") + p("[1] 张三. 论文格式研究[J]. 学报, 2020.") +
        p("致谢") + p("感谢导师的悉心指导。", kai) +
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
        "w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";
    return make_docx(dir.file("论文.docx"), body,
                     {{"word/styles.xml", hfix::styles_part("<w:style w:type=\"paragraph\" w:styleId=\"Normal\">"
                                                            "<w:name w:val=\"Normal\"/></w:style>")}});
}

const char* const PROFILE = R"({"source": "模板.docx",
  "page": {"top": "1418", "bottom": "1418", "left": "1701", "right": "1701"},
  "spec": {"page": {"top_cm": 2.5, "bottom_cm": 2.5, "left_cm": 3.0, "right_cm": 3.0}},
  "levels": {
    "1": {"zh_font": "黑体", "sz": 32, "bold": true, "align": "center"},
    "2": {"zh_font": "黑体", "sz": 28, "bold": true},
    "body": {"zh_font": "宋体", "sz": 24, "indent_type": "first", "indent_chars": 2, "line_rule": "exact", "line_val": 20},
    "abstract_title": {"zh_font": "黑体", "sz": 32, "bold": true, "align": "center"},
    "abstract": {"zh_font": "宋体", "sz": 24, "indent_type": "first", "indent_chars": 2},
    "ack_title": {"zh_font": "黑体", "sz": 32, "align": "center"},
    "ack": {"zh_font": "宋体", "sz": 24}
  }})";

std::string write_profile(const TempDir& dir, const std::string& text) {
    const std::string path = dir.file("profile.json");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}

// The check's findings, one message per line.
std::vector<std::string> findings(const std::string& docx, const std::string& profile) {
    std::vector<std::string> args{docx, "--json"};
    if (!profile.empty()) args.insert(args.end(), {"--profile", profile});
    RunResult r = run_bin("format-checker", args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    const Json j = json::parse(r.out);
    for (const Json& issue : j.at("issues")) out.push_back(issue.at("msg").get<std::string>());
    return out;
}

// The items the check leaves to the user, as the fix lists them.
std::vector<std::string> manual_items_of_check(const std::string& docx, const std::string& profile) {
    RunResult r = run_bin("format-checker", {docx, "--json", "--profile", profile});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    const Json report = json::parse(r.out);
    for (const Json& issue : report.at("issues")) {
        const std::string msg = issue.at("msg").get<std::string>();
        if (std::any_of(format_checker::_manual_kw.begin(), format_checker::_manual_kw.end(),
                        [&](const std::string& kw) { return msg.find(kw) != std::string::npos; }))
            out.push_back("- **[" + issue.at("severity").get<std::string>() + "]** " + msg);
    }
    return out;
}

// The list under the fix's heading of manual items.
std::vector<std::string> manual_items_of_fix(const std::string& out) {
    std::vector<std::string> items;
    const std::size_t from = out.find("## 待手动处理");
    if (from == std::string::npos) return items;
    std::size_t at = out.find('\n', from);
    while (at != std::string::npos && at + 1 < out.size()) {
        const std::size_t end = out.find('\n', at + 1);
        const std::string line = out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        if (line.rfind("## ", 0) == 0) break;
        if (line.rfind("- **[", 0) == 0) items.push_back(line);
        at = end;
    }
    return items;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += "  " + x + "\n";
    return s;
}

TEST(FixCommandOutputs, CorrectedCopyHasFewerFindings) {
    TempDir dir;
    const std::string src = messy_thesis(dir);
    const std::string prof = write_profile(dir, PROFILE);
    RunResult r = run_bin("headings-fix", {src, dir.file("out.docx"), "--profile", prof});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto before = findings(src, prof), after = findings(dir.file("out.docx"), prof);
    EXPECT_LT(after.size(), before.size()) << "before:\n" << joined(before) << "after:\n" << joined(after);
    // The corrected copy raises no kind of finding the thesis did not already have (a finding's
    // kind is its text up to the first count or measure).
    auto kind_of = [](const std::string& f) { return f.substr(0, f.find_first_of("0123456789")); };
    for (const std::string& f : after)
        EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const std::string& b) { return kind_of(b) == kind_of(f); }))
            << f << "\nbefore:\n" << joined(before);
}

TEST(FixCommandOutputsCorpus, CorrectedThesisHasFewerFindings) {
    VLM_NEEDS_CORPUS();
    // A thesis written on its school's template, fixed and checked against that template.
    TempDir dir;
    const std::string prof = dir.file("profile.json");
    RunResult pr = run_bin("format-profile", {corpus("29-xupt-bachelor-template.docx"), "-o", prof});
    ASSERT_EQ(pr.status, 0) << pr.err;
    const std::string src = corpus("30-xupt-bachelor-thesis-filled.docx");
    RunResult r = run_bin("headings-fix", {src, dir.file("out.docx"), "--profile", prof});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto before = findings(src, prof), after = findings(dir.file("out.docx"), prof);
    EXPECT_LT(after.size(), before.size()) << "before:\n" << joined(before) << "after:\n" << joined(after);
    // The items the fix leaves to the user are those the check finds in the corrected copy (a
    // table drawing vertical rules among them, judged with the copy's table styles).
    const std::vector<std::string> manual = manual_items_of_fix(r.out);
    EXPECT_FALSE(manual.empty());
    EXPECT_EQ(manual, manual_items_of_check(dir.file("out.docx"), prof));
}

// The Markdown change list's table rows, as printed.
std::vector<std::string> change_rows(const std::string& md) {
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (at < md.size()) {
        std::size_t end = md.find('\n', at);
        if (end == std::string::npos) end = md.size();
        const std::string line = md.substr(at, end - at);
        if (line.size() > 2 && line.compare(0, 2, "| ") == 0 && line[2] >= '0' && line[2] <= '9') rows.push_back(line);
        at = end + 1;
    }
    return rows;
}

// A line of a text export as a reader compares it: full-width marks as their half-width forms and
// every stretch of white space (a list label's tab, a space) as one blank.
std::string comparable(const std::string& line) {
    static const std::vector<std::pair<std::string, std::string>> WIDTH = {
        {"，", ","}, {"；", ";"}, {"：", ":"}, {"？", "?"}, {"！", "!"}, {"（", "("}, {"）", ")"}, {"\u3000", " "}};
    std::string s = line;
    for (const auto& [full, half] : WIDTH) s = text::replace_all(s, full, half);
    std::string out;
    for (char c : s) {
        const bool ws = c == ' ' || c == '\t' || c == '\r';
        if (ws && (out.empty() || out.back() == ' ')) continue;
        out += ws ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::vector<std::string> text_lines(const std::string& path) {
    std::vector<std::string> out;
    std::string all = read_file(path);
    if (all.rfind("\xEF\xBB\xBF", 0) == 0) all.erase(0, 3);
    std::size_t at = 0;
    while (at <= all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        std::string l = comparable(all.substr(at, end - at));
        if (!l.empty()) out.push_back(std::move(l));
        at = end + 1;
    }
    return out;
}

// The chapters of a corrected copy whose body paragraphs show more than one line spacing, each
// with the spacings and a sample paragraph of each. Body paragraphs: those with text of their own
// from the first chapter to the reference heading, outside tables, text boxes and contents, in no
// heading, title, caption, contents or code style, no typed 图/表 caption, no program code, no
// equation on a line of its own with its number, and without the fixer's notice (a suspected caption left for the user to judge). Chapters start at
// level-1 headings.
std::vector<std::string> chapters_with_two_spacings(const std::string& docx) {
    using docxutils::w;
    zip::Archive z(docx);
    auto doc = xml::parse(z.read(std::string("word/document.xml")).value_or(""));
    const docxutils::StyleMap styles = docxutils::load_styles(docx);
    const docxutils::DocDefaults defaults = docxutils::load_doc_defaults(docx);
    std::set<std::string> notices;
    if (auto part = z.read(std::string("word/comments.xml"))) {
        const auto comments = xml::parse(*part);
        for (const xml::Element* c : comments->findall(w("comment")))
            if (text::ends_with(c->get_or(w("author"), ""), "·提示")) notices.insert(c->get_or(w("id"), ""));
    }
    const docxutils::ParagraphRecords recs = docxutils::paragraphs(*doc, &styles);
    std::vector<const xml::Element*> els;
    for (const xml::Element* e : doc->iter(w("p"))) els.push_back(e);
    static const re::Regex caption(R"(^(续?表|图|Fig|Table|Figure)\s*\d)");
    static const re::Regex not_body_style(R"(heading|标题|title|caption|题注|toc|目录|code|代码)", re::IGNORECASE);
    std::map<std::string, std::map<std::string, std::string>> spacings;  // chapter -> spacing -> sample
    std::vector<std::string> order;
    std::string chapter = "(before the first heading)";
    const auto first = docxutils::first_chapter(recs, &styles);
    for (std::size_t i = first.value_or(recs.size()); i < recs.size(); ++i) {
        const docxutils::ParagraphRecord& rec = recs[i];
        const std::string t = text::strip(rec.text);
        if (rec.in_table || rec.in_textbox || rec.in_toc) continue;
        if (docxutils::is_reference_heading(t)) break;
        if (docxutils::heading_style_level(rec.style, &styles) == 1) {
            chapter = t;
            continue;
        }
        const docxutils::StyleRecord* st = rec.style ? styles.get(rec.style) : nullptr;
        const std::string style_name = st && st->name ? *st->name : rec.style.value_or("");
        if (not_body_style.found(style_name) || not_body_style.found(rec.style.value_or(""))) continue;
        const xml::Element& p = *els[i];
        const std::string own = headings_fix::detail::own_text(p);
        if (own.empty() || caption.match(own) || docxutils::is_code_paragraph(p, &styles)) continue;
        if (docxutils::is_equation_number(text::strip(own)) && docxutils::holds_equation(p)) continue;
        bool notice = false;
        for (const xml::Element* m : p.findall(w("commentRangeStart"))) notice = notice || notices.count(m->get_or(w("id"), ""));
        if (notice) continue;
        const docxutils::ParaProps ppr = docxutils::effective_ppr(rec, styles, defaults);
        const std::string key =
            docxutils::val(ppr.line).value_or("240") + " " + docxutils::val(ppr.lineRule).value_or("auto");
        if (!spacings.count(chapter)) order.push_back(chapter);
        spacings[chapter].emplace(key, text::left(own, 30));
    }
    std::vector<std::string> out;
    for (const std::string& c : order) {
        if (spacings[c].size() < 2) continue;
        std::string line = c + ":";
        for (const auto& [key, sample] : spacings[c]) line += " [" + key + "] " + sample;
        out.push_back(line);
    }
    return out;
}

// Real theses fixed without a template and with two schools' profiles: LibreOffice reads the same
// text from the copy as from the thesis (heading numbers and list labels included), every style the
// copy names is defined in it, and the body of each chapter shows one line spacing.
TEST(FixCommandOutputsCorpus, CorrectedCopiesReadAsTheThesesDo) {
    VLM_NEEDS_CORPUS();
    TempDir dir;
    std::vector<std::pair<std::string, std::vector<std::string>>> profiles = {{"none", {}}};
    for (const char* tpl : {"23-dlnu-master-template-2023.docx", "29-xupt-bachelor-template.docx"}) {
        const std::string prof = dir.file(std::string(tpl) + ".json");
        RunResult pr = run_bin("format-profile", {corpus(tpl), "-o", prof});
        ASSERT_EQ(pr.status, 0) << pr.err;
        profiles.push_back({tpl, {"--profile", prof}});
    }
    std::vector<std::string> inputs, names;
    std::vector<std::size_t> original_of;
    for (const char* thesis : {"18-szu-thesis-reviewed-12comments.docx", "21-fudan-bachelor-thesis-2023.docx",
                               "30-xupt-bachelor-thesis-filled.docx"}) {
        const std::size_t orig = inputs.size();
        inputs.push_back(corpus(thesis));
        names.push_back(thesis);
        original_of.push_back(orig);
        for (const auto& [pname, popt] : profiles) {
            const std::string out = dir.file(std::to_string(inputs.size()) + ".docx");
            std::vector<std::string> args = {corpus(thesis), out};
            args.insert(args.end(), popt.begin(), popt.end());
            RunResult r = run_bin("headings-fix", args);
            ASSERT_EQ(r.status, 0) << thesis << " " << pname << "\n" << r.err;
            inputs.push_back(out);
            names.push_back(std::string(thesis) + " / " + pname);
            original_of.push_back(orig);

            zip::Archive z(out);
            auto doc = xml::parse(z.read(std::string("word/document.xml")).value_or(""));
            auto st = xml::parse(z.read(std::string("word/styles.xml")).value_or(""));
            std::set<std::string> defined;
            for (const xml::Element* e : st->findall(docxutils::w("style"))) defined.insert(e->get_or(docxutils::w("styleId"), ""));
            for (const char* tag : {"pStyle", "rStyle"})
                for (const xml::Element* e : doc->iter(docxutils::w(tag)))
                    EXPECT_TRUE(defined.count(e->get_or(docxutils::w("val"), ""))) << names.back() << ": " << e->get_or(docxutils::w("val"), "");
            // One chapter, one line spacing, whichever paragraphs the passes reached.
            EXPECT_EQ(chapters_with_two_spacings(out), std::vector<std::string>{}) << names.back();
        }
    }
    if (office_skipped()) GTEST_SKIP() << "LibreOffice not available or VLM_SKIP_OFFICE set";
    std::filesystem::create_directory(dir.file("txt"));
    const auto txt = convert_all_with_office(inputs, "txt:Text", dir.file("txt"));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (original_of[i] == i) continue;
        ASSERT_TRUE(txt[i] && txt[original_of[i]]) << names[i];
        const auto want = text_lines(*txt[original_of[i]]), got = text_lines(*txt[i]);
        std::size_t k = 0;
        while (k < want.size() && k < got.size() && want[k] == got[k]) ++k;
        EXPECT_EQ(got.size(), want.size()) << names[i];
        if (k < want.size() || k < got.size())
            ADD_FAILURE() << names[i] << ": first difference at line " << k << "\nthesis: "
                          << (k < want.size() ? want[k] : "(end)") << "\ncopy:   " << (k < got.size() ? got[k] : "(end)");
    }
}

TEST(FixCommandOutputs, ReportsOpenInOfficeAndTheWorkbookReadsBack) {
    TempDir dir;
    const std::string src = messy_thesis(dir);
    const std::string prof = write_profile(dir, PROFILE);
    const std::string out = dir.file("论文_已修正.docx"), report = dir.file("论文_已修正_修改报告.docx"),
                      book = dir.file("论文_已修正_修改明细.xlsx");
    RunResult r = run_bin("headings-fix", {src, out, "--profile", prof, "--report", report, "--xlsx", book});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = change_rows(r.out);
    ASSERT_GT(rows.size(), 10u) << r.out;

    // The workbook read by an independent reader: its title, its header and, in order, the rows
    // of the change list followed by the rows left to the user.
    static const char* script =
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "for row in ws.iter_rows(values_only=True):\n"
        "    cells = ['' if v is None else str(v) for v in row]\n"
        "    if not any(cells): continue\n"
        "    print('| ' + ' | '.join(cells) + ' |' if len(cells) == 6 and cells[0].isdigit() else cells[0])\n";
    RunResult py = run_bin("/usr/bin/python3", {"-c", script, book});
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out.rfind("论文格式修改明细（标题与正文）\n", 0), 0u) << py.out;
    std::size_t at = 0;
    for (const std::string& row : rows) {
        const std::size_t found = py.out.find(row + "\n", at);
        ASSERT_NE(found, std::string::npos) << row << "\n" << py.out;
        at = found + row.size();
    }
    for (const char* want : {"| 页边距 | 2.54cm | 2.50cm | 上边距 | 高 |", "| 结构页正文 | ", "| 结构页标题 | ",
                             "| 标点修正 | 半角标点 | "})
        EXPECT_NE(py.out.find(want), std::string::npos) << want << "\n" << py.out;

    if (office_skipped()) GTEST_SKIP() << "LibreOffice not available or VLM_SKIP_OFFICE set";
    // The corrected copy and the change report as text, the workbook as comma-separated cells.
    const std::string conv = dir.file("conv");
    std::filesystem::create_directory(conv);
    const auto texts = convert_all_with_office({out, report}, "txt:Text", conv);
    const auto& copy_txt = texts[0];
    ASSERT_TRUE(copy_txt) << "LibreOffice could not open the corrected copy";
    EXPECT_NE(read_file(*copy_txt).find("学位论文的格式检查费时费力，人工核对容易遗漏。"), std::string::npos);
    const auto& report_txt = texts[1];
    ASSERT_TRUE(report_txt) << "LibreOffice could not open the change report";
    const std::string rt = read_file(*report_txt);
    for (const char* want : {"论文格式修改明细（标题与正文）", "页边距", "2.50cm", "结构页正文", "感谢导师的悉心指导。"})
        EXPECT_NE(rt.find(want), std::string::npos) << want << "\n" << rt;
    if (!have_office_calc()) GTEST_SKIP() << "LibreOffice Calc is not installed";
    auto csv = convert_with_office(book, "csv:Text - txt - csv (StarCalc):44,34,76,1", conv);
    ASSERT_TRUE(csv) << "LibreOffice could not open the workbook";
    std::string cells;
    for (char c : read_file(*csv))
        if (c != '"') cells.push_back(c);
    for (const char* want : {"序号,类型,修改前,修改后,内容摘要,置信度", "页边距,2.54cm,2.50cm,上边距,高", "感谢导师的悉心指导。"})
        EXPECT_NE(cells.find(want), std::string::npos) << want << "\n" << cells;
}

}  // namespace
}  // namespace vlm::test
