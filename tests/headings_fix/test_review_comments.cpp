// Review comments of the fixed copy: texts per record kind, authors and initials, the removal of
// the fixer's earlier comments, ids, notices already anchored, and the package bookkeeping.
#include "tests/headings_fix/helpers.hpp"
#include "vlm_app/core/docxutils/comment_texts.hpp"
#include "vlm_app/platform/opc.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using docxutils::w;

// These names serve two lookups: into the replacement parts a step produced and, for the comments
// part, into the zip of a finished copy. They carry no leading slash; the content types part names
// the same file as /word/comments.xml.
const std::string CT_NAME = "[Content_Types].xml", RELS_NAME = "word/_rels/document.xml.rels",
                  COMMENTS_NAME = "word/comments.xml";

// The extra markup lands before the run, which is where paragraph properties have to stand. The
// text goes in unescaped, so a caller whose text holds an ampersand must escape it first.
std::string P(const std::string& t, const std::string& extra = "") {
    return "<w:p>" + extra + "<w:r><w:t>" + t + "</w:t></w:r></w:p>";
}

// A paragraph carrying input comment `id` over its whole text.
std::string commented(const std::string& t, int id) {
    const std::string i = std::to_string(id);
    // The comment takes three marks tied by one id: range start, range end and a reference in a
    // run of its own. The id must match a comment in the comments part given to the same document,
    // since the stripping tests find the marks through it.
    return "<w:p><w:commentRangeStart w:id=\"" + i + "\"/><w:r><w:t>" + t + "</w:t></w:r><w:commentRangeEnd w:id=\"" +
           i + "\"/><w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr><w:commentReference w:id=\"" + i +
           "\"/></w:r></w:p>";
}

// The author and text are pasted into XML as they stand, so they must hold no markup characters.
struct InputComment {
    std::string id;  // empty: none
    std::string author;
    std::string text;
};

// Builds a whole comments part in the given order. An empty id leaves the attribute out altogether
// instead of writing an empty one, which is how a test gets a comment that no marker can point to.
std::string comments_part(const std::vector<InputComment>& cs) {
    std::string s = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:comments ") +
                    test::W_NS_DECL + ">";
    for (const auto& c : cs)
        s += "<w:comment" + (c.id.empty() ? std::string() : " w:id=\"" + c.id + "\"") + " w:author=\"" + c.author +
             "\" w:date=\"2024-01-01T00:00:00Z\" w:initials=\"X\"><w:p><w:r><w:t>" + c.text + "</w:t></w:r></w:p></w:comment>";
    return s + "</w:comments>";
}

// The smallest record the comment step accepts. The paragraph pointer reaches into a parsed tree
// owned by the caller, so that tree must outlive the record; null stands for a finding that
// belongs to no paragraph, such as a page margin.
ChangeRecord rec(std::string_view k, xml::Element* p) {
    ChangeRecord r;
    r.kind = k;
    r._para = p;
    return r;
}

// Counts paragraphs in document order at any depth, so a nested paragraph would shift the indexes
// after it. The pointer belongs to the tree passed in.
xml::Element* para_at(const xml::Element& root, std::size_t i) { return root.iter(w("p")).at(i); }

// Null means that the step under test wrote no replacement for this part. Tests check the pointer
// before using it, so that an unwritten part fails as an assertion and not as a crash.
std::unique_ptr<xml::Element> part(const docxutils::PartReplacements& parts, const std::string& name) {
    const std::optional<std::string> s = parts.text(name);
    return s ? xml::parse(*s) : nullptr;
}

// A comment flattened to plain strings. The defaulted equality lets a test compare a whole list at
// once, which checks order and number along with the contents.
struct Comment {
    std::string id, author, initials, text;
    bool operator==(const Comment&) const = default;
};
// GoogleTest prints values through this operator, so a failed list comparison shows readable
// comments instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Comment& c) {
    return os << "{" << c.id << ", " << c.author << ", " << c.initials << ", " << c.text << "}";
}

// Absent attributes read as empty strings, so a comment without an id appears with id "". The text
// is joined over all text elements below the comment, so a split into several runs makes no
// difference to the comparison.
std::vector<Comment> comments_of(const xml::Element& root) {
    std::vector<Comment> out;
    for (const auto& c : root.children()) {
        std::string t;
        for (const xml::Element* e : c->iter(w("t"))) t += e->text;
        out.push_back({c->get_or(w("id"), ""), c->get_or(w("author"), ""), c->get_or(w("initials"), ""), t});
    }
    return out;
}

// The main part as the package will hold it, the comment markers written in.
std::unique_ptr<xml::Element> written(const docxutils::PartReplacements& parts) { return part(parts, "word/document.xml"); }

// Ids of the comment references inside the paragraph, in document order.
std::vector<std::string> refs_in(const xml::Element& p) {
    // Looks at references alone; range starts and ends are checked separately where they matter.
    std::vector<std::string> out;
    for (const xml::Element* r : p.iter(w("commentReference"))) out.push_back(r->get_or(w("id"), ""));
    return out;
}

