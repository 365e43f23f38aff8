// Comment categories, page margins, reference-list splits and the comment specs of a template.
#include "tests/format_profile/helpers.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/platform/json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::docxutils;
using namespace vlm::format_profile;

namespace {

using test::profile::one_line;

// Checks how the comments of a template are sorted into categories, cut into parts and merged into
// one spec. Categorising and cutting are tested first on bare texts, as are the page margins and
// the split between a reference heading and its entries; the ExtractCommentSpecs tests then run
// the whole combination. One of them goes through a docx and comments(), with texts spread over
// two runs, while the other builds its records directly. Specs are compared as dumped JSON, so key
// order and number form count as much as the values.
std::vector<CommentRecord> records(const std::vector<std::string>& texts) {
    std::vector<CommentRecord> out;
    for (std::size_t i = 0; i < texts.size(); ++i) out.push_back({std::to_string(i), "", texts[i]});
    return out;
}

// A comments part with one comment per text, each text split over two runs.
std::string comments_xml(const std::vector<std::string>& texts) {
    std::string x = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:comments ") +
                    test::W_NS_DECL + ">";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& t = texts[i];
        // Byte offset of the first full-width comma, which starts a character, so the cut never
        // splits one. Without a comma the whole text goes to the first run and the second stays
        // empty.
        const std::size_t half = t.find("，") == std::string::npos ? t.size() : t.find("，");
        // The text goes in unescaped, so a test text must not contain "<" or "&".
        x += "<w:comment w:id=\"" + std::to_string(i) + "\" w:author=\"教务处\"><w:p><w:r><w:t>" +
             t.substr(0, half) + "</w:t></w:r><w:r><w:t>" + t.substr(half) + "</w:t></w:r></w:p></w:comment>";
    }
    return x + "</w:comments>";
}

}  // namespace

// Table order beats text order: "二级标题：宋体；一级标题：黑体" is h1 although level 2 is named first. Longer
// names must win over names inside them, as "小节标题" is h3 and not the h2 of "节标题". English tokens
// are case-sensitive.
TEST(CategorizeComment, TableOrderAndHead) {
    struct Case {
        std::string text;
        std::string want;
    };
    // The length places tokens against the 20-character head. After "正文" and these 15, "一级标题"
    // covers characters 18 to 21 and crosses the edge, so body wins. After "x", these 15 and
    // "abc", "目录" covers 20 and 21, and is still found because the head holds no token. Changing
    // the filler's length breaks both cases.
    const std::string filler15 = "请同学们务必认真核对以下格式要";  // 15 characters, no token
    const std::vector<Case> cases = {
        {"一级标题：黑体三号，居中", "h1"},
        {"二级标题：宋体；一级标题：黑体", "h1"},
        {"正文中的一级标题要求", "h1"},
        {"小节标题：宋体小四号，加粗", "h3"},
        {"二级节标题：宋体", "h3"},
        {"一级节：黑体", "h2"},
        {"节标题：黑体四号", "h2"},
        {"三级标题：宋体", "h3"},
        {"图表标题：宋体五号", "figure"},
        {"图注：小五号", "figure_note"},
        {"表注：小五号", "table_note"},
        {"表头：五号", "table"},
        {"致谢标题：黑体", "ack_title"},
        {"致谢：宋体", "ack"},
        {"Acknowledgements", "ack"},
        {"acknowledgements", "misc"},
        {"附录标题：黑体", "appendix_title"},
        {"Appendices", "appendix"},
        {"结论标题：黑体", "conclusion"},
        {"英文摘要：Times New Roman", "en_abstract"},
        {"摘要标题：黑体三号", "abstract_title"},
        {"摘要：宋体", "abstract"},
        {"Key words: Arial", "en_keywords"},
        {"key words: Arial", "misc"},
        {"关键词：黑体", "keywords"},
        {"论文题目：黑体二号", "title"},
        {"参考文献：宋体五号", "reference"},
        {"__REF_HEADING__黑体", "reference_heading"},
        {"页边距：上2.5cm", "page"},
        {"正文：宋体小四号", "body"},
        // an outline level of body text names no category
        {"黑体，四号，大纲级别正文文本，左对齐", "misc"},
        {"另起一页，黑体，三号，大纲级别正文文本，居中对齐。目录项显示到3级", "toc"},
        {"请认真核对", "misc"},
        {"", "misc"},
        // A token fully inside the first 20 characters beats an earlier-listed one that crosses them.
        {"正文" + filler15 + "一级标题", "body"},
        // A token crossing the head still counts when the head holds none.
        {"x" + filler15 + "abc" + "目录", "toc"},
        {"目录：宋体小四号，1.5倍行距，目录中的摘要，致谢，附录均不要空格", "toc"},
        {"黑体小三号，加粗，居中，段前段后均12磅，参考文献标题", "reference"},
        // levels written with Arabic digits
        {"1级标题 小3号 黑体", "h1"},
        {"2级标题：4号宋体加粗", "h2"},
        {"3级标题：宋体小四", "h3"},
        {"２级标题", "h2"},
        {"正文中的1级标题", "h1"},
        {"12级标题", "misc"},
    };
    // The head also settles the long 目录 case: its first 摘要 begins at character 21, so the 目录 at
    // the start decides. "12级标题" stays misc because the 2 belongs to a larger number.
    for (const auto& c : cases) EXPECT_EQ(categorize_comment(c.text), c.want) << c.text;
    // A null text is categorised like an empty one.
    EXPECT_EQ(categorize_comment(std::nullopt), "misc");
}

