// The forms' logic: value paths, size names, the manual form's rows, the converters, the manual
// profile builder and the requirement summary.
#include "vlm_app/gui/forms.hpp"
#include "vlm_app/engine/engine.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "tests/support/fixture.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vlm::gui {
namespace {

// A read that runs into a missing key or a null gives null instead of throwing. A write builds
// whatever maps the path needs, so callers can address nested values without checking each level
// first.
TEST(DeepPaths, GetAndSet) {
    Json p = json::parse(R"({"spec": {"page": null, "h1": {"sz": 32}}, "levels": {"1": {"zh_font": "黑体"}}})");
    EXPECT_TRUE(_deep_get(p, {"spec", "page", "top_cm"}).is_null());
    EXPECT_TRUE(_deep_get(p, {"nope", "x"}).is_null());
    EXPECT_EQ(_deep_get(p, {"levels", "1"}), json::parse(R"({"zh_font": "黑体"})"));
    // The empty path names the root, so the whole document comes back.
    EXPECT_EQ(_deep_get(p, {}), p);
    // Here "page" exists but is null, and the write turns it into a map. The text comparison below
    // also holds it to its place ahead of "h1": key order is part of the expected result.
    _deep_set(p, {"spec", "page", "top_cm"}, 2.5);
    EXPECT_EQ(json::dump(p["spec"], -1), R"({"page": {"top_cm": 2.5}, "h1": {"sz": 32}})");
    _deep_set(p, {"levels", "1", "zh_font", "x"}, 1);  // through a text: replaced by a map
    EXPECT_EQ(json::dump(p["levels"], -1), R"({"1": {"zh_font": {"x": 1}}})");
    Json fresh = Json::object();
    // On an empty document the step "1" becomes an object key, not an array index, although it
    // looks like a number.
    _deep_set(fresh, {"levels", "1", "zh_font"}, "宋体");
    EXPECT_EQ(json::dump(fresh, -1), R"({"levels": {"1": {"zh_font": "宋体"}}})");
}

TEST(SizeNames, TypedSizesToPoints) {
    struct Case {
        std::optional<std::string> in;
        std::optional<double> pt;
    } cases[] = {
        {"小四", 12},  {" 五号 ", 10.5}, {"小四号", 12}, {"四号", 14},   {"初号", 42},        {"八号", 5},
        {"12", 12},    {"10.5", 10.5},   {"１２", 12},   {"-3", -3},     {"0", 0},            {"", std::nullopt},
        {"　", std::nullopt}, {std::nullopt, std::nullopt}, {"12pt", std::nullopt}, {"12磅", std::nullopt},
        {"大四", std::nullopt}, {"小七", std::nullopt}, {"小七号", std::nullopt}, {"小八号", std::nullopt},
        {"一号或二号", 26},
        {"二号一号", 26}, {"小五或小一", 24},
    };
    // Names and plain numbers both give points, after half- or full-width spaces are trimmed.
    // Numbers have no range check, so -3 and 0 pass, but a unit suffix as in "12pt" gives nothing.
    // "小七号" must not match on the "七号" inside it. When a text holds two names, their order in the
    // text does not decide: "二号一号" and "一号或二号" both give 26.
    for (const auto& c : cases) EXPECT_EQ(_cn_size_to_pt(c.in), c.pt) << c.in.value_or("<none>");
}

// Only the last dot of the last component counts. Dots in folder names stay, and leading dots, as
// in ".profile" or "..x", do not start an extension.
TEST(BaseNoExt, DropsTheLastComponentsExtension) {
    EXPECT_EQ(_base_no_ext("/home/u/论文.终稿.docx"), "/home/u/论文.终稿");
    EXPECT_EQ(_base_no_ext("/home/u/a.b/论文"), "/home/u/a.b/论文");
    EXPECT_EQ(_base_no_ext("/home/u/.profile"), "/home/u/.profile");
    EXPECT_EQ(_base_no_ext("..x"), "..x");
    EXPECT_EQ(_base_no_ext("论文.docx"), "论文");
}

TEST(ManualForm, SeventyRowsElevenSectionsUniqueKeys) {
    const auto& rows = _MANUAL_FORM();
    ASSERT_EQ(rows.size(), 70u);
    std::set<std::string> keys;
    int sections = 0;
    for (const auto& r : rows) {
        // A row without a key is a section heading and must carry neither kind nor hint. The 70
        // rows thus leave 59 with keys.
        if (!r.key) {
            ++sections;
            EXPECT_FALSE(r.kind || r.hint);
            continue;
        }
        // The insert reports false for a repeated key. The manual profile builder looks values up
        // by these keys, so two rows with the same key could not be told apart.
        EXPECT_TRUE(keys.insert(*r.key).second) << *r.key;
    }
    EXPECT_EQ(sections, 11);
    EXPECT_TRUE(keys.count("2_line_val") && keys.count("ref_i_hanging_3") && keys.count("page_right"));
    EXPECT_FALSE(keys.count("body_bold"));
}

TEST(Converters, Tables) {
    using P = std::pair<std::optional<long long>, std::optional<std::string>>;
    // The first member is in half-points, as Word stores sizes, so 12 pt gives 24; the second
    // keeps the typed text.
    EXPECT_EQ(_m_sz("小四"), (P{24, "小四"}));
    EXPECT_EQ(_m_sz("五号"), (P{21, "五号"}));
    EXPECT_EQ(_m_sz("初号"), (P{84, "初号"}));
    EXPECT_EQ(_m_sz("10.5"), (P{21, "10.5"}));
    // 12.3 doubles to 24.6 and the fraction is dropped, not rounded up to 25. In the next case 0.2
    // ends as 0, which still counts as a value.
    EXPECT_EQ(_m_sz("12.3"), (P{24, "12.3"}));
    EXPECT_EQ(_m_sz("0.2"), (P{0, "0.2"}));
    // This converter is stricter than _cn_size_to_pt, which accepts "小四号" as 12 pt.
    for (const char* bad : {"小四号", "12pt", "abc", ""}) EXPECT_EQ(_m_sz(bad), (P{std::nullopt, std::nullopt})) << bad;
    EXPECT_EQ(_m_sz(nullptr), (P{std::nullopt, std::nullopt}));

    // Folds rule and value into one string. The dump keeps whole numbers and doubles apart, so 240
    // and 20.0 are checked for type as well.
    auto line = [](const Json& t, const Json& v) {
        auto [rule, val] = _m_line(t, v);
        return rule ? *rule + "=" + json::dump(val, -1) : std::string("none");
    };
    // The fixed choices ignore the value field, even a filled one such as "99". They count 240 to
    // a line, so 1.5 lines give 360 and 2 lines give 480.
    EXPECT_EQ(line("单倍行距", "99"), "single=240");
    EXPECT_EQ(line("1.5倍行距", nullptr), "auto=360");
    EXPECT_EQ(line("2倍行距", ""), "auto=480");
    EXPECT_EQ(line("固定值(磅)", "20"), "exact=20.0");
    EXPECT_EQ(line("最小值(磅)", "12.5"), "atLeast=12.5");
    // Exact and at-least spacing need a number; without one the rule is dropped too, so no
    // half-filled pair comes out.
    EXPECT_EQ(line("固定值(磅)", ""), "none");
    EXPECT_EQ(line("固定值(磅)", nullptr), "none");
    EXPECT_EQ(line("多倍行距", "2"), "none");

    EXPECT_EQ(_m_num("1.5"), 1.5);
    EXPECT_EQ(_m_num(" 3 "), 3.0);
    EXPECT_EQ(_m_num("-1"), -1.0);
    EXPECT_EQ(_m_num("２"), 2.0);
    EXPECT_EQ(_m_num("两"), std::nullopt);
    EXPECT_EQ(_m_num(""), std::nullopt);
    // The number overflows a double and is treated as unreadable, which keeps infinity out of the
    // profile.
    EXPECT_EQ(_m_num("1e999"), std::nullopt);

    EXPECT_EQ(_m_align("居中"), "center");
    EXPECT_EQ(_m_align("两端对齐"), "both");
    EXPECT_EQ(_m_align("center"), std::nullopt);
    // Alignment labels must match exactly; unlike _m_num, this converter does not trim spaces.
    EXPECT_EQ(_m_align(" 居中"), std::nullopt);
}

TEST(ManualProfile, EmptyFormAndGlobalEnglishFont) {
    // Even an empty form yields the heading styles and an empty "levels", but no "spec" key.
    EXPECT_EQ(json::dump(_build_manual_profile(Json::object())),
              R"({
  "source": "手动填写格式",
  "manual": true,
  "comment_count": 0,
  "headingStyles": {
    "1": {
      "styleId": "Heading1",
      "name": "标题 1"
    },
    "2": {
      "styleId": "Heading2",
      "name": "标题 2"
    },
    "3": {
      "styleId": "Heading3",
      "name": "标题 3"
    }
  },
  "levels": {}
})");
    Json p = _build_manual_profile(Json{{"global_en_font", "Times New Roman"}});
    EXPECT_EQ(json::dump(p["levels"], -1),
              R"({"1": {"en_font": "Times New Roman"}, "2": {"en_font": "Times New Roman"}, "3": {"en_font": "Times New Roman"}, )"
              R"("body": {"en_font": "Times New Roman"}, "abstract_title": {"en_font": "Times New Roman"}, )"
              R"("abstract": {"en_font": "Times New Roman"}, "reference_heading": {"en_font": "Times New Roman"}, )"
              R"("reference": {"en_font": "Times New Roman", "style": "gb7714", "format": "sequential"}})");
    // With ref_use_default set, the global font no longer reaches the references: "reference"
    // keeps just its style and format, and "reference_heading" is not created.
    Json d = _build_manual_profile(Json{{"global_en_font", "Times New Roman"}, {"ref_use_default", true}});
    EXPECT_EQ(json::dump(d["levels"]["reference"], -1), R"({"style": "gb7714", "format": "sequential"})");
    EXPECT_FALSE(d["levels"].contains("reference_heading"));
}

