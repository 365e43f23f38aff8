// The Markdown report and the "format-check" command, run as the built program.
#include "tests/format_check/fc_fixture.hpp"
#include "tests/support/command_line.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace vlm;
using namespace vlm::format_check;
using namespace vlm::test;
using namespace vlm::test::fchk;

namespace {

// Compared with the whole of standard error, so it includes the final line break.
const std::string USAGE = "用法: format-check 客户论文.docx profile.json [-o 报告.md]\n";
// The report as rendered, without a line break at its end: the command adds one on standard
// output, and the report file holds exactly this text. It names clean.docx, so a test that
// compares against it must give its thesis that file name.
const std::string CLEAN_REPORT =
    "# 格式诊断报告（对照学校模板）\n\n论文：clean.docx\n\n✅ 未发现明显格式规范问题。";

// Returns the path so that a file can be written right inside a list of arguments.
std::string write_text(const std::string& path, const std::string& content) {
    fileio::write_output(path, content);
    return path;
}

}  // namespace

TEST(Render, NoFindings) {
    Issues none;
    EXPECT_EQ(_render(none, "/some/folder/clean.docx"), CLEAN_REPORT);
    EXPECT_EQ(_render(none, "clean.docx"), CLEAN_REPORT);
}

TEST(Render, SortedBySeverityStably) {
    // The ranks are 高, 中, 低 and then any other word. The two 高 records, m2 and m5, must keep their
    // order, and each record shows its severity as given, "info" included.
    Issues issues = {{"低", "参考文献", "m1", "f1"},
                     {"高", "标题层级", "m2", "f2"},
                     {"info", "其他", "m3", "f3"},
                     {"中", "表格", "m4", "f4"},
                     {"高", "标题层级", "m5", "f5"}};
    const std::string want =
        "# 格式诊断报告（对照学校模板）\n\n论文：t.docx\n\n共 5 项问题：\n\n"
        "**1. [高] 标题层级** — m2\n   → 修正：f2\n\n"
        "**2. [高] 标题层级** — m5\n   → 修正：f5\n\n"
        "**3. [中] 表格** — m4\n   → 修正：f4\n\n"
        "**4. [低] 参考文献** — m1\n   → 修正：f1\n\n"
        "**5. [info] 其他** — m3\n   → 修正：f3\n";
    EXPECT_EQ(_render(issues, "a/b/t.docx"), want);
    // The caller's list is left in report order.
    EXPECT_EQ(issues[1].msg, "m5");
    EXPECT_EQ(issues[4].sev, "info");

    // Long lists too keep the order of making within a severity.
    const std::vector<std::string> sevs = {"低", "中", "高", "x"};
    Issues many;
    // The index times 7 modulo 4 runs 0, 3, 2, 1, so the severities repeat as 低, x, 高, 中, fifteen
    // of each, and every one has to move. The message holds the index, which lets the loop below
    // check the order within a severity. Sixty records matter because common std::sort
    // implementations handle short ranges by insertion and look stable there.
    for (int i = 0; i < 60; ++i) many.push_back({sevs[(i * 7) % 4], "c", std::to_string(i), "f"});
    _render(many, "t.docx");
    for (std::size_t i = 1; i < many.size(); ++i) {
        if (many[i].sev == many[i - 1].sev) {
            EXPECT_LT(std::stoi(many[i - 1].msg), std::stoi(many[i].msg)) << i;
        }
    }
    EXPECT_EQ(many.front().sev, "高");
    EXPECT_EQ(many.back().sev, "x");
}

// The thesis and the profile are the first and second path wherever "-o" stands; its value is
// the element after it and its first occurrence decides.
TEST(Command, ArgumentVectorsParsed) {
    const std::string p = "format-check", t = "t.docx", j = "p.json";
    using A = CheckArgs;
    using P = Parsed<A>;
    const std::string missing = "选项 -o 缺少取值。";
    // An empty P means neither arguments nor a message, the case in which the command prints its
    // usage. An empty text after -o is kept apart from no -o at all. The element after -o is taken
    // as it stands, even if it is "-o" itself. A trailing -o without a value is refused although
    // an earlier one has already named the report.
    const std::vector<std::pair<std::vector<std::string>, P>> cases = {
        {{}, {}},
        {{p}, {}},
        {{p, t}, {}},
        {{p, t, j}, {A{t, j, std::nullopt}}},
        {{p, t, j, "extra"}, {std::nullopt, "多余的参数：extra（输出文件请用 -o 指定）"}},
        {{p, t, j, "-o", "r.md"}, {A{t, j, "r.md"}}},
        {{p, "-o", "r.md", t, j}, {A{t, j, "r.md"}}},
        {{p, t, "-o", "r.md", j}, {A{t, j, "r.md"}}},
        {{p, t, j, "-o", ""}, {A{t, j, ""}}},
        {{p, t, j, "-o"}, {std::nullopt, missing}},
        {{p, t, "-o"}, {std::nullopt, missing}},
        {{p, t, "-o", "r.md"}, {}},
        {{p, t, j, "-o", "a.md", "-o", "b.md"}, {A{t, j, "a.md"}}},
        {{p, t, j, "-o", "a.md", "-o"}, {std::nullopt, missing}},
        {{p, t, j, "-o", "-o"}, {A{t, j, "-o"}}},
        {{p, t, j, "-O", "r.md"}, {std::nullopt, "未知选项：-O（可用的选项：-o）"}},
    };
    for (const auto& [argv, want] : cases) {
        SCOPED_TRACE(::testing::PrintToString(argv));
        EXPECT_EQ(parsed(&parse_args, argv), want);
    }
}

