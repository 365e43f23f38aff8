/*
 * Checks the conversion of half-width punctuation to full-width forms in Chinese text, from plain
 * strings up to the text nodes of a Word paragraph. Tables of input, expected text and expected
 * counts drive replace_punct_in_text, and the same rows hold may_convert_punct, the cheap check,
 * to its promise. The paragraph test then applies the rules across node boundaries, where a
 * leading list label, as measured by list_label_length, keeps its marks. The counts from both
 * levels share one type, which the summary and total functions turn into a message and a number.
 * The CJK test pins the character range these decisions rest on.
 */
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/punct.hpp"
#include "vlm_app/platform/xml.hpp"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::docxutils;

TEST(Punct, TextConversions) {
    struct Case {
        std::string in, out;
        // Brackets are counted per character, not per pair: "(a(中)b)" has two pairs and gives 4. A
        // kind that never converted must be missing from the map, since the comparison is on the
        // whole map.
        PunctCounts counts;
    };
    // What stands beside a mark decides. In "中文,," the first comma follows 文 and converts, while
    // the second follows a comma and stays, so the count is 1. In "共1,000人" the comma sits between
    // digits and stays, but "第一章,2" has a Chinese character before it. Brackets convert only as a
    // matched pair: in "((中)" the inner opening bracket is the one that pairs, and the outer one
    // is left alone.
    std::vector<Case> cases{
        {"", "", {}},
        {"研究表明,结果如下:第一;第二", "研究表明，结果如下：第一；第二", {{"comma", 1}, {"colon", 1}, {"semicolon", 1}}},
        {"为什么?太好了!", "为什么？太好了！", {{"question", 1}, {"exclaim", 1}}},
        {"Hello, world", "Hello, world", {}},
        {"?", "?", {}},
        {",中文", "，中文", {{"comma", 1}}},
        {"共1,000人", "共1,000人", {}},
        {"时间为12:30", "时间为12:30", {}},
        {"第一章,2", "第一章，2", {{"comma", 1}}},
        {"结果 , 如下", "结果 ， 如下", {{"comma", 1}}},
        {"如下: 一", "如下： 一", {{"colon", 1}}},
        {"中文,,", "中文，,", {{"comma", 1}}},
        {"二〇二〇,", "二〇二〇,", {}},
        {"\xe3\x90\x80,\xe9\xbf\xbf;", "\xe3\x90\x80，\xe9\xbf\xbf；", {{"comma", 1}, {"semicolon", 1}}},  // U+3400, U+9FFF
        {"\xe3\x8f\xbf,\xea\x80\x80;", "\xe3\x8f\xbf,\xea\x80\x80;", {}},                                  // U+33FF, U+A000
        {"\xf0\xa0\x80\x80,", "\xf0\xa0\x80\x80,", {}},  // supplementary-plane ideograph
        {"かな,", "かな,", {}},
        {"“中文”,下一句", "“中文”，下一句", {{"comma", 1}}},
        {"中文. 英文", "中文。 英文", {{"period", 1}}},
        {"见http://例子", "见http://例子", {}},
        {"(中文)", "（中文）", {{"parenthesis", 2}}},
        {"see (中文)", "see （中文）", {{"parenthesis", 2}}},
        {"见(ibid, p. 12)", "见(ibid, p. 12)", {}},
        {"(注:见上文)", "（注：见上文）", {{"parenthesis", 2}, {"colon", 1}}},
        {"(a(中)b)", "（a（中）b）", {{"parenthesis", 4}}},
        {"((中)", "(（中）", {{"parenthesis", 2}}},
        {"(中(a)", "(中（a）", {{"parenthesis", 2}}},
        {"(a)中)", "(a)中)", {}},
        {"(中文", "(中文", {}},
        {"中文)", "中文)", {}},
        {"中文（说明)", "中文（说明)", {}},
        {"他说(见图1),然后", "他说（见图1），然后", {{"parenthesis", 2}, {"comma", 1}}},
        // A mark between Chinese clauses, a citation or a Latin word before it; a full stop ending
        // a Chinese sentence; a formula number or a letter in brackets after Chinese text.
        {"已有研究[4],本文", "已有研究[4]，本文", {{"comma", 1}}},
        {"结果显著[1-3, 5][6].", "结果显著[1-3, 5][6]。", {{"period", 1}}},
        {"研究[4]:x", "研究[4]：x", {{"colon", 1}}},
        {"使用BERT,然后", "使用BERT，然后", {{"comma", 1}}},
        {"结束.", "结束。", {{"period", 1}}},
        {"由式(1-2)与式 (3.1) 得到(2a)", "由式（1-2）与式 （3.1） 得到（2a）", {{"parenthesis", 6}}},
        {"如图(a)所示", "如图（a）所示", {{"parenthesis", 2}}},
        // Marks of Latin text, code, numbers, file names and addresses stay.
        {"函数parse()的返回值", "函数parse()的返回值", {}},
        {"使用(BERT)模型,", "使用(BERT)模型，", {{"comma", 1}}},
        {"见(1-2)", "见（1-2）", {{"parenthesis", 2}}},
        {"a(1-2)中", "a(1-2)中", {}},
        {"见www.example.com与文件.txt", "见www.example.com与文件.txt", {}},
        {"等...以及3.14倍", "等...以及3.14倍", {}},
        {"其中a,b为", "其中a,b为", {}},
        {"数组[i],x", "数组[i],x", {}},
        {"见[],x", "见[],x", {}},
        {"[中文]【中文】", "[中文]【中文】", {}},
        // Bytes that are not UTF-8 pass through untouched and count as no CJK.
        {"\xff中,\xfe,", "\xff中，\xfe,", {{"comma", 1}}},
        {"\xf0中,\xe4\xb8,", "\xf0中，\xe4\xb8,", {{"comma", 1}}},  // a cut sequence before a mark
        {"\xe4\xb8中;", "\xe4\xb8中；", {{"semicolon", 1}}},
        {"\xed\xa0\x80,\xe3\x8f\xbf\x80,", "\xed\xa0\x80,\xe3\x8f\xbf\x80,", {}},  // a surrogate, a stray byte
        {"(\xe4\xb8)(\xf0\xa0\x80\x80)", "(\xe4\xb8)(\xf0\xa0\x80\x80)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto [out, counts] = replace_punct_in_text(c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(counts, c.counts);
        // The quick test never turns away a text that converts.
        if (!c.counts.empty()) {
            // The check runs one way. Rows with empty counts are not asserted false, because the
            // quick test may answer true for text that the conversion then leaves as it is.
            EXPECT_TRUE(may_convert_punct(c.in));
        }
    }
    // Chinese somewhere in the text is not enough: in "a,b 中" it does not touch the comma. After a
    // closing quote the comma needs Chinese behind it too, so "“中文”,x" is turned away here while
    // "“中文”,下一句" converts above. A lone closing bracket has nothing to pair with.
    for (std::string_view none : {"", "Hello, world", "中文", "共1,000人", "“中文”,x", "中文)", "a,b 中"})
        EXPECT_FALSE(may_convert_punct(none)) << none;
    EXPECT_TRUE(may_convert_punct("见(ibid)"));  // a bracket: its pair is judged by the conversion
}

TEST(Punct, ListLabelLength) {
    struct Case {
        std::string text, label;
    };
    // Only the form of the opening is judged, so "1.5倍行距" yields "1." although the number is a
    // decimal. White space before the label, an ideographic space included, and a space after it
    // belong to the label. Four digits, as in "1234.中", are too many, and a word in brackets is no
    // label.
    const std::vector<Case> cases{
        {"1.对象", "1."},       {"2.3.结果", "2.3."},   {"1) 步骤", "1) "},    {"(1)步骤", "(1)"},
        {"（一）方法", "（一）"}, {" (十二)甲", " (十二)"}, {"a)原图", "a)"},      {"3、要点", "3、"},
        {"x.中", ""},           {"1234.中", ""},        {"中文1.", ""},        {"1.5倍行距", "1."},
        {"(ibid)", ""},         {"", ""},               {"-1.对象", ""},       {"\u30001.对象", "\u30001."},
        {"\t(2)步骤", "\t(2)"},
    };
    // The length is in bytes, not characters: "（一）" is three characters of three bytes each in
    // UTF-8, so the result must be 9. A zero length gives the empty label.
    for (const Case& c : cases) EXPECT_EQ(c.text.substr(0, list_label_length(c.text)), c.label) << c.text;
}

TEST(Punct, LongAndDeepTextsConvertInOnePass) {
    const std::size_t n = 200000;
    // All 200000 pairs enclose the one 中, so the whole nest converts and the count is 400000.
    // Recursing per bracket could exhaust the stack at this depth, and searching afresh for each
    // partner would take quadratic time.
    std::string deep = std::string(n, '(') + "中" + std::string(n, ')');
    auto [out, counts] = replace_punct_in_text(deep);
    std::string want;
    for (std::size_t i = 0; i < n; ++i) want += "（";
    want += "中";
    for (std::size_t i = 0; i < n; ++i) want += "）";
    EXPECT_EQ(out, want);
    EXPECT_EQ(counts, (PunctCounts{{"parenthesis", 2 * static_cast<long long>(n)}}));

    std::string marks;
    for (std::size_t i = 0; i < n; ++i) marks += "字,";
    auto [out2, counts2] = replace_punct_in_text(marks);
    EXPECT_EQ(counts2, (PunctCounts{{"comma", static_cast<long long>(n)}}));
    // A plain byte search is enough here, because the bytes of a multi-byte UTF-8 character never
    // equal an ASCII comma.
    EXPECT_EQ(out2.find(','), std::string::npos);
}

TEST(Punct, MarksAreFoundAtEveryOffset) {
    // Texts are read eight bytes at a time where they can be: a mark must be seen wherever it lies
    // in such a block, beside bytes just outside the range the marks fill ('@', '[', 0x1F).
    for (std::size_t pre = 0; pre < 18; ++pre)
        for (const std::string& fill : {std::string("x"), std::string("字"), std::string("@[\x1f")}) {
            // The fills are one or three bytes long. Both lengths are coprime with 8, so eight
            // successive values of pre already put the mark at all eight offsets of a block, and
            // 18 values carry it past the second block.
            std::string lead;
            for (std::size_t k = 0; k < pre; ++k) lead += fill;
            // Both kinds of mark touch 中 directly, so they convert whatever the fill is and the
            // expected counts stay the same for all the combinations.
            const std::string in = lead + "中!" + fill + "(中)" + fill;
            SCOPED_TRACE(in);
            EXPECT_TRUE(may_convert_punct(in));
            auto [out, counts] = replace_punct_in_text(in);
            EXPECT_EQ(out, lead + "中！" + fill + "（中）" + fill);
            EXPECT_EQ(counts, (PunctCounts{{"exclaim", 1}, {"parenthesis", 2}}));
            // The same surroundings without a mark must be rejected, or a neighbouring byte such
            // as '@' or '[' has been taken for one.
            EXPECT_FALSE(may_convert_punct(lead + "中文" + fill));
        }
}

TEST(Punct, ParagraphTextNodesConvertEachInItsPlace) {
    struct Case {
        const char* name;
        std::string in, out;  // paragraph children
        PunctCounts counts;
    };
    const std::string rpr = "<w:rPr><w:rFonts w:ascii=\"Times New Roman\"/><w:b/></w:rPr>";
    // In the picture case the count is 2: the comma after 交通 and the one after 作为. The comma that
    // opens ",x作为," has the drawing before it and Latin text behind it, so it stays, as does the
    // one inside the text box.
    std::vector<Case> cases{
        // The marks are read on the texts joined: a mark that opens its node follows the last
        // character of the node before, unless a tab, a break or an equation stands between.
        {"mark opens its own node", "<w:r><w:t>中文</w:t></w:r><w:r><w:t>,x</w:t></w:r>",
         "<w:r><w:t>中文</w:t></w:r><w:r><w:t>，x</w:t></w:r>", {{"comma", 1}}},
        {"Chinese in the node after", "<w:r><w:t>BERT,</w:t></w:r><w:r><w:t>然后</w:t></w:r>",
         "<w:r><w:t>BERT，</w:t></w:r><w:r><w:t>然后</w:t></w:r>", {{"comma", 1}}},
        {"an empty node between", "<w:r><w:t>中文</w:t><w:t/></w:r><w:r><w:t>;其他</w:t></w:r>",
         "<w:r><w:t>中文</w:t><w:t/></w:r><w:r><w:t>；其他</w:t></w:r>", {{"semicolon", 1}}},
        {"a tab between", "<w:r><w:t>中文</w:t><w:tab/></w:r><w:r><w:t>,x</w:t></w:r>",
         "<w:r><w:t>中文</w:t><w:tab/></w:r><w:r><w:t>,x</w:t></w:r>", {}},
        {"an equation between",
         "<w:r><w:t>次数</w:t></w:r><m:oMath><m:r><m:t>N</m:t></m:r></m:oMath><w:r><w:t>,x</w:t></w:r>",
         "<w:r><w:t>次数</w:t></w:r><m:oMath><m:r><m:t>N</m:t></m:r></m:oMath><w:r><w:t>,x</w:t></w:r>", {}},
        {"a Latin node before", "<w:r><w:t>URL</w:t></w:r><w:r><w:t>,x</w:t></w:r>",
         "<w:r><w:t>URL</w:t></w:r><w:r><w:t>,x</w:t></w:r>", {}},
        {"brackets in two nodes", "<w:r><w:t>图(</w:t></w:r><w:r><w:t>中)</w:t></w:r>",
         "<w:r><w:t>图（</w:t></w:r><w:r><w:t>中）</w:t></w:r>", {{"parenthesis", 2}}},
        // Prose beside a picture is converted; the picture's own text (a text box) is not
        // looked into, and stands apart from the prose around it.
        {"prose beside a picture",
         "<w:r><w:t>交通,</w:t></w:r><w:r><w:drawing><w:txbxContent><w:p><w:r><w:t>框,内</w:t></w:r></w:p>"
         "</w:txbxContent></w:drawing></w:r><w:r><w:t>,x作为,</w:t></w:r>",
         "<w:r><w:t>交通，</w:t></w:r><w:r><w:drawing><w:txbxContent><w:p><w:r><w:t>框,内</w:t></w:r></w:p>"
         "</w:txbxContent></w:drawing></w:r><w:r><w:t>,x作为，</w:t></w:r>",
         {{"comma", 2}}},
        {"each run keeps its properties",
         "<w:r>" + rpr + "<w:t xml:space=\"preserve\">甲,乙 </w:t></w:r><w:r><w:t>丙;丁</w:t></w:r>",
         "<w:r>" + rpr + "<w:t xml:space=\"preserve\">甲，乙 </w:t></w:r><w:r><w:t>丙；丁</w:t></w:r>",
         {{"comma", 1}, {"semicolon", 1}}},
        {"counts add up over nodes, nested ones included",
         "<w:r><w:t>甲,乙,</w:t></w:r><w:hyperlink><w:r><w:t>丙,(丁)</w:t></w:r></w:hyperlink>"
         "<w:ins><w:r><w:t/></w:r></w:ins>",
         "<w:r><w:t>甲，乙，</w:t></w:r><w:hyperlink><w:r><w:t>丙，（丁）</w:t></w:r></w:hyperlink>"
         "<w:ins><w:r><w:t/></w:r></w:ins>",
         {{"comma", 3}, {"parenthesis", 2}}},
        {"field instructions and deleted text stay",
         "<w:r><w:instrText>中,文</w:instrText></w:r><w:del><w:r><w:delText>中,文</w:delText></w:r></w:del>",
         "<w:r><w:instrText>中,文</w:instrText></w:r><w:del><w:r><w:delText>中,文</w:delText></w:r></w:del>", {}},
        {"no text nodes", "<w:pPr/>", "<w:pPr/>", {}},
        // The label a list item opens with stays as written, even across nodes.
        {"a label in half-width brackets stays", "<w:r><w:t>(一)</w:t></w:r><w:r><w:t>方法,其次(中文)</w:t></w:r>",
         "<w:r><w:t>(一)</w:t></w:r><w:r><w:t>方法，其次（中文）</w:t></w:r>", {{"comma", 1}, {"parenthesis", 2}}},
        {"a label split over nodes", "<w:r><w:t>(</w:t></w:r><w:r><w:t>二) 结果(甲)</w:t></w:r>",
         "<w:r><w:t>(</w:t></w:r><w:r><w:t>二) 结果（甲）</w:t></w:r>", {{"parenthesis", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix m is declared because the equation case uses it. The same opening tag is
        // reused in the expected output, so parsing and serializing must keep the declarations as
        // written.
        auto open = "<w:p " + std::string(vlm::test::W_NS_DECL) +
                    " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">";
        auto p = xml::parse(open + c.in + "</w:p>");
        // The paragraph is changed in place, so this call has to come before the serialization
        // below.
        EXPECT_EQ(replace_punct_in_paragraph(*p), c.counts);
        // Comparing the whole markup also proves that run boundaries, run properties, xml:space
        // and empty text nodes survive.
        EXPECT_EQ(xml::serialize(*p), open + c.out + "</w:p>");
    }
}

TEST(Punct, SummaryAndTotal) {
    struct Case {
        PunctCounts counts;
        std::string summary;
        long long total;
    };
    // The order of the summary is fixed and does not follow the map: {"parenthesis", 2}, {"comma",
    // 3} still prints the comma first. The total adds up all the values, so the unknown key
    // contributes its 4 even though the text omits it.
    std::vector<Case> cases{
        {{}, "", 0},
        {{{"comma", 3}, {"semicolon", 1}}, "半角逗号→全角逗号 ×3；半角分号→全角分号 ×1", 4},
        {{{"parenthesis", 2}, {"comma", 3}}, "半角逗号→全角逗号 ×3；半角括号→全角括号 ×2", 5},
        {{{"exclaim", 1}, {"question", 2}, {"colon", 1}, {"semicolon", 1}, {"comma", 1}, {"parenthesis", 2}},
         "半角逗号→全角逗号 ×1；半角分号→全角分号 ×1；半角冒号→全角冒号 ×1；半角问号→全角问号 ×2；"
         "半角感叹号→全角感叹号 ×1；半角括号→全角括号 ×2",
         8},
        // Presence decides, and keys outside the table are left out of the text.
        {{{"colon", 0}, {"unknown", 4}}, "半角冒号→全角冒号 ×0", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(punct_counts_summary(c.counts), c.summary);
        EXPECT_EQ(punct_total(c.counts), c.total);
    }
    // The optional overload treats an absent result as zero conversions.
    EXPECT_EQ(punct_total(std::optional<PunctCounts>{}), 0);
    EXPECT_EQ(punct_total(std::optional<PunctCounts>{PunctCounts{{"comma", 3}, {"parenthesis", 2}}}), 5);
}

// Only the first character is tested, hence true for "中a" and false for "a中". 〇 is U+3007, below
// the range that starts at U+3400, which is why "二〇二〇," keeps its comma in the conversion table.
TEST(Punct, CjkTest) {
    EXPECT_FALSE(_is_cjk(""));
    EXPECT_TRUE(_is_cjk("中"));
    EXPECT_TRUE(_is_cjk("中a"));
    EXPECT_FALSE(_is_cjk("a中"));
    EXPECT_FALSE(_is_cjk("〇"));
    EXPECT_FALSE(_is_cjk("，"));
    EXPECT_TRUE(_is_cjk("\xe3\x90\x80"));   // U+3400
    EXPECT_FALSE(_is_cjk("\xea\x80\x80"));  // U+A000
}
