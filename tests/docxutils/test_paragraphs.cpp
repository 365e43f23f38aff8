// Paragraph records: text, style, first-run and paragraph properties, table and contents flags.
#include "tests/docxutils/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/records.hpp"
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/xml.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vlm;
using namespace vlm::docxutils;

namespace {

const std::string kExtraNs =
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";

// The records with the tree whose texts they view.
struct Recs {
    std::unique_ptr<xml::Element> root;
    ParagraphRecords records;
    operator const std::vector<ParagraphRecord>&() const { return records; }
    std::size_t size() const { return records.size(); }
    bool empty() const { return records.empty(); }
    const ParagraphRecord& operator[](std::size_t i) const { return records[i]; }
    auto begin() const { return records.begin(); }
    auto end() const { return records.end(); }
};

Recs recs(const std::string& body, const StyleMap* styles = nullptr) {
    Recs out{xml::parse(test::document_xml(body, kExtraNs)), {}};
    out.records = paragraphs(*out.root, styles);
    return out;
}

std::vector<std::string> texts(const std::vector<ParagraphRecord>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) out.emplace_back(r.text);
    return out;
}

using test::docx::one_line;

std::unique_ptr<xml::Element> element(const std::string& xml_text) {
    return xml::parse("<w:x " + std::string(test::W_NS_DECL) + ">" + xml_text + "</w:x>");
}

std::string run_props(const std::string& inner) {
    auto x = element("<w:rPr>" + inner + "</w:rPr>");
    return one_line(_rpr_to_dict(x->child(0)).to_json());
}

std::string para_props(const std::string& inner) {
    auto x = element("<w:pPr>" + inner + "</w:pPr>");
    return one_line(_ppr_to_dict(x->child(0)).to_json());
}

// A paragraph whose second run anchors a text box, stored as a drawing and as its VML fallback.
const std::string kTextBoxPara =
    "<w:p><w:r><w:t>图</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>"
    "<wp:anchor><a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent>"
    "<w:p><w:r><w:t>框内</w:t></w:r></w:p>"
    "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>"
    "<mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>"
    "<w:p><w:r><w:t>框内</w:t></w:r></w:p>"
    "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
    "<w:r><w:t>后</w:t></w:r></w:p>";

}  // namespace

TEST(Paragraphs, EmptyBodyAndEmptyParagraph) {
    EXPECT_TRUE(recs("").empty());
    EXPECT_TRUE(recs("<w:sectPr/>").empty());
    auto rs = recs("<w:p/>");
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].text, "");
    EXPECT_FALSE(rs[0].style.has_value());
    EXPECT_TRUE(rs[0].rpr->empty());
    EXPECT_TRUE(rs[0].pPr->empty());
    EXPECT_FALSE(rs[0].in_table);
    EXPECT_FALSE(rs[0].in_toc);
}

TEST(Paragraphs, TextJoinsEveryWtAndNothingElse) {
    auto rs = recs(
        // runs and a tab; spaces at the ends stay
        "<w:p><w:r><w:t xml:space=\"preserve\"> 第一章</w:t></w:r><w:r><w:tab/></w:r>"
        "<w:r><w:t xml:space=\"preserve\">绪论 </w:t></w:r></w:p>"
        // hyperlink, content control, inserted and deleted text, field instruction, break, symbol,
        // an empty w:t and equation text
        "<w:p><w:hyperlink><w:r><w:t>链</w:t></w:r></w:hyperlink>"
        "<w:sdt><w:sdtContent><w:r><w:t>控</w:t></w:r></w:sdtContent></w:sdt>"
        "<w:ins><w:r><w:t>增</w:t></w:r></w:ins><w:del><w:r><w:delText>删</w:delText></w:r></w:del>"
        "<w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:br/><w:sym w:char=\"F0B7\"/><w:t/></w:r>"
        "<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath><w:fldSimple w:instr=\"PAGE\"><w:r><w:t>3</w:t></w:r></w:fldSimple></w:p>");
    EXPECT_EQ(texts(rs), (std::vector<std::string>{" 第一章绪论 ", "链控增3"}));
}

