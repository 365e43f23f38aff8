// The structural pages pass run through the fix: abstracts, keyword lines, acknowledgement and
// appendices on small theses.
#include "tests/headings_fix/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/headings_fix/fix.hpp"
#include "vlm_app/core/headings_fix/structural.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace vlm::test {
namespace {

using namespace vlm::headings_fix;
using hfix::J;
using hfix::ModifyGuard;

std::string p(const std::string& text, const std::string& ppr = "") {
    return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r><w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r></w:p>";
}
const std::string TBL = "<w:tbl><w:tr><w:tc>" + p("表内文字很长很长的说明") + "</w:tc></w:tr></w:tbl>";
const std::string PIC = "<w:p><w:r><w:drawing/><w:t>图片旁的文字</w:t></w:r></w:p>";
const std::string STYLES = hfix::styles_part(
    "<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"TOC1\"><w:name w:val=\"toc 1\"/></w:style>");

// A whole thesis: front matter with both abstracts, a contents page, one chapter, the reference
// list, the acknowledgement and an appendix.
std::string thesis() {
    return p("摘要") +                                  // title
           p("本文研究学位论文的格式。") +              // abstract body
           TBL + PIC + p("") + p("目录 1", "<w:pStyle w:val=\"TOC1\"/>") +  // skipped, body goes on
           p("第二段摘要正文。") +
           p("关键词：格式；修正") +                    // ends the abstract body, never formatted
           p("第二段摘要在关键词行之后") +              // outside the abstract body
           p("Abstract") +                              // en_abstract title
           p("This thesis studies formatting.") +       // en_abstract body
           p("Key Words: format; fix") +                // ends it
           p("第一章 绪论") +                           // first chapter
           p("本研究讨论学位论文的格式问题与修正方法。") +
           p("摘要") +                                  // after the first chapter: not a title
           p("参考文献") + p("[1] 甲. 乙[J]. 2020.") +
           p("致谢") +                                  // ack title
           p("感谢导师的指导。") +                      // ack body
           p("附录A 调查问卷") +                        // appendix title, ends the ack body
           p("问卷内容不做格式处理。");
}

const char* const LEVELS = R"({
  "abstract": {"zh_font": "宋体", "sz": 24, "indent_type": "first", "indent_chars": 2},
  "abstract_title": {"zh_font": "黑体", "sz": 32, "bold": true, "align": "center"},
  "en_abstract": {"en_font": "Times New Roman", "sz": 24},
  "ack": {"zh_font": "宋体", "sz": 24},
  "ack_title": {"zh_font": "黑体", "sz": 32},
  "appendix": {"zh_font": "宋体", "sz": 21},
  "appendix_title": {"zh_font": "黑体", "sz": 30}
})";

struct PassRun {
    std::vector<std::string> rows;  // kind:text of this pass's records
    std::vector<std::string> olds;
    std::string doc;
};

bool structural_kind(std::string_view k) {
    return k == kind::KEYWORDS_NOTE || k == kind::STRUCTURAL_TITLE || k == kind::APPENDIX_NOTE ||
           k == kind::STRUCTURAL;
}

PassRun run(const std::string& body, const Json& profile, bool comments = true, bool modify = true) {
    TempDir dir;
    const std::string src = make_docx(dir.file("t.docx"), body, {{"word/styles.xml", STYLES}});
    ModifyGuard g(modify);
    std::ostringstream err;
    FixResult r = fix(src, dir.file("o.docx"), profile, comments, std::nullopt, err);
    PassRun out;
    for (const auto* list : {&r.applied, &r.low_conf})
        for (const ChangeRecord& c : *list)
            if (structural_kind(c.kind)) {
                out.rows.push_back(std::string(c.kind) + ":" + c.text);
                out.olds.push_back(c.old.str() + " -> " + c.new_name());
                EXPECT_EQ(c.conf, 0.9);
                EXPECT_EQ(c.level, 0);
                EXPECT_TRUE(c._para);
            }
    zip::Archive z(dir.file("o.docx"));
    out.doc = z.read(std::string("word/document.xml")).value_or("");
    return out;
}

Json with_levels(const char* levels) { return J((std::string(R"({"source": "模板.docx", "levels": )") + levels + "}").c_str()); }

// The paragraph of the written document that holds `t`, as markup.
std::string para_of(const std::string& doc, const std::string& t) {
    const auto at = doc.find(">" + t + "<");
    if (at == std::string::npos) return "";
    const auto start = doc.rfind("<w:p>", at);
    return doc.substr(start, doc.find("</w:p>", at) - start);
}

