// The "ref-reformat" command, run as the built program.
#include "tests/ref_reformat/fixture.hpp"
#include "tests/support/command_line.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vlm::ref_reformat {
namespace {

using test::refs::para;
using test::run_bin;

// Three paragraphs: the heading that opens the list, then two entries that both need a change. The
// first lacks the spaces after its stops, the second lacks its closing stop and has no year, so
// the report shows both a plain and a warned entry.
const std::string LIST = para("参考文献") + para("[1] 作者甲.题目[J].刊,2019.") + para("[2] 作者乙. 题目[J]. 刊");

// The exact standard output for LIST, which the tests compare whole, blank lines included. Entry 1
// gains a space after "作者甲." and after "[J]." but keeps "刊,2019." as typed; entry 2 gains only its
// final stop, and the absent year is reported as a hint, never filled in.
std::string expected_report() {
    return "# 参考文献重排报告（GB/T 7714）\n\n"
           "\u2705 [1] (置信度 1.0)\n"
           "   原：作者甲.题目[J].刊,2019.\n"
           "   新：[1] 作者甲. 题目[J]. 刊,2019.\n\n"
           "\u26A0 [2] (置信度 1.0)\n"
           "   原：作者乙. 题目[J]. 刊\n"
           "   新：[2] 作者乙. 题目[J]. 刊.\n"
           "   提示：此条缺出版年份，请人工核对补全（引擎不编造年份）（已挂 Word 批注，正文未写入该文字）\n\n";
}

// The thesis is the element that is no option, "-o" may stand anywhere, its value is the element
// after it and its first occurrence decides; anything more is refused by name.
TEST(Command, ArgumentVectorsParsed) {
    // The vectors given to parse_args start with the command's name, unlike the argument lists
    // given to run_bin further down.
    const std::string p = "ref-reformat", t = "t.docx";
    using P = test::Parsed<RefArgs>;
    const std::string missing = "选项 -o 缺少取值。";
    // Each case expects either the parsed arguments or a message; {} expects neither and stands
    // for a vector that names no thesis. That includes "-o o.docx" alone, because o.docx is taken
    // as the option's value. An empty value is kept as "" and not turned into nullopt, and a
    // trailing "-o" is refused even when an earlier one already has its value.
    const std::vector<std::pair<std::vector<std::string>, P>> cases = {
        {{}, {}},
        {{p}, {}},
        {{p, t}, {RefArgs{t, std::nullopt}}},
        {{p, t, "extra"}, {std::nullopt, "多余的参数：extra（输出文件请用 -o 指定）"}},
        {{p, t, "-o", "o.docx"}, {RefArgs{t, "o.docx"}}},
        {{p, t, "-o", ""}, {RefArgs{t, ""}}},
        {{p, t, "-o"}, {std::nullopt, missing}},
        {{p, "-o"}, {std::nullopt, missing}},
        {{p, "-o", "o.docx"}, {}},
        {{p, "-o", "o.docx", t}, {RefArgs{t, "o.docx"}}},
        {{p, t, "-o", "a.docx", "-o", "b.docx"}, {RefArgs{t, "a.docx"}}},
        {{p, t, "-o", "a.docx", "-o"}, {std::nullopt, missing}},
        {{p, t, "--output", "o.docx"}, {std::nullopt, "未知选项：--output（可用的选项：-o）"}},
    };
    for (const auto& [argv, want] : cases) {
        SCOPED_TRACE(::testing::PrintToString(argv));
        EXPECT_EQ(test::parsed(&parse_args, argv), want);
    }
}

TEST(Command, UsageLineAndStatus) {
    test::TempDir dir;
    const std::string src = test::make_docx(dir.file("in.docx"), LIST);
    // Both are failures of the command line, so the text belongs on standard error, standard
    // output stays empty and the status is 1.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "用法: ref-reformat 输入.docx [-o 输出.docx]\n"},
        {{src, "-o"}, "选项 -o 缺少取值。\n"},
    };
    for (const auto& [args, err] : cases) {
        auto r = run_bin("ref-reformat", args);
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, err);
    }
    // In process, main takes a stream for its output but the usage line goes to the real standard
    // error, hence the capture. The exit arrives as an exception, which lets the test go on.
    // EXPECT_THROW does not leave the test when it fails, so the capture is ended in either case.
    std::ostringstream out;
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(main({"ref-reformat"}, out), ExitRequest);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), USAGE + "\n");
    EXPECT_EQ(out.str(), "");
}

