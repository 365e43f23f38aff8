// Probes of template paragraphs and heading styles, and the summary's point and centimetre forms.
#include "tests/format_profile/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/core/format_profile/template_probes.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/xml.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::docxutils;
using namespace vlm::format_profile;

namespace {

// A parsed document holding one body paragraph; `p` points into `root`.
struct OnePara {
    // `root` owns the tree and must outlive each use of `p`. Moving the struct moves only the
    // owning pointer, so `p` stays valid when the struct is returned.
    std::unique_ptr<xml::Element> root;
    const xml::Element* p = nullptr;
};

OnePara parsed_para(const std::string& p_xml) {
    OnePara out;
    // The two extra namespaces let the cases use `x:` for elements and attributes outside the main
    // namespace and `v:` for text boxes; without the declarations those prefixes would be unbound.
    out.root = xml::parse(test::document_xml(
        p_xml, "xmlns:x=\"urn:example:other\" xmlns:v=\"urn:schemas-microsoft-com:vml\""));
    out.p = out.root->find_desc(w("p"));
    return out;
}

using test::profile::one_line;

// Sets the name alone and leaves the other fields at their defaults, since the heading test is
// given the style id separately.
StyleRecord named(const std::string& name) {
    StyleRecord r;
    r.name = name;
    return r;
}

}  // namespace

TEST(IsHintPara, ColouredRunsAreInstructionText) {
    struct Case {
        const char* what;
        std::string p;
        bool hint;
    };
    // White, auto in any of the cases tried and zeros in six or eight digits count as no colour,
    // even beside a theme colour, while a colour element without a value does count. One coloured
    // run is enough, at any place in the paragraph and even without text; the colour of the
    // paragraph mark is not a run's.
    const std::vector<Case> cases = {
        {"blue run without text", "<w:p><w:r><w:rPr><w:color w:val=\"0000FF\"/></w:rPr></w:r></w:p>", true},
        {"white", "<w:p><w:r><w:rPr><w:color w:val=\"FFFFFF\"/></w:rPr><w:t>a</w:t></w:r></w:p>", false},
        {"Auto in mixed case", "<w:p><w:r><w:rPr><w:color w:val=\"Auto\"/></w:rPr><w:t>a</w:t></w:r></w:p>", false},
        {"AUTO", "<w:p><w:r><w:rPr><w:color w:val=\"AUTO\"/></w:rPr><w:t>a</w:t></w:r></w:p>", false},
        {"black in eight digits", "<w:p><w:r><w:rPr><w:color w:val=\"00000000\"/></w:rPr></w:r></w:p>", false},
        {"black with a theme colour",
         "<w:p><w:r><w:rPr><w:color w:val=\"000000\" w:themeColor=\"accent1\"/></w:rPr></w:r></w:p>", false},
        {"colour without a value", "<w:p><w:r><w:rPr><w:color w:themeColor=\"accent1\"/></w:rPr></w:r></w:p>",
         true},
        {"only the paragraph mark is coloured",
         "<w:p><w:pPr><w:rPr><w:color w:val=\"FF0000\"/></w:rPr></w:pPr><w:r><w:t>a</w:t></w:r></w:p>", false},
        {"coloured run in a hyperlink",
         "<w:p><w:r><w:t>a</w:t></w:r><w:hyperlink><w:r><w:rPr><w:color w:val=\"C00000\"/></w:rPr>"
         "<w:t>b</w:t></w:r></w:hyperlink></w:p>",
         true},
        {"highlight and shading only",
         "<w:p><w:r><w:rPr><w:highlight w:val=\"yellow\"/><w:shd w:fill=\"FF0000\"/></w:rPr></w:r></w:p>", false},
        {"second run coloured, first plain",
         "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:b/></w:rPr></w:r>"
         "<w:r><w:rPr><w:color w:val=\"ff0000\"/></w:rPr></w:r></w:p>",
         true},
        {"colour of a second w:rPr is not read",
         "<w:p><w:r><w:rPr><w:b/></w:rPr><w:rPr><w:color w:val=\"FF0000\"/></w:rPr></w:r></w:p>", false},
        {"no runs", "<w:p/>", false},
    };
    for (const auto& c : cases) {
        OnePara x = parsed_para(c.p);
        // Stops the test before the next line would dereference a null pointer.
        ASSERT_NE(x.p, nullptr) << c.what;
        EXPECT_EQ(_is_hint_para(*x.p), c.hint) << c.what;
    }
}