TEST(StructuralPass, WholeThesis) {
    const PassRun m = run(thesis(), with_levels(LEVELS));
    const std::vector<std::string> want = {
        "keywords_note:关键词：格式；修正",
        "keywords_note:Key Words: format; fix",
        "structural_title:摘要",
        "structural:本文研究学位论文的格式。",
        "structural:第二段摘要正文。",
        "structural:This thesis studies formatting.",
        "structural_title:致谢",
        "structural:感谢导师的指导。",
        "structural_title:附录A 调查问卷",
        "appendix_note:附录A 调查问卷",
    };
    EXPECT_EQ(m.rows, want);
    // Formatted paragraphs carry the category's spec; keyword lines, the table, the picture
    // paragraph, the contents line and the appendix's content are untouched.
    EXPECT_NE(para_of(m.doc, "摘要").find("<w:jc w:val=\"center\"/>"), std::string::npos) << para_of(m.doc, "摘要");
    EXPECT_NE(para_of(m.doc, "本文研究学位论文的格式。").find("w:firstLineChars=\"200\""), std::string::npos);
    EXPECT_NE(para_of(m.doc, "感谢导师的指导。").find("w:eastAsia=\"宋体\""), std::string::npos);
    for (const char* untouched : {"关键词：格式；修正", "Key Words: format; fix", "表内文字很长很长的说明", "图片旁的文字",
                                  "目录 1", "问卷内容不做格式处理。", "第二段摘要在关键词行之后"})
        EXPECT_EQ(para_of(m.doc, untouched).find("<w:rFonts"), std::string::npos) << untouched;

    // Annotate-only: the same records with the same before and after texts; nothing written.
    const PassRun a = run(thesis(), with_levels(LEVELS), true, false);
    EXPECT_EQ(a.rows, m.rows);
    EXPECT_EQ(a.olds, m.olds);
    EXPECT_EQ(para_of(a.doc, "本文研究学位论文的格式。").find("firstLine"), std::string::npos);
    EXPECT_EQ(para_of(a.doc, "摘要").find("<w:jc"), std::string::npos);

    // Without comments, no keyword notices; the rest is the same.
    const PassRun q = run(thesis(), with_levels(LEVELS), false);
    EXPECT_EQ(q.rows, std::vector<std::string>(want.begin() + 2, want.end()));

    // A second run over the corrected copy finds nothing left to format.
    TempDir dir;
    const std::string src = make_docx(dir.file("t.docx"), thesis(), {{"word/styles.xml", STYLES}});
    ModifyGuard g(true);
    std::ostringstream err;
    fix(src, dir.file("o.docx"), with_levels(LEVELS), false, std::nullopt, err);
    FixResult again = fix(dir.file("o.docx"), dir.file("o2.docx"), with_levels(LEVELS), false, std::nullopt, err);
    for (const auto& c : again.applied)
        EXPECT_TRUE(c.kind != kind::STRUCTURAL && c.kind != kind::STRUCTURAL_TITLE) << c.kind << ":" << c.text;
}

TEST(StructuralPass, SpecsDecideWhatTakesPart) {
    struct Case {
        const char* name;
        std::string body;
        Json profile;
        std::vector<std::string> want;
    };
    const std::string abstract = p("摘要") + p("本文研究学位论文的格式。") + p("关键词：格式") + p("第一章 绪论");
    const std::vector<Case> cases = {
        {"no profile", abstract, nullptr, {}},
        {"empty levels", abstract, with_levels("{}"), {}},
        {"title spec without body spec", abstract, with_levels(R"({"abstract_title": {"zh_font": "黑体"}})"),
         {"keywords_note:关键词：格式"}},
        {"body spec only: the title stays", abstract, with_levels(R"({"abstract": {"zh_font": "宋体"}})"),
         {"keywords_note:关键词：格式", "structural:本文研究学位论文的格式。"}},
        {"keyword notes with any levels", abstract, with_levels(R"({"body": {"zh_font": "宋体"}})"),
         {"keywords_note:关键词：格式"}},
        {"appendix noted even when its title already matches",
         p("第一章 绪论") + p("参考文献") + p("[1] 甲.") + p("附录") + p("附录内容。"),
         with_levels(R"({"appendix": {"zh_font": "宋体"}})"), {"appendix_note:附录"}},
        {"ack before or at the reference heading is no title",
         p("第一章 绪论") + p("致谢") + p("感谢。") + p("参考文献") + p("[1] 甲."),
         with_levels(R"({"ack": {"zh_font": "宋体"}})"), {}},
        // There the body pass formats it first (generic body text), and then this pass again.
        {"ack anywhere without a reference list", p("第一章 绪论") + p("致谢") + p("感谢导师。"),
         with_levels(R"({"ack": {"zh_font": "楷体"}})"), {"structural:感谢导师。"}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body, c.profile).rows, c.want) << c.name;
}

