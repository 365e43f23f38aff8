// Style, margin, table and comment readers, and standalone style definitions.
#include "tests/docxutils/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::docxutils;

namespace {

// The inner markup is pasted in unescaped and unchecked, which lets a test build a damaged part on
// purpose. Further namespace declarations go into the root tag, where real parts carry them.
std::string styles_part(const std::string& inner, const std::string& extra_ns = "") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles ") +
           test::W_NS_DECL + (extra_ns.empty() ? "" : " " + extra_ns) + ">" + inner + "</w:styles>";
}

std::string comments_part(const std::string& inner) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:comments ") +
           test::W_NS_DECL + ">" + inner + "</w:comments>";
}

// The caller owns the returned tree. Where it is used as a temporary, it is destroyed at the end
// of that full expression.
std::unique_ptr<xml::Element> doc(const std::string& body) { return xml::parse(test::document_xml(body)); }

using test::docx::one_line;

}  // namespace

TEST(LoadStyles, RecordsInPartOrder) {
    test::TempDir tmp;
    // The part holds eight w:style elements, of which six become records: the repeated Heading1
    // and the second style without an id are dropped. The document defaults and latent styles are
    // no w:style elements and add no record.
    const std::string styles = styles_part(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:latentStyles><w:lsdException w:name=\"Normal\"/></w:latentStyles>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
        "<w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr>"
        "<w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"NoName\"/>"
        "<w:style w:type=\"table\" w:styleId=\"NameNoVal\"><w:name/><w:basedOn/></w:style>"
        "<w:style w:type=\"paragraph\"><w:rPr><w:i/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"\"/>"
        // the same id again, and a second style without an id, leave the first definitions
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"标题 1\"/></w:style>"
        "<w:style w:type=\"paragraph\"><w:rPr><w:b/></w:rPr></w:style>");
    auto path = test::make_docx(tmp.file("s.docx"), "<w:p/>", {{"word/styles.xml", styles}});
    StyleMap sm = load_styles(path);

    std::vector<std::string> ids;
    for (const auto& e : sm) ids.push_back(e.id.value_or("<none>"));
    EXPECT_EQ(ids, (std::vector<std::string>{"Normal", "Heading1", "NoName", "NameNoVal", "<none>", ""}));

    const StyleRecord* normal = sm.get("Normal");
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->name, Attr("Normal"));
    EXPECT_FALSE(normal->basedOn.has_value());
    // Values stay the strings of the file, in half-points for w:sz, so "24" means 12 pt. The
    // default size of 21 is not merged in. An attribute that w:rFonts leaves out appears as null.
    EXPECT_EQ(one_line(normal->rPr.to_json()), R"({"ascii": null, "eastAsia": "宋体", "hAnsi": null, "sz": "24"})");
    EXPECT_EQ(one_line(normal->pPr.to_json()), R"({"firstLineChars": "200", "firstLine": null})");

    const StyleRecord* h1 = sm.get("Heading1");
    ASSERT_NE(h1, nullptr);
    // The later Heading1 is named "标题 1", so this value shows that the first definition won.
    EXPECT_EQ(h1->name, Attr("heading 1"));
    EXPECT_EQ(h1->basedOn, Attr("Normal"));
    // A bare w:b without w:val counts as switched on.
    EXPECT_EQ(h1->rPr.bold, true);

    // The id stands in for the name only when w:name is missing altogether. NameNoVal has the
    // element without a value, and its name stays unset instead of falling back.
    EXPECT_EQ(sm.get("NoName")->name, Attr("NoName"));
    EXPECT_FALSE(sm.get("NameNoVal")->name.has_value());
    EXPECT_FALSE(sm.get("NameNoVal")->basedOn.has_value());
    // An empty Attr looks up the style that has no styleId, which is not the one whose styleId is
    // "". With neither a name nor an id to borrow, its name becomes the empty string.
    const StyleRecord* anon = sm.get(Attr{});
    ASSERT_NE(anon, nullptr);
    EXPECT_EQ(anon->name, Attr(""));
    // This also guards the rule for repeated ids: had the second style without an id replaced the
    // first, its w:b would show up here.
    EXPECT_EQ(anon->rPr, RunProps{});  // w:i is not read
    EXPECT_EQ(sm.get("")->name, Attr(""));
    EXPECT_EQ(sm.get("heading1"), nullptr);
}

