// The punctuation pass and the automatic-numbering removal pass over the body's paragraphs.
#include "tests/headings_fix/helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using docxutils::w;
using test::hfix::styles;

const std::string NUM = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr>";

std::string P(const std::string& t, const std::string& ppr = "") {
    return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r><w:t xml:space=\"preserve\">" + t +
           "</w:t></w:r></w:p>";
}

BodyRegion region_of(xml::Element& root, const ParaSet& tbl_ps, std::optional<std::size_t> first_chap,
                     std::optional<std::size_t> ref_start, const CapTargets& caps = {},
                     const docxutils::StyleMap* sm = nullptr) {
    BodyRegion r;
    for (xml::Element* p : root.iter(w("p"))) r.paras_list.push_back(p);
    r.tbl_ps = tbl_ps;
    r.first_chap = first_chap;
    r.ref_start = ref_start;
    r.cap_targets = caps;
    r.styles = sm;
    return r;
}

struct Doc {
    std::unique_ptr<xml::Element> root;
    ParaSet tbl_ps;
    explicit Doc(const std::string& body) : root(xml::parse(test::document_xml(body))) {
        for (const xml::Element* tbl : root->iter(w("tbl")))
            for (const xml::Element* p : tbl->iter(w("p"))) tbl_ps.insert(p);
    }
    xml::Element* at(std::size_t i) const { return root->iter(w("p")).at(i); }
    std::string text(std::size_t i) const { return _text_of(*at(i)); }
    // The body region the passes are given: every paragraph in document order, their texts left
    // for the passes to read from the tree.
    BodyRegion region(std::optional<std::size_t> first_chap, std::optional<std::size_t> ref_start,
                      const CapTargets& caps = {}, const docxutils::StyleMap* sm = nullptr) const {
        return region_of(*root, tbl_ps, first_chap, ref_start, caps, sm);
    }
};

FixSetup setup_with(std::vector<std::string> heading_sids = {}) {
    FixSetup s;
    s.heading_sids = std::move(heading_sids);
    return s;
}

void punct_pass(std::vector<ChangeRecord>& out, BodyRegion region) { _punctuation_pass(region, setup_with(), out); }

TEST(PunctuationPass, RecordsAndCounts) {
    // 0 chapter heading, 1 two runs, 2 no Chinese context, 3 table cell, 4 caption, 5 heading-like
    // line, 6 prose beside a picture holding 7 in a text box, 8 structural title, 9 reference
    // heading, 10 after it.
    Doc d(P("第一章 绪论,引言") + "<w:p><w:r><w:t>研究表明,结果显著;</w:t></w:r><w:r><w:t>因此,成立</w:t></w:r></w:p>" +
          P("Smith, J. (2020)") + "<w:tbl><w:tr><w:tc>" + P("表内,文字") + "</w:tc></w:tr></w:tbl>" +
          P("表1 数据,来源") + P("1.1 方法,步骤") +
          "<w:p><w:r><w:t>框外,图</w:t><w:pict><w:txbxContent>" + P("文本框,内容") + "</w:txbxContent></w:pict></w:r></w:p>" +
          P("致谢,") + P("参考文献") + P("文献,条目"));
    CapTargets caps{{d.at(4), CapTarget{"table", "table_caption"}}};
    std::vector<ChangeRecord> recs;
    punct_pass(recs, d.region(0, 9, caps));
    ASSERT_EQ(recs.size(), 3u);
    const ChangeRecord& r = recs[0];
    EXPECT_EQ(r.kind, "punctuation");
    EXPECT_EQ(r.text, "研究表明，结果显著；因此，成立");
    EXPECT_EQ(r.level, 0);
    EXPECT_EQ(r.old, "半角标点");
    EXPECT_EQ(r.new_, "半角逗号→全角逗号 ×2；半角分号→全角分号 ×1");
    EXPECT_EQ(r.new_name(), r.new_);
    EXPECT_EQ(r.conf, 0.9);
    EXPECT_EQ(r.extra().count, 3);
    EXPECT_EQ(r.extra().counts, (docxutils::PunctCounts{{"comma", 2}, {"semicolon", 1}}));
    EXPECT_EQ(r.extra().para_index, 1u);
    EXPECT_EQ(r._para, d.at(1));
    EXPECT_FALSE(r.extra().note);
    // Each run is converted on its own and stays a run of its own.
    EXPECT_EQ(d.at(1)->iter(w("t"))[0]->text, "研究表明，结果显著；");
    EXPECT_EQ(d.at(1)->iter(w("r")).size(), 2u);
    // The prose beside the picture is converted without the text box it holds, which is a
    // paragraph of its own.
    EXPECT_EQ(recs[1].extra().para_index, 6u);
    EXPECT_EQ(recs[1].extra().counts, (docxutils::PunctCounts{{"comma", 1}}));
    EXPECT_EQ(d.at(6)->iter(w("t"))[0]->text, "框外，图");
    EXPECT_EQ(recs[2].extra().para_index, 7u);
    EXPECT_EQ(recs[2].text, "文本框，内容");
    for (std::size_t i : {0u, 2u, 3u, 4u, 5u, 8u, 10u}) EXPECT_NE(d.text(i).find(','), std::string::npos) << i;
}

