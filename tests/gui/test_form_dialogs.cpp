// The format-requirement dialogs: the row values and edits of the template-requirements
// confirmation and how they reach the profile file, the dialog itself answered by the test on a
// real window, the manual format form and what confirming it does, and the start-up
// re-extraction giving way to a profile confirmed meanwhile.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/confirm_dialog.hpp"
#include "vlm_app/gui/forms.hpp"
#include "vlm_app/gui/paths.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/widgets.hpp"

#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/engine/engine.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include "tests/gui/window_fixture.hpp"
#include "tests/support/fixture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace vlm::gui {
namespace {

namespace fs = std::filesystem;

const EditField& row_named(std::string_view label) {
    for (const auto& f : EDIT_FIELDS)
        if (f.label == label) return f;
    throw Error("no row " + std::string(label));
}

std::string shown(const Json& profile, std::string_view label) {
    return _field_value(profile, _row_candidates(row_named(label)));
}

TEST(ConfirmRows, DisplayValues) {
    const Json p = json::parse(R"({
        "levels": {"body": {"sz": 21, "line_val": 20}, "1": {"size": "小四", "align": "start"}, "2": {"sz": "２４"},
                   "3": {"sz": "大号"}, "abstract": {"zh_font": ""}, "ack": {"zh_font": 0}},
        "spec": {"body": {"font": "宋体"}, "page": {"top_cm": 3.0}, "abstract": {"zh_font": "楷体"}},
        "body": {"line": 360, "firstLineChars": "200", "font": "仿宋"},
        "page": {"top": "1701", "bottom": 1440, "left": "x"},
        "refExample": ["[1] 张三."]})");
    struct Case {
        std::string_view label, text;
    } cases[] = {
        {"正文字号", "10.5"},       // 21 half-points
        {"正文字体", "宋体"},       // the later candidate fills an empty first one
        {"正文行距", "20"},         // levels first; body/line would have shown 18
        {"首行缩进(字符)", "2"},    // Word's hundredths of a character
        {"一级标题字号", "小四"},   // a display name as it is
        {"一级标题对齐", "start"},  // no code of the table: shown unchanged
        {"二级标题字号", "12"},     // a text with full-width digits still reads as a number
        {"三级标题字号", "大号"},   // no number: the text form
        {"页边距 上(厘米)", "3.0"}, // the comment's centimetres as they are
        {"页边距 下(厘米)", "2.54"},
        {"页边距 左(厘米)", "x"},
        {"页边距 右(厘米)", ""},
        {"摘要正文字体", "楷体"},   // an empty text counts as no value
        {"致谢正文字体", "0"},      // 0 is a value
        {"附录标题字体", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(p, c.label), c.text) << c.label;
    EXPECT_EQ(shown(json::parse(R"({"body": {"line": 360}})"), "正文行距"), "18");
    EXPECT_EQ(shown(json::parse(R"({"page": {"top": 1701}})"), "页边距 上(厘米)"), "3.00");
}

// A row shows the requirement the check and the fixer apply, read the way they read it; a value
// kept anywhere else in the profile shows nothing.
TEST(ConfirmRows, ShowWhatTheCheckApplies) {
    struct Case {
        const char* profile;
        std::string_view label, text;
    } cases[] = {
        // The template's default paragraph style is no requirement.
        {R"({"levels": {"body": {}}, "body": {"font": "宋体", "size": "21"}})", "正文字体", ""},
        {R"({"levels": {"body": {}}, "body": {"font": "宋体", "size": "21"}})", "正文字号", ""},
        {R"({"spec": {"body": {"font": "宋体"}}})", "正文字体", ""},
        // Without a body level the check takes the comments' body category.
        {R"({"levels": {"body": {}}, "spec": {"cats": {"body": {"zh_font": "黑体", "sz": 24, "indent_chars": 2}}}})",
         "正文字体", "黑体"},
        {R"({"levels": {"body": {}}, "spec": {"cats": {"body": {"zh_font": "黑体", "sz": 24, "indent_chars": 2}}}})",
         "正文字号", "小四（12 磅）"},
        {R"({"levels": {"body": {}}, "spec": {"cats": {"body": {"zh_font": "黑体", "sz": 24, "indent_chars": 2}}}})",
         "首行缩进(字符)", "2"},
        {R"({"levels": {"1": {"align": "both"}}})", "一级标题对齐", "两端对齐"},
        {R"({"levels": {"1": {"size": "小四"}}})", "一级标题字号", ""},  // a size name without half-points
        {R"({"levels": {"2": {}}, "headings": {"2": {"font": "SimHei", "size": "28"}}})", "二级标题字体", ""},
        // Margins a comment states are the requirement, the template's own then are not.
        {R"({"spec": {"page": {"top_cm": 2.5}}, "page": {"top": "1701", "bottom": "1440"}})", "页边距 上(厘米)", "2.5"},
        {R"({"spec": {"page": {"top_cm": 2.5}}, "page": {"top": "1701", "bottom": "1440"}})", "页边距 下(厘米)", ""},
        {R"({"spec": {"page": null}, "page": {"top": "1701"}})", "页边距 上(厘米)", "3.00"},
        // A part's title is formatted by its own spec, not by the part's body text.
        {R"({"levels": {"abstract": {"zh_font": "楷体", "sz": 24}}})", "摘要标题字体", ""},
        {R"({"levels": {"abstract": {"zh_font": "楷体", "sz": 24}}})", "摘要正文字体", "楷体"},
        {R"({"levels": {"ack_title": {"zh_font": "黑体"}}})", "致谢标题字体", "黑体"},
        {R"({"refExample": ["[1] 张三."]})", "参考文献格式", "未提取（按通用规范检查）"},
        {R"({"levels": {"reference": {"zh_font": "宋体"}}})", "参考文献格式", "已提取"},
        // A profile the check refuses shows nothing; the check then says why.
        {R"({"levels": [1], "page": {"top": "1701"}})", "页边距 上(厘米)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_initial_text(row_named(c.label), _applied_requirements(json::parse(c.profile))), c.text)
            << c.profile << " " << c.label;
    // The summary reads the same: no body line where the check has no body requirement.
    const auto lines = _profile_summary(_applied_requirements(json::parse(
        R"({"levels": {"body": {}, "1": {"zh_font": "黑体", "sz": 30}}, "body": {"font": "宋体", "size": "21"}})")));
    EXPECT_EQ(lines, (std::vector<std::string>{"· 一级标题：字体 黑体，英文 Times New Roman(默认)，字号 小三"}));
}

// The rows of a confirmation built on `profile`, and their texts as shown.
struct ConfirmForm {
    std::vector<RowRecord> rows;
    std::vector<std::string> texts;
};
ConfirmForm confirm_form(const Json& profile) {
    ConfirmForm f;
    for (const auto& field : EDIT_FIELDS) {
        f.rows.push_back({_row_candidates(field), field.kind, _initial_text(field, _applied_requirements(profile)),
                          std::string(field.label)});
        f.texts.push_back(f.rows.back().initial);
    }
    return f;
}

// The edits of one confirmation from the texts typed into rows built on `profile`.
std::vector<ProfileEdit> edits_for(const Json& profile, const std::vector<std::pair<std::string_view, std::string>>& typed) {
    ConfirmForm f = confirm_form(profile);
    for (std::size_t i = 0; i < f.rows.size(); ++i)
        for (const auto& [label, t] : typed)
            if (label == f.rows[i].label) f.texts[i] = t;
    return _collect_edits(f.rows, f.texts);
}

TEST(ConfirmRows, TypedChangesBecomeEdits) {
    const Json p = json::parse(R"({"levels": {"body": {"sz": 21, "line_rule": "auto"}, "1": {"align": "center"}},
                                   "spec": {"body": {"font": "宋体"}}, "refExample": ["x"]})");
    using E = std::vector<ProfileEdit>;
    const KeyPath sz{"levels", "body", "sz"};
    struct Case {
        std::vector<std::pair<std::string_view, std::string>> typed;
        E edits;
    } cases[] = {
        {{}, {}},
        {{{"正文字号", "五号（10.5 磅）"}}, {}},  // as shown
        {{{"正文字号", "10"}}, {{sz, 20}}},
        {{{"正文字号", "五号"}}, {{sz, 21}}},
        {{{"正文字号", "小四号"}}, {{sz, 24}}},
        {{{"正文字号", "10.25"}}, {{sz, 20}}},  // 20.5 half-points: the even neighbour
        {{{"正文字号", "12pt"}}, {{sz, 24}}},
        {{{"正文字号", "13 磅"}}, {{sz, 26}}},
        {{{"正文字号", "小四（12 磅）"}}, {{sz, 24}}},  // a choice of the list
        {{{"正文字号", "大号"}}, {}},
        {{{"首行缩进(字符)", "2"}},
         {{{"levels", "body", "indent_chars"}, 2.0}, {{"levels", "body", "indent_type"}, "first"}}},
        {{{"首行缩进(字符)", "两字符"}}, {}},
        {{{"正文行距", " 固定值 20 磅 "}},
         {{{"levels", "body", "line_val"}, 20.0}, {{"levels", "body", "line_rule"}, "exact"}}},
        {{{"正文行距", "最小值12磅"}},
         {{{"levels", "body", "line_val"}, 12.0}, {{"levels", "body", "line_rule"}, "atLeast"}}},
        {{{"正文行距", "1.5 倍"}}, {{{"levels", "body", "line_val"}, 360}, {{"levels", "body", "line_rule"}, "auto"}}},
        {{{"正文行距", "单倍"}}, {{{"levels", "body", "line_val"}, 240}, {{"levels", "body", "line_rule"}, "auto"}}},
        {{{"正文行距", "多倍 1.25"}}, {{{"levels", "body", "line_val"}, 300}, {{"levels", "body", "line_rule"}, "auto"}}},
        {{{"正文行距", "20"}}, {}},  // neither points nor lines: refused before it gets here
        {{{"一级标题对齐", "两端对齐"}}, {{{"levels", "1", "align"}, "both"}}},
        {{{"一级标题对齐", "居中"}}, {}},
        {{{"正文字体", "黑体"}}, {{{"levels", "body", "zh_font"}, "黑体"}}},  // the first path, not spec.body.font
        {{{"正文字体", "　"}}, {}},                                          // an emptied row keeps the value
        {{{"页边距 上(厘米)", "2.5"}}, {{{"spec", "page", "top_cm"}, 2.5}}},
        {{{"参考文献格式", "改了"}}, {}},
        {{{"二级标题字号", "三号"}, {"二级标题字体", "黑体"}},
         {{{"levels", "2", "zh_font"}, "黑体"}, {{"levels", "2", "sz"}, 32}}},  // row order
    };
    for (const auto& c : cases) {
        const E got = edits_for(p, c.typed);
        EXPECT_EQ(got, c.edits) << (c.typed.empty() ? "nothing" : std::string(c.typed[0].first));
        for (const auto& [path, v] : got) {
            if (path.back() == "indent_chars" || path.back() == "top_cm") {
                EXPECT_TRUE(v.is_number_float()) << path.back();
            } else if (path.back() == "sz") {
                EXPECT_TRUE(v.is_number_integer());
            }
        }
    }
    // A row whose initial text had blanks around it counts as changed when untouched.
    EXPECT_EQ(edits_for(json::parse(R"({"levels": {"body": {"zh_font": " 宋体 "}}})"), {}),
              (E{{{"levels", "body", "zh_font"}, "宋体"}}));
}

// Spacing and sizes read as the manual form writes them, never in Word's own units.
TEST(ConfirmRows, SpacingAndSizesInTheFormsWords) {
    struct Case {
        const char* profile;
        std::string_view label, text;
    } cases[] = {
        {R"({"levels": {"body": {"line_rule": "exact", "line_val": 20}}})", "正文行距", "固定值 20 磅"},
        {R"({"levels": {"body": {"line_rule": "atLeast", "line_val": 12.5}}})", "正文行距", "最小值 12.5 磅"},
        {R"({"levels": {"body": {"line_rule": "auto", "line_val": 240}}})", "正文行距", "单倍"},
        {R"({"levels": {"body": {"line_rule": "auto", "line_val": 360}}})", "正文行距", "1.5 倍"},
        {R"({"levels": {"body": {"line_rule": "auto", "line_val": 480}}})", "正文行距", "2 倍"},
        {R"({"levels": {"body": {"line_rule": "auto", "line_val": 312}}})", "正文行距", "多倍 1.3"},
        {R"({"levels": {"body": {"line_rule": "auto", "line_val": 416}}})", "正文行距", "多倍 1.73"},
        {R"({"levels": {"abstract": {"line_rule": "auto", "line_val": "300"}}})", "摘要正文行距", "多倍 1.25"},
        // A value without a rule the check applies is no requirement.
        {R"({"levels": {"body": {"line_val": 20}}})", "正文行距", ""},
        {R"({"levels": {"body": {"line_rule": "exact", "line_val": "x"}}})", "正文行距", ""},
        {R"({"levels": {"body": {"sz": 24}}})", "正文字号", "小四（12 磅）"},
        {R"({"levels": {"1": {"sz": 32}}})", "一级标题字号", "三号（16 磅）"},
        {R"({"levels": {"1": {"sz": 26}}})", "一级标题字号", "13 磅"},
        {R"({"levels": {"body": {"sz": 21}}})", "正文字号", "五号（10.5 磅）"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_initial_text(row_named(c.label), _applied_requirements(json::parse(c.profile))), c.text)
            << c.profile;
    // Every choice a row offers reads back as what it names.
    for (const std::string& c : _size_choices()) EXPECT_TRUE(_typed_size_pt(c)) << c;
    for (const std::string& c : _line_choices()) EXPECT_TRUE(_typed_line(c)) << c;
    EXPECT_EQ(_size_display(_half_points_text(42 * 2)), "初号（42 磅）");
    for (const auto& [rule, val] : {std::pair{"exact", 20.0}, {"atLeast", 12.0}, {"auto", 300.0}, {"auto", 360.0}})
        EXPECT_EQ(_typed_line(_line_display(rule, val)), (std::pair<std::string, Json>{rule, rule == std::string("auto") ? Json(static_cast<long long>(val)) : Json(val)}))
            << rule << " " << val;
}

// What the check could not read is refused with a message naming the row, before the dialog closes.
TEST(ConfirmRows, TypedValuesTheCheckCannotReadAreRefused) {
    struct Font {
        std::string_view name;
        bool ok;
    } fonts[] = {{"宋体", true},          {"方正小标宋简体", true}, {"Times New Roman", true}, {"NSimSun", true},
                 {"Source Han Serif SC", true}, {"华文中宋", true},
                 {"SimSunTimes New Roman", false},  // Ctrl+A that once prepended instead of replacing
                 {"宋体黑体", false}, {"小四", false}, {"12", false}, {"宋体，小四", false}, {"16磅", false},
                 {"", false}};
    for (const auto& f : fonts) EXPECT_EQ(_is_font_name(std::string(f.name)), f.ok) << f.name;

    const auto [rows, texts] = confirm_form(json::parse(R"({"levels": {"body": {"zh_font": "宋体", "sz": 24}}})"));
    auto refusal = [&](std::string_view label, const std::string& typed) {
        std::vector<std::string> t = texts;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].label == label) t[i] = typed;
        return _refusal(rows, t);
    };
    EXPECT_EQ(_refusal(rows, texts), "");  // nothing typed
    EXPECT_EQ(refusal("正文字体", "SimSunTimes New Roman").rfind("「正文字体」填写的“SimSunTimes New Roman”不是字体名称。", 0), 0u);
    EXPECT_EQ(refusal("一级标题字号", "大号").rfind("「一级标题字号」填写的“大号”不是字号。", 0), 0u);
    EXPECT_EQ(refusal("正文行距", "20").rfind("「正文行距」填写的“20”不是行距。", 0), 0u);
    EXPECT_EQ(refusal("页边距 上(厘米)", "两厘米").rfind("「页边距 上(厘米)」填写的“两厘米”不是数字。", 0), 0u);
    for (const auto& [label, ok] : {std::pair<std::string_view, std::string>{"正文字体", "黑体"}, {"正文字号", "三号"},
                                    {"正文行距", "固定值 22 磅"}, {"正文字体", "  "}, {"参考文献格式", "乱写"}})
        EXPECT_EQ(refusal(label, ok), "") << label;
}

// A typed value either reaches the profile as one every engine reads, or is refused by its field
// while the dialog is open: never saved for the engines to refuse, never left out unsaid. The
// confirmation has no 段前 row; its nearest is a margin.
TEST(ConfirmRows, TypedValuesReachTheProfileOrAreRefusedInBothForms) {
    struct Case {
        const char* what;
        std::string_view confirm_row;
        std::string confirm_text;
        std::string confirm_refusal;  // empty: taken
        Json manual;                  // the form's values
        std::string manual_refusal;
        bool build_refused = false;  // built all the same, refused before it could be written
    } cases[] = {
        {"a size in points", "正文字号", "24", "", {{"body_size", "24"}}, ""},
        {"a size by name", "正文字号", "小四", "", {{"body_size", "小四"}}, ""},
        {"a unit typed into a spacing", "正文行距", "12pt", "", {{"1_before", "12pt"}},
         "「① 一级标题」中「段前间距」填写的“12pt”不是数字。请只填写数字（如 2.5）。"},
        {"a negative indent", "首行缩进(字符)", "-3", "「首行缩进(字符)」填写的“-3”超出可用范围（应在 0 到 1584 之间）。",
         {{"body_indent", "-3"}}, "「正文」中「首行缩进」填写的“-3”超出可用范围（应在 0 到 1584 字符之间）。", true},
        {"beyond a page", "页边距 上(厘米)", "2000", "「页边距 上(厘米)」填写的“2000”超出可用范围（应在 0 到 55.87 之间）。",
         {{"1_before", "2000"}}, "「① 一级标题」中「段前间距」填写的“2000”超出可用范围（应在 0 到 1584 磅之间）。", true},
        {"a size no document holds", "正文字号", "1e40", "「正文字号」填写的“1e40”超出可用范围（应在 0 到 819 磅之间）。",
         {{"body_size", "1e40"}}, "「正文」中「字号」填写的“1e40”超出可用范围（应在 0 到 819 磅之间）。"},
        {"a negative line", "正文行距", "固定值 -5 磅", "「正文行距」填写的“固定值 -5 磅”超出可用范围（应在 0 到 1584 磅之间）。",
         {{"body_line_type", "固定值(磅)"}, {"body_line_val", "-5"}},
         "「正文」中「行距值」填写的“-5”超出可用范围（应在 0 到 1584 磅之间）。", true},
        {"a multiple past Word's", "正文行距", "多倍 200", "「正文行距」填写的“多倍 200”超出可用范围（应在 0 到 132 倍之间）。",
         {{"abs_line_type", "最小值(磅)"}, {"abs_line_val", "1584.5"}},
         "「摘要·正文」中「行距值」填写的“1584.5”超出可用范围（应在 0 到 1584 磅之间）。", true},
        {"a negative margin", "页边距 左(厘米)", "-1", "「页边距 左(厘米)」填写的“-1”超出可用范围（应在 0 到 55.87 之间）。",
         {{"page_left", "-1"}}, "「页面边距」中「左」填写的“-1”超出可用范围（应在 0 到 55.87 厘米之间）。"},
        {"a hanging indent", "首行缩进(字符)", "1584", "", {{"ref_i_hanging_2", "-2"}},
         "「参考文献·条目」中「10-99 条·悬挂缩进」填写的“-2”超出可用范围（应在 0 到 1584 字符之间）。", true},
        // What the form does not use is not refused: the references' rows under the default, a
        // value beside a spacing that takes none.
        {"unused values", "正文字号", "三号", "",
         {{"ref_use_default", true}, {"ref_i_hanging_1", "-1"}, {"body_line_type", "1.5倍行距"}, {"body_line_val", "-5"}},
         ""},
        {"a value of no number beside a multiple", "正文字号", "三号", "",
         {{"body_line_type", "单倍行距"}, {"body_line_val", "两行"}},
         "「正文」中「行距值」填写的“两行”不是数字。请只填写数字（如 2.5）。"},
    };
    const Json p = json::parse(R"({"levels": {"body": {"zh_font": "宋体", "sz": 21}}})");
    const auto [rows, initial] = confirm_form(p);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> texts = initial;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].label == c.confirm_row) texts[i] = c.confirm_text;
        EXPECT_EQ(_refusal(rows, texts), c.confirm_refusal);
        const std::vector<ProfileEdit> edits = _collect_edits(rows, texts);
        // A refused row gives no edit, whoever asks.
        EXPECT_EQ(edits.empty(), !c.confirm_refusal.empty());
        Json edited = p;
        _apply_profile_edits(edited, edits);
        EXPECT_NO_THROW(format_profile::check_profile_bounds(edited));
        EXPECT_NO_THROW(format_profile::check_profile_shape(edited));

        EXPECT_EQ(_manual_refusal(c.manual), c.manual_refusal);
        if (c.build_refused) {
            EXPECT_THROW(_build_manual_profile(c.manual), format_profile::ProfileError);
        } else {
            // What does not read is left out, as before; a negative margin the engines take.
            EXPECT_NO_THROW(_build_manual_profile(c.manual));
        }
    }
    // What is taken is written as it was before.
    EXPECT_EQ(_build_manual_profile(Json{{"body_size", "24"}})["levels"]["body"]["sz"], 48);
    EXPECT_EQ(_build_manual_profile(Json{{"body_size", "小四"}})["levels"]["body"]["sz"], 24);
    EXPECT_EQ(edits_for(p, {{"正文字号", "24"}}), (std::vector<ProfileEdit>{{{"levels", "body", "sz"}, 48}}));
    EXPECT_EQ(edits_for(p, {{"正文行距", "12pt"}}),
              (std::vector<ProfileEdit>{{{"levels", "body", "line_val"}, 12.0}, {{"levels", "body", "line_rule"}, "exact"}}));
    EXPECT_EQ(edits_for(p, {{"首行缩进(字符)", "1584"}}),
              (std::vector<ProfileEdit>{{{"levels", "body", "indent_chars"}, 1584.0}, {{"levels", "body", "indent_type"}, "first"}}));
}