TEST(LoadStyles, BasedOnIsNotResolved) {
    test::TempDir tmp;
    auto path = test::make_docx(tmp.file("s.docx"), "<w:p/>",
                                {{"word/styles.xml",
                                  styles_part("<w:style w:styleId=\"A\"><w:rPr><w:sz w:val=\"30\"/></w:rPr></w:style>"
                                              "<w:style w:styleId=\"B\"><w:basedOn w:val=\"A\"/></w:style>")}});
    StyleMap sm = load_styles(path);
    EXPECT_EQ(sm.get("B")->basedOn, Attr("A"));
    // A record holds only what its own w:style states. The size of 30 stays with A, and whoever
    // needs the inherited value has to follow basedOn.
    EXPECT_TRUE(sm.get("B")->rPr.empty());
    EXPECT_TRUE(sm.get("B")->pPr.empty());
}

TEST(LoadStyles, MissingPartAndBadInput) {
    test::TempDir tmp;
    auto path = test::make_docx(tmp.file("plain.docx"), "<w:p/>");
    // A package without the optional part is a normal document, so the readers answer with empty
    // results. The cases further down, where the file or the part cannot be read, must throw
    // instead, so that damage is not mistaken for absence.
    EXPECT_TRUE(load_styles(path).empty());
    EXPECT_EQ(style_xml(path, "Normal"), "");
    EXPECT_TRUE(comments(path).empty());

    EXPECT_THROW(load_styles(tmp.file("missing.docx")), Error);
    {
        std::string junk = tmp.file("junk.docx");
        FILE* f = std::fopen(junk.c_str(), "wb");
        std::fputs("not a zip", f);
        // Closing the file flushes the text to disk before the readers open it.
        std::fclose(f);
        EXPECT_THROW(load_styles(junk), Error);
        EXPECT_THROW(comments(junk), Error);
    }
    // Each damaged part has its own fault: the styles part closes its root while w:style is still
    // open, and the comments part breaks off in the middle of a tag at a byte that is not valid
    // UTF-8.
    auto broken = test::make_docx(tmp.file("broken.docx"), "<w:p/>",
                                  {{"word/styles.xml", styles_part("<w:style>")},
                                   {"word/comments.xml", std::string("<w:comments><\xff")}});
    EXPECT_THROW(load_styles(broken), Error);
    // The id asked for does not occur in the part, yet the answer is an error and not "": the part
    // has to parse before a style counts as missing.
    EXPECT_THROW(style_xml(broken, "x"), Error);
    EXPECT_THROW(comments(broken), Error);
}

TEST(Margins, FirstSectionOnly) {
    struct Case {
        std::string body;
        const char* json;
    };
    // The output lists the sides in a fixed order, whatever the order of the attributes: the first
    // case writes right before bottom and still reads top, bottom, left, right. An attribute that
    // is present but empty is kept as "", one that is absent is left out, and w:start is not taken
    // for the left side.
    const std::vector<Case> cases = {
        {"<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" "
         "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:pPr></w:p>"
         "<w:sectPr><w:pgMar w:top=\"1\" w:bottom=\"2\"/></w:sectPr>",
         R"({"top": "1440", "bottom": "1440", "left": "1800", "right": "1800", "header": "851", "footer": "992", "gutter": "0"})"},
        {"<w:sectPr><w:pgMar w:bottom=\"1418\" w:top=\"\" w:start=\"5\"/></w:sectPr>", R"({"top": "", "bottom": "1418"})"},
        // the first w:sectPr decides even without margins
        {"<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr></w:pPr></w:p>"
         "<w:sectPr><w:pgMar w:top=\"1\"/></w:sectPr>",
         "{}"},
        {"<w:p/>", "{}"},
    };
    for (const auto& c : cases) EXPECT_EQ(one_line(margins(*doc(c.body)).to_json()), c.json) << c.body;
    // The parsed tree is gone after this statement while m is read below, so the margins must hold
    // their own copies of the values.
    SectionMargins m = margins(*doc("<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\"/></w:sectPr>"));
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.get("top"), std::optional<std::string>("1440"));
    EXPECT_FALSE(m.has("left"));
}