TEST(Paragraphs, JoinedTextsStayWithTheRecordsWhereverTheyGo) {
    // Texts of several w:t are the records' own: they outlive the tree and survive a move, while
    // a text of one w:t is the tree's own.
    auto root = xml::parse(test::document_xml(
        "<w:p><w:r><w:t>第一</w:t></w:r><w:r><w:t>章 绪论，一段足够长而不在字符串里就地存放的文字</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>单独的一段</w:t></w:r></w:p><w:p><w:r><w:t>末</w:t></w:r><w:r><w:t>段</w:t></w:r></w:p>"));
    ParagraphRecords moved;
    {
        ParagraphRecords made = paragraphs(*root);
        std::vector<const xml::Element*> ts;
        for (const xml::Element* t : root->descendants(w("t"))) ts.push_back(t);
        ASSERT_EQ(ts.size(), 5u);
        EXPECT_EQ(made[1].text.data(), ts[2]->text.view().data());
        moved = std::move(made);
    }
    root.reset();
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[0].text, "第一章 绪论，一段足够长而不在字符串里就地存放的文字");
    EXPECT_EQ(moved[2].text, "末段");
}

TEST(Paragraphs, StyleAndParagraphPropertiesComeFromOwnPPr) {
    auto rs = recs(
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:jc w:val=\"center\"/></w:pPr></w:p>"
        "<w:p><w:pPr><w:pStyle/></w:pPr></w:p>"
        "<w:p><w:pPr><w:pStyle w:val=\"\"/></w:pPr></w:p>"
        "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr></w:p>"
        // the paragraph mark's run properties are no run of the paragraph
        "<w:p><w:pPr><w:rPr><w:sz w:val=\"44\"/></w:rPr></w:pPr><w:r><w:t>x</w:t></w:r></w:p>");
    ASSERT_EQ(rs.size(), 5u);
    EXPECT_EQ(rs[0].style, Attr("Heading1"));
    EXPECT_EQ(one_line(rs[0].pPr->to_json()), R"({"jc": "center"})");
    EXPECT_FALSE(rs[1].style.has_value());
    EXPECT_EQ(rs[2].style, Attr(""));
    EXPECT_FALSE(rs[3].style.has_value());
    EXPECT_EQ(rs[3].pPr->get("jc"), Attr("both"));
    EXPECT_TRUE(rs[4].rpr->empty());
    EXPECT_TRUE(rs[4].pPr->empty());
}

TEST(Paragraphs, TheFirstRunIsTheFirstThatShowsTextAndHoldsNoGraphic) {
    const std::string pic = "<w:drawing><wp:inline/></w:drawing>";
    auto rs = recs(
        // picture first, then a sized run
        "<w:p><w:r><w:rPr><w:sz w:val=\"10\"/></w:rPr>" + pic +
        "</w:r><w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t>a</w:t></w:r></w:p>"
        // an embedded object of its own size in a sentence
        "<w:p><w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr><w:object><v:shape/></w:object></w:r>"
        "<w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t>如图所示。</w:t></w:r></w:p>"
        // only a picture (VML)
        "<w:p><w:r><w:rPr><w:b/></w:rPr><w:pict><v:shape/></w:pict></w:r></w:p>"
        // a field character run shows no text: the run after it does
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r></w:p>"
        // a deleted run's text is not shown, and runs inside a hyperlink are found
        "<w:p><w:del><w:r><w:rPr><w:b w:val=\"0\"/></w:rPr><w:delText>c</w:delText></w:r></w:del>"
        "<w:r><w:rPr><w:b/></w:rPr><w:t>d</w:t></w:r></w:p>"
        "<w:p><w:hyperlink><w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr><w:t>e</w:t></w:r></w:hyperlink></w:p>"
        // a title's leading blank run in another face
        "<w:p><w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\"/></w:rPr><w:t xml:space=\"preserve\"> </w:t></w:r>"
        "<w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr><w:t>绪论</w:t></w:r></w:p>"
        // without text, the first run that holds no graphic
        "<w:p><w:r><w:rPr><w:sz w:val=\"18\"/></w:rPr><w:t xml:space=\"preserve\"> </w:t></w:r></w:p>");
    ASSERT_EQ(rs.size(), 8u);
    EXPECT_EQ(one_line(rs[0].rpr->to_json()), R"({"sz": "24"})");
    EXPECT_EQ(rs[1].rpr->get("sz"), Attr("24"));
    EXPECT_TRUE(rs[2].rpr->empty());
    EXPECT_EQ(rs[3].rpr->bold, std::optional<bool>(true));
    EXPECT_EQ(rs[4].rpr->bold, std::optional<bool>(true));
    EXPECT_EQ(rs[4].text, "d");
    EXPECT_EQ(rs[5].rpr->get("sz"), Attr("21"));
    EXPECT_EQ(rs[6].rpr->get("eastAsia"), Attr("黑体"));
    EXPECT_EQ(rs[7].rpr->get("sz"), Attr("18"));
}