TEST(PunctuationPass, BodyBounds) {
    Doc d(P("第一章 绪论") + P("正文,内容") + P("参考文献") + P("条目,内容"));
    std::vector<ChangeRecord> none;
    punct_pass(none, d.region(std::nullopt, std::nullopt));
    EXPECT_TRUE(none.empty());
    std::vector<ChangeRecord> all;
    punct_pass(all, d.region(0, std::nullopt));
    ASSERT_EQ(all.size(), 2u);  // without a reference heading the body runs to the end
    EXPECT_EQ(all[1].extra().para_index, 3u);

    std::string long_t;
    for (int i = 0; i < 30; ++i) long_t += "字,";
    Doc e(P("第一章") + P(long_t));
    std::vector<ChangeRecord> r;
    punct_pass(r, e.region(0, std::nullopt));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(text::length(r[0].text), 40u);
    EXPECT_EQ(r[0].text.substr(0, 6), "字，");
}

TEST(PunctuationPass, ContentsMaterialIsLeftAlone) {
    auto sm = styles({{"TOC1", "toc 1"}});
    Doc d(P("第一章 绪论") + P("绪论,背景", "<w:pStyle w:val=\"TOC1\"/>") +
          "<w:p><w:r><w:instrText>TOC \\o</w:instrText><w:t>目,录</w:t></w:r></w:p>" + P("正文,内容"));
    std::vector<ChangeRecord> recs;
    punct_pass(recs, d.region(0, std::nullopt, {}, &sm));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].extra().para_index, 3u);
}

TEST(PunctuationPass, ProgramCodeKeepsItsMarks) {
    auto sm = styles({{"Code", "代码"}, {"Src", "Source Code"}, {"Mono", "程序清单"}});
    docxutils::StyleRecord mono;
    mono.name = std::string("程序清单");
    mono.rPr.ascii = docxutils::Attr("Courier New");
    sm.set(std::string("Mono"), mono);
    const std::string consolas = "<w:rPr><w:rFonts w:ascii=\"Consolas\" w:hAnsi=\"Consolas\"/></w:rPr>";
    // 1 and 2 in Consolas, 3-5 by their styles, 6 a sentence with one word in Consolas.
    Doc d(P("第一章") +
          "<w:p><w:r>" + consolas + "<w:t>sql = \"select * from 学生 where (年级 = 3)\";</w:t></w:r></w:p>" +
          "<w:p><w:r>" + consolas + "<w:t>// 读取配置,然后连接</w:t></w:r></w:p>" + P("x = f(学生,年级);", "<w:pStyle w:val=\"Code\"/>") +
          P("y = g(学生,年级);", "<w:pStyle w:val=\"Src\"/>") + P("z = h(学生,年级);", "<w:pStyle w:val=\"Mono\"/>") +
          "<w:p><w:r><w:t>调用函数,得到</w:t></w:r><w:r>" + consolas + "<w:t>f(x)</w:t></w:r></w:p>" +
          // 7 a listing line typed in the body style, its comment in Chinese.
          P("request = conn.recv(1024)#最大连接数,即1024"));
    std::vector<ChangeRecord> recs;
    punct_pass(recs, d.region(0, std::nullopt, {}, &sm));
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0]._para, d.at(6));
    EXPECT_EQ(d.text(7), "request = conn.recv(1024)#最大连接数,即1024");
    EXPECT_EQ(d.text(1), "sql = \"select * from 学生 where (年级 = 3)\";");
    EXPECT_EQ(d.text(2), "// 读取配置,然后连接");
    for (std::size_t i : {3u, 4u, 5u}) EXPECT_TRUE(docxutils::is_code_paragraph(*d.at(i), &sm)) << i;
}

