// The "headings-fix" command: usage, outputs checked before anything is written, the change list
// and report texts, and the run over every document of the corpus.
#include "tests/headings_fix/helpers.hpp"
#include "tests/support/command_line.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/office.hpp"
#include "tests/support/targets.hpp"
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/headings_fix/change_list.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vlm::test {
namespace {

using namespace vlm::headings_fix;

// The text goes into the XML as it stands, with no escaping, so callers must not pass "&" or "<".
// The xml:space attribute keeps leading and trailing blanks in the run.
std::string para(const std::string& text) { return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>"; }

// Writes a four-paragraph thesis with its own page setup and returns its path. The margins are in
// twentieths of a point: 1440 is 72pt or 2.54cm, 1800 is 90pt or 3.175cm, shown as 3.17cm in the
// margin rows. The body sentence holds a half-width comma on purpose, so the annotate-only test
// can tell whether the punctuation was touched.
std::string small_thesis(TempDir& dir, const std::string& name = "t.docx") {
    const std::string body = para("第一章 绪论") + para("本研究讨论学位论文的格式问题,以及修正方法。") + para("参考文献") +
                             para("[1] 甲. 乙[J]. 2020.") +
                             "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
                             "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";
    return make_docx(dir.file(name), body,
                     {{"word/styles.xml", hfix::styles_part("<w:style w:type=\"paragraph\" w:styleId=\"Normal\">"
                                                            "<w:name w:val=\"Normal\"/></w:style>")}});
}

// The options may stand anywhere, a value is the element after its option whatever it looks like,
// and the first occurrence decides; an empty --report or --xlsx asks for nothing. An unknown
// option, an option left last and a third path are refused by name.
TEST(FixCommand, ArgumentVectorsParsed) {
    // The vectors start with the command name, as the parser expects it in front; run_bin, used by
    // the other tests, is given only what follows it.
    const std::string p = "headings-fix", s = "in.docx", d = "out.docx";
    using P = Parsed<FixArgs>;
    // Builds the expected success from a default FixArgs plus one edit, so the comparison also
    // proves that an option not given leaves its field at the default.
    auto args = [&](auto edit) {
        FixArgs a;
        a.src = s;
        a.dst = d;
        edit(a);
        return P{a};
    };
    auto plain = [](FixArgs&) {};
    // A refusal holds no arguments and a message. The plain {} in the table is the third outcome,
    // neither arguments nor message, for vectors with fewer than two paths.
    auto refused = [](const std::string& why) { return P{std::nullopt, why}; };
    // Cases that are easy to break: "--no-comments" is not counted as a path, so with one real
    // path the result is still {}; "--profile --no-modify" takes the second word as the profile
    // path and leaves modify on; a repeated "--xlsx" with no value is refused although the first
    // one already had its value; "./--profile" is a path because it does not begin with dashes.
    const std::vector<std::pair<std::vector<std::string>, P>> cases = {
        {{}, {}},
        {{p}, {}},
        {{p, s}, {}},
        {{p, s, d}, args(plain)},
        {{p, s, d, "extra"}, refused("多余的参数：extra")},
        {{p, s, d, "--profile", "p.json", "--report", "r.docx", "--xlsx", "r.xlsx", "--author", "王老师", "--no-comments",
          "--no-modify"},
         args([](FixArgs& a) {
             a.profile_path = "p.json";
             a.report = "r.docx";
             a.xlsx = "r.xlsx";
             a.author = "王老师";
             a.add_comments = false;
             a.modify = false;
         })},
        {{p, "--no-modify", s, "--profile", "p.json", d}, args([](FixArgs& a) {
             a.profile_path = "p.json";
             a.modify = false;
         })},
        {{p, s, d, "--report", "", "--xlsx", ""}, args(plain)},
        {{p, s, d, "--author", "", "--profile", ""}, args([](FixArgs& a) {
             a.author = "";
             a.profile_path = "";
         })},
        {{p, s, d, "--report", "a.docx", "--report", "b.docx"}, args([](FixArgs& a) { a.report = "a.docx"; })},
        {{p, s, d, "--xlsx", "a.xlsx", "--xlsx"}, refused("选项 --xlsx 缺少取值。")},
        {{p, s, d, "--profile", "--no-modify"}, args([](FixArgs& a) { a.profile_path = "--no-modify"; })},
        {{p, "--no-comments", d}, {}},
        {{p, s, d, "--prfile", "p.json"},
         refused("未知选项：--prfile（可用的选项：--author、--profile、--report、--xlsx、--no-comments、--no-modify）")},
        {{p, "./--profile", d}, args([](FixArgs& a) { a.src = "./--profile"; })},
    };
    for (const auto& [argv, want] : cases) {
        SCOPED_TRACE(::testing::PrintToString(argv));
        EXPECT_EQ(parsed(&parse_args, argv), want);
    }
    // Takes the four options that need a value and leaves each one last, with both paths already
    // present, so the missing value is the sole ground for refusal.
    for (const std::string opt : {"--profile", "--report", "--xlsx", "--author"}) {
        SCOPED_TRACE(opt);
        EXPECT_EQ(parsed(&parse_args, {p, s, d, opt}), refused("选项 " + opt + " 缺少取值。"));
    }
    // A value left out is refused even before both paths are there.
    EXPECT_EQ(parsed(&parse_args, {p, "--report"}), refused("选项 --report 缺少取值。"));
}

// One path gives the usage text on stderr and nothing on stdout, while a parse error prints its
// own message in place of the usage. The missing output file shows that the refusal comes before
// the copy is written.
TEST(FixCommand, UsageAndOptionsWithoutValues) {
    TempDir dir;
    const std::string src = small_thesis(dir);
    RunResult r = run_bin("headings-fix", {src});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, USAGE + "\n");
    r = run_bin("headings-fix", {src, dir.file("o.docx"), "--report"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "选项 --report 缺少取值。\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.docx")));
}

// Covers the collisions by kind: copy over the source, a report over the source, a report over the
// copy, two reports on one path, and the source spelled another way. The source is compared byte
// for byte, because a nonzero status alone would not show that it had been left intact.
TEST(FixCommand, OutputsNamingTheThesisOrEachOtherAreRefused) {
    TempDir dir;
    const std::string src = small_thesis(dir);
    const std::string before = read_file(src);
    const std::vector<std::vector<std::string>> cases = {
        {src, src},
        {src, dir.file("o.docx"), "--xlsx", src},
        {src, dir.file("o.docx"), "--report", dir.file("o.docx")},
        {src, dir.file("o.docx"), "--report", dir.file("r.docx"), "--xlsx", dir.file("r.docx")},
        {src, dir.file("./sub/../t.docx")},
    };
    // The last case goes through "sub/..", which the file system resolves only if "sub" exists.
    // Without the folder the run could fail for a bad path and the test would pass without testing
    // that both names mean one file.
    std::filesystem::create_directory(dir.file("sub"));
    for (const auto& args : cases) {
        RunResult r = run_bin("headings-fix", args);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(read_file(src), before);
        EXPECT_FALSE(std::filesystem::exists(dir.file("o.docx")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("r.docx")));
    }
}

// The corrected copy goes through the writer of every output: a link has its file written and
// stays a link, a link to nothing is refused and makes no file where it points, a fifo is written into, a read-only file is refused, and a refused report or a
// report in a missing folder leaves no copy behind.
TEST(FixCommand, CorrectedCopyWrittenLikeEveryOutput) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string src = small_thesis(dir);

    fs::create_directory(dir.file("real"));
    // The link is made before its target, so the first run meets a dangling link; the same link
    // serves the second run once the target has been created with old content.
    fs::create_symlink(dir.file("real/target.docx"), dir.file("link.docx"));
    const RunResult dangling = run_bin("headings-fix", {src, dir.file("link.docx")});
    EXPECT_EQ(dangling.status, 1);
    EXPECT_EQ(dangling.err, "无法写入文件：" + dir.file("link.docx") + "（符号链接指向的文件不存在）\n");
    // Opening a dangling link for writing would normally create the file it points to, so the
    // target is checked as well as the status.
    EXPECT_FALSE(fs::exists(dir.file("real/target.docx")));
    { std::FILE* f = std::fopen(dir.file("real/target.docx").c_str(), "wb"); std::fputs("old", f); std::fclose(f); }
    RunResult linked = run_bin("headings-fix", {src, dir.file("link.docx")});
    EXPECT_EQ(linked.status, 0) << linked.err;
    // Replacing the output by a rename would turn the link into a plain file. Together with the
    // next check this shows that the new package went into the target through the link, and the
    // one after it that no temporary file stayed behind.
    EXPECT_TRUE(fs::is_symlink(dir.file("link.docx")));
    EXPECT_TRUE(zip::Archive(dir.file("real/target.docx")).has(std::string("word/document.xml")));
    EXPECT_FALSE(fs::exists(dir.file("link.docx.vlm-tmp")));

    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // The reader is there before the command runs, which does not wait for one.
    vlm::test::FifoReader reader(dir.file("fifo"));
    EXPECT_EQ(run_bin("headings-fix", {src, dir.file("fifo")}).status, 0);
    EXPECT_TRUE(fs::is_fifo(dir.file("fifo")));
    // "PK" is how a zip file begins, so the reader received the document itself through the pipe
    // and not just an open and close.
    EXPECT_EQ(reader.take().substr(0, 2), "PK");

    const std::string ro = dir.file("ro.docx");
    { std::FILE* f = std::fopen(ro.c_str(), "wb"); std::fputs("keep", f); std::fclose(f); }
    // The permission is cut down only after "keep" has been written, since the file could not
    // normally be opened for writing afterwards.
    fs::permissions(ro, fs::perms::owner_read);
    EXPECT_EQ(run_bin("headings-fix", {src, ro}).status, 1);
    EXPECT_EQ(read_file(ro), "keep");

    fs::create_directory(dir.file("folder.docx"));
    // In each case the copy's own path is writable and the fault lies in the second output: a
    // read-only file, a folder in the file's place, or a parent folder that does not exist. A copy
    // left at o.docx would mean it was delivered before the other outputs were known to work.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{src, dir.file("o.docx"), "--report", ro},
          std::vector<std::string>{src, dir.file("o.docx"), "--xlsx", dir.file("folder.docx")},
          std::vector<std::string>{src, dir.file("o.docx"), "--report", dir.file("missing/r.docx")}}) {
        EXPECT_EQ(run_bin("headings-fix", args).status, 1) << args.back();
        EXPECT_FALSE(fs::exists(dir.file("o.docx"))) << args.back();
    }
    EXPECT_FALSE(fs::exists(dir.file("missing")));
}