TEST(ConfirmRows, EditsWrittenIntoTheProfile) {
    Json p = json::parse(R"({"levels": {"body": {"sz": 24, "size": "小四"}, "1": {"sz": 32}},
                             "spec": {"page": null}, "page": {"top": "1440"}})");
    _apply_profile_edits(p, {{{"spec", "page", "top_cm"}, 2.5},
                             {{"levels", "body", "sz"}, 21},
                             {{"levels", "1", "sz"}, 25},
                             {{"spec", "page", "left_cm"}, "x"}});
    EXPECT_EQ(json::dump(p, -1),
              R"({"levels": {"body": {"sz": 21, "size": "五号"}, "1": {"sz": 25}}, "spec": {"page": {"top_cm": 2.5, )"
              R"("top": "1417", "left_cm": "x"}}, "page": {"top": "1440"}})");
    Json q = json::parse(R"({"levels": {"2": {"size": "三号"}}})");
    _apply_profile_edits(q, {{{"levels", "2", "sz"}, 25}, {{"spec", "page", "bottom_cm"}, 3.0}});
    EXPECT_EQ(json::dump(q, -1),
              R"({"levels": {"2": {"size": "12.5pt", "sz": 25}}, "spec": {"page": {"bottom_cm": 3.0, "bottom": "1701"}}})");
}