// Texts that read as prose, so that the fonts alone tell.
TEST(PunctuationPass, CodeIsToldByTheFontsOfTheRunsThatHoldText) {
    auto sm = styles({{"Plain", "正文"}});
    docxutils::StyleRecord mono;
    mono.name = std::string("Listing");
    mono.rPr.hAnsi = docxutils::Attr("Menlo");
    sm.set(std::string("Listing"), mono);
    auto run = [](const std::string& fonts, const std::string& text) {
        return "<w:r><w:rPr><w:rFonts " + fonts + "/></w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
    };
    const std::string listing = "<w:pPr><w:pStyle w:val=\"Listing\"/></w:pPr>";
    struct Case {
        const char* name;
        std::string para;
        bool code;
    };
    const std::vector<Case> cases{
        {"the Latin slot empty, the other one monospace", run(R"(w:ascii="" w:hAnsi="Consolas")", "a = 1;"), true},
        {"a blank run in another font is passed over",
         run(R"(w:ascii="Times New Roman")", "  ") + run(R"(w:ascii=" JetBrains Mono ")", "b = 2;"), true},
        {"the style's font where the run names none", listing + "<w:r><w:t>c = 3;</w:t></w:r>", true},
        {"the run's own font before the style's", listing + run(R"(w:ascii="Times New Roman")", "正文四"), false},
        {"no font at all", "<w:r><w:t>正文五</w:t></w:r>", false},
        {"only blank runs", run(R"(w:ascii="Consolas")", " "), false},
        {"a style the map lacks", "<w:pPr><w:pStyle w:val=\"Gone\"/></w:pPr><w:r><w:t>正文六</w:t></w:r>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d("<w:p>" + c.para + "</w:p>");
        EXPECT_EQ(docxutils::is_code_paragraph(*d.at(0), &sm), c.code);
    }
}

TEST(NumberingPass, RemovesOwnNumberingOfBodyParagraphs) {
    auto sm = styles({{"Heading2", "heading 2"}, {"a5", "论文标题二"}, {"sH", "Custom"}, {"List", "List Paragraph"}});
    // 0 chapter, 1 numbered body (with run format), 2 empty numbered, 3 numbered through its style
    // only, 4..6 heading styles, 7 caption, 8 table cell, 9 structural title, 10 two numPr,
    // 11 reference heading, 12 after it.
    Doc d(P("第一章 绪论", NUM) +
          "<w:p><w:pPr>" + NUM + "<w:ind w:left=\"420\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>第一点</w:t></w:r></w:p>" +
          "<w:p><w:pPr>" + NUM + "</w:pPr></w:p>" + P("样式编号", "<w:pStyle w:val=\"List\"/>") +
          P("普通文字", "<w:pStyle w:val=\"Heading2\"/>" + NUM) + P("普通文字", "<w:pStyle w:val=\"a5\"/>" + NUM) +
          P("普通文字", "<w:pStyle w:val=\"sH\"/>" + NUM) + P("表1 数据", NUM) + "<w:tbl><w:tr><w:tc>" +
          P("表内", NUM) + "</w:tc></w:tr></w:tbl>" + P("致谢", NUM) + P("两个编号", NUM + NUM) + P("参考文献", NUM) +
          P("[1] 条目", NUM));
    CapTargets caps{{d.at(7), CapTarget{"table", "table_caption"}}};
    std::vector<ChangeRecord> recs;
    _remove_numbering_pass(d.region(0, 11, caps, &sm), setup_with({"sH"}), recs);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0]._para, d.at(1));
    EXPECT_EQ(recs[0].text, "第一点");
    EXPECT_EQ(recs[0].kind, "numbering");
    EXPECT_EQ(recs[0].old, "自动编号(numPr)");
    EXPECT_EQ(recs[0].new_, "自动编号已转为正文");
    EXPECT_EQ(recs[0].new_name(), "自动编号已转为正文");
    EXPECT_EQ(recs[0].conf, 0.95);
    EXPECT_FALSE(recs[0].extra().count);
    EXPECT_FALSE(recs[0].extra().para_index);
    EXPECT_EQ(test::hfix::inner(*d.at(1)),
              "<w:pPr><w:ind w:left=\"420\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>第一点</w:t></w:r>");
    EXPECT_EQ(recs[1].text, "（空段）");
    EXPECT_EQ(test::hfix::inner(*d.at(2)), "<w:pPr/>");
    EXPECT_EQ(recs[2].text, "两个编号");
    EXPECT_EQ(d.at(10)->iter(w("numPr")).size(), 1u);  // only the first goes

    for (std::size_t i : {0u, 4u, 5u, 6u, 7u, 8u, 9u, 11u, 12u}) EXPECT_EQ(d.at(i)->iter(w("numPr")).size(), 1u) << i;
    std::vector<ChangeRecord> none;
    _remove_numbering_pass(d.region(std::nullopt, std::nullopt, {}, &sm), setup_with(), none);
    EXPECT_TRUE(none.empty());
}