// The text depends on the record's fields and not on its paragraph, so null paragraphs are enough
// here. Each expected text is also fed back to the recogniser: a wording changed in the writer but
// not in the recogniser would leave old comments behind on the next run.
TEST(ReviewComments, TextPerKind) {
    ChangeRecord heading = rec(kind::HEADING, nullptr);
    heading.new_ = "Heading1";
    heading.set_new_name("标题 1");
    ChangeRecord heading2 = heading;
    // With an old style set, the text names it instead of saying there was no style. Clearing the
    // display name makes the text fall back to the style id, so the same target reads Heading1
    // here and 标题 1 in the record above.
    heading2.old = "a3";
    heading2.set_new_name("");
    ChangeRecord image = rec(kind::IMAGE, nullptr);
    image.new_ = "浮动→内嵌 / 超宽缩放";
    ChangeRecord punct = rec(kind::PUNCTUATION, nullptr);
    ChangeRecord punct3 = punct;
    // The copy was taken before the count was set, so the first record still has none and its text
    // reports 0处, while this one reports 3处.
    punct3.set_extra().count = 3;
    ChangeRecord margin = rec(kind::MARGIN, nullptr);
    margin.new_ = "3.17cm";
    ChangeRecord suspected = rec(kind::SUSPECTED_CAPTION, nullptr);
    ChangeRecord suspected_note = suspected;
    // A note given with the record replaces the stock sentence for a suspected caption word for
    // word; the expected value below is read from this same field.
    suspected_note.set_extra().note = "此段字号（9pt）小于正文（12pt），且紧邻表格或图片，可能是题注或数据来源说明。已保留原格式，请确认是否需要按题注/来源说明格式调整。";
    ChangeRecord reference = rec(kind::REFERENCE, nullptr);
    reference.new_ = "已清除悬挂缩进";
    // A record of a paragraph formatted names what differed, whatever its kind.
    auto differing = [](std::string_view k, const char* old_style = "") {
        // Old and new style are set alike, which means that the style did not change. A heading
        // then gets a text about its format alone.
        ChangeRecord c = rec(k, nullptr);
        c.old = old_style;
        c.new_ = old_style;
        c.set_extra().differs = "字号 二号 → 三号；对齐 左对齐 → 居中";
        return c;
    };
    ChangeRecord restyled = differing(kind::HEADING, "a3");
    // Now old and new differ (a3 and Heading1) while the list of differences stays, so one text
    // has to report both the style change and the format change.
    restyled.new_ = "Heading1";
    struct Case {
        ChangeRecord r;
        std::string want;
    };
    // The rows cover the fallbacks as well. A reference heading with no details ends right after
    // its colon, and a structural title without differences gets the same general sentence as a
    // record with an empty kind.
    const std::vector<Case> cases = {
        {differing(kind::HEADING, "2"), "标题格式：字号 二号 → 三号；对齐 左对齐 → 居中"},
        {restyled, "标题样式：a3 → Heading1，套样式后可生成目录；格式：字号 二号 → 三号；对齐 左对齐 → 居中"},
        {differing(kind::BODY), "正文格式：字号 二号 → 三号；对齐 左对齐 → 居中"},
        {differing(kind::TABLE_CAPTION), "题注格式：字号 二号 → 三号；对齐 左对齐 → 居中"},
        {differing(kind::STRUCTURAL_TITLE), "结构页标题格式：字号 二号 → 三号；对齐 左对齐 → 居中"},
        {differing(kind::STRUCTURAL), "结构页正文格式：字号 二号 → 三号；对齐 左对齐 → 居中"},
        {differing(kind::REFERENCE), "参考文献条目：字号 二号 → 三号；对齐 左对齐 → 居中"},
        {differing(kind::REFERENCE_HEADING), "参考文献标题：字号 二号 → 三号；对齐 左对齐 → 居中"},
        {heading, "标题样式：（无样式） → 标题 1，套样式后可生成目录"},
        {heading2, "标题样式：a3 → Heading1，套样式后可生成目录"},
        {rec(kind::BODY, nullptr), "正文格式：按模板统一字体/字号/缩进/行距"},
        {image, "图片处理：浮动→内嵌 / 超宽缩放"},
        {reference, "参考文献条目：已清除悬挂缩进"},
        {rec(kind::REFERENCE_HEADING, nullptr), "参考文献标题："},
        {rec(kind::NUMBERING, nullptr), "自动编号已转为正文（移除 numPr，保留文字）"},
        {punct, "标点修正：半角→全角（0处）"},
        {punct3, "标点修正：半角→全角（3处）"},
        {rec(kind::FIGURE_CAPTION, nullptr), "题注格式：按模板修正"},
        {rec(kind::TABLE_NOTE, nullptr), "题注格式：按模板修正"},
        {margin, "页边距：按模板修正为 3.17cm"},
        {suspected, "此段紧邻表格/图片且字号较小，可能是题注或来源说明，已保留原格式，请确认"},
        {suspected_note, *suspected_note.extra().note},
        {rec(kind::APPENDIX_NOTE, nullptr),
         "附录：已按模板修正标题格式。附录正文格式各异（数据表/图片/问卷等），软件不自动修改，请对照学校要求自行处理。"},
        {rec(kind::KEYWORDS_NOTE, nullptr),
         "关键词：此行格式未自动修改。请对照学校模板核对\"关键词：\"标签的加粗设置（一般标签加粗、具体关键词内容不加粗）。"},
        {rec(kind::STRUCTURAL_TITLE, nullptr), "格式修正：按模板调整"},
        {rec("", nullptr), "格式修正：按模板调整"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_comment_text_for_change(c.r), c.want) << c.r.kind;
        // Every text the fixer writes is recognised as its own in a later run.
        EXPECT_TRUE(_is_fixer_comment_text(c.want)) << c.want;
    }
}