TEST(Paragraphs, TextBoxParagraphsFollowTheParagraphThatHoldsThem) {
    auto rs = recs(kTextBoxPara + "<w:p><w:r><w:t>下一段</w:t></w:r></w:p>");
    // The text box is stored twice (drawing and fallback): its text and paragraphs count twice.
    EXPECT_EQ(texts(rs), (std::vector<std::string>{"图框内框内后", "框内", "框内", "下一段"}));
}

TEST(Paragraphs, FirstTextRunMayLieInsideATextBox) {
    auto rs = recs(
        "<w:p><w:r><w:object><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:rPr><w:sz w:val=\"30\"/></w:rPr>"
        "<w:t>x</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:object></w:r>"
        "<w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t>y</w:t></w:r></w:p>"
        "<w:p><w:r><w:drawing><wp:anchor><a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent>"
        "<w:p><w:r><w:rPr><w:sz w:val=\"30\"/></w:rPr><w:t>x</w:t></w:r></w:p>"
        "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>"
        "<w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t>y</w:t></w:r></w:p>");
    ASSERT_EQ(rs.size(), 4u);
    // The object and drawing runs are skipped and the text box's run comes next in document order.
    EXPECT_EQ(rs[0].rpr->get("sz"), Attr("30"));
    EXPECT_EQ(rs[1].rpr->get("sz"), Attr("30"));
    EXPECT_EQ(rs[2].rpr->get("sz"), Attr("30"));
    EXPECT_EQ(rs[2].text, "xy");
}

TEST(Paragraphs, TableMembershipAtAnyDepth) {
    auto rs = recs(
        "<w:p><w:r><w:t>前</w:t></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>外</w:t></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>内</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p/></w:tc></w:tr></w:tbl>"
        "<w:p><w:r><w:t>后</w:t></w:r></w:p>" +
        kTextBoxPara +
        "<w:tbl><w:tr><w:tc>" + kTextBoxPara + "</w:tc></w:tr></w:tbl>");
    std::vector<bool> flags;
    for (const auto& r : rs) flags.push_back(r.in_table);
    EXPECT_EQ(flags, (std::vector<bool>{false, true, true, true, false, false, false, false, true, true, true}));
    // Each record knows its w:p: the paragraphs of the tree in document order, the records' own order.
    const xml::Name P(w("p"));
    std::vector<const xml::Element*> in_order;
    rs.root->for_each_descendant([&](const xml::Element& e) {
        if (e.tag == P) in_order.push_back(&e);
        return xml::Visit::go_on;
    });
    std::vector<const xml::Element*> elements;
    for (const auto& r : rs) elements.push_back(r.element);
    EXPECT_EQ(elements, in_order);
}

TEST(Paragraphs, TextBoxAndItalicFlags) {
    auto rs = recs(kTextBoxPara +
                   "<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>（内容采用</w:t></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"
                   "<w:r><w:rPr><w:i w:val=\"1\"/></w:rPr><w:t>小四号）</w:t></w:r></w:p>"
                   "<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>斜体</w:t></w:r><w:r><w:t>正体</w:t></w:r></w:p>"
                   "<w:p><w:r><w:rPr><w:i w:val=\"0\"/></w:rPr><w:t>正体</w:t></w:r></w:p>"
                   "<w:p><w:r><w:rPr><w:i/></w:rPr></w:r></w:p>");
    ASSERT_EQ(rs.size(), 7u);
    // The anchoring paragraph holds the box, whose two copies' paragraphs stand in it.
    EXPECT_TRUE(rs[0].holds_textbox);
    EXPECT_FALSE(rs[0].in_textbox);
    EXPECT_TRUE(rs[1].in_textbox && rs[2].in_textbox);
    EXPECT_FALSE(rs[1].holds_textbox);
    // Italic only when every run that holds text is: a blank run between does not count.
    std::vector<bool> italic;
    for (const auto& r : rs) italic.push_back(r.italic);
    EXPECT_EQ(italic, (std::vector<bool>{false, false, false, true, false, false, false}));
}