TEST(StructuralPass, WhereABodyEnds) {
    const Json prof = with_levels(R"({"abstract": {"zh_font": "宋体"}, "en_abstract": {"zh_font": "宋体"},
        "en_keywords": {"zh_font": "黑体"}, "en_keywords_title": {"zh_font": "黑体"}})");
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"a numbered line ends it", p("摘要") + p("甲段。") + p("1.1 研究背景") + p("乙段。") + p("第一章 绪论"),
         {"structural:甲段。"}},
        {"the first chapter ends it", p("摘要") + p("甲段。") + p("第一章 绪论") + p("正文内容很长的一段文字。"),
         {"structural:甲段。"}},
        {"a second abstract title ends the first", p("摘要") + p("甲段。") + p("摘要") + p("乙段。") + p("第一章 绪论"),
         {"structural:甲段。", "structural:乙段。"}},
        {"the English abstract ends the Chinese one; a later 关键词 is an English keyword title",
         p("摘要") + p("甲段。") + p("Abstract") + p("Text.") + p("关键词") + p("第一章 绪论"),
         {"structural:甲段。", "structural:Text.", "structural_title:关键词"}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body, prof).rows, c.want) << c.name;
}

// A title is read without the text box of instructions it anchors: the English abstract's title
// is formatted as one, and is no line of the Chinese abstract.
TEST(StructuralPass, ATitleIsReadWithoutTheTextBoxItAnchors) {
    const Json prof = with_levels(R"({"abstract": {"zh_font": "宋体"}, "en_abstract": {"en_font": "Arial"},
        "en_abstract_title": {"en_font": "Arial", "align": "center"}})");
    const std::string anchor =
        "<w:p><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:textbox><w:txbxContent>" +
        p("英文摘要用Times New Roman，阅后删除此框") +
        "</w:txbxContent></v:textbox></v:shape></w:pict></w:r><w:r><w:t>Abstract</w:t></w:r></w:p>";
    const std::vector<std::string> rows =
        run(p("摘要") + p("甲段。") + anchor + p("Text.") + p("第一章 绪论"), prof).rows;
    const std::string shown = "英文摘要用Times New Roman，阅后删除此框Abstract";  // the record's text
    EXPECT_NE(std::find(rows.begin(), rows.end(), "structural_title:" + shown), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "structural:" + shown), rows.end());
}

// Real theses: an English keyword line with the full-width colon holds a bold label; the contents
// title follows the abstracts; the declarations and the CV follow the acknowledgement under
// titles in a heading style. None of them belongs to the page before.
TEST(StructuralPass, PagesEndAtTheNextPart) {
    const Json prof = with_levels(R"({"abstract": {"zh_font": "宋体"}, "en_abstract": {"en_font": "Arial", "align": "center"},
        "ack": {"zh_font": "宋体"}})");
    const std::string bold_label = "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Key words：</w:t></w:r><w:r><w:t>crawler; Qt</w:t></w:r></w:p>";
    const std::string body = p("Abstract") + p("Text of the abstract.") + bold_label + p("Text after keywords.") +
                             p("摘要") + p("甲段。") + p("目 录") + p("绪论 ………… 1") + p("第一章 绪论") +
                             p("参考文献") + p("[1] 甲.") + p("致谢") + p("感谢导师。") +
                             p("原创性声明", "<w:pStyle w:val=\"Heading1\"/>") + p("本人郑重声明……") +
                             p("个人简历") + p("姓名：某某");
    const PassRun m = run(body, prof);
    EXPECT_EQ(m.rows, (std::vector<std::string>{"structural:Text of the abstract.", "structural:甲段。",
                                                "structural:感谢导师。"}));
    const std::string kw = para_of(m.doc, "crawler; Qt");
    EXPECT_NE(kw.find("<w:b/>"), std::string::npos) << kw;
    EXPECT_EQ(kw.find("<w:jc"), std::string::npos) << kw;
    // The same line with the half-width colon is a keyword line and gets its notice.
    const PassRun h = run(text::replace_all(body, "Key words：", "Key words:"), prof);
    EXPECT_EQ(h.rows.front(), "keywords_note:Key words:crawler; Qt");
}

TEST(StructuralPass, KeywordLines) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"关键词：深度学习；图像识别", true}, {"  关 键 词：深度学习", true}, {"Key Words: deep learning", true},
        {"KEYWORDS:a", true},               {"关键词:深度学习", false},    {"Keywords：deep", false},
        {"关键字：深度学习", false},         {"关键词", false},             {"关键词：", false},
        {"Key words:", false},              {"", false},
        // Only a line opening with 关 or a letter that lowers to k is read further.
        {"\u3000关键词：深度学习", true},     {"\u212Aeywords: deep", true}, {"主题词：深度学习", false},
    };
    for (const auto& [t, want] : cases) EXPECT_EQ(_is_keywords_line(t), want) << t;
}

TEST(StructuralPass, ContentsTitles) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"目录", true},          {"\u3000目\u3000录\u3000", true}, {"目次", true},          {"Contents", true},
        {"CONTENTS", true},      {"Table of Contents", true},       {"TABLE  OF  CONTENTS", true},
        {" t a b l e o f c o n t e n t s ", true},
        {"目录页", false},       {"目", false},                     {"录目", false},          {"Content", false},
        {"Contents：", false},  {"第一章 目录结构", false},         {"table of contents.", false},
        {"", false},             {"\u3000", false},
    };
    for (const auto& [t, want] : cases) EXPECT_EQ(_is_contents_title(t), want) << t;
}

}  // namespace
}  // namespace vlm::test
