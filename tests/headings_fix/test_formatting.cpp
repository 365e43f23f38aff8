// Writers: run properties, paragraph style and paragraph formatting, and the modify switch.
#include "tests/headings_fix/helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using test::hfix::inner;
using test::hfix::J;
using test::hfix::ModifyGuard;
using test::hfix::para;

// Checks the exact XML that the run and paragraph writers leave behind. The tests share one path:
// a paragraph is built from literal markup, a writer is called with a JSON format spec, and the
// paragraph's inner markup is compared as a string, so child order, attribute order and spaces all
// count. The writers change the paragraph in place. _format_runs, _set_style and _set_para_format
// obey a modify switch, which the tests set through ModifyGuard before calling them; _set_run_rpr
// works whatever the switch says.
const std::string TNR = "w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"";
// Holds a run style, italics and a colour, none of which the specs below can ask for. If one of
// them turns up in a rewritten run, the writer has merged with the old properties instead of
// replacing them.
const std::string OLD_RPR = "<w:rPr><w:rStyle w:val=\"a9\"/><w:rFonts w:eastAsia=\"楷体\"/><w:i/><w:color w:val=\"FF0000\"/>"
                            "<w:sz w:val=\"18\"/></w:rPr>";

// The writer replaces the run's properties as a whole or leaves the run alone; there is no partial
// update. Once a spec asks for something, the Latin font slots are written too, with Times New
// Roman unless the spec names a usable Latin font.
TEST(RunFormatting, RewritesTheWholeRunProperties) {
    struct Case {
        const char* spec;
        std::string rpr;  // expected new w:rPr, or "" for the run unchanged
    };
    // What triggers a rewrite differs from what gets written. The sizes "小四" and -2 trigger one
    // but produce no size, while 0 and an empty font name trigger nothing. A false bold is not
    // enough alone, yet beside a size of 24 the run is rewritten without w:b. The size 21.5 is cut
    // to 21, and an East Asian name given as en_font falls back to Times New Roman. The keys
    // "size" and "align" mean nothing to this writer.
    const std::vector<Case> cases = {
        {R"({"zh_font": "黑体", "bold": true, "sz": 32})",
         "<w:rPr><w:rFonts w:eastAsia=\"黑体\" " + TNR + "/><w:b/><w:sz w:val=\"32\"/><w:szCs w:val=\"32\"/></w:rPr>"},
        {R"({"bold": true})", "<w:rPr><w:rFonts " + TNR + "/><w:b/></w:rPr>"},
        {R"({"bold": false, "sz": 24})", "<w:rPr><w:rFonts " + TNR + "/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr>"},
        {R"({"sz": "21"})", "<w:rPr><w:rFonts " + TNR + "/><w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/></w:rPr>"},
        {R"({"sz": 21.5})", "<w:rPr><w:rFonts " + TNR + "/><w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/></w:rPr>"},
        {R"({"sz": "小四"})", "<w:rPr><w:rFonts " + TNR + "/></w:rPr>"},
        {R"({"sz": -2})", "<w:rPr><w:rFonts " + TNR + "/></w:rPr>"},
        {R"({"en_font": "Arial", "zh_font": "宋体"})",
         "<w:rPr><w:rFonts w:eastAsia=\"宋体\" w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/></w:rPr>"},
        {R"({"en_font": "黑体"})", "<w:rPr><w:rFonts " + TNR + "/></w:rPr>"},
        {R"({"bold": false})", ""},
        {R"({"sz": 0, "zh_font": "", "size": "小四", "align": "center"})", ""},
        {R"({})", ""},
    };
    // A fresh paragraph is built for every case because the writer edits the run in place. An
    // empty rpr in the table stands for the input markup itself, so an unchanged run must match
    // down to its old properties.
    for (const auto& c : cases) {
        const std::string before = "<w:r>" + OLD_RPR + "<w:t>文字</w:t></w:r>";
        auto p = para(before);
        _set_run_rpr(*p->child(0), J(c.spec));
        std::string want = c.rpr.empty() ? before : "<w:r>" + c.rpr + "<w:t>文字</w:t></w:r>";
        EXPECT_EQ(inner(*p), want) << c.spec;
    }
    // A run holding a picture stays as it is, text or not.
    const std::string pic = "<w:r>" + OLD_RPR + "<w:t>图</w:t><w:drawing/></w:r>";
    auto p = para(pic);
    // The spec would rewrite an ordinary run; it is the w:drawing child that holds the writer
    // back, even though the run has text as well.
    _set_run_rpr(*p->child(0), J(R"({"zh_font": "黑体", "sz": 32})"));
    EXPECT_EQ(inner(*p), pic);
    // Run properties missing altogether are created in front of the content.
    auto bare = para("<w:r><w:t>x</w:t></w:r>");
    // Word expects w:rPr as the first child of a run, so properties that are newly made must go
    // before the existing w:t and not after it.
    _set_run_rpr(*bare->child(0), J(R"({"bold": true})"));
    EXPECT_EQ(inner(*bare), "<w:r><w:rPr><w:rFonts " + TNR + "/><w:b/></w:rPr><w:t>x</w:t></w:r>");
    // A spec that is valid JSON but not an object is an error for the caller, unlike an empty
    // object, which is accepted and changes nothing.
    EXPECT_THROW(_set_run_rpr(*bare->child(0), J("[1]")), Error);
}