TEST(IsWhollyColoured, EveryRunThatShowsTextIsColoured) {
    const std::string red = "<w:rPr><w:color w:val=\"FF0000\"/></w:rPr>";
    struct Case {
        const char* what;
        std::string p;
        bool wholly;
    };
    // Stricter than the hint test: a title with a red remark is a hint paragraph but not wholly
    // coloured. Only runs that show text are judged, so plain white space does no harm and a red
    // run without text does not help. At least one run must show text, or the answer is false.
    const std::vector<Case> cases = {
        {"one red run", "<w:p><w:r>" + red + "<w:t>（黑体三号）</w:t></w:r></w:p>", true},
        {"red and blue runs, one in a hyperlink",
         "<w:p><w:r>" + red + "<w:t>a</w:t></w:r><w:hyperlink><w:r><w:rPr><w:color w:val=\"0000FF\"/></w:rPr>"
         "<w:t>b</w:t></w:r></w:hyperlink></w:p>",
         true},
        {"a title with a red remark", "<w:p><w:r><w:t>第一章 绪论</w:t></w:r><w:r>" + red + "<w:t>（黑体三号）</w:t></w:r></w:p>",
         false},
        {"plain white space beside red text",
         "<w:p><w:r><w:t xml:space=\"preserve\">  </w:t></w:r><w:r>" + red + "<w:t>说明</w:t></w:r></w:p>", true},
        {"red run without text, plain text", "<w:p><w:r>" + red + "</w:r><w:r><w:t>正文</w:t></w:r></w:p>", false},
        {"black in eight digits", "<w:p><w:r><w:rPr><w:color w:val=\"00000000\"/></w:rPr><w:t>a</w:t></w:r></w:p>",
         false},
        {"red runs without text", "<w:p><w:r>" + red + "</w:r></w:p>", false},
    };
    for (const auto& c : cases) {
        OnePara x = parsed_para(c.p);
        ASSERT_NE(x.p, nullptr) << c.what;
        EXPECT_EQ(is_wholly_coloured(*x.p), c.wholly) << c.what;
    }
}

TEST(ParaDirectFmt, RunAndParagraphMaps) {
    struct Case {
        const char* what;
        std::string p;
        std::string run;
        std::string par;
    };
    // The run map comes from the first direct run that yields a property it records. Colour is not
    // one, so a run with colour alone is passed over, but an explicit "not bold" is one and ends
    // the search. For indents, hanging comes before first line and the character forms before the
    // twips; an empty attribute counts as missing, while "0" counts as set.
    const std::vector<Case> cases = {
        {"nothing", "<w:p/>", "{}", "{}"},
        {"first run only coloured, second bold",
         "<w:p><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr></w:r><w:r><w:rPr><w:b/></w:rPr></w:r></w:p>",
         R"({"bold": true})", "{}"},
        {"first run not bold wins over a later run's fonts",
         "<w:p><w:r><w:rPr><w:b w:val=\"0\"/></w:rPr></w:r>"
         "<w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr></w:r></w:p>",
         R"({"bold": false})", "{}"},
        {"run in a hyperlink is not read",
         "<w:p><w:hyperlink><w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:r></w:hyperlink></w:p>", "{}", "{}"},
        {"fonts one by one, empty attributes left out",
         "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"\" w:hAnsi=\"Arial\"/><w:sz w:val=\"21\"/><w:i/>"
         "<w:b w:val=\"off\"/></w:rPr></w:r></w:p>",
         R"({"hAnsi": "Arial", "sz": "21", "bold": false})", "{}"},
        {"bold values",
         "<w:p><w:r><w:rPr><w:b w:val=\"true\"/></w:rPr></w:r></w:p>", R"({"bold": true})", "{}"},
        {"bold 1", "<w:p><w:r><w:rPr><w:b w:val=\"1\"/></w:rPr></w:r></w:p>", R"({"bold": true})", "{}"},
        {"paragraph mark's run properties are not a run",
         "<w:p><w:pPr><w:rPr><w:sz w:val=\"44\"/></w:rPr></w:pPr><w:r><w:t>a</w:t></w:r></w:p>", "{}", "{}"},
        {"firstLineChars before firstLine",
         "<w:p><w:pPr><w:ind w:firstLineChars=\"200\" w:firstLine=\"420\"/></w:pPr></w:p>", "{}",
         R"({"firstLineChars": "200"})"},
        {"empty firstLineChars falls to firstLine",
         "<w:p><w:pPr><w:ind w:firstLineChars=\"\" w:firstLine=\"420\"/></w:pPr></w:p>", "{}",
         R"({"firstLine": "420"})"},
        {"hangingChars 0 counts",
         "<w:p><w:pPr><w:ind w:hangingChars=\"0\" w:leftChars=\"\" w:hanging=\"420\"/></w:pPr></w:p>", "{}",
         R"({"hangingChars": "0"})"},
        {"hanging with left",
         "<w:p><w:pPr><w:ind w:hanging=\"420\" w:left=\"420\" w:firstLine=\"100\"/></w:pPr></w:p>", "{}",
         R"({"hanging": "420", "left": "420"})"},
        {"spacing rule alone", "<w:p><w:pPr><w:spacing w:lineRule=\"auto\"/></w:pPr></w:p>", "{}",
         R"({"lineRule": "auto"})"},
        {"spacing line and rule",
         "<w:p><w:pPr><w:spacing w:before=\"\" w:line=\"360\" w:lineRule=\"auto\"/><w:jc w:val=\"start\"/>"
         "</w:pPr></w:p>",
         "{}", R"({"line": "360", "lineRule": "auto", "jc": "start"})"},
        {"elements matched by local name in any namespace",
         "<w:p><x:pPr><x:jc w:val=\"center\"/></x:pPr><x:r><x:rPr><x:sz w:val=\"30\"/></x:rPr></x:r></w:p>",
         R"({"sz": "30"})", R"({"jc": "center"})"},
        {"attributes outside the main namespace are not read",
         "<w:p><w:pPr><w:jc x:val=\"center\"/></w:pPr></w:p>", "{}", "{}"},
    };
    for (const auto& c : cases) {
        OnePara x = parsed_para(c.p);
        ASSERT_NE(x.p, nullptr) << c.what;
        auto [run, par] = _para_direct_fmt(*x.p);
        // Both maps are compared as text, so the order of the keys is checked along with the
        // values.
        EXPECT_EQ(one_line(run.to_json()), c.run) << c.what;
        EXPECT_EQ(one_line(par.to_json()), c.par) << c.what;
    }
}

