// The Markdown summary of a template profile at the head of reports.
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/platform/errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using vlm::format_profile::profile_summary_block;

namespace {

// The whole block for a missing profile: the tests compare it with equality, so no title, level
// lines or closing newline may be added beside it.
const std::string kNoProfile =
    "⚠️ **未使用学校模板画像**：本次按【通用规范】处理。\n"
    "> 如需按学校模板驱动，请在第①步选择学校模板并重新提取。\n";

// The leading newline is part of the text: it leaves a blank line between the reference line, the
// last item of the list, and the warning.
const std::string kNothingExtracted =
    "\n"
    "⚠️ **该模板未提取到格式要求**（无标准标题样式，且批注未写明要求）。\n"
    "> 本次修正/检查将退化为【通用规范】，可能无法满足学校精确要求。\n"
    "> 建议：① 确认模板是 Word 文档且内含标题样式或批注；② 换用学校官方模板文件重试。\n";

// Expected when some format was extracted but the comment count is zero or missing. Like the
// warning above it opens with a newline, so it can be appended directly to a block that ends in
// one.
const std::string kNoComments =
    "\n"
    "⚠️ 该模板**未检测到批注**：以下要素来自模板样式定义，可能与学校要求有出入。\n"
    "> 学校批注是最权威的格式要求；如学校有含批注的官方模板，请更换后重新提取。\n";

// Stands wherever no English face is set in a profile taken from a template. A manual profile
// words the note differently, so ManualProfile spells out its own text.
const std::string kDefaultEn = "Times New Roman（默认，模板未指定）";

// The line of a heading level with neither style nor values. It has no alignment part: unlike the
// faces and the size, which show a dash, alignment is left out when unset, as level 2 of
// FullProfile shows.
std::string empty_level(int n, const char* name) {
    return std::string("- ") + name + " L" + std::to_string(n) + "：样式（未提取） ｜ 中文字体 — ｜ 英文字体 " +
           kDefaultEn + " ｜ 字号 —\n";
}

// The line of the block that starts with `prefix`, or "".
std::string line_of(const std::string& block, const std::string& prefix) {
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t end = block.find('\n', pos);
        // A last line without a newline is still examined; `pos` then passes the block's end and
        // the loop stops.
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(pos, end - pos);
        // Searching backwards from position 0 can match only at the start of the line, so a prefix
        // that occurs further in does not count.
        if (line.rfind(prefix, 0) == 0) return line;
        pos = end + 1;
    }
    // Tests also expect "" on purpose, to state that a line such as the margins is absent from the
    // block.
    return "";
}

}  // namespace

TEST(SummaryBlock, NoProfile) {
    // Null and the empty object, text and array all count as no profile. Text that is not empty is
    // an error instead, as MapsOfTheWrongShapeFail checks.
    for (const Json& p : {Json(nullptr), Json::object(), Json(""), Json::array()}) {
        SCOPED_TRACE(p.dump());
        EXPECT_EQ(profile_summary_block(p), kNoProfile);
    }
}

TEST(SummaryBlock, BareSourceAndUnknownSource) {
    // Everything below the title line, shared by both checks, so that only the source name may
    // differ between them. There is no margin line, as neither profile has a page map.
    const std::string rest =
        "> 批注 0 条 ｜ 标题样式 0 级 ｜ 逐级要素 0 组\n" + empty_level(1, "一级标题") +
        empty_level(2, "二级标题") + empty_level(3, "三级标题") + "- 正文：中文字体 — ｜ 英文字体 " + kDefaultEn +
        " ｜ 字号 — ｜ 首行缩进 — ｜ 行距 —\n"
        "- 参考文献格式：未提取\n" +
        kNothingExtracted;
    EXPECT_EQ(profile_summary_block(Json{{"source", "模板.docx"}}), "### 学校模板画像摘要（来源：`模板.docx`）\n" + rest);
    // A source that is not set reads as unknown; the empty maps of an extracted profile count as
    // not set, so the "nothing extracted" warning wins over the "no comments" one.
    EXPECT_EQ(profile_summary_block(Json{{"source", ""}, {"headingStyles", Json::object()}, {"levels", Json::object()},
                                         {"comment_count", 0}}),
              "### 学校模板画像摘要（来源：`（未知）`）\n" + rest);
}