TEST(Paragraphs, EquationFlag) {
    auto object = [](const std::string& prog_id) {
        return "<w:r><w:object><v:shape/><o:OLEObject Type=\"Embed\" ProgID=\"" + prog_id + "\"/></w:object></w:r>";
    };
    auto rs = recs("<w:p><w:r><w:t>其中</w:t></w:r><m:oMath><m:r><m:t>x</m:t></m:r></m:oMath><w:r><w:t>为输入。</w:t></w:r></w:p>"
                   "<w:p><m:oMathPara><m:oMath><m:r><m:t>y</m:t></m:r></m:oMath></m:oMathPara></w:p>"
                   "<w:p><w:r><w:t>向量记作</w:t></w:r>" + object("Equation.DSMT4") + "</w:p>"
                   "<w:p>" + object("Equation.3") + "</w:p>"
                   // an embedded drawing or sheet is no equation
                   "<w:p><w:r><w:t>如图</w:t></w:r>" + object("Visio.Drawing.11") + "</w:p>"
                   "<w:p>" + object("Excel.Sheet.12") + "</w:p>"
                   "<w:p><w:r><w:t>正文。</w:t></w:r></w:p>");
    std::vector<bool> equation;
    for (const auto& r : rs) equation.push_back(r.holds_equation);
    EXPECT_EQ(equation, (std::vector<bool>{true, true, true, true, false, false, false}));
}

TEST(Paragraphs, ManyParagraphsInOrder) {
    std::string body;
    for (int i = 0; i < 3000; ++i) {
        std::string p = "<w:p><w:r><w:t>" + std::to_string(i) + "</w:t></w:r></w:p>";
        body += i % 3 == 0 ? "<w:tbl><w:tr><w:tc>" + p + "</w:tc></w:tr></w:tbl>" : p;
    }
    auto rs = recs(body);
    ASSERT_EQ(rs.size(), 3000u);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(rs[i].text, std::to_string(i));
        ASSERT_EQ(rs[i].in_table, i % 3 == 0) << i;
    }
}