TEST(ParaText, JoinsAllTextsAndStrips) {
    // Only the ends are stripped: the space that opens the second run stays between 第一章 and 绪论.
    // The temporary document lives until the full expression ends, so its paragraph can be read
    // here without a named variable.
    EXPECT_EQ(_para_text(*parsed_para("<w:p><w:r><w:t xml:space=\"preserve\"> 第一章</w:t></w:r>"
                               "<w:r><w:t xml:space=\"preserve\"> 绪论 </w:t></w:r></w:p>")
                             .p),
              "第一章 绪论");
    // A tab element adds no character and an empty text element adds nothing, so the result is
    // empty.
    EXPECT_EQ(_para_text(*parsed_para("<w:p><w:r><w:tab/></w:r><w:r><w:t/></w:r></w:p>").p), "");
    // Text in a text box anchored in the paragraph belongs to it as well.
    EXPECT_EQ(_para_text(*parsed_para("<w:p><w:r><w:t>图</w:t></w:r><w:r><w:pict><v:textbox><w:txbxContent><w:p><w:r>"
                               "<w:t>框内\u3000</w:t></w:r></w:p></w:txbxContent></v:textbox></w:pict></w:r></w:p>")
                             .p),
              "图框内");
}

TEST(IsHeadingStyleId, ByNameThenStandardIds) {
    struct Case {
        std::string sid;
        std::optional<std::string> name;  // none: no record
        bool heading;
    };
    // A name containing 标题 or "heading" in any case is enough, so 副标题 counts, while "Title" does
    // not. Otherwise the id decides, and there the case matters: Heading1 passes and heading1
    // fails. Heading4 without a record is not accepted, and Heading2 is accepted even under the
    // name Normal.
    const std::vector<Case> cases = {
        {"Heading1", std::nullopt, true},   {"heading1", std::nullopt, false},
        {"Heading4", std::nullopt, false},  {"Heading3", std::nullopt, true},
        {"2", "heading 2", true},           {"a3", "副标题", true},
        {"TOCHeading", "TOC Heading", true}, {"Title", "Title", false},
        {"Normal", "Normal", false},        {"Heading2", "Normal", true},
        {"x", "HEADING", true},             {"x", "", false},
    };
    for (const auto& c : cases) {
        // The record is built for each case but passed only when the case has a name, which keeps
        // "no record" apart from a record whose name is empty.
        StyleRecord rec = named(c.name.value_or(""));
        EXPECT_EQ(_is_heading_style_id(c.sid, c.name ? &rec : nullptr), c.heading) << c.sid;
    }
    // A record that exists but has no name must be handled like a missing one: the id alone
    // decides, so Heading2 passes and H2 does not.
    StyleRecord no_name;  // w:name without a value
    EXPECT_TRUE(_is_heading_style_id("Heading2", &no_name));
    EXPECT_FALSE(_is_heading_style_id("H2", &no_name));
}