TEST(Command, UsageErrors) {
    TempDir dir;
    const std::string thesis = make_docx(dir.file("clean.docx"), para("正文"));
    const std::string prof = write_text(dir.file("p.json"), "{}");
    const std::vector<std::vector<std::string>> cases = {{}, {thesis}, {thesis, prof, "-o"}};
    // These arguments leave out the command's name, which run_bin gets separately. The case with
    // three elements is the one ending in -o, and its specific message replaces the usage text.
    for (const auto& args : cases) {
        auto r = run_bin("format-check", args);
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, args.size() == 3 ? "选项 -o 缺少取值。\n" : USAGE);
    }
    // In process the usage exit is an exit request, the usage text on standard error.
    std::ostringstream out;
    ::testing::internal::CaptureStderr();
    // main throws instead of ending the process, so the test can go on and read what was captured.
    // The vector does start with the command's name here.
    EXPECT_THROW(format_check::main({"format-check", thesis}, out), ExitRequest);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), USAGE);
    EXPECT_EQ(out.str(), "");
}

TEST(Command, PrintsAndWritesReport) {
    TempDir dir;
    const std::string thesis = make_docx(dir.file("clean.docx"), para("这是正文。"));
    const std::string prof = write_text(dir.file("p.json"), R"({"headings": {}, "page": {}, "tables": {}})");

    auto r = run_bin("format-check", {thesis, prof});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, CLEAN_REPORT + "\n");

    const std::string report = dir.file("报告.md");
    r = run_bin("format-check", {thesis, "-o", report, prof});
    EXPECT_EQ(r.status, 0) << r.err;
    // Standard output carries the report, an empty line and the note with the path, while the file
    // gets the report alone.
    EXPECT_EQ(r.out, CLEAN_REPORT + "\n\n已写出报告 -> " + report + "\n");
    EXPECT_EQ(read_file(report), CLEAN_REPORT);

    // An empty path after -o writes nothing.
    r = run_bin("format-check", {thesis, prof, "-o", ""});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, CLEAN_REPORT + "\n");
}

TEST(Command, FindingsOnFixture) {
    TempDir dir;
    // Entry [1] is complete. Entry [3] leaves a gap at [2] and has neither year nor type mark, so
    // the list gives three records: the gap is 中 and sorts before the two that are 低.
    const std::string body = para("一、研究背景") + para("第一章 绪论", "Heading1", rpr("30", "宋体")) +
                             table({{"insideV", "single"}}) + para("参考文献") + para("[1] 甲. 乙[J]. 2020.") +
                             para("[3] 丙. 丁.") + page_margins("w:top=\"1000\"");
    std::filesystem::create_directories(dir.file("sub"));
    const std::string thesis = make_docx(dir.file("sub/论文.docx"), body);
    const std::string prof = write_text(dir.file("p.json"), R"({
        "headings": {"1": {"size": "32", "font": "黑体"}}, "body": null,
        "page": {"top": "1440"}, "tables": {"threeLine": true}})");
    auto r = run_bin("format-check", {thesis, prof});
    EXPECT_EQ(r.status, 0) << r.err;
    // The output ends in two line breaks because a report with findings already ends in one and
    // the command adds another. Of the path sub/论文.docx the report shows the file name alone.
    EXPECT_EQ(r.out,
              "# 格式诊断报告（对照学校模板）\n\n论文：论文.docx\n\n共 7 项问题：\n\n"
              "**1. [高] 标题层级** — 疑似一级标题未套标题样式：「一、研究背景」（置信度 85%）\n"
              "   → 修正：headings-fix 自动套 Heading1 样式，使 Word 可一键生成目录\n\n"
              "**2. [中] 标题样式** — 一级标题「第一章 绪论」与模板不符：字号 30≠模板 32；中文字体 宋体≠模板 黑体\n"
              "   → 修正：按模板标题样式修正字体/字号\n\n"
              "**3. [中] 页边距** — 页边距 top: 实际 1000 ≠ 模板 1440\n   → 修正：按模板页边距调整\n\n"
              "**4. [中] 表格** — 表 1 含竖线/左右边线，非标准三线表\n"
              "   → 修正：按三线表规范（仅顶/底/栏目线，无竖线）重设边框\n\n"
              "**5. [中] 参考文献** — 参考文献编号不连续，缺 [2]\n   → 修正：ref-reformat 重排并补连续编号\n\n"
              "**6. [低] 参考文献** — 条目缺出版年：「[3] 丙. 丁.」\n   → 修正：ref-reformat 补全并规范\n\n"
              "**7. [低] 参考文献** — 条目缺文献类型标记 [J]/[M] 等：「[3] 丙. 丁.」\n"
              "   → 修正：ref-reformat 按 GB/T 7714 标注类型\n\n");
}