// Recognition has to judge the whole text, since a false match would delete a person's comment and
// a missed one would leave a duplicate.
TEST(ReviewComments, FixerTextsAndHandWrittenOnes) {
    // The reference reformatter's own texts are tested as it writes them (TheReferenceReformattersCommentsAreOurs);
    // the clean note only an earlier version of it wrote.
    for (const std::string& t : {docxutils::CLEAN_NOTE, std::string("参考文献条目：字体宋体 / 字号五号 / 首行缩进0字符"),
                                 std::string("参考文献标题：（同模板）"), std::string("页边距：按模板修正为 ")})
        EXPECT_TRUE(_is_fixer_comment_text(t)) << t;
    // Many of these open exactly like a fixer text and then go on in a person's words, so matching
    // the opening is not enough. 标点修正：半角→全角（多处） even has the full shape, but a word stands where
    // the fixer writes a number.
    for (const std::string& t : {std::string("请补充数据来源"), std::string("参考文献条目：请补全作者/年份"),
                                 std::string("图片处理：图太模糊"), std::string("标点修正：半角→全角（多处）"),
                                 std::string("题注格式：按模板修正。另外请补充图注"), std::string(""),
                                 std::string("正文格式：字号不对，请改为小四"),
                                 std::string("此条已按 GB/T 7714 调整：作者有误；文献内容未改动（如需逐处对照见修改明细）"),
                                 // A held entry's reason followed by words of a person's own.
                                 docxutils::JOINED_HOLD_NOTE + "，页码也请补上",
                                 docxutils::PROTECTED_HOLD_NOTE + "；页码有误" + docxutils::PROPOSAL_LEAD +
                                     "[1] 作者. 题目[J]. 刊, 2019."})
        EXPECT_FALSE(_is_fixer_comment_text(t)) << t;
}

// A delivery run on a copy that went through one before must replace the reference reformatter's
// comments, not add to them: each comment it writes, read back from the copy, is ours.
TEST(ReviewComments, TheReferenceReformattersCommentsAreOurs) {
    // Numbers the entries from 1, so the first item becomes [1]. Escaping is needed because some
    // entries below join their authors with an ampersand, which would break the document's XML.
    auto entries = [](const std::vector<std::string>& list) {
        std::string body;
        for (std::size_t i = 0; i < list.size(); ++i)
            body += P("[" + std::to_string(i + 1) + "] " + xml::escape_text(list[i]));
        return body;
    };
    // An entry whose paragraph a rewrite would cut (here by its note reference).
    auto protected_entry = [](const std::string& t) {
        // The note reference sits in a second run after the text, so the paragraph cannot be
        // replaced by one plain run of new text without losing it.
        return "<w:p><w:r><w:t>" + t + "</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>";
    };
    // The expected number guards against an empty pass: with no comments at all, the loop over
    // their texts would have nothing to check.
    struct Case {
        std::string body;  // after the heading
        std::size_t comments;
    };
    // In the second row, entries 1 and 2 take two paragraphs each and the other three take one, so
    // seven paragraphs make five entries and five comments. In the last two rows three entries
    // share a single comment.
    const std::vector<Case> cases = {
        // Each entry has a fault, and each fault its comment: changes named, with or without a warning, or a
        // warning alone.
        {entries({"作者甲.论文题目[J].期刊名", "作者乙 题目[J].Journal, 2018.", "作者丙 题目[J]. 刊, 2018.",
                  "张三，李四．题目［J］．学报，2020．", "作者甲。题目[J]。刊，2019。", "作者甲. 题目[J]. 刊, 2019..",
                  "作者甲.  题目 [J]. 刊, 2019.", "作者甲. 题目[J]: 刊, 2019.", "作者丁. 题目[J]. 刊."}),
         9},
        // Entries held as they stand, the comment proposing the new text: spread over several paragraphs, or
        // protected; each with and without a warning.
        {P("[1] Smith J.Title[J]") + P("Journal, 2019.") + P("[2] 作者乙.题目[J]") + P("学报, 第3期") +
             protected_entry("[3] 作者丙.题目[J].刊,2019.") + protected_entry("[4] 作者丁.题目[J].刊") +
             protected_entry("[5] 作者戊 题目[J].Journal, 2018."),
         5},
        // Lists in another citation system: one notice at the heading.
        {entries({"Bhargava, P., & Ng, V. (2022). Commonsense knowledge reasoning and generation. AAAI, 36(11), 12317-12325.",
                  "Liu, H., & Singh, P. (2004). ConceptNet: A practical commonsense reasoning tool-kit. BT Technology Journal.",
                  "Hochreiter, S., & Schmidhuber, J. (1997). Long Short-Term Memory. Neural Computation, 9(8), 1735-1780."}),
         1},
        {entries({"K. He, X. Zhang, S. Ren, and J. Sun, “Deep residual learning for image recognition,” in Proc. IEEE CVPR, 2016.",
                  "A. Vaswani et al., “Attention is all you need,” in Proc. NeurIPS, 2017, pp. 5998-6008.",
                  "Y. LeCun, Y. Bengio, and G. Hinton, “Deep learning,” Nature, vol. 521, no. 7553, pp. 436-444, 2015."}),
         1},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        test::TempDir tmp;
        const std::string src = test::make_docx(tmp.file("in.docx"), P("参考文献") + cases[k].body),
                          dst = tmp.file("out.docx");
        const test::RunResult r = test::run_bin("ref-reformat", {src, "-o", dst});
        // The run must have succeeded before anything is read back, as the output file may not
        // exist otherwise.
        ASSERT_EQ(r.status, 0) << r.err;

        auto pkg = docxutils::load(dst);
        auto comments = docxutils::_read_zip_xml(*pkg.zip, COMMENTS_NAME);
        ASSERT_TRUE(comments) << k;
        const std::vector<Comment> cs = comments_of(*comments);
        EXPECT_EQ(cs.size(), cases[k].comments) << k;
        for (const Comment& c : cs) EXPECT_TRUE(_is_fixer_comment_text(c.text)) << c.text;
        docxutils::PartReplacements parts;
        // Stripping applies the author test as well as the text test. Getting the full number back
        // shows that both accept what the other program wrote under its default author.
        EXPECT_EQ(_strip_our_comments(pkg, *pkg.root, parts, std::nullopt), static_cast<int>(cs.size())) << k;
    }
}