// Whatever the old properties look like, the result depends on the spec plus two things carried
// over: the raised or lowered position and the vertical alignment. Each case is a run's content
// before and after, and covers old markup that a writer reusing the existing elements could leave
// traces of.
TEST(RunFormatting, OldPropertiesOfAnyShapeGiveTheSameRun) {
    // The old properties are written over where they stand: what was there must not show through.
    struct Case {
        std::string run;   // the run's content before
        std::string want;  // and after
    };
    const std::string spec = R"({"zh_font": "黑体", "sz": 24})";
    // The result when nothing is carried over. The cases with a w:position or w:vertAlign spell
    // out their result instead, because the position belongs between the fonts and the size, and
    // the vertical alignment after the size.
    const std::string rpr = "<w:rFonts w:eastAsia=\"黑体\" " + TNR + "/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>";
    // In the first case the line break and space before w:rPr stay, since they belong to the run,
    // while the spaces inside and after the old properties go. In the third case two positions are
    // present, 2 and 4, and the first one is kept.
    const std::vector<Case> cases = {
        // Laid out on lines: the spaces inside and after the old properties go with them.
        {"\n <w:rPr>\n  <w:rFonts w:hint=\"eastAsia\"/>\n  <w:sz w:val=\"18\">\n  </w:sz>\n </w:rPr>\n <w:t>x</w:t>",
         "\n <w:rPr>" + rpr + "</w:rPr><w:t>x</w:t>"},
        // Attributes of the same count in another order, and other children in the slots.
        {"<w:rPr><w:rFonts w:cs=\"A\" w:hAnsi=\"A\" w:ascii=\"A\" w:eastAsia=\"B\"/><w:i/><w:szCs w:val=\"9\"/>"
         "<w:sz w:val=\"9\"/><w:color w:val=\"FF0000\"/></w:rPr><w:t>x</w:t>",
         "<w:rPr>" + rpr + "</w:rPr><w:t>x</w:t>"},
        // Raised text before the fonts, lowered text first, a second position (invalid) dropped.
        {"<w:rPr><w:vertAlign w:val=\"subscript\"/><w:position w:val=\"2\"/><w:rFonts/><w:position w:val=\"4\"/>"
         "</w:rPr><w:t>x</w:t>",
         "<w:rPr><w:rFonts w:eastAsia=\"黑体\" " + TNR + "/><w:position w:val=\"2\"/><w:sz w:val=\"24\"/>"
         "<w:szCs w:val=\"24\"/><w:vertAlign w:val=\"subscript\"/></w:rPr><w:t>x</w:t>"},
        // A second w:rPr (invalid) goes; so does one standing after the text, which yields its
        // raised position to the new properties in front.
        {"<w:rPr><w:b/></w:rPr><w:rPr><w:i/></w:rPr><w:t>x</w:t>", "<w:rPr>" + rpr + "</w:rPr><w:t>x</w:t>"},
        {"<w:t>x</w:t><w:rPr><w:position w:val=\"3\"/></w:rPr>",
         "<w:rPr><w:rFonts w:eastAsia=\"黑体\" " + TNR + "/><w:position w:val=\"3\"/><w:sz w:val=\"24\"/>"
         "<w:szCs w:val=\"24\"/></w:rPr><w:t>x</w:t>"},
    };
    for (const auto& c : cases) {
        auto p = para("<w:r>" + c.run + "</w:r>");
        _set_run_rpr(*p->child(0), J(spec.c_str()));
        // The second write below starts from the writer's own output. It guards against children
        // or attributes piling up when a run is formatted more than once.
        EXPECT_EQ(inner(*p), "<w:r>" + c.want + "</w:r>") << c.run;
        // Written over a second time, the run stays as it is.
        _set_run_rpr(*p->child(0), J(spec.c_str()));
        EXPECT_EQ(inner(*p), "<w:r>" + c.want + "</w:r>") << c.run;
    }
}

