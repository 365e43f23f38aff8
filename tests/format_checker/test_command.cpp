// The check command: arguments, the Markdown check report line by line, the JSON summary, the
// profile file, where the output goes, and the executable on hostile and real documents.
#include "tests/format_checker/general_fixture.hpp"
#include "tests/support/command_line.hpp"
#include "tests/support/targets.hpp"
#include "vlm_app/core/format_checker/check_report.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace vlm;
using namespace vlm::format_checker;
using namespace vlm::test::fc;

namespace {

// Drives the check command at two levels: in-process through run(), which turns output, exit
// request, error text and standard error into an Outcome, and as the built executable through
// test::run_bin. Other tests call the parser, the profile reader, the report renderer and the JSON
// summary directly, feeding the last two a Diagnosis built by hand or by _diagnose. The constants
// at the top hold the expected report wording, which is compared byte for byte, so a changed
// character in the command's text needs the same change here. Each test that touches files works
// in its own temporary directory.
const std::string kUsage =
    "\n"
    "文档格式自动校验脚本（纯标准库，零第三方依赖，复用 docxutils 单一真源）\n"
    "\n"
    "用法：\n"
    "  format-checker 论文.docx\n"
    "  format-checker 论文.docx --json        # 输出 JSON，便于平台展示/计费\n"
    "  format-checker 论文.docx -o report.md  # 报告写文件\n"
    "\n"
    "【通用规范体检】——不依赖学校模板，按学术通用红线检查。\n"
    "  注意：通用检查只能覆盖\"各校普遍要求\"的规则（全角标点、标题层级、目录能力、\n"
    "  三线表、文献格式、字体/字号/缩进/页边距的明显异常）。学校特有的精确数值\n"
    "  （如上边距必须 2.5cm、正文必须宋体小四、行距固定 20 磅、指定标题字号）\n"
    "  需【上传模板】做\"模板驱动诊断\"才能逐项核对。无模板时本报告对\"学校特有\n"
    "  规则\"存在漏报可能，建议补传模板复检。\n"
    "\n"
    "检查维度（10 项）：\n"
    "  1. 章节标题层级与编号连续性（第N章 / 1.1 / 1.1.1 缺章、跳号）\n"
    "  2. 标题样式与\"一键出目录\"能力（内置 Heading vs 自定义样式）\n"
    "  3. 三线表规范（仅 顶/底/栏目 三条横线）\n"
    "  4. 中文字体分布（正文段落 ≥2 种即疑似随意混用）\n"
    "  5. 字号分布（正文段落应统一一种字号，与标题明显分层）\n"
    "  6. 首行缩进（中文正文通常 2 字符 = firstLineChars 200）\n"
    "  7. 页边距（上下/左右对称）\n"
    "  8. 中文半角标点（排除参考文献区，降低误报）\n"
    "  9. 参考文献 [n] 连续性 + GB/T 7714 出版年\n"
    " 10. 图/表题编号与表格数匹配\n"
    "\n";

// Carries no line feed at its end; the expected reports add the blank line after it themselves. It
// stands where no profile is given and also where the profile file holds {}.
const std::string kGeneralBanner =
    "> ⚠️ 本报告为【通用规范体检】——未提供学校/单位格式模板，仅按学术通用红线检查。\n"
    "> 学校特有的**精确数值**（如上边距必须 2.5cm、正文必须宋体小四、行距固定 20 磅、指定标题字号）\n"
    "> 需【上传模板】做\"模板驱动诊断\"才能逐项核对，否则可能漏报。建议补传模板复检。";
// Closing note expected when at least one finding is in the manual list. When both lists have
// entries it comes before kAutoNote.
const std::string kManualNote =
    "> 💡 （二）\"需手动处理\"项为表格三线化、结构页（封面/声明/目录/附录）等本工具暂不自动修正的类别，可对照学校模板手动调整。";
// Closing note expected when at least one finding is in the auto-fixable list. As the report's
// last line it has no line feed in a file; standard output adds one.
const std::string kAutoNote =
    "> ℹ️ （一）\"可自动修正\"项（标题样式、正文格式、题注、半角标点、页边距、参考文献重排）已在一键修正中处理；若仍列出，说明本次未覆盖，可再次修正或反馈。";
// Expected only when there are no findings at all. Structural hints do not count: the clean thesis
// below still lists six of them and ends with this note.
const std::string kCleanNote = "> ✨ 格式已达标，无需修正。";

// The result of one in-process run. Fields keep their defaults unless the matching event happened,
// so a test can assert both what occurred and what did not.
struct Outcome {
    std::string out;
    // Stays -1 too when a vlm::Error ended the run, so a normal return is told from a failure by
    // error being empty, not by this field alone.
    int exit_status = -1;  // -1: returned normally
    std::string error;     // what() of a vlm::Error
    std::string err;       // standard error
};

// Calls the command's main inside the test process, with the program name put in front of args as
// element 0. Pass only what a user would type after the command name.
Outcome run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"format-checker"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::ostringstream out;
    Outcome r;
    ::testing::internal::CaptureStderr();
    // An ExitRequest supplies only a status and an Error only a message, so the two ways of ending
    // land in different fields and a test can tell a usage exit from a refused input.
    try {
        format_checker::main(argv, out);
    } catch (const ExitRequest& e) {
        r.exit_status = e.status;
    } catch (const Error& e) {
        r.error = e.what();
    }
    r.err = ::testing::internal::GetCapturedStderr();
    // Read after the try block, so text printed before an exception is kept. That is what gives
    // the checks for an empty out on failing runs their meaning.
    r.out = out.str();
    return r;
}