TEST(FixCommand, MarginRowsAndAnnotateOnly) {
    TempDir dir;
    const std::string src = small_thesis(dir);
    // The profile names only the top and left margins. Against the thesis this gives 2.54cm to
    // 2.50cm and 3.17cm to 3.00cm, the two rows looked for below.
    const std::string prof = dir.file("p.json");
    {
        std::FILE* f = std::fopen(prof.c_str(), "wb");
        const std::string j = R"({"source":"模板.docx","spec":{"page":{"top_cm":2.5,"left_cm":3.0}}})";
        std::fwrite(j.data(), 1, j.size(), f);
        std::fclose(f);
    }
    RunResult r = run_bin("headings-fix", {src, dir.file("o.docx"), "--profile", prof, "--report", dir.file("r.docx"),
                                           "--xlsx", dir.file("r.xlsx")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" | 页边距 | 2.54cm | 2.50cm | 上边距 | 高 |"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" | 页边距 | 3.17cm | 3.00cm | 左边距 | 高 |"), std::string::npos);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test: the
    // profile summary has to come before the change list on stdout.
    EXPECT_EQ(r.out.rfind("### 学校模板画像摘要（来源：`模板.docx`）", 0), 0u) << r.out.substr(0, 200);
    EXPECT_NE(r.out.find("\n[已生成修改明细报告] " + dir.file("r.docx") + "\n\n[已生成 Excel 修改明细] "), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("r.xlsx")));

    // Annotate-only: the styles and the text stay as they were; only comments are added, with the
    // style of their reference marks.
    r = run_bin("headings-fix", {src, dir.file("a.docx"), "--profile", prof, "--no-modify"});
    ASSERT_EQ(r.status, 0) << r.err;
    zip::Archive in(src), out(dir.file("a.docx"));
    // Returns the style ids in document order, so the comparison below catches a style that was
    // moved or dropped as well as one that was added.
    auto style_ids = [](const zip::Archive& z) {
        std::vector<std::string> ids;
        const auto part = xml::parse(z.read(std::string("word/styles.xml")).value_or(""));
        for (const xml::Element* s : part->findall(docxutils::w("style")))
            ids.push_back(s->get_or(docxutils::w("styleId"), ""));
        return ids;
    };
    std::vector<std::string> ids = style_ids(in);
    // The one permitted addition, and it must come last. A heading style added in annotate-only
    // mode would make the lists differ.
    ids.push_back("CommentReference");
    EXPECT_EQ(style_ids(out), ids);
    EXPECT_TRUE(out.has(std::string("word/comments.xml")));
    // The margins a fix would set are listed, and left as they are.
    EXPECT_NE(r.out.find(" | 页边距 | 2.54cm | 2.50cm | 上边距 | 高 |"), std::string::npos) << r.out;
    // The half-width comma and the 1440 top margin are two things a fixing run would change, so
    // finding both unchanged shows that neither the text nor the page setup was edited.
    const std::string doc = out.read(std::string("word/document.xml")).value_or("");
    EXPECT_NE(doc.find("格式问题,以及"), std::string::npos);
    EXPECT_NE(doc.find("w:top=\"1440\""), std::string::npos);
}