TEST(Margins, TheSectionOfAParagraphAndTheChapters) {
    // A cover section with margins of its own, then the chapters' section, closed by the body.
    const std::string cover = "<w:p><w:r><w:t>封面</w:t></w:r></w:p>"
                              "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>姓名</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                              "<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" "
                              "w:right=\"1800\"/></w:sectPr></w:pPr></w:p>";
    // Word stores the properties of a section at its end, in the last paragraph of the section or,
    // for the final one, directly in the body. The margins of a paragraph are therefore found by
    // looking forward from it.
    const std::string chapters = "<w:p><w:r><w:t>第一章 绪论</w:t></w:r></w:p><w:p><w:r><w:t>正文。</w:t></w:r></w:p>"
                                 "<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>"
                                 "<w:sectPr><w:pgMar w:top=\"2211\" w:bottom=\"2155\" w:left=\"1418\" "
                                 "w:right=\"1418\"/></w:sectPr>";
    const auto root = doc(cover + chapters);
    const std::string chapter_json = R"({"top": "2211", "bottom": "2155", "left": "1418", "right": "1418"})";
    const std::string cover_json = R"({"top": "1440", "bottom": "1440", "left": "1800", "right": "1800"})";
    // Paragraphs: 0 封面, 1 姓名 (in the table), 2 the section break, 3 第一章, 4 正文, 5 in the table.
    EXPECT_EQ(one_line(document_from(*root, 0).margins.to_json()), cover_json);
    // A paragraph that carries a w:sectPr still belongs to the section it closes, not to the next
    // one.
    EXPECT_EQ(one_line(document_from(*root, 2).margins.to_json()), cover_json);  // its own w:sectPr
    EXPECT_EQ(one_line(document_from(*root, 3).margins.to_json()), chapter_json);
    // first_table is an index among the document's tables, counted from the given paragraph on.
    // From paragraph 0 that is the cover table, and from paragraph 3 the table in the chapters.
    // Paragraph 5 already lies inside that last table and none begins after it, so there is no
    // value.
    EXPECT_EQ(document_from(*root, 0).first_table, 0u);
    EXPECT_EQ(document_from(*root, 3).first_table, 1u);
    EXPECT_EQ(document_from(*root, 5).first_table, std::nullopt);
    // The document has paragraphs 0 to 5, so 6 is one past the end and must give empty margins.
    EXPECT_TRUE(document_from(*root, 6).margins.empty());

    const auto paras = paragraphs(*root);
    // No styles are passed, so the chapter has to be recognised from the text "第一章 绪论" itself.
    EXPECT_EQ(one_line(chapter_margins(*root, paras, nullptr).to_json()), chapter_json);
    // Without a chapter, or when its section states no margins, the first section's.
    const auto no_chapter = doc(cover + "<w:p><w:r><w:t>正文。</w:t></w:r></w:p><w:sectPr/>");
    const auto no_chapter_paras = paragraphs(*no_chapter);
    EXPECT_EQ(one_line(chapter_margins(*no_chapter, no_chapter_paras, nullptr).to_json()), cover_json);
    // Here the chapter is found but its w:sectPr is bare, so the fallback is triggered by the
    // missing margins and not by a missing chapter.
    const auto bare = doc(cover + "<w:p><w:r><w:t>第一章 绪论</w:t></w:r></w:p><w:sectPr/>");
    const auto bare_paras = paragraphs(*bare);
    EXPECT_EQ(one_line(chapter_margins(*bare, bare_paras, nullptr).to_json()), cover_json);
}