// Returns void because ASSERT_TRUE needs that. A failed open leaves this helper only; the calling
// test goes on. Binary mode keeps the bytes exactly as given, which the malformed UTF-8 profile
// and the byte comparisons depend on.
void write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Splits on the line feed alone, and empty lines stay as elements; section() relies on them to
// find where a block ends.
std::vector<std::string> lines(const std::string& s) { return text::split(s, "\n"); }

// The lines of the report between a heading and the next empty line after the one under it.
std::vector<std::string> section(const std::string& report, const std::string& heading) {
    // The heading must match a whole line. With the heading at index 5, index 6 is its empty line,
    // and collecting starts at 7 and stops at the next empty line. An absent heading and a block
    // without lines both give an empty vector, so callers that need content assert it separately.
    // A heading that is found must have a line after it.
    const auto ls = lines(report);
    std::vector<std::string> out;
    auto it = std::find(ls.begin(), ls.end(), heading);
    if (it == ls.end()) return out;
    for (it += 2; it != ls.end() && !it->empty(); ++it) out.push_back(*it);
    return out;
}

// Rebuilds a finding as the report prints it. A severity without an icon leaves two spaces after
// the dash, as in "-  **[提示]** ...".
std::string issue_line(const Issue& i) {
    return "- " + std::string(sev_icon(i.severity)) + " **[" + i.severity + "]** " + i.msg;
}

// Both headings are looked up by section() as complete lines, so the bracketed remarks are part of
// the key and must match to the last character.
const std::string kManualHeading = "### （二）需手动处理（本工具暂不自动修正，建议对照模板）";
const std::string kAutoHeading = "### （一）本工具可自动修正（一键修正会处理；仅做检查时尚未改动，请先执行一键修正）";

// The six structural findings of a document without cover, abstract, declaration, heading
// styles, acknowledgement and appendix, as report lines.
const std::string kEmptyStructural =
    "- ℹ️ **[info]** 未在论文开头（声明、摘要、目录之前）检测到典型封面关键词（毕业论文/分类号/密级/UDC/学校代码等），若文档确实含封面请忽略此提示。\n"
    "- ℹ️ **[info]** 未在第一章之前检测到「摘要/Abstract」标题。\n"
    "- 🟢 **[低]** 未检测到「原创性声明/学位论文版权使用授权书」，多数学校要求论文包含学术诚信声明页。\n"
    "- 🟢 **[低]** 未检测到使用 Word 标题样式（Heading1/2/3）的段落，Word 可能无法自动生成目录。建议使用 headings-fix 套标题样式。\n"
    "- 🟢 **[低]** 未检测到「致谢」页（部分学校要求论文含致谢，请按学校要求确认）。\n"
    "- 🟢 **[低]** 未检测到「附录」页（若论文含附录，修正工具可按学校模板套用格式）。";

// A thesis with faults of both kinds: a side-ruled table (manual) and more (auto-fixable).
std::string faulty_thesis(const test::TempDir& tmp, const std::string& name) {
    // Chapter numbers jump from 1 to 3, a half-width comma stands between Chinese characters, the
    // table has a left border, the references jump from [1] to [3], and the last one has no year.
    // Tests rely on this mix to fill both finding lists and to produce all three severities 高, 中
    // and 低, so removing a fault can empty a list or drop a severity.
    const std::string body = para("第一章 绪论") + para("第三章 方法") + para("中文,中文") +
                             table(edge("top", "single") + edge("left", "single")) + para("参考文献") +
                             para("[1] 作者. 题名. 2020.") + para("[3] 作者. 题名.");
    return test::make_docx(tmp.file(name), body);
}

}  // namespace

// The options may stand anywhere, before the thesis too; a value is the element after its option
// whatever it looks like, and the first occurrence decides.
TEST(CheckCommand, ArgumentVectorsParsed) {
    // A default Parsed, written {}, has neither arguments nor error and means that the usage text
    // is due. Arguments alone mean success, and a message alone means refusal.
    const std::string p = "format-checker", t = "t.docx";
    using A = CheckerArgs;
    using P = test::Parsed<A>;
    // Builds the refusal for an option that ends the vector. It takes precedence over a missing
    // thesis: "-o" alone gives this message and not the usage result.
    auto missing = [](const std::string& opt) { return P{std::nullopt, "选项 " + opt + " 缺少取值。"}; };
    const std::vector<std::pair<std::vector<std::string>, P>> cases = {
        {{}, {}},
        {{p}, {}},
        {{p, t}, {A{t, false, std::nullopt, std::nullopt}}},
        {{p, t, "extra"}, {std::nullopt, "多余的参数：extra（输出文件请用 -o 指定）"}},
        {{p, t, "--json"}, {A{t, true, std::nullopt, std::nullopt}}},
        {{p, "--json"}, {}},
        {{p, "--json", t}, {A{t, true, std::nullopt, std::nullopt}}},
        {{p, t, "-o", "r.md", "--profile", "p.json"}, {A{t, false, "r.md", "p.json"}}},
        {{p, "--profile", "p.json", "--json", "-o", "r.md", t}, {A{t, true, "r.md", "p.json"}}},
        {{p, t, "-o", ""}, {A{t, false, "", std::nullopt}}},
        {{p, t, "-o"}, missing("-o")},
        {{p, t, "--profile"}, missing("--profile")},
        {{p, t, "-o", "r.md", "--profile"}, missing("--profile")},
        {{p, "-o"}, missing("-o")},
        {{p, t, "-o", "a.md", "-o", "b.md"}, {A{t, false, "a.md", std::nullopt}}},
        {{p, t, "--profile", "a.json", "--profile", "b.json", "--json", "--json"}, {A{t, true, std::nullopt, "a.json"}}},
        {{p, t, "-o", "a.md", "-o"}, missing("-o")},
        {{p, t, "-o", "--profile"}, {A{t, false, "--profile", std::nullopt}}},
        {{p, t, "-o", "--json"}, {A{t, false, "--json", std::nullopt}}},
        {{p, t, "--profile", "-o", "r.md"}, {std::nullopt, "多余的参数：r.md（输出文件请用 -o 指定）"}},
        {{p, t, "--jsn"}, {std::nullopt, "未知选项：--jsn（可用的选项：-o、--profile、--json）"}},
    };
    // In the case "--profile -o r.md", "-o" is consumed as the profile's value, which leaves r.md
    // as a second positional and makes it the surplus argument. Repeats follow the same walk: with
    // "-o a.md -o" the first value is already settled, yet the trailing option is still refused
    // for lacking one.
    for (const auto& [argv, want] : cases) {
        SCOPED_TRACE(::testing::PrintToString(argv));
        EXPECT_EQ(test::parsed(&parse_args, argv), want);
    }
}