// Makes a record with fixed texts, so a test sets only what it is about. The level is 1 for a
// heading, which is why its rows read "一级", and 0 for other kinds. A count left out stays unset,
// which is not the same as zero: such a record is counted as one place.
ChangeRecord rec(std::string_view kind, double conf, std::optional<long long> count = std::nullopt) {
    ChangeRecord c;
    c.kind = kind;
    c.text = "文字";
    c.old = "旧";
    c.new_ = "新";
    c.conf = conf;
    c.level = kind == "heading" ? 1 : 0;
    c.set_extra().count = count;
    return c;
}

// Places are summed from the counts: 7 for the punctuation record and 1 for the heading without a
// count make 8 places in 2 records. The confidences sit on both sides of the limit, with 0.9 shown
// as high and 0.89 as low. The header names the output by its file name alone, although a full
// path is passed.
TEST(FixChangeList, EmptyResultCountsAndConfidence) {
    StyleInfo si;
    si.tmpl_name = "通用 Heading 样式";
    EXPECT_EQ(_render({}, {}, 0, si, "/x/out.docx"),
              "# 标题样式套用报告\n\n模式：【通用 Heading 样式】（通用 Heading 样式）\n已写出新文档：out.docx\n\n"
              "## 逐条修改清单（共 0 条记录、0 处：标题 0 / 正文 0 / 页边距 0）\n"
              "> 另有 0 处标题经核对已符合学校样式，无需改动。\n"
              "⚠ 未检测到需要修正的段落（修改清单为空）。\n"
              "  可能原因：① 论文已符合学校模板格式，确实无需改动；\n"
              "  ② 未能识别论文的章标题/正文区（标题无编号或写法特殊，已尝试兜底处理）；\n"
              "  ③ 学校模板画像为空（未提取到明确的格式要求）。\n"
              "  若确认论文需要修正，请把本报告连同论文文件发给客服定位。\n\n"
              "| # | 类型 | 修改前 | 修改后 | 内容摘要 | 置信度 |\n"
              "|---|------|--------|--------|----------|--------|");
    const std::string md = _render({rec("punctuation", 0.9, 7), rec("heading", 0.89)}, {}, 0, si, "o.docx");
    EXPECT_NE(md.find("共 2 条记录、8 处：标题 1 / 正文 0 / 标点修正 7 / 页边距 0）"), std::string::npos);
    EXPECT_NE(md.find("| 1 | 标点修正 | 旧 | 新 | 文字 | 高 |"), std::string::npos);
    EXPECT_NE(md.find("| 2 | 一级 | 旧 | 新 | 文字 | 低（建议复核） |"), std::string::npos);
    // Only a template's styles can lack the outline level; a bar in a text keeps its cell.
    EXPECT_EQ(md.find("大纲级别"), std::string::npos);
    StyleInfo tpl = si;
    tpl.template_exact = true;
    ChangeRecord bar = rec("body", 1.0);
    bar.text = "a|b";
    const std::string md2 = _render({bar}, {}, 0, tpl, "o.docx");
    EXPECT_NE(md2.find("未含 Word 大纲级别"), std::string::npos);
    EXPECT_NE(md2.find("| 1 | 正文 | 旧 | 新 | a\\|b | 高 |"), std::string::npos);
    // What a summary does not name shows beside it, as the comment says it.
    ChangeRecord aligned = rec("reference_heading", 0.95);
    aligned.set_extra().differs = "对齐 两端对齐 → 居中";
    EXPECT_NE(_render({aligned}, {}, 0, tpl, "o.docx").find("| 旧 | 新（对齐 两端对齐 → 居中） | 文字 |"), std::string::npos);
    {
        // The block bounds the guard's life, so the annotate-only wording applies to this one
        // render and the report data built after it is again worded as a fix.
        hfix::ModifyGuard annotate(false);
        const std::string md3 = _render({bar}, {}, 0, tpl, "o.docx");
        EXPECT_NE(md3.find("已写出批注版文档：o.docx"), std::string::npos);
        EXPECT_EQ(md3.find("已写出新文档"), std::string::npos);
        EXPECT_EQ(md3.find("逐条修改清单"), std::string::npos);
    }

    // An issue to be handled by hand follows the change records and carries on their numbering,
    // here as row 3 after two records. Its severity takes the confidence column, and it adds
    // nothing to the 8 places in the summary.
    format_checker::Issues manual{{"中", "表格未三线化"}};
    ReportTable t = _build_report_data({rec("punctuation", 0.9, 7), rec("heading", 0.95)}, {}, 0, si, &manual);
    EXPECT_EQ(t.summary[1].rfind("共修改 8 处（2 条记录：标题 1 处 / 正文 0 处 / 标点修正 7 处 / 页边距 0 处）：按「", 0), 0u);
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[2], (ReportRow{"3", "待手动处理", "—", "需对照模板手动处理", "表格未三线化", "中"}));
}