TEST(ConfirmRows, CommentCountAndWheelAndPlacement) {
    struct Count {
        const char* profile;
        long long n;
    } counts[] = {{R"({"comment_count": 12})", 12}, {R"({"comment_count": 0})", 0}, {R"({"comment_count": null})", 0},
                  {R"({})", 0}, {R"(null)", 0}, {R"({"comment_count": "3"})", 3}, {R"({"comment_count": "三"})", 0},
                  {R"({"comment_count": 2.7})", 2}, {R"([1])", 0}};
    for (const auto& c : counts) EXPECT_EQ(_comment_count(json::parse(c.profile)), c.n) << c.profile;

    struct Wheel {
        int button, delta, confirm, manual;
    } wheels[] = {{4, 0, -3, -3},   {5, 0, 3, 3},    {0, 30, -3, -3},   {0, -30, 3, 3},  {0, 120, -3, -3},
                  {0, -120, 3, 3},  {0, 240, -6, -3}, {0, -240, 6, 3},  {0, 360, -9, -3}, {0, 0, 3, 3}};
    for (const auto& w : wheels) {
        EXPECT_EQ(_confirm_wheel_units(w.button, w.delta), w.confirm) << w.button << " " << w.delta;
        EXPECT_EQ(_manual_wheel_units(w.button, w.delta), w.manual) << w.button << " " << w.delta;
    }

    // The manual form's 960 × 780 on a 1366 × 768 screen keeps its buttons above the task bar.
    DialogPlace m = fit_on_screen(960, 780, 40, 20, 1366, 768);
    EXPECT_EQ(m.width, 960);
    EXPECT_LE(m.y + m.height, 768 - 48);
    EXPECT_GE(m.height, 600);
    DialogPlace c = fit_on_screen(620, 620, 1300, 700, 1366, 768);
    EXPECT_EQ(c.height, 620);
    EXPECT_LE(c.x + c.width, 1366);
    EXPECT_LE(c.y + c.height, 768 - 48);
    DialogPlace same = fit_on_screen(620, 620, 90, 30, 1920, 1080);
    EXPECT_EQ((std::vector<int>{same.width, same.height, same.x, same.y}), (std::vector<int>{620, 620, 90, 30}));
}

// ---- On a real window ----

std::mutex g_m;
std::condition_variable g_cv;
std::vector<std::vector<std::string>> g_checks;
int g_profile_calls = 0;
std::string g_profile_out;
bool g_profile_gate = false, g_in_profile = false;

int fake_checker(const std::vector<std::string>& argv, std::ostream& out) {
    std::lock_guard l(g_m);
    g_checks.push_back(argv);
    out << "# 论文格式校验报告：x\n";
    return 0;
}

int fake_profile(const std::vector<std::string>&, std::ostream& out) {
    std::unique_lock l(g_m);
    ++g_profile_calls;
    g_in_profile = true;
    g_cv.notify_all();
    g_cv.wait(l, [] { return !g_profile_gate; });
    g_in_profile = false;
    out << g_profile_out;
    return 0;
}

class FormDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        char h[] = "/tmp/vlm_forms_home_XXXXXX";
        home = ::mkdtemp(h);
        char d[] = "/tmp/vlm_forms_XXXXXX";
        dir = ::mkdtemp(d);
        old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", home.c_str(), 1);
        {
            std::lock_guard l(g_m);
            g_checks.clear();
            g_profile_calls = 0;
            g_profile_out = R"({"source": "模板.docx", "comment_count": 2, "levels": {"body": {"sz": 24}}})";
            g_profile_gate = false;
        }
        if (fakes) {
            old_checker = engine::replace_engine_main(engine::FORMAT_CHECKER, &fake_checker);
            old_profile = engine::replace_engine_main(engine::FORMAT_PROFILE, &fake_profile);
        }
        app = test::open_window(tk);
        real_box = app->message_box;
        app->message_box = [this](const std::string& icon, const std::string& title, const std::string& msg) {
            boxes.push_back({icon, title, msg});
        };
        app->save_file_dialog = [this](const App::SaveFileRequest&) { return save_answer; };
        app->on_dialog_shown = [this](const App::DialogView& v) {
            views.push_back(v);
            if (answer) answer(v);
            else tk->call({v.confirm, "invoke"});
        };
        // Completion boxes of the steps are closed as they come up.
        close_modals();
        tk->update();
    }
    void TearDown() override {
        if (!tk) return;
        finish_run();
        app.reset();
        tk.reset();
        if (fakes) {
            engine::replace_engine_main(engine::FORMAT_CHECKER, old_checker);
            engine::replace_engine_main(engine::FORMAT_PROFILE, old_profile);
        }
        ::setenv("HOME", old_home.c_str(), 1);
        fs::remove_all(dir);
        fs::remove_all(home);
    }
    void close_modals() {
        tk->after(20, [this] {
            for (const auto& w : tk::split_list(*tk, tk->call({"winfo", "children", "."})))
                if (w.rfind(".modal", 0) == 0 && tk->call({"winfo", "viewable", w}) == "1") tk->call({"destroy", w});
            close_modals();
        });
    }
    void settle() { EXPECT_TRUE(test::settle(*tk)) << "the window did not come to rest"; }
    // Until the step's worker has ended and all it posted has run (its dialogs answered).
    void finish_run() {
        EXPECT_TRUE(test::pump_until(*tk, [this] { return !app || test::run_finished(*app); })) << "the run did not end";
    }
    // Runs `fn` on a worker thread while the window thread serves it.
    template <class F>
    void in_worker(F fn) {
        std::atomic<bool> done{false};
        std::exception_ptr err;
        std::thread w([&] {
            try {
                fn();
            } catch (...) {
                err = std::current_exception();
            }
            done = true;
        });
        EXPECT_TRUE(test::pump_until(*tk, [&] { return done.load(); })) << "the worker did not end";
        w.join();
        if (err) std::rethrow_exception(err);
    }
    std::string file(const std::string& name, const std::string& content = "x") {
        std::string p = dir + "/" + name;
        fileio::write_output(p, content);
        return p;
    }
    std::string text(const std::string& w) { return tk->call({w, "cget", "-text"}); }
    bool gridded(const std::string& w) { return tk->call({"winfo", "manager", w}) == "grid"; }
    void set(const App::DialogView& v, const std::string& field, const std::string& value) {
        tk->set_var(v.fields.at(field).var, value);
    }
    // Writes the window (a dialog or the main window) as build/screenshots/<name>.png.
    void screenshot(const std::string& name, const std::string& window = ".") { test::screenshot(*tk, name, window); }
    // The dialog stays on a 1366 × 768 screen whole.
    void expect_on_screen(const std::string& w) {
        settle();
        const int x = std::stoi(tk->call({"winfo", "rootx", w})), y = std::stoi(tk->call({"winfo", "rooty", w}));
        EXPECT_LE(x + std::stoi(tk->call({"winfo", "width", w})), 1366) << w;
        EXPECT_LE(y + std::stoi(tk->call({"winfo", "height", w})), 768) << w;
    }
    double view_top(const std::string& canvas) {
        return std::stod(tk::split_list(*tk, tk->call({canvas, "yview"})).at(0));
    }
    std::pair<bool, std::vector<App::ProfileEdit>> confirm_dialog(const Json& profile,
                                                                    std::function<void(const App::DialogView&)> a) {
        answer = std::move(a);
        return app->_profile_confirm_dialog(profile);
    }
    // Points the profile in use at a fresh file holding `content`, not yet confirmed.
    std::string unconfirmed_profile(const std::string& content) {
        std::string p = file("vlm_profile_t.json", content);
        app->profile_path.set(p);
        app->_profile_confirmed = false;
        return p;
    }

    // The window's own message boxes from here on, each saved as build/screenshots/<name>-<n>.png
    // once it is up, for a person to see what the user reads, then answered.
    void show_boxes(const std::string& name) {
        app->message_box = [this, name](const std::string& icon, const std::string& title, const std::string& msg) {
            boxes.push_back({icon, title, msg});
            const std::string shot = name + "-" + std::to_string(boxes.size());
            test::when_up(*tk, ".__tk__messagebox", [this, shot] {
                expect_on_screen(".__tk__messagebox");
                screenshot(shot, ".__tk__messagebox");
                tk->call({".__tk__messagebox.ok", "invoke"});
            });
            real_box(icon, title, msg);
        };
    }

    bool fakes = true;
    std::function<void(const std::string&, const std::string&, const std::string&)> real_box;
    std::string home, old_home, dir, save_answer;
    std::unique_ptr<tk::Interp> tk;
    std::unique_ptr<App> app;
    std::vector<std::vector<std::string>> boxes;
    std::vector<App::DialogView> views;
    std::function<void(const App::DialogView&)> answer;
    CommandMain old_checker = nullptr, old_profile = nullptr;
};

TEST_F(FormDialogs, ConfirmAbandonAndCloseAnswer) {
    const Json p = json::parse(R"({"comment_count": 12, "levels": {"body": {"zh_font": "宋体", "sz": 24}}})");
    EXPECT_EQ(confirm_dialog(p, [this](const App::DialogView& v) { tk->call({v.confirm, "invoke"}); }),
              std::make_pair(true, std::vector<App::ProfileEdit>{}));
    // Typed into, then given up or closed: nothing comes back.
    EXPECT_EQ(confirm_dialog(p,
                             [this](const App::DialogView& v) {
                                 set(v, "正文字体", "黑体");
                                 tk->call({v.cancel, "invoke"});
                             }),
              std::make_pair(false, std::vector<App::ProfileEdit>{}));
    EXPECT_EQ(confirm_dialog(p,
                             [this](const App::DialogView& v) {
                                 set(v, "正文字体", "黑体");
                                 // The window manager's close: no handler of the dialog's own.
                                 EXPECT_EQ(tk->call({"wm", "protocol", v.top, "WM_DELETE_WINDOW"}), "");
                                 tk->call({"destroy", v.top});
                             }),
              std::make_pair(false, std::vector<App::ProfileEdit>{}));
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(tk->call({"winfo", "exists", views[0].top}), "0");
    EXPECT_EQ(tk->call({"info", "exists", views[0].fields.at("正文字体").var}), "0");  // nothing outlives it
}

TEST_F(FormDialogs, ConfirmDialogShowsTheProfile) {
    const Json p = json::parse(R"({"comment_count": 12, "levels": {"body": {"zh_font": "宋体", "sz": 24,
        "indent_chars": 2, "line_val": 20, "line_rule": "exact"}, "1": {"zh_font": "黑体", "sz": 32, "align": "center"},
        "reference": {"zh_font": "宋体"}}, "body": {"font": "仿宋"},
        "page": {"top": "1440", "bottom": "1440", "left": "1800", "right": "1800"}, "refExample": ["[1] 甲."]})");
    confirm_dialog(p, [&](const App::DialogView& v) {
        EXPECT_EQ(tk->call({"wm", "title", v.top}), "学校模板要求 · 请确认");
        EXPECT_EQ(tk->call({"wm", "transient", v.top}), ".");
        EXPECT_EQ(tk->call({"grab", "current"}), v.top);
        EXPECT_EQ(text(v.note), "已读取学校模板批注 12 条 —— 以下要求以【批注】为准（最权威）。");
        EXPECT_EQ(tk->call({v.note, "cget", "-fg"}), "#3f6b35");
        EXPECT_EQ(tk->call({v.summary, "cget", "-state"}), "disabled");
        EXPECT_EQ(tk->call({v.summary, "get", "1.0", "end-1c"}),
                  text::join(_profile_summary(_applied_requirements(p)), "\n"));
        EXPECT_EQ(v.fields.size(), 26u);
        EXPECT_EQ(tk->get_var(v.fields.at("正文字号").var), "小四（12 磅）");
        EXPECT_EQ(tk->get_var(v.fields.at("正文行距").var), "固定值 20 磅");
        EXPECT_EQ(tk->get_var(v.fields.at("一级标题对齐").var), "居中");
        // The font, size and spacing rows offer what the manual form offers.
        EXPECT_EQ(tk->call({v.fields.at("正文字体").widget, "cget", "-values"}), "宋体 黑体 仿宋 楷体 微软雅黑");
        EXPECT_EQ(tk::split_list(*tk, tk->call({v.fields.at("一级标题字号").widget, "cget", "-values"})).at(3),
                  "小一（24 磅）");
        EXPECT_EQ(tk::split_list(*tk, tk->call({v.fields.at("正文行距").widget, "cget", "-values"})).at(1), "1.5 倍");
        EXPECT_EQ(text(v.cancel), "不使用此要求（按通用规范检查）");
        EXPECT_EQ(tk->get_var(v.fields.at("页边距 左(厘米)").var), "3.17");
        const auto& ref = v.fields.at("参考文献格式");
        EXPECT_EQ(tk->get_var(ref.var), "已提取");
        EXPECT_EQ(tk->call({ref.widget, "cget", "-state"}), "disabled");
        EXPECT_EQ(tk->call({ref.widget, "cget", "-disabledforeground"}), OKC);
        EXPECT_EQ(tk->call({v.fields.at("一级标题对齐").widget, "cget", "-values"}), "居中 左对齐 右对齐 两端对齐 分散对齐");
        expect_on_screen(v.top);
        screenshot("confirm-dialog", v.top);
        tk->call({v.confirm, "invoke"});
    });
    confirm_dialog(json::parse(R"({"comment_count": null})"), [&](const App::DialogView& v) {
        EXPECT_EQ(text(v.note).rfind("该模板【未检测到批注】。", 0), 0u);
        EXPECT_EQ(tk->call({v.note, "cget", "-bg"}), "#fbeae8");
        EXPECT_EQ(tk->get_var(v.fields.at("参考文献格式").var), "未提取（按通用规范检查）");
        EXPECT_EQ(tk->call({v.fields.at("参考文献格式").widget, "cget", "-disabledforeground"}), MUTED);
        EXPECT_EQ(tk->call({v.summary, "get", "1.0", "end-1c"}), "（未从模板提取到明确的格式要求，将按通用规范处理。）");
        screenshot("confirm-dialog-no-comments", v.top);
        tk->call({v.cancel, "invoke"});
    });
}