// The thesis named here is not created. A message about the option, and not about an unreadable
// document, therefore shows that the arguments are judged first.
TEST(CheckCommand, UsageErrorsEndWithStatusOneBeforeReading) {
    test::TempDir tmp;
    const std::string out = tmp.file("r.md");
    // With no thesis the usage text; an option left without its value is refused by name.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--json"},
        {"-o"},
        {"论文.docx", "-o"},
        {"论文.docx", "--profile"},
        {"论文.docx", "--profile", "p.json", "-o"},
        {"论文.docx", "-o", out, "--profile"},
        {"论文.docx", "--json", "--profile"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.back());
        const Outcome r = run(args);
        // The last element decides the expected outcome: an empty vector or one ending in "--json"
        // has no thesis and gives the usage text with status 1, while the others end in an option
        // without its value. A new case must fit this pattern or the expectation has to change.
        const bool usage = args.empty() || args.back() == "--json";
        EXPECT_EQ(r.exit_status, usage ? 1 : -1);
        EXPECT_EQ(r.error, usage ? "" : "选项 " + args.back() + " 缺少取值。");
        EXPECT_EQ(r.err, usage ? kUsage : "");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fileio::exists(out));
    }
    // The thesis is the element that is no option, wherever it stands.
    const Outcome r = run({"--json", tmp.file("t.docx")});
    // The file does not exist, so a non-empty error without an exit request proves that the path
    // after "--json" was taken as the thesis.
    EXPECT_EQ(r.exit_status, -1);
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.out, "");
}

// Fixes the whole general report for a document of one paragraph, so every blank line and its
// order count. The title shows only the file name, although the command was given a full path.
TEST(CheckCommand, CleanThesisReportWrittenToFile) {
    test::TempDir tmp;
    const std::string thesis = test::make_docx(tmp.file("论文.docx"), para("正文内容。"));
    const std::string out = tmp.file("报告.md");
    const Outcome r = run({thesis, "-o", out});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.out, "已写入 " + out + "\n");
    const std::string want =
        "# 论文格式校验报告：论文.docx\n"
        "\n" +
        kGeneralBanner +
        "\n"
        "\n"
        "- 正文段落：**1** ｜ 可选表格：**0** ｜ 图片：**0** ｜ 检出问题：**0**\n"
        "\n"
        "## 一、问题清单（按严重度）\n"
        "\n"
        "> 本工具自动处理：标题样式、正文格式、题注、半角标点、页边距、参考文献重排（GB/T 7714）；暂不自动处理：表格三线化、结构页（封面/声明/目录/附录），需对照模板手动调整。\n"
        "\n" +
        kAutoHeading +
        "\n"
        "\n"
        "✅ 无（相关维度已符合模板要求）。\n"
        "\n" +
        kManualHeading +
        "\n"
        "\n"
        "✅ 无。\n"
        "\n"
        "## 二、当前格式画像（统计，供参考/复检）\n"
        "\n"
        "- 中文字体：未提取到显式设置（可能继承自样式默认值）。\n"
        "- 首行缩进：firstLineChars=None×1\n"
        "- 页边距：未提取到。\n"
        "- 标题样式：内置 Heading **0** 处 / 自定义样式 **0** 处（影响一键出目录）\n"
        "\n"
        "## 三、结构页检查（只读诊断，不自动修改）\n"
        "\n" +
        kEmptyStructural +
        "\n"
        "\n"
        "> 📌 结构页（封面/摘要/声明/目录）各校差异大，建议对照学校模板手动确认，技能暂不自动修正。\n"
        "\n"
        "---\n"
        "> 报告由 velmora · 格式校验脚本生成（仅诊断不修改文档）。\n" +
        kCleanNote;
    // The file holds the text without a final line feed. Printing adds one, hence the extra "\n"
    // in the comparisons with standard output below.
    EXPECT_EQ(test::read_file(out), want);

    // Without "-o" (or with an empty value) the same text goes to standard output with a line feed.
    EXPECT_EQ(run({thesis}).out, want + "\n");
    const std::string none = tmp.file("none.md");
    EXPECT_EQ(run({thesis, "-o", ""}).out, want + "\n");
    // With "--json" the file holds the JSON text, as standard output does without "-o".
    const std::string json_text = run({thesis, "--json"}).out;
    ASSERT_EQ(json_text.front(), '{');
    // The options stand in a different order than in the other runs, and "--json" changes only the
    // content: the confirmation line is the same as for a Markdown report.
    const Outcome j = run({thesis, "-o", none, "--json"});
    EXPECT_EQ(j.out, "已写入 " + none + "\n");
    EXPECT_EQ(test::read_file(none) + "\n", json_text);
}