// A notice changes nothing and says so; an annotate-only run says what a fix would do.
TEST(FixChangeList, NoticesAndAnnotateOnlyWording) {
    StyleInfo si;
    // A notice with empty old, new and text shows a dash in all three cells. The body record next
    // to it also has an empty text but gets a blank cell, so the dash belongs to the notice and
    // not to empty text in general.
    ChangeRecord note = rec(kind::KEYWORDS_NOTE, 0.9);
    note.old = note.new_ = "";
    note.text = "";
    ChangeRecord body = rec("body", 0.9);
    body.text = "";
    body.new_ = "已按模板修正";
    const std::string md = _render({note, body}, {}, 0, si, "o.docx");
    EXPECT_NE(md.find("| 1 | 提示 | — | — | — | 高 |"), std::string::npos) << md;
    EXPECT_NE(md.find("| 2 | 正文 | 旧 | 已按模板修正 |  | 高 |"), std::string::npos) << md;

    // This switch is shared by the whole process. It is put back before the assertion, so a failed
    // check cannot leave later tests in annotate-only mode. The record itself is unchanged:
    // "已按模板修正" is reworded to "应按模板修正" while rendering.
    _modify = false;
    const std::string annotated = _render({body}, {}, 0, si, "o.docx");
    _modify = true;
    EXPECT_NE(annotated.find("| 1 | 正文 | 旧 | 应按模板修正 |"), std::string::npos) << annotated;
}

