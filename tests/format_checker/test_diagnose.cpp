// The diagnosis driver: which checks run in which mode and order, the structural list kept apart,
// contents lines recognised through the styles part, and failures; the manual items.
#include "tests/format_checker/general_fixture.hpp"
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/core/format_checker/diagnosis.hpp"
#include "vlm_app/core/format_checker/template_checks.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_checker;
using namespace vlm::test::fc;

namespace {

void append(Issues& to, const Issues& from) { to.insert(to.end(), from.begin(), from.end()); }

// A thesis that every general check faults.
std::string faulty_body() {
    std::string body = para("第一章 绪论") +                        // custom heading style
                       para("第三章 方法");                         // chapter two missing
    const std::vector<std::pair<std::string, std::string>> runs = {
        {"宋体", "24"}, {"黑体", "28"}, {"楷体", "30"}, {"仿宋", "32"}};  // four fonts, four sizes
    for (const auto& [f, sz] : runs) body += para("正文内容，字体 " + f, "", font(f) + size(sz));
    body += para("中文,中文") + para("更多正文");                    // half-width comma; no indents
    body += table(edge("top", "single") + edge("left", "single"));  // side rule, no caption
    body += para("参考文献") + para("[1] 作者. 题名[J]. 刊名, 2020.") + para("[3] 作者. 无年份.");
    return body + page_margins("w:top=\"1440\" w:bottom=\"2880\" w:left=\"1800\" w:right=\"1800\"");
}

const Json& body_profile() {
    static const Json p = json::parse(R"({"levels": {"body": {"zh_font": "楷体"}}})");
    return p;
}

}  // namespace

TEST(Diagnose, GeneralModeRunsEveryCheckInOrder) {
    Doc d = load_body(faulty_body());
    const std::string path = d.dir->file("t.docx");

    const std::vector<Issues> parts = {
        check_headings(d.paras),       check_heading_styles(d.st),  check_three_line(d.st.tables),
        check_fonts(d.st.font_c),      check_sizes(d.st.sz_c),      check_indent(d.st.body_total, d.st.body_no_indent),
        check_margins(d.st.margins),   check_punct(d.paras),        check_references(d.paras),
        check_captions(d.paras, d.st.tables)};
    Issues expect;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_FALSE(parts[i].empty()) << "the fixture should fault check " << i;
        append(expect, parts[i]);
    }
    sort_by_severity(expect);

    for (const Json& profile : {Json(), Json::object(), Json::array(), Json("")}) {
        SCOPED_TRACE(profile.dump());
        const Diagnosis got = _diagnose(path, profile);
        EXPECT_EQ(got.all_issues, expect);
        EXPECT_EQ(got.struct_issues, check_structural_pages(d.paras, d.st));
        EXPECT_EQ(got.st.para_count, d.st.para_count);
        EXPECT_EQ(got.st.font_c.items(), d.st.font_c.items());
        EXPECT_EQ(collect_manual_items(path, profile), _split_issues(expect).second);
    }
    // The three-line finding is the manual one; the structural list never joins the split.
    EXPECT_EQ(_split_issues(expect).second, check_three_line(d.st.tables));
}

TEST(Diagnose, TemplateModeReplacesTheStyleChecks) {
    Doc d = load_body(faulty_body());
    const std::string path = d.dir->file("t.docx");
    const Issues tmpl = template_driven_checks(d.paras, d.st, body_profile());
    ASSERT_FALSE(tmpl.empty());

    Issues expect;
    for (const Issues& part : {check_headings(d.paras), check_three_line(d.st.tables), check_punct(d.paras),
                               check_references(d.paras), check_captions(d.paras, d.st.tables), tmpl})
        append(expect, part);
    sort_by_severity(expect);

    const Diagnosis got = _diagnose(path, body_profile());
    EXPECT_EQ(got.all_issues, expect);
    EXPECT_EQ(got.struct_issues, check_structural_pages(d.paras, d.st));
    EXPECT_EQ(collect_manual_items(path, body_profile()), _split_issues(expect).second);
}