TEST(SummaryBlock, FullProfile) {
    // Level 1 has sz 30, which wins over the style's 32 and gives 15 磅. Level 2 has no size of its
    // own and takes the style's 21 half-points, 10.5 磅. Level 3 has sz 18, not above 20, so it is
    // read as 18 points and not halved to 9.
    const Json profile = Json::parse(R"({
      "source": "学校模板.docx",
      "headingStyles": {
        "1": {"level": 1, "styleId": "Heading1", "font": "黑体", "size": "32"},
        "2": {"level": 2, "styleId": "Heading2", "font": "", "size": "21"}
      },
      "levels": {
        "1": {"sz": 30, "zh_font": "黑体", "size": "小三", "align": "center"},
        "2": {"en_font": "Arial"},
        "3": {"sz": 18, "font": "楷体"},
        "body": {"zh_font": "宋体", "sz": 24, "indent_chars": 2, "line_val": 360},
        "h1": {"size": "小三"}
      },
      "page": {"top": "1701", "bottom": "1440", "left": "1800", "right": "1417"},
      "refExample": ["[1] 甲", "[2] 乙"],
      "spec": {},
      "comment_count": 3
    })");
    // All five keys of `levels` count as groups, `body` and `h1` included, though `h1` gets no
    // line. Line spacing 360 over 240 gives 1.5 倍, and a margin of 1417 twips, about 2.499 cm,
    // rounds to 2.50cm.
    const std::string want =
        "### 学校模板画像摘要（来源：`学校模板.docx`）\n"
        "> 批注 3 条 ｜ 标题样式 2 级 ｜ 逐级要素 5 组\n"
        "- 一级标题 L1：样式 `Heading1` ｜ 中文字体 黑体 ｜ 英文字体 " + kDefaultEn + " ｜ 字号 小三（15 磅） ｜ 对齐 居中\n"
        "- 二级标题 L2：样式 `Heading2` ｜ 中文字体 — ｜ 英文字体 Arial ｜ 字号 五号（10.5 磅）\n"
        "- 三级标题 L3：样式（未提取） ｜ 中文字体 楷体 ｜ 英文字体 " + kDefaultEn + " ｜ 字号 小二（18 磅）\n"
        "- 正文：中文字体 宋体 ｜ 英文字体 " + kDefaultEn + " ｜ 字号 小四（12 磅） ｜ 首行缩进 2 ｜ 行距 1.5 倍\n"
        "- 页边距：上 3.00cm ｜ 下 2.54cm ｜ 左 3.17cm ｜ 右 2.50cm\n"
        "- 参考文献格式：已提取（2 条例）\n";
    EXPECT_EQ(profile_summary_block(profile), want);

    Json no_comments = profile;
    no_comments.erase("comment_count");
    // Built from `want` by cutting at the text right after the count, so the 3 becomes 0 and the
    // remainder must stay the same, followed by the warning.
    EXPECT_EQ(profile_summary_block(no_comments), "### 学校模板画像摘要（来源：`学校模板.docx`）\n"
                                                   "> 批注 0" + want.substr(want.find(" 条 ｜ 标题样式")) + kNoComments);
    // A zero stored as a floating-point number must trigger the warning just as a missing count
    // does.
    no_comments["comment_count"] = 0.0;
    EXPECT_NE(profile_summary_block(no_comments).find("未检测到批注"), std::string::npos);
}

