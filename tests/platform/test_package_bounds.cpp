// Packages made to cost work: inflated sizes past the bounds, entries that lie about their size,
// duplicate names. Each must be refused at once with a message for the user.
#include "tests/support/fixture.hpp"
#include "tests/support/rawzip.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

using namespace vlm;

namespace {

const std::string MIB_OF_ZEROS(std::size_t(1) << 20, '\0');

std::string read_error(const vlm::zip::Archive& z, const std::string& name) {
    try {
        z.read(name);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(PackageBounds, PartsPastTheBoundsAreRefusedBeforeInflating) {
    test::TempDir tmp;
    // Five honest parts of 300 to 500 MiB each, under the old per-entry bound.
    std::vector<test::RawEntry> parts;
    for (std::uint32_t mib : {300u, 350u, 400u, 450u, 500u})
        parts.push_back(test::repeated_entry("p" + std::to_string(mib), "", MIB_OF_ZEROS, mib, ""));
    const std::string path = test::write_raw_zip(tmp.file("big.zip"), parts);
    vlm::zip::Archive z(path);
    for (const auto& p : parts) {
        const std::string err = read_error(z, p.name);
        EXPECT_EQ(err, "压缩包条目过大：" + p.name + "（解压后超过 32 MB，不是正常的论文文档）：" + path);
    }

    // Parts each within the per-part bound stop at the bound of the whole package.
    vlm::zip::Limits small;
    small.max_entry_bytes = 2 << 20;
    small.max_total_bytes = 5 << 20;
    const std::string three = test::write_raw_zip(
        tmp.file("three.zip"), {test::repeated_entry("a", "", MIB_OF_ZEROS, 2, ""),
                                test::repeated_entry("b", "", MIB_OF_ZEROS, 2, ""),
                                test::repeated_entry("c", "", MIB_OF_ZEROS, 2, "")});
    vlm::zip::Archive zs(three, small);
    EXPECT_EQ(zs.read("a")->size(), 2u << 20);
    EXPECT_EQ(zs.read("b")->size(), 2u << 20);
    EXPECT_EQ(read_error(zs, "c"), "压缩包解压后的内容过大：读到 c 时已超过 5 MB，不是正常的论文文档：" + three);
}

TEST(PackageBounds, AnEntryThatLiesAboutItsSizeIsDamaged) {
    test::TempDir tmp;
    // Declares 1,000 bytes and inflates to 2,200 MiB.
    test::RawEntry liar = test::repeated_entry("word/styles.xml", "", MIB_OF_ZEROS, 2200, "");
    liar.size = 1000;
    // Declares more than it holds.
    test::RawEntry short_one = test::plain_entry("short.xml", "<a/>");
    short_one.size = 100;
    const std::string path = test::write_raw_zip(tmp.file("liar.zip"), {liar, short_one});
    vlm::zip::Archive z(path);
    EXPECT_EQ(read_error(z, "word/styles.xml"),
              "不是有效的 .docx 文件（压缩包已损坏：word/styles.xml 解压后比记录的大小 1000 字节更长）：" + path);
    EXPECT_EQ(read_error(z, "short.xml"), "不是有效的 .docx 文件（压缩包已损坏：short.xml 数据不完整）：" + path);
}

TEST(PackageBounds, DuplicatePartNamesAreADamagedPackage) {
    test::TempDir tmp;
    const std::string path = test::write_raw_zip(
        tmp.file("dup.docx"), {test::plain_entry("word/document.xml", "<a/>"), test::plain_entry("word/document.xml", "<b/>")});
    try {
        vlm::zip::Archive z(path);
        FAIL() << "opened";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "不是有效的 .docx 文件（压缩包已损坏：有重名的部件）：" + path);
    }
}

TEST(PackageBounds, AnUnknownCompressionIsNamedWithItsPart) {
    test::TempDir tmp;
    test::RawEntry odd = test::plain_entry("word/document.xml", "<a/>");
    odd.method = 98;  // PPMd, which the zip reader does not inflate
    const std::string path = test::write_raw_zip(tmp.file("odd.docx"), {odd});
    vlm::zip::Archive z(path);
    EXPECT_EQ(read_error(z, "word/document.xml"),
              "不是有效的 .docx 文件（word/document.xml 使用了不支持的压缩方式）：" + path);
}