// Every copy that gets comments shows them in the thesis's own comment styles where it has them,
// whatever their ids, and never holds two styles of one type and name; a thesis without them gets
// the reference style defined once. A fix run again on its corrected copy still finds every
// comment of the first run its own.
TEST(ReviewComments, EveryCopyShowsItsCommentsInTheThesissOwnStyles) {
    // The default paragraph style has the id "a", so a lookup that expects the id to equal the
    // style name would fail here.
    const std::string normal =
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>";
    // The reference field is the style id expected on each reference run. The text field is the
    // one expected on the comment's paragraphs, and nullopt there means that they carry no
    // paragraph style.
    struct Thesis {
        const char* name;
        std::string styles;
        std::string reference;
        std::optional<std::string> text;
    };
    const std::vector<Thesis> theses{
        {"Word in Chinese", normal + "<w:style w:type=\"character\" w:styleId=\"a9\"><w:name w:val=\"annotation reference\"/>"
                                     "</w:style><w:style w:type=\"paragraph\" w:styleId=\"aa\"><w:name w:val=\"annotation text\"/>"
                                     "<w:basedOn w:val=\"a\"/></w:style>",
         "a9", "aa"},
        {"without comment styles", normal, "CommentReference", std::nullopt},
    };
    // A heading, a body line and a reference list with an entry to rewrite and one held (its note
    // reference would be cut).
    const std::string body = P("第一章 绪论") + P("本研究讨论学位论文的格式问题与修正方法，并给出实现。") + P("参考文献") +
                             P("[1] 作者甲.论文题目[J].期刊名") +
                             "<w:p><w:r><w:t>[2] 作者丙.题目[J].刊,2019.</w:t></w:r><w:r><w:footnoteReference "
                             "w:id=\"1\"/></w:r></w:p>";
    for (const Thesis& t : theses) {
        SCOPED_TRACE(t.name);
        test::TempDir tmp;
        const std::string src =
            test::make_docx(tmp.file("in.docx"), body, {{"word/styles.xml", test::hfix::styles_part(t.styles)}});
        const std::string fixed = tmp.file("fixed.docx");
        const std::string references = tmp.file("references.docx");
        // One program run and the copy it leaves. The program and its arguments are kept apart
        // from the expectation so that a single loop can check both programs.
        struct Copy {
            const char* name;
            std::string program;
            std::vector<std::string> args;
            bool commented;  // the run adds comments; a copy fixed already needs none
        };
        // The order of rows matters: the fourth reads the file the third writes, and the last
        // reads the file the first writes. Moving a row above its source would make the run fail
        // for want of input.
        const std::vector<Copy> copies{
            {"fixed", "headings-fix", {src, fixed}, true},
            {"annotated", "headings-fix", {src, tmp.file("annotated.docx"), "--no-modify"}, true},
            {"references", "ref-reformat", {src, "-o", references}, true},
            {"references, then fixed", "headings-fix", {references, tmp.file("both.docx")}, true},
            {"fixed again", "headings-fix", {fixed, tmp.file("again.docx")}, false},
        };
        for (const Copy& c : copies) {
            SCOPED_TRACE(c.name);
            const test::RunResult r = test::run_bin(c.program, c.args);
            ASSERT_EQ(r.status, 0) << r.err;
            // The output path stands at a different place for each program: third after the -o
            // switch for the reference reformatter, second after the input for the other.
            const std::string out = c.args.at(c.program == "ref-reformat" ? 2 : 1);
            auto pkg = docxutils::load(out);

            // Groups style ids by type and lower-cased name. Two styles of one type whose names
            // differ in case alone thus share a key, and a group with more than one id is a
            // duplicate. A style without a type counts as a paragraph style.
            std::map<std::pair<std::string, std::string>, std::vector<std::string>> by_name;
            for (const xml::Element* s : pkg.part("word/styles.xml")->findall(w("style"))) {
                const xml::Element* name = s->find(w("name"));
                by_name[{s->get_or(w("type"), "paragraph"), text::lower(name ? name->get_or(w("val"), "") : "")}]
                    .push_back(s->get_or(w("styleId"), ""));
            }
            for (const auto& [key, ids] : by_name) EXPECT_EQ(ids.size(), 1u) << key.first << " " << key.second;
            // The reference reformatter leaves the styles part as it was.
            const std::pair<std::string, std::string> reference_key{"character", "annotation reference"};
            // Indexing the map with an absent key yields an empty list, so a copy without the
            // reference style fails the comparison cleanly.
            if (c.program == "headings-fix" && c.commented) {
                EXPECT_EQ(by_name[reference_key], std::vector<std::string>{t.reference});
            }

            const auto refs = pkg.root->iter(w("commentReference"));
            EXPECT_EQ(refs.empty(), !c.commented);
            for (const xml::Element* ref : refs) {
                // The reference's parent is its run, whose properties name the character style.
                // Where the properties or the style element are absent the value becomes nullopt,
                // which cannot equal the expected id, so the check fails without touching a null
                // pointer.
                const xml::Element* rpr = ref->parent()->find(w("rPr"));
                const xml::Element* rstyle = rpr ? rpr->find(w("rStyle")) : nullptr;
                EXPECT_EQ(rstyle ? rstyle->get(w("val")) : std::nullopt, t.reference);
            }
            auto comments = docxutils::_read_zip_xml(*pkg.zip, COMMENTS_NAME);
            ASSERT_TRUE(comments);
            const std::size_t count = comments_of(*comments).size();
            // Each comment needs its marker and the other way round. For the copy fixed twice both
            // numbers are zero, yet the comments part itself must still be there, as the assertion
            // above demands.
            EXPECT_EQ(count, refs.size());
            for (const xml::Element* para : comments->iter(w("p"))) {
                const xml::Element* ppr = para->find(w("pPr"));
                const xml::Element* pstyle = ppr ? ppr->find(w("pStyle")) : nullptr;
                EXPECT_EQ(pstyle ? pstyle->get(w("val")) : std::nullopt, t.text);
            }
            docxutils::PartReplacements parts;
            // This covers the copy that went through both programs too: comments from either one
            // must be recognised, or the number would fall short.
            EXPECT_EQ(_strip_our_comments(pkg, *pkg.root, parts, std::nullopt), static_cast<int>(count));
        }
    }
}