TEST(ManualProfile, SectionsTiersAndMargins) {
    // The raw string needs the J delimiter because "固定值(磅)" puts a closing bracket right before a
    // quote, which would end a plain one.
    Json v = json::parse(R"J({"1_en_font": "Arial", "global_en_font": "Calibri", "2_bold": true, "1_size": "小初",
        "1_before": "0", "1_after": "6磅", "body_indent": "0", "body_line_type": "固定值(磅)", "body_line_val": "20",
        "ref_i_hanging_2": "4", "page_left": "3"})J");
    Json p = _build_manual_profile(v);
    // The level's own font wins over the global one, and "小初" is 36 pt, hence 72. "0" is a real
    // value and is kept as 0.0, while "6磅" is not a number and leaves no after-spacing key.
    EXPECT_EQ(json::dump(p["levels"]["1"], -1),
              R"({"en_font": "Arial", "sz": 72, "size": "小初", "before_pt": 0.0})");
    EXPECT_EQ(json::dump(p["levels"]["2"], -1), R"({"en_font": "Calibri", "bold": true})");
    EXPECT_EQ(json::dump(p["levels"]["body"], -1),
              R"({"en_font": "Calibri", "line_rule": "exact", "line_val": 20.0, "indent_chars": 0.0, "indent_type": "first"})");
    EXPECT_EQ(json::dump(p["levels"]["reference"], -1),
              R"({"en_font": "Calibri", "hanging_tiers": [{"digits": 2, "chars": 4.0}], "indent_type": "hanging", )"
              R"("style": "gb7714", "format": "sequential"})");
    EXPECT_EQ(json::dump(p["spec"], -1), R"({"page": {"left_cm": 3.0}})");
    // Bold was set for level 2 alone and must not spread to its neighbour.
    EXPECT_FALSE(p["levels"]["3"].contains("bold"));
}