// The summary box has a scroll bar while it holds more than its six lines show, none when all of
// it shows; the bar reaches its last line.
TEST_F(FormDialogs, TheSummaryScrollsOnlyWhenItHoldsMoreThanItShows) {
    const Json many = json::parse(R"({"levels": {"body": {"zh_font": "宋体", "sz": 24, "line_val": 20, "line_rule": "exact"},
        "1": {"zh_font": "黑体", "sz": 32, "align": "center"}, "2": {"zh_font": "黑体", "sz": 28},
        "3": {"zh_font": "黑体", "sz": 24}, "abstract": {"zh_font": "宋体"}, "keywords": {"zh_font": "黑体"},
        "toc": {"zh_font": "宋体"}, "reference": {"zh_font": "宋体"}},
        "page": {"top": "1440", "bottom": "1440", "left": "1800", "right": "1800"}})");
    const Json few = json::parse(R"({"levels": {"body": {"zh_font": "宋体", "sz": 24}}})");
    ASSERT_GT(_profile_summary(_applied_requirements(many)).size(), 6u);
    for (const auto& [profile, scrolls] : {std::pair{many, true}, std::pair{few, false}}) {
        confirm_dialog(profile, [&, scrolls = scrolls](const App::DialogView& v) {
            settle();
            const bool all_shown = tk->call({v.summary, "yview"}) == "0.0 1.0";
            EXPECT_EQ(all_shown, !scrolls);
            EXPECT_EQ(tk->call({"winfo", "ismapped", v.summary_bar}), scrolls ? "1" : "0");
            if (scrolls) {
                screenshot("confirm-dialog-summary-scrolls", v.top);
                EXPECT_EQ(tk->call({v.summary, "dlineinfo", "end-1c linestart"}), "");
                tk->call({v.summary, "yview", "moveto", "1.0"});
                settle();
                EXPECT_NE(tk->call({v.summary, "dlineinfo", "end-1c linestart"}), "");
                // Inside the summary's frame, beside the text.
                const std::string frame = tk->call({"winfo", "parent", v.summary});
                auto at = [&](const char* what, const std::string& w) { return to_int(tk->call({"winfo", what, w})); };
                EXPECT_LE(at("rootx", v.summary) + at("width", v.summary), at("rootx", v.summary_bar));
                EXPECT_LE(at("rootx", v.summary_bar) + at("width", v.summary_bar), at("rootx", frame) + at("width", frame));
            }
            tk->call({v.cancel, "invoke"});
        });
    }
}

TEST_F(FormDialogs, AValueThatIsNoFontNameIsRefusedAndTheDialogStays) {
    const Json p = json::parse(R"({"levels": {"body": {"zh_font": "宋体", "sz": 24}}})");
    const auto got = confirm_dialog(p, [this](const App::DialogView& v) {
        set(v, "正文字体", "SimSunTimes New Roman");
        tk->call({v.confirm, "invoke"});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0][0], "warning");
        EXPECT_NE(boxes[0][2].find("「正文字体」填写的“SimSunTimes New Roman”不是字体名称"), std::string::npos);
        EXPECT_EQ(tk->call({"winfo", "exists", v.top}), "1");  // still open, the text still there
        screenshot("confirm-dialog-refused-font", v.top);
        set(v, "正文字体", "黑体");
        set(v, "正文行距", "1.5 倍");
        tk->call({v.confirm, "invoke"});
    });
    EXPECT_EQ(got, std::make_pair(true, std::vector<App::ProfileEdit>{
                                            {{"levels", "body", "zh_font"}, "黑体"},
                                            {{"levels", "body", "line_val"}, 360},
                                            {{"levels", "body", "line_rule"}, "auto"}}));
    EXPECT_EQ(boxes.size(), 1u);
}

// A number the profile reader would refuse is said by its row while the dialog can still take a
// correction; nothing of it leaves the dialog.
TEST_F(FormDialogs, AValueBeyondWhatTheProfileTakesIsRefusedAndTheDialogStays) {
    show_boxes("confirm-dialog-refused-range-box");
    const Json p = json::parse(R"({"levels": {"body": {"zh_font": "宋体", "sz": 24}}})");
    const auto got = confirm_dialog(p, [this](const App::DialogView& v) {
        set(v, "首行缩进(字符)", "-3");
        tk->call({v.confirm, "invoke"});
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], (std::vector<std::string>{"warning", "请修改后再确认",
                                                      "「首行缩进(字符)」填写的“-3”超出可用范围（应在 0 到 1584 之间）。"}));
        EXPECT_EQ(tk->call({"winfo", "exists", v.top}), "1");
        EXPECT_EQ(tk->get_var(v.fields.at("首行缩进(字符)").var), "-3");
        EXPECT_EQ(tk->call({"grab", "current"}), v.top);  // the dialog still takes the correction
        screenshot("confirm-dialog-refused-range", v.top);
        set(v, "首行缩进(字符)", "2");
        tk->call({v.confirm, "invoke"});
    });
    EXPECT_EQ(got, std::make_pair(true, std::vector<App::ProfileEdit>{{{"levels", "body", "indent_chars"}, 2.0},
                                                                      {{"levels", "body", "indent_type"}, "first"}}));
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(FormDialogs, TheWheelScrollsTheFieldsAndNotTheWindowBehind) {
    confirm_dialog(Json::object(), [&](const App::DialogView& v) {
        settle();
        EXPECT_EQ(view_top(v.canvas), 0.0);  // opens scrolled to the top
        const std::string behind = tk->call({app->_body_cv, "yview"});
        // Over an entry, a row label, the form and the canvas alike.
        tk->call({"event", "generate", v.fields.at("正文字体").widget, "<Button-5>"});
        const double one = view_top(v.canvas);
        EXPECT_GT(one, 0.0);
        tk->call({"event", "generate", v.fields.at("正文字号").label, "<Button-5>"});
        const double two = view_top(v.canvas);
        EXPECT_GT(two, one);
        // A unit is a tenth of the visible height, whole pixels: steps agree to a pixel or so.
        tk->call({"event", "generate", v.form, "<Button-4>"});
        EXPECT_NEAR(view_top(v.canvas), one, 0.005);
        tk->call({"event", "generate", v.canvas, "<MouseWheel>", "-delta", "120"});
        EXPECT_EQ(view_top(v.canvas), 0.0);
        tk->call({"event", "generate", v.canvas, "<MouseWheel>", "-delta", "-240"});
        EXPECT_NEAR(view_top(v.canvas), two, 0.005);
        // The read-only combobox is not turned by the wheel, and the window behind stays put.
        tk->call({"event", "generate", v.fields.at("一级标题对齐").widget, "<Button-5>"});
        EXPECT_EQ(tk->get_var(v.fields.at("一级标题对齐").var), "");
        tk->call({"event", "generate", v.note, "<Button-5>"});
        EXPECT_EQ(tk->call({app->_body_cv, "yview"}), behind);
        screenshot("confirm-dialog-scrolled", v.top);
        tk->call({v.confirm, "invoke"});
    });
}

// Tab reaches a field below the visible rows: the list scrolls to it; Return there confirms.
TEST_F(FormDialogs, TheFocusedFieldIsScrolledIntoViewAndReturnConfirms) {
    const auto got = confirm_dialog(Json::object(), [&](const App::DialogView& v) {
        settle();
        ASSERT_EQ(view_top(v.canvas), 0.0);
        std::string last;
        for (const auto& [label, f] : v.fields)
            if (tk->call({"winfo", "class", f.widget}) == "Entry" && tk->call({f.widget, "cget", "-state"}) == "normal" &&
                (last.empty() || std::stoi(tk->call({"winfo", "y", f.widget})) > std::stoi(tk->call({"winfo", "y", last}))))
                last = f.widget;
        ASSERT_FALSE(last.empty());
        tk->call({"focus", "-force", last});
        EXPECT_TRUE(test::pump_until(*tk, [&] { return view_top(v.canvas) > 0.0; }));
        const auto view = tk::split_list(*tk, tk->call({v.canvas, "yview"}));
        const double fh = std::stod(tk->call({"winfo", "height", v.form}));
        const double y = std::stod(tk->call({"winfo", "y", last})) + std::stod(tk->call({"winfo", "height", last}));
        EXPECT_LE(y, std::stod(view.at(1)) * fh + 1);
        screenshot("confirm-dialog-focus-scrolled", v.top);
        tk->call({"event", "generate", last, "<Return>"});
    });
    EXPECT_TRUE(got.first);
}

