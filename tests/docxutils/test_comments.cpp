/*
 * Checks how review comments get into a docx package: the comments part is found or created and
 * registered, ids continue after the highest one in the source, a paragraph is framed by range
 * markers and a reference run, and the comment text goes into a separate tree. The package tests
 * build a small docx in a temporary folder and keep changed parts in a replacement map until the
 * copy is written; the comments tree is handed back to the caller, who must serialize it into that
 * map after the last comment is added. The tree tests run two routes side by side, one inserting
 * elements into the tree and one keeping them aside until serialization, and demand equal text
 * from both. Marker order is compared through a helper that reduces a paragraph to a list of short
 * tokens.
 */
#include "tests/support/fixture.hpp"
#include "tests/support/office.hpp"
#include "vlm_app/core/docxutils/comments.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace vlm;
using namespace vlm::docxutils;
namespace t = vlm::test;

namespace {

// Attribute names are looked up as the namespace URI in braces plus the local name. The xml prefix
// is bound to this URI by the XML standard itself, so no declaration appears in the documents.
const std::string XML_SPACE = "{http://www.w3.org/XML/1998/namespace}space";
// Expected parts are compared byte for byte, so the quotes, the attribute order and the closing
// line break here all count.
const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string COMMENTS_OVERRIDE =
    "<Override PartName=\"/word/comments.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/>";

// The attribute order Id, Type, Target is part of the expectation, since the relationships part is
// compared as a whole string. The target has no folder because it is resolved from word/, where
// the document part lies.
std::string comments_rel(const std::string& id) {
    return "<Relationship Id=\"" + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
           "Target=\"comments.xml\"/>";
}

std::string comments_part(const std::string& inner) {
    return DECL + "<w:comments " + t::W_NS_DECL + ">" + inner + "</w:comments>";
}

// The id comes as a whole attribute with its leading space, or as an empty string for a comment
// without an id. The text is pasted in unescaped, so a case can also plant elements inside w:t.
std::string comment_xml(const std::string& id_attr, const std::string& text) {
    return "<w:comment" + id_attr + " w:author=\"学生\"><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:comment>";
}

// The fields have fixed width and run from year down to second, so comparing two stamps as strings
// orders them by time. The result has 20 characters, which fits the buffer with its terminator.
std::string utc_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Tag local name plus id, "pPr", "crs:1", "r", "cre:0", "ref:0", for the paragraph's children.
std::vector<std::string> shape(const xml::Element& p) {
    std::vector<std::string> out;
    for (const auto& c : p.children()) {
        // The namespace is dropped for the token, while the id is read from the main namespace; an
        // element without an id gives an empty one, as in "crs:".
        std::string local = std::string(xml::split_name(c->tag).second);
        std::string id = c->get_or(w("id"), "");
        if (local == "commentRangeStart")
            out.push_back("crs:" + id);
        else if (local == "commentRangeEnd")
            out.push_back("cre:" + id);
        else if (local == "r" && c->find(w("commentReference"))) {
            // A run with a commentReference is a reference run and gets its own token, so a plain
            // "r" in a result stands for a run without one. The style element is looked up through
            // the properties, either of which may be missing.
            const xml::Element* rpr = c->find(w("rPr"));
            const xml::Element* style = rpr ? rpr->find(w("rStyle")) : nullptr;
            // The run must hold exactly its properties and then the reference, and the properties
            // exactly one rStyle. With two children child(0) is not null, so when rpr is null the
            // comparison fails before rpr->size() is reached. A run of any other form becomes
            // "badref:", which no expected list contains, so the failure message shows where it
            // stands.
            bool ok = c->size() == 2 && c->child(0) == rpr && rpr->size() == 1 && style &&
                      style->get(w("val")) == "CommentReference";
            out.push_back(std::string(ok ? "ref:" : "badref:") + c->find(w("commentReference"))->get_or(w("id"), ""));
        } else {
            out.push_back(local);
        }
    }
    return out;
}

// Restores the time zone after a test that moves it away from UTC.
class ZoneGuard {
public:
    // The old value is copied into a string before setenv, because the pointer from getenv may not
    // survive a change of the variable. The zone belongs to the whole process, and tzset makes the
    // C library take up the new one.
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Runs on the early returns of a failed ASSERT or a skip too, so the zone does not leak into
    // later tests. A variable that was unset is removed again instead of being set to an empty
    // value, which would mean something else to the C library.
    ~ZoneGuard() {
        if (had_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string saved_;
    // Tells an unset variable from one set to the empty string, since saved_ is empty in both
    // cases.
    bool had_ = false;
};

}  // namespace

// The whole path from source to written copy: load, register the part, add two comments to one
// paragraph, write, and read the result back from the archive.
TEST(Comments, TwoCommentsOnOneParagraphOfAPackageWithoutComments) {
    t::TempDir dir;
    const std::string body =
        "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>第一章 绪论</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>正文</w:t></w:r></w:p>";
    // The first paragraph carries properties and the second none. Comments go to the first one, so
    // the second shows that its neighbours stay untouched.
    std::string src = t::make_docx(dir.file("in.docx"), body);
    std::string dst = dir.file("out.docx");
    const std::string first = "标题样式：（无样式） → 标题 1，套样式后可生成目录";
    const std::string second = "正文格式：按模板统一字体/字号/缩进/行距";

    // Local time far from UTC, so a date written in local time shows.
    ZoneGuard zone("Asia/Shanghai");
    auto pkg = load(src);
    PartReplacements map;
    // Fills the map with the two registration parts and returns an empty tree, because the source
    // has no comments part. The tree itself is not in the map yet.
    auto croot = ensure_comments_part(*pkg.zip, map);
    // Without comments the highest id counts as -1, so numbering starts at 0.
    long long next = max_comment_id(*pkg.zip) + 1;
    EXPECT_EQ(next, 0);
    xml::Element* para = pkg.root->find(w("body"))->find(w("p"));
    // Taken just before and just after the two calls, the stamps enclose the dates that the calls
    // write.
    std::string before = utc_stamp();
    // This call leaves author and initials to their defaults, the next one passes its own; the
    // table of wanted values further down covers both.
    add_comment_marker(*para, next++, first, *croot, {});
    add_comment_marker(*para, next++, second, *croot, {}, "审阅老师", "SY");
    std::string after = utc_stamp();
    // Has to come after both calls, as the map holds text and would not see comments added to the
    // tree later. The same goes for the document tree, which now holds the markers.
    map.set("word/comments.xml", to_doc_xml(*croot));
    map.set("word/document.xml", to_doc_xml(*pkg.root));
    write_docx_files(src, dst, map);
    pkg.zip->close();

    zip::Archive out(dst);
    zip::Archive in(src);
    // The two registration parts replace entries the source already has, so the comments part is
    // the single entry more, and it is written last.
    ASSERT_EQ(out.entries().size(), in.entries().size() + 1);
    EXPECT_EQ(out.entries().back().name, "word/comments.xml");

    // Comparing whole parts also shows that the existing entries were neither reordered nor
    // reformatted.
    EXPECT_EQ(*out.read("[Content_Types].xml"), t::content_types_xml({COMMENTS_OVERRIDE}));
    // The source's relationships are empty here, so the first free id is rId1.
    EXPECT_EQ(*out.read("word/_rels/document.xml.rels"), t::document_rels_xml(comments_rel("rId1")));

    auto doc = xml::parse(*out.read("word/document.xml"));
    const xml::Element* p0 = doc->find(w("body"))->child(0);
    // The second comment starts right after the properties, before the earlier start marker, and
    // ends at the paragraph's end, after the earlier reference. Its range therefore encloses the
    // first one: 1 opens, 0 opens, the text, 0 closes, 1 closes.
    EXPECT_EQ(shape(*p0), (std::vector<std::string>{"pPr", "crs:1", "crs:0", "r", "cre:0", "ref:0", "cre:1", "ref:1"}));
    EXPECT_EQ(p0->child(3)->itertext(), "第一章 绪论");
    EXPECT_EQ(shape(*doc->find(w("body"))->child(1)), (std::vector<std::string>{"r"}));

    std::string ctext = *out.read("word/comments.xml");
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // the prefix.
    EXPECT_EQ(ctext.rfind(DECL + "<w:comments xmlns:w=\"" + W + "\">", 0), 0u) << ctext;
    auto comments = xml::parse(ctext);
    ASSERT_EQ(comments->size(), 2u);
    struct Want {
        std::string id, author, initials, text;
    };
    std::vector<Want> want{{"0", "Velmora", "VMRA", first}, {"1", "审阅老师", "SY", second}};
    static const re::Regex date_form("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$");
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const xml::Element* c = comments->child(i);
        // The attributes are checked by position, which pins their order as well: id, author,
        // date, initials.
        ASSERT_EQ(c->attrib.size(), 4u);
        EXPECT_EQ(c->attrib[0], std::make_pair(w("id"), want[i].id));
        EXPECT_EQ(c->attrib[1], std::make_pair(w("author"), want[i].author));
        EXPECT_EQ(c->attrib[2].first, w("date"));
        EXPECT_EQ(c->attrib[3], std::make_pair(w("initials"), want[i].initials));
        const std::string& date = c->attrib[2].second;
        EXPECT_TRUE(date_form.fullmatch(date)) << date;
        // Plain string comparison works on these stamps. A date in local time would carry
        // Shanghai's clock, eight hours ahead, and fall after the upper bound.
        EXPECT_LE(before, date);
        EXPECT_LE(date, after);
        ASSERT_EQ(c->size(), 1u);
        const xml::Element* cp = c->child(0);
        // One paragraph, one run, one text element; the sizes are asserted first so that the child
        // lookups below cannot run past the end.
        ASSERT_EQ(cp->size(), 1u);
        ASSERT_EQ(cp->child(0)->size(), 1u);
        const xml::Element* tnode = cp->child(0)->child(0);
        EXPECT_EQ(tnode->tag, w("t"));
        EXPECT_EQ(tnode->text, want[i].text);
        EXPECT_EQ(tnode->get(XML_SPACE), "preserve");
    }

