// Inputs made to cost time or memory, run through both check commands: each ends quickly, with a
// clear error where the input passes a bound, and with the check where it stays within them.
#include "tests/support/fixture.hpp"
#include "tests/support/rawzip.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace vlm;

namespace {

const std::string MIB_OF_ZEROS(std::size_t(1) << 20, '\0');
const std::string BODY_START = "<w:p><w:r><w:t>";
const std::string BODY_END = "</w:t></w:r></w:p>";

std::string written_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A package of the given entries beside content types and package relationships.
std::string raw_docx(const std::string& path, std::vector<test::RawEntry> entries) {
    entries.insert(entries.begin(), {test::plain_entry("[Content_Types].xml", test::content_types_xml()),
                                     test::plain_entry("_rels/.rels", test::package_rels_xml())});
    return test::write_raw_zip(path, entries);
}

// The main part as one paragraph holding one run of `mib` MiB of Chinese text.
test::RawEntry single_run_document(std::uint32_t mib) {
    const std::string xml = test::document_xml(BODY_START + "@" + BODY_END);
    const auto at = xml.find('@');
    std::string block;
    while (block.size() + 3 <= (std::size_t(1) << 20)) block += "论";
    block.resize(std::size_t(1) << 20, ' ');
    return test::repeated_entry("word/document.xml", xml.substr(0, at), block, mib, xml.substr(at + 1));
}

std::string keys_object(std::size_t keys, const std::string& last = "") {
    std::string s = "{";
    for (std::size_t i = 0; i < keys; ++i) s += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
    return s + last + "}";
}

struct CommandRun {
    const char* command;
    std::vector<std::string> args;
};
// The two commands on a thesis, with a profile when one is given, writing their report to `out`.
std::vector<CommandRun> both_commands(const std::string& thesis, const std::string& profile, const std::string& out) {
    return {{"format-checker", {thesis, "--profile", profile, "-o", out}}, {"format-check", {thesis, profile, "-o", out}}};
}

}  // namespace

TEST(BoundedInputs, ProfilesOfAMillionKeys) {
    test::TempDir tmp;
    const std::string thesis = test::make_docx(tmp.file("t.docx"), BODY_START + "正文内容。" + BODY_END);
    const std::string out = tmp.file("r.md");
    // One object of a million keys (about 16 MB) is no profile.
    const std::string flat = written_file(tmp.file("flat.json"), keys_object(1'000'000));
    ASSERT_GT(fileio::read_file(flat).size(), std::size_t(15) << 20);
    for (const CommandRun& r : both_commands(thesis, flat, out)) {
        SCOPED_TRACE(r.command);
        const auto res = test::run_bin(r.command, r.args);
        EXPECT_EQ(res.status, 1);
        EXPECT_NE(res.err.find("一个对象的键超过 1000 个"), std::string::npos) << res.err;
        EXPECT_FALSE(fileio::exists(out));
    }
    // A million keys within the bound, in the sections the checks read and in one they never
    // read: read in linear time, and every look-up stays within one bounded object.
    std::string spread = std::string("{\"headings\": {\"1\": " + keys_object(990, ", \"size\": \"32\", \"font\": \"黑体\"")) +
                         "}, \"body\": " + keys_object(990, ", \"size\": \"24\"") +
                         ", \"page\": " + keys_object(990, ", \"top\": 2.5") + ", \"unused\": [";
    for (int i = 0; i < 997; ++i) spread += (i ? ", " : "") + keys_object(1000);
    const std::string spread_file = written_file(tmp.file("spread.json"), spread + "]}");
    for (const CommandRun& r : both_commands(thesis, spread_file, out)) {
        SCOPED_TRACE(r.command);
        const auto res = test::run_bin(r.command, r.args);
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_TRUE(fileio::exists(out));
        std::remove(out.c_str());
    }
}

TEST(BoundedInputs, PackagesPastTheInflatedSizeBounds) {
    test::TempDir tmp;
    const std::string profile = written_file(tmp.file("p.json"), "{\"body\": {\"size\": \"24\"}}");
    const std::string out = tmp.file("r.md");
    // Five honest parts of 300 to 500 MiB in a package of about 2.5 MB, the main part among them.
    std::vector<test::RawEntry> parts;
    for (std::uint32_t mib : {300u, 350u, 400u, 450u})
        parts.push_back(test::repeated_entry("word/media/p" + std::to_string(mib) + ".bin", "", MIB_OF_ZEROS, mib, ""));
    parts.push_back(test::repeated_entry("word/document.xml", "", MIB_OF_ZEROS, 500, ""));
    const std::string huge = raw_docx(tmp.file("huge.docx"), parts);
    // A single run of 50 MiB.
    const std::string long_run = raw_docx(tmp.file("run50.docx"), {single_run_document(50)});
    for (const std::string& thesis : {huge, long_run}) {
        for (const CommandRun& r : both_commands(thesis, profile, out)) {
            SCOPED_TRACE(std::string(r.command) + " " + thesis);
            const auto res = test::run_bin(r.command, r.args);
            EXPECT_EQ(res.status, 1);
            EXPECT_EQ(res.err, "压缩包条目过大：word/document.xml（解压后超过 32 MB，不是正常的论文文档）：" + thesis + "\n");
            EXPECT_FALSE(fileio::exists(out));
        }
    }
}

TEST(BoundedInputs, ALongSingleRunWithinTheBoundIsCheckedInLinearTime) {
    test::TempDir tmp;
    const std::string profile = written_file(tmp.file("p.json"), "{\"body\": {\"size\": \"24\"}}");
    const std::string out = tmp.file("r.md");
    const std::string thesis = raw_docx(tmp.file("run.docx"), {single_run_document(30)});
    for (const CommandRun& r : both_commands(thesis, profile, out)) {
        SCOPED_TRACE(r.command);
        const auto res = test::run_bin(r.command, r.args);
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_TRUE(fileio::exists(out));
        std::remove(out.c_str());
    }
}

TEST(BoundedInputs, AStylesPartThatLiesAboutItsSizeIsReportedAndSkipped) {
    test::TempDir tmp;
    test::RawEntry styles = test::repeated_entry("word/styles.xml", "", MIB_OF_ZEROS, 2200, "");
    styles.size = 1000;
    const std::string thesis = raw_docx(
        tmp.file("t.docx"),
        {test::plain_entry("word/document.xml", test::document_xml(BODY_START + "正文内容。" + BODY_END)), styles});
    const std::string out = tmp.file("r.md");
    const auto res = test::run_bin("format-checker", {thesis, "-o", out});
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.err,
              "注意：样式部件无法读取，检查在没有样式表的情况下继续，目录行的识别可能不完整（不是有效的 .docx 文件（压缩包已损坏："
              "word/styles.xml 解压后比记录的大小 1000 字节更长）：" + thesis + "）\n");
    EXPECT_TRUE(fileio::exists(out));
}
