// Lines of a thesis body that are no body text: captions and labels, equation numbers, notes
// under tables, block quotes, a template's placeholders and remarks, text boxes and italic lines.
#include "tests/support/records.hpp"
#include "vlm_app/core/docxutils/docxutils.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::docxutils;

namespace {

ParagraphRecord record(const std::string& text, const Attr& style = std::nullopt) {
    ParagraphRecord r;
    r.text = test::kept(text);
    r.style = style;
    return r;
}

// Whether a line on its own is a caption, a label standing in its place or an equation number.
bool caption_line(const std::string& text, const Attr& style = std::nullopt, const StyleMap* styles = nullptr) {
    const std::vector<ParagraphRecord> one{record(text, style)};
    const ParaKind k = DocumentKinds(one, styles).kind(one, 0, text);
    return k == ParaKind::caption || k == ParaKind::subfigure_label || k == ParaKind::equation_line;
}

}  // namespace

TEST(BodyText, CaptionsLabelsAndEquationNumbers) {
    struct Case {
        std::string text;
        bool caption;
    };
    const std::vector<Case> cases = {
        {"图2.1 爬虫的工作流程", true},
        {"表 3-1 数据指标", true},
        {"Fig.3-4 The flow", true},
        {"Figure 4", true},
        {"Tab. 2 Results", true},
        {"Code 4-1 登录函数", true},
        {"代码4-1 登录函数", true},
        {"续表", true},
        {"续 表", true},
        {"续表（续）", true},
        {"续表1.2", true},
        {"a) 原始图像", true},
        {"(b) 处理结果", true},
        {"（c）对比", true},
        {"(2-1)", true},
        {"（2.1）", true},
        {"( 3 )", true},
        // sentences and body lines
        {"图2.1所示为爬虫的工作流程，它从种子地址出发逐层抓取页面。", false},
        {"a) 首先对数据进行清洗和归一化处理。", false},
        {"代码的结构如下", false},
        {"(2-1)式给出了损失函数", false},
        {"表1给出了各参数的取值：", false},
        {"(注)", false},
        {"本文研究论文格式的自动检查方法。", false},
    };
    for (const Case& c : cases) EXPECT_EQ(caption_line(c.text), c.caption) << c.text;

    // Caption styles go by name, whatever the text.
    StyleMap styles;
    for (const char* name : {"caption", "题注", "图表标题", "PKU图题", "Normal"}) {
        StyleRecord rec;
        rec.name = name;
        styles.set(std::string(name), rec);
    }
    for (const char* name : {"caption", "题注", "图表标题", "PKU图题"})
        EXPECT_TRUE(caption_line("模板示例如下所示。", name, &styles)) << name;
    EXPECT_FALSE(caption_line("模板示例如下所示。", "Normal", &styles));
}

// A kind asked once is kept for the record's own text only: asked of another text in its place,
// in either order, each text gets its own kind.
TEST(BodyText, KeptKindsAreOfTheRecordsOwnText) {
    const std::vector<ParagraphRecord> paras{record("图2.1 爬虫的工作流程"), record("本章介绍爬虫的工作流程。")};
    const DocumentKinds kinds(paras, nullptr);
    const std::string body = "本章介绍爬虫的工作流程。", caption = "图2.1 爬虫的工作流程";
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(kinds.kind(paras, 0, paras[0].text), ParaKind::caption) << round;
        EXPECT_EQ(kinds.kind(paras, 0, body), ParaKind::body) << round;
        EXPECT_EQ(kinds.kind(paras, 1, caption), ParaKind::caption) << round;
        EXPECT_EQ(kinds.kind(paras, 1, paras[1].text), ParaKind::body) << round;
    }
}