TEST(RunPropsRead, Cases) {
    struct Case {
        const char* rpr;
        const char* json;
    };
    const std::vector<Case> cases = {
        {"<w:b/>", R"({"bold": true})"},
        {"<w:b w:val=\"true\"/>", R"({"bold": true})"},
        {"<w:b w:val=\"1\"/>", R"({"bold": true})"},
        {"<w:b w:val=\"on\"/>", R"({"bold": true})"},
        {"<w:b w:val=\"false\"/>", R"({"bold": false})"},
        {"<w:b w:val=\"0\"/>", R"({"bold": false})"},
        {"<w:b w:val=\"off\"/>", R"({"bold": false})"},
        {"<w:b w:val=\"False\"/>", R"({"bold": true})"},  // only the exact lower-case words
        {"<w:b w:val=\"\"/>", R"({"bold": true})"},
        {"<w:rFonts w:eastAsia=\"宋体\"/>", R"({"ascii": null, "eastAsia": "宋体", "hAnsi": null})"},
        // Theme fonts are kept beside the plain ones, each only where it is written.
        {"<w:rFonts w:ascii=\"\" w:hAnsi=\"Arial\" w:cs=\"X\" w:asciiTheme=\"minorHAnsi\"/>",
         R"({"ascii": "", "eastAsia": null, "hAnsi": "Arial", "asciiTheme": "minorHAnsi"})"},
        {"<w:rFonts w:eastAsiaTheme=\"\" w:hAnsiTheme=\"majorHAnsi\" w:cstheme=\"minorBidi\"/>",
         R"({"ascii": null, "eastAsia": null, "hAnsi": null, "eastAsiaTheme": "", "hAnsiTheme": "majorHAnsi"})"},
        {"<w:rStyle w:val=\"Emphasis\"/><w:sz w:val=\"24\"/>", R"({"rStyle": "Emphasis", "sz": "24"})"},
        {"<w:sz/>", R"({"sz": null})"},
        {"<w:sz w:val=\"\"/>", R"({"sz": ""})"},
        {"<w:sz w:val=\"24\"/><w:sz w:val=\"30\"/>", R"({"sz": "24"})"},
        {"<w:i/><w:color w:val=\"FF0000\"/><w:szCs w:val=\"24\"/><w:bCs/><w:u w:val=\"single\"/>", "{}"},
        {"<w:b/><w:sz w:val=\"24\"/><w:rFonts w:ascii=\"Arial\"/>",
         R"({"ascii": "Arial", "eastAsia": null, "hAnsi": null, "sz": "24", "bold": true})"},
        {"<w:rPrChange><w:rPr><w:b/></w:rPr></w:rPrChange>", "{}"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_props(c.rpr), c.json) << c.rpr;
    EXPECT_TRUE(_rpr_to_dict(nullptr).empty());
}

TEST(RunPropsRead, AbsentKeyNoneAndEmptyStayApart) {
    auto x = element("<w:rPr><w:rFonts w:eastAsia=\"宋体\" w:ascii=\"\"/></w:rPr>");
    RunProps r = _rpr_to_dict(x->child(0));
    EXPECT_TRUE(r.has("hAnsi"));
    EXPECT_TRUE(r.hAnsi.has_value());
    EXPECT_FALSE(r.hAnsi->has_value());
    EXPECT_EQ(r.get("ascii"), Attr(""));
    EXPECT_FALSE(r.has("sz"));
    EXPECT_FALSE(r.sz.has_value());
    EXPECT_EQ(val(r.sz), std::nullopt);
    EXPECT_EQ(r.get("hAnsi"), std::nullopt);
}

// Keys of values interned from several threads at once, past the first blocks of the table of
// copies, read back their own texts; equal texts give equal keys, also when a value comes again
// after others (a thread's recent keys then answer, or have been replaced).
TEST(RecordKeys, ManyValuesFromSeveralThreadsReadBack) {
    constexpr int kThreads = 4, kValues = 10000;
    std::vector<std::vector<AttrKey>> keys(kThreads), again(kThreads);
    std::vector<std::vector<Shared<ParaProps>>> sets(kThreads);  // and property sets holding them
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&keys, &again, &sets, t] {
            for (int i = 0; i < kValues; ++i) {
                keys[t].push_back(present(Attr("key-test-" + std::to_string(i))));
                ParaProps p;
                p.jc = keys[t].back();
                sets[t].push_back(p);
                again[t].push_back(present(Attr("key-test-" + std::to_string(i / 2))));
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kValues; ++i) {
            ASSERT_EQ(*keys[t][i], Attr("key-test-" + std::to_string(i))) << t << " " << i;
            ASSERT_EQ(keys[t][i], keys[0][i]);
            ASSERT_EQ(again[t][i], keys[0][i / 2]) << t << " " << i;
            ASSERT_EQ(sets[t][i]->jc, keys[0][i]) << t << " " << i;
            ASSERT_TRUE(sets[t][i] == sets[0][i]);
        }
    EXPECT_FALSE(sets[0][0] == sets[0][1]);
    EXPECT_TRUE(Shared<ParaProps>(ParaProps{}) == Shared<ParaProps>());
    EXPECT_TRUE(Shared<RunProps>()->empty());
    EXPECT_FALSE(keys[0][0] == keys[0][1]);
    EXPECT_TRUE(present(std::nullopt).has_value());
    EXPECT_FALSE(present(std::nullopt)->has_value());
    EXPECT_EQ(present(std::nullopt), present(std::nullopt));
    EXPECT_FALSE(present(Attr("")) == present(std::nullopt));
    EXPECT_FALSE(AttrKey().has_value());
}

// A document's values go with its last key: while a key, a set, a style id or paragraph records
// hold one, nothing goes; then every copy does, and values interned again, past the first block of
// the table of copies, read back their own texts (a thread's recent keys from before the release
// name copies that are gone).
TEST(RecordKeys, ADocumentsValuesGoWithItsLastKey) {
    ASSERT_TRUE(release_document_values()) << "a key made by an earlier test is still held";
    constexpr int kValues = 5000;
    auto text = [](int i) { return "gone-" + std::to_string(i); };
    struct Holder {
        const char* what;
        std::function<std::shared_ptr<void>()> make;
    };
    const std::vector<Holder> holders = {
        {"a key", [] { return std::make_shared<AttrKey>(present(Attr("held"))); }},
        {"a property set, through the key its copy holds",
         [] {
             ParaProps p;
             p.jc = present(Attr("held"));
             return std::make_shared<Shared<ParaProps>>(p);
         }},
        {"a style id", [] { return std::make_shared<SharedAttr>(std::string("held")); }},
        {"paragraph records",
         [] { return std::make_shared<Recs>(recs(test::styled_para("正文", "held", "<w:jc w:val=\"center\"/>"))); }},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.what);
        std::shared_ptr<void> kept = h.make();
        for (int i = 0; i < kValues; ++i) ASSERT_EQ(*present(Attr(text(i))), Attr(text(i)));
        EXPECT_FALSE(release_document_values());
        EXPECT_GT(held_values().values, std::size_t(kValues));
        kept.reset();
        EXPECT_TRUE(release_document_values());
        EXPECT_EQ(held_values(), HeldValues{});
        for (int i = kValues - 1; i >= 0; --i) ASSERT_EQ(*present(Attr(text(i))), Attr(text(i))) << i;
        ASSERT_TRUE(release_document_values());
    }
    // None is kept for good, and the empty set is no copy.
    const AttrKey none = present(std::nullopt);
    const Shared<RunProps> empty;
    EXPECT_TRUE(release_document_values());
    EXPECT_FALSE(none->has_value());
    EXPECT_TRUE(empty->empty());
}

