// Structural pages: cover, abstract, declaration, heading styles, acknowledgement, appendix.
#include "tests/format_checker/general_fixture.hpp"
#include "vlm_app/core/format_checker/diagnosis.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_checker;
using namespace vlm::test::fc;

namespace {

const Issue kNoCover{"info", "未在论文开头（声明、摘要、目录之前）检测到典型封面关键词（毕业论文/分类号/密级/UDC/学校代码等），若文档确实含封面请忽略此提示。"};
const Issue kCoverComplete{"info", "封面要素（学校/题目/作者/导师/专业/日期）基本齐全。"};
const Issue kNoAbstract{"info", "未在第一章之前检测到「摘要/Abstract」标题。"};
const Issue kNoKeywords{"低", "摘要区域未检测到「关键词/Key Words」标记，中文摘要通常需附3–5个关键词。"};
const Issue kDeclaration{"info", "检测到声明页（原创性声明/版权授权书）。"};
const Issue kNoDeclaration{"低", "未检测到「原创性声明/学位论文版权使用授权书」，多数学校要求论文包含学术诚信声明页。"};
const Issue kNoHeadingStyles{"低", "未检测到使用 Word 标题样式（Heading1/2/3）的段落，Word 可能无法自动生成目录。建议使用 headings-fix 套标题样式。"};
const Issue kAck{"info", "检测到「致谢」页（修正工具可按学校模板套用其格式）。"};
const Issue kNoAck{"低", "未检测到「致谢」页（部分学校要求论文含致谢，请按学校要求确认）。"};
const Issue kAppendix{"info", "检测到「附录」页（修正工具可按学校模板套用其格式）。"};
const Issue kNoAppendix{"低", "未检测到「附录」页（若论文含附录，修正工具可按学校模板套用格式）。"};

Issue short_abstract(int n) {
    return {"低", "摘要正文较短（约 " + std::to_string(n) + " 字，<100字），多数学校要求中文摘要 300–500 字以上。"};
}
const Issue kNoEnKeywords{"低", "英文摘要（Abstract）未检测到「Key Words」关键词行，英文摘要通常需附 3–5 个关键词。"};
Issue abstract_ok(int n) { return {"info", "摘要区域检测到关键词，摘要正文约 " + std::to_string(n) + " 字。"}; }

// n CJK characters.
std::string chars(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "字";
    return s;
}

std::vector<std::string> filler(std::size_t n) { return std::vector<std::string>(n, "正文"); }

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(StructuralPages, EmptyDocumentGivesSixFindingsInOrder) {
    const Issues got = check_structural_pages({}, DocumentStats{});
    EXPECT_EQ(got, (Issues{kNoCover, kNoAbstract, kNoDeclaration, kNoHeadingStyles, kNoAck, kNoAppendix}));

    // The same through a real package: empty paragraphs and table cells take places too.
    Doc d = load_body(para("") + table("", para("")));
    EXPECT_EQ(check_structural_pages(d.paras, d.st), got);
}

TEST(StructuralPages, Cover) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        Issue want;
    };
    const std::vector<Case> cases = {
        {"all fields", {"某某大学 学士学位论文", "论文题目：X", "作者姓名：张三", "指导教师：李四", "专业：计算机", "2024年5月"}, kCoverComplete},
        // fields are looked for in every one of the first 30 texts, not only the cover line
        {"date from 月 alone", {"毕业论文", "学院", "题目", "姓名", "导师", "学科", "五月"}, kCoverComplete},
        {"two fields missing, table order",
         {"分类号", "某大学", "作者", "专业", "日期"},
         {"低", "封面区域可能缺少：论文题目、导师姓名（结构页各校差异大，建议对照学校模板确认）。"}},
        {"cover keyword only",
         {"UDC"},
         {"低", "封面区域可能缺少：学校/单位名、论文题目、作者姓名、导师姓名、专业/学科、日期（结构页各校差异大，建议对照学校模板确认）。"}},
        {"keywords are case-sensitive", {"udc 某大学"}, kNoCover},
        // cover forms space their labels out
        {"spaced labels", {"本科毕业论文", "论文题目：X", "姓    名：甲", "指导教师：乙", "专    业：丙", "单　　位：某大学", "完成日期：2023年"},
         kCoverComplete},
        // the cover ends at the first declaration, abstract or contents title
        {"keyword after the abstract title is not seen", {"某某大学", "摘要", "毕业论文"}, kNoCover},
        {"keyword after the contents title is not seen", {"某某大学", "目 录", "毕业论文"}, kNoCover},
        {"keyword after the declaration title is not seen", {"某某大学", "原创性声明", "本毕业论文是本人独立完成"}, kNoCover},
        {"keyword past many lines before the abstract is seen", concat(filler(40), {"毕业论文"}), {"低", "封面区域可能缺少：学校/单位名、论文题目、作者姓名、导师姓名、专业/学科、日期（结构页各校差异大，建议对照学校模板确认）。"}},
        {"keyword as the 30th record is seen", concat(filler(29), {"学校代码 大学 题目 作者 导师 专业 年"}), kCoverComplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_structural_pages(records(c.texts), DocumentStats{}).front(), c.want);
    }
}