TEST(NumberingPass, HeadingLikeBodyLineLosesItsNumberButKeepsItsMarks) {
    // The punctuation pass judges headings by their text, the numbering pass by their style.
    Doc d(P("第一章") + P("1.1 方法,步骤", NUM));
    std::vector<ChangeRecord> punct, numbering;
    punct_pass(punct, d.region(0, std::nullopt));
    EXPECT_TRUE(punct.empty());
    _remove_numbering_pass(d.region(0, std::nullopt), setup_with(), numbering);
    EXPECT_EQ(numbering.size(), 1u);
}

TEST(NumberingPass, ReadsTheTextsThePunctuationPassLeft) {
    // The texts the body region found: the punctuation pass brings those it rewrites up to date,
    // so that the numbering record shows the text as it now stands.
    Doc d(P("第一章") + P("研究,方法", NUM) + P("正文内容", NUM));
    BodyRegion region = d.region(0, std::nullopt);
    ParaTexts& texts = region.texts;
    for (std::string_view t : {"第一章", "研究,方法", "正文内容"}) texts.push_back(t);
    const std::string_view before = texts[1];
    std::vector<ChangeRecord> punct;
    _punctuation_pass(region, setup_with(), punct);
    ASSERT_EQ(punct.size(), 1u);
    EXPECT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "第一章");
    EXPECT_EQ(texts[1], "研究，方法");
    EXPECT_EQ(texts[2], "正文内容");
    // A text read before the pass still reads as it was.
    EXPECT_EQ(before, "研究,方法");
    std::vector<ChangeRecord> recs;
    _remove_numbering_pass(region, setup_with(), recs);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].text, "研究，方法");
    EXPECT_EQ(recs[1].text, "正文内容");
}