// Keys come out as top, bottom, left, right, header, footer whatever the order of the text, and
// whole numbers keep their ".0" because the values are reals.
TEST(ParsePageSpec, MarginsAreRealsInKeyOrder) {
    struct Case {
        std::string text;
        std::string want;
    };
    // Between the name and the number a dash "—", a "~" or blanks may stand, but no colon, no 为
    // and no minus sign. The unit is lower-case cm alone. The first match for a margin wins, so
    // "上2.5cm，上3cm" gives 2.5; in "页眉：1cm，页眉1.2cm" the first mention does not match and 1.2 is
    // taken.
    const std::vector<Case> cases = {
        {"页边距：上—2.8 cm，下—2.5 cm，左3cm，右2.5cm，页眉1.5cm，页脚1.75cm",
         R"({"top_cm": 2.8, "bottom_cm": 2.5, "left_cm": 3.0, "right_cm": 2.5, "header_cm": 1.5, "footer_cm": 1.75})"},
        {"页脚2cm，右2cm，左3cm，下2cm，上2cm",
         R"({"top_cm": 2.0, "bottom_cm": 2.0, "left_cm": 3.0, "right_cm": 2.0, "footer_cm": 2.0})"},
        {"上：2.5cm", "{}"},
        {"上2.5厘米，下2.5mm，左2.5CM", "{}"},
        {"上为2.5cm", "{}"},
        {"上—-2cm", "{}"},
        {"上 -2cm", "{}"},
        {"页眉边距1.5cm", "{}"},
        {"页眉距1.5cm", R"({"header_cm": 1.5})"},
        {"页眉：1cm，页眉1.2cm", R"({"header_cm": 1.2})"},
        {"上2.5cm，上3cm", R"({"top_cm": 2.5})"},
        {"左.5cm，右3.cm", R"({"left_cm": 0.5, "right_cm": 3.0})"},
        {"上２.５cm，下\u30002cm", R"({"top_cm": 2.5, "bottom_cm": 2.0})"},
        {"上~2cm", R"({"top_cm": 2.0})"},
        // A run that forms no number leaves only that margin out.
        {"上2..5cm，下2cm，左.cm", R"({"bottom_cm": 2.0})"},
        {"", "{}"},
    };
    for (const auto& c : cases) EXPECT_EQ(one_line(parse_page_spec(c.text)), c.want) << c.text;
    EXPECT_EQ(one_line(parse_page_spec(std::nullopt)), "{}");
}