// A new style is shown with its name beside its id, and by its id alone when the name is the id.
TEST(FixChangeList, NewStyleShownWithItsName) {
    StyleInfo si;
    ChangeRecord named = rec(kind::HEADING, 0.9);
    named.new_ = "Heading1";
    named.set_new_name("标题 1");
    // The copy differs from the first record only in its name, which equals the id "Heading1". The
    // name is left out of the cell but is still kept in the record, as the last check shows.
    ChangeRecord same = named;
    same.set_new_name("Heading1");
    const std::string md = _render({named, same}, {}, 0, si, "o.docx");
    EXPECT_NE(md.find("| 1 | 一级 | 旧 | Heading1（标题 1） | 文字 | 高 |"), std::string::npos) << md;
    EXPECT_NE(md.find("| 2 | 一级 | 旧 | Heading1 | 文字 | 高 |"), std::string::npos) << md;
    EXPECT_EQ(same.new_name(), "Heading1");
}

// The list of a long thesis goes out in blocks, and the report rows are made over one another:
// every line is its record's row, whatever the record before it held.
TEST(FixChangeList, LongListLinesAreTheReportRows) {
    StyleInfo si;
    // The four kinds fill different cells: a paragraph index that puts "[第41段]" before the text,
    // dashes, a long text with a style name, and an empty text. Any cell carried over from the
    // previous row would therefore show in the next one.
    ChangeRecord punct = rec(kind::PUNCTUATION, 0.9, 2);
    punct.set_extra().para_index = 41;
    ChangeRecord note = rec(kind::KEYWORDS_NOTE, 0.5);
    note.old = note.new_ = "";
    note.text = "";
    ChangeRecord named = rec(kind::HEADING, 0.95);
    named.new_ = "Heading2";
    named.set_new_name("标题 2");
    named.text = std::string(300, 'x');
    ChangeRecord bare = rec(kind::BODY, 1.0);
    bare.text = "";
    const std::vector<ChangeRecord> kinds{punct, note, named, bare};
    std::vector<ChangeRecord> applied;
    // The kinds repeat in a cycle of four, so row index 1198 (remainder 2) is the long heading and
    // 1199 (remainder 3) the bare body record, which the last row checks rely on.
    for (int i = 0; i < 1200; ++i) applied.push_back(kinds[i % kinds.size()]);

    const std::string md = _render(applied, {}, 0, si, "o.docx");
    // Keeps the list above 131072 bytes. The 300 heading rows alone bring 90000 bytes of "x";
    // shortening that text or lowering the record count may trip this check.
    ASSERT_GT(md.size(), std::size_t(1) << 17);
    const ReportTable t = _build_report_data(applied, {}, 0, si);
    ASSERT_EQ(t.rows.size(), applied.size());
    std::vector<std::string> lines;
    // "at" stays on the newline in front of the current line. The last line has no newline after
    // it, so it is taken to the end of the text and "at" becomes npos, which ends the loop. If the
    // first row is not found, no lines are gathered and the size check below fails.
    for (std::size_t at = md.find("\n| 1 | "); at != std::string::npos && lines.size() < applied.size();) {
        const std::size_t end = md.find('\n', at + 1);
        lines.push_back(md.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        at = end;
    }
    ASSERT_EQ(lines.size(), applied.size());
    for (std::size_t i = 0; i < applied.size(); ++i)
        ASSERT_EQ(lines[i], "| " + text::join(t.rows[i], " | ") + " |") << i;
    EXPECT_EQ(t.rows[0], (ReportRow{"1", "标点修正", "旧", "新", "[第41段] 文字", "高"}));
    EXPECT_EQ(t.rows[1], (ReportRow{"2", "提示", "—", "—", "—", "低（建议复核）"}));
    EXPECT_EQ(t.rows[1198], (ReportRow{"1199", "一级", "旧", "Heading2（标题 2）", std::string(300, 'x'), "高"}));
    EXPECT_EQ(t.rows[1199], (ReportRow{"1200", "正文", "旧", "新", "", "高"}));
    // The list ends with its last row's bar and no newline, which is why the loop above has to
    // handle a line without an end.
    EXPECT_EQ(md.substr(md.size() - 2), " |");
}

// Records share their equal texts; a text stays whole while others are made and dropped around
// it, and a copy of a record has extra details of its own.
TEST(FixChangeList, RecordTextsOutliveTheRecordsAroundThem) {
    // Made before the rounds and read after them, so its text has to survive 1500 records being
    // created and destroyed in between.
    ChangeRecord kept = rec(kind::PUNCTUATION, 0.9);
    kept.new_ = std::string("半角逗号→全角逗号 ×2");
    kept.set_extra().count = 2;
    for (int round = 0; round < 3; ++round) {
        std::vector<ChangeRecord> passing;
        for (int i = 0; i < 500; ++i) {
            passing.push_back(rec(kind::BODY, 1.0));
            passing.back().old = "字号" + std::to_string(i) + "pt / 有缩进";
        }
        EXPECT_EQ(passing[499].old, "字号499pt / 有缩进");
        // Compares addresses, not contents: two records with equal text must refer to one stored
        // string.
        EXPECT_EQ(&passing[7].new_.str(), &passing[8].new_.str());
    }
    // Asks for a text whose earlier holders were destroyed with their vector. It has to come back
    // whole and must not refer to the storage of the dropped one.
    ChangeRecord again = rec(kind::BODY, 1.0);
    again.old = "字号3pt / 有缩进";
    EXPECT_EQ(again.old, "字号3pt / 有缩进");
    EXPECT_EQ(kept.new_, "半角逗号→全角逗号 ×2");

    // Changing the count on the copy must leave the original at 2; extra details shared between
    // the two would make both read 5.
    ChangeRecord copy = kept;
    copy.set_extra().count = 5;
    EXPECT_EQ(kept.extra().count, 2);
    EXPECT_EQ(copy.extra().count, 5);
    EXPECT_FALSE(again.extra().count);
}

// Paragraph texts with half- and full-width marks taken as one, since the punctuation pass
// changes exactly those.
std::string canon(std::string s) {
    // Only the seven marks listed are folded, to their half-width form: "问题，以及" and "问题,以及" both
    // become "问题,以及". A changed "。" or "、" still shows as a difference in the content comparison.
    static const std::vector<std::pair<std::string, std::string>> marks = {
        {"，", ","}, {"；", ";"}, {"：", ":"}, {"？", "?"}, {"！", "!"}, {"（", "("}, {"）", ")"}};
    for (const auto& [full, half] : marks) s = text::replace_all(s, full, half);
    return s;
}

// What must survive a run, gathered in the same way from the source and from the output, so that
// two inventories can be compared field by field.
struct Inventory {
    std::vector<std::string> texts;
    std::map<std::string, std::size_t> counts;
    std::size_t others_comments = 0;
    std::size_t footnotes = 0;
};

// Reads a document back from disk rather than from the command's report, so the corpus test judges
// the file that was really written.
Inventory inventory(const std::string& path) {
    Inventory inv;
    auto pkg = docxutils::load(path);
    // What Word shows: a list's label in front of the paragraph's own text.
    const auto labels = docxutils::ListNumbering::of_package(pkg).labels(*pkg.root);
    // Takes paragraphs at any depth, so those inside table cells are compared too. Joining the
    // label to the text lets a number typed by hand and the same number supplied by a list compare
    // as equal.
    for (xml::Element* p : pkg.root->descendants(docxutils::w("p"))) {
        auto it = labels.find(p);
        inv.texts.push_back(canon((it == labels.end() ? "" : it->second.text) + _text_of(*p)));
    }
    for (const char* tag : {"drawing", "pict", "tbl", "fldChar", "fldSimple", "instrText", "footnoteReference"})
        inv.counts[tag] = pkg.root->descendants(docxutils::w(tag)).size();
    // The comments part is optional, and without it the count stays 0. The run adds comments of
    // its own, so those whose author starts with the prefix below are skipped; the number of all
    // the others must not change.
    if (auto c = docxutils::_read_zip_xml(*pkg.zip, "word/comments.xml"))
        for (xml::Element* cm : c->descendants(docxutils::w("comment"))) {
            std::string author = cm->get(docxutils::w("author")).value_or("");
            if (author.rfind("Velmora", 0) != 0) ++inv.others_comments;
        }
    // Every footnote element is counted, including the separator entries Word keeps there, so the
    // number is useful only for comparison with the same document's earlier count.
    if (auto f = docxutils::_read_zip_xml(*pkg.zip, "word/footnotes.xml"))
        inv.footnotes = f->descendants(docxutils::w("footnote")).size();
    return inv;
}

TEST(FixCommandCorpus, EveryThesisKeepsItsContentAndOpens) {
    VLM_NEEDS_CORPUS();
    // The variable only has to be set, even to an empty value, to switch the conversion off; the
    // search for an office program is then not made at all.
    const bool office = std::getenv("VLM_SKIP_OFFICE") == nullptr && have_office();
    TempDir dir;
    // Two template profiles whose levels between them name every structural page.
    std::vector<std::string> profiles{""};
    for (const char* tpl : {"01-pku-template.docx", "29-xupt-bachelor-template.docx"}) {
        profiles.push_back(dir.file(std::string(tpl) + ".json"));
        // The profiles come from the real format-profile command. A failure here stops the test,
        // because the runs below would have nothing to work with.
        RunResult pr = run_bin("format-profile", {corpus(tpl), "-o", profiles.back()});
        ASSERT_EQ(pr.status, 0) << pr.err;
    }
    std::size_t n = 0, structural_rows = 0;
    std::vector<std::string> written;
    for (const std::string& path : corpus_files()) {
        // The length is checked first because size() - 5 would wrap round for a shorter path and
        // make substr throw.
        if (path.size() < 5 || path.substr(path.size() - 5) != ".docx") continue;
        // Taken once per document, outside the profile loop, since the source is the same for its
        // three runs.
        const Inventory before = inventory(path);
        for (const std::string& profile : profiles) {
            // The counter runs over documents and profiles together, so no output overwrites
            // another and all of them are still there for the conversion at the end.
            const std::string out = dir.file(std::to_string(n++) + ".docx");
            std::vector<std::string> args{path, out};
            if (!profile.empty()) args.insert(args.end(), {"--profile", profile});
            RunResult r = run_bin("headings-fix", args);
            ASSERT_EQ(r.status, 0) << path << "\n" << r.err;
            for (const char* label : {" | 结构页标题 | ", " | 结构页正文 | "})
                for (std::size_t at = r.out.find(label); at != std::string::npos; at = r.out.find(label, at + 1))
                    ++structural_rows;
            const Inventory after = inventory(out);
            // Blank lines go only where the change list says a title was pushed to its page by
            // them, and just as many.
            std::size_t named = 0;
            static const re::Regex pushed("换页方式 (\\d+) 个空段落 → 段前分页");
            // Adds up the blank paragraphs the change list owns up to: a row reading "换页方式 3 个空段落
            // → 段前分页" allows the output three paragraphs fewer than the source.
            for (const re::Match& m : pushed.finditer(r.out)) named += std::stoul(m.str(1));
            // Drops blank paragraphs, so the remaining texts can be compared in order even where
            // blank lines were taken out. Their number is checked separately.
            auto shown = [](const Inventory& inv) {
                std::vector<std::string> out;
                for (const std::string& t : inv.texts)
                    if (!text::strip_view(t).empty()) out.push_back(t);
                return out;
            };
            // The subtraction is unsigned: if the output had gained paragraphs it would wrap to a
            // huge number and fail as well, so this check works in both directions.
            EXPECT_EQ(before.texts.size() - after.texts.size(), named) << path;
            EXPECT_EQ(shown(after), shown(before)) << path;
            EXPECT_EQ(after.counts, before.counts) << path;
            EXPECT_EQ(after.others_comments, before.others_comments) << path;
            EXPECT_EQ(after.footnotes, before.footnotes) << path;
            written.push_back(out);
        }
    }
    // An empty corpus would skip every check in the loop and look like a pass.
    EXPECT_GT(n, 0u);
    if (office) {
        const std::string conv = dir.file("conv");
        std::filesystem::create_directory(conv);
        // All outputs go through one call, and its results stand in the order of the inputs, so
        // converted[i] belongs to written[i]. A document the office program could not open has no
        // value.
        const auto converted = convert_all_with_office(written, "txt:Text", conv);
        for (std::size_t i = 0; i < written.size(); ++i) EXPECT_TRUE(converted[i].has_value()) << written[i];
    }
    // Without a single structural row the runs above would have proved nothing about those pages,
    // so a corpus or profile change that stops producing them fails here.
    EXPECT_GT(structural_rows, 0u) << "the structural pages took no part";
}

}  // namespace
}  // namespace vlm::test