// The walk reaches runs at any depth, here inside a hyperlink and inside a text box. The run that
// holds the drawing keeps its markup while the run within the box is formatted. Field code runs
// are formatted like text, but comment and note marks must keep the reference style that gives
// them their look.
TEST(RunFormatting, FormatRunsSkipsCommentAndNoteMarks) {
    ModifyGuard on(true);
    auto p = para(
        "<w:r><w:t>正文</w:t></w:r>"
        "<w:hyperlink><w:r><w:t>链接</w:t></w:r></w:hyperlink>"
        "<w:r><w:rPr><w:i/></w:rPr><w:instrText>PAGE</w:instrText></w:r>"
        "<w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr><w:commentReference w:id=\"0\"/></w:r>"
        "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"1\"/></w:r>"
        "<w:r><w:drawing><w:txbxContent><w:p><w:r><w:t>框内</w:t></w:r></w:p></w:txbxContent></w:drawing></w:r>");
    _format_runs(*p, J(R"({"zh_font": "宋体"})"));
    const std::string rpr = "<w:rPr><w:rFonts w:eastAsia=\"宋体\" " + TNR + "/></w:rPr>";
    EXPECT_EQ(inner(*p),
              "<w:r>" + rpr + "<w:t>正文</w:t></w:r>"
              "<w:hyperlink><w:r>" + rpr + "<w:t>链接</w:t></w:r></w:hyperlink>"
              "<w:r>" + rpr + "<w:instrText>PAGE</w:instrText></w:r>"
              "<w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr><w:commentReference w:id=\"0\"/></w:r>"
              "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"1\"/></w:r>"
              "<w:r><w:drawing><w:txbxContent><w:p><w:r>" + rpr + "<w:t>框内</w:t></w:r></w:p></w:txbxContent>"
              "</w:drawing></w:r>");
    // The mark at the head of a footnote's own text keeps its style too.
    auto note = para("<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteRef/></w:r>"
                     "<w:r><w:t>注释</w:t></w:r>");
    // Here the mark is w:footnoteRef, the one that opens the note's own text, and not the
    // w:footnoteReference of the body. The text run beside it takes size 18 as usual.
    _format_runs(*note, J(R"({"sz": 18})"));
    EXPECT_EQ(inner(*note), "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteRef/></w:r>"
                            "<w:r><w:rPr><w:rFonts " + TNR + "/><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr>"
                            "<w:t>注释</w:t></w:r>");
}