TEST(Command, ErrorsEndWithStatusOne) {
    TempDir dir;
    const std::string thesis = make_docx(dir.file("clean.docx"), para("正文"));
    const std::string prof = write_text(dir.file("p.json"), "{}");
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // The profile with 300000 nested brackets is there because a parser that recurses once per
    // level could exhaust the stack; it must end with an ordinary message and status 1. Where -o
    // names an input, the command has to refuse before it writes anything.
    const std::vector<Case> cases = {
        {"profile missing", {thesis, dir.file("none.json")}},
        {"profile not JSON", {thesis, write_text(dir.file("bad.json"), "{\"headings\": ")}},
        {"profile a list", {thesis, write_text(dir.file("list.json"), "[1, 2]")}},
        {"profile a text", {thesis, write_text(dir.file("text.json"), "\"x\"")}},
        {"profile null", {thesis, write_text(dir.file("null.json"), "null")}},
        {"profile shape", {thesis, write_text(dir.file("page.json"), "{\"page\": null}")}},
        {"profile nested deeply",
         {thesis, write_text(dir.file("deep.json"), "{\"page\": {\"top\": " + std::string(300000, '[') +
                                                        std::string(300000, ']') + "}, \"x\": 1}")}},
        {"thesis missing", {dir.file("none.docx"), prof}},
        {"thesis not a package", {prof, prof}},
        {"report names the thesis", {thesis, prof, "-o", thesis}},
        {"report names the profile", {thesis, prof, "-o", prof}},
        // -o before the paths still names the report.
        {"-o first naming the profile", {"-o", prof, thesis, prof}},
        {"report folder missing", {thesis, prof, "-o", dir.file("no/such/r.md")}},
    };
    // Taken before the runs, to show afterwards that the cases naming the thesis or the profile as
    // the report left both files byte for byte as they were.
    const std::string thesis_bytes = read_file(thesis), prof_bytes = read_file(prof);
    for (const auto& c : cases) {
        auto r = run_bin("format-check", c.args);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_FALSE(r.err.empty()) << c.name;
        // The first line break must be the last character, so the message is exactly one line. For
        // an empty text size() - 1 wraps round to npos and this comparison would hold, hence the
        // check for emptiness before it.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": " << r.err;
        if (std::string(c.name) == "report folder missing")
            EXPECT_EQ(r.out, CLEAN_REPORT + "\n");  // printed before the write failed
        else
            EXPECT_EQ(r.out, "") << c.name;
    }
    EXPECT_EQ(read_file(thesis), thesis_bytes);
    EXPECT_EQ(read_file(prof), prof_bytes);
}

TEST(Command, CorpusRunsThrough) {
    VLM_NEEDS_CORPUS();
    TempDir dir;
    const std::string prof = write_text(dir.file("p.json"), R"({
        "headings": {"1": {"size": "32", "font": "黑体"}, "2": {"size": "28", "font": "黑体"}, "3": {"size": 24}},
        "body": {"size": "24", "font": "宋体"},
        "page": {"top": "1440", "bottom": "1440", "left": "1800", "right": "1800"},
        "tables": {"threeLine": true}})");
    // Old binary .doc files must be refused with one line and no output; the rest must run
    // through. Findings differ from thesis to thesis, so the fixed head and the closing note are
    // what is compared.
    for (const auto& f : corpus_files()) {
        auto r = run_bin("format-check", {f, prof, "-o", dir.file("r.md")});
        if (f.ends_with(".doc")) {
            EXPECT_EQ(r.status, 1) << f;
            EXPECT_EQ(r.out, "") << f;
            EXPECT_FALSE(r.err.empty()) << f;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << f << ": " << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << f << ": " << r.err;
            EXPECT_TRUE(r.out.starts_with("# 格式诊断报告（对照学校模板）\n\n论文：" + fileio::basename(f) + "\n\n")) << f;
            EXPECT_TRUE(r.out.ends_with("\n\n已写出报告 -> " + dir.file("r.md") + "\n")) << f;
        }
    }
}

TEST(Command, TemplatesAgainstTheirOwnProfile) {
    VLM_NEEDS_CORPUS();
    // What a template's own headings, body, margins and tables show is what its profile asks, so
    // the template itself gives none of the findings it drives (cover forms are no tables).
    for (const auto& f : corpus_files()) {
        if (!f.ends_with(".docx") || f.find("template") == std::string::npos) continue;
        SCOPED_TRACE(f);
        std::vector<std::string> driven;
        // These four categories are the ones measured against the profile. Unstyled headings and
        // reference entries are reported whatever it says, so a template may well have those.
        // Messages are collected so that a failure prints them.
        for (const auto& i : check(f, format_profile::extract(f)))
            if (i.cat == "标题样式" || i.cat == "正文" || i.cat == "页边距" || i.cat == "表格") driven.push_back(i.msg);
        EXPECT_EQ(driven, std::vector<std::string>{});
    }
}