// A release asked while another thread makes and drops keys never takes a copy a key still reads.
TEST(RecordKeys, ReleasesBesideAThreadMakingKeysLeaveItsKeysReadable) {
    std::atomic<bool> done{false};
    int wrong = 0;
    std::thread maker([&done, &wrong] {
        for (int i = 0; i < 200'000 && !wrong; ++i) {
            const std::string t = "race-" + std::to_string(i % 300);
            const AttrKey k = present(Attr(t));
            ParaProps p;
            p.jc = k;
            const Shared<ParaProps> set(p);
            wrong += *k != Attr(t) || *set->jc != Attr(t);
        }
        done = true;
    });
    while (!done) release_document_values();
    maker.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(release_document_values());
    EXPECT_EQ(held_values(), HeldValues{});
}

TEST(ParaPropsRead, Cases) {
    struct Case {
        const char* ppr;
        const char* json;
    };
    const std::vector<Case> cases = {
        {"<w:ind w:firstLineChars=\"200\"/>", R"({"firstLineChars": "200", "firstLine": null})"},
        {"<w:ind w:hangingChars=\"0\" w:hanging=\"420\"/>", R"({"hangingChars": "0"})"},
        {"<w:ind w:hanging=\"420\" w:left=\"420\" w:firstLine=\"0\"/>", R"({"hanging": "420", "left": "420"})"},
        // Without a first-line indent, the left indent says where the first line starts.
        {"<w:ind w:left=\"420\"/>", R"({"left": "420", "firstLineChars": null, "firstLine": null})"},
        {"<w:ind w:leftChars=\"200\" w:start=\"3\" w:right=\"5\"/>",
         R"({"leftChars": "200", "firstLineChars": null, "firstLine": null})"},
        {"<w:ind w:left=\"420\" w:firstLine=\"0\"/>", R"({"firstLineChars": null, "firstLine": "0"})"},
        // empty values do not choose a hanging set
        {"<w:ind w:hangingChars=\"\" w:hanging=\"\" w:firstLine=\"480\"/>",
         R"({"firstLineChars": null, "firstLine": "480"})"},
        {"<w:ind w:hangingChars=\"200\" w:leftChars=\"\" w:left=\"400\"/>", R"({"hangingChars": "200"})"},
        {"<w:ind w:hangingChars=\"200\" w:leftChars=\"300\" w:hanging=\"1\"/>",
         R"({"hangingChars": "200", "leftChars": "300"})"},
        {"<w:ind w:firstLineChars=\"\" w:firstLine=\"\"/>", R"({"firstLineChars": "", "firstLine": ""})"},
        {"<w:spacing w:line=\"360\"/>", R"({"line": "360", "before": null, "after": null, "lineRule": null})"},
        {"<w:spacing w:beforeLines=\"100\" w:beforeAutospacing=\"1\"/>",
         R"({"line": null, "before": null, "after": null, "lineRule": null})"},
        {"<w:jc/>", R"({"jc": null})"},
        // groups come in record order whatever the source order
        {"<w:jc w:val=\"center\"/><w:spacing w:before=\"240\" w:lineRule=\"auto\"/><w:ind w:firstLine=\"480\"/>",
         R"({"firstLineChars": null, "firstLine": "480", "line": null, "before": "240", "after": null, "lineRule": "auto", "jc": "center"})"},
        {"<w:outlineLvl w:val=\"0\"/><w:numPr/><w:pageBreakBefore/><w:tabs/><w:rPr><w:b/></w:rPr>", "{}"},
    };
    for (const auto& c : cases) EXPECT_EQ(para_props(c.ppr), c.json) << c.ppr;
    EXPECT_TRUE(_ppr_to_dict(nullptr).empty());
}