TEST(Tables, OwnBordersPerTableInDocumentOrder) {
    // Edges set to nil or none count as no border, which leaves top and bottom of the outer table.
    // In the nested one, w:top has no value and w:bottom an empty one, so both are dropped, and
    // w:start is not read as left.
    const std::string three_line =
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblBorders>"
        "<w:top w:val=\"single\" w:sz=\"12\"/><w:left w:val=\"nil\"/><w:bottom w:val=\"single\"/>"
        "<w:right w:val=\"nil\"/><w:insideH w:val=\"none\"/><w:insideV w:val=\"nil\"/>"
        "</w:tblBorders></w:tblPr><w:tr><w:tc>"
        // a nested table: listed after the outer one
        "<w:tbl><w:tblPr><w:tblBorders><w:insideV w:val=\"double\"/><w:left w:val=\"thick\"/>"
        "<w:start w:val=\"single\"/><w:top/><w:bottom w:val=\"\"/></w:tblBorders></w:tblPr></w:tbl>"
        "<w:p/></w:tc></w:tr></w:tbl>";
    auto root = doc(three_line +
                    // no w:tblPr; borders from the style or cells only
                    "<w:tbl><w:tr><w:tc><w:tcPr><w:tcBorders><w:top w:val=\"single\"/></w:tcBorders></w:tcPr>"
                    "<w:p/></w:tc></w:tr></w:tbl>"
                    "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr></w:tbl>");
    std::vector<std::string> got;
    for (const auto& t : tables(*root)) got.push_back(one_line(t.to_json()));
    // Tables without borders of their own still yield an empty entry, so positions in the list
    // match the tables of the document. Borders set on a cell or implied by TableGrid do not
    // count. The nested table lists left before insideV although its markup has them the other way
    // round.
    EXPECT_EQ(got, (std::vector<std::string>{R"({"top": "single", "bottom": "single"})",
                                             R"({"left": "thick", "insideV": "double"})", "{}", "{}"}));
    EXPECT_TRUE(tables(*doc("<w:p/>")).empty());
}

TEST(CommentReader, TextJoinedAndTrimmed) {
    test::TempDir tmp;
    // Paragraphs are joined with nothing between them, and the tab adds no character. In the
    // second comment the ideographic and no-break spaces in front and the blanks at the end are
    // trimmed, while the spaces between the words remain.
    const std::string part = comments_part(
        "<w:comment w:id=\"0\" w:author=\"李老师\" w:initials=\"L\" w:date=\"2024-01-01T00:00:00Z\">"
        "<w:p><w:r><w:t>第一段</w:t></w:r></w:p><w:p><w:r><w:tab/><w:t>第二段</w:t></w:r></w:p></w:comment>"
        "<w:comment w:id=\"007\"><w:p><w:r><w:t xml:space=\"preserve\">\u3000\u00a0正文 小四 </w:t></w:r>"
        "<w:r><w:t xml:space=\"preserve\">宋体  </w:t></w:r></w:p></w:comment>"
        "<w:comment w:author=\"\"><w:p><w:r><w:delText>删</w:delText><w:instrText>PAGE</w:instrText><w:t/></w:r>"
        "</w:p></w:comment>");
    auto path = test::make_docx(tmp.file("c.docx"), "<w:p/>", {{"word/comments.xml", part}});
    auto cs = comments(path);
    ASSERT_EQ(cs.size(), 3u);
    EXPECT_EQ(cs[0].id, "0");
    EXPECT_EQ(cs[0].author, "李老师");
    EXPECT_EQ(cs[0].text, "第一段第二段");
    // Ids are kept as text; read as a number, "007" would lose its zeros.
    EXPECT_EQ(cs[1].id, "007");
    EXPECT_EQ(cs[1].author, "");
    EXPECT_EQ(cs[1].text, "正文 小四 宋体");
    // A comment without an id is still listed, with "" in its place. Its text is empty because
    // deleted text and field instructions are not collected.
    EXPECT_EQ(cs[2].id, "");
    EXPECT_EQ(cs[2].text, "");
}