// Fills the statistics by hand to reach truncation, ties and unreadable values without having to
// craft a document for them.
TEST(CheckCommand, ReportSectionTwoFromStatistics) {
    Diagnosis d;
    DocumentStats& st = d.st;
    // Ten fonts: only the eight most frequent, equal counts in first-counted order.
    const std::vector<std::pair<std::string, long long>> fonts = {{"F1", 1}, {"F2", 5}, {"F3", 2}, {"F4", 2}, {"F5", 2},
                                                                  {"F6", 1}, {"F7", 3}, {"F8", 1}, {"F9", 1}, {"F10", 9}};
    // Sorted by count, F10, F2 and F7 lead, followed by F3, F4 and F5 with 2 each. F1, F6, F8 and
    // F9 tie at 1 for the two places left, and F1 and F6 take them because they were counted
    // first.
    for (const auto& [f, n] : fonts) st.font_c.add(f, n);
    // Sizes are in half-points: 21 prints as 10.5pt and 24 as 12pt. Order follows the count, so 21
    // with 40 uses comes first although it was added later. A value that is no number stays in the
    // list with "?pt".
    st.sz_c.add("24", 3);
    st.sz_c.add("21", 40);
    st.sz_c.add("abc");
    // Seven distinct values against a limit of six. None is counted a second time below and moves
    // to the front; the rest keep their first-counted order, and 500 falls off the end.
    for (const char* v : {"200", "None", "0", "100", "300", "400", "500"}) st.firstline_c.add(v);
    st.firstline_c.add("None");
    // Margins are printed in the order they are stored, not sorted. "1440.5" is no whole number
    // and appears unchanged and without a unit, while "0" becomes 0.0cm.
    st.margins.items = {{"top", "1440.5"}, {"gutter", "0"}};
    st.heading_builtin = 2;
    st.heading_custom = 7;
    const auto got = section(_check_report("/tmp/a/论文.docx", Json(), d), "## 二、当前格式画像（统计，供参考/复检）");
    EXPECT_EQ(got, (std::vector<std::string>{
                       "- 中文字体分布：`F10`×9、`F2`×5、`F7`×3、`F3`×2、`F4`×2、`F5`×2、`F1`×1、`F6`×1",
                       "- 字号分布：10.5pt(sz=21)×40、12pt(sz=24)×3、?pt(sz=abc)×1",
                       "- 首行缩进：firstLineChars=None×2、firstLineChars=200×1、firstLineChars=0×1、firstLineChars=100×1、"
                       "firstLineChars=300×1、firstLineChars=400×1",
                       "- 页边距：top=1440.5 ｜ gutter=0.0cm",
                       "- 标题样式：内置 Heading **2** 处 / 自定义样式 **7** 处（影响一键出目录）",
                   }));
    // The directory part of the path is dropped from the title.
    EXPECT_EQ(lines(_check_report("/tmp/a/论文.docx", Json(), d)).front(), "# 论文格式校验报告：论文.docx");
}

TEST(CheckCommand, MarginLineAndCentimetres) {
    test::TempDir tmp;
    // The attributes are twips, 1440 to the inch. The expected texts fit 567 twips to the
    // centimetre, rounded to two decimals: 1800 / 567 = 3.1746 gives 3.17cm, and 992 / 567 =
    // 1.7496 gives 1.75cm. A trailing zero is dropped but one decimal stays, so 851 gives 1.5cm
    // and 0 gives 0.0cm.
    const std::string thesis = test::make_docx(
        tmp.file("t.docx"), para("正文") + page_margins("w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\" "
                                                      "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\""));
    const std::string report = run({thesis}).out;
    const auto ls = lines(report);
    EXPECT_NE(std::find(ls.begin(), ls.end(),
                        "- 页边距：top=2.54cm ｜ bottom=2.54cm ｜ left=3.17cm ｜ right=3.17cm ｜ header=1.5cm ｜ "
                        "footer=1.75cm ｜ gutter=0.0cm"),
              ls.end())
        << report;

    // Whole numbers convert with a sign, with spaces around them and with full-width digits.
    // Decimals, values with a unit, the empty string and a number of twenty nines, too large for
    // 64 bits, come back as they went in, so the report shows the document's own value.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1134", "2.0cm"}, {"0", "0.0cm"},     {"-1440", "-2.54cm"}, {" 1440 ", "2.54cm"}, {"1440.5", "1440.5"},
        {"", ""},          {"12pt", "12pt"},   {"１４４０", "2.54cm"}, {"99999999999999999999", "99999999999999999999"},
        {"567", "1.0cm"},  {"2835", "5.0cm"},
    };
    for (const auto& [tw, want] : cases) EXPECT_EQ(_cm(tw), want) << tw;
}