TEST(StyleLevel, IdBeforeNameOneDigit) {
    struct Case {
        Attr sid, name;
        std::optional<int> level;
    };
    // The id is tried first and the name only if the id gives no level: "1" has no heading word,
    // so "heading 3" decides. One digit is read, so Heading10 gives 1. A tab or a full-width space
    // may stand before the digit, and a full-width digit counts. Level 0 is a result of its own,
    // different from none.
    const std::vector<Case> cases = {
        {"Heading2", "标题 1", 2},    {"1", "heading 3", 3},     {"x", "HEADING 2", 2},
        {"Heading10", "", 1},         {"x", "标题 0", 0},        {"a", "标题", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},             {std::nullopt, "标题\u30003", 3},
        {"heading\t4", std::nullopt, 4}, {"x", "标题２", 2},     {"Heading", "Heading x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_style_level(c.sid, c.name), c.level) << c.sid.value_or("<none>") << " / "
                                                        << c.name.value_or("<none>");
}

TEST(SummaryValues, PointsFromHalfPointsOrPoints) {
    struct Case {
        Json v;
        Json out;
    };
    // Numbers above 20 are halved and rounded to one decimal: 20.5 gives 10.25 and then "10.2",
    // and 20.25 gives 10.125 and then "10.1". Numbers up to 20 are kept, with six significant
    // digits, so 12.3456789 becomes "12.3457". Numeric text is trimmed and treated alike. Anything
    // else, such as "0x20", "nan", null or an array, comes back unchanged with its JSON type.
    const std::vector<Case> cases = {
        {32, "16"},       {21, "10.5"},      {25, "12.5"},   {44, "22"},     {200, "100"},
        {20.5, "10.2"},   {"  28\t", "14"},  {"32", "16"},   {20, "20"},     {18, "18"},
        {12, "12"},       {10.5, "10.5"},    {"10.5", "10.5"}, {20.25, "10.1"}, {0, "0"},
        {-3, "-3"},       {0.00001, "1e-05"}, {"1e1", "10"}, {"5e7", "25000000"}, {12.3456789, "12.3457"},
        {"小四", "小四"}, {"12pt", "12pt"},  {"", ""},       {nullptr, nullptr}, {true, true},
        {Json::array({32}), Json::array({32})}, {"0x20", "0x20"}, {"nan", "nan"}, {"1_0", "1_0"},
    };
    for (const auto& c : cases) EXPECT_EQ(_pt(c.v), c.out) << json::dump(c.v, -1);
    // Above 20 a value is half-points even when it was meant as points.
    EXPECT_EQ(_pt(22), "11");
    // A large halved value is written out in full; six significant digits would have given an
    // exponent here.
    EXPECT_EQ(_pt(10000000.0), "5000000");
}

TEST(SummaryValues, CentimetresFromTwips) {
    struct Case {
        Json v;
        std::string out;
    };
    // At 1440 twips to 2.54 cm, 1701 comes to about 3.0004 and shows as 3.00cm. 1800 comes to
    // 3.175 and must show as 3.17cm, so a change that rounds the half upwards fails here. Text
    // that is no number is kept. Null becomes the text "None", not null as in `_pt`, whereas the
    // summary shows a dash for a missing margin.
    const std::vector<Case> cases = {
        {1440, "2.54cm"},   {1701, "3.00cm"},  {1800, "3.17cm"}, {1134, "2.00cm"},
        {0, "0.00cm"},      {-567, "-1.00cm"}, {1417.5, "2.50cm"}, {"1440", "2.54cm"},
        {" 1701 ", "3.00cm"}, {"", ""},        {"3cm", "3cm"},    {"abc", "abc"},
        {nullptr, "None"},
    };
    for (const auto& c : cases) EXPECT_EQ(_cm(c.v), c.out) << json::dump(c.v, -1);
}