// The new format must not flatten a superscript or subscript into ordinary text. Italics and the
// run style a5 are dropped as in any rewrite, while w:vertAlign and w:position survive. The
// endnote reference run is left untouched, bold and size included.
TEST(RunFormatting, RaisedTextAndNoteMarksKeepTheirProperties) {
    ModifyGuard on(true);
    const std::string spec = R"({"zh_font": "宋体", "sz": 24, "bold": true})";
    const std::string fonts = "<w:rFonts w:eastAsia=\"宋体\" " + TNR + "/>";
    // Superscript, subscript and a raised position stay, in the schema's order around the new size.
    auto p = para("<w:r><w:t>m</w:t></w:r>"
                  "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/><w:i/><w:position w:val=\"6\"/></w:rPr><w:t>2</w:t></w:r>"
                  "<w:r><w:rPr><w:rStyle w:val=\"a5\"/><w:vertAlign w:val=\"subscript\"/></w:rPr><w:t>2</w:t></w:r>"
                  "<w:r><w:rPr><w:rStyle w:val=\"EndnoteReference\"/><w:vertAlign w:val=\"superscript\"/></w:rPr>"
                  "<w:endnoteReference w:id=\"1\"/></w:r>");
    _format_runs(*p, J(spec.c_str()));
    // Split from the size below because w:position goes between them: fonts, bold, position 6,
    // size 24, then the vertical alignment. The old run had the alignment first, so the writer has
    // to reorder and not just append.
    const std::string base = fonts + "<w:b/>";
    const std::string size = "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>";
    EXPECT_EQ(inner(*p), "<w:r><w:rPr>" + base + size + "</w:rPr><w:t>m</w:t></w:r>"
                         "<w:r><w:rPr>" + base + "<w:position w:val=\"6\"/>" + size +
                             "<w:vertAlign w:val=\"superscript\"/></w:rPr><w:t>2</w:t></w:r>"
                         "<w:r><w:rPr>" + base + size + "<w:vertAlign w:val=\"subscript\"/></w:rPr><w:t>2</w:t></w:r>"
                         "<w:r><w:rPr><w:rStyle w:val=\"EndnoteReference\"/><w:vertAlign w:val=\"superscript\"/>"
                         "</w:rPr><w:endnoteReference w:id=\"1\"/></w:r>");
    // The endnote's own mark keeps its style as well.
    auto note = para("<w:r><w:rPr><w:rStyle w:val=\"EndnoteReference\"/></w:rPr><w:endnoteRef/></w:r>");
    const std::string before = inner(*note);
    _format_runs(*note, J(spec.c_str()));
    EXPECT_EQ(inner(*note), before);
}

// A missing w:pPr is created, and a new w:pStyle goes to its front. A w:pStyle that is already
// there only gets a new w:val: in the last case it stays behind w:keepNext and keeps its other
// attribute.
TEST(ParagraphStyle, SetStylePlacesPStyleFirst) {
    ModifyGuard on(true);
    struct Case {
        std::string before;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"<w:r><w:t>x</w:t></w:r>", "<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>x</w:t></w:r>"},
        {"<w:pPr><w:jc w:val=\"center\"/></w:pPr>", "<w:pPr><w:pStyle w:val=\"Heading1\"/><w:jc w:val=\"center\"/></w:pPr>"},
        {"<w:pPr><w:keepNext/><w:pStyle w:val=\"a\" w:x=\"1\"/></w:pPr>",
         "<w:pPr><w:keepNext/><w:pStyle w:val=\"Heading1\" w:x=\"1\"/></w:pPr>"},
    };
    for (const auto& c : cases) {
        auto p = para(c.before);
        _set_style(*p, "Heading1");
        EXPECT_EQ(inner(*p), c.after) << c.before;
    }
}