// Without a usable name the fixed initials apply, and a name made of spaces, the wide U+3000
// included, counts as unusable. Otherwise the first two characters are taken, counted as
// characters and not bytes: 张老师 gives 张老, and the one-character 王 stays whole.
TEST(ReviewComments, Initials) {
    EXPECT_EQ(_initials_for(std::nullopt), "VMRA");
    EXPECT_EQ(_initials_for(std::string(" \u3000")), "VMRA");
    EXPECT_EQ(_initials_for(std::string("Velmora")), "Ve");
    EXPECT_EQ(_initials_for(std::string("张老师")), "张老");
    EXPECT_EQ(_initials_for(std::string("王")), "王");
    // Notices differ from reports of a change in two ways tested below: their author gets the ·提示
    // suffix, and one is skipped if its text is already anchored at the paragraph.
    EXPECT_TRUE(_is_notice("table_note"));
    EXPECT_TRUE(_is_notice("suspected_caption"));
    EXPECT_FALSE(_is_notice("table_caption"));
}

TEST(ReviewComments, NewPartIdsFromZeroRegisteredOnce) {
    test::TempDir tmp;
    auto pkg = docxutils::load(test::make_docx(tmp.file("in.docx"), P("第一章 绪论") + P("正文") + P("表1 数据")));
    docxutils::PartReplacements parts;
    // An input without comments leaves the replacements empty, so a run with nothing to strip does
    // not rewrite a part for it.
    EXPECT_EQ(_strip_our_comments(pkg, *pkg.root, parts, std::nullopt), 0);
    EXPECT_TRUE(parts.empty());
    // Four records go in and three comments come out. The margin record has no paragraph to anchor
    // to and uses up no id, so the other three are numbered 0, 1 and 2 without a gap.
    std::vector<ChangeRecord> changes = {rec(kind::HEADING, para_at(*pkg.root, 0)), rec(kind::MARGIN, nullptr),
                                         rec(kind::BODY, para_at(*pkg.root, 1)),
                                         rec(kind::TABLE_NOTE, para_at(*pkg.root, 2))};
    changes[0].new_ = "Heading1";
    EXPECT_EQ(_apply_comments(pkg, *pkg.root, changes, parts, {}).count, 3);

    auto comments = part(parts, COMMENTS_NAME);
    ASSERT_TRUE(comments);
    // The suffix marks the notice's author name but does not reach the initials, which are the
    // same for all three.
    const std::vector<Comment> want = {
        {"0", "Velmora", "Ve", "标题样式：（无样式） → Heading1，套样式后可生成目录"},
        {"1", "Velmora", "Ve", "正文格式：按模板统一字体/字号/缩进/行距"},
        {"2", "Velmora·提示", "Ve", "题注格式：按模板修正"},
    };
    EXPECT_EQ(comments_of(*comments), want);
    auto ct = part(parts, CT_NAME);
    ASSERT_TRUE(ct);
    // Counted instead of merely looked up, because a second entry for the same part name would be
    // as wrong as none.
    int overrides = 0;
    for (const auto& c : ct->children())
        if (c->get("PartName") == "/word/comments.xml") ++overrides;
    EXPECT_EQ(overrides, 1);
    auto rels = part(parts, RELS_NAME);
    ASSERT_TRUE(rels);
    // The relationship is found by its type, so the test does not depend on the relationship id
    // chosen.
    int comment_rels = 0;
    for (const auto& c : rels->children())
        if (c->get("Type") == opc::COMMENTS_REL) ++comment_rels;
    EXPECT_EQ(comment_rels, 1);
    // The tree is left as it was; the markers are in the written part.
    EXPECT_TRUE(pkg.root->iter(w("commentReference")).empty());
    EXPECT_EQ(refs_in(*para_at(*written(parts), 2)), (std::vector<std::string>{"2"}));
}

