// Half-width punctuation beside Chinese characters.
#include "tests/format_checker/general_fixture.hpp"
#include "vlm_app/core/docxutils/punct.hpp"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::format_checker;
using namespace vlm::test::fc;

namespace {

const std::string HEAD = "中文正文检测到 ";
const std::string MID = " 处半角标点（应为全角 ，。；：！？（））。示例：";

std::string message(int count, const std::vector<std::string>& snippets) {
    std::string s = HEAD + std::to_string(count) + MID;
    for (std::size_t i = 0; i < snippets.size(); ++i) s += (i ? " │ " : "") + snippets[i];
    return s;
}

}  // namespace

TEST(CheckPunct, MarksBesideChineseCharacters) {
    struct Case {
        std::string text;
        int count;  // 0: no finding
        std::vector<std::string> snippets;
    };
    const std::vector<Case> cases = {
        {"1.5倍行距", 0, {}},
        {"结束.", 1, {"结束."}},
        {"例如:", 1, {"例如:"}},
        {"中文,English", 1, {"中文,English"}},
        {"(注)", 2, {"(注)", "(注)"}},
        {"（注）", 0, {}},
        {"文字,.", 1, {"文字,."}},
        {",开头", 1, {",开头"}},
        {"a!b?c;d 中文", 0, {}},
        {"English only, no Chinese.", 0, {}},
        {"这是一段很长的中文句子,后面还有更多的文字", 1, {"段很长的中文句子,后面还有更多的"}},
        {"第一章,绪论", 1, {"第一章,绪论"}},
        // the whole range U+3400..U+9FFF counts, hexagram symbols included
        {"\u3400,x", 1, {"\u3400,x"}},
        {"\u4DC0;x", 1, {"\u4DC0;x"}},
        {"\u9FFF?x", 1, {"\u9FFF?x"}},
        // compatibility ideographs, Extension B, U+33FF and full-width marks are outside it
        {"中 \uF900,x", 0, {}},
        {"中 \U00020000.x", 0, {}},
        {"中 \u33FF.x", 0, {}},
        {"中 \uFF0C.a", 0, {}},
        // a character outside the BMP is one character of the snippet
        {"\U00020000\U00020000中,", 1, {"\U00020000\U00020000中,"}},
    };
    for (const auto& c : cases) {
        Issues got = check_punct(records({c.text}));
        if (c.count == 0)
            EXPECT_TRUE(got.empty()) << c.text;
        else
            EXPECT_EQ(got, (Issues{{"中", message(c.count, c.snippets)}})) << c.text;
    }
}

TEST(CheckPunct, CountsAllQuotesFiveAndLineFeedsBecomeSpaces) {
    Issues got = check_punct(records({"甲,乙.丙;丁:戊!己?庚(辛)壬,癸.子,丑.", "无标点的中文", "第二\n段,落"}));
    // Snippets: up to 8 characters before the mark, the mark and up to 7 after it.
    EXPECT_EQ(got, (Issues{{"中", message(13, {"甲,乙.丙;丁:戊", "甲,乙.丙;丁:戊!己", "甲,乙.丙;丁:戊!己?庚",
                                               "甲,乙.丙;丁:戊!己?庚(辛", ",乙.丙;丁:戊!己?庚(辛)壬"})}}));
    EXPECT_EQ(check_punct(records({"第二\n段,落"})), (Issues{{"中", message(1, {"第二 段,落"})}}));
    EXPECT_EQ(check_punct(records({"第二\n段落很长的文字,后面"})),
              (Issues{{"中", message(1, {" 段落很长的文字,后面"})}}));
}

TEST(CheckPunct, ParagraphsPastTheFifthExampleCountAlike) {
    // Once five examples are taken, later paragraphs are only counted; each must count as it
    // does when it is examined in full.
    const std::vector<std::string> later = {"a,中", "a,b 中", "中(注)", "\U00020000,中", "中\xff,x",
                                            "中\n,x", "中,\xe4\xb8", "x.\u4e00.\u3002,中",
                                            // bytes of no valid sequence just before a mark
                                            "中\xe4\xb8,x", "\xe4\xb8\xad\x80,中", "中\x80\x80\x80\x80,x",
                                            "\xf0\x9f\x98\x80,中", "\xed\xa0\x80,x\xe0\x80\x80.中",
                                            // marks deep in texts read eight bytes at a time
                                            "这是一段很长的中文句子,后面还有", "abcdefghijk中,x", "中文中文中文中文12345678:中"};
    std::vector<std::string> texts(5, "中,a");
    long long want = 5;
    for (const std::string& t : later) {
        texts.push_back(t);
        const Issues alone = check_punct(records({t}));
        if (alone.empty()) continue;
        const std::string& msg = alone[0].msg;
        want += std::stoll(msg.substr(HEAD.size(), msg.find(' ', HEAD.size()) - HEAD.size()));
    }
    EXPECT_EQ(check_punct(records(texts)), (Issues{{"中", message(static_cast<int>(want), {"中,a", "中,a", "中,a", "中,a", "中,a"})}}));
    EXPECT_EQ(want, 17);
}