TEST(CheckCommand, FindingListsAndClosingNotes) {
    // The vertical-rule finding is the one that must go to the manual list. The other two must go
    // to the auto list, including the one with an unknown severity, so no finding is lost for its
    // severity.
    const Issue manual{"中", "共 1 个表格含左右边线或竖线（非标准三线表特征）"};
    const Issue autofix{"高", "缺少第2章"};
    const Issue odd{"提示", "自定义严重度"};
    struct Case {
        const char* name;
        Issues all;
        std::vector<std::string> auto_lines, manual_lines, closing;
    };
    const std::vector<Case> cases = {
        {"none", {}, {"✅ 无（相关维度已符合模板要求）。"}, {"✅ 无。"}, {kCleanNote}},
        {"manual only", {manual}, {"✅ 无（相关维度已符合模板要求）。"}, {"- 🟡 **[中]** " + manual.msg}, {kManualNote}},
        {"auto only, odd severity without icon",
         {autofix, odd},
         {"- 🔴 **[高]** 缺少第2章", "-  **[提示]** 自定义严重度"},
         {"✅ 无。"},
         {kAutoNote}},
        {"both", {autofix, manual}, {"- 🔴 **[高]** 缺少第2章"}, {"- 🟡 **[中]** " + manual.msg}, {kManualNote, kAutoNote}},
    };
    // Each case gets a fresh Diagnosis in which only all_issues is set, so nothing carries over
    // between cases and the lists and closing notes depend on the findings alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diagnosis d;
        d.all_issues = c.all;
        const std::string report = _check_report("t.docx", Json(), d);
        EXPECT_EQ(section(report, kAutoHeading), c.auto_lines);
        EXPECT_EQ(section(report, kManualHeading), c.manual_lines);
        const auto ls = lines(report);
        // Guards the iterator arithmetic that follows: the tail compared is the generator line
        // plus the closing notes, three lines in the "both" case.
        ASSERT_GE(ls.size(), c.closing.size() + 1);
        // Comparing the exact tail also shows that no further note follows, for instance that the
        // clean note is absent once there are findings.
        EXPECT_EQ(std::vector<std::string>(ls.end() - static_cast<long>(c.closing.size()) - 1, ls.end()),
                  [&] {
                      std::vector<std::string> v{"> 报告由 velmora · 格式校验脚本生成（仅诊断不修改文档）。"};
                      v.insert(v.end(), c.closing.begin(), c.closing.end());
                      return v;
                  }());
        // The counts line; the distribution only with findings.
        const bool has_dist = std::any_of(ls.begin(), ls.end(), [](const std::string& l) {
            return text::starts_with(l, "- 严重程度分布：");
        });
        EXPECT_EQ(has_dist, !c.all.empty());
    }

    Diagnosis d;
    // The same finding is put in twice and counted twice, so the distribution does not merge
    // duplicates: one 高, two 中 and one 低.
    d.all_issues = {autofix, manual, manual, {"低", "x"}};
    const auto ls = lines(_check_report("t.docx", Json(), d));
    EXPECT_NE(std::find(ls.begin(), ls.end(), "- 严重程度分布：🔴高危 **1** · 🟡中危 **2** · 🟢低危 **1**"), ls.end());
    // No structural findings: the heading, its empty line, an empty line and the note.
    const auto h = std::find(ls.begin(), ls.end(), "## 三、结构页检查（只读诊断，不自动修改）");
    ASSERT_LE(h + 4, ls.end());
    EXPECT_EQ(*(h + 1), "");
    EXPECT_EQ(*(h + 2), "");
    EXPECT_TRUE(text::starts_with(*(h + 3), "> 📌 "));
}

// Compares two routes to the same list, collect_manual_items and the manual section of the printed
// report, with and without a profile. If they split or order findings differently, the two views
// of one document disagree.
TEST(CheckCommand, ManualItemsAreTheReportsManualList) {
    test::TempDir tmp;
    const std::string thesis = faulty_thesis(tmp, "t.docx");
    const Json profile = json::parse(R"({"source": "模板.docx", "levels": {"body": {"zh_font": "楷体"}}})");
    const std::string pfile = tmp.file("p.json");
    write_text(pfile, json::dump(profile));

    for (bool tmpl : {false, true}) {
        SCOPED_TRACE(tmpl);
        const Issues manual = collect_manual_items(thesis, tmpl ? profile : Json());
        // Without this, two empty lists would compare equal further down and the test would prove
        // nothing.
        ASSERT_FALSE(manual.empty());
        std::vector<std::string> want;
        for (const Issue& i : manual) want.push_back(issue_line(i));
        std::vector<std::string> args{thesis};
        if (tmpl) args.insert(args.end(), {"--profile", pfile});
        const std::string report = run(args).out;
        EXPECT_EQ(section(report, kManualHeading), want);
        EXPECT_FALSE(section(report, kAutoHeading).empty());
        // With both lists filled the report ends in both notes, manual first. The last line feed
        // is the one added for standard output.
        EXPECT_TRUE(text::ends_with(report, kManualNote + "\n" + kAutoNote + "\n"));
    }
}