// The author name alone cannot tell the two kinds apart here, so it is the text that has to save
// the hand-written comment.
TEST(ReviewComments, SecondRunReplacesOnlyTheFixersOwnComments) {
    // The reviewer's Word name is the reviewer name: the comment typed by hand must survive.
    test::TempDir tmp;
    const std::string reviewer = "张老师";
    const std::string src = test::make_docx(
        tmp.file("in.docx"), commented("第一章 绪论", 5) + P("正文"),
        {{COMMENTS_NAME, comments_part({{"5", reviewer, "请补充研究背景"}})}});
    std::string out1 = tmp.file("run1.docx");
    // One delivery run: strip, then add, then write. Both steps share the same replacements,
    // because adding must build on the comments part that stripping left; with a fresh set the
    // removed comments would come back from the input.
    auto run = [&](const std::string& in, const std::string& out) {
        auto pkg = docxutils::load(in);
        docxutils::PartReplacements parts;
        // Stripping also takes the markers out of the loaded tree, so it has to come before the
        // new comments are anchored there.
        int removed = _strip_our_comments(pkg, *pkg.root, parts, reviewer);
        ChangeRecord h = rec(kind::HEADING, para_at(*pkg.root, 0));
        h.new_ = "Heading1";
        std::vector<ChangeRecord> changes = {h, rec(kind::BODY, para_at(*pkg.root, 1)),
                                             rec(kind::SUSPECTED_CAPTION, para_at(*pkg.root, 1))};
        int added = _apply_comments(pkg, *pkg.root, changes, parts, {}, reviewer).count;
        docxutils::write_docx_files(in, out, parts);
        return std::pair{removed, added};
    };
    // Nothing is removed at first, although one comment already bears the reviewer's name. The
    // second run then removes exactly the three that the first one added, so the total does not
    // grow.
    EXPECT_EQ(run(src, out1), (std::pair{0, 3}));
    std::string out2 = tmp.file("run2.docx");
    EXPECT_EQ(run(out1, out2), (std::pair{3, 3}));

    auto pkg = docxutils::load(out2);
    auto comments = docxutils::_read_zip_xml(*pkg.zip, COMMENTS_NAME);
    std::vector<std::string> seen;
    for (const Comment& c : comments_of(*comments)) seen.push_back(c.id + " " + c.author + " " + c.text);
    // The first run numbers from 6, after the input's 5. The second removes 6, 7 and 8 but goes on
    // at 9: numbering starts after the highest id the input held before stripping, so a removed id
    // is not given to another comment.
    const std::vector<std::string> want = {
        "5 张老师 请补充研究背景",
        "9 张老师 标题样式：（无样式） → Heading1，套样式后可生成目录",
        "10 张老师 正文格式：按模板统一字体/字号/缩进/行距",
        "11 张老师·提示 此段紧邻表格/图片且字号较小，可能是题注或来源说明，已保留原格式，请确认",
    };
    EXPECT_EQ(seen, want);
    // Markers of the first run's comments (6, 7, 8) are gone; the hand comment's stay.
    EXPECT_EQ(refs_in(*para_at(*pkg.root, 0)), (std::vector<std::string>{"5", "9"}));
    EXPECT_EQ(refs_in(*para_at(*pkg.root, 1)), (std::vector<std::string>{"10", "11"}));
    // Four comments remain, so each kind of range mark must occur four times. A leftover start or
    // end would point to a comment that is gone.
    for (const char* tag : {"commentRangeStart", "commentRangeEnd"}) {
        std::vector<std::string> ids;
        for (const xml::Element* e : pkg.root->iter(w(tag))) ids.push_back(e->get_or(w("id"), ""));
        EXPECT_EQ(ids.size(), 4u) << tag;
        for (const auto& id : ids) EXPECT_TRUE(id == "5" || id == "9" || id == "10" || id == "11") << tag << id;
    }
}