TEST(SplitReferenceComment, MarkerDividesHeadingFromEntries) {
    struct Case {
        std::optional<std::string> text;
        RefCommentParts want;
    };
    // A null heading means no marker was found, and the text then comes back untouched, outer
    // spaces included. An empty heading means the marker stood at the very start. With a marker,
    // punctuation and blanks before it are dropped from the end of the heading, but a leading "。"
    // is kept. The first marker divides; in the fifth case the later "正文：" stays inside the
    // entries.
    const std::vector<Case> cases = {
        {"黑体小三号，加粗，居中。参考文献内容：宋体小四号，两端对齐", {"黑体小三号，加粗，居中", "宋体小四号，两端对齐"}},
        {"条目：宋体五号", {"", "宋体五号"}},
        {"黑体。 ；,\t正文： 宋体\u3000", {"黑体", "宋体"}},
        {"。黑体 References 内容:五号", {"。黑体", "五号"}},
        {"参考文献标题：黑体。参考文献内容：宋体。正文：五号", {"参考文献标题：黑体", "宋体。正文：五号"}},
        {"参考文献：宋体五号", {std::nullopt, "参考文献：宋体五号"}},
        {" 无标记 ", {std::nullopt, " 无标记 "}},
        {std::nullopt, {std::nullopt, ""}},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> arg;
        // The view borrows from the case, which outlives the call; for a null text it stays empty.
        if (c.text) arg = *c.text;
        const RefCommentParts got = split_reference_comment(arg);
        EXPECT_EQ(got, c.want) << c.text.value_or("<null>") << " -> " << got.heading.value_or("<null>") << " | "
                               << got.content;
    }
}

TEST(ExtractCommentSpecs, TemplateCommentsGatherPerCategory) {
    test::TempDir tmp;
    const std::vector<std::string> texts = {
        "页边距：上2.5cm，下2.5cm，左3cm，右2cm",
        "一级标题：黑体三号，加粗，居中，段前24磅",
        "请同学们认真核对",
        "一级标题：宋体小二号，首行缩进两个字符",
        "参考文献标题：黑体小三号，居中。参考文献内容：宋体五号，悬挂缩进0.74厘米",
    };
    const std::string path =
        test::make_docx(tmp.file("t.docx"), "<w:p/>", {{"word/comments.xml", comments_xml(texts)}});
    const std::vector<CommentRecord> recs = comments(path);
    // Fatal, because the next check indexes recs[3].
    ASSERT_EQ(recs.size(), 5u);
    // The text was stored as two runs cut at its comma, so equality shows that the runs are joined
    // without loss.
    EXPECT_EQ(recs[3].text, texts[3]);
    // The two level 1 comments merge key by key: 宋体 and 小二 from the second replace 黑体 and 三号,
    // while bold, center and 24 remain from the first. indent_chars is null since "两个" is not
    // written as a digit. The sizes in sz are half-points, so 小二 at 18 points gives 36. The
    // reference comment feeds two categories, and the remark without a category is seen only in
    // the count of 5.
    const std::string want = R"({
  "cats": {
    "h1": {
      "zh_font": "宋体",
      "size": "小二",
      "sz": 36,
      "bold": true,
      "align": "center",
      "before_pt": 24,
      "indent_chars": null,
      "indent_type": "first"
    },
    "reference_heading": {
      "zh_font": "黑体",
      "size": "小三",
      "sz": 30,
      "align": "center"
    },
    "reference": {
      "zh_font": "宋体",
      "size": "五号",
      "sz": 21,
      "hanging_cm": 0.74
    }
  },
  "page": {
    "top_cm": 2.5,
    "bottom_cm": 2.5,
    "left_cm": 3.0,
    "right_cm": 2.0
  },
  "count": 5
})";
    EXPECT_EQ(json::dump(extract_comment_specs(recs), 2), want);
}