TEST(TocStyle, IdAndStyleName) {
    StyleMap sm;
    auto name = [](Attr n) {
        StyleRecord r;
        r.name = std::move(n);
        return r;
    };
    sm.set(std::string("TOCHeading"), name("TOC Heading"));
    sm.set(std::string("11"), name("toc 1"));
    sm.set(std::string("12"), name("目录 1"));
    sm.set(std::string("13"), name("Table of Contents 1"));
    sm.set(std::string("14"), name("toc1"));
    sm.set(std::string("15"), name(std::nullopt));
    sm.set(std::string("16"), name("Heading 1"));
    // English contents pages name their styles otherwise; a name merely holding the letters is none.
    sm.set(std::string("17"), name("CONTENTS"));
    sm.set(std::string("18"), name("Contents 2"));
    sm.set(std::string("19"), name("Protocol"));
    sm.set(std::string("20"), name("Content Text"));
    const std::vector<std::string> none;
    const std::vector<std::string> h11{"11"}, h12{"12"}, htoc{"TOC1"};
    struct Case {
        Attr sid;
        bool with_map;
        const std::vector<std::string>* heading;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"TOC1", false, &none, true},      {"TOC1", true, &none, true},
        {"toc 2", false, &none, true},     {"TOC", false, &none, true},
        {"Toc　3", false, &none, true},    {"TOCX", true, &none, false},
        {"TOCHeading", false, &none, false}, {"TOCHeading", true, &none, true},
        {"11", false, &none, false},       {"11", true, &none, true},
        {"11", true, &h11, false},         {"11", true, &h12, true},
        {"12", true, &none, true},         {"13", true, &none, true},
        {"14", true, &none, true},         {"15", true, &none, false},
        {"17", true, &none, true},         {"18", true, &none, true},
        {"19", true, &none, false},        {"20", true, &none, false},
        {"Contents2", false, &none, true}, {"Contents", false, &none, true},
        {"16", true, &none, false},        {"99", true, &none, false},
        {"TOC1", true, &htoc, false},      {"", true, &none, false},
        {std::nullopt, true, &none, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_toc_style_id(c.sid, c.with_map ? &sm : nullptr, *c.heading), c.expected)
            << c.sid.value_or("<none>") << " map=" << c.with_map;
}

TEST(TocLine, Pattern) {
    struct Case {
        std::string text;
        bool expected;
    };
    std::string title80, title81;
    for (int i = 0; i < 80; ++i) title80 += "字";
    title81 = title80 + "字";
    const std::vector<Case> cases = {
        {"1.1 研究背景.........3", true},
        {"1.3.1 xxx....12", true},
        {"第一章 绪论………1", true},
        {"1...3", true},
        {"１.１ 研究背景......１２", true},
        {"　1.1 背景....3　", true},
        {"第3节 方法...7", true},
        {"第一章 绪论……1", false},
        {"第一编 总则....3", false},
        {"1.2.3.4.5 x....3", false},
        {"1 绪论...12345", false},
        {"摘要......1", false},
        {"1 绪论3", false},
        {"1.1 研究背景", false},
        {"1" + title80 + "...3", true},
        {"1" + title81 + "...3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_toc_line_re().match(c.text).has_value(), c.expected) << c.text;
        // What the records ask, which looks at the last character before the pattern.
        EXPECT_EQ(_toc_line(c.text), c.expected) << c.text;
    }
}

TEST(TocLine, TypedContentsEntriesOfAnyForm) {
    struct Case {
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"参考文献……12", true},
        {"第一章 绪论……1", true},
        {"摘要......I", true},
        {"致谢 ········ 25", true},
        {"参考文献（四号、宋体）………………………×", true},
        {"1.1☆☆☆☆（小四号宋体）…………………×", true},
        {"1.1 研究背景.........３", true},
        {"参考文献", false},
        {"第一章 绪论", false},
        {"参考文献12", false},
        {"如此等等……", false},
        {"如此等等……。", false},
        {"公式如下……（3）", false},
        {"参考文献…12", false},
        // the last character decides quickly only where it can be no page number
        {"参考文献……12\n", true},
        {"致谢……\u00d7 \u3000", true},
        {"参考文献……12。", false},
        {"参考文献……12）", false},
    };
    for (const auto& c : cases) EXPECT_EQ(_typed_contents_entry(c.text), c.expected) << c.text;
}