// A comment is removed when both its author and its text are the fixer's; either one alone is not
// enough.
TEST(ReviewComments, WhichEarlierCommentsAreOurs) {
    const std::string BODY = "正文格式：按模板统一字体/字号/缩进/行距";
    struct Case {
        std::optional<std::string> reviewer;
        std::string author;
        std::string text;
        bool removed;
    };
    // Without a reviewer, the default name counts alone or followed by a middle dot and more,
    // while a 2 added straight to it makes another name. With a reviewer set, that exact name and
    // its notice form count, and the default name's comments stay. An empty reviewer behaves like
    // none.
    const std::vector<Case> cases = {
        {std::nullopt, "Velmora", BODY, true},
        {std::nullopt, "Velmora·提示", "题注格式：按模板修正", true},
        {std::nullopt, "Velmora·提示", docxutils::CLEAN_NOTE, true},  // the reference reformatter's
        {std::nullopt, "Velmora·Corvin版", BODY, true},
        {std::nullopt, "Velmora2", BODY, false},
        {std::nullopt, "Velmora", "这里的格式我手工改过，请保留", false},
        {std::nullopt, "Student", BODY, false},
        {std::string("Velmora·Corvin版"), "Velmora·Corvin版", BODY, true},
        {std::string("Velmora·Corvin版"), "Velmora·Corvin版·提示", "题注格式：按模板修正", true},
        {std::string("Velmora·Corvin版"), "Velmora", BODY, false},
        {std::string("Velmora·Corvin版"), "Velmora·提示", "题注格式：按模板修正", false},
        {std::string(""), "Velmora", BODY, true},
    };
    for (const auto& c : cases) {
        test::TempDir tmp;
        auto pkg = docxutils::load(test::make_docx(tmp.file("in.docx"), commented("正文", 3),
                                                   {{COMMENTS_NAME, comments_part({{"3", c.author, c.text}})}}));
        docxutils::PartReplacements parts;
        const std::string label = c.reviewer.value_or("(none)") + " / " + c.author + " / " + c.text;
        EXPECT_EQ(_strip_our_comments(pkg, *pkg.root, parts, c.reviewer), c.removed ? 1 : 0) << label;
        // The comments part is replaced when something was removed and otherwise left out of the
        // replacements, so an untouched part is not rewritten.
        EXPECT_EQ(parts.contains(COMMENTS_NAME), c.removed) << label;
        EXPECT_EQ(refs_in(*para_at(*pkg.root, 0)).size(), c.removed ? 0u : 1u) << label;
        EXPECT_EQ(pkg.root->iter(w("commentRangeStart")).size(), c.removed ? 0u : 1u) << label;
    }
}

// Follows one set of replacements through three calls: stripping, an addition that adds nothing,
// and an addition that adds one comment. Each depends on the state the one before it left.
TEST(ReviewComments, IdsAfterTheInputsHighestAndStripEdges) {
    test::TempDir tmp;
    const std::string BODY = "正文格式：按模板统一字体/字号/缩进/行距";
    // A comment of ours without an id is neither removed nor are markers touched; a marker of
    // ours nested inside a hyperlink stays where the removal does not look.
    auto pkg = docxutils::load(test::make_docx(
        tmp.file("in.docx"),
        commented("甲", 6) + commented("乙", 7) + commented("丙", 2) +
            "<w:p><w:hyperlink w:anchor=\"x\"><w:commentRangeStart w:id=\"6\"/><w:r><w:t>丁</w:t></w:r></w:hyperlink></w:p>",
        {{COMMENTS_NAME, comments_part({{"2", "Student", "请核对"}, {"6", "Velmora", BODY},
                                        {"7", "Velmora·提示", "题注格式：按模板修正"}, {"", "Velmora", BODY}})}}));
    docxutils::PartReplacements parts;
    // Three of the four comments have our author and text, but the one without an id is not
    // counted, which leaves 6 and 7.
    EXPECT_EQ(_strip_our_comments(pkg, *pkg.root, parts, std::nullopt), 2);
    auto stripped = part(parts, COMMENTS_NAME);
    ASSERT_TRUE(stripped);
    ASSERT_EQ(comments_of(*stripped).size(), 2u);
    EXPECT_EQ(comments_of(*stripped)[0].id, "2");
    EXPECT_EQ(comments_of(*stripped)[1].id, "");
    EXPECT_TRUE(refs_in(*para_at(*pkg.root, 0)).empty());
    EXPECT_EQ(refs_in(*para_at(*pkg.root, 2)), (std::vector<std::string>{"2"}));
    EXPECT_EQ(pkg.root->iter(w("commentRangeStart")).size(), 2u);  // 丙's and the nested one

    // No record carries a paragraph: nothing added, the strip step's part stays as it was.
    const std::string before = *parts.text(COMMENTS_NAME);
    // Besides the zero count, the flag reports that no markers were placed. Neither the content
    // types nor the main part may then be replaced, which the checks below confirm.
    const AppliedComments none = _apply_comments(pkg, *pkg.root, {rec(kind::MARGIN, nullptr)}, parts, {});
    EXPECT_EQ(none.count, 0);
    EXPECT_FALSE(none.markers);
    EXPECT_EQ(*parts.text(COMMENTS_NAME), before);
    EXPECT_FALSE(parts.contains(CT_NAME));
    EXPECT_FALSE(parts.contains("word/document.xml"));

    // The part from the strip step is extended, not read afresh from the input: two comments
    // remained and this makes three. The highest input id was 7, which has been removed, and the
    // new comment still gets 8.
    EXPECT_EQ(_apply_comments(pkg, *pkg.root, {rec(kind::BODY, para_at(*pkg.root, 0))}, parts, {}).count, 1);
    auto after = comments_of(*part(parts, COMMENTS_NAME));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].id, "8");
}

