// Faults planted into a copy of a real thesis, checked against its own school's template: each
// adds its one record to the thesis's own report and changes no other.
#include "tests/format_check/fc_fixture.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_check;

namespace {

// A copy of a corpus thesis whose main document has `from` (its last occurrence) replaced by `to`.
std::string planted(test::TempDir& dir, const std::string& name, const std::string& from, const std::string& to) {
    const zip::Archive z(test::corpus(name));
    test::Parts parts;
    for (const auto& e : z.entries()) {
        std::string data = *z.read(e.name);
        if (e.name == "word/document.xml") {
            const auto at = data.rfind(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) data.replace(at, from.size(), to);
        }
        parts.emplace_back(e.name, data);
    }
    return test::write_package(dir.file("planted.docx"), parts);
}

std::vector<std::string> messages(const Issues& issues) {
    std::vector<std::string> out;
    for (const DiagnosisIssue& i : issues) out.push_back(i.msg);
    std::sort(out.begin(), out.end());
    return out;
}

// What `b` holds more of than `a`, both sorted.
std::vector<std::string> more_in(const std::vector<std::string>& b, const std::vector<std::string>& a) {
    std::vector<std::string> out;
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(out));
    return out;
}

struct Planted {
    const char* name;
    std::string from, to;
    std::vector<std::string> added, gone;  // the records the planted copy adds and loses
};

void expect_planted(const std::string& thesis, const std::string& tpl, const std::vector<Planted>& cases) {
    const Json profile = format_profile::extract(test::corpus(tpl));
    const std::vector<std::string> own = messages(check(test::corpus(thesis), profile));
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::vector<std::string> got = messages(check(planted(dir, thesis, c.from, c.to), profile));
        EXPECT_EQ(more_in(got, own), c.added);
        EXPECT_EQ(more_in(own, got), c.gone);
    }
}

}  // namespace

TEST(CheckRealTheses, PlantedFaultsAgainstTheThesisTemplate) {
    VLM_NEEDS_CORPUS();
    // The thesis's chapters and sections are in heading styles with typed numbers, its body in the
    // default style with no size of its own, its captions 五号.
    const std::string ch2 = "<w:pStyle w:val=\"2\"/></w:pPr><w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr><w:t>第二章";
    const std::string s21 = "w:name=\"_Toc483823563\"/><w:r><w:rPr><w:rFonts w:hAnsi=\"宋体\"/></w:rPr><w:t>2.1</w:t>";
    const std::string body = "<w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr><w:t>网络爬虫（Web crawler）";
    const std::string caption = "<w:sz w:val=\"21\"/><w:szCs w:val=\"20\"/></w:rPr><w:t>图2.1 爬虫的工作流程";
    expect_planted(
        "30-xupt-bachelor-thesis-filled.docx", "29-xupt-bachelor-template.docx",
        {
            {"a chapter title in 宋体", ch2,
             "<w:pStyle w:val=\"2\"/></w:pPr><w:r><w:rPr><w:rFonts w:hint=\"eastAsia\" w:eastAsia=\"宋体\"/></w:rPr><w:t>第二章",
             {"一级标题「第二章  网络爬虫技术」与模板不符：中文字体 宋体≠模板 黑体"}, {}},
            {"a section title in 小二", s21,
             "w:name=\"_Toc483823563\"/><w:r><w:rPr><w:rFonts w:hAnsi=\"宋体\"/><w:sz w:val=\"36\"/></w:rPr><w:t>2.1</w:t>",
             {"二级标题「2.1网络爬虫的基本架构及工作流程」与模板不符：字号 36≠模板 28"}, {}},
            {"a body paragraph in 五号", body,
             "<w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/><w:sz w:val=\"21\"/></w:rPr><w:t>网络爬虫（Web crawler）",
             {"正文段落「网络爬虫（Web crawler）是一种」与模板不符：字号 21≠模板 24"}, {}},
            {"a caption in 小五 is no body text", caption,
             "<w:sz w:val=\"18\"/><w:szCs w:val=\"20\"/></w:rPr><w:t>图2.1 爬虫的工作流程", {}, {}},
        });
}

TEST(CheckRealTheses, PlantedFaultsInAThesisWordNumbers) {
    VLM_NEEDS_CORPUS();
    // Word numbers 21-fudan's chapters and sections, so no number stands in their text, and its
    // body is in a style of its own ("200"). Its chapter titles are 小二 where 23-dlnu asks 三号.
    const std::string intro = "<w:rFonts w:hint=\"eastAsia\"/></w:rPr><w:lastRenderedPageBreak/><w:t>引言</w:t>";
    const std::string shd = "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FFFFFF\"/></w:rPr><w:t>日常机器人是一个正在发展的领域";
    expect_planted(
        "21-fudan-bachelor-thesis-2023.docx", "23-dlnu-master-template-2023.docx",
        {
            {"a chapter title in 宋体", intro,
             "<w:rFonts w:hint=\"eastAsia\" w:eastAsia=\"宋体\"/></w:rPr><w:lastRenderedPageBreak/><w:t>引言</w:t>",
             {"一级标题「引言」与模板不符：字号 36≠模板 32；中文字体 宋体≠模板 黑体"},
             {"一级标题「引言」与模板不符：字号 36≠模板 32"}},
            {"a body paragraph in 五号", shd,
             "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FFFFFF\"/><w:sz w:val=\"21\"/></w:rPr><w:t>日常机器人是一个正在发展的领域",
             {"正文段落「日常机器人是一个正在发展的领域。随着人口」与模板不符：字号 21≠模板 24"}, {}},
        });
}