TEST(Diagnose, ManualItemsOfAPackageAlreadyRead) {
    // The fixer passes the package it has just written the copy from: the result must be what
    // reading the package again would give, in both modes, and must come from its trees alone.
    Doc d = load_body(faulty_body());
    const std::string path = d.dir->file("t.docx");
    const docxutils::LoadedPackage pkg = docxutils::load(path);
    for (const Json& profile : {Json(), body_profile()}) {
        SCOPED_TRACE(profile.dump());
        const Issues from_file = collect_manual_items(path, profile);
        ASSERT_FALSE(from_file.empty());
        EXPECT_EQ(collect_manual_items(pkg, profile), from_file);
    }
    // The main part is the caller's tree, not the one the archive holds.
    test::TempDir tmp;
    docxutils::LoadedPackage clean = docxutils::load(test::make_docx(tmp.file("c.docx"), para("正文")));
    EXPECT_TRUE(collect_manual_items(clean, Json()).empty());
    clean.root = docxutils::load(path).root;
    EXPECT_EQ(collect_manual_items(clean, Json()), collect_manual_items(path, Json()));
    // A package that cannot be opened lists nothing, as before.
    EXPECT_TRUE(collect_manual_items(tmp.file("missing.docx"), Json()).empty());
    EXPECT_TRUE(collect_manual_items(docxutils::LoadedPackage{}, Json()).empty());
}

TEST(Diagnose, ManualItemsLeaveOutOnlyChecksThatNeverGiveOne) {
    // The manual list skips the checks whose messages are fixed words and numbers. Headings,
    // references and tables whose own texts hold the words that make a finding manual must not
    // change that: the list is still the manual half of the whole diagnosis.
    std::string body = para("第一章 附录与声明") + para("1.1 封面") + para("1.2 附录") + para("1.4 声明") +
                       para("1.5 三线表") + para("第三章 封面声明") + para("正文,附录声明") +
                       table(edge("top", "single") + edge("insideV", "single"), para("附录表格线")) +
                       table("", para("声明")) + para("参考文献") + para("[1] 原创性声明. 附录[J]. 2020.") +
                       para("[3] 封面. 三线表.");
    body += page_margins("w:top=\"1440\" w:bottom=\"2880\" w:left=\"1800\" w:right=\"1000\"");
    Doc d = load_body(body);
    const std::string path = d.dir->file("t.docx");
    const docxutils::LoadedPackage pkg = docxutils::load(path);
    ASSERT_FALSE(check_headings(d.paras).empty());
    ASSERT_FALSE(check_references(d.paras).empty());
    ASSERT_FALSE(check_captions(d.paras, d.st.tables).empty());
    for (const Json& profile : {Json(), body_profile()}) {
        SCOPED_TRACE(profile.dump());
        const Issues want = _split_issues(_diagnose(path, profile).all_issues).second;
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(collect_manual_items(pkg, profile), want);
    }
}