TEST(ReviewComments, NoticesAlreadyAnchoredAreNotRepeated) {
    test::TempDir tmp;
    const std::string NOTE = "题注格式：按模板修正";
    // Paragraph 0 carries a student's comment with the notice's text; paragraph 1 carries none.
    auto pkg = docxutils::load(test::make_docx(tmp.file("in.docx"), commented("注：数据来自调查", 4) + P("资料来源：调研"),
                                               {{COMMENTS_NAME, comments_part({{"4", "Student", NOTE}})}}));
    // The author plays no role in this lookup: a student's comment with the same words counts as
    // the notice being there already.
    EXPECT_EQ(_existing_comment_texts(pkg, *para_at(*pkg.root, 0)), (std::set<std::string>{NOTE}));
    EXPECT_TRUE(_existing_comment_texts(pkg, *para_at(*pkg.root, 1)).empty());

    docxutils::PartReplacements parts;
    // The first record is a notice whose text is already at paragraph 0. The second yields the
    // same text but reports a change, so it is added as 5. The last two are equal notices on one
    // paragraph and both go in, as 6 and 7: the comparison is with comments the input held, not
    // with those added in the same call.
    std::vector<ChangeRecord> changes = {rec(kind::TABLE_NOTE, para_at(*pkg.root, 0)),  // skipped
                                         rec(kind::TABLE_CAPTION, para_at(*pkg.root, 0)),  // no notice: added
                                         rec(kind::FIGURE_NOTE, para_at(*pkg.root, 1)),
                                         rec(kind::FIGURE_NOTE, para_at(*pkg.root, 1))};
    EXPECT_EQ(_apply_comments(pkg, *pkg.root, changes, parts, {}).count, 3);
    std::vector<std::string> got;
    for (const Comment& c : comments_of(*part(parts, COMMENTS_NAME))) got.push_back(c.id + " " + c.author);
    EXPECT_EQ(got, (std::vector<std::string>{"4 Student", "5 Velmora", "6 Velmora·提示", "7 Velmora·提示"}));
    auto doc = written(parts);
    EXPECT_EQ(refs_in(*para_at(*doc, 0)), (std::vector<std::string>{"4", "5"}));
    EXPECT_EQ(refs_in(*para_at(*doc, 1)), (std::vector<std::string>{"6", "7"}));
}

TEST(ReviewComments, TwoRecordsOfOneParagraphInOrder) {
    test::TempDir tmp;
    // The paragraph gets properties on purpose: they must remain its first child, so the range
    // starts have to be inserted after them and not at the very front.
    auto pkg = docxutils::load(test::make_docx(tmp.file("in.docx"), P("第一章 绪论", "<w:pPr><w:jc w:val=\"center\"/></w:pPr>")));
    docxutils::PartReplacements parts;
    EXPECT_EQ(_apply_comments(pkg, *pkg.root, {rec(kind::HEADING, para_at(*pkg.root, 0)),
                                                    rec(kind::BODY, para_at(*pkg.root, 0))}, parts, {}).count, 2);
    auto doc = written(parts);
    xml::Element* p = para_at(*doc, 0);
    // Each child is reduced to its local name plus its id, if it has one, so a bare "r" is a run.
    // The runs after the range ends are those holding the references.
    std::vector<std::string> order;
    for (const auto& c : p->children())
        order.push_back(std::string(xml::split_name(c->tag).second) + c->get_or(w("id"), ""));
    // Both ranges cover the whole paragraph; the second opens before and closes after the first.
    EXPECT_EQ(order, (std::vector<std::string>{"pPr", "commentRangeStart1", "commentRangeStart0", "r", "commentRangeEnd0",
                                               "r", "commentRangeEnd1", "r"}));
    EXPECT_EQ(refs_in(*p), (std::vector<std::string>{"0", "1"}));

    // Child 3 is the text run, behind the properties and the two range starts. Taking it out turns
    // eight children into seven and leaves the markers where they are.
    xml::Element* r = p->child(3);
    _detach_elem(*doc, *r);
    EXPECT_EQ(p->size(), 7u);
    auto other = test::hfix::para("<w:r/>");
    // The element is looked for under the root passed in, so one that hangs in another tree stays
    // with its own parent.
    _detach_elem(*pkg.root, *other->child(0));  // not in this tree: nothing happens
    EXPECT_EQ(other->size(), 1u);
}

// A comments part that cannot be parsed is handled in two ways. Stripping and the lookup of
// existing texts carry on as if there were no comments, while adding throws, because a new comment
// has to be joined to a list that cannot be read.
TEST(ReviewComments, MalformedInputParts) {
    test::TempDir tmp;
    auto pkg = docxutils::load(test::make_docx(tmp.file("in.docx"), commented("正文", 1),
                                               {{COMMENTS_NAME, "<w:comments><broken"}}));
    docxutils::PartReplacements parts;
    EXPECT_EQ(_strip_our_comments(pkg, *pkg.root, parts, std::nullopt), 0);
    EXPECT_TRUE(_existing_comment_texts(pkg, *para_at(*pkg.root, 0)).empty());
    EXPECT_THROW(_apply_comments(pkg, *pkg.root, {rec(kind::BODY, para_at(*pkg.root, 0))}, parts, {}), Error);
}

}  // namespace
}  // namespace vlm::headings_fix