// With the switch off, the style, run and paragraph writers are given specs that would each change
// the paragraph, and the markup must still come out identical. Code that checks a document without
// correcting it can then call the same functions.
TEST(ModifySwitch, OffLeavesParagraphsAlone) {
    ModifyGuard off(false);
    const std::string before = "<w:r>" + OLD_RPR + "<w:t>x</w:t></w:r>";
    auto p = para(before);
    _set_style(*p, "Heading1");
    _format_runs(*p, J(R"({"zh_font": "黑体", "bold": true})"));
    _set_para_format(*p, J(R"({"align": "center", "before_pt": 12, "page_break_before": true})"), "Heading1");
    EXPECT_EQ(inner(*p), before);
    // Called directly, the run writer does not look at the switch.
    _set_run_rpr(*p->child(0), J(R"({"bold": true})"));
    // The same run does change here with the switch still off, so a caller of _set_run_rpr has to
    // consult the switch itself.
    EXPECT_EQ(inner(*p), "<w:r><w:rPr><w:rFonts " + TNR + "/><w:b/></w:rPr><w:t>x</w:t></w:r>");
}

// Direct alignment and spacing are thrown away on each call and rebuilt from the spec. A direct
// indent is kept unless the spec decides on the indent or a style is passed. With the content in
// "own" and an empty spec, the w:ind survives if no style is given, and goes when the style "Body"
// is applied.
TEST(ParagraphFormatting, RebuildsAlignmentIndentsAndSpacing) {
    ModifyGuard on(true);
    struct Case {
        std::string ppr;  // existing w:pPr content, or "-" for no w:pPr
        const char* spec;
        // Without a value the paragraph keeps whatever w:pStyle it has. With one, the style is
        // written and the old direct indent is dropped, so that the style's own indent can show.
        std::optional<std::string> style;
        std::string want;  // resulting w:pPr content
    };
    const std::string own = "<w:spacing w:line=\"300\" w:lineRule=\"auto\" w:after=\"100\"/><w:ind w:right=\"20\"/>"
                            "<w:jc w:val=\"left\"/>";
    // Characters become hundredths plus 240 twips each: 2 gives 200 and 480. Centimetres count 567
    // twips, with halves going to the even number: 1.5 gives 850.5 and is written as 850, 0.5
    // gives 283.5 and is written as 284. Points are cut to whole ones before the factor of 20, so
    // 7.5 becomes 140. An exact line value of 20 becomes 400, while an auto value of 360 is
    // written as it is.
    const std::vector<Case> cases = {
        {"-", "{}", std::nullopt, ""},
        {own, "{}", std::nullopt, "<w:ind w:right=\"20\"/>"},
        {own, "{}", "Body", "<w:pStyle w:val=\"Body\"/>"},
        {own, R"({"before_pt": 12})", std::nullopt, "<w:spacing w:before=\"240\"/><w:ind w:right=\"20\"/>"},
        {"<w:ind w:left=\"420\" w:hanging=\"420\"/>", R"({"indent_chars": 2, "indent_type": "first"})", std::nullopt,
         "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>"},
        // Fractions of a character round half to even, not down from 229.99999999999997.
        {"-", R"({"indent_chars": 2.3})", std::nullopt, "<w:ind w:firstLineChars=\"230\" w:firstLine=\"552\"/>"},
        {"-", R"({"indent_chars": 1.15})", std::nullopt, "<w:ind w:firstLineChars=\"115\" w:firstLine=\"276\"/>"},
        {"-", R"({"indent_chars": 0.125})", std::nullopt, "<w:ind w:firstLineChars=\"12\" w:firstLine=\"30\"/>"},
        {"<w:ind w:firstLine=\"100\"/>", R"({"indent_chars": 2})", std::nullopt,
         "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>"},
        {"-", R"({"hanging_cm": 1.5})", std::nullopt, "<w:ind w:left=\"850\" w:hanging=\"850\"/>"},
        {"-", R"({"hanging_cm": 0.74})", std::nullopt, "<w:ind w:left=\"420\" w:hanging=\"420\"/>"},
        {"-", R"({"hanging_cm": 0.5})", std::nullopt, "<w:ind w:left=\"284\" w:hanging=\"284\"/>"},
        {"-", R"({"hanging_chars": 0.125})", std::nullopt, "<w:ind w:leftChars=\"12\" w:hangingChars=\"12\"/>"},
        {"-", R"({"hanging_chars": 0.375})", std::nullopt, "<w:ind w:leftChars=\"38\" w:hangingChars=\"38\"/>"},
        {"-", R"({"hanging_cm": 0.74, "hanging_chars": 2})", std::nullopt,
         "<w:ind w:left=\"420\" w:hanging=\"420\" w:leftChars=\"200\" w:hangingChars=\"200\"/>"},
        {"-", R"({"hanging_chars": 2, "indent_type": "none", "indent_chars": 2})", std::nullopt,
         "<w:ind w:leftChars=\"200\" w:hangingChars=\"200\"/>"},
        {"-", R"({"hanging_cm": "abc"})", std::nullopt, "<w:ind w:left=\"0\" w:hanging=\"0\"/>"},
        {"<w:ind w:firstLine=\"480\"/>", R"({"indent_type": "none", "indent_chars": 2})", std::nullopt, ""},
        {"<w:ind w:firstLine=\"480\"/>", R"({"indent_chars": 0})", std::nullopt, ""},
        {"<w:ind w:firstLine=\"480\"/>", R"({"indent_chars": "0", "indent_type": "first"})", std::nullopt,
         "<w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/>"},
        {"<w:ind w:firstLine=\"480\"/>", R"({"indent_chars": null, "indent_type": "first"})", std::nullopt,
         "<w:ind w:firstLine=\"480\"/>"},
        {"-", R"({"before_pt": 7.5, "after_pt": 0})", std::nullopt, "<w:spacing w:before=\"140\" w:after=\"0\"/>"},
        {"-", R"({"before_pt": "2字符"})", std::nullopt, "<w:spacing w:before=\"40\"/>"},
        {"-", R"({"line_rule": "exact", "line_val": 20, "after_pt": 6, "before_pt": 12})", std::nullopt,
         "<w:spacing w:line=\"400\" w:lineRule=\"exact\" w:before=\"240\" w:after=\"120\"/>"},
        {"-", R"({"line_rule": "exact"})", std::nullopt, ""},
        {"-", R"({"align": "居中"})", std::nullopt, "<w:jc w:val=\"center\"/>"},
        {"-", R"({"align": "start"})", std::nullopt, "<w:jc w:val=\"both\"/>"},
        {"<w:pageBreakBefore w:val=\"0\"/>", R"({"page_break_before": true})", std::nullopt, "<w:pageBreakBefore/>"},
        {"<w:pageBreakBefore w:val=\"0\"/>", R"({"page_break_before": false})", std::nullopt,
         "<w:pageBreakBefore w:val=\"0\"/>"},
        {"-", R"({"page_break_before": false})", std::nullopt, ""},
        {"<w:pStyle w:val=\"Old\"/><w:jc w:val=\"left\"/>", "{}", "Heading2", "<w:pStyle w:val=\"Heading2\"/>"},
        // New children stand where the schema puts them; the others keep their order.
        {"<w:pStyle w:val=\"a\"/><w:numPr><w:numId w:val=\"1\"/></w:numPr><w:outlineLvl w:val=\"0\"/><w:rPr><w:b/></w:rPr>",
         R"({"align": "center", "indent_chars": 2, "line_rule": "auto", "line_val": 360, "page_break_before": true})",
         std::nullopt,
         "<w:pStyle w:val=\"a\"/><w:pageBreakBefore/><w:numPr><w:numId w:val=\"1\"/></w:numPr>"
         "<w:spacing w:line=\"360\" w:lineRule=\"auto\"/><w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>"
         "<w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/><w:rPr><w:b/></w:rPr>"},
        {"<w:keepNext/><w:sectPr/>", R"({"align": "right", "before_pt": 0})", "S",
         "<w:pStyle w:val=\"S\"/><w:keepNext/><w:spacing w:before=\"0\"/><w:jc w:val=\"right\"/><w:sectPr/>"},
        // A kept indent keeps its place among the new children.
        {"<w:ind w:left=\"10\"/><w:rPr/>", R"({"align": "left", "before_pt": 1})", std::nullopt,
         "<w:spacing w:before=\"20\"/><w:ind w:left=\"10\"/><w:jc w:val=\"left\"/><w:rPr/>"},
        // Duplicates of the rebuilt elements (invalid) all go.
        {"<w:jc w:val=\"left\"/><w:jc w:val=\"right\"/><w:spacing/><w:spacing/>", R"({"align": "center"})", std::nullopt,
         "<w:jc w:val=\"center\"/>"},
        // Laid out on lines: a rebuilt element loses the spaces it stood with.
        {"\n<w:jc w:val=\"left\">\n</w:jc>\n<w:spacing w:after=\"1\" w:line=\"2\" w:lineRule=\"auto\"/>\n<w:ind w:left=\"3\"/>\n",
         R"({"align": "center", "before_pt": 1, "indent_chars": 2})", std::nullopt,
         "\n<w:spacing w:before=\"20\"/><w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/><w:jc w:val=\"center\"/>"},
        // Negative amounts, which the schema does not allow, are written as 0.
        {"-", R"({"before_pt": -6, "after_pt": "-3"})", std::nullopt, "<w:spacing w:before=\"0\" w:after=\"0\"/>"},
        {"-", R"({"hanging_cm": -1, "hanging_chars": -2})", std::nullopt,
         "<w:ind w:left=\"0\" w:hanging=\"0\" w:leftChars=\"0\" w:hangingChars=\"0\"/>"},
        {"-", R"({"indent_chars": -2})", std::nullopt, "<w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/>"},
    };
    for (const auto& c : cases) {
        const std::string run = "<w:r><w:t>x</w:t></w:r>";
        // The mark "-" omits w:pPr altogether, which differs from an empty w:pPr. The run after it
        // shows that the paragraph's content is untouched and that a created w:pPr lands in front.
        auto p = para((c.ppr == "-" ? "" : "<w:pPr>" + c.ppr + "</w:pPr>") + run);
        _set_para_format(*p, J(c.spec), c.style);
        // The writer creates w:pPr even when it has nothing to put in it, and leaves an emptied
        // one standing. An empty want therefore means an empty element and not a missing one.
        std::string want = (c.want.empty() ? "<w:pPr/>" : "<w:pPr>" + c.want + "</w:pPr>") + run;
        EXPECT_EQ(inner(*p), want) << c.ppr << " / " << c.spec;
    }
}

// Both specs fail: the first is not an object, and the second has an amount that cannot be
// converted. The paragraph starts with a direct alignment, so a half-finished rewrite would be
// visible.
TEST(ParagraphFormatting, ErrorsReachTheCaller) {
    ModifyGuard on(true);
    auto p = para("<w:pPr><w:jc w:val=\"left\"/></w:pPr>");
    EXPECT_THROW(_set_para_format(*p, J("[1]")), Error);
    // A number of 400 nines lies beyond the range of a double, which ends near 1.8e308. The valid
    // alignment stands beside it so that a writer applying keys as it read them would already have
    // turned left into center before failing.
    Json huge = {{"align", "center"}, {"before_pt", std::string(400, '9')}};
    EXPECT_THROW(_set_para_format(*p, huge), Error);
    // The level spec is read whole before anything is written.
    EXPECT_EQ(inner(*p), "<w:pPr><w:jc w:val=\"left\"/></w:pPr>");
}

}  // namespace
}  // namespace vlm::headings_fix