    // Leaves the test here and reports it as skipped; the checks above have already run by then,
    // so they count on machines without an office program too.
    if (std::getenv("VLM_SKIP_OFFICE") || !t::have_office()) GTEST_SKIP() << "office conversion not available";
    t::TempDir conv;
    auto odt = t::convert_with_office(dst, "odt", conv.path());
    ASSERT_TRUE(odt) << "LibreOffice could not convert the written copy";
    zip::Archive od(*odt);
    std::string content = *od.read("content.xml");
    auto odt_root = xml::parse(content);
    auto annotations = odt_root->descendants("{urn:oasis:names:tc:opendocument:xmlns:office:1.0}annotation");
    // The office program reads the copy on its own, so two annotations show that part,
    // registration and markers fit together for another reader and not just for this code's
    // parser.
    ASSERT_EQ(annotations.size(), 2u) << content;
    // The later comment's range encloses the earlier one's, so it comes first in the text.
    const std::string dc = "{http://purl.org/dc/elements/1.1/}creator";
    EXPECT_NE(annotations[0]->itertext().find(second), std::string::npos) << annotations[0]->itertext();
    EXPECT_EQ(annotations[0]->find(dc)->itertext(), "审阅老师");
    EXPECT_NE(annotations[1]->itertext().find(first), std::string::npos) << annotations[1]->itertext();
    EXPECT_EQ(annotations[1]->find(dc)->itertext(), "Velmora");
}

// The highest id is read from the source archive, and new ids continue from it. An id counts when
// it reads as a whole number that fits; others are passed over without an error.
TEST(Comments, NewIdsFollowTheHighestWholeNumberIdOfTheSource) {
    struct Case {
        const char* name;
        std::string comments;  // inner xml of w:comments; "-" for no comments part
        // -1 stands for no usable id, which makes the next id 0.
        long long max;
    };
    // In the mixed list 3, 12 and the padded 7 are read, "x" and the missing id are skipped, and
    // 12 wins. Among the signed ones -20 and +5 lose to the wide digit, read as 8. Of the huge ids
    // the first does not fit a long long and the second is its largest value, to which 1 could not
    // be added; both are passed over and 4 remains.
    std::vector<Case> cases{
        {"no comments part", "-", -1},
        {"empty comments part", "", -1},
        {"mixed ids",
         comment_xml(" w:id=\"3\"", "a") + comment_xml(" w:id=\"x\"", "b") + comment_xml(" w:id=\"12\"", "c") +
             comment_xml(" w:id=\" 7 \"", "d") + comment_xml("", "e"),
         12},
        {"signs and wide digits",
         comment_xml(" w:id=\"-20\"", "a") + comment_xml(" w:id=\"+5\"", "b") + comment_xml(" w:id=\"\xef\xbc\x98\"", "c"),
         8},
        {"nothing readable", comment_xml(" w:id=\"1.5\"", "a") + comment_xml(" w:id=\"\"", "b"), -1},
        {"ids beyond any count", comment_xml(" w:id=\"99999999999999999999\"", "a") +
                                     comment_xml(" w:id=\"9223372036854775807\"", "b") + comment_xml(" w:id=\"4\"", "c"),
         4},
        // Only direct comment children count.
        {"nested id", comment_xml(" w:id=\"2\"", "<w:comment w:id=\"50\"/>"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t::TempDir dir;
        t::Parts extra;
        // "-" leaves the part out of the package, while an empty string still writes a part, one
        // whose root has no children.
        if (c.comments != "-") extra.emplace_back("word/comments.xml", comments_part(c.comments));
        std::string src = t::make_docx(dir.file("in.docx"), "<w:p/>", extra);
        zip::Archive z(src);
        EXPECT_EQ(max_comment_id(z), c.max);
    }
}

// Each case compares both registration parts in full, so an entry added twice, or one lost, shows
// at once.
TEST(Comments, RegistrationIsAddedOnlyWhereMissing) {
    struct Case {
        const char* name;
        // No value leaves the part out of the package, whereas an empty string writes the part
        // without an extra override.
        std::optional<std::string> ct_extra;    // overrides beyond the document's; none = no content-types part
        std::optional<std::string> rels_inner;  // none = no document relationships part
        std::string ct_want;                    // whole expected "[Content_Types].xml"
        std::string rels_want;                  // whole expected "word/_rels/document.xml.rels"
    };
    const std::string styles_rel =
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>";
    const std::string lower_case_override =
        "<Override PartName=\"/Word/Comments.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/>";
    // rId3 is the lowest free number although rId4 is taken and one relationship has no id. The
    // new entry still goes at the end and does not fill the gap by position.
    const std::string gaps = "<Relationship Id=\"rId1\" Type=\"urn:a\" Target=\"a\"/>"
                             "<Relationship Id=\"rId2\" Type=\"urn:b\" Target=\"b\"/>"
                             "<Relationship Type=\"urn:c\" Target=\"c\"/>"
                             "<Relationship Id=\"rId4\" Type=\"urn:d\" Target=\"d\"/>";
    // A relationship is recognised as the comments one without needing an id, so this part must
    // come back unchanged.
    const std::string without_id =
        "<Relationship Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
        "Target=\"comments.xml\"/>";
    std::vector<Case> cases{
        {"already registered", COMMENTS_OVERRIDE, styles_rel + comments_rel("rId7"),
         t::content_types_xml({COMMENTS_OVERRIDE}), t::document_rels_xml(styles_rel + comments_rel("rId7"))},
        {"first free id", "", gaps, t::content_types_xml({COMMENTS_OVERRIDE}),
         t::document_rels_xml(gaps + comments_rel("rId3"))},
        {"relationship without id", "", without_id, t::content_types_xml({COMMENTS_OVERRIDE}),
         t::document_rels_xml(without_id)},
        {"override differs in letter case", lower_case_override, "",
         t::content_types_xml({lower_case_override, COMMENTS_OVERRIDE}), t::document_rels_xml(comments_rel("rId1"))},
        {"parts missing", std::nullopt, std::nullopt,
         DECL + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">" + COMMENTS_OVERRIDE +
             "</Types>",
         DECL + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
             comments_rel("rId1") + "</Relationships>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t::TempDir dir;
        t::Parts parts;
        // The package is put together part by part here, because the cases need one with no
        // content types or relationships at all.
        if (c.ct_extra) parts.emplace_back("[Content_Types].xml", t::content_types_xml({*c.ct_extra}));
        parts.emplace_back("word/document.xml", t::document_xml("<w:p/>"));
        if (c.rels_inner) parts.emplace_back("word/_rels/document.xml.rels", t::document_rels_xml(*c.rels_inner));
        std::string src = t::write_package(dir.file("in.docx"), parts);
        zip::Archive z(src);
        PartReplacements map;
        // An entry from an earlier pass must stay in front, with the two registration parts
        // following in a fixed order.
        map.set("word/styles.xml", "<earlier/>");
        auto root = ensure_comments_part(z, map);
        EXPECT_EQ(root->tag, w("comments"));
        EXPECT_EQ(root->size(), 0u);
        // Both parts land in the map even when nothing had to be added, as in the case that is
        // already registered; their text then equals the source's.
        ASSERT_EQ(map.size(), 3u);
        EXPECT_EQ(map.items()[0].name, "word/styles.xml");
        EXPECT_EQ(map.items()[1].name, "[Content_Types].xml");
        EXPECT_EQ(map.items()[2].name, "word/_rels/document.xml.rels");
        EXPECT_EQ(map.items()[1].bytes, c.ct_want);
        EXPECT_EQ(map.items()[2].bytes, c.rels_want);
        // Registering does not store the comments tree. A caller that forgets to set it would
        // write a package that names a part it lacks.
        EXPECT_FALSE(map.contains("word/comments.xml"));
    }
}

// When several passes share one map, a later pass must build on the comments tree an earlier one
// left there and not on the source's.
TEST(Comments, CommentsTreeComesFromTheMapWhenItParses) {
    t::TempDir dir;
    std::string src =
        t::make_docx(dir.file("in.docx"), "<w:p/>",
                     {{"word/comments.xml", comments_part(comment_xml(" w:id=\"4\"", "模板") +
                                                          comment_xml(" w:id=\"9\"", "旧批注"))}});
    zip::Archive z(src);
    struct Case {
        const char* name;
        std::string held;
        std::vector<std::string> ids;
    };
    // The source holds ids 4 and 9. A held part with just 4 gives 4, so the removed comment does
    // not return; held text that cannot be parsed falls back to the source and gives 4 and 9.
    std::vector<Case> cases{
        {"earlier pass removed a comment", comments_part(comment_xml(" w:id=\"4\"", "模板")), {"4"}},
        {"held text is not xml", "<w:comments", {"4", "9"}},
        {"held text is empty", "", {"4", "9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PartReplacements map;
        map.set("word/comments.xml", c.held);
        auto root = ensure_comments_part(z, map);
        std::vector<std::string> ids;
        for (const auto& cm : root->children()) ids.push_back(cm->get_or(w("id"), ""));
        EXPECT_EQ(ids, c.ids);
        // Ids still follow the source, so a removed comment's id is not given out again.
        EXPECT_EQ(max_comment_id(z), 9);
        // The held text is left as it was, even when it does not parse and the source was used in
        // its place.
        EXPECT_EQ(*map.get("word/comments.xml"), c.held);
        EXPECT_EQ(map.items()[0].name, "word/comments.xml");
    }
}

// Unlike broken text in the map, a broken part in the source has nothing to fall back on, so the
// error is thrown to the caller.
TEST(Comments, MalformedSourcePartsReachTheCaller) {
    t::TempDir dir;
    {
        std::string src = t::make_docx(dir.file("c.docx"), "<w:p/>", {{"word/comments.xml", "<w:comments"}});
        zip::Archive z(src);
        PartReplacements map;
        EXPECT_THROW(ensure_comments_part(z, map), Error);
        // The comments part is read before anything is stored, so this failure leaves the map
        // empty.
        EXPECT_TRUE(map.empty());
        EXPECT_THROW(max_comment_id(z), Error);
    }
    {
        std::string src =
            t::make_docx(dir.file("r.docx"), "<w:p/>", {{"word/_rels/document.xml.rels", "<Relationships"}});
        zip::Archive z(src);
        PartReplacements map;
        EXPECT_THROW(ensure_comments_part(z, map), Error);
        // The content types are stored before the relationships are read. A caller that catches
        // this error therefore holds a map with one of the two changes in it.
        ASSERT_EQ(map.size(), 1u);
        EXPECT_EQ(map.items()[0].name, "[Content_Types].xml");
    }
}

// The start marker goes behind the first w:pPr, or to the very front when there is none; the end
// marker and the reference run go after the last child.
TEST(Comments, MarkersFrameThePreviousContent) {
    struct Case {
        const char* name;
        std::string para;  // paragraph children
        std::vector<std::string> want;
    };
    // With a run before two w:pPr the start follows the first of them, wherever it stands, giving
    // r, pPr, crs:5, pPr. A comment already in the source ends up inside the new range: crs:5
    // comes before crs:1, and cre:1 before cre:5.
    std::vector<Case> cases{
        {"no paragraph properties", "<w:r><w:t>a</w:t></w:r><w:r><w:t>b</w:t></w:r>",
         {"crs:5", "r", "r", "cre:5", "ref:5"}},
        {"only paragraph properties", "<w:pPr/>", {"pPr", "crs:5", "cre:5", "ref:5"}},
        {"empty paragraph", "", {"crs:5", "cre:5", "ref:5"}},
        {"properties after a run", "<w:r/><w:pPr/><w:pPr/>", {"r", "pPr", "crs:5", "pPr", "cre:5", "ref:5"}},
        {"earlier comment of the source", "<w:pPr/><w:commentRangeStart w:id=\"1\"/><w:r/><w:commentRangeEnd w:id=\"1\"/>",
         {"pPr", "crs:5", "crs:1", "r", "cre:1", "cre:5", "ref:5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = xml::parse("<w:p " + std::string(t::W_NS_DECL) + ">" + c.para + "</w:p>");
        // A second parse of the same text, because the first tree is changed by its marker while
        // this one has to stay as it is.
        auto kept = xml::parse("<w:p " + std::string(t::W_NS_DECL) + ">" + c.para + "</w:p>");
        xml::Element comments(w("comments"));
        add_comment_marker(*p, 5, "x", comments, {});
        EXPECT_EQ(shape(*p), c.want);
        // Markers kept aside are written where the tree would hold them.
        CommentMarkers markers(COMMENT_REFERENCE_STYLE);
        // Records the id for this element; the serializer looks it up when it reaches the
        // paragraph.
        markers.mark(*kept, 5);
        EXPECT_EQ(xml::serialize(*kept, {{}, &markers}), xml::serialize(*p));
    }
}

TEST(Comments, MarkersKeptAsideAreWrittenAsTheTreeWouldHoldThem) {
    // The main namespace under a prefix of its own; paragraphs marked twice, empty, nested in a
    // text box inside a marked one, left alone, and marked out of document order.
    const std::string doc =
        "<x:document xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><x:body>"
        "<x:p><x:pPr><x:jc x:val=\"center\"/></x:pPr><x:r><x:t>甲</x:t></x:r></x:p>\n"
        "<x:p><x:r><x:t>乙</x:t></x:r></x:p><x:p/>"
        "<x:p><x:r><x:pict><x:txbxContent><x:p><x:r><x:t>丁</x:t></x:r></x:p></x:txbxContent></x:pict></x:r>"
        "<x:r><x:t>丙</x:t></x:r></x:p></x:body></x:document>";
    auto in_tree = xml::parse(doc), aside = xml::parse(doc);
    // Pairs of paragraph index and comment id, the index counting in document order with nested
    // paragraphs included. 0 is the first paragraph, 1 the one left alone, 2 the empty one, 3 the
    // one with the text box, and 4 the one inside that box. The inner one is marked before its
    // outer one, and paragraph 0 gets ids 2 and 4 with another mark between them.
    const std::vector<std::pair<std::size_t, long long>> marks{{4, 1}, {0, 2}, {3, 3}, {0, 4}, {2, 5}};
    CommentMarkers markers(COMMENT_REFERENCE_STYLE);
    xml::Element comments(w("comments"));
    for (const auto& [para, id] : marks) {
        // The tree is walked anew for each mark. The indices stay valid because markers add no w:p
        // to the document; the comment's own paragraph goes into the separate tree.
        add_comment_marker(*in_tree->iter(w("p")).at(para), id, "x", comments, {});
        markers.mark(*aside->iter(w("p")).at(para), id);
    }
    EXPECT_TRUE(markers.marks(*aside->iter(w("p")).at(4)));
    EXPECT_FALSE(markers.marks(*aside->iter(w("p")).at(1)));
    const std::string want = xml::serialize(*in_tree);
    EXPECT_EQ(xml::serialize(*aside, {{}, &markers}), want);
    std::string pieces;
    // The serializer hands its output over in pieces, and where it cuts them is free as long as
    // they join to the same text.
    xml::serialize_to(*aside, [&](std::string_view s) { pieces += s; }, {}, {{}, &markers});
    EXPECT_EQ(pieces, want);
    // Writing them leaves the tree as it was.
    EXPECT_EQ(xml::serialize(*aside), xml::serialize(*xml::parse(doc)));
}

// The line break stays a character in the text and is not turned into a second paragraph, run or
// break element.
TEST(Comments, CommentTextIsKeptWholeInOneTextElement) {
    auto p = xml::parse("<w:p " + std::string(t::W_NS_DECL) + "><w:r><w:t>段落</w:t></w:r></w:p>");
    auto comments = std::make_unique<xml::Element>(w("comments"));
    const std::string text = "  第一行\n第二行 <&> \"引号\"  ";
    add_comment_marker(*p, 0, text, *comments, {});
    // The text survives writing and reading back, white space and line break included.
    auto back = xml::parse(to_doc_xml(*comments));
    auto ts = back->descendants(w("t"));
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_EQ(ts[0]->text, text);
    EXPECT_EQ(back->descendants(w("p")).size(), 1u);
    EXPECT_EQ(back->descendants(w("r")).size(), 1u);
    // With an empty CommentStyles there is no style to name, so the comment carries neither run
    // nor paragraph properties.
    EXPECT_EQ(back->descendants(w("rPr")).size(), 0u);
    EXPECT_EQ(back->descendants(w("pPr")).size(), 0u);
}

// AddedComments takes comments one by one and writes the finished part in pieces. The reference
// result adds the same comments to a parsed tree and serializes that.
TEST(Comments, AddedCommentsAreWrittenAsTheTreeWouldHoldThem) {
    const std::string W_URI = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    struct Case {
        const char* name;
        std::string part;  // the part the comments go into; empty for a new one
        std::vector<std::string> texts;
        CommentStyles styles;
    };
    // The cases cover a new part, a part with a foreign prefix and white space between its
    // elements, a part that gets nothing, and one with styles of its own. Empty comment texts and
    // characters that need escaping are mixed in.
    const std::vector<Case> cases{
        {"new part", "", {"正文格式：按模板统一字体/字号/缩进/行距", "  a <&> \"q\" 'x'  ", ""}, {}},
        {"the part's own comments under another prefix, with white space",
         DECL + "<x:comments xmlns:x=\"" + W_URI + "\">\n  <x:comment x:id=\"3\" x:author=\"学生\"><x:p><x:r>"
                "<x:t>\xee\x80\x80" "5 请核对</x:t></x:r></x:p></x:comment>\n</x:comments>",
         {"题注格式：按模板修正", "b"},
         {}},
        {"nothing added to an empty part", DECL + "<w:comments " + t::W_NS_DECL + "/>", {}, {}},
        {"in the thesis's own styles", "", {"题注格式：按模板修正", ""}, {"a9", "aa"}},
    };
    // The time of the run is the only difference allowed.
    static const re::Regex date(R"( \w+:date="[^"]*")");
    // Drops the whole date attribute under any prefix, since the two routes may write their dates
    // in different seconds.
    auto masked = [&](const std::string& s) { return date.sub(s, [](const re::Match&) { return std::string(" date"); }); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = c.part.empty() ? std::make_unique<xml::Element>(w("comments")) : xml::parse(c.part);
        auto p1 = xml::parse("<w:p " + std::string(t::W_NS_DECL) + "><w:pPr/></w:p>");
        auto p2 = xml::parse("<w:p " + std::string(t::W_NS_DECL) + "><w:pPr/></w:p>");
        // Takes over a tree of its own, parsed separately, so that neither route can see the
        // other's additions.
        AddedComments added(c.part.empty() ? std::make_unique<xml::Element>(w("comments")) : xml::parse(c.part),
                            c.styles);
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            // The tree route is given the styles with each call, the other one got them at
            // construction; the remaining arguments must match for the texts to be equal.
            add_comment_marker(*p1, 10 + static_cast<long long>(i), c.texts[i], *tree, c.styles, "Velmora·提示", "Ve");
            add_comment_marker(*p2, 10 + static_cast<long long>(i), c.texts[i], added, "Velmora·提示", "Ve");
        }
        std::string written;
        added.write([&](std::string_view piece) { written += piece; });
        EXPECT_EQ(masked(written), masked(to_doc_xml(*tree)));
        // The markers for the second paragraph live in the AddedComments object, so that paragraph
        // shows them when they are passed to the serializer.
        EXPECT_EQ(xml::serialize(*p2, {{}, &added.markers()}), xml::serialize(*p1));
        // Counts the comments added here, not those the part had before: the second case has one
        // of its own and still gives 2.
        EXPECT_EQ(added.size(), c.texts.size());
    }
}

// The thesis's own comment styles are found by type and name, whatever their ids; the comments
// written then name them.
TEST(Comments, CommentsTakeTheThesissOwnStylesByName) {
    // The type comes as a whole attribute so that a case can leave it out.
    auto style = [](const std::string& type_attr, const std::string& id, const std::string& name) {
        return "<w:style" + type_attr + " w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/></w:style>";
    };
    const std::string CHAR = " w:type=\"character\"", PARA = " w:type=\"paragraph\"";
    struct Case {
        const char* name;
        std::string styles;
        std::string reference;
        // No value means the document has no comment text style, and the comment's paragraph is
        // then written without properties.
        std::optional<std::string> text;
    };
    // Names match regardless of letter case and surrounding spaces, and a style without a type
    // counts as a paragraph style, so x2 is found. The first match wins, giving r1 and t1. A name
    // under the wrong type or a style without a usable id is ignored, and the reference then falls
    // back to the usual id.
    const std::vector<Case> cases{
        {"none of them", style(PARA, "a", "Normal"), "CommentReference", std::nullopt},
        {"Word in Chinese", style(CHAR, "a9", "annotation reference") + style(PARA, "aa", "annotation text"), "a9", "aa"},
        {"names written otherwise", style(CHAR, "x1", " Annotation Reference") + style("", "x2", "ANNOTATION TEXT"), "x1",
         "x2"},
        {"the first of two alike", style(CHAR, "r1", "annotation reference") + style(CHAR, "r2", "annotation reference") +
             style(PARA, "t1", "annotation text") + style(PARA, "t2", "annotation text"),
         "r1", "t1"},
        {"each name under the other type", style(PARA, "a9", "annotation reference") + style(CHAR, "aa", "annotation text"),
         "CommentReference", std::nullopt},
        {"under Word's own ids", style(CHAR, "CommentReference", "annotation reference") + style(PARA, "CommentText", "annotation text"),
         "CommentReference", "CommentText"},
        {"without an id", "<w:style w:type=\"character\"><w:name w:val=\"annotation reference\"/></w:style>" +
             style(PARA, "", "annotation text"),
         "CommentReference", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto part = xml::parse(std::string("<w:styles ") + t::W_NS_DECL + ">" + c.styles + "</w:styles>");
        const CommentStyles got = comment_styles(style_map(*part));
        EXPECT_EQ(got.reference, c.reference);
        EXPECT_EQ(got.text, c.text);

        auto p = xml::parse("<w:p " + std::string(t::W_NS_DECL) + "><w:r><w:t>段落</w:t></w:r></w:p>");
        xml::Element comments(w("comments"));
        add_comment_marker(*p, 0, "批注", comments, got);
        const auto refs = p->descendants(w("commentReference"));
        ASSERT_EQ(refs.size(), 1u);
        // Goes from the reference up to its run, as the style is named in that run's properties
        // and not on the reference itself.
        const xml::Element* rstyle = refs[0]->parent()->find(w("rPr"))->find(w("rStyle"));
        ASSERT_TRUE(rstyle);
        EXPECT_EQ(rstyle->get(w("val")), c.reference);
        const xml::Element* para = comments.find(w("comment"))->find(w("p"));
        const xml::Element* ppr = para->find(w("pPr"));
        // Paragraph properties have to be there exactly when a text style was found; an empty
        // w:pPr would fail here.
        EXPECT_EQ(ppr != nullptr, c.text.has_value());
        if (ppr) {
            ASSERT_EQ(ppr->size(), 1u);
            EXPECT_EQ(ppr->find(w("pStyle"))->get(w("val")), c.text);
        }
    }
}