TEST(Diagnose, ProfileInUse) {
    EXPECT_FALSE(_profile_in_use(Json()));
    EXPECT_FALSE(_profile_in_use(Json::object()));
    EXPECT_TRUE(_profile_in_use(json::parse(R"({"source": ""})")));
    EXPECT_FALSE(_profile_in_use(json::parse("[1]")));

    // A non-empty profile that is no map has no sound meaning: an error, and no manual items.
    test::TempDir tmp;
    const std::string path = test::make_docx(tmp.file("t.docx"), para("正文"));
    for (const char* text : {"[1]", "\"Heading1\"", "3", "true"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(_diagnose(path, json::parse(text)), Error);
        EXPECT_TRUE(collect_manual_items(path, json::parse(text)).empty());
    }
}

TEST(Diagnose, ContentsLinesAreKnownByTheirStyleNames) {
    // The contents entry uses a translated style id whose name only the styles part gives. Taken
    // for the reference heading, it would hide the half-width comma of the body.
    const std::string styles = std::string("<w:styles ") + test::W_NS_DECL +
                               "><w:style w:type=\"paragraph\" w:styleId=\"11\"><w:name w:val=\"toc 1\"/></w:style>"
                               "</w:styles>";
    const std::string body = styled("参考文献12", "11") + para("第一章 绪论") + para("中文,中文") + para("参考文献") +
                             para("[1] 作者. 题名. 2020.");
    test::TempDir tmp;
    const std::string path = test::make_docx(tmp.file("t.docx"), body, {{"word/styles.xml", styles}});
    const Diagnosis d = _diagnose(path);
    const auto is_punct = [](const Issue& i) { return text::contains(i.msg, "半角标点"); };
    EXPECT_EQ(std::count_if(d.all_issues.begin(), d.all_issues.end(), is_punct), 1);

    // Without a styles part that parses, the page number glued on still tells a contents line.
    const std::string broken = test::make_docx(tmp.file("b.docx"), body, {{"word/styles.xml", "<w:styles"}});
    const Diagnosis b = _diagnose(broken);
    EXPECT_EQ(std::count_if(b.all_issues.begin(), b.all_issues.end(), is_punct), 1);
    EXPECT_EQ(b.st.para_count, 5);
}

TEST(Diagnose, BrokenPackagesRaiseAndGiveNoManualItems) {
    test::TempDir tmp;
    const std::string text_file = tmp.file("text.docx");
    test::write_package(tmp.file("dummy.docx"), {{"a", "b"}});  // a zip without a main part
    {
        std::FILE* f = std::fopen(text_file.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("not a zip", f);
        std::fclose(f);
    }
    const std::vector<std::string> paths = {
        tmp.file("missing.docx"),
        text_file,
        tmp.file("dummy.docx"),
        test::write_package(tmp.file("bad_xml.docx"), {{"word/document.xml", "<w:document><w:body>"}}),
        test::write_package(tmp.file("entity.docx"),
                            {{"word/document.xml", "<!DOCTYPE d [<!ENTITY e \"x\">]><d>&e;</d>"}}),
    };
    for (const std::string& p : paths) {
        SCOPED_TRACE(p);
        EXPECT_THROW(_diagnose(p), Error);
        EXPECT_TRUE(collect_manual_items(p).empty());
        EXPECT_TRUE(collect_manual_items(p, body_profile()).empty());
    }
}

TEST(Diagnose, CorpusThesisWithTranslatedContentsStyles) {
    VLM_NEEDS_CORPUS();
    // Its contents lines use style ids "11", "12", "7" named "toc 1" and so on; the contents line
    // 「参考文献37」 is no reference heading.
    const std::string path = test::corpus("30-xupt-bachelor-thesis-filled.docx");
    const docxutils::LoadedPackage pkg = docxutils::load(path);
    const docxutils::StyleMap styles = docxutils::load_styles(path);
    const docxutils::ParagraphRecords paras = docxutils::paragraphs(*pkg.root, &styles);
    const auto ref = find_ref_start(paras);
    ASSERT_TRUE(ref);
    EXPECT_EQ(text::strip(paras[*ref].text), "参考文献");
    std::size_t last_chapter = 0;
    for (std::size_t i = 0; i < paras.size(); ++i)
        if (!paras[i].in_toc && text::starts_with(text::strip(paras[i].text), "第") &&
            docxutils::detect_heading(text::strip(paras[i].text)).level == 1)
            last_chapter = i;
    EXPECT_GT(last_chapter, 0u);
    EXPECT_GT(*ref, last_chapter);

    // In template mode the real chapters and sections are compared, not the contents lines: a
    // school's own heading styles, which the thesis does not use, name them.
    const Json profile = json::parse(
        R"({"headingStyles": {"1": {"styleId": "H1", "name": "章"}, "2": {"styleId": "H2", "name": "节"}},
            "levels": {"body": {"sz": 30}}})");
    const Diagnosis d = _diagnose(path, profile);
    const auto find_in = [](const Diagnosis& in, std::string_view prefix) -> std::string {
        for (const Issue& i : in.all_issues)
            if (text::starts_with(i.msg, prefix)) return i.msg;
        return "";
    };
    const auto find = [&](std::string_view prefix) { return find_in(d, prefix); };
    // Saved by Chinese Word, its headings stand in styles "2" and "3" named "heading 1" and
    // "heading 2": the manual form's Heading1 and Heading2 under other ids.
    const Diagnosis manual = _diagnose(path, json::parse(R"({"source": "手动填写格式",
        "headingStyles": {"1": {"styleId": "Heading1", "name": "标题 1"}, "2": {"styleId": "Heading2", "name": "标题 2"}}})"));
    EXPECT_EQ(find_in(manual, "一级标题未使用"), "");
    EXPECT_EQ(find_in(manual, "二级标题未使用"), "");
    const std::string h1 = find("一级标题未使用学校指定样式（应为 章 / H1）");
    const std::string h2 = find("二级标题未使用学校指定样式（应为 节 / H2）");
    const std::string body = find("正文字号应为");
    EXPECT_NE(h1.find("「第一章 绪论」"), std::string::npos) << h1;
    EXPECT_NE(h2.find("「1.1选题背景与意义」"), std::string::npos) << h2;
    EXPECT_EQ(h2.find("意义1」"), std::string::npos) << h2;  // the contents line with its page number
    EXPECT_FALSE(body.empty());
}