TEST_F(FormDialogs, ConfirmedEditsReachTheProfileFile) {
    const std::string original =
        R"({"comment_count": 3, "levels": {"body": {"zh_font": "宋体", "sz": 24, "size": "小四"}}, "spec": {"page": null}})";
    const std::string p = unconfirmed_profile(original);
    std::optional<std::string> got;
    answer = [this](const App::DialogView& v) {
        set(v, "首行缩进(字符)", "2");
        set(v, "正文字号", "五号");
        set(v, "页边距 上(厘米)", "2.5");
        tk->call({v.confirm, "invoke"});
    };
    in_worker([&] { got = app->_confirm_profile_if_needed(); });
    EXPECT_EQ(got, std::optional<std::string>(p));
    EXPECT_TRUE(app->_profile_confirmed);
    EXPECT_FALSE(app->_profile_abandoned);
    const Json written = json::parse(fileio::read_file(p));
    const Json& body = written["levels"]["body"];
    EXPECT_TRUE(body["indent_chars"].is_number_float());
    EXPECT_EQ(body["indent_chars"], 2.0);
    EXPECT_EQ(body["indent_type"], "first");
    EXPECT_EQ(body["sz"], 21);
    EXPECT_EQ(body["size"], "五号");
    EXPECT_EQ(written["spec"]["page"], json::parse(R"({"top_cm": 2.5, "top": "1417"})"));
    EXPECT_EQ(fileio::read_file(p), json::dump(written, 2));

    // Confirmed: the next step asks nothing.
    in_worker([&] { got = app->_confirm_profile_if_needed(); });
    EXPECT_EQ(views.size(), 1u);

    // Confirming without a change leaves the file byte for byte as it was.
    const std::string q = unconfirmed_profile(original);
    answer = nullptr;
    in_worker([&] { got = app->_confirm_profile_if_needed(); });
    EXPECT_EQ(fileio::read_file(q), original);
    EXPECT_TRUE(app->_profile_confirmed);

    // Abandoned: no file change, the general rules, and no dialog until a reset.
    unconfirmed_profile(original);
    answer = [this](const App::DialogView& v) { tk->call({v.cancel, "invoke"}); };
    in_worker([&] { got = app->_confirm_profile_if_needed(); });
    EXPECT_FALSE(got);
    EXPECT_TRUE(app->_profile_abandoned);
    EXPECT_FALSE(app->_profile_confirmed);
    in_worker([&] { got = app->_confirm_profile_if_needed(); });
    EXPECT_FALSE(got);
    EXPECT_EQ(views.size(), 3u);
    EXPECT_EQ(fileio::read_file(q), original);
}

TEST_F(FormDialogs, AFailedWriteBackEndsTheStepUnconfirmed) {
    const std::string p = unconfirmed_profile(R"({"levels": {"body": {"sz": 24}}})");
    app->thesis_paths = {file("论文.docx")};
    app->step_index = 1;
    answer = [&](const App::DialogView& v) {
        set(v, "正文字体", "黑体");
        // The file gives way to a folder while the dialog is open: it can no longer be replaced.
        fs::remove(p);
        fs::create_directories(p + "/in");
        tk->call({v.confirm, "invoke"});
    };
    app->_run_step();
    finish_run();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][1], "处理出错");
    EXPECT_EQ(boxes[0][2].rfind("确认后的格式要求未能保存，本次未处理：\n" + p + "\n", 0), 0u) << boxes[0][2];
    EXPECT_TRUE(g_checks.empty());
    EXPECT_FALSE(app->_profile_confirmed);
    EXPECT_FALSE(app->_profile_abandoned);
    EXPECT_EQ(app->step_index, 1);

    // Once the file can be written, the next attempt asks again and goes through.
    fs::remove_all(p);
    unconfirmed_profile(R"({"levels": {"body": {"sz": 24}}})");
    answer = [&](const App::DialogView& v) {
        set(v, "正文字体", "黑体");
        tk->call({v.confirm, "invoke"});
    };
    app->_run_step();
    finish_run();
    EXPECT_EQ(views.size(), 2u);
    EXPECT_EQ(g_checks.size(), 1u);
    EXPECT_EQ(json::parse(fileio::read_file(p))["levels"]["body"]["zh_font"], "黑体");
}

TEST_F(FormDialogs, ADialogThatCannotBeBuiltIsAnErrorNotAnAbandonment) {
    unconfirmed_profile(R"({"levels": {"1": {"align": "center"}}})");
    app->thesis_paths = {file("论文.docx")};
    app->step_index = 1;
    tk->call({"rename", "ttk::combobox", "::vlm_test_combobox"});
    app->_run_step();
    finish_run();
    tk->call({"rename", "::vlm_test_combobox", "ttk::combobox"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][1], "处理出错");
    EXPECT_EQ(boxes[0][2].rfind("无法打开“学校模板要求 · 请确认”窗口：", 0), 0u) << boxes[0][2];
    EXPECT_TRUE(g_checks.empty());
    EXPECT_FALSE(app->_profile_abandoned);
    EXPECT_FALSE(app->_profile_confirmed);
    for (const auto& w : tk::split_list(*tk, tk->call({"winfo", "children", "."})))
        EXPECT_NE(w.rfind(".profile_confirm", 0), 0u) << w;  // the half-built window is gone
    EXPECT_TRUE(views.empty());
}

TEST_F(FormDialogs, ALateReextractionNeverReplacesAConfirmedProfile) {
    const std::string tpl = file("模板.docx");
    app->_template_chosen(tpl);
    const std::string out = temp_folder() + "/vlm_profile_" + sha1_prefix10(tpl) + ".json";
    fileio::replace_file(out, R"({"levels": {"body": {"sz": 24}}})");
    app->profile_path.set(out);
    {
        std::lock_guard l(g_m);
        g_profile_gate = true;
    }
    std::optional<std::string> late = std::string("not yet");
    std::atomic<bool> done{false};
    std::thread bg([&] {
        late = app->_extract_profile(tpl, true);
        done = true;
    });
    for (;;) {
        tk->update();
        std::lock_guard l(g_m);
        if (g_in_profile) break;
    }
    // Meanwhile the user confirms the profile in use, with an edit.
    answer = [this](const App::DialogView& v) {
        set(v, "首行缩进(字符)", "2");
        tk->call({v.confirm, "invoke"});
    };
    in_worker([&] { EXPECT_EQ(app->_confirm_profile_if_needed(), std::optional<std::string>(out)); });
    {
        std::lock_guard l(g_m);
        g_profile_gate = false;
        g_cv.notify_all();
    }
    while (!done) tk->update();
    bg.join();
    settle();
    EXPECT_FALSE(late);
    EXPECT_EQ(json::parse(fileio::read_file(out))["levels"]["body"]["indent_chars"], 2.0);
    EXPECT_EQ(app->profile_path.get(), out);
    EXPECT_TRUE(app->_profile_confirmed);
    for (const auto& e : fs::directory_iterator(temp_folder()))
        EXPECT_NE(e.path().string().rfind(out + ".part", 0), 0u) << e.path();

    // Left alone, a re-extraction is put in use.
    app->_profile_confirmed = false;
    in_worker([&] { late = app->_extract_profile(tpl, true); });
    EXPECT_EQ(late, std::optional<std::string>(out));
    EXPECT_EQ(fileio::read_file(out), g_profile_out);
    fs::remove(out);
}

// ---- The manual format form ----

std::string manual_profile_file(const Json& values) {
    return temp_folder() + "/vlm_manual_profile_" + sha1_prefix10(json::dump(values, -1)) + ".json";
}

TEST_F(FormDialogs, AnEmptyManualFormConfirmedThroughItsButton) {
    app->input_mode.set("manual");
    app->_set_input_mode();
    answer = [&](const App::DialogView& v) {
        EXPECT_EQ(tk->call({"wm", "title", v.top}), "手动填写格式要求");
        EXPECT_EQ(tk->get_var(v.fields.at("global_en_font").var), "Times New Roman");
        for (const auto& [key, f] : v.fields) {
            EXPECT_TRUE(gridded(f.widget)) << key;
            if (key == "global_en_font") continue;
            const std::string val = tk->get_var(f.var);
            EXPECT_TRUE(val.empty() || val == "0") << key << " " << val;
        }
        EXPECT_EQ(v.fields.size(), 59u);
        EXPECT_EQ(v.headers.size(), 11u);
        EXPECT_EQ(tk->get_var(v.remember), "0");
        expect_on_screen(v.top);
        screenshot("manual-form", v.top);
        tk->call({v.confirm, "invoke"});
    };
    tk->call({*app->_manual_btn, "invoke"});
    const Json values = json::parse(R"({"global_en_font": "Times New Roman"})");
    EXPECT_EQ(app->_manual_form_values, values);
    EXPECT_FALSE(app->_manual_remember);
    const std::string path = manual_profile_file(values);
    EXPECT_EQ(app->manual_profile_path, path);
    EXPECT_EQ(app->profile_path.get(), path);
    EXPECT_TRUE(app->_manual_filled);
    EXPECT_TRUE(app->_profile_confirmed);
    EXPECT_EQ(fileio::read_file(path), json::dump(_build_manual_profile(values), 2));
    EXPECT_FALSE(fs::exists(home + "/.vlm_corvin/manual_profile.json"));
    // The refreshes follow from the event loop.
    EXPECT_EQ(text(*app->_manual_btn), "手动填写格式要求 ›");
    settle();
    EXPECT_EQ(text(*app->_manual_btn), "重新填写格式 ›");
    EXPECT_EQ(text(*app->_manual_status), "✓ 已填写手动格式（点此修改）");
    EXPECT_TRUE(app->packed(app->profile_box));
    EXPECT_EQ(text(app->_next_btn), "① 使用手动格式");
    screenshot("manual-form-confirmed", ".");

    // Straight from the form: the remember flag comes with the values.
    answer = [&](const App::DialogView& v) { tk->call({v.confirm, "invoke"}); };
    EXPECT_EQ(app->_manual_profile_dialog(Json::object()),
              std::make_pair(true, json::parse(R"({"global_en_font": "Times New Roman", "_remember": false})")));
    fs::remove(path);
}