TEST(CheckCommand, JsonSummary) {
    test::TempDir tmp;
    const std::string thesis = faulty_thesis(tmp, "t.docx");
    // The keys are compared as a sequence, so their order in the output matters as well as their
    // names. Template mode appends its two keys after these.
    const std::vector<std::string> general_keys = {
        "file",          "table_count",    "image_count", "para_count", "margins",
        "heading_builtin", "heading_custom", "font_count", "sz_count",   "template_driven",
        "issues",        "issue_count",    "severity_counts", "structural_pages"};
    const auto keys = [](const Json& j) {
        std::vector<std::string> k;
        for (const auto& [name, v] : j.items()) k.push_back(name);
        return k;
    };

    // No profile, and profile files holding null or {}: general mode.
    const std::string null_file = tmp.file("null.json"), empty_file = tmp.file("empty.json");
    write_text(null_file, "null");
    write_text(empty_file, " {} \n");
    struct Case {
        std::vector<std::string> args;
        bool template_driven;
    };
    // The reference for all three runs: a profile of null or {} must leave the findings exactly as
    // they are without a profile.
    const Diagnosis general = _diagnose(thesis);
    // null and {} part ways in one field only: {} sets template_driven to true, null does not.
    // Neither adds the template keys. In the Markdown report {} still gets the general banner.
    for (const Case& c : std::vector<Case>{{{thesis, "--json"}, false},
                                           {{"--profile", null_file, "--json"}, false},
                                           {{"--profile", empty_file, "--json"}, true}}) {
        std::vector<std::string> args = c.args;
        // The last two cases leave out the thesis path, which is put in front here; the first
        // already starts with it.
        if (args.front() != thesis) args.insert(args.begin(), thesis);
        const Outcome r = run(args);
        ASSERT_EQ(r.error, "");
        ASSERT_TRUE(text::ends_with(r.out, "}\n"));
        const Json j = json::parse(r.out);
        EXPECT_EQ(keys(j), general_keys);
        EXPECT_EQ(j["template_driven"], c.template_driven);
        EXPECT_EQ(j["file"], thesis);
        EXPECT_EQ(j["issue_count"], general.all_issues.size());
        // Comparing the whole text covers the values and the formatting that the single checks
        // above leave out.
        EXPECT_EQ(r.out, json::dump(_json_summary(thesis, c.template_driven ? Json::object() : Json(), general)) + "\n");
    }
    const Json j = json::parse(run({thesis, "--json"}).out);
    EXPECT_EQ(j["table_count"], 1);
    // The thesis has no page margins, and the field is then an empty object, not null.
    EXPECT_EQ(j["margins"], Json::object());
    // severities in the order they first occur, that is by rank
    std::vector<std::string> sevs;
    for (const auto& [k, v] : j["severity_counts"].items()) sevs.push_back(k);
    EXPECT_EQ(sevs, (std::vector<std::string>{"高", "中", "低"}));
    EXPECT_EQ(j["issues"][0], (Json{{"severity", "高"}, {"msg", general.all_issues[0].msg}}));
    EXPECT_EQ(j["structural_pages"].size(), general.struct_issues.size());

    // Template mode: a bare style id under headingStyles becomes an entry without font or size.
    const std::string pfile = tmp.file("p.json");
    // Level 1 is a bare style id, level 2 a full entry and level 3 is absent. All three appear in
    // spec_headings, with null for whatever is not given, and outline_level comes out under the
    // name outline. The profile has no comment_count, so spec_comment_count is null.
    write_text(pfile, R"({"source": "模板.docx", "headingStyles": {"1": "Heading1",
        "2": {"styleId": "Heading2", "font": "黑体", "size": "小三", "outline_level": 2}}})");
    const Json t = json::parse(run({thesis, "--profile", pfile, "--json"}).out);
    std::vector<std::string> tkeys = general_keys;
    tkeys.insert(tkeys.end(), {"spec_comment_count", "spec_headings"});
    EXPECT_EQ(keys(t), tkeys);
    EXPECT_EQ(t["template_driven"], true);
    EXPECT_TRUE(t["spec_comment_count"].is_null());
    EXPECT_EQ(t["spec_headings"], json::parse(R"({"1": {"font": null, "size": null, "outline": null},
        "2": {"font": "黑体", "size": "小三", "outline": 2}, "3": {"font": null, "size": null, "outline": null}})"));
}

