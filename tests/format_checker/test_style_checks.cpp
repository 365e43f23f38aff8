// Style consistency checks: heading styles, fonts, sizes, first-line indents and page margins.
#include "tests/format_checker/general_fixture.hpp"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::format_checker;
using namespace vlm::test::fc;

TEST(CheckHeadingStyles, OneCustomHeadingIsEnough) {
    struct Case {
        long long builtin, custom;
        Issues want;
    };
    const std::vector<Case> cases = {
        {12, 0, {}},
        {0, 0, {}},
        {0, 1,
         {{"中", "检测到 1 处文本层级标题，其中 1 处使用「自定义样式」、仅 0 处使用 Word 内置 Heading 样式 → "
                 "文档大概率无法直接自动生成目录，建议用 headings-fix 套标题样式。"}}},
        {7, 3,
         {{"中", "检测到 10 处文本层级标题，其中 3 处使用「自定义样式」、仅 7 处使用 Word 内置 Heading 样式 → "
                 "文档大概率无法直接自动生成目录，建议用 headings-fix 套标题样式。"}}},
    };
    for (const auto& c : cases) {
        DocumentStats st;
        st.heading_builtin = c.builtin;
        st.heading_custom = c.custom;
        EXPECT_EQ(check_heading_styles(st), c.want) << c.builtin << "/" << c.custom;
    }
}

// A thesis of one chapter: its title, `extra` paragraphs as given, then one body paragraph per
// count, set in the font or size `props` makes of the name.
template <class Props>
Doc body_paragraphs(const std::vector<std::pair<std::string, int>>& paras, Props props, const std::string& extra = "") {
    std::string body = "<w:p><w:r><w:t>第一章 绪论</w:t></w:r></w:p>" + extra;
    for (const auto& [name, n] : paras)
        for (int i = 0; i < n; ++i) body += "<w:p>" + run("正文内容", props(name)) + "</w:p>";
    return load_body(body);
}

TEST(CheckFonts, TwoFontsInTheBodyListTheTopSix) {
    // Paragraph counts per font, in the order the fonts first occur.
    struct Case {
        std::vector<std::pair<std::string, int>> paras;
        std::string want;  // "" for no finding
    };
    const std::string tail = "）。中文正文通常应统一（如正文宋体、英文 Times New Roman），标题可用黑体。";
    const std::vector<Case> cases = {
        {{{"宋体", 5}}, ""},
        {{{"宋体", 5}, {"黑体", 2}}, "中文字体疑似随意混用：正文段落检测到 2 种（宋体(5 段)、黑体(2 段)" + tail},
        // eight fonts: all counted, six listed; equal counts keep document order
        {{{"宋体", 9}, {"仿宋", 1}, {"隶书", 2}, {"幼圆", 1}, {"楷体", 2}, {"新宋体", 1}, {"等线", 1}, {"黑体", 3}},
         "中文字体疑似随意混用：正文段落检测到 8 种（宋体(9 段)、黑体(3 段)、隶书(2 段)、楷体(2 段)、仿宋(1 段)、幼圆(1 段)" + tail},
        // Latin fonts written in the East-Asian slot are no Chinese fonts
        {{{"宋体", 5}, {"Arial", 3}, {"Helvetica Neue", 2}, {"Times New Roman", 1}}, ""},
    };
    for (const auto& c : cases) {
        const Doc d = body_paragraphs(c.paras, [](const std::string& n) { return font(n); });
        const Issues got = check_fonts(d.st.body_font_c);
        if (c.want.empty()) {
            EXPECT_TRUE(got.empty()) << got.front().msg;
        } else {
            EXPECT_EQ(got, (Issues{{"中", c.want}}));
        }
    }
    // A heading, a caption and a code line bring their own fonts: the body stays in one, while
    // the statistics count every run.
    const std::string own = "<w:p>" + run("1.1 研究背景", font("黑体")) + "</w:p><w:p>" + run("图1-1 系统结构", font("楷体")) +
                            "</w:p><w:p>" + run("int main() {", "<w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\" w:eastAsia=\"仿宋\"/>") +
                            "</w:p>";
    const Doc d = body_paragraphs({{"宋体", 3}}, [](const std::string& n) { return font(n); }, own);
    EXPECT_EQ(check_fonts(d.st.body_font_c), Issues{});
    EXPECT_EQ(d.st.font_c.size(), 4u);
}

TEST(CheckSizes, TwoSizesInTheBodyListedInPoints) {
    struct Case {
        std::vector<std::pair<std::string, int>> paras;
        std::string want;
    };
    const std::string tail = "），正文应统一一种字号（如小四/12pt），与标题明显分层。";
    const std::vector<Case> cases = {
        {{{"24", 3}}, ""},
        // odd half-points keep their half: 21 is 10.5pt, 25 is 12.5pt
        {{{"25", 1}, {"21", 2}, {"20", 1}, {"44", 3}},
         "字号种类较多：正文段落检测到 4 种（22pt(3 段)、10.5pt(2 段)、12.5pt(1 段)、10pt(1 段)" + tail},
        // seven sizes, six listed by count with ties in document order
        {{{"24", 5}, {"21", 1}, {"28", 1}, {"32", 2}, {"36", 1}, {"44", 1}, {"18", 1}},
         "字号种类较多：正文段落检测到 7 种（12pt(5 段)、16pt(2 段)、10.5pt(1 段)、14pt(1 段)、18pt(1 段)、22pt(1 段)" + tail},
        // a size that is no whole number is shown as written rather than failing the check
        {{{"24", 1}, {"小四", 1}}, "字号种类较多：正文段落检测到 2 种（12pt(1 段)、小四(1 段)" + tail},
    };
    for (const auto& c : cases) {
        const Doc d = body_paragraphs(c.paras, [](const std::string& n) { return size(n); });
        const Issues got = check_sizes(d.st.body_sz_c);
        if (c.want.empty()) {
            EXPECT_TRUE(got.empty()) << got.front().msg;
        } else {
            EXPECT_EQ(got, (Issues{{"低", c.want}}));
        }
    }
}