// The form's check boxes show the focus as the cards' controls do: a ring in the paper's colour
// that takes the accent colour while the box has the focus.
TEST_F(FormDialogs, TheManualFormsCheckBoxesShowTheFocus) {
    answer = [&](const App::DialogView& v) {
        std::vector<std::string> boxes, todo{v.top};
        while (!todo.empty()) {
            const std::string w = todo.back();
            todo.pop_back();
            for (const std::string& c : tk::split_list(*tk, tk->call({"winfo", "children", w}))) todo.push_back(c);
            if (tk->call({"winfo", "class", w}) == "Checkbutton") boxes.push_back(w);
        }
        EXPECT_EQ(boxes.size(), 5u);  // bold for three levels, the reference default, remember
        for (const std::string& w : boxes) {
            EXPECT_GE(std::stoi(tk->call({w, "cget", "-highlightthickness"})), 2) << w;
            EXPECT_EQ(tk->call({w, "cget", "-highlightcolor"}), ACCENT) << w;
            EXPECT_EQ(tk->call({w, "cget", "-highlightbackground"}),
                      tk->call({tk->call({"winfo", "parent", w}), "cget", "-background"}))
                << w;
        }
        const auto at = std::find_if(boxes.begin(), boxes.end(), [](const std::string& w) { return w.ends_with(".remember"); });
        ASSERT_NE(at, boxes.end());
        const std::string remember = *at;
        tk->call({"focus", "-force", remember});
        EXPECT_TRUE(test::pump_until(*tk, [&] { return tk->call({"focus"}) == remember; }));
        settle();
        screenshot("manual-form-focus", v.top);
        tk->call({v.cancel, "invoke"});
    };
    EXPECT_FALSE(app->_manual_profile_dialog(Json::object()).first);
}

TEST_F(FormDialogs, ManualValuesAreRememberedAndACancelChangesNothing) {
    answer = [&](const App::DialogView& v) {
        set(v, "1_zh_font", "黑体");
        set(v, "body_size", "小四");
        set(v, "1_bold", "1");
        set(v, "body_indent", "　");  // only an ideographic space
        set(v, "page_top", " 2.5 ");
        set(v, "global_en_font", "");
        tk->set_var(v.remember, "1");
        tk->call({v.confirm, "invoke"});
    };
    tk->call({*app->_manual_btn, "invoke"});
    const Json values = json::parse(R"({"1_zh_font": "黑体", "1_bold": true, "body_size": "小四", "page_top": "2.5"})");
    EXPECT_EQ(app->_manual_form_values, values);
    EXPECT_TRUE(app->_manual_remember);
    const std::string remembered = home + "/.vlm_corvin/manual_profile.json";
    EXPECT_EQ(fileio::read_file(remembered), json::dump(Json{{"values", values}, {"remember", true}}, -1));
    // Named from the values with sorted keys; the remember flag is in neither.
    const std::string path = manual_profile_file(json::parse(
        R"({"1_bold": true, "1_zh_font": "黑体", "body_size": "小四", "page_top": "2.5"})"));
    EXPECT_EQ(app->profile_path.get(), path);
    settle();

    // Reopened with those values; typed into and cancelled, or closed: nothing changes.
    for (bool close : {false, true}) {
        answer = [&](const App::DialogView& v) {
            EXPECT_EQ(tk->get_var(v.fields.at("1_zh_font").var), "黑体");
            EXPECT_EQ(tk->get_var(v.fields.at("1_bold").var), "1");
            EXPECT_EQ(tk->get_var(v.fields.at("global_en_font").var), "Times New Roman");  // cleared, shown again
            EXPECT_EQ(tk->get_var(v.remember), "1");
            set(v, "1_zh_font", "楷体");
            tk->set_var(v.remember, "0");
            tk->call({close ? "destroy" : v.cancel, close ? v.top : "invoke"});
        };
        app->profile_path.set("x");  // a refresh would show in the profile box
        tk->call({*app->_manual_btn, "invoke"});
        settle();
        EXPECT_EQ(app->_manual_form_values, values);
        EXPECT_TRUE(app->_manual_remember);
        EXPECT_TRUE(fs::exists(remembered));
        EXPECT_EQ(app->profile_path.get(), "x");
        EXPECT_EQ(app->manual_profile_path, path);
    }

    // Unticking "记住此手动配置" forgets the remembered values.
    answer = [&](const App::DialogView& v) {
        tk->set_var(v.remember, "0");
        tk->call({v.confirm, "invoke"});
    };
    tk->call({*app->_manual_btn, "invoke"});
    EXPECT_FALSE(app->_manual_remember);
    EXPECT_FALSE(fs::exists(remembered));
    fs::remove(path);
}

// A field the profile cannot take keeps the form open with everything typed, and is named as the
// form shows it; only what can be used is kept, remembered and written.
TEST_F(FormDialogs, AManualValueThatCannotBeUsedIsRefusedAndTheFormStays) {
    show_boxes("manual-form-refused-box");
    const std::vector<std::string> refusals{
        "「① 一级标题」中「段前间距」填写的“12pt”不是数字。请只填写数字（如 2.5）。",
        "「① 一级标题」中「段前间距」填写的“2000”超出可用范围（应在 0 到 1584 磅之间）。"};
    answer = [&](const App::DialogView& v) {
        set(v, "1_zh_font", "黑体");
        set(v, "body_indent", "2");
        tk->set_var(v.remember, "1");
        for (std::size_t i = 0; i < refusals.size(); ++i) {
            set(v, "1_before", i == 0 ? "12pt" : "2000");
            tk->call({v.confirm, "invoke"});
            ASSERT_EQ(boxes.size(), i + 1);
            EXPECT_EQ(boxes[i], (std::vector<std::string>{"warning", "请修改后再确认", refusals[i]}));
            EXPECT_EQ(tk->call({"winfo", "exists", v.top}), "1");
            EXPECT_EQ(tk->get_var(v.fields.at("1_zh_font").var), "黑体");
            EXPECT_EQ(tk->call({"grab", "current"}), v.top);
            if (i == 0) screenshot("manual-form-refused", v.top);
        }
        EXPECT_EQ(app->_manual_form_values, Json::object());  // nothing kept while refused
        set(v, "1_before", "12");
        tk->call({v.confirm, "invoke"});
    };
    tk->call({*app->_manual_btn, "invoke"});
    const Json values =
        json::parse(R"({"global_en_font": "Times New Roman", "1_zh_font": "黑体", "1_before": "12", "body_indent": "2"})");
    EXPECT_EQ(app->_manual_form_values, values);
    EXPECT_EQ(boxes.size(), refusals.size());
    const Json written = json::parse(fileio::read_file(app->profile_path.get()));
    EXPECT_EQ(written["levels"]["1"]["before_pt"], 12.0);
    EXPECT_EQ(written["levels"]["body"]["indent_chars"], 2.0);
    fs::remove(app->profile_path.get());
    // Remembered values the profile reader would refuse build no profile at start-up; the form
    // shows them and says why when confirmed.
    EXPECT_THROW(_build_manual_profile(json::parse(R"({"1_before": "-3"})")), format_profile::ProfileError);
}