TEST(CheckCommand, TemplateModeHead) {
    test::TempDir tmp;
    const std::string thesis = test::make_docx(tmp.file("t.docx"), para("正文内容。"));
    const std::string pfile = tmp.file("p.json");
    const Json profile = json::parse(R"({"source": "学校模板.docx", "headingStyles": {"1": "Heading1"}})");
    write_text(pfile, json::dump(profile));
    const std::string report = run({thesis, "--profile", pfile}).out;
    Json normalized = profile;
    // Done on a copy so that the summary block expected here is built from the normalized shape,
    // with the bare id "Heading1" turned into an entry. The original profile is what goes into the
    // file.
    docxutils::normalize_heading_styles(normalized);
    const std::string block = text::rstrip(format_profile::profile_summary_block(normalized));
    // An empty block would make the expected head pass without a summary being shown.
    ASSERT_FALSE(block.empty());
    // A template without comments: the banner names its style definitions, not comments.
    const std::string want_head = "# 论文格式校验报告：t.docx\n\n" + block +
                                  "\n\n"
                                  "> ✅ 本报告为【模板驱动诊断】——依据您上传的学校模板的**样式定义**与页面设置逐项核对\n"
                                  "> （模板 `学校模板.docx` 未含批注，要求取自模板的样式定义与页边距；学校如有含批注的官方模板，以批注为准）。\n"
                                  "> 以下\"与模板不符\"项即为需整改点；未列出的维度表示已符合模板要求。\n"
                                  "\n"
                                  "- 正文段落：**1** ｜";
    EXPECT_TRUE(text::starts_with(report, want_head)) << report;

    // With comments the banner is the one about the template's comments.
    Json commented = profile;
    // The comment count alone switches the banner; everything else in the profile stays the same.
    commented["comment_count"] = 3;
    write_text(pfile, json::dump(commented));
    const std::string with_comments = run({thesis, "--profile", pfile}).out;
    EXPECT_TRUE(text::contains(with_comments,
                               "\n> ✅ 本报告为【模板驱动诊断】——依据您上传的学校模板**批注**中的权威规范逐项核对\n"
                               "> （模板 `学校模板.docx` 共提取批注 3 条；用户要求以批注写明为准）。\n"
                               "> 以下\"与批注不符\"项即为需整改点；未列出的维度表示已符合模板要求。\n"))
        << with_comments;

    // Requirements typed into the manual form: the report speaks of what the user filled in, not
    // of a school template or its comments, in its head and in its findings alike.
    std::string body = styled("第一章 绪论", "Heading1");
    // These paragraphs use 黑体 at 21 half-points, against the 宋体 at 24 asked for below, so the body
    // check has a finding whose wording can be examined.
    for (int i = 0; i < 3; ++i)
        body += para("本研究讨论网络爬虫在数据采集中的应用，并给出一种基于客户端与服务器协作的设计方案。", "",
                     "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"21\"/>");
    const std::string body_thesis = test::make_docx(tmp.file("m.docx"), body);
    // The "manual" flag selects this wording. comment_count is 0 here, yet the banner for a
    // template without comments must not appear.
    write_text(pfile, R"({"source": "手动填写格式", "manual": true, "comment_count": 0,
        "headingStyles": {"1": {"styleId": "Heading1", "name": "标题 1"}},
        "levels": {"body": {"zh_font": "宋体", "sz": 24, "size": "小四"}}, "spec": {"page": {"top_cm": 2.5}}})");
    const std::string manual = run({body_thesis, "--profile", pfile}).out;
    EXPECT_TRUE(text::starts_with(manual, "# 论文格式校验报告：m.docx\n\n### 格式要求摘要（手动填写）\n")) << manual;
    EXPECT_TRUE(text::contains(manual, "\n> ✅ 本报告依据您填写的格式要求（手动填写）逐项核对。\n"
                                       "> 以下\"与要求不符\"项即为需整改点；未列出的维度表示已符合您填写的要求。\n"))
        << manual;
    EXPECT_TRUE(text::contains(manual, "正文中文字体应为 宋体（手动填写）")) << manual;
    EXPECT_TRUE(text::contains(manual, "（默认，未填写）")) << manual;
    // The search stops at the structural section because that section and the closing notes speak
    // of the school template in every mode; searching them would fail for text that is meant to be
    // there.
    for (const char* word : {"批注", "模板画像", "学校模板", "（模板）", "模板要求", "模板未指定"})
        EXPECT_FALSE(text::contains(manual.substr(0, manual.find("## 三、结构页检查")), word)) << word << "\n" << manual;

    // A profile file holding {} is no template: the general banner, no block.
    write_text(pfile, "{}");
    EXPECT_TRUE(text::starts_with(run({thesis, "--profile", pfile}).out,
                                  "# 论文格式校验报告：t.docx\n\n" + kGeneralBanner + "\n\n- 正文段落："));
}

// Covers broken JSON, valid JSON that is no object, bad UTF-8 and nesting of 100000 levels. The
// deep cases must end in an ordinary Error rather than exhaust the stack, both at the top level
// and inside an expected key.
TEST(CheckCommand, ProfileFilesThatAreNoProfile) {
    test::TempDir tmp;
    const std::string thesis = test::make_docx(tmp.file("t.docx"), para("正文"));
    const std::string out = tmp.file("r.md");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not json", "{\"source\": "},
        {"list", "[{\"source\": \"x\"}]"},
        {"text", "\"模板\""},
        {"number", "3"},
        {"boolean", "true"},
        {"empty file", ""},
        {"bad utf-8", "{\"source\": \"\xff\"}"},
        {"deep", std::string(100000, '[') + std::string(100000, ']')},
        {"deep object", "{\"headingStyles\": {\"1\": " + std::string(100000, '[') + std::string(100000, ']') + "}}"},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        const std::string p = tmp.file("p.json");
        write_text(p, content);
        // Checked on the reader itself first, then through the command, which must name the
        // profile in its message and must not have created the report.
        EXPECT_THROW(_read_profile(p), Error);
        const Outcome r = run({thesis, "--profile", p, "-o", out});
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.error.find("格式画像"), std::string::npos) << r.error;
        EXPECT_FALSE(fileio::exists(out));
    }
    // A missing file and a directory give the same message with the path in it, so failing to read
    // is told apart from failing to parse.
    for (const std::string& p : {tmp.file("missing.json"), tmp.path()}) {
        const Outcome r = run({thesis, "--profile", p});
        EXPECT_EQ(r.error, "无法读取格式画像文件：" + p);
        EXPECT_EQ(r.out, "");
    }
}

// The second target spells the thesis path with "/./", so comparing path strings would not be
// enough to notice that it is the same file. The bytes are compared afterwards because an error
// alone would not prove that the input survived.
TEST(CheckCommand, OutputNeverReplacesAnInput) {
    test::TempDir tmp;
    const std::string thesis = test::make_docx(tmp.file("t.docx"), para("正文"));
    const std::string pfile = tmp.file("p.json");
    write_text(pfile, "{}");
    const std::string thesis_bytes = test::read_file(thesis);
    for (const std::string& target : {thesis, tmp.path() + "/./t.docx", pfile}) {
        SCOPED_TRACE(target);
        const Outcome r = run({thesis, "--profile", pfile, "-o", target});
        EXPECT_NE(r.error, "");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(test::read_file(thesis), thesis_bytes);
    EXPECT_EQ(test::read_file(pfile), "{}");

    // An output that cannot be written: the error, no confirmation line.
    const Outcome r = run({thesis, "-o", tmp.file("no/such/dir/r.md")});
    // The parent directory does not exist. The confirmation line must not be printed for a report
    // that was not written.
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.out, "");
}