TEST(CheckIndent, RatioThresholds) {
    const auto all = [](long long n) {
        return "正文段落（共 " + std::to_string(n) + " 段）均未设置首行缩进，中文正文通常需首行缩进 2 字符（firstLineChars=200）。";
    };
    const auto most = [](long long no, long long n) {
        return "绝大多数正文段落（" + std::to_string(no) + "/" + std::to_string(n) +
               "）未设置首行缩进，中文正文通常需首行缩进 2 字符。";
    };
    struct Case {
        long long total, no_indent;
        std::string want;
    };
    const std::vector<Case> cases = {
        {0, 0, ""},          {4, 4, ""},         {5, 5, all(5)},  {10, 10, all(10)},
        {9, 8, ""},          {10, 9, ""},        {20, 19, most(19, 20)},
        {20, 18, ""},        {11, 10, most(10, 11)}, {100, 91, most(91, 100)}, {100, 90, ""},
    };
    for (const auto& c : cases) {
        Issues got = check_indent(c.total, c.no_indent);
        if (c.want.empty())
            EXPECT_TRUE(got.empty()) << c.total << "/" << c.no_indent;
        else
            EXPECT_EQ(got, (Issues{{"中", c.want}})) << c.total << "/" << c.no_indent;
    }
}

TEST(CheckIndent, FromDocumentCounts) {
    // 19 of 20 body paragraphs unindented; headings, table cells and the reference list stay out.
    std::string body = styled("第一章 绪论", "Heading1") + para("首段", indent("200"));
    for (int i = 0; i < 19; ++i) body += para("正文段落");
    body += table("", para("表内")) + para("参考文献") + para("[1] 文献，2020");
    Doc d = load_body(body);
    EXPECT_EQ(check_indent(d.st.body_total, d.st.body_no_indent),
              (Issues{{"中", "绝大多数正文段落（19/20）未设置首行缩进，中文正文通常需首行缩进 2 字符。"}}));

    std::string five;
    for (int i = 0; i < 5; ++i) five += para("正文");
    Doc e = load_body(five);
    EXPECT_EQ(check_indent(e.st.body_total, e.st.body_no_indent).size(), 1u);
    EXPECT_EQ(check_indent(e.st.body_total, e.st.body_no_indent)[0].msg,
              "正文段落（共 5 段）均未设置首行缩进，中文正文通常需首行缩进 2 字符（firstLineChars=200）。");
}

TEST(CheckMargins, HalfCentimetreAsymmetry) {
    const auto tb = [](const std::string& t, const std::string& b) {
        return Issue{"中", "页边距上下不对称（上 " + t + "cm / 下 " + b + "cm），多数学校要求上下一致（常见 2.5–3cm）。"};
    };
    const auto lr = [](const std::string& l, const std::string& r) {
        return Issue{"中", "页边距左右不对称（左 " + l + "cm / 右 " + r + "cm），通常要求左右一致。"};
    };
    struct Case {
        std::string attrs;  // w:pgMar attributes; "-" for a document without one
        Issues want;
    };
    const std::vector<Case> cases = {
        {"w:top=\"1701\" w:bottom=\"1417\"", {tb("3.0", "2.5")}},         // exactly 0.5 apart
        {"w:top=\"1304\" w:bottom=\"1020\"", {}},                         // 2.3 and 1.8: just below 0.5
        {"w:top=\"1440\" w:bottom=\"1800\"", {tb("2.54", "3.17")}},
        {"w:top=\"1440\"", {}},
        {"w:top=\"1440\" w:bottom=\"abc\"", {}},
        {"w:top=\"1440\" w:bottom=\"1.5\"", {}},
        {"w:top=\"1440\" w:bottom=\"\"", {}},
        {"w:top=\"-1440\" w:bottom=\"1440\"", {tb("-2.54", "2.54")}},
        {"w:top=\"2000\" w:bottom=\"1000\" w:left=\"1800\" w:right=\"1800\"", {tb("3.53", "1.76")}},
        {"w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1134\"", {lr("3.17", "2.0")}},
        {"w:top=\"1701\" w:bottom=\"1134\" w:left=\"1134\" w:right=\"1701\" w:header=\"0\" w:gutter=\"9999\"",
         {tb("3.0", "2.0"), lr("2.0", "3.0")}},
        {"w:header=\"851\" w:footer=\"0\"", {}},
        {"-", {}},
    };
    for (const auto& c : cases) {
        Doc d = load_body(para("正文") + (c.attrs == "-" ? "" : page_margins(c.attrs)));
        EXPECT_EQ(check_margins(d.st.margins), c.want) << c.attrs;
    }
}