TEST(TocFlag, FieldStyleAndLine) {
    StyleMap sm;
    StyleRecord toc_named;
    toc_named.name = "toc 1";
    sm.set(std::string("11"), toc_named);
    const std::string body =
        // 0: the paragraph holding the contents field instruction
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
        "<w:r><w:instrText xml:space=\"preserve\"> TOC \\o \"1-3\" \\h \\z \\u </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>绪论</w:t></w:r></w:p>"
        // 1: another entry of the same field: only a hyperlink and a page reference to _Toc bookmarks
        "<w:p><w:r><w:instrText> HYPERLINK \\l \"_Toc123456\" </w:instrText></w:r><w:r><w:t>方法</w:t></w:r>"
        "<w:r><w:instrText> PAGEREF _Toc123456 \\h </w:instrText></w:r></w:p>"
        // 2: lower-case field name
        "<w:p><w:r><w:instrText>toc \\o</w:instrText></w:r></w:p>"
        // 3, 4: contents style by id, and by name only through the map
        "<w:p><w:pPr><w:pStyle w:val=\"TOC2\"/></w:pPr><w:r><w:t>结论</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:pStyle w:val=\"11\"/></w:pPr><w:r><w:t>致谢</w:t></w:r></w:p>"
        // 5: a typed contents line across runs
        "<w:p><w:r><w:t>1.1 研究背景</w:t></w:r><w:r><w:t>......</w:t></w:r><w:r><w:t>3</w:t></w:r></w:p>"
        // 6: leader made by a tab
        "<w:p><w:r><w:t>1 绪论</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>3</w:t></w:r></w:p>"
        // 7: an empty instruction
        "<w:p><w:r><w:instrText/></w:r></w:p>";
    std::vector<bool> without, with;
    for (const auto& r : recs(body)) without.push_back(r.in_toc);
    for (const auto& r : recs(body, &sm)) with.push_back(r.in_toc);
    EXPECT_EQ(without, (std::vector<bool>{true, false, true, true, false, true, false, false}));
    EXPECT_EQ(with, (std::vector<bool>{true, false, true, true, true, true, false, false}));

    auto root = xml::parse(test::document_xml(body));
    auto ps = root->descendants(w("p"));
    EXPECT_TRUE(_para_in_toc(*ps[0], "绪论", std::nullopt));
    EXPECT_FALSE(_para_in_toc(*ps[1], "方法", std::nullopt));
    EXPECT_TRUE(_para_in_toc(*ps[4], "致谢", std::string("11"), &sm));
    EXPECT_TRUE(_para_in_toc(*ps[7], "2.1 x....4", std::nullopt));
}

TEST(TocFlag, TypedEntriesOfEveryForm) {
    // Contents pages typed by hand: a two-character leader, an entry without a number, a Roman
    // page number, a template's placeholder page; then a heading and sentences that are none.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"第一章 绪论……1", true},
        {"参考文献……12", true},
        {"摘  要……………………I", true},
        {"第一章（空两格）☆☆☆（四号、宋体）……………………×", true},
        {"参考文献", false},
        {"第一章 绪论", false},
        {"如此等等……", false},
        {"其余从略……。", false},
    };
    std::string body;
    for (const auto& [text, toc] : cases) body += "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
    const auto rs = recs(body);
    ASSERT_EQ(rs.size(), cases.size());
    auto root = xml::parse(test::document_xml(body));
    auto ps = root->descendants(w("p"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rs[i].in_toc, cases[i].second) << cases[i].first;
        EXPECT_EQ(_para_in_toc(*ps[i], cases[i].first, std::nullopt), cases[i].second) << cases[i].first;
    }
}