// Runs the executable against each kind of thing that may already stand at the output path. The
// test::target_cases table says which kinds are written, and from that follow the status, the
// confirmation line and the state of the path afterwards.
TEST(CheckCommand, ReportTargetsByWhatIsThere) {
    test::TempDir tmp;
    const std::string thesis = test::make_docx(tmp.file("t.docx"), para("正文内容。"));
    test::RunResult printed = test::run_bin("format-checker", {thesis});
    ASSERT_EQ(printed.status, 0);
    // Cuts the line feed that printing adds, leaving the text that a file or a reader must
    // receive.
    const std::string report = printed.out.substr(0, printed.out.size() - 1);
    for (const auto& c : test::target_cases()) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto target = test::prepare_target(dir.path(), c);
        // A case that could not be set up here is passed over, not failed.
        if (!target) continue;
        const std::string& path = target->path;
        const test::RunResult r = test::run_bin("format-checker", {thesis, "-o", path});
        EXPECT_EQ(r.status, c.written ? 0 : 1) << r.err;
        EXPECT_EQ(r.out, c.written ? "已写入 " + path + "\n" : "");
        EXPECT_EQ(test::describe_target(path), test::expected_target(c.kind, c.written, report));
        if (target->reader) {
            // Where a reader is attached to the target, the report must also have arrived there
            // complete, not just have been reported as written.
            EXPECT_EQ(target->reader->take(), report);
        }
    }
}

TEST(CheckCommand, ExecutableOnHostileFiles) {
    test::TempDir tmp;
    test::RunResult r = test::run_bin("format-checker", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUsage);

    const std::string text_file = tmp.file("text.docx");
    write_text(text_file, "plain text");
    // In order: no archive at all, an archive without the main part, a main part whose XML breaks
    // off, a path with nothing there, and a directory.
    const std::vector<std::string> bad = {
        text_file,
        test::write_package(tmp.file("no_main.docx"), {{"word/styles.xml", "<x/>"}}),
        test::write_package(tmp.file("bad_xml.docx"), {{"word/document.xml", "<w:document><w:body>"}}),
        tmp.file("missing.docx"),
        tmp.path(),
    };
    const std::string out = tmp.file("r.md");
    for (const std::string& p : bad) {
        SCOPED_TRACE(p);
        r = test::run_bin("format-checker", {p, "-o", out});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        // The first line feed is also the last character, so the message is exactly one line, with
        // no stack trace or second message after it.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_FALSE(fileio::exists(out));
    }

    const std::string good = test::make_docx(tmp.file("好.docx"), para("正文内容。"));
    r = test::run_bin("format-checker", {good, "-o", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "已写入 " + out + "\n");
    // A clean run leaves standard error empty; the confirmation goes to standard output.
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(text::ends_with(test::read_file(out), kCleanNote));
}

// Runs real documents through both modes and checks only what must hold for any of them: status,
// title, banner and the template flag. Findings are not compared, so a change in the checks does
// not disturb this test.
TEST(CheckCommand, CorpusDocumentsInBothModes) {
    VLM_NEEDS_CORPUS();
    test::TempDir tmp;
    // A profile of a real template, from the profile command when it is built.
    const std::string profile = tmp.file("profile.json");
    const std::string tpl = test::corpus("29-xupt-bachelor-template.docx");
    // Using the built profile command also tests that its output is accepted here. The handwritten
    // profile keeps the template mode covered when that executable is absent.
    if (fileio::exists(test::bin_path("format-profile"))) {
        ASSERT_EQ(test::run_bin("format-profile", {tpl, "-o", profile}).status, 0);
    } else {
        write_text(profile, R"({"source": "29-xupt-bachelor-template.docx", "headingStyles": {"1": "Heading1"},
            "levels": {"1": {"zh_font": "黑体", "sz": 32}, "body": {"zh_font": "宋体", "sz": 24, "indent_chars": 2}},
            "spec": {"page": {"top_cm": 2.5, "bottom_cm": 2.5}}, "comment_count": 0})");
    }
    for (const std::string& path : test::corpus_files()) {
        const std::string name = fileio::basename(path);
        SCOPED_TRACE(name);
        // The old binary format must be refused with one line. ".docx" names do not end in ".doc",
        // so they go on to the checks below.
        if (text::ends_with(name, ".doc")) {
            const test::RunResult r = test::run_bin("format-checker", {path});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            continue;
        }
        for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"--profile", profile}}) {
            std::vector<std::string> args{path};
            args.insert(args.end(), extra.begin(), extra.end());
            test::RunResult r = test::run_bin("format-checker", args);
            // Status 0 means that the check ran, whatever it found.
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(text::starts_with(r.out, "# 论文格式校验报告：" + name + "\n\n"));
            // The general banner must appear exactly when no profile was passed; the equality
            // tests both directions at once.
            EXPECT_EQ(extra.empty(), text::contains(r.out, "【通用规范体检】"));
            args.push_back("--json");
            r = test::run_bin("format-checker", args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(json::parse(r.out)["template_driven"], !extra.empty());
        }
    }
}