TEST(SummaryBlock, FragmentValues) {
    struct Case {
        Json profile;
        const char* prefix;
        std::string line;
    };
    // Zero and empty values are passed over for the next source: sz 0 and size "" give way to the
    // style's 25, shown as 12.5 磅, and indent_chars 0 gives way to firstLineChars, or to a dash
    // when there is none. With the auto rule, 300 over 240 is 1.25 and 416 over 240 rounds to
    // 1.73.
    const std::vector<Case> cases = {
        // Sizes: display names unchanged, above 20 half-points, 20 or less points; ls before h.
        {Json::parse(R"({"levels": {"1": {"sz": 30}}, "headingStyles": {"1": {"size": "32"}}})"), "- 一级",
         "- 一级标题 L1：样式（未提取） ｜ 中文字体 — ｜ 英文字体 " + kDefaultEn + " ｜ 字号 小三（15 磅）"},
        {Json::parse(R"({"levels": {"1": {"sz": 0, "size": ""}}, "headingStyles": {"1": {"size": "25"}}})"), "- 一级",
         "- 一级标题 L1：样式（未提取） ｜ 中文字体 — ｜ 英文字体 " + kDefaultEn + " ｜ 字号 12.5 磅"},
        {Json::parse(R"({"levels": {"body": {"size": "12pt", "indent_chars": 0, "firstLineChars": "200", "line": "240"}}})"),
         "- 正文", "- 正文：中文字体 — ｜ 英文字体 " + kDefaultEn + " ｜ 字号 12pt ｜ 首行缩进 200 ｜ 行距 单倍"},
        {Json::parse(R"({"levels": {"body": {"font": "仿宋", "sz": 10.5, "indent_chars": 0}}})"), "- 正文",
         "- 正文：中文字体 仿宋 ｜ 英文字体 " + kDefaultEn + " ｜ 字号 五号（10.5 磅） ｜ 首行缩进 — ｜ 行距 —"},
        // Spacing and sizes in the supervisor's words: points for exact and at-least rules, 240ths
        // of a line otherwise; a size name with or without 号, a size between names in points.
        {Json::parse(R"({"levels": {"body": {"line_rule": "exact", "line_val": 20, "size": "小四号"}}})"), "- 正文",
         "- 正文：中文字体 — ｜ 英文字体 " + kDefaultEn + " ｜ 字号 小四（12 磅） ｜ 首行缩进 — ｜ 行距 固定值 20 磅"},
        {Json::parse(R"({"levels": {"body": {"line_rule": "atLeast", "line_val": "12", "size": "三号"}}})"), "- 正文",
         "- 正文：中文字体 — ｜ 英文字体 " + kDefaultEn + " ｜ 字号 三号（16 磅） ｜ 首行缩进 — ｜ 行距 最小值 12 磅"},
        {Json::parse(R"({"levels": {"body": {"line_rule": "auto", "line_val": 300, "sz": 25}}})"), "- 正文",
         "- 正文：中文字体 — ｜ 英文字体 " + kDefaultEn + " ｜ 字号 12.5 磅 ｜ 首行缩进 — ｜ 行距 多倍 1.25"},
        {Json::parse(R"({"levels": {"body": {"line_rule": "auto", "line_val": 416}}})"), "- 正文",
         "- 正文：中文字体 — ｜ 英文字体 " + kDefaultEn + " ｜ 字号 — ｜ 首行缩进 — ｜ 行距 多倍 1.73"},
        {Json::parse(R"({"levels": {"body": {"line_rule": "single", "line_val": 240}}})"), "- 正文",
         "- 正文：中文字体 — ｜ 英文字体 " + kDefaultEn + " ｜ 字号 — ｜ 首行缩进 — ｜ 行距 单倍"},
        // Margins: not numbers unchanged, empty stays empty, missing shows a dash.
        {Json::parse(R"({"levels": {"1": {}}, "page": {"top": "2.5厘米", "bottom": "", "left": 567}})"), "- 页边距",
         "- 页边距：上 2.5厘米 ｜ 下  ｜ 左 1.00cm ｜ 右 —"},
        // A reference spec without samples is no extracted list: never "已提取（0 条例）".
        {Json::parse(R"({"levels": {"reference": {"sz": 21}}})"), "- 参考", "- 参考文献格式：未提取"},
        {Json::parse(R"({"spec": {"reference": {"sz": 21}}})"), "- 参考", "- 参考文献格式：未提取"},
        {Json::parse(R"({"spec": {"reference": {"sz": 21}}, "refExample": ["[1] 作者. 题名"]})"), "- 参考",
         "- 参考文献格式：已提取（1 条例）"},
        {Json::parse(R"({"spec": {"reference": null}, "levels": {"reference": {}}, "refExample": []})"), "- 参考",
         "- 参考文献格式：未提取"},
        {Json::parse(R"({"page": {}})"), "- 页边距", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile.dump());
        // The whole line is compared, so an extra part at its end, such as an alignment nobody
        // set, fails the case as well.
        EXPECT_EQ(line_of(profile_summary_block(c.profile), c.prefix), c.line);
    }
}