TEST(StyleXml, StandaloneDefinition) {
    test::TempDir tmp;
    const std::string ns = "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
                           "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                           "mc:Ignorable=\"w14\"";
    // This style uses the w14 prefix, which only the root of the part declares. Cut out as it
    // stands it would not parse, so the declarations have to travel with it.
    const std::string h1 =
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
        "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/>"
        "<w:sz w:val=\"32\"/><w14:ligatures w14:val=\"standard\"/></w:rPr></w:style>";
    auto path = test::make_docx(
        tmp.file("x.docx"), "<w:p/>",
        {{"word/styles.xml", styles_part("<w:style w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>" + h1 +
                                             "<w:style w:styleId=\"Heading1\"><w:name w:val=\"second\"/></w:style>",
                                         ns)}});
    std::string x = style_xml(path, "Heading1");
    EXPECT_TRUE(text::starts_with(x, "<w:style "));
    EXPECT_EQ(x.find("<?xml"), std::string::npos);
    EXPECT_NE(x.find("xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""), std::string::npos);
    EXPECT_NE(x.find("<w14:ligatures w14:val=\"standard\"/>"), std::string::npos);
    EXPECT_EQ(x.find("second"), std::string::npos);  // the first definition of the id
    // The part lets older readers skip w14; the definition says so itself wherever it goes.
    EXPECT_NE(x.find("mc:Ignorable=\"w14\""), std::string::npos);
    // A definition that names no skippable namespace carries no list.
    EXPECT_EQ(style_xml(path, "Normal").find("Ignorable"), std::string::npos);

    // The text parses on its own and holds the whole definition.
    auto el = xml::parse(x);
    EXPECT_EQ(el->tag, w("style"));
    EXPECT_EQ(el->get(w("styleId")), Attr("Heading1"));
    EXPECT_EQ(el->find(w("rPr"))->find(w("rFonts"))->get(w("eastAsia")), Attr("黑体"));
    // Reading the properties back from the copied text shows that the excerpt works as input for
    // the ordinary run reader.
    EXPECT_EQ(_rpr_to_dict(el->find(w("rPr"))).get("sz"), Attr("32"));

    // Ids are matched with their case, and an unknown id gives an empty string, not an error.
    EXPECT_EQ(style_xml(path, "heading1"), "");
    EXPECT_EQ(style_xml(path, "Missing"), "");
}

// Every reader runs through the real documents of the corpus.
TEST(CorpusReaders, EveryDocxReads) {
    VLM_NEEDS_CORPUS();
    int seen = 0;
    for (const auto& path : test::corpus_files()) {
        if (!text::ends_with(path, ".docx")) continue;
        SCOPED_TRACE(path);
        ++seen;
        LoadedPackage pkg = load(path);
        StyleMap sm = load_styles(path);
        EXPECT_FALSE(sm.empty());
        auto rs = paragraphs(*pkg.root, &sm);
        EXPECT_FALSE(rs.empty());
        // Paragraphs nested in tables or elsewhere below the root must have a record too, so the
        // count is held against all the w:p descendants.
        EXPECT_EQ(rs.size(), pkg.root->descendants(w("p")).size());
        // Nothing is asserted about the result, since a real document may state no margins; the
        // call only has to finish without throwing.
        margins(*pkg.root);
        EXPECT_EQ(tables(*pkg.root).size(), pkg.root->descendants(w("tbl")).size());
        auto cs = comments(path);
        if (text::contains(path, "18-szu-thesis-reviewed-12comments")) {
            EXPECT_EQ(cs.size(), 12u);
        }
        if (text::contains(path, "03-sjtu-bachelor-template")) {
            EXPECT_EQ(cs.size(), 8u);
        }
        for (const auto& [id, rec] : sm.items()) {
            // A style without a usable id cannot be asked for by name, so the loop moves on to the
            // first one that can.
            if (!id || id->empty()) continue;
            std::string x = style_xml(path, *id);
            ASSERT_FALSE(x.empty()) << *id;
            EXPECT_EQ(xml::parse(x)->get(w("styleId")), id);
            break;  // one per document is enough to show the part's declarations suffice
        }
    }
    // Without this check the test would pass even if the corpus held no .docx file at all.
    EXPECT_GT(seen, 0);
}