// Texts are kept in blocks: each reads back whole across block ends, a text longer than a block
// included, and a replaced one reads anew.
TEST(ParaTexts, EveryTextReadsBackWhole) {
    std::vector<std::string> want;
    for (int i = 0; i < 3000; ++i)
        want.push_back(i % 7 ? std::string(50, static_cast<char>('a' + i % 26)) + std::to_string(i) : "");
    want[1000] = std::string(100000, 'x');
    ParaTexts texts;
    for (const std::string& t : want) texts.push_back(t);
    texts.set(5, "研究，方法");
    want[5] = "研究，方法";
    ASSERT_EQ(texts.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(texts[i], want[i]) << i;
}

// A paragraph whose text is one text element's has it read in place; any other is joined as
// _append_text_of joins it.
TEST(ParaTexts, TheOneTextElementOfAParagraphIsReadInPlace) {
    struct Case {
        std::string p;
        bool sole;
    };
    const Case cases[] = {
        {P("正文一段"), true},
        {"<w:p><w:r><w:t>研究</w:t></w:r><w:r><w:t>方法</w:t></w:r></w:p>", false},
        {"<w:p><w:r><w:t></w:t></w:r><w:r><w:t>只有一段</w:t><w:t/></w:r></w:p>", true},
        {"<w:p><w:r><w:t>框外</w:t><w:pict><w:txbxContent>" + P("框内") + "</w:txbxContent></w:pict></w:r></w:p>", false},
        {"<w:p><w:r><w:pict><w:txbxContent>" + P("只在框内") + "</w:txbxContent></w:pict></w:r></w:p>", true},
        {"<w:p><w:pPr/></w:p>", false},
    };
    for (const Case& c : cases) {
        Doc d(c.p);
        std::string joined, own;
        bool image_joined = false, image = false;
        _append_text_of(*d.at(0), joined, &image_joined);
        const xml::Text* sole = _sole_text_of(*d.at(0), own, &image);
        EXPECT_EQ(sole != nullptr, c.sole) << c.p;
        EXPECT_EQ(sole ? std::string(sole->view()) : own, joined) << c.p;
        EXPECT_TRUE(!sole || own.empty()) << c.p;
        EXPECT_EQ(image, image_joined) << c.p;
    }
}

// The texts viewed in the tree give records that keep their characters after the tree goes; a
// text copied or replaced gives records of their own.
TEST(ParaTexts, RecordsOfTextsReadInPlaceOutliveTheTree) {
    const std::string body(60, 'a');
    auto d = std::make_unique<Doc>(P("  " + body + "  ") + "<w:p><w:r><w:t>两段</w:t></w:r><w:r><w:t>文字</w:t></w:r></w:p>" +
                                   P("研究,方法是" + body));
    ParaTexts texts;
    for (std::size_t i = 0; i < 3; ++i) {
        std::string own;
        if (const xml::Text* sole = _sole_text_of(*d->at(i), own))
            texts.push_back(text::strip_view(*sole), *sole);
        else
            texts.push_back(text::strip_view(own));
    }
    const xml::Text& first = d->at(0)->iter(w("t")).at(0)->text;
    EXPECT_EQ(texts[0].data(), first.data() + 2);
    EXPECT_EQ(texts[0], body);
    EXPECT_EQ(texts[1], "两段文字");
    texts.set(2, "研究，方法是" + body);
    std::vector<RecordText> records{texts.record_text(0, 50), texts.record_text(1, 50), texts.record_text(2, 3),
                                    texts.record_text(0, 200)};
    RecordText copied = records[0];
    RecordText moved = std::move(records[3]);
    texts = ParaTexts();
    d.reset();
    // Read after the tree went: a sanitizer build catches a record left viewing freed memory.
    EXPECT_EQ(records[0], body.substr(0, 50));
    EXPECT_EQ(copied, body.substr(0, 50));
    EXPECT_EQ(moved, body);
    EXPECT_EQ(records[1], "两段文字");
    EXPECT_EQ(records[2], "研究，");
    EXPECT_EQ("[" + records[2] + "]", "[研究，]");
}

const std::string NUMBERING_PART =
    std::string("<w:numbering ") + test::W_NS_DECL + ">"
    "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"图2-%1\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2.\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"l\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"3\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"chineseCounting\"/><w:lvlText w:val=\"第%1章\"/></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"（%2）\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num>"
    "<w:abstractNum w:abstractNumId=\"5\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"附%1\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"5\"/><w:lvlOverride w:ilvl=\"0\"><w:lvl w:ilvl=\"0\">"
    "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1)\"/></w:lvl></w:lvlOverride></w:num>"
    "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"3\"/></w:num>"
    "</w:numbering>";

std::string numbered(const std::string& t, const std::string& num_id, const std::string& ilvl = "0") {
    return P(t, "<w:numPr><w:ilvl w:val=\"" + ilvl + "\"/><w:numId w:val=\"" + num_id + "\"/></w:numPr>");
}

TEST(NumberingPass, NumbersThatCarryWordsStay) {
    // A caption numbered "图2-1" by its list, a bullet, a level with words overridden to plain
    // digits, a plain sub-level of the caption's list, a body line numbered "第一章" by its list
    // and a plain sub-level of that list.
    Doc d(P("第一章") + numbered("研究方法流程图", "1") + numbered("要点", "2") + numbered("步骤", "3") +
          numbered("小节", "1", "1") + numbered("引言", "4") + numbered("分项", "4", "1"));
    const auto model = docxutils::ListNumbering(xml::parse(NUMBERING_PART).get(), nullptr);
    const ListLabels labels = model.labels(*d.root);
    std::vector<ChangeRecord> recs;
    _remove_numbering_pass(d.region(0, std::nullopt), setup_with(), recs, &labels);
    std::vector<std::string> texts;
    for (const auto& r : recs) texts.push_back(r.text);
    // The sub-levels go on in lists some paragraphs of which keep their numbers: they keep theirs.
    EXPECT_EQ(texts, (std::vector<std::string>{"要点", "步骤"}));
    for (std::size_t i : {1u, 4u, 5u, 6u}) EXPECT_EQ(d.at(i)->iter(w("numPr")).size(), 1u) << i;
}

TEST(NumberingPass, CaptionsNumberedByTheirListKeepTheirNumbersInARealThesis) {
    VLM_NEEDS_CORPUS();
    // This thesis numbers its 40 figure and table captions through list definitions ("图2-%1").
    auto pkg = docxutils::load(test::corpus("18-szu-thesis-reviewed-12comments.docx"));
    ParaSet tbl_ps;
    for (const xml::Element* tbl : pkg.root->iter(w("tbl")))
        for (const xml::Element* p : tbl->iter(w("p"))) tbl_ps.insert(p);
    const ListLabels labels = docxutils::ListNumbering::of_package(pkg).labels(*pkg.root);
    std::vector<ChangeRecord> recs;
    _remove_numbering_pass(region_of(*pkg.root, tbl_ps, 0, std::nullopt), setup_with(), recs, &labels);
    // Its caption style is "af1" ("Subtitle", alias 图标题); other numbered lists still lose theirs.
    EXPECT_FALSE(recs.empty());
    for (const auto& r : recs) EXPECT_NE(_cur_style_id(*r._para), "af1") << r.text;
    std::size_t caption_numbers = 0;
    for (const xml::Element* p : pkg.root->iter(w("p")))
        if (_cur_style_id(*p) == "af1" && p->find_desc(w("numPr"))) ++caption_numbers;
    EXPECT_GE(caption_numbers, 20u);
}

// A thesis's lists as Word numbers them: "1." items with a hanging indent, 「（%1）」 steps that
// start at 3 with a space after, chineseCounting parts, bullets in Symbol, a list restarted by its
// second instance, and a level in a format no label is written for.
const std::string LISTS =
    std::string("<w:numbering ") + test::W_NS_DECL + ">"
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
    "<w:lvlText w:val=\"%1.\"/><w:pPr><w:tabs><w:tab w:val=\"num\" w:pos=\"420\"/></w:tabs>"
    "<w:ind w:left=\"420\" w:hanging=\"420\"/></w:pPr></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/><w:numFmt w:val=\"decimal\"/>"
    "<w:suff w:val=\"space\"/><w:lvlText w:val=\"（%1）\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"chineseCounting\"/>"
    "<w:suff w:val=\"nothing\"/><w:lvlText w:val=\"%1、\"/></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"3\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\xEF\x82\xB7\"/>"
    "<w:rPr><w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\" w:hint=\"default\"/></w:rPr></w:lvl></w:abstractNum>"
    "<w:abstractNum w:abstractNumId=\"4\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"hebrew2\"/><w:lvlText w:val=\"%1.\"/></w:lvl>"
    "</w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num>"
    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"2\"/></w:num><w:num w:numId=\"4\"><w:abstractNumId w:val=\"3\"/></w:num>"
    "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/>"
    "</w:lvlOverride></w:num><w:num w:numId=\"6\"><w:abstractNumId w:val=\"4\"/></w:num></w:numbering>";

TEST(NumberingPass, ListNumbersBecomeTheTextWordShowed) {
    auto n = [](const std::string& id) { return "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + id + "\"/></w:numPr>"; };
    Doc d(P("第一章") + P("甲", n("1")) + P("乙", n("1") + "<w:ind w:firstLine=\"0\"/>") + P("步骤", n("2")) +
          P("步骤", n("2")) + P("部分", n("3")) + P("要点", n("4")) + P("对于(3)中所述", n("1")) + P("再起", n("5")) +
          P("不可写", n("6")));
    const docxutils::ListNumbering model(xml::parse(LISTS).get(), nullptr);
    const ListLabels labels = model.labels(*d.root);
    std::vector<ChangeRecord> recs;
    _remove_numbering_pass(d.region(0, std::nullopt), setup_with(), recs, &labels);
    std::vector<std::string> texts;
    for (const auto& r : recs) texts.push_back(r.text);
    ASSERT_EQ(texts, (std::vector<std::string>{"甲", "乙", "步骤", "步骤", "部分", "要点", "对于(3)中所述", "再起"}));  // the record keeps the thesis's own text
    EXPECT_EQ(recs[0].new_, "自动编号已转为正文");
    const std::vector<std::string> want = {
        "<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"420\"/></w:tabs><w:ind w:left=\"420\" w:hanging=\"420\"/></w:pPr>"
        "<w:r><w:t xml:space=\"preserve\">1.</w:t><w:tab/></w:r><w:r><w:t xml:space=\"preserve\">甲</w:t></w:r>",
        // The paragraph's own first-line indent stands; the list's left indent joins it.
        "<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"420\"/></w:tabs><w:ind w:firstLine=\"0\" w:left=\"420\"/></w:pPr>"
        "<w:r><w:t xml:space=\"preserve\">2.</w:t><w:tab/></w:r><w:r><w:t xml:space=\"preserve\">乙</w:t></w:r>",
        "<w:pPr/><w:r><w:t xml:space=\"preserve\">（3）</w:t><w:t xml:space=\"preserve\"> </w:t></w:r>"
        "<w:r><w:t xml:space=\"preserve\">步骤</w:t></w:r>",
        "<w:pPr/><w:r><w:t xml:space=\"preserve\">（4）</w:t><w:t xml:space=\"preserve\"> </w:t></w:r>"
        "<w:r><w:t xml:space=\"preserve\">步骤</w:t></w:r>",
        "<w:pPr/><w:r><w:t xml:space=\"preserve\">一、</w:t></w:r><w:r><w:t xml:space=\"preserve\">部分</w:t></w:r>",
        "<w:pPr/><w:r><w:rPr><w:rFonts w:ascii=\"Symbol\" w:hAnsi=\"Symbol\" w:hint=\"default\"/></w:rPr>"
        "<w:t xml:space=\"preserve\">\xEF\x82\xB7</w:t><w:tab/></w:r><w:r><w:t xml:space=\"preserve\">要点</w:t></w:r>",
    };
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(test::hfix::inner(*d.at(i + 1)), want[i]) << i + 1;
    // The list goes on past other lists; its second instance starts again.
    EXPECT_EQ(d.text(7), "3.对于(3)中所述");
    EXPECT_EQ(d.text(8), "1.再起");
    // A format without a label keeps its automatic number and has no record.
    EXPECT_EQ(d.at(9)->iter(w("numPr")).size(), 1u);
    EXPECT_EQ(recs.back().text, "再起");
}

}  // namespace
}  // namespace vlm::headings_fix