TEST(CommentParts, EachCategoryNamedAtAClauseStartTakesWhatFollows) {
    struct Case {
        const char* text;
        std::vector<CommentPart> want;
    };
    // A part keeps the separator that ends it, so the parts usually add up to the text. There are
    // two exceptions: level digits are rewritten, as "大纲级别2级" becomes "大纲级别二级" while the spaced
    // "大纲级别 1 级" stays, and an aside before heading names is dropped.
    const std::vector<Case> cases = {
        {"一级标题：黑体三号，居中；二级标题 4号宋体加粗",
         {{"h1", "一级标题：黑体三号，居中；"}, {"h2", "二级标题 4号宋体加粗"}}},
        // the text before the first name goes with it; "2级标题" is 二级标题
        {"请注意：一级标题黑体三号，2级标题黑体四号",
         {{"h1", "请注意：一级标题黑体三号，"}, {"h2", "二级标题黑体四号"}}},
        // the longest name at a place: "二级节标题" is level 3, not "节标题"
        {"章标题：黑体三号；二级节标题：黑体小四", {{"h1", "章标题：黑体三号；"}, {"h3", "二级节标题：黑体小四"}}},
        {"页边距：上2.5cm；正文：宋体小四号", {{"page", "页边距：上2.5cm；"}, {"body", "正文：宋体小四号"}}},
        // a name inside a clause speaks of its category in passing
        {"一级标题：黑体三号，与正文空一行", {{"h1", "一级标题：黑体三号，与正文空一行"}}},
        {"一级标题（章标题）：黑体三号", {{"h1", "一级标题（章标题）：黑体三号"}}},
        // attributes before the first name: the comment stays whole, as categorize_comment reads it
        {"黑体三号，居中。摘要、目录的页码用罗马数字", {{"toc", "黑体三号，居中。摘要、目录的页码用罗马数字"}}},
        // before names of heading levels alone, the opening is an aside on headings in general
        {"标题的字级（其余各级用小四号字，可加黑）一级标题用黑体；二级标题用宋体加粗",
         {{"h1", "一级标题用黑体；"}, {"h2", "二级标题用宋体加粗"}}},
        // an outline level of body text names no body
        {"黑体，四号，大纲级别正文文本，左对齐", {{"misc", "黑体，四号，大纲级别正文文本，左对齐"}}},
        {"二级标题：黑体四号，大纲级别2级；正文：宋体，大纲级别正文文本",
         {{"h2", "二级标题：黑体四号，大纲级别二级；"}, {"body", "正文：宋体，大纲级别正文文本"}}},
        {"请认真核对", {{"misc", "请认真核对"}}},
        // levels named by their number alone, an ordinal before it or not
        {"第一级标题：黑体三号，居中；第二级标题：黑体四号，加粗",
         {{"h1", "第一级标题：黑体三号，居中；"}, {"h2", "第二级标题：黑体四号，加粗"}}},
        {"一级标题黑体三号，二级黑体四号加粗", {{"h1", "一级标题黑体三号，"}, {"h2", "二级黑体四号加粗"}}},
        // a deeper level's requirements are no level 3's
        {"三级标题：宋体小四；四级标题：宋体小四加粗", {{"h3", "三级标题：宋体小四；"}, {"misc", "四级标题：宋体小四加粗"}}},
        // an outline level names no level; a level word that requires nothing is no name
        {"二级标题：黑体四号，大纲级别：一级，加粗", {{"h2", "二级标题：黑体四号，大纲级别：一级，加粗"}}},
        {"二级标题：黑体四号，大纲级别 1 级；一级标题：黑体三号",
         {{"h2", "二级标题：黑体四号，大纲级别 1 级；"}, {"h1", "一级标题：黑体三号"}}},
        {"一级标题：黑体三号；一级学科名称不加粗", {{"h1", "一级标题：黑体三号；一级学科名称不加粗"}}},
        {"", {{"misc", ""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(_comment_parts(c.text), c.want) << c.text;
    // Null and empty texts both yield a single misc part with no text, not an empty list.
    EXPECT_EQ(_comment_parts(std::nullopt), (std::vector<CommentPart>{{"misc", ""}}));
}

TEST(ExtractCommentSpecs, CombiningRules) {
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        std::string want;
    };
    // Page and categories combine differently. A later page comment replaces the earlier map
    // whole, and null means that no page comment was seen, against {} for one without readable
    // values. Category specs merge per key, and a list counts as one value: the first level 1
    // comment has tiers for one and two digits, the second states one digit at 0.5, and the
    // two-digit tier is gone from the result.
    const std::vector<Case> cases = {
        {"no comments", {}, R"({"cats": {}, "page": null, "count": 0})"},
        {"a remark counts but yields nothing", {"请认真核对"}, R"({"cats": {}, "page": null, "count": 1})"},
        {"a later page comment replaces the earlier whole",
         {"页边距：上2cm，下2cm", "页边距：左3cm"},
         R"({"cats": {}, "page": {"left_cm": 3.0}, "count": 2})"},
        {"a page comment without values leaves an empty map",
         {"页边距：上2cm", "页边距见学校文件"},
         R"({"cats": {}, "page": {}, "count": 2})"},
        {"a later null and a later list replace; unstated keys stay",
         {"一级标题：首行缩进2字符，编号1-9悬挂缩进0.6厘米，编号10-99悬挂缩进0.7厘米，加粗",
          "一级标题：首行缩进两字符，编号1-9悬挂缩进0.5厘米"},
         R"({"cats": {"h1": {"bold": true, "indent_chars": null, "indent_type": "first", "hanging_cm": 0.5, )"
         R"("hanging_tiers": [{"digits": 1, "cm": 0.5}]}}, "page": null, "count": 2})"},
        {"a category takes its place with its first non-empty spec",
         {"一级标题：请注意", "正文：宋体小四号", "一级标题：黑体三号"},
         R"({"cats": {"body": {"zh_font": "宋体", "size": "小四", "sz": 24}, "h1": {"zh_font": "黑体", "size": "三号", )"
         R"("sz": 32}}, "page": null, "count": 3})"},
        {"no marker: the whole text goes to the entries",
         {"参考文献：宋体五号"},
         R"({"cats": {"reference": {"zh_font": "宋体", "size": "五号", "sz": 21}}, "page": null, "count": 1})"},
        {"marker at the start: the whole text goes to the entries",
         {"参考文献内容：宋体五号"},
         R"({"cats": {"reference": {"zh_font": "宋体", "size": "五号", "sz": 21}}, "page": null, "count": 1})"},
        {"heading part alone", {"参考文献：黑体三号，居中。条目："},
         R"({"cats": {"reference_heading": {"zh_font": "黑体", "size": "三号", "sz": 32, "align": "center"}}, )"
         R"("page": null, "count": 1})"},
        {"a split whose parts state nothing yields nothing", {"参考文献见下。内容：按学校要求"},
         R"({"cats": {}, "page": null, "count": 1})"},
        // The attributes belong to the category they follow: level 2 is bold, never level 1.
        {"one comment, two categories", {"一级标题：黑体三号，居中；二级标题 4号宋体加粗，居左"},
         R"({"cats": {"h1": {"zh_font": "黑体", "size": "三号", "sz": 32, "align": "center"}, )"
         R"("h2": {"zh_font": "宋体", "size": "四号", "sz": 28, "bold": true, "align": "left"}}, "page": null, "count": 1})"},
        {"bold stays with the level whose clause it stands in",
         {"第一级标题：黑体三号，居中；第二级标题：黑体四号，加粗", "三级标题：宋体小四；四级标题：宋体小四加粗"},
         R"({"cats": {"h1": {"zh_font": "黑体", "size": "三号", "sz": 32, "align": "center"}, )"
         R"("h2": {"zh_font": "黑体", "size": "四号", "sz": 28, "bold": true}, "h3": {"zh_font": "宋体", "size": "小四", )"
         R"("sz": 24}}, "page": null, "count": 2})"},
        {"the reference_heading marker", {"__REF_HEADING__ 黑体三号"},
         R"({"cats": {"reference_heading": {"zh_font": "黑体", "size": "三号", "sz": 32}}, "page": null, "count": 1})"},
    };
    // In the level 4 case the misc part is discarded, which is what keeps its bold away from h3.
    for (const auto& c : cases) EXPECT_EQ(one_line(extract_comment_specs(records(c.texts))), c.want) << c.what;
}