// 单倍 is written as its own rule; the check must hold a thesis to it as to any other spacing.
TEST(ManualProfile, SingleSpacingIsChecked) {
    const vlm::test::TempDir dir;
    // A line of 360 with the auto rule is 360 / 240 = 1.5 lines, so these paragraphs break a
    // single-spacing requirement and meet a 1.5 one.
    const std::string para = "<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr>"
                             "<w:r><w:t>这是一段正文内容，用来检查行距是否合乎要求。</w:t></w:r></w:p>";
    std::string body = "<w:p><w:r><w:t>第一章 绪论</w:t></w:r></w:p>";  // body text starts after a chapter title
    for (int i = 0; i < 3; ++i) body += para;
    const std::string thesis = vlm::test::make_docx(dir.file("t.docx"), body);
    struct Case {
        const char* type;
        bool finding;
    } cases[] = {{"单倍行距", true}, {"1.5倍行距", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string profile = dir.file("p.json");
        fileio::write_output(profile, json::dump(_build_manual_profile(Json{{"body_line_type", c.type}}), 2));
        const std::string report = engine::run_check(thesis, profile);
        // The second case needs this finding to be absent, which shows that the first one comes
        // from the spacing and is not reported for every profile.
        EXPECT_EQ(report.find("正文行距应为 单倍（手动填写）") != std::string::npos, c.finding) << report;
    }
}

TEST(RequirementSummary, Lines) {
    using V = std::vector<std::string>;
    EXPECT_EQ(_profile_summary(Json::object()), (V{"（未从模板提取到明确的格式要求，将按通用规范处理。）"}));
    // These margins are in twentieths of a point, about 567 to the centimetre: 1701 gives 3.00 and
    // 1800 gives 3.17.
    EXPECT_EQ(_profile_summary(json::parse(R"({"page": {"top": "1701", "bottom": "1701", "left": "1800", "right": "1800"}})")),
              (V{"· 页边距：上 3.00 下 3.00 左 3.17 右 3.17（厘米）"}));
    // One unreadable side makes the whole line fall back to a general "extracted" note instead of
    // showing some of the margins.
    EXPECT_EQ(_profile_summary(json::parse(R"({"page": {"top": "", "bottom": "1", "left": "1", "right": "1"}})")),
              (V{"· 页边距：已提取"}));
    // Centimetre values under "spec" win over "page" and are printed as given, so 3.0 keeps its
    // decimal and 2 gains none.
    EXPECT_EQ(_profile_summary(json::parse(
                  R"({"spec": {"page": {"top_cm": 2.5, "bottom_cm": 2.5, "left_cm": 3.0, "right_cm": 2}}, "page": {"top": "1"}})")),
              (V{"· 页边距：上 2.5 下 2.5 左 3.0 右 2（厘米）"}));
    // A zero or null margin counts as not set, which leaves nothing to report.
    EXPECT_EQ(_profile_summary(json::parse(R"({"spec": {"page": {"top_cm": 0}}, "page": {"top": null}})")),
              (V{"（未从模板提取到明确的格式要求，将按通用规范处理。）"}));
    // Bold is not listed for body text, though it is for headings further down.
    EXPECT_EQ(_profile_summary(json::parse(R"({"levels": {"body": {"bold": true}}})")),
              (V{"· 正文：英文 Times New Roman(默认)"}));
    EXPECT_EQ(_profile_summary(json::parse(
                  R"({"body": {"font": "宋体", "size": "24", "firstLineChars": "200", "line": "330"}})")),
              (V{"· 正文：字体 宋体，英文 Times New Roman(默认)，字号 小四，首行缩进 2 字符，行距 16 磅"}));
    // A multiple counts 240ths of a line; exact and at-least values are points.
    EXPECT_EQ(_profile_summary(json::parse(R"({"levels": {"body": {"line_rule": "auto", "line_val": 300}}})")),
              (V{"· 正文：英文 Times New Roman(默认)，行距 多倍 1.25"}));
    EXPECT_EQ(_profile_summary(json::parse(R"({"levels": {"body": {"line_rule": "exact", "line_val": 20}}})")),
              (V{"· 正文：英文 Times New Roman(默认)，行距 固定值 20 磅"}));
    EXPECT_EQ(_profile_summary(json::parse(R"({"levels": {"body": {"line_rule": "atLeast", "line_val": 12}}})")),
              (V{"· 正文：英文 Times New Roman(默认)，行距 最小值 12 磅"}));
    EXPECT_EQ(_profile_summary(json::parse(R"({"levels": {"body": {"line_rule": "single", "line_val": 240}}})")),
              (V{"· 正文：英文 Times New Roman(默认)，行距 单倍"}));
    // A zero line_val drops the spacing part, and the "line" value beside it is not used in its
    // place.
    EXPECT_EQ(_profile_summary(json::parse(R"({"levels": {"body": {"sz": 21, "line_val": 0, "line": "400"}}})")),
              (V{"· 正文：英文 Times New Roman(默认)，字号 五号"}));
    // Each heading level finds its values in a different place: the empty "1" falls through to
    // "h1" in "spec", and level 3 comes from "headings". The unreadable size "ab" drops just that
    // part of the line.
    EXPECT_EQ(_profile_summary(json::parse(
                  R"({"levels": {"1": {}}, "spec": {"h1": {"zh_font": "黑体", "size": "小二", "align": "center", "bold": true},
                      "h2": {"align": "distribute", "sz": "ab"}}, "headings": {"3": {"font": "楷体", "size": "32"}}})")),
              (V{"· 一级标题：字体 黑体，英文 Times New Roman(默认)，字号 小二，对齐 居中，加粗",
                 "· 二级标题：英文 Times New Roman(默认)，对齐 分散对齐", "· 三级标题：字体 楷体，英文 Times New Roman(默认)，字号 三号"}));
    std::string long_text(50, 'x');
    // A level given as plain text is trimmed first and then cut to 40 characters, so the leading
    // spaces do not use up the limit. The output has a fixed order: the abstract comes before the
    // contents although the input lists them the other way round.
    EXPECT_EQ(_profile_summary(Json{{"levels", {{"toc", "  " + long_text}, {"abstract", {{"zh_font", "黑体"}}}}}}),
              (V{"· 摘要：中文字体 黑体，英文 Times New Roman(默认)", "· 目录：" + std::string(40, 'x')}));
}

TEST(Sha1, FirstTenHexDigits) {
    // The expected values are the leading digits of the well-known SHA-1 digests of these inputs,
    // in lower case.
    EXPECT_EQ(sha1_prefix10("abc"), "a9993e3647");
    EXPECT_EQ(sha1_prefix10(""), "da39a3ee5e");
}

}  // namespace
}  // namespace vlm::gui