TEST(Command, ReportAndCopy) {
    test::TempDir dir;
    const std::string src = test::make_docx(dir.file("in.docx"), LIST);
    const std::string dst = dir.file("out.docx");
    // The second "-o" must have no effect: the copy goes to the first destination and second.docx
    // is never created.
    auto r = run_bin("ref-reformat", {src, "-o", dst, "-o", dir.file("second.docx")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The report already ends with a blank line, so the extra line break puts two blank lines
    // before the closing message.
    EXPECT_EQ(r.out, expected_report() + "\n已写出重排后文档 -> " + dst + "\n");
    EXPECT_TRUE(fileio::exists(dst));
    EXPECT_FALSE(fileio::exists(dir.file("second.docx")));

    // Without a destination, or with an empty one, only the report.
    for (const auto& args : std::vector<std::vector<std::string>>{{src}, {src, "-o", ""}}) {
        auto only = run_bin("ref-reformat", args);
        EXPECT_EQ(only.status, 0);
        EXPECT_EQ(only.out, expected_report());
    }
}

TEST(Command, NoReferenceListWritesNothing) {
    test::TempDir dir;
    // Three ways to have no list: an entry with no heading before it, a heading whose part ends at
    // "致谢" before any entry comes, and a contents line that only looks like the heading because a
    // page number follows it. None of them is an error, so the status stays 0.
    const std::vector<std::string> bodies = {
        para("第一章 绪论") + para("[1] 没有参考文献标题"),
        para("参考文献") + para("说明") + para("致谢") + para("[1] 致谢之后"),
        para("参考文献……12") + para("[1] 目录行之后"),
    };
    for (const auto& body : bodies) {
        const std::string src = test::make_docx(dir.file("in.docx"), body);
        const std::string dst = dir.file("out.docx");
        auto r = run_bin("ref-reformat", {src, "-o", dst});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "未检测到参考文献区。\n");
        EXPECT_FALSE(fileio::exists(dst));
    }
}

TEST(Command, DestinationNamingTheSourceIsRefused) {
    test::TempDir dir;
    const std::string src = test::make_docx(dir.file("in.docx"), LIST);
    const std::string before = test::read_file(src);
    // These must succeed before the loop: without the link, its path would name a new file, and
    // writing there would be legitimate.
    ASSERT_EQ(::symlink(src.c_str(), dir.file("link.docx").c_str()), 0);
    ASSERT_EQ(::link(src.c_str(), dir.file("hard.docx").c_str()), 0);
    // Four names for one file. Comparing strings catches only the first and resolving paths the
    // next two; the hard link has a path of its own and can be recognised only by the identity of
    // the file.
    for (const std::string& dst : {src, dir.path() + "/./in.docx", dir.file("link.docx"), dir.file("hard.docx")}) {
        auto r = run_bin("ref-reformat", {src, "-o", dst});
        EXPECT_EQ(r.status, 1) << dst;
        // The refusal comes before the report, so nothing is printed.
        EXPECT_EQ(r.out, "") << dst;
        EXPECT_NE(r.err.find("输出文件不能与输入文件相同"), std::string::npos) << r.err;
        EXPECT_EQ(test::read_file(src), before) << dst;
    }
}

TEST(Command, FailedWriteLeavesNothingAtTheDestination) {
    test::TempDir dir;
    // A media entry whose stored bytes no longer match their checksum: reading it for the copy fails.
    std::string blob(4096, 'x');
    const std::string src = test::make_docx(dir.file("in.docx"), LIST, {{"word/media/blob.bin", blob}});
    std::string bytes = test::read_file(src);
    const std::string name = "word/media/blob.bin";
    // The first match is taken as the name in the entry's local header, which in a zip file comes
    // before the central directory that repeats it. The fixed part of that header is 30 bytes long
    // and ends where the name begins.
    const std::size_t at = bytes.find(name);
    ASSERT_NE(at, std::string::npos);
    const std::size_t header = at - 30;
    // Zip stores its numbers low byte first. The casts keep a byte of 0x80 or more from being
    // sign-extended: 13 00 in hexadecimal reads as 19, the length of this name.
    const auto u16 = [&](std::size_t o) {
        return std::size_t(static_cast<unsigned char>(bytes[o])) |
               (std::size_t(static_cast<unsigned char>(bytes[o + 1])) << 8);
    };
    // The header holds the name's length at offset 26 and the extra field's at 28; the data
    // follows both. With no extra field it starts at `at` + 19.
    const std::size_t data = at + u16(header + 26) + u16(header + 28);
    // XOR with a nonzero value is certain to change the byte, and the file keeps its length, so
    // every offset in the archive still holds.
    bytes[data + 2] = static_cast<char>(bytes[data + 2] ^ 0x55);
    const std::string bad = dir.file("bad.docx");
    fileio::write_output(bad, bytes);

    const std::string dst = dir.file("out.docx");
    auto r = run_bin("ref-reformat", {bad, "-o", dst});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, expected_report()) << "the report comes before the write";
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(fileio::exists(dst));

    // A destination folder that does not exist.
    auto missing = run_bin("ref-reformat", {src, "-o", dir.file("no/such/out.docx")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(fileio::exists(dir.file("no")));

    // No temporary file is left beside the sources.
    EXPECT_EQ(run_bin("ref-reformat", {bad, "-o", dst}).status, 1);
    // The iterator also lists hidden files, so a leftover under any name in this folder would
    // raise the count.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u);  // in.docx, bad.docx
}

// The source is read before anything is printed, so neither an absent file nor one that is no zip
// archive yields part of a report.
TEST(Command, UnreadableSourcePrintsNothing) {
    test::TempDir dir;
    fileio::write_output(dir.file("not.docx"), "not a zip");
    for (const std::string& src : {dir.file("missing.docx"), dir.file("not.docx")}) {
        auto r = run_bin("ref-reformat", {src, "-o", dir.file("out.docx")});
        EXPECT_EQ(r.status, 1) << src;
        EXPECT_EQ(r.out, "") << src;
        EXPECT_FALSE(r.err.empty()) << src;
        EXPECT_FALSE(fileio::exists(dir.file("out.docx")));
    }
}

// A list that Word numbers from 3, one entry numbered through its style, and after it the
// publications part under a heading style saved with the id "1": the entries are counted as Word
// shows them, rewritten without a typed number and keep their numbering; the publications stay.
TEST(Command, ListNumberedByWordEndsAtTheNextHeading) {
    test::TempDir dir;
    const std::string W = test::W_NS_DECL;
    // The level starts at 3 and shows its number as "[%1]", so Word displays the two entries as
    // [3] and [4] though no number is typed in their text.
    const std::string numbering =
        "<w:numbering " + W +
        "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/><w:numFmt "
        "w:val=\"decimal\"/><w:lvlText w:val=\"[%1]\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId "
        "w:val=\"0\"/></w:num></w:numbering>";
    // Style "a5" carries the numbering itself, so an entry in that style has no numPr of its own.
    // Style "1" can be told as a heading by its name, not by its id.
    const std::string styles =
        "<w:styles " + W +
        "><w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"a5\"><w:name w:val=\"参考文献条目\"/><w:pPr><w:numPr><w:numId "
        "w:val=\"1\"/></w:numPr></w:pPr></w:style></w:styles>";
    const std::string num = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
    // The paragraph after the second heading uses the same numbering and would be [5] if the list
    // ran on, which is why the report is searched for "[5]".
    const std::string body = para("参考文献") + para("作者甲.题目[J].刊,2019.", num) +
                             para("作者乙. 题目[J]. 刊, 2020.", "<w:pStyle w:val=\"a5\"/>") +
                             para("攻读硕士学位期间发表的学术论文", "<w:pStyle w:val=\"1\"/>") +
                             para("作者丙.题目[J].刊,2021.", num) + para("[1] 作者丁.题目[J].刊,2022.");
    const std::string src =
        test::make_docx(dir.file("in.docx"), body, {{"word/styles.xml", styles}, {"word/numbering.xml", numbering}});
    const std::string dst = dir.file("out.docx");
    const auto r = run_bin("ref-reformat", {src, "-o", dst});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\u2705 [3] (置信度 1.0)\n   原：作者甲.题目[J].刊,2019.\n   新：[3] 作者甲. 题目[J]. 刊,2019."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\u2705 [4] "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[5]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("作者丙"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("作者丁"), std::string::npos) << r.out;

    // No "[3] " is typed into the rewritten entry, since Word would then show the number twice.
    // The second entry was already correct and stays as it was.
    EXPECT_EQ(test::refs::para_texts(dst),
              (std::vector<std::string>{"参考文献", "作者甲. 题目[J]. 刊,2019.", "作者乙. 题目[J]. 刊, 2020.",
                                        "攻读硕士学位期间发表的学术论文", "作者丙.题目[J].刊,2021.",
                                        "[1] 作者丁.题目[J].刊,2022."}));
    // The root owns the elements that ps points to, so it has to outlive them.
    const auto root = test::refs::document_of(dst);
    const auto ps = root->iter(docxutils::w("p"));
    ASSERT_EQ(ps.size(), 6u);
    EXPECT_NE(ps[1]->find(docxutils::w("pPr")), nullptr);
    EXPECT_FALSE(ps[1]->descendants(docxutils::w("numPr")).empty());
    // Only the rewritten entry carries a comment; the correct entry and all that follows the next
    // heading have none.
    EXPECT_FALSE(ps[1]->descendants(docxutils::w("commentRangeStart")).empty());
    for (std::size_t i : {2u, 3u, 4u, 5u}) EXPECT_TRUE(ps[i]->descendants(docxutils::w("commentRangeStart")).empty()) << i;
}

}  // namespace
}  // namespace vlm::ref_reformat