TEST(StructuralPages, Abstract) {
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        Issues want;  // the findings after the cover one, up to the declaration
    };
    const std::string kw = "关键词：甲；乙；丙";
    const std::vector<Case> cases = {
        {"exactly 100 characters with keywords", {"摘要", chars(50) + " \u3000\t" + chars(50), kw}, {abstract_ok(100)}},
        {"99 characters", {"摘要", chars(99), kw}, {short_abstract(99)}},
        {"keywords missing, long enough", {"摘要", chars(120)}, {kNoKeywords}},
        {"keywords missing and short", {"摘要", chars(10)}, {kNoKeywords, short_abstract(10)}},
        // title and text in one paragraph: the abstract's text is what follows the title
        {"title with text", {"摘要：" + chars(150), kw}, {abstract_ok(150)}},
        {"中文内容摘要", {"中文内容摘要", chars(120), kw}, {abstract_ok(120)}},
        {"中文摘要 with its text", {"中文摘要：" + chars(30), chars(90), kw}, {abstract_ok(120)}},
        {"ASCII space in the title", {"摘 要", chars(100), kw}, {abstract_ok(100)}},
        // white space inside the title does not count, as real theses space it out
        {"ideographic space in the title", {"摘\u3000要", chars(100), kw}, {abstract_ok(100)}},
        {"four spaces in the title", {"摘    要", chars(100), kw}, {abstract_ok(100)}},
        {"lower-case abstract is no title", {"abstract", chars(100), kw}, {kNoAbstract}},
        // the abstract ends at its keyword line or at the English abstract: its length is its own
        {"English abstract follows", {"摘要", chars(50), kw, "ABSTRACT", std::string(50, 'x'), "Key Words: a; b"},
         {short_abstract(50)}},
        // each abstract has its own keyword line: the English one's is not the Chinese one's
        {"English abstract before any keyword line", {"摘要", chars(120), "Abstract", std::string(90, 'x'), kw},
         {kNoKeywords}},
        {"English abstract without its keywords", {"摘要", chars(120), kw, "ABSTRACT", std::string(90, 'x')},
         {kNoEnKeywords, abstract_ok(120)}},
        // empty lines of a template's layout stand between an abstract and its keyword line
        {"keyword line past empty lines, before the English abstract",
         concat(concat({"摘要", chars(120)}, std::vector<std::string>(16, "")), {kw, "ABSTRACT", "Key words: a"}),
         {abstract_ok(120)}},
        // labels are compared without white space: KEYWORDS and Key words are labels too
        {"label spellings", {"Abstract", "KEYWORDS: a", "Key words: b"}, {short_abstract(0)}},
        {"spaced label", {"摘要", chars(100), "关 键 词：甲"}, {abstract_ok(100)}},
        {"title last of the document", {"摘要"}, {kNoKeywords, short_abstract(0)}},
        // cover, declaration and task-book pages come first: the title is found past the 30th record
        {"title past the 30th record", concat(filler(60), {"摘要", chars(200), kw}), {abstract_ok(200)}},
        // but only before the first chapter, and never in the contents
        {"title after the first chapter", {"第一章 绪论", "摘要", chars(200), kw}, {kNoAbstract}},
        // the look-ahead is 14 texts: a keyword line as the 15th is not seen
        {"keyword line too far", concat(concat({"摘要"}, std::vector<std::string>(14, chars(10))), {kw}), {kNoKeywords}},
        {"keyword line 14th", concat(concat({"摘要"}, std::vector<std::string>(13, chars(10))), {kw}),
         {abstract_ok(130)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Issues got = check_structural_pages(records(c.texts), DocumentStats{});
        const Issues mid(got.begin() + 1, got.end() - 4);
        EXPECT_EQ(mid, c.want);
    }

    // A contents entry is no abstract title, and a numbered line in a table opens no chapter.
    Paragraphs paras = records({"摘要……I", "1.对数据库的熟练应用", "摘 要", chars(120), kw, "第一章 绪论"});
    paras[0].in_toc = true;
    paras[1].in_table = true;
    const Issues got = check_structural_pages(paras, DocumentStats{});
    EXPECT_EQ(got[1], abstract_ok(120));

    // An English abstract title that anchors a text box of instructions ends the Chinese abstract.
    const Doc d = load_body(
        para("摘要") + para(chars(120)) +
        "<w:p><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:textbox><w:txbxContent>" +
        para("英文摘要用Times New Roman，阅后删除此框") + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>"
        "<w:r><w:t>ABSTRACT</w:t></w:r></w:p>" + para(std::string(90, 'x')) + para(kw));
    EXPECT_EQ(check_structural_pages(d.paras, d.st)[1], kNoKeywords);
}

TEST(StructuralPages, DeclarationAndHeadingStyles) {
    Issues got = check_structural_pages(records({"独创性声明", "关于学位论文版权使用授权书的说明"}), DocumentStats{});
    EXPECT_EQ(got[2], kDeclaration);
    // A sentence that names a declaration is no title of one, nor is a contents entry.
    got = check_structural_pages(records({"本人已认真阅读学校关于原创性声明的各项规定，保证论文内容真实可靠，如有抄袭剽窃行为愿承担一切后果。"}),
                                 DocumentStats{});
    EXPECT_EQ(got[2], kNoDeclaration);
    Paragraphs toc = records({"原创性声明"});
    toc[0].in_toc = true;
    EXPECT_EQ(check_structural_pages(toc, DocumentStats{})[2], kNoDeclaration);
    // the titles real theses give their declaration pages
    for (const char* title : {"深圳大学本科毕业论文（设计）诚信声明", "毕业设计（论文）声明书", "论文撰写人承诺书", "原 创 性 声 明",
                              "版权声明", "学位论文使用授权书"})
        EXPECT_EQ(check_structural_pages(records({"封面", title}), DocumentStats{})[2], kDeclaration) << title;

    // Only built-in heading styles build Word's contents: headings recognised by their numbers
    // alone are not "使用标题样式".
    DocumentStats st;
    st.heading_custom = 3;
    EXPECT_EQ(check_structural_pages({}, st)[3], kNoHeadingStyles);
    st.heading_builtin = 2;
    EXPECT_EQ(check_structural_pages({}, st)[3], (Issue{"info", "检测到 2 处使用标题样式的段落，Word 可据此生成目录。"}));
}

TEST(StructuralPages, AcknowledgementAndAppendixAnywhere) {
    struct Case {
        std::string text;
        bool ack;
        bool appendix;
    };
    const std::vector<Case> cases = {
        {"致 谢", true, false},
        {"致谢：", true, false},
        {"ACKNOWLEDGMENTS", true, false},
        {"Acknowledgements", true, false},
        {"Acknowledgement", false, false},
        {"致谢......45", false, false},
        {"附录", false, true},
        {"附录A", false, true},
        {"附 录 B", false, true},
        {"附录三", false, true},
        {"APPENDIX", false, true},
        {"Appendices：", false, true},
        {"附录9;", false, true},
        {"Appendix A", false, false},
        {"附录十一", false, false},
        {"附录A 调查问卷", false, false},
        {"附录Ａ", false, false},  // full-width letter
        {std::string(5000, ':') + "致谢", true, false},  // stripped before its length counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // far past the scan window, so the whole document is searched
        const Issues got = check_structural_pages(records(concat(filler(500), {c.text})), DocumentStats{});
        ASSERT_EQ(got.size(), 6u);
        EXPECT_EQ(got[4], c.ack ? kAck : kNoAck);
        EXPECT_EQ(got[5], c.appendix ? kAppendix : kNoAppendix);
    }

    // Inside a table or a contents list it counts as well.
    Doc d = load_body(toc_entry("附录") + table("", para("致谢")));
    const Issues got = check_structural_pages(d.paras, d.st, false, &d.styles);
    EXPECT_EQ(got[4], kAck);
    EXPECT_EQ(got[5], kAppendix);
}

TEST(StructuralPages, RequirementsFilledInByTheUserAreNoSchoolTemplate) {
    const std::vector<std::string> ack = concat(filler(3), {"致谢"});
    const Issues manual = check_structural_pages(records(ack), DocumentStats{}, true);
    ASSERT_EQ(manual.size(), 6u);
    EXPECT_EQ(manual[4], (Issue{"info", "检测到「致谢」页（修正工具可按您填写的格式要求套用其格式）。"}));
    EXPECT_EQ(manual[5], (Issue{"低", "未检测到「附录」页（若论文含附录，修正工具可按您填写的格式要求套用格式）。"}));
    EXPECT_EQ(check_structural_pages(records(concat(ack, {"附录A"})), DocumentStats{}, true)[5],
              (Issue{"info", "检测到「附录」页（修正工具可按您填写的格式要求套用其格式）。"}));
    for (const Issue& i : manual) EXPECT_EQ(i.msg.find("学校模板"), std::string::npos) << i.msg;

    // The diagnosis tells a manual profile from a template's.
    Doc d = load_body(para("正文") + para("致谢"));
    const std::string path = d.dir->file("t.docx");
    const Json tmpl = json::parse(R"({"levels": {"body": {"zh_font": "宋体"}}})");
    Json filled = tmpl;
    filled["manual"] = true;
    EXPECT_EQ(_diagnose(path, filled).struct_issues, check_structural_pages(d.paras, d.st, true));
    EXPECT_EQ(_diagnose(path, tmpl).struct_issues[4], kAck);
}

namespace {

const std::string kCentre = "<w:jc w:val=\"center\"/>";
const std::string kSectionBreak = "<w:p><w:pPr><w:sectPr/></w:pPr></w:p>";

std::string paras_of(const std::vector<std::string>& texts) {
    std::string s;
    for (const std::string& t : texts) s += para(t);
    return s;
}

// A table of one column, one cell per text.
std::string field_table(const std::vector<std::string>& cells) {
    std::string rows;
    for (const std::string& c : cells) rows += "<w:tr><w:tc>" + para(c) + "</w:tc></w:tr>";
    return "<w:tbl><w:tblPr/>" + rows + "</w:tbl>";
}

const std::string kEmblem =
    "<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
    "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData><a:blip/>"
    "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
const std::string kAbstract = para("摘要") + para(chars(150)) + para("关键词：甲；乙；丙");
const std::string kDeclarationPage = para("学位论文原创性声明") + para("本人郑重声明：所呈交的论文是本人独立完成的。");

}  // namespace

// Small theses in the cover and declaration forms real ones use: no false structural-page line,
// while a real lack is still named.
TEST(StructuralPages, CoverAndDeclarationWhereRealThesesPutThem) {
    struct Case {
        const char* name;
        std::string body;
        Issue cover;
        Issue declaration;
    };
    const std::string empties = paras_of(std::vector<std::string>(16, ""));
    const std::vector<Case> cases = {
        {"field table after sixteen empty lines, date past record 35",
         para("某某大学") + para("硕士学位论文") + empties +
             field_table({"论文题目：图像识别研究", "作者姓名：张三", "学号：001", "院系：信息学院", "专业：计算机", "研究方向：视觉",
                          "指导教师：李四", "职称：教授", "答辩日期：2017年12月"}) +
             kDeclarationPage + kAbstract,
         kCoverComplete, kDeclaration},
        {"unlabelled title as the largest centred line, author under 硕士研究生, date without a label",
         para("某某大学", kCentre, size("36")) + para("硕士学位论文", kCentre, size("52")) +
             para("基于深度学习的图像识别研究", kCentre, size("44")) + para("硕士研究生：张三", kCentre, size("28")) +
             para("指导教师：李四", kCentre, size("28")) + para("学科专业：计算机科学", kCentre, size("28")) +
             para("二〇一七年五月", kCentre, size("28")) + kAbstract + kDeclarationPage,
         kCoverComplete, kDeclaration},
        {"English cover, author as Candidate",
         para("某某大学学位论文", kCentre, size("44")) + para("Research on Image Recognition", kCentre, size("36")) +
             para("Candidate: Zhang San") + para("Supervisor: 导师 Li Si") + para("Major: 专业 Computer Science") +
             para("2017年12月") + kAbstract + kDeclarationPage,
         kCoverComplete, kDeclaration},
        // a centred name is no title: it is too short, and a label is none either
        {"no title: only a centred name",
         para("某某大学学位论文", kCentre, size("44")) + para("张三丰", kCentre, size("36")) + para("作者：张三") +
             para("导师：李四") + para("专业：计算机") + para("2017年12月") + kAbstract + kDeclarationPage,
         {"低", "封面区域可能缺少：论文题目（结构页各校差异大，建议对照学校模板确认）。"}, kDeclaration},
        // the cover page ends at its section break; the date set in a section of its own is the cover's
        {"section break ends the cover, a date's own section does not",
         para("本科毕业论文") + para("某某大学") + para("题目：X") + para("姓名：甲") + kSectionBreak + para("二〇二二年六月") +
             kSectionBreak + para("导师评阅表") + para("导师姓名") + para("学生所在专业") + para("评语") + kAbstract +
             kDeclarationPage,
         {"低", "封面区域可能缺少：导师姓名、专业/学科（结构页各校差异大，建议对照学校模板确认）。"}, kDeclaration},
        {"a classification line in a section of its own before the cover",
         para("密级：公开") + kSectionBreak + para("某某大学") + para("本科毕业论文") + para("题目：X") + para("姓名：甲") +
             para("导师：乙") + para("专业：丙") + para("2020年") + kSectionBreak + para("评阅表") + kAbstract + kDeclarationPage,
         kCoverComplete, kDeclaration},
                {"the school's name as an emblem above the title",
         para("硕士研究生学位论文") + kEmblem + para("题目：X") + para("姓名：甲") + para("导师：乙") + para("专业：丙") +
             para("二〇二二年六月") + kAbstract + kDeclarationPage,
         kCoverComplete, kDeclaration},
        {"a picture far down the cover is no emblem",
         para("硕士研究生学位论文") + para("题目：X") + para("姓名：甲") + para("导师：乙") + kEmblem + para("专业：丙") +
             para("二〇二二年六月") + kAbstract + kDeclarationPage,
         {"低", "封面区域可能缺少：学校/单位名（结构页各校差异大，建议对照学校模板确认）。"}, kDeclaration},
                {"版权声明 before the abstract",
         para("本科毕业论文") + para("某某大学") + para("题目：X") + para("姓名：甲") + para("导师：乙") + para("专业：丙") +
             para("2020年") + para("版权声明") + para("任何收存和保管本论文各种版本的单位和个人……") + kAbstract,
         kCoverComplete, kDeclaration},
        {"declaration after the references",
         para("本科毕业论文") + para("某某大学") + para("题目：X") + para("姓名：甲") + para("导师：乙") + para("专业：丙") +
             para("2020年") + kAbstract + styled("第一章 绪论", "Heading1") + para(chars(200)) + para("参考文献") +
             para("[1] 张三. 论文[J]. 学报, 2020.") + para("某某大学学位论文原创性声明和使用权限") + para("本人郑重声明……"),
         kCoverComplete, kDeclaration},
        // the real lacks
        {"no cover, no declaration", kAbstract + styled("第一章 绪论", "Heading1") + para(chars(200)), kNoCover, kNoDeclaration},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Doc d = load_body(c.body);
        const Issues got = check_structural_pages(d.paras, d.st, false, &d.styles);
        EXPECT_EQ(got[0], c.cover);
        EXPECT_EQ(got[2], c.declaration);
        // the same through the whole diagnosis
        EXPECT_EQ(_diagnose(d.dir->file("t.docx"), Json()).struct_issues, got);
    }
}

// An abstract ends at a line that begins with a keyword label, not at one that speaks of keywords.
TEST(StructuralPages, AbstractEndsAtALineBeginningWithAKeywordLabel) {
    const std::string sentence = "本文提出一种基于关键字文本匹配的检索方法" + chars(100);
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        Issues want;
    };
    const std::vector<Case> cases = {
        {"sentence about keywords", {"摘要", sentence, "关键词：检索；匹配"}, {abstract_ok(static_cast<int>(text::length(sentence)))}},
        {"keyword line in brackets", {"摘要", chars(120), "【关键字】检索；匹配"}, {abstract_ok(120)}},
        // the lack is still named when the only mention is in a sentence
        {"no keyword line", {"摘要", sentence}, {kNoKeywords}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Issues got = check_structural_pages(records(c.texts), DocumentStats{});
        EXPECT_EQ(Issues(got.begin() + 1, got.end() - 4), c.want);
    }
}