TEST(CheckPunct, ContentsAndReferenceListLeftOut) {
    const std::string body = toc_entry("第一章 绪论,1") + toc_entry("参考文献……45") + para("正文,一") +
                             table("", para("单元格,二")) + para("图1.1 标题,三") + para("参考文献") +
                             para("[1] 作者,题名.北京:出版社") + para("致谢,老师");
    Doc d = load_body(body);
    EXPECT_EQ(check_punct(d.paras), (Issues{{"中", message(3, {"正文,一", "单元格,二", "图1.1 标题,三"})}}));

    // Without a reference heading every paragraph is examined to the end.
    Doc all = load_body(para("正文,一") + para("[1] 作者,题名") + para("致谢,老师"));
    EXPECT_EQ(check_punct(all.paras), (Issues{{"中", message(3, {"正文,一", "[1] 作者,题名", "致谢,老师"})}}));
    EXPECT_TRUE(check_punct({}).empty());
}

TEST(CheckPunct, AListLabelIsNoMarkOfTheSentence) {
    // A list's label written as text by the fixer, or typed so: its marks are the label's.
    struct Case {
        std::string text;
        int count;
    };
    const std::vector<Case> cases = {
        {"1.对象编号：区分唯一标识", 0}, {"12.对象", 0}, {"2.3.结果如下", 0}, {"1)步骤", 0},
        {"(1)步骤", 0}, {"  (二) 方法", 0}, {"a)原图", 0}, {"1.对象,名字", 1},
        // Not a label: a letter and a full stop, a number too long, a label in the middle.
        {"x.中,", 1}, {"1234.中,", 1}, {"见第(1)步", 2}, {"a(一)中", 2},
    };
    for (const Case& c : cases) {
        const Issues got = check_punct(records({c.text}));
        EXPECT_EQ(got.size(), c.count ? 1u : 0u) << c.text;
        if (c.count && !got.empty()) { EXPECT_EQ(got[0].msg.rfind(HEAD + std::to_string(c.count) + MID, 0), 0u) << c.text; }
    }
}

TEST(CheckPunct, WithTheFirstChapterKnownOnlyTheChaptersBodyTextCounts) {
    // 0 a cover form line, 1 the first chapter, 2 body text, 3 a table cell, 4 a caption, 5 a
    // section title, 6 body text opening with a label, 7 the reference heading, 8 an entry.
    const std::string body = para("题目:十字路口,研究") + styled("第一章 绪论", "Heading1") + para("正文,一") +
                             table("", para("单元格,二")) + para("图1.1 标题,三") + para("1.1 方法,步骤") +
                             para("1.对象编号：区分,对象") + para("参考文献") + para("[1] 作者,题名");
    Doc d = load_body(body);
    const docxutils::DocumentKinds kinds(d.paras, &d.styles);
    const auto ref = find_ref_start(d.paras);
    EXPECT_EQ(check_punct(d.paras, ref, 1, kinds), (Issues{{"中", message(2, {"正文,一", "对象编号：区分,对象"})}}));
    // Without one, every paragraph before the reference list is examined, as before.
    EXPECT_EQ(check_punct(d.paras, ref, std::nullopt, kinds).at(0).msg.rfind(HEAD + "7" + MID, 0), 0u);
}

TEST(CheckPunct, CountsExactlyWhatTheFixerConverts) {
    // Each text counts as many marks as the conversion turns full-width: none that stays.
    for (const std::string t : {"已有研究[4],本文", "使用BERT,然后", "由式(1-2)得到", "结束.", "函数parse()的",
                                "使用(BERT)模型", "见www.example.com", "3.14倍,", "其中a,b为", "(注)x,中", "等...",
                                "中文（说明)", "1.对象,名字"}) {
        const long long converted =
            docxutils::punct_total(docxutils::replace_punct_in_text(t.substr(docxutils::list_label_length(t))).second);
        const Issues got = check_punct(records({t}));
        EXPECT_EQ(got.empty() ? 0 : std::stoll(got[0].msg.substr(HEAD.size())), converted) << t;
    }
}

TEST(CheckPunct, CjkTableAndMarks) {
    EXPECT_TRUE(CJK().found("\u3400"));
    EXPECT_TRUE(CJK().found("\u4E2D"));
    EXPECT_TRUE(CJK().found("a\u9FFF"));
    EXPECT_FALSE(CJK().found("\uFF0C"));
    EXPECT_FALSE(CJK().found("\u33FF"));
    EXPECT_FALSE(CJK().found("\uA000Az"));
    EXPECT_FALSE(CJK().found(""));
    EXPECT_EQ(HALF_PUNCT.size(), 8u);
    for (char32_t full : {U'\uFF0C', U'\u3002', U'\uFF1B', U'\uFF1A', U'\uFF01', U'\uFF1F', U'\uFF08', U'\uFF09'})
        EXPECT_EQ(HALF_PUNCT.find(full), std::u32string_view::npos);
}

TEST(GeneralChecks, LongOddTextsNeitherThrowNorStall) {
    std::string brackets, captions, marks;
    for (int i = 0; i < 20000; ++i) {
        brackets += "[" + std::to_string(i * 7919 % 100003) + "[]";
        captions += "表1 1\u3000一-";
        marks += "中,";
    }
    const Paragraphs p = records({"参考文献", brackets, std::string(100000, '['), captions, marks,
                                  std::string(50000, '9') + "]", "\xef\xbf\xbd,\xe4\xb8\xad"});
    EXPECT_NO_THROW(check_references(p));
    EXPECT_NO_THROW(check_captions(p, {}));
    Issues punct = check_punct(records({marks, "\xef\xbf\xbd,\xe4\xb8\xad"}));
    ASSERT_EQ(punct.size(), 1u);
    EXPECT_TRUE(punct[0].msg.rfind(HEAD + "20001" + MID, 0) == 0);
}