TEST(SummaryBlock, ManualProfile) {
    Json manual = Json::parse(R"({
      "source": "手动填写格式",
      "manual": true,
      "headingStyles": {"1": {"styleId": "Heading1", "name": "标题 1"}, "2": {"styleId": "Heading2", "name": "标题 2"},
                        "3": {"styleId": "Heading3", "name": "标题 3"}},
      "levels": {"1": {"zh_font": "黑体", "sz": 32}, "body": {"zh_font": "宋体", "sz": 24}},
      "spec": {"page": {"top_cm": 2.5}},
      "comment_count": 0
    })");
    const std::string block = profile_summary_block(manual);
    // What the user filled in is the requirement: no template, no comments, nothing to warn of.
    EXPECT_EQ(line_of(block, "###"), "### 格式要求摘要（手动填写）");
    // The comment count is dropped from this line. `line_of` returns the first match, so a
    // warning's "> " line further down would not be seen here; the `ends_with` check below covers
    // that.
    EXPECT_EQ(line_of(block, "> "), "> 标题样式 3 级 ｜ 逐级要素 2 组");
    EXPECT_EQ(line_of(block, "- 三级"),
              "- 三级标题 L3：样式 `Heading3` ｜ 中文字体 — ｜ 英文字体 Times New Roman（默认，未填写） ｜ 字号 —");
    // The margin in `spec` does not produce a margin line; the cases above that show one have a
    // `page` map at the top level.
    EXPECT_EQ(line_of(block, "- 页边距"), "");
    EXPECT_EQ(line_of(block, "- 参考"), "- 参考文献格式：未提取");
    EXPECT_TRUE(block.ends_with("- 参考文献格式：未提取\n"));
    // Holds for the whole block, which is why the default face's note says 未填写 here and not that
    // the template left it open.
    EXPECT_EQ(block.find("模板"), std::string::npos);
    EXPECT_EQ(block.find("批注"), std::string::npos);
    // Values for the reference level do not make the format extracted in a manual profile either,
    // as there are still no sample entries.
    manual["levels"]["reference"] = {{"zh_font", "宋体"}};
    EXPECT_EQ(line_of(profile_summary_block(manual), "- 参考"), "- 参考文献格式：未提取");
}

TEST(SummaryBlock, MapsOfTheWrongShapeFail) {
    // Each text puts a string or an array where a map is needed, from a single style or level up
    // to the profile itself. They must fail with the program's own error type and not pass as
    // unset values.
    for (const char* text : {R"({"headingStyles": {"1": "Heading1"}})", R"({"headingStyles": ["Heading1"]})",
                             R"({"levels": {"body": [1]}})", R"({"page": "2.54cm"})", R"({"spec": [1]})",
                             R"("模板")"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(profile_summary_block(Json::parse(text)), vlm::Error);
    }
    // A bare style-id text at a level this block does not read is passed over.
    EXPECT_NO_THROW(profile_summary_block(Json::parse(R"({"headingStyles": {"4": "Heading4"}})")));
}