TEST(BodyText, PlaceholdersRemarksQuotesBoxesAndItalics) {
    struct Case {
        std::string text;
        bool placeholder_or_remark;
    };
    const std::vector<Case> cases = {
        {"……….……..……", true},
        {"□□☆☆☆☆☆", true},
        {"×××", true},
        {"1", true},
        {"（内容采用小四号宋体，行距1.25倍）", true},
        {"（注意段落标题之间不能有空白必须有正文）。", true},
        {"（表与正文空一行）(下一章另起一页)", true},
        {"□□☆☆☆正文（小四号、宋体）", false},
        {"（1）通过层次聚类算法，析取了驾驶员的视觉搜索模式。", false},
        {"本文（见第二章）给出了方法。", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_placeholder_or_remark(c.text), c.placeholder_or_remark) << c.text;
    // Labels a template types before its instructions; a caption or a sentence about a figure is none.
    for (const char* t : {"图：", "表：表题用五号黑体，居中", "公式: 居中，编号右对齐"}) EXPECT_TRUE(is_instruction_label(t)) << t;
    for (const char* t : {"图1-1 系统结构", "表明结果可靠。", "公式推导如下："}) EXPECT_FALSE(is_instruction_label(t)) << t;

    StyleMap styles;
    for (const char* name : {"PKU提行引", "Quote", "Block Text", "正文"}) {
        StyleRecord rec;
        rec.name = name;
        styles.set(std::string(name), rec);
    }
    const std::string body = "臣等伏观晋武帝五年，彗实出轸。";
    std::vector<ParagraphRecord> paras;
    for (const char* name : {"PKU提行引", "Quote", "Block Text", "正文"}) paras.push_back(record(body, name));
    const DocumentKinds kinds(paras, &styles);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(is_no_body_text(paras, i, body, kinds)) << i;
    EXPECT_FALSE(is_no_body_text(paras, 3, body, kinds));
    EXPECT_FALSE(is_no_body_text(paras, 3, body, DocumentKinds(paras, nullptr)));

    // Text boxes, the paragraphs anchoring them and wholly italic lines carry no body text; a
    // sentence holding an equation is body text all the same.
    for (bool ParagraphRecord::*flag : {&ParagraphRecord::in_textbox, &ParagraphRecord::holds_textbox,
                                        &ParagraphRecord::italic, &ParagraphRecord::holds_equation}) {
        std::vector<ParagraphRecord> one{record(body)};
        one[0].*flag = true;
        EXPECT_EQ(is_no_body_text(one, 0, body, DocumentKinds(one, nullptr)), flag != &ParagraphRecord::holds_equation);
    }
}

TEST(BodyText, NotesUnderTables) {
    std::vector<ParagraphRecord> paras{record("数值"), record("注：数据来自统计年鉴"), record("Note: OLS t-statistics"),
                                       record("注：正文中的说明")};
    paras[0].in_table = true;
    EXPECT_TRUE(is_table_note(paras, 1, paras[1].text));
    EXPECT_FALSE(is_table_note(paras, 2, paras[2].text));  // the line above is no table cell
    paras[1].in_table = true;
    EXPECT_TRUE(is_table_note(paras, 2, paras[2].text));
    EXPECT_FALSE(is_table_note(paras, 0, paras[0].text));
    EXPECT_FALSE(is_table_note(paras, 3, "本段不是注。"));
    for (const char* note : {"附注：单位为万元", "资料来源：国家统计局", "数据来源:调查问卷", "Source: World Bank"})
        EXPECT_TRUE(is_table_note(paras, 1, note)) << note;
}

TEST(BodyText, LinesInAStyleOfChapterTitles) {
    StyleMap styles;
    auto add = [&](const std::string& id, const std::string& name, const Attr& based = std::nullopt, bool dflt = false) {
        StyleRecord rec;
        rec.name = name;
        rec.basedOn = based;
        rec.is_default = dflt;
        styles.set(id, rec);
    };
    add("a", "Normal", std::nullopt, true);
    add("a0", "Title");
    add("t1", "标题");
    add("t2", "论文章名", "a0");
    add("c1", "章标题");
    add("p", "Plain");
    // Numbered titles are headings, asked apart: only the unnumbered lines are asked here.
    struct Line {
        std::string text, style;
        std::optional<bool> no_body;
    };
    const std::vector<Line> lines = {
        // mostly chapter titles: its title without a number is one too
        {"第一章 引言", "c1", {}}, {"第二章 方法", "c1", {}}, {"绪 论", "c1", true},
        // mostly body text: its body text stays
        {"第三章 结果", "p", {}}, {"结果如下。", "p", false}, {"讨论如下。", "p", false},
        // the default style never is one
        {"第四章 展望", "a", {}}, {"正文一段。", "a", false}, {"正文二段。", "a", false},
        // Word's Title style, by name or chain
        {"绪论", "a0", true}, {"结语", "t1", true}, {"研究方法", "t2", true},
    };
    std::vector<ParagraphRecord> paras;
    for (const Line& l : lines) paras.push_back(record(l.text, l.style));
    const DocumentKinds kinds(paras, &styles);
    for (std::size_t i = 0; i < paras.size(); ++i)
        if (lines[i].no_body) { EXPECT_EQ(is_no_body_text(paras, i, paras[i].text, kinds), *lines[i].no_body) << lines[i].text; }
}
