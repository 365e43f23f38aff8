// Writing the new entry texts into a copy, and the review comments on rewritten and held entries.
#include "tests/ref_reformat/fixture.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace vlm::ref_reformat {
namespace {

using docxutils::w;
using test::refs::para;
using test::refs::para_texts;
using test::refs::run;

// The snippets below use the mc: and m: prefixes, and XML allows a prefix only where it is bound,
// so both declarations go on the paragraph that wraps them.
const std::string MC_DECL = "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";
const std::string M_DECL = "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";

// Wraps a snippet in one w:p that binds w, mc and m, so a case can be written as bare inner XML.
// The r prefix is not bound here, which is why the hyperlink case further down declares xmlns:r
// itself. The caller owns the tree: pointers taken from it last as long as the returned element
// does.
std::unique_ptr<xml::Element> parse_para(const std::string& inner) {
    return xml::parse("<w:p " + std::string(test::W_NS_DECL) + " " + MC_DECL + " " + M_DECL + ">" + inner + "</w:p>");
}

// Compact picture of an element's children: local names, a text element's text after ":".
std::string shape(const xml::Element& e) {
    std::string s;
    // Walks the children in document order and recurses, so an italic run holding "x" reads "r(rPr
    // t:x)" and a bare tab reads "tab". Since names are cut to their local part, equal names from
    // different namespaces look alike.
    for (const auto& c : e.children()) {
        if (!s.empty()) s += " ";
        std::string local(xml::split_name(c->tag).second);
        s += local;
        // The colon is written even when the text is empty, so an emptied text element reads "t:".
        // A trailing space in the text shows up before the closing bracket, as in "r(t:[1] 甲. )".
        if (local == "t") s += ":" + c->text;
        // Property elements appear by name but are not opened. The picture therefore proves that a
        // run still has its rPr, not what the rPr holds; tests that care about bold or size look
        // it up themselves.
        if (c->size() && local != "rPr" && local != "pPr") s += "(" + shape(*c) + ")";
    }
    return s;
}

// Each case gives the paragraph's inner XML, the full new text and the expected picture. In the
// first, the space after "[J]." lands at the end of the plain run, not at the start of the italic
// journal name, and the closing stop joins "(1)", not the bold 42.
TEST(SetParaText, KeptCharactersStayInTheirRunsAndInsertionsTakeTheRunTheyGoInto) {
    struct Case {
        std::string inner, text, want;
    };
    const std::string I = "<w:rPr><w:i/></w:rPr>", B = "<w:rPr><w:b/></w:rPr>";
    const std::vector<Case> cases = {
        // An italic journal name keeps its italics, a bold number stays the only bold text.
        {"<w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:t>[1]作者甲.题目[J].</w:t></w:r><w:r>" + I +
             "<w:t>计算机学报</w:t></w:r><w:r><w:t>,2019,</w:t></w:r><w:r>" + B + "<w:t>42</w:t></w:r><w:r><w:t>(1)</w:t></w:r>",
         "[1] 作者甲. 题目[J]. 计算机学报,2019,42(1).",
         "pPr r(t:[1] 作者甲. 题目[J]. ) r(rPr t:计算机学报) r(t:,2019,) r(rPr t:42) r(t:(1).)"},
        // A replacement takes the run of what it replaces.
        {"<w:r><w:t>张三</w:t></w:r><w:r>" + B + "<w:t>．</w:t></w:r><w:r><w:t>题目</w:t></w:r>", "张三. 题目",
         "r(t:张三) r(rPr t:. ) r(t:题目)"},
        // Text in a hyperlink or a content control stays there; what follows a link's text is put in
        // after it, as the entry's text before the link is formatted, so the link shows what it did.
        {"<w:r><w:t>[1] 甲.</w:t></w:r><w:hyperlink w:anchor=\"a\"><w:r>" + I +
             "<w:t>http://a.org</w:t></w:r></w:hyperlink>",
         "[1] 甲. http://a.org.", "r(t:[1] 甲. ) hyperlink(r(rPr t:http://a.org)) r(t:.)"},
        {"<w:r><w:t>[1] 甲.</w:t></w:r><w:hyperlink w:anchor=\"a\"><w:r><w:t>http://a.org</w:t></w:r></w:hyperlink>"
         "<w:r>" + B + "<w:t>(2020)</w:t></w:r><w:hyperlink w:anchor=\"b\"><w:r><w:t>b.org</w:t></w:r></w:hyperlink>",
         "[1] 甲. http://a.org. (2020). b.org.",
         "r(t:[1] 甲. ) hyperlink(r(t:http://a.org)) r(rPr t:. (2020). ) hyperlink(r(t:b.org)) r(rPr t:.)"},
        {"<w:sdt><w:sdtContent><w:r><w:t>[1]甲</w:t></w:r></w:sdtContent></w:sdt>", "[1] 甲.",
         "sdt(sdtContent(r(t:[1] 甲.)))"},
        {"<w:r><w:tab/><w:t>[1] 甲</w:t><w:t>乙</w:t></w:r>", "[1] 甲, 乙.", "r(tab t:[1] 甲,  t:乙.)"},
        // Nothing to keep: a new run at the end, or the first text element.
        {"<w:r><w:tab/></w:r>", "[1] 甲", "r(tab) r(t:[1] 甲)"},
        {"<w:r><w:t></w:t></w:r><w:r><w:t></w:t></w:r>", "[1] 甲", "r(t:[1] 甲) r(t:)"},
    };
    for (const auto& c : cases) {
        auto p = parse_para(c.inner);
        // The paragraph is edited in place, so the picture and the joined text are both read from
        // the same tree afterwards.
        _set_para_text(*p, c.text);
        EXPECT_EQ(shape(*p), c.want) << c.inner;
        // The picture shows where characters went; this checks that nothing was lost or doubled,
        // as the text elements joined in order must give exactly the requested string. A w:tab
        // adds nothing to that string, which is why the tab cases can still match.
        EXPECT_EQ(p->itertext(), c.text) << c.inner;
    }
    // A text element whose text now begins or ends in a space keeps it.
    auto p = parse_para("<w:r><w:t>[1]甲.</w:t></w:r><w:r><w:t>乙</w:t></w:r>");
    // The added space falls at the end of the first text element: "[1]甲." becomes "[1] 甲. " and
    // "乙" stays alone in the second.
    _set_para_text(*p, "[1] 甲. 乙");
    const auto ts = p->descendants(w("t"));
    EXPECT_EQ(ts[0]->text, "[1] 甲. ");
    // Without xml:space="preserve" a reader may drop the outer space of a text element, and the
    // entry would show as "[1] 甲.乙".
    EXPECT_EQ(ts[0]->get("{http://www.w3.org/XML/1998/namespace}space"), "preserve");
    // The second element's text has no outer space, so it is left without the attribute.
    EXPECT_TRUE(ts[1]->attrib.empty());
}

// The note is worked out by comparing the old and new text, and its phrases are joined with "、".
// In the first case two spaces and a closing stop were added, giving two phrases; the full-width
// comma before 2012 stands in both texts, so it is not mentioned.
TEST(ChangeNote, NamesOnlyWhatChanged) {
    // The inner pair is old text, then new text; the outer second value is the phrase expected
    // between the fixed lead and tail. In the second case "，" becomes ", ", and this counts as a
    // punctuation change alone, with no separate phrase for the space that came with it.
    const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases = {
        {{"文焱.浅谈[J].消费电子，2012", "文焱. 浅谈[J]. 消费电子，2012."}, "补空格、末尾补“.”"},
        {{"张三，李四．题目［J］．学报，2020．", "张三, 李四. 题目[J]. 学报, 2020."}, "全角标点改为半角"},
        {{"作者甲。题目[J]。刊，2019。", "作者甲. 题目[J]. 刊，2019."}, "“。”改为“.”"},
        {{"作者甲,. 作者乙. 题目[J]. 刊, 2019.", "作者甲, 作者乙. 题目[J]. 刊, 2019."}, "删去多余的“.”"},
        {{"作者甲.  题目 [J]. 刊, 2019.", "作者甲. 题目[J]. 刊, 2019."}, "删去多余空格"},
        {{"作者甲.\u00A0题目[J]. 刊, 2019.", "作者甲. 题目[J]. 刊, 2019."}, "特殊空格改为普通空格"},
    };
    for (const auto& [texts, want] : cases)
        EXPECT_EQ(_change_note(texts.first, texts.second), CHANGE_NOTE_LEAD + want + CHANGE_NOTE_TAIL) << texts.first;
}

// A rewrite distributes plain text over text elements, so whatever stands between them without
// being text would be lost or end up in the wrong place. The first list must be recognised as such
// content, the second must not, or ordinary entries would never be rewritten.
TEST(ProtectedParagraph, ContentATextRewriteWouldCut) {
    // Some of these hide a character from the joined text: with w:noBreakHyphen, "Title-Word"
    // reads as "TitleWord". In the last case the bookmark's start is not in the paragraph at all,
    // yet its end still falls between "[1]" and the rest, so the paragraph is held.
    const std::vector<std::string> held = {
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>REF a</w:instrText></w:r>",
        "<w:fldSimple w:instr=\"PAGE\"><w:r><w:t>1</w:t></w:r></w:fldSimple>",
        "<w:r><w:drawing/></w:r>",
        "<w:r><w:pict/></w:r>",
        "<w:r><w:object/></w:r>",
        "<w:r><w:sym w:font=\"Symbol\" w:char=\"F061\"/></w:r>",
        // Several entries in one paragraph, one per line.
        "<w:r><w:t>[1] 甲</w:t><w:br/></w:r><w:r><w:t>[2] 乙</w:t></w:r>",
        "<w:r><w:t>Title</w:t></w:r><w:r><w:noBreakHyphen/></w:r><w:r><w:t>Word</w:t></w:r>",
        "<w:r><w:footnoteReference w:id=\"1\"/></w:r>",
        "<w:r><w:endnoteReference w:id=\"1\"/></w:r>",
        "<w:commentRangeStart w:id=\"1\"/><w:r><w:t>x</w:t></w:r>",
        "<w:r><w:commentReference w:id=\"1\"/></w:r>",
        "<w:ins w:id=\"1\" w:author=\"a\"><w:r><w:t>x</w:t></w:r></w:ins>",
        "<w:del w:id=\"1\" w:author=\"a\"><w:r><w:delText>x</w:delText></w:r></w:del>",
        "<w:moveTo w:id=\"1\"><w:r><w:t>x</w:t></w:r></w:moveTo>",
        "<w:r><w:rPr><w:rPrChange w:id=\"1\" w:author=\"a\"><w:rPr/></w:rPrChange></w:rPr><w:t>x</w:t></w:r>",
        "<w:r><mc:AlternateContent/></w:r>",
        "<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath>",
        // A bookmark over the number alone would cover the whole entry after the rewrite.
        "<w:bookmarkStart w:id=\"5\" w:name=\"_Ref1\"/><w:r><w:t>[1]</w:t></w:r><w:bookmarkEnd w:id=\"5\"/>"
        "<w:r><w:t> 甲</w:t></w:r>",
        "<w:r><w:t>[1]</w:t></w:r><w:bookmarkEnd w:id=\"5\"/><w:r><w:t> 甲</w:t></w:r>",
    };
    for (const auto& inner : held) EXPECT_TRUE(_is_protected_paragraph(*parse_para(inner))) << inner;
    // Tabs, run formatting, hyperlinks and content controls must stay rewritable. The last case is
    // the counterpart of the unmatched bookmark end above: a start that stands before all the text
    // cuts nothing, even though no end follows in this paragraph.
    const std::vector<std::string> plain = {
        "<w:pPr><w:rPr><w:b/></w:rPr></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:tab/><w:t>x</w:t></w:r><w:r><w:tab/></w:r>",
        "<w:hyperlink r:id=\"rId9\" xmlns:r=\"urn:r\"><w:r><w:t>http://a.org</w:t></w:r></w:hyperlink>",
        "<w:bookmarkStart w:id=\"0\" w:name=\"a\"/><w:sdt><w:sdtContent><w:r><w:t>x</w:t></w:r></w:sdtContent></w:sdt>",
        // Bookmarks around the whole entry, or collapsed between its runs, are not cut.
        "<w:bookmarkStart w:id=\"1\" w:name=\"r1\"/><w:r><w:t>[1]</w:t></w:r><w:bookmarkStart w:id=\"2\" "
        "w:name=\"_GoBack\"/><w:bookmarkEnd w:id=\"2\"/><w:r><w:t> 甲</w:t></w:r><w:bookmarkEnd w:id=\"1\"/>",
        "<w:bookmarkStart w:id=\"3\" w:name=\"r3\"/><w:r><w:t>[1]</w:t></w:r><w:r><w:t> 甲</w:t></w:r>",
    };
    for (const auto& inner : plain) EXPECT_FALSE(_is_protected_paragraph(*parse_para(inner))) << inner;
}

// One comment as stored in the package. The id stays a string, so it can be compared directly with
// the ids that anchors_of returns.
struct Comment {
    std::string id, author, initials, text;
};
// Reads the comments in the order they stand in the part, so ones already in the source come
// before added ones when new ones are appended. The text of a comment with several paragraphs is
// joined without a separator.
std::vector<Comment> comments_of(const std::string& docx) {
    zip::Archive z(docx);
    std::vector<Comment> out;
    auto data = z.read("word/comments.xml");
    // A package without a comments part gives an empty list, the same as a part with no comments
    // in it. A test that needs the part itself to be absent has to ask the archive.
    if (!data) return out;
    auto root = xml::parse(*data);
    for (const auto& c : root->children())
        out.push_back(
            {c->get_or(w("id"), ""), c->get_or(w("author"), ""), c->get_or(w("initials"), ""), c->itertext()});
    return out;
}

// Comment ids anchored on each paragraph of the main part ("" for none).
std::vector<std::string> anchors_of(const std::string& docx) {
    std::vector<std::string> out;
    auto root = test::refs::document_of(docx);
    // Nested paragraphs are visited too, the outer one before those inside it. Indexes into the
    // result therefore line up with para_texts for a text box as well.
    for (const xml::Element* p : root->iter(w("p"))) {
        std::string ids;
        // The search goes to any depth, so a paragraph that contains a text box also lists the ids
        // anchored inside the box. Look at the inner paragraph's index to see where a comment
        // really sits.
        for (const xml::Element* s : p->descendants(w("commentRangeStart")))
            ids += (ids.empty() ? "" : ",") + s->get_or(w("id"), "");
        out.push_back(ids);
    }
    return out;
}

// The list is already in the target form, so the run has nothing to write and nothing to remark
// on. It guards against side effects of the write-back on a document that needs no change.
TEST(ReplaceInDocx, UnchangedListCopiesThePackageEntryForEntry) {
    test::TempDir dir;
    const std::string body = para("参考文献") + para("[1] 作者甲. 题目[J]. 刊, 2019.") +
                             para("[07] 作者乙. 书名[M]. 北京: 出版社, 2020.") + para("致谢");
    const std::string styles = "<w:styles " + std::string(test::W_NS_DECL) + "/>";
    // The media part holds two control bytes, which are not valid XML, so it survives only if
    // parts are copied as bytes and not parsed. The length is passed explicitly to fix the content
    // at those two bytes.
    const std::string src = test::make_docx(dir.file("in.docx"), body, {{"word/styles.xml", styles},
                                                                         {"word/media/a.bin", std::string("\x01\x02", 2)}});
    const std::string dst = dir.file("out.docx");
    run(src, dst);
    zip::Archive a(src), b(dst);
    ASSERT_EQ(a.entries().size(), b.entries().size());
    // Going by index checks the order of the entries as well as their names and content.
    for (std::size_t i = 0; i < a.entries().size(); ++i) {
        const auto& name = a.entries()[i].name;
        EXPECT_EQ(b.entries()[i].name, name);
        // The main part is left out of the byte comparison; its paragraph texts are compared below
        // instead.
        if (name != "word/document.xml") {
            EXPECT_EQ(*a.read(name), *b.read(name)) << name;
        }
    }
    // With no comment to add, no empty comments part may appear.
    EXPECT_FALSE(b.has("word/comments.xml"));
    EXPECT_EQ(para_texts(dst), para_texts(src));
}

// One document mixes entries that change, entries that stay, and numbered paragraphs outside the
// list. The paragraph before the heading and the one after "致谢" look like entries, so they show
// that the list's bounds are respected and not just the "[n]" pattern.
TEST(ReplaceInDocx, RewritesKeepTheFirstRunAndCarryComments) {
    test::TempDir dir;
    const std::string body =
        para("[5] 标题前的编号段落不动") + para("参考文献") + para("说明文字") +
        "<w:p><w:pPr><w:ind w:hanging=\"420\"/></w:pPr><w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/>"
        "</w:rPr><w:t>[1]作者甲.</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>题目[J].刊,2019.</w:t></w:r></w:p>" +
        para("[02] 作者乙 题目[J]. 刊, 2018.") +      // safe form: unchanged body, but a warning
        para("[3]作者丙. 题目[J]. 刊, 2019.") +       // differs only in its number prefix
        "<w:p><w:r><w:t>[4] 作者丁. 网页[EB/OL]. (2020-01-01). </w:t></w:r><w:hyperlink w:anchor=\"u\"><w:r>"
        "<w:t>http://a.org/x.html</w:t></w:r></w:hyperlink></w:p>" +
        "<w:p><w:r><w:t>[6]</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>作者己.题目[J].刊,2019.</w:t></w:r></w:p>" +
        para("致谢") + para("[9] 列表之后的编号段落");
    const std::string src = test::make_docx(dir.file("in.docx"), body);
    const std::string dst = dir.file("out.docx");
    run(src, dst);

    const auto texts = para_texts(dst);
    // In the order of the source paragraphs, so the count also shows that none was added or
    // removed. Entry [3] keeps "[3]作者丙" without a space, because its text needs no change beyond
    // the prefix and that alone does not trigger a rewrite.
    const std::vector<std::string> want = {
        "[5] 标题前的编号段落不动", "参考文献", "说明文字", "[1] 作者甲. 题目[J]. 刊,2019.",
        "[2] 作者乙 题目[J]. 刊, 2018.", "[3]作者丙. 题目[J]. 刊, 2019.",
        "[4] 作者丁. 网页[EB/OL]. (2020-01-01). http://a.org/x.html.",
        // A number set off by a tab gets no space beside it.
        "[6]作者己. 题目[J]. 刊,2019.", "致谢", "[9] 列表之后的编号段落"};
    EXPECT_EQ(texts, want);
    // Ids start at 0 in a package without comments and rise in document order. Entry [3] at index
    // 5 has no anchor, so the next id, 2, goes to entry [4] at index 6; the paragraphs outside the
    // list have none.
    EXPECT_EQ(anchors_of(dst), (std::vector<std::string>{"", "", "", "0", "1", "", "2", "3", "", ""}));
    const auto cs = comments_of(dst);
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(cs.size(), 4u);
    EXPECT_EQ(cs[0].text, CHANGE_NOTE_LEAD + "补空格" + CHANGE_NOTE_TAIL);
    EXPECT_EQ(cs[1].text, UNCERTAIN_UNCHANGED_WARNING);
    EXPECT_EQ(cs[2].text, CHANGE_NOTE_LEAD + "末尾补“.”" + CHANGE_NOTE_TAIL);
    // Notes on changes and plain warnings are signed the same way.
    for (const auto& c : cs) {
        EXPECT_EQ(c.author, COMMENT_AUTHOR);
        EXPECT_EQ(c.initials, COMMENT_INITIALS);
    }

    // Each run keeps its words and formatting, the paragraph properties stay.
    auto root = test::refs::document_of(dst);
    // Index 3 is entry [1], after the stray numbered paragraph, the heading and the line of
    // explanation. The pointer belongs to root, which has to stay alive while it is used.
    const xml::Element* p = root->iter(w("p"))[3];
    // The range start goes after the paragraph properties, which must stay first in a paragraph,
    // and the range closes before the run that carries the reference. The two text runs stay
    // separate: the first gains both spaces, "[1] 作者甲. ", and the second only the one after
    // "[J].".
    EXPECT_EQ(shape(*p), "pPr commentRangeStart r(rPr t:[1] 作者甲. ) r(rPr t:题目[J]. 刊,2019.) commentRangeEnd "
                         "r(rPr commentReference)");
    // The run with the comment reference is also in this list, but after the two text runs, so
    // indexes 0 and 1 are the original ones.
    const auto runs = p->findall(w("r"));
    EXPECT_EQ(runs[0]->find(w("rPr"))->find(w("sz"))->get(w("val")), "21");
    EXPECT_NE(runs[1]->find(w("rPr"))->find(w("b")), nullptr);
    // The full stop added after the address stands after the link.
    const xml::Element* link = root->iter(w("p"))[6]->find(w("hyperlink"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->itertext(), "http://a.org/x.html");

    // The comments part is registered once.
    zip::Archive z(dst);
    // Word finds the comments part through its content type and a relationship from the main part,
    // so both have to be added when the source had neither.
    EXPECT_NE(z.read("[Content_Types].xml")->find("/word/comments.xml"), std::string::npos);
    EXPECT_NE(z.read("word/_rels/document.xml.rels")->find("relationships/comments"), std::string::npos);
}

// A comment claims only what was done: the change and the warning together, or the warning alone
// on an entry whose text stays.
TEST(ReplaceInDocx, CommentsNameTheChangeAndTheWarning) {
    // The three entries cover the combinations: changed with a missing year, changed with an
    // uncertain parse, and uncertain but unchanged. The third gets a different warning from the
    // second, because nothing was written to it.
    test::TempDir dir;
    const std::string body = para("参考文献") + para("[1] 作者甲.论文题目[J].期刊名") +
                             para("[2] 作者乙 题目[J].Journal, 2018.") + para("[3] 作者丙 题目[J]. 刊, 2018.");
    const std::string src = test::make_docx(dir.file("in.docx"), body);
    const std::string dst = dir.file("out.docx");
    run(src, dst);
    const auto cs = comments_of(dst);
    ASSERT_EQ(cs.size(), 3u);
    // Spaces and a closing stop were added, and no year was found. Change and warning share one
    // comment, joined by "。", so the entry is not anchored twice.
    EXPECT_EQ(cs[0].text, CHANGE_NOTE_LEAD + "补空格、末尾补“.”" + CHANGE_NOTE_TAIL + "。" + MISSING_YEAR_WARNING);
    EXPECT_EQ(cs[1].text, CHANGE_NOTE_LEAD + "补空格" + CHANGE_NOTE_TAIL + "。" + UNCERTAIN_PARSE_WARNING);
    EXPECT_EQ(cs[2].text, UNCERTAIN_UNCHANGED_WARNING);
    EXPECT_EQ(para_texts(dst)[3], "[3] 作者丙 题目[J]. 刊, 2018.");
}

// A list in another citation system keeps its entries and gets one notice, at its heading.
TEST(ReplaceInDocx, ListInAnotherSystemGetsOneNoticeAtItsHeading) {
    // The system is the name expected in the notice; nullopt means the list is to be treated as an
    // ordinary one.
    struct Case {
        std::vector<std::string> entries;
        std::optional<std::string> system;
    };
    // The first two lists follow another system throughout. In the third one entry of three does,
    // which is not enough to take the whole list out of rewriting.
    const std::vector<Case> cases = {
        {{"Bhargava, P., & Ng, V. (2022). Commonsense knowledge reasoning and generation. AAAI, 36(11), 12317-12325.",
          "Liu, H., & Singh, P. (2004). ConceptNet: A practical commonsense reasoning tool-kit. BT Technology Journal, "
          "22(4), 211-226.",
          "Hochreiter, S., & Schmidhuber, J. (1997). Long Short-Term Memory. Neural Computation, 9(8), 1735-1780."},
         AUTHOR_YEAR_SYSTEM},
        {{"K. He, X. Zhang, S. Ren, and J. Sun, “Deep residual learning for image recognition,” in Proc. IEEE CVPR, "
          "2016, pp. 770-778.",
          "A. Vaswani et al., “Attention is all you need,” in Proc. NeurIPS, 2017, pp. 5998-6008.",
          "Y. LeCun, Y. Bengio, and G. Hinton, \"Deep learning,\" Nature, vol. 521, no. 7553, pp. 436-444, 2015."},
         IEEE_SYSTEM},
        // A GB/T 7714 list with one author-year entry among it is still one.
        {{"作者甲. 题目[J]. 刊, 2019.", "Liu, H., & Singh, P. (2004). ConceptNet. BT Technology Journal, 22(4).",
          "作者乙. 书名[M]. 北京: 出版社, 2020."},
         std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<ReferenceEntry> refs;
        // Numbers count from 1, as in the document built below, but here the entry text goes in
        // without its "[n]".
        for (std::size_t i = 0; i < c.entries.size(); ++i) refs.push_back({std::to_string(i + 1), c.entries[i]});
        EXPECT_EQ(_other_system(refs), c.system) << c.entries[0];
        // The ordinary list is checked for detection alone; the document steps below apply to
        // lists that get a notice.
        if (!c.system) continue;

        test::TempDir dir;
        std::string body = para("参考文献");
        // The entries are typed with "[1]", "[2]" and so on, so the numbering is in the expected
        // form and the notice can come only from how the entries are written.
        for (std::size_t i = 0; i < c.entries.size(); ++i) body += para("[" + std::to_string(i + 1) + "] " + c.entries[i]);
        const std::string src = test::make_docx(dir.file("in.docx"), body);
        const std::string dst = dir.file("out.docx");
        const std::string printed = run(src, dst);
        EXPECT_EQ(para_texts(dst), para_texts(src));
        const auto cs = comments_of(dst);
        ASSERT_EQ(cs.size(), 1u) << *c.system;
        EXPECT_EQ(cs[0].text, OTHER_SYSTEM_LEAD + *c.system + OTHER_SYSTEM_TAIL);
        // The one anchor is on the heading, ahead of three entries without any.
        EXPECT_EQ(anchors_of(dst), (std::vector<std::string>{"0", "", "", ""}));
        EXPECT_NE(printed.find(cs[0].text), std::string::npos) << printed;
        // The entries do not fit the expected form, so one by one they could raise parse warnings.
        // The list notice has to replace those in the report.
        EXPECT_EQ(printed.find(UNCERTAIN_PARSE_WARNING), std::string::npos) << printed;
        // A flagged entry's line in the report opens with this sign and its bracketed number, so
        // its absence means that no single entry is flagged.
        EXPECT_EQ(printed.find("\u26A0 ["), std::string::npos) << printed;
    }
}

// Numbers typed in another form stay as the student typed them, entries included: the heading
// gets the one notice that asks for 「[n]」.
TEST(ReplaceInDocx, ListNumberedInAnotherFormKeepsItsEntriesAndGetsOneNotice) {
    test::TempDir dir;
    // Both entries would change in a list numbered "[n]": the first lacks spaces after its stops,
    // the second its closing stop. Equal texts below therefore show that the rewrite was held
    // back, not that there was nothing to do.
    const std::string body = para("参考文献") + para("1.作者甲.题目[J].刊,2019.") + para("2. 作者乙. 书[M]. 北京: 出版社, 2018");
    const std::string src = test::make_docx(dir.file("in.docx"), body);
    const std::string dst = dir.file("out.docx");
    const std::string printed = run(src, dst);
    // The list must still be recognised as one. If "1." were not read as a number, the run could
    // end with the message for no references, and the texts would be unchanged for the wrong
    // reason.
    EXPECT_EQ(printed.find(NO_REFERENCES), std::string::npos) << printed;
    EXPECT_EQ(para_texts(dst), para_texts(src));
    const auto cs = comments_of(dst);
    ASSERT_EQ(cs.size(), 1u);
    // The notice quotes the number form found in the document, here "1.", between its fixed parts.
    EXPECT_EQ(cs[0].text, NUMBERING_NOTICE_LEAD + "1." + NUMBERING_NOTICE_TAIL);
    EXPECT_EQ(anchors_of(dst), (std::vector<std::string>{"0", "", ""}));
    // The report's line for the new text shows the entry as typed, with the line break straight
    // after 2018, so it does not promise a stop that was never written.
    EXPECT_NE(printed.find("新：2. 作者乙. 书[M]. 北京: 出版社, 2018\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("\u26A0 ["), std::string::npos) << printed;
}

// The same samples in the other citation system, after a blank line under the list: no entry
// takes them in, and their first paragraph gets the one notice.
TEST(ReplaceInDocx, SecondListUnderTheHeadingGetsItsOwnNotice) {
    test::TempDir dir;
    // Entry [2] has a doubled space before 1995, so the first list has one real change. The
    // samples start at index 4, after the blank paragraph at index 3.
    const std::string body = para("参考文献") + para("[1] 作者甲. 题目[J]. 刊, 2019.") +
                             para("[2] DOWLER L. The research university's dilemma[J]. Journal,  1995.") + para("") +
                             para("作者甲 2019. 题目. 刊 [J], 37: 62.") + para("DOWLER L, 1995. The research university's dilemma[J].");
    const std::string src = test::make_docx(dir.file("in.docx"), body);
    const std::string dst = dir.file("out.docx");
    const std::string printed = run(src, dst);
    const auto texts = para_texts(dst);
    // Had the samples been taken as a continuation of entry [2], it would have been held as joined
    // text and the doubled space would still be there.
    EXPECT_EQ(texts[2], "[2] DOWLER L. The research university's dilemma[J]. Journal, 1995.");
    // The sample has a space before "[J]", which a rewritten entry would lose; it has to stay
    // because the paragraph is not treated as an entry.
    EXPECT_EQ(texts[4], para_texts(src)[4]);
    const auto cs = comments_of(dst);
    ASSERT_EQ(cs.size(), 2u);
    EXPECT_EQ(cs[1].text, SECOND_LIST_NOTICE);
    // Id 0 is the change note on entry [2], id 1 the notice on the first sample. The second sample
    // carries nothing, so the notice is not repeated for each paragraph.
    EXPECT_EQ(anchors_of(dst), (std::vector<std::string>{"", "", "0", "", "1", ""}));
}

// Word writes a text box as a drawing and again as its VML stand-in: the list in it is read once,
// and a rewrite goes into both, its comment into the drawing alone.
TEST(ReplaceInDocx, ListInATextBoxIsReadOnceAndWrittenIntoBothForms) {
    test::TempDir dir;
    // Entry [1] needs a change and the other two do not, so exactly one comment is expected
    // however many times the list is stored.
    const std::string list = para("参考文献") + para("[1] 作者甲.题目[J].刊,2019.") + para("[2] 作者乙. 书[M]. 北京: 出版社, 2018.") +
                             para("[3] 作者丙. 题目[J]. 刊, 2020, 1(2): 3-4.");
    // The same paragraphs stand once in mc:Choice and once in mc:Fallback, all inside a single
    // outer paragraph.
    const std::string body =
        para("正文") +
        "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><a:graphic><a:graphicData>"
        "<wps:wsp><wps:txbx><w:txbxContent>" + list + "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic>"
        "</wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>" + list +
        "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>";
    // The prefixes used in the drawing and the VML have to be bound on the document element, or
    // the part would not parse.
    const std::string ns =
        " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
        " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
        " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
        " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:v=\"urn:schemas-microsoft-com:vml\"";
    const std::string src = test::write_package(dir.file("in.docx"), {{"[Content_Types].xml", test::content_types_xml()},
                                                                     {"_rels/.rels", test::package_rels_xml()},
                                                                     {"word/_rels/document.xml.rels", test::document_rels_xml()},
                                                                     {"word/document.xml", test::document_xml(body, ns)}});
    auto pkg = docxutils::load(src);
    const auto records = docxutils::paragraphs(*pkg.root);
    // Three and not six: the fallback copy must not be read as further entries.
    EXPECT_EQ(extract_refs(records).size(), 3u);
    const std::string dst = dir.file("out.docx");
    const std::string printed = run(src, dst);
    // Reading both copies as one long list would bring a fourth entry into the report.
    EXPECT_EQ(printed.find("[4]"), std::string::npos) << printed;
    const auto texts = para_texts(dst);
    // One body paragraph, the outer paragraph of the box, then four paragraphs in each copy. This
    // puts entry [1] at index 3 in the drawing and at index 7 in the fallback.
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[3], "[1] 作者甲. 题目[J]. 刊,2019.");
    // Both copies must agree, since which one is displayed depends on the program that opens the
    // file.
    EXPECT_EQ(texts[7], texts[3]);
    const auto cs = comments_of(dst);
    ASSERT_EQ(cs.size(), 1u);
    // A second anchor in the fallback would use the same comment id twice in one document. Index 1
    // is not checked, as the outer paragraph also reports the anchor inside it.
    EXPECT_EQ(anchors_of(dst)[3], "0");
    EXPECT_EQ(anchors_of(dst)[7], "");
}

// A bibliography a citation manager writes as one field is the manager's: its entries stay, and
// its heading gets the one notice to change the style there.
TEST(ReplaceInDocx, CitationManagerListKeepsItsEntriesAndGetsOneNotice) {
    test::TempDir dir;
    // The field begins in the paragraph of entry [1] and ends in that of entry [2], so neither
    // paragraph holds it whole; the heading lies outside. Entry [1] lacks spaces and entry [2] its
    // closing stop, so both would change if the field were overlooked.
    const std::string body =
        para("参考文献") +
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> ADDIN "
        "ZOTERO_BIBL {\"uncited\":[]} CSL_BIBLIOGRAPHY </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/>"
        "</w:r><w:r><w:t>[1] 作者甲.题目[J].刊,2019.</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>[2] 作者乙. 书[M]. 北京: 出版社, 2018</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    const std::string src = test::make_docx(dir.file("in.docx"), body);
    const std::string dst = dir.file("out.docx");
    const std::string printed = run(src, dst);
    // The manager rebuilds the field from its own data, so text typed into it would be lost at the
    // next refresh.
    EXPECT_EQ(para_texts(dst), para_texts(src));
    const auto cs = comments_of(dst);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].text, MANAGER_LIST_NOTICE);
    EXPECT_EQ(anchors_of(dst), (std::vector<std::string>{"0", "", ""}));
    EXPECT_NE(printed.find(MANAGER_LIST_NOTICE), std::string::npos) << printed;
    // The report shows the entry as it stands, without the spaces a rewrite would have put in.
    EXPECT_NE(printed.find("新：[1] 作者甲.题目[J].刊,2019.\n"), std::string::npos) << printed;
}

TEST(ReplaceInDocx, CommentIdsFollowTheHighestExisting) {
    test::TempDir dir;
    // The existing ids are 3, 12 and one that is not a number. Numbering has to continue from the
    // highest, 12, and pass over "x" without failing; the first gap, 4, is not used.
    const std::string comments = "<w:comments " + std::string(test::W_NS_DECL) +
                                 "><w:comment w:id=\"3\" w:author=\"导师\"><w:p><w:r><w:t>旧</w:t></w:r></w:p></w:comment>"
                                 "<w:comment w:id=\"12\" w:author=\"导师\"/><w:comment w:id=\"x\"/></w:comments>";
    const std::string body = para("参考文献") + para("[1] 作者甲.题目[J].刊,2019.") + para("[2] 作者乙.题目[J].刊,2019.");
    const std::string src = test::make_docx(dir.file("in.docx"), body, {{"word/comments.xml", comments}});
    const std::string dst = dir.file("out.docx");
    run(src, dst);
    const auto cs = comments_of(dst);
    // Three comments from the source and two new ones. The old ones keep their place at the front,
    // which is why the new ones are at indexes 3 and 4.
    ASSERT_EQ(cs.size(), 5u);
    EXPECT_EQ(cs[0].text, "旧");
    EXPECT_EQ(cs[3].id, "13");
    EXPECT_EQ(cs[4].id, "14");
    // The anchors carry the same ids as the new comments; a mismatch would leave a comment
    // attached to nothing.
    EXPECT_EQ(anchors_of(dst), (std::vector<std::string>{"", "13", "14"}));
    // Already registered: no second registration.
    zip::Archive z(dst);
    const std::string ct = *z.read("[Content_Types].xml");
    // The first and the last find agree when the path does not occur twice. Two overrides for one
    // part would make the package invalid.
    EXPECT_EQ(ct.find("/word/comments.xml"), ct.rfind("/word/comments.xml"));
}

// Two reasons to leave an entry alone meet here: its text runs over several paragraphs, or its
// paragraph holds content that a rewrite would cut. In both cases the body stays and the new text
// is offered in the comment instead.
TEST(ReplaceInDocx, JoinedAndProtectedEntriesKeepTheirTextAndGetACheckComment) {
    test::TempDir dir;
    const std::string body =
        para("参考文献") + para("[1] Smith J.Title[J]") + para("Journal, 2019.") +
        "<w:p><w:r><w:t>[2] 作者乙.题目[J].刊,</w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>"
        "<w:instrText> REF _Ref1 </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r>"
        "<w:t>2019</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t>.</w:t></w:r></w:p>" +
        "<w:p><w:r><w:t>[3] 作者丙.题目[J].刊</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>" +
        "<w:p><w:r><w:t>[4] 作者丁. 题目[J]. 刊, 2019.</w:t></w:r><w:r><w:footnoteReference w:id=\"2\"/></w:r></w:p>" +
        para("[5] 作者戊. 题目[J]. 刊, 2019.") + para("续行，不是条目");
    const std::string src = test::make_docx(dir.file("in.docx"), body);
    const std::string dst = dir.file("out.docx");
    const std::string printed = run(src, dst);
    // Every text is where it was; nothing stands twice.
    EXPECT_EQ(para_texts(dst), para_texts(src));
    const auto cs = comments_of(dst);
    ASSERT_EQ(cs.size(), 4u);
    // The two paragraphs are read as one text, so the proposal covers the whole entry. Writing it
    // into the first paragraph would have left "Journal, 2019." standing a second time in the next
    // one.
    EXPECT_EQ(cs[0].text, JOINED_HOLD_NOTE + PROPOSAL_LEAD + "[1] Smith J. Title[J]. Journal, 2019.");
    // The proposal contains 2019, the displayed result of the field, and nothing of its REF
    // instruction.
    EXPECT_EQ(cs[1].text, PROTECTED_HOLD_NOTE + PROPOSAL_LEAD + "[2] 作者乙. 题目[J]. 刊,2019.");
    // The missing-year warning is kept and joined to the hold note by "；", ahead of the proposal.
    EXPECT_EQ(cs[2].text, PROTECTED_HOLD_NOTE + "；" + MISSING_YEAR_WARNING + PROPOSAL_LEAD + "[3] 作者丙. 题目[J]. 刊.");
    // [4] would not change and needs no comment; [5] with its continuation would.
    EXPECT_EQ(cs[3].text, JOINED_HOLD_NOTE + PROPOSAL_LEAD + "[5] 作者戊. 题目[J]. 刊, 2019. 续行，不是条目.");
    // Index 5 is entry [4]: it has a footnote reference, but its text is already right.
    // Continuation paragraphs at indexes 2 and 7 get no anchor, as the comment sits on the
    // paragraph where the entry starts.
    EXPECT_EQ(anchors_of(dst), (std::vector<std::string>{"", "0", "", "1", "2", "", "3", ""}));
    // The fields and note references of the held paragraphs are intact.
    auto root = test::refs::document_of(dst);
    // The begin, separate and end marks of the one field; losing any of them would break it.
    EXPECT_EQ(root->iter(w("fldChar")).size(), 3u);
    EXPECT_EQ(root->iter(w("footnoteReference")).size(), 2u);
    // The report says so too, with the proposed text.
    EXPECT_NE(printed.find("\u26A0 [1] (置信度 1.0)\n   原：Smith J.Title[J] Journal, 2019.\n"
                           "   新：[1] Smith J. Title[J]. Journal, 2019.\n   提示：" + JOINED_HOLD_NOTE +
                           "（已挂 Word 批注，正文未写入该文字）\n"),
              std::string::npos) << printed;
    EXPECT_NE(printed.find("   提示：" + PROTECTED_HOLD_NOTE + "（"), std::string::npos) << printed;
    // Being protected does not flag an entry by itself. With no change to make, entry [4] is
    // reported as fine.
    EXPECT_NE(printed.find("\u2705 [4] (置信度 1.0)"), std::string::npos) << printed;
}

TEST(HoldEntries, OnlyChangingEntriesAreHeldAndOnlyOnce) {
    // The last value marks entries with joined continuation text. Entry 1 is joined and changes, 2
    // is protected and does not change, 3 is joined and does not change.
    auto results = reformat({{"1", "作者甲.题目[J].刊,2019.", 1}, {"2", "作者乙. 题目[J]. 刊, 2019.", 0},
                             {"3", "作者丙. 题目[J]. 刊, 2019.", 1}});
    auto p = parse_para("<w:r><w:t>[2] 作者乙. 题目[J]. 刊, 2019.</w:t></w:r><w:r><w:drawing/></w:r>");
    // The paragraphs match the results by index. Entry 1 has a null pointer and entry 3 no element
    // at all, so both stand for entries without a known paragraph and must be accepted.
    _hold_entries(results, {nullptr, p.get()});
    // The second call must add nothing: the warning below is compared with a single hold note, so
    // a note appended twice would fail.
    _hold_entries(results, {nullptr, p.get()});
    EXPECT_TRUE(results[0].held);
    EXPECT_EQ(results[0].warn, JOINED_HOLD_NOTE);
    // Protected but unchanged, joined but unchanged: nothing to hold.
    EXPECT_FALSE(results[1].held);
    EXPECT_FALSE(results[1].warn);
    EXPECT_FALSE(results[2].held);
}

TEST(ReplaceInDocx, ContentsLineAndRealHeadingStartTheSameRegionInBothPasses) {
    test::TempDir dir;
    const std::string toc_style = "<w:pStyle w:val=\"TOC1\"/>";
    // The contents line names the same heading and is followed by a numbered line, so a search by
    // text alone would start the list at index 1. Reading the entries and writing them back must
    // agree on the start, or the new text of entry [1] would go into the line at index 2.
    const std::string body = para("目录") + para("参考文献……………………50", toc_style) + para("[1] 目录中不应有的编号行") +
                             para("第一章 绪论") + para("正文。") + para("参考文献") +
                             para("[1] 作者甲.题目[J].刊,2019.") + para("[2] 作者乙.题目[J].刊,2020.");
    const std::string src = test::make_docx(dir.file("in.docx"), body);
    const std::string dst = dir.file("out.docx");
    run(src, dst);
    const auto texts = para_texts(dst);
    // The stray line has no closing stop, so a rewrite would have shown.
    EXPECT_EQ(texts[2], "[1] 目录中不应有的编号行");
    EXPECT_EQ(texts[6], "[1] 作者甲. 题目[J]. 刊,2019.");
    EXPECT_EQ(texts[7], "[2] 作者乙. 题目[J]. 刊,2020.");
}

TEST(ReplaceInDocx, HeadingInAContentsTitleStyleStillStartsTheList) {
    test::TempDir dir;
    // Style ids are arbitrary, here "a5" and "11", so what a style is has to be looked up by its
    // name. "toc 1" marks a line of the contents, while "TOC Heading" is the style of a title.
    const std::string styles = "<w:styles " + std::string(test::W_NS_DECL) +
                               "><w:style w:type=\"paragraph\" w:styleId=\"a5\"><w:name w:val=\"TOC Heading\"/>"
                               "</w:style><w:style w:type=\"paragraph\" w:styleId=\"11\"><w:name w:val=\"toc 1\"/>"
                               "</w:style></w:styles>";
    // "参考文献12" ends in a page number and must be skipped, but the real heading also has a style
    // whose name starts with "TOC". A check that rejects every such name would find no list here.
    const std::string body = para("参考文献12", "<w:pStyle w:val=\"11\"/>") + para("正文。") +
                             para("参考文献", "<w:pStyle w:val=\"a5\"/>") + para("[1] 作者甲.题目[J].刊,2019.");
    const std::string src = test::make_docx(dir.file("in.docx"), body, {{"word/styles.xml", styles}});
    const std::string dst = dir.file("out.docx");
    run(src, dst);
    EXPECT_EQ(para_texts(dst).back(), "[1] 作者甲. 题目[J]. 刊,2019.");
}

TEST(ReplaceInDocx, RefusesToWriteOntoTheSource) {
    test::TempDir dir;
    const std::string src = test::make_docx(dir.file("in.docx"), para("参考文献") + para("[1] a.b[J]"));
    const std::string before = test::read_file(src);
    // The target is the source spelled with an extra "/./", so comparing the two strings would not
    // see that they are one file. The refusal has to come before anything is written, as the
    // unchanged bytes below confirm.
    EXPECT_THROW(_replace_in_docx(src, dir.path() + "/./in.docx", reformat({{"1", "a.b[J]"}})), Error);
    EXPECT_EQ(test::read_file(src), before);
}

}  // namespace
}  // namespace vlm::ref_reformat