TEST_F(FormDialogs, TheReferenceDefaultHidesExactlyTheReferenceRows) {
    auto is_ref_detail = [](const std::string& key) { return key.rfind("ref_t_", 0) == 0 || key.rfind("ref_i_", 0) == 0; };
    auto expect_hidden = [&](const App::DialogView& v, bool hidden) {
        for (const auto& [key, f] : v.fields) {
            const bool want = !(hidden && is_ref_detail(key));
            EXPECT_EQ(gridded(f.widget), want) << key;
            EXPECT_EQ(gridded(f.label), want) << key;
            if (!f.hint.empty()) {
                EXPECT_EQ(gridded(f.hint), want) << key;
            }
        }
        for (const auto& [title, w] : v.headers) {
            const bool detail = title == "参考文献·标题" || title == "参考文献·条目";
            EXPECT_EQ(gridded(w), !(hidden && detail)) << title;
        }
    };
    answer = [&](const App::DialogView& v) {
        expect_hidden(v, false);
        set(v, "ref_i_zh_font", "宋体");
        set(v, "ref_use_default", "1");
        settle();
        expect_hidden(v, true);
        const double y = std::stod(tk->call({"winfo", "y", v.headers.at("参考文献（引用格式默认 GB/T 7714 顺序编码制）")}));
        tk->call({v.canvas, "yview", "moveto", std::to_string(y / std::stod(tk->call({"winfo", "height", v.form})))});
        screenshot("manual-form-reference-default", v.top);
        tk->call({v.confirm, "invoke"});
    };
    auto [ok, values] = app->_manual_profile_dialog(json::parse(R"({"ref_t_size": "小四", "old_key": "x"})"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(values, json::parse(R"({"global_en_font": "Times New Roman", "ref_use_default": true, "_remember": false})"));

    // Opened ticked, the rows start hidden; unticked again, they come back with what they hold.
    answer = [&](const App::DialogView& v) {
        expect_hidden(v, true);
        set(v, "ref_use_default", "0");
        expect_hidden(v, false);
        EXPECT_EQ(tk->get_var(v.fields.at("ref_t_size").var), "小四");
        tk->call({v.confirm, "invoke"});
    };
    std::tie(ok, values) = app->_manual_profile_dialog(json::parse(R"({"ref_use_default": true, "ref_t_size": "小四"})"));
    EXPECT_EQ(values, json::parse(R"({"global_en_font": "Times New Roman", "ref_t_size": "小四", "_remember": false})"));

    answer = [&](const App::DialogView& v) {
        set(v, "ref_t_size", "小二");
        tk->call({v.cancel, "invoke"});
    };
    EXPECT_EQ(app->_manual_profile_dialog(Json::object()), std::make_pair(false, Json::object()));
}

TEST_F(FormDialogs, TheManualFormScrollsByWheel) {
    answer = [&](const App::DialogView& v) {
        settle();
        EXPECT_EQ(view_top(v.canvas), 0.0);
        tk->call({"event", "generate", v.fields.at("1_zh_font").widget, "<Button-5>"});
        const double one = view_top(v.canvas);
        EXPECT_GT(one, 0.0);
        tk->call({"event", "generate", v.form, "<MouseWheel>", "-delta", "-30"});
        EXPECT_GT(view_top(v.canvas), one);
        tk->call({"event", "generate", v.canvas, "<MouseWheel>", "-delta", "360"});  // one step, whatever the delta
        EXPECT_NEAR(view_top(v.canvas), one, 0.005);
        tk->call({"event", "generate", v.fields.at("body_size").widget, "<Button-5>"});
        EXPECT_EQ(tk->get_var(v.fields.at("body_size").var), "");  // the choice is not turned
        tk->call({v.cancel, "invoke"});
    };
    app->_manual_profile_dialog(Json::object());
}

TEST_F(FormDialogs, AManualProfileThatCannotBeWrittenIsReported) {
    ::setenv("TMPDIR", dir.c_str(), 1);
    const Json values = json::parse(R"({"global_en_font": "Times New Roman"})");
    const std::string path = manual_profile_file(values);
    fs::create_directories(path + "/in");  // a folder stands where the profile goes
    app->profile_path.set("");
    tk->call({*app->_manual_btn, "invoke"});
    ::unsetenv("TMPDIR");
    settle();
    EXPECT_EQ(app->_manual_form_values, values);  // the values are kept all the same
    EXPECT_EQ(app->profile_path.get(), "");
    EXPECT_FALSE(app->_manual_filled);
    EXPECT_FALSE(app->_profile_confirmed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][1], "构建失败");
    EXPECT_EQ(boxes[0][2].rfind("手动格式画像生成失败：", 0), 0u);
    EXPECT_EQ(app->debug_messages().back().rfind("[手动画像构建失败] ", 0), 0u);
    EXPECT_EQ(text(*app->_manual_btn), "手动填写格式要求 ›");
}

// ---- The single-thesis road with the real engines, the template confirmed in the dialog ----

class RealFormDialogs : public FormDialogs {
protected:
    void SetUp() override {
        fakes = false;
        FormDialogs::SetUp();
    }
};

// The body requirement a check report states, keyed by the confirmation row that shows each part;
// a part the report gives as "—" is an empty row.
std::map<std::string, std::string> reported_body(const std::string& report) {
    const std::map<std::string, std::string> rows = {
        {"中文字体", "正文字体"}, {"字号", "正文字号"}, {"首行缩进", "首行缩进(字符)"}};
    std::map<std::string, std::string> out;
    for (const auto& line : text::split(report, "\n")) {
        if (line.rfind("- 正文：", 0) != 0) continue;
        for (const auto& part : text::split(line.substr(std::string("- 正文：").size()), " ｜ ")) {
            const auto space = part.find(' ');
            auto it = rows.find(part.substr(0, space));
            if (it == rows.end()) continue;
            std::string v = space == std::string::npos || part.substr(space + 1) == "—" ? "" : part.substr(space + 1);
            // The rows name a size beside its points.
            out[it->second] = it->second == "正文字号" ? _size_display(v) : v;
        }
    }
    return out;
}

// A profile file chosen in the window whose value the engines refuse: the user reads the engine's
// one line naming the key and the file, is asked to confirm nothing, and no report or copy is made.
TEST_F(RealFormDialogs, AChosenProfileTheEnginesRefuseIsSaidByKeyAndFile) {
    show_boxes("profile-file-refused-box");
    const std::string thesis = vlm::test::make_docx(dir + "/论文.docx", vlm::test::styled_para("第一章 绪论") +
                                                                      vlm::test::styled_para("这是一段正文。"));
    app->thesis_paths = {thesis};
    app->thesis_path.set(thesis);
    const std::string p = unconfirmed_profile(R"({"levels": {"body": {"sz": "12pt"}}})");
    const std::string refusal = "格式画像中的 levels.body.sz 应为数字（半磅），而不是「12pt」：" + p;
    save_answer = dir + "/报告.docx";
    app->step_index = 1;
    app->_run_step();
    finish_run();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (std::vector<std::string>{"error", "处理出错", refusal}));
    EXPECT_TRUE(views.empty());
    EXPECT_EQ(app->step_index, 1);
    EXPECT_FALSE(app->_profile_confirmed);
    screenshot("profile-file-refused", ".");

    // The delivery the same: the one line, and nothing written beside the thesis.
    app->ask_yes_no = [](const std::string&, const std::string&) { return true; };
    app->_confirm_delivery();
    finish_run();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1][2].find(refusal), std::string::npos) << boxes[1][2];
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"vlm_profile_t.json", "论文.docx"}));
    EXPECT_EQ(fileio::read_file(p), R"({"levels": {"body": {"sz": "12pt"}}})");
}

TEST_F(RealFormDialogs, TemplateConfirmedInTheDialogThenCheckAndAnnotate) {
    VLM_NEEDS_CORPUS();
    const std::string tpl = vlm::test::corpus("29-xupt-bachelor-template.docx");
    const std::string thesis = vlm::test::corpus("30-xupt-bachelor-thesis-filled.docx");
    app->thesis_paths = {thesis};
    app->thesis_path.set(thesis);
    app->_template_chosen(tpl);
    app->_run_step();
    finish_run();
    const std::string profile = app->profile_path.get();
    ASSERT_FALSE(profile.empty());
    EXPECT_EQ(app->step_index, 1);
    EXPECT_TRUE(views.empty());  // extracting asks nothing

    // What the check applies to body text with this profile, before anything is confirmed.
    const std::map<std::string, std::string> body = reported_body(engine::run_check(thesis, profile));
    ASSERT_EQ(body.size(), 3u);
    std::map<std::string, std::string> shown_rows;
    std::string summary;
    answer = [&](const App::DialogView& v) {
        for (const auto& [label, f] : v.fields) shown_rows[label] = tk->get_var(f.var);
        summary = tk->call({v.summary, "get", "1.0", "end-1c"});
        set(v, "正文行距", "固定值 22 磅");
        set(v, "首行缩进(字符)", "2");
        screenshot("confirm-dialog-corpus", v.top);
        tk->call({v.confirm, "invoke"});
    };
    save_answer = dir + "/报告.docx";
    app->_run_step();
    finish_run();
    ASSERT_TRUE(boxes.empty()) << boxes[0][2];
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(shown_rows["一级标题字体"], "黑体");
    EXPECT_EQ(shown_rows["一级标题字号"], "小三（15 磅）");
    EXPECT_EQ(shown_rows["正文行距"], "多倍 1.25");  // 300 240ths of a line
    EXPECT_EQ(shown_rows["一级标题对齐"], "居中");
    EXPECT_EQ(shown_rows["页边距 左(厘米)"], "2.50");  // the chapters' section, not the cover's
    EXPECT_EQ(shown_rows["正文字体"], "宋体");  // the body style's font when no level gives one
    for (const auto& [row, value] : body) EXPECT_EQ(shown_rows[row], value) << row;
    const Json written = json::parse(fileio::read_file(profile));
    EXPECT_EQ(written["levels"]["body"]["line_val"], 22.0);
    EXPECT_EQ(written["levels"]["body"]["line_rule"], "exact");
    EXPECT_EQ(written["levels"]["body"]["indent_chars"], 2.0);
    EXPECT_TRUE(app->_profile_confirmed);
    EXPECT_EQ(app->step_index, 2);
    ASSERT_TRUE(fileio::is_regular_file(save_answer));
    std::string report;
    for (const auto& m : app->debug_messages())
        if (m.rfind("# 论文格式校验报告：", 0) == 0) report = m;
    EXPECT_NE(report.find("行距 固定值 22 磅"), std::string::npos) << report.substr(0, 1500);

    // The delivery of the same run uses the confirmed profile without asking again.
    app->ask_yes_no = [](const std::string&, const std::string&) { return true; };
    app->_confirm_delivery();
    finish_run();
    ASSERT_TRUE(boxes.empty()) << boxes[0][2];
    EXPECT_EQ(views.size(), 1u);
    ASSERT_EQ(app->_fix_outs.count("annotate"), 1u);
    EXPECT_TRUE(fileio::is_regular_file(app->_fix_outs["annotate"].doc));
    EXPECT_EQ(app->_fix_phase["annotate"], "fixed");
    fs::remove(profile);

    // A template whose styles do state the body text: the rows show what the check reports.
    const std::string sjtu = vlm::test::corpus("03-sjtu-bachelor-template.docx");
    const std::string sjtu_profile = dir + "/sjtu.json";
    engine::run_build_profile(sjtu, sjtu_profile);
    const std::map<std::string, std::string> sjtu_body = reported_body(engine::run_check(sjtu, sjtu_profile));
    ASSERT_EQ(sjtu_body.size(), 3u);
    EXPECT_EQ(_initial_text(row_named("正文行距"), _applied_requirements(json::parse(fileio::read_file(sjtu_profile)))),
              "固定值 20 磅");
    EXPECT_EQ(sjtu_body.at("正文字体"), "宋体");
    const Json applied = _applied_requirements(json::parse(fileio::read_file(sjtu_profile)));
    for (const auto& [row, value] : sjtu_body) EXPECT_EQ(_initial_text(row_named(row), applied), value) << row;
}

}  // namespace
}  // namespace vlm::gui
