// The heading style map: which style a template's numbered headings of each level use most.
#include "tests/format_profile/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/platform/xml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_profile;
using namespace vlm::test::profile;

namespace {

Json heading_map(const std::string& path) {
    docxutils::StyleMap sm = docxutils::load_styles(path);
    docxutils::LoadedPackage pkg = docxutils::load(path);
    return _heading_style_map(sm, pkg);
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(HeadingStyleMap, MostUsedStylePerLevel) {
    test::TempDir tmp;
    const std::string styles = styles_part(
        style("Normal", "Normal") + style("Heading1", "heading 1") + style("2", "heading 2") +
        style("Heading2", "heading 2") + style("Heading3", "heading 3") + style("TOC1", "toc 1") +
        style("mulu", "目录 2") + style("Contents2", "Contents 2") + style("X", "heading 4"));
    std::string body;
    // Level 1: mostly in "Normal", which is no heading style; the style named for the level is.
    body += para("第一章 绪论", "Normal") + para("第二章 方法", "Normal") + para("第三章 结果", "Heading1");
    // Level 2: five each in "2" and "Heading2", "2" counted first.
    for (int i = 1; i <= 5; ++i)
        body += para("1." + std::to_string(i) + " 小节", "2") + para("2." + std::to_string(i) + " 小节", "Heading2");
    // Not counted: contents styles, contents residue, level 4, no style, no heading number.
    body += repeat(para("1.1 研究背景", "TOC1") + para("1.2 研究方法", "mulu") + para("1.3 研究内容", "Contents2") +
                       para("1.4 研究意义", "toc 2"),
                   6);
    body += repeat(para("1.1 研究背景 3", "Heading2"), 3);
    body += repeat(para("1.1.1.1 细节", "X"), 4);
    body += repeat(para("1.1.1 无样式"), 4) + repeat("<w:p><w:pPr><w:pStyle w:val=\"\"/></w:pPr><w:r><w:t>1.1.1 空样式</w:t></w:r></w:p>", 2);
    body += repeat(para("绪论", "Heading3"), 4);
    body += para("1.1.1 三级", "Heading3") + para("1.1.2 三级", "Heading2");
    const std::string path = test::make_docx(tmp.file("t.docx"), body, {{"word/styles.xml", styles}});

    const Json hs = heading_map(path);
    EXPECT_EQ(keys(hs), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(hs["1"]["styleId"], "Heading1");
    EXPECT_EQ(hs["2"]["styleId"], "2");
    EXPECT_EQ(hs["2"]["name"], "heading 2");
    EXPECT_EQ(hs["3"]["styleId"], "Heading3");  // equal counts: the one counted first
}

TEST(HeadingStyleMap, UnstyledHeadingsAreNotCountedSoAFewStyledOnesWin) {
    test::TempDir tmp;
    const std::string styles = styles_part(style("Normal", "Normal") + style("Heading1", "heading 1"));
    const std::string body = repeat(para("第一章 绪论"), 5) + para("第二章 方法", "Heading1");
    const std::string path = test::make_docx(tmp.file("t.docx"), body, {{"word/styles.xml", styles}});
    const Json hs = heading_map(path);
    EXPECT_EQ(keys(hs), (std::vector<std::string>{"1"}));
    EXPECT_EQ(hs["1"]["styleId"], "Heading1");
}

TEST(HeadingStyleMap, EntryFieldsAndStyleXml) {
    test::TempDir tmp;
    const std::string styles = styles_part(
        style("Heading1", "标题 1", R"(<w:rFonts w:eastAsia="" w:ascii="Arial"/><w:b/><w:sz w:val="32"/>)") +
        style("Heading3", "heading 3") + "<w:style w:type=\"paragraph\" w:styleId=\"zh2\"/>" +
        "<w:style w:type=\"paragraph\" w:styleId=\"zh1\"><w:name w:val=\"标题一\"/>"
        "<w:rPr><w:rFonts w:eastAsia=\"黑体\" w:ascii=\"Arial\"/></w:rPr></w:style>");
    const std::string body = para("第一章 绪论", "Heading1") + para("1.1 背景", "Heading2") +
                             para("1.1.1 细节", "Heading3");
    const std::string path = test::make_docx(tmp.file("t.docx"), body, {{"word/styles.xml", styles}});

    const Json hs = heading_map(path);
    ASSERT_EQ(keys(hs), (std::vector<std::string>{"1", "2", "3"}));
    const std::string xml1 = docxutils::style_xml(path, "Heading1");
    ASSERT_NE(xml1.find("w:styleId=\"Heading1\""), std::string::npos);
    const Json expect1 = {{"level", 1},   {"styleId", "Heading1"}, {"name", "标题 1"},
                          {"font", "Arial"}, {"size", "32"},        {"xml", xml1}};
    EXPECT_EQ(one_line(hs["1"]), one_line(expect1));
    // The xml is the style on its own and parses by itself.
    EXPECT_EQ(xml::parse(hs["1"]["xml"].get<std::string>())->get(docxutils::w("styleId")), "Heading1");
    // A standard id the styles part does not define: the id as name, nothing else.
    const Json expect2 = {{"level", 2}, {"styleId", "Heading2"}, {"name", "Heading2"},
                          {"font", ""}, {"size", ""},            {"xml", ""}};
    EXPECT_EQ(one_line(hs["2"]), one_line(expect2));
    EXPECT_EQ(hs["3"]["font"], "");
    EXPECT_EQ(hs["3"]["size"], "");
    EXPECT_NE(hs["3"]["xml"], "");

    // The East-Asian font comes before ascii; a style without a name is no heading style, and
    // level 3, without a numbered heading, has the style named for it.
    const std::string body2 = para("第一章 绪论", "zh1") + para("1.1 背景", "zh2");
    const std::string path2 = test::make_docx(tmp.file("t2.docx"), body2, {{"word/styles.xml", styles}});
    const Json hs2 = heading_map(path2);
    EXPECT_EQ(keys(hs2), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(hs2["3"]["styleId"], "Heading3");
    EXPECT_EQ(hs2["1"]["font"], "黑体");
}

TEST(HeadingStyleMap, NoHeadingsGivesEmptyMap) {
    test::TempDir tmp;
    const std::string path = test::make_docx(tmp.file("t.docx"), para("摘要", "Heading1") + para("正文"));
    EXPECT_EQ(one_line(heading_map(path)), "{}");
    docxutils::LoadedPackage none;
    EXPECT_EQ(one_line(_heading_style_map(docxutils::StyleMap{}, none)), "{}");
}

// A heading style's definition names the template's ids, which mean nothing in a thesis: the
// entry names each style its chain, next and link reach, with the definition the fixer folds in.
TEST(HeadingStyleMap, TheStylesADefinitionNamesComeByName) {
    test::TempDir tmp;
    auto def = [](const std::string& id, const std::string& name, const std::string& refs,
                  const std::string& type = "paragraph") {
        return "<w:style w:type=\"" + type + "\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" + refs +
               "</w:style>";
    };
    auto ref = [](const std::string& what, const std::string& id) { return "<w:" + what + " w:val=\"" + id + "\"/>"; };
    const std::string styles = styles_part(
        def("a", "Normal", "") + def("tb", "模板标题", ref("basedOn", "a")) +
        def("1", "heading 1", ref("basedOn", "tb") + ref("next", "a") + ref("link", "10")) +
        def("10", "标题 1 字符", ref("link", "1"), "character") +
        // Based on itself, and naming a style the part does not define.
        def("2", "heading 2", ref("basedOn", "2") + ref("next", "missing")));
    const std::string path = test::make_docx(tmp.file("t.docx"), para("第一章 绪论", "1") + para("1.1 背景", "2"),
                                             {{"word/styles.xml", styles}});
    const Json hs = heading_map(path);
    ASSERT_EQ(keys(hs), (std::vector<std::string>{"1", "2"}));
    const Json& refs = hs["1"]["refs"];
    EXPECT_EQ(keys(refs), (std::vector<std::string>{"tb", "a", "10"}));
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"tb", "模板标题"}, {"a", "Normal"}, {"10", "标题 1 字符"}}) {
        EXPECT_EQ(refs[id]["name"], name) << id;
        EXPECT_EQ(refs[id]["xml"], docxutils::style_xml(path, id)) << id;
    }
    EXPECT_FALSE(hs["2"].contains("refs"));
}
