// The thesis against its template profile: requirement lookups, demoted chapter candidates,
// page margins, the body range, heading-level and body-text comparisons.
#include "tests/format_checker/general_fixture.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/records.hpp"
#include "vlm_app/core/format_checker/general_checks.hpp"
#include "vlm_app/core/format_checker/template_checks.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_checker;
using docxutils::Attr;
using docxutils::ParagraphRecord;

namespace {

// A paragraph record with the direct formatting a test gives it.
struct P {
    // The record stays open to the tests: they read its text to build the expected sample, and
    // some overwrite the text after copying a prepared paragraph.
    ParagraphRecord r;
    explicit P(const std::string& t) { r.text = test::kept(t); }
    // The comma operator assigns first and then yields the object, so setters can be chained.
    // Because they return a reference to the same object, a later call for the same property
    // replaces the earlier value.
    P& style(const std::string& s) { return r.style = s, *this; }
    // A property set is shared, so it is set whole.
    P& run(docxutils::AttrKey docxutils::RunProps::*key, const std::string& s) {
        // The present set is copied, one member is changed and the whole set is assigned back.
        // Properties from earlier calls in a chain therefore survive: ea("黑体").sz("32") keeps
        // both.
        docxutils::RunProps v = r.rpr;
        v.*key = Attr(s);
        return r.rpr = v, *this;
    }
    P& para(docxutils::AttrKey docxutils::ParaProps::*key, const std::string& s) {
        // Works as run() does, but on the paragraph properties. Values are the raw attribute
        // texts, so a test can also hand in a unit or something unreadable.
        docxutils::ParaProps v = r.pPr;
        v.*key = Attr(s);
        return r.pPr = v, *this;
    }
    P& ea(const std::string& s) { return run(&docxutils::RunProps::eastAsia, s); }
    // Sizes are half-points as in the document format: "24" is 12 points (小四) and "32" is 16
    // points (三号).
    P& sz(const std::string& s) { return run(&docxutils::RunProps::sz, s); }
    P& jc(const std::string& s) { return para(&docxutils::ParaProps::jc, s); }
    // Plain spacing numbers are twips, twentieths of a point, so "240" is 12 points. Profiles
    // state the same spacing in points.
    P& before(const std::string& s) { return para(&docxutils::ParaProps::before, s); }
    P& after(const std::string& s) { return para(&docxutils::ParaProps::after, s); }
    // The meaning depends on the rule set beside it: with exact, "400" is 20 points; with auto,
    // the value counts 240ths of a line, so "360" is one and a half lines.
    P& line(const std::string& s) { return para(&docxutils::ParaProps::line, s); }
    P& rule(const std::string& s) { return para(&docxutils::ParaProps::lineRule, s); }
    // Counted in hundredths of a character, so "200" is an indent of two characters. The fl()
    // setter below gives the indent in twips instead.
    P& flc(const std::string& s) { return para(&docxutils::ParaProps::firstLineChars, s); }
    P& fl(const std::string& s) { return para(&docxutils::ParaProps::firstLine, s); }
    P& left(const std::string& s) { return para(&docxutils::ParaProps::left, s); }
    P& left_chars(const std::string& s) { return para(&docxutils::ParaProps::leftChars, s); }
    P& hanging(const std::string& s) { return para(&docxutils::ParaProps::hanging, s); }
    P& table() { return r.in_table = true, *this; }
    // Takes a pointer to one of the record's bool members, so the rarer marks, such as text box or
    // italic, need no setter of their own.
    P& flag(bool ParagraphRecord::*f) { return r.*f = true, *this; }
    P& toc() { return r.in_toc = true, *this; }
};

std::vector<ParagraphRecord> recs(const std::vector<P>& ps) {
    // The order of the list is the order of the document. The checks depend on it for the body
    // range, for chapter candidates standing close together and for notes that follow a table.
    std::vector<ParagraphRecord> out;
    for (const auto& p : ps) out.push_back(p.r);
    return out;
}

Json J(const std::string& text) { return json::parse(text); }

// Fills in the margins and nothing else, in the raw text form the document holds. With no
// paragraphs beside it, the checker can report on margins alone.
DocumentStats margins(const std::vector<std::pair<std::string, std::string>>& m) {
    DocumentStats st;
    st.margins.items = m;
    return st;
}

// Findings for one paragraph inside the body: a level-1 paragraph is the first chapter itself,
// anything else follows a plain first chapter.
Issues one(const Json& profile, const P& p) {
    std::vector<P> ps;
    // A comparison needs an open body, and a level-1 title opens it. The added title has no
    // formatting, so a profile that also states a line spacing for level 1 would get a finding for
    // it; the cases that pass other levels avoid that.
    if (docxutils::detect_heading(p.r.text).level != 1) ps.push_back(P("第一章 绪论"));
    ps.push_back(p);
    return template_driven_checks(recs(ps), DocumentStats{}, profile);
}

Json with_level(const std::string& key, const std::string& spec) {
    // Both arguments are pasted in as JSON text: key body with spec {"sz": 24} gives {"levels":
    // {"body": {"sz": 24}}}. The spec must therefore be a complete JSON value.
    return J(R"({"levels": {")" + key + R"(": )" + spec + "}}");
}

}  // namespace

// ---- Requirement lookups ----

TEST(EffLevelSpec, LevelsThenCommentCats) {
    // A non-empty entry under levels is taken whole and the comment categories are not merged into
    // it: {"sz": 32} comes back without the 黑体 from h1. An empty or absent entry falls back to the
    // category, and null counts as absent at either place.
    struct Case {
        std::string profile;
        std::string want;
    };
    const std::vector<Case> cases = {
        {R"({"levels": {"1": {}}, "spec": {"cats": {"h1": {"zh_font": "黑体"}}}})", R"({"zh_font":"黑体"})"},
        {R"({"levels": {"1": {"sz": 32}}, "spec": {"cats": {"h1": {"zh_font": "黑体"}}}})", R"({"sz":32})"},
        {R"({"levels": {"2": {"sz": 32}}, "spec": {"cats": {"h1": {"zh_font": "黑体"}}}})", R"({"zh_font":"黑体"})"},
        {R"({})", "{}"},
        {R"({"spec": {}})", "{}"},
        {R"({"spec": {"cats": null}, "levels": null})", "{}"},
        {R"({"spec": {"cats": {"h1": {}}}})", "{}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_eff_level_spec(J(c.profile), "1", "h1").dump(), J(c.want).dump()) << c.profile;
    // The body uses the same word as key in both places, while a heading level is "1" in levels
    // and "h1" in the categories. That is why the function takes two keys.
    EXPECT_EQ(_eff_level_spec(J(R"({"levels": {"body": {"sz": 24}}})"), "body", "body").dump(), R"({"sz":24})");

    // A part that is present with the wrong type raises an error instead of being read as absent,
    // so a damaged profile cannot pass for one without requirements.
    for (const char* bad : {R"({"levels": [1]})", R"({"levels": {"1": "x"}})", R"({"spec": {"cats": {"h1": [1]}}})",
                            R"({"spec": "x"})", R"([1])"})
        EXPECT_THROW(_eff_level_spec(J(bad), "1", "h1"), Error) << bad;
}

TEST(WantLine, RulesAndValues) {
    struct Case {
        std::string spec;
        // An empty WantLine means that there is no line requirement. That differs from a rule with
        // no value, which still is a requirement but one that no paragraph can meet.
        WantLine want;
    };
    // Exact and atLeast values are points and become twips: 20 gives 400. A real number loses its
    // fraction before scaling, so 22.5 gives 22 * 20 = 440 and -3.9 gives -60. Auto values pass
    // unchanged. Single is 240 auto whatever value stands beside it. Rule names are
    // case-sensitive, and zero, null or a missing value leaves no requirement for the rules that
    // need one.
    const std::vector<Case> cases = {
        {R"({"line_rule": "exact", "line_val": 20})", {400, "exact"}},
        {R"({"line_rule": "exact", "line_val": 22.5})", {440, "exact"}},
        {R"({"line_rule": "exact", "line_val": "20"})", {400, "exact"}},
        {R"({"line_rule": "exact", "line_val": -3.9})", {-60, "exact"}},
        {R"({"line_rule": "exact", "line_val": 0})", {}},
        {R"({"line_rule": "exact", "line_val": null})", {}},
        {R"({"line_rule": "exact"})", {}},
        {R"({"line_rule": "atLeast", "line_val": 12})", {240, "atLeast"}},
        {R"({"line_rule": "auto", "line_val": 360})", {360, "auto"}},
        {R"({"line_rule": "single"})", {240, "auto"}},
        {R"({"line_rule": "single", "line_val": "x"})", {240, "auto"}},
        {R"({"line_rule": "atleast", "line_val": 12})", {}},
        {R"({"line_rule": "multiple", "line_val": 12})", {}},
        {R"({"line_val": 12})", {}},
        {R"({})", {}},
        // too large to scale: the rule stays, no value can match
        {R"({"line_rule": "exact", "line_val": 1e300})", {std::nullopt, "exact"}},
        {R"({"line_rule": "exact", "line_val": "99999999999999999999999"})", {std::nullopt, "exact"}},
    };
    for (const auto& c : cases) EXPECT_EQ(_want_line(J(c.spec)), c.want) << c.spec;

    // Text must hold a whole number: "20" is read above, but "22.5" fails although the JSON number
    // 22.5 is accepted.
    for (const char* bad : {R"({"line_rule": "exact", "line_val": "22.5"})", R"({"line_rule": "auto", "line_val": "20pt"})",
                            R"({"line_rule": "auto", "line_val": [1]})"})
        EXPECT_THROW(_want_line(J(bad)), Error) << bad;
}

TEST(CmToTwips, Conversions) {
    // An inch is 2.54 cm or 1440 twips, so 1 cm is 566.9 and rounds to 567, and 2.5 cm is 1417.3
    // and rounds to 1417. Text is read after trimming blanks, but not with a unit. What cannot be
    // converted, including a number too large, gives no value instead of an error.
    const std::vector<std::pair<Json, std::optional<long long>>> cases = {
        {Json(0.12), 68},   {Json(1), 567},       {Json(2.5), 1417},     {Json("2.5"), 1417}, {Json(" 3 "), 1701},
        {Json(2.54), 1440}, {Json(3.0), 1701},    {Json(3.18), 1803},    {Json("-1"), -567},  {Json("2.5cm"), std::nullopt},
        {Json(), std::nullopt}, {Json(""), std::nullopt}, {Json("abc"), std::nullopt}, {Json(1e300), std::nullopt},
        {Json::array({1}), std::nullopt},
    };
    for (const auto& [cm, want] : cases) EXPECT_EQ(_cm_to_twips(cm), want) << cm.dump();
}

// ---- Demoted chapter candidates ----

TEST(DemotedChapterIndices, Clusters) {
    // Builds n records of plain text and puts the given titles at their positions. Distance is
    // what the clusters depend on, so the positions are stated outright.
    auto at = [](const std::vector<std::pair<std::size_t, std::string>>& placed, std::size_t n) {
        std::vector<P> ps(n, P("正文"));
        for (const auto& [i, t] : placed) ps[i] = P(t);
        return recs(ps);
    };
    using S = std::set<std::size_t>;
    EXPECT_EQ(_demoted_chapter_indices({}), S{});
    EXPECT_EQ(_demoted_chapter_indices(at({}, 5)), S{});
    // Two candidates up to three records apart form a cluster and both are demoted; at a distance
    // of four, as in the next case, both stay chapter titles.
    EXPECT_EQ(_demoted_chapter_indices(at({{10, "第一章"}, {13, "第二章"}}, 20)), (S{10, 13}));
    EXPECT_EQ(_demoted_chapter_indices(at({{10, "第一章"}, {14, "第二章"}}, 20)), S{});
    // Distance is measured from one candidate to the next: 10, 13 and 16 belong together although
    // the ends are six apart. 节 and 篇 count as candidates beside 章.
    EXPECT_EQ(_demoted_chapter_indices(at({{10, "第一章"}, {13, "第2节"}, {16, "第三篇"}}, 20)), (S{10, 13, 16}));
    // The third title stands seven records after the second, so it is left out while the first two
    // are still demoted.
    EXPECT_EQ(_demoted_chapter_indices(at({{10, "第一章"}, {13, "第二编 x"}, {20, "第三章"}}, 25)), (S{10, 13}));
    // leading blanks and full-width digits count; 部 and a dotted number do not
    EXPECT_EQ(_demoted_chapter_indices(at({{0, "  第一章 绪论"}, {1, "第１２章"}}, 3)), (S{0, 1}));
    // With the other two lines not counted, 第一章 has no neighbour, and a single candidate is no
    // cluster.
    EXPECT_EQ(_demoted_chapter_indices(at({{0, "第一章"}, {1, "第一部分"}, {2, "第1.1节"}}, 3)), S{});

    // a contents entry is no candidate, but it widens nothing either: positions count every record
    auto rs = at({{0, "第一章"}, {1, "第一章"}, {3, "第二章"}}, 5);
    // Record 1 is taken out of the candidates, yet 0 and 3 remain three apart and are still
    // demoted.
    rs[1].in_toc = true;
    EXPECT_EQ(_demoted_chapter_indices(rs), (S{0, 3}));
    rs[3].in_table = true;  // a table cell counts like any paragraph
    EXPECT_EQ(_demoted_chapter_indices(rs), (S{0, 3}));
}

// ---- Page margins ----

TEST(TemplateMargins, AgainstTheMarginComment) {
    // Each case gives the profile, the raw margins of the thesis and the findings expected in
    // order. An empty list means that the thesis passes.
    struct Case {
        std::string name;
        std::string profile;
        std::vector<std::pair<std::string, std::string>> margins;
        std::vector<std::string> want;
    };
    // 3.0 cm is 1701 twips; the tolerance cases below are counted from that number.
    const std::string left3 = R"({"spec": {"page": {"left_cm": 3.0}}})";
    // The tolerance is 68 twips on either side: 1701 + 68 = 1769 passes and 1770 is reported, 1633
    // passes and 1632 is reported. The requirement is echoed as the profile writes it, so 3.0 and
    // 3 give different texts. Findings come in the order top, bottom, left, right whatever the
    // order in the profile. A margin comment replaces the template's section margins as a whole,
    // including edges it does not mention.
    const std::vector<Case> cases = {
        {"example", left3, {{"left", "1800"}}, {"页边距左边应为 3.0cm（批注要求），当前约 3.17cm，不符。"}},
        {"68 over passes", left3, {{"left", "1769"}}, {}},
        {"69 over", left3, {{"left", "1770"}}, {"页边距左边应为 3.0cm（批注要求），当前约 3.12cm，不符。"}},
        {"68 under passes", left3, {{"left", "1633"}}, {}},
        {"69 under", left3, {{"left", "1632"}}, {"页边距左边应为 3.0cm（批注要求），当前约 2.88cm，不符。"}},
        {"only the stated edge", left3, {{"top", "100"}, {"left", "1701"}, {"right", "100"}}, {}},
        {"top 2.5 exact", R"({"spec": {"page": {"top_cm": 2.5}}})", {{"top", "1417"}}, {}},
        {"top 2.5", R"({"spec": {"page": {"top_cm": 2.5}}})", {{"top", "1800"}},
         {"页边距上边应为 2.5cm（批注要求），当前约 3.17cm，不符。"}},
        {"integer requirement", R"({"spec": {"page": {"right_cm": 3}}})", {{"right", "1440"}},
         {"页边距右边应为 3cm（批注要求），当前约 2.54cm，不符。"}},
        {"four edges in order",
         R"({"spec": {"page": {"right_cm": 2.0, "left_cm": 2.0, "bottom_cm": 2.0, "top_cm": 2.0}}})",
         {{"left", "2880"}, {"right", "2880"}, {"top", "2880"}, {"bottom", "2880"}},
         {"页边距上边应为 2.0cm（批注要求），当前约 5.08cm，不符。", "页边距下边应为 2.0cm（批注要求），当前约 5.08cm，不符。",
          "页边距左边应为 2.0cm（批注要求），当前约 5.08cm，不符。", "页边距右边应为 2.0cm（批注要求），当前约 5.08cm，不符。"}},
        // without a margin comment the template's own section margins (twips) are the requirement
        {"no comment, template margins", R"({"page": {"left": "100", "top": "1134"}, "spec": {"page": null}})",
         {{"left", "1800"}, {"top", "1134"}}, {"页边距左边应为 0.18cm（模板要求），当前约 3.17cm，不符。"}},
        {"template margins, four edges",
         R"({"page": {"top": "1134", "bottom": "1134", "left": "1701", "right": "1701", "header": "1"}})",
         {{"top", "1440"}, {"bottom", "1440"}, {"left", "1800"}, {"right", "1800"}},
         {"页边距上边应为 2.0cm（模板要求），当前约 2.54cm，不符。", "页边距下边应为 2.0cm（模板要求），当前约 2.54cm，不符。",
          "页边距左边应为 3.0cm（模板要求），当前约 3.17cm，不符。", "页边距右边应为 3.0cm（模板要求），当前约 3.17cm，不符。"}},
        {"a comment hides the template margins", R"({"page": {"top": "100"}, "spec": {"page": {"left_cm": 3.0}}})",
         {{"top", "1440"}, {"left", "1701"}}, {}},
        {"no spec", R"({"levels": {}})", {{"left", "1800"}}, {}},
        {"thesis without margins", left3, {}, {}},
        {"requirement as text", R"({"spec": {"page": {"left_cm": "3"}}})", {{"left", "1800"}},
         {"页边距左边应为 3cm（批注要求），当前约 3.17cm，不符。"}},
        // lengths with a unit are read as such
        {"margin in cm", left3, {{"left", "2.5cm"}}, {"页边距左边应为 3.0cm（批注要求），当前约 2.5cm，不符。"}},
        {"margin in pt", left3, {{"left", "72pt"}}, {"页边距左边应为 3.0cm（批注要求），当前约 2.54cm，不符。"}},
        {"margin in in", left3, {{"left", "1.18in"}}, {}},
        // a fraction of a twip, as some writers save, is read
        {"fractional margin", left3, {{"left", "1800.5"}}, {"页边距左边应为 3.0cm（批注要求），当前约 3.18cm，不符。"}},
        {"fractional margin within tolerance", left3, {{"left", "1701.5"}}, {}},
    };
    for (const auto& c : cases) {
        std::vector<Issue> want;
        // A real deviation has severity 中, whereas an edge skipped as unreadable is reported with
        // 低.
        for (const auto& m : c.want) want.push_back({"中", m});
        EXPECT_EQ(template_driven_checks({}, margins(c.margins), J(c.profile)), want) << c.name;
    }
}

TEST(TemplateMargins, UnreadableValuesAreSkippedWithANote) {
    // Requirements that are no length, in the comment's centimetres or the template's twips: the
    // edge is skipped and the finding says so; the check never ends on them.
    for (const char* bad : {"NaN", "inf", "-12.5", "0x10", "3厘米"}) {
        // The value is quoted because JSON has no literal for NaN or inf; a profile can hold them
        // as text only.
        const std::string q = std::string("\"") + bad + "\"";
        // The null for the top edge states no requirement, so it produces neither a comparison nor
        // a note.
        EXPECT_EQ(template_driven_checks({}, margins({{"left", "1800"}}),
                                         J(R"({"spec": {"page": {"left_cm": )" + q + R"(, "top_cm": null}}})")),
                  (Issues{{"低", std::string("页边距左边的批注要求「") + bad + "」无法读取，已跳过该边的比较。"}}))
            << bad;
        // The top margin agrees with the template, so the note about the left edge stands alone
        // and shows that the other edge was still handled.
        EXPECT_EQ(template_driven_checks({}, margins({{"left", "1800"}, {"top", "1134"}}),
                                         J(R"({"page": {"left": )" + q + R"(, "top": "1134"}})")),
                  (Issues{{"低", std::string("页边距左边的模板要求「") + bad + "」无法读取，已跳过该边的比较。"}}))
            << bad;
    }
    // A negative requirement is refused here even when it is a proper number, although
    // _cm_to_twips itself converts "-1" to -567.
    EXPECT_EQ(template_driven_checks({}, margins({{"top", "1"}}), J(R"({"spec": {"page": {"top_cm": -1}}})")),
              (Issues{{"低", "页边距上边的批注要求「-1」无法读取，已跳过该边的比较。"}}));
    // A thesis margin that is no number is skipped the same way.
    for (const char* bad : {"abc", "", "NaN", "0x10"})
        EXPECT_EQ(template_driven_checks({}, margins({{"left", bad}}), J(R"({"spec": {"page": {"left_cm": 3.0}}})")),
                  (Issues{{"低", std::string("页边距左边在论文中的数值「") + bad + "」无法读取，已跳过该边的比较。"}}))
            << bad;
}

TEST(TemplateMargins, EverySectionThatHoldsChapters) {
    using test::fc::page_margins;
    using test::fc::para;
    const Json profile = J(R"({"spec": {"page": {"top_cm": 2.5, "left_cm": 3.0, "right_cm": 3.0}}})");
    // 2.5 cm converts to 1417 twips, so a top margin of 1418 lies well within the tolerance and
    // only the left margin can differ between the two settings.
    const std::string ok = R"(w:top="1418" w:left="1701" w:right="1701")";
    // 1800 is 99 twips above the 1701 wanted, beyond the tolerance of 68.
    const std::string wide = R"(w:top="1418" w:left="1800" w:right="1701")";
    // A paragraph that ends a section of the given margins.
    auto ends = [](const std::string& text, const std::string& m) { return para(text, page_margins(m)); };
    // Chapter titles a few paragraphs apart, as no list of candidates stands.
    const std::string text = para("正文。") + para("正文。") + para("正文。");
    // Each title is followed by three paragraphs, so the next title stands at least four records
    // on and the two are not demoted as a cluster.
    const std::string ch1 = para("第一章 绪论") + text, ch2 = para("第二章 方法") + text;
    const std::string refs = para("参考文献") + para("[1] 张三. 论文[J]. 2020.");
    // The chapter title is quoted when the sections with chapters differ. Where they all show the
    // same deviation, the finding carries no name.
    const std::string left_ch2 = "页边距左边应为 3.0cm（批注要求），「第二章 方法」所在节当前约 3.17cm，不符。";
    struct Case {
        std::string name, body;
        std::vector<std::string> want;
    };
    // Section properties inside a paragraph close the section with that paragraph, and the ones at
    // the end of the body belong to the last section. So in ch1 + ends("小结。", ok) + ch2 +
    // page_margins(wide), chapter 1 has the good margins and chapter 2 the wide ones. A conclusion
    // or acknowledgements title makes its section count as a chapter does. Margins of 1800 and
    // 1797 both show as 3.17 cm and are therefore one layout.
    const std::vector<Case> cases = {
        {"one section for the chapters; the cover's own is not compared", ends("封面", wide) + ch1 + ch2 + page_margins(ok),
         {}},
        {"chapter 2 in a section of its own margins", ch1 + ends("小结。", ok) + ch2 + page_margins(wide), {left_ch2}},
        {"a section holding two chapters is named by its first",
         ch1 + ends("小结。", ok) + ch2 + para("第三章 实验") + text + page_margins(wide), {left_ch2}},
        {"chapter 1's section differs", ch1 + ends("小结。", wide) + ch2 + page_margins(ok),
         {"页边距左边应为 3.0cm（批注要求），「第一章 绪论」所在节当前约 3.17cm，不符。"}},
        {"every chapter section alike gives one unnamed finding", ch1 + ends("小结。", wide) + ch2 + page_margins(wide),
         {"页边距左边应为 3.0cm（批注要求），当前约 3.17cm，不符。"}},
        {"a section without a chapter title, and one after the references, are not compared",
         ch1 + ends("小结。", ok) + ends("横排的表。", wide) + ch2 + ends("结语。", ok) + refs + page_margins(wide), {}},
        {"a conclusion page in a section of its own margins", ch1 + ch2 + ends("小结。", ok) + para("结论") + text +
                                                                   page_margins(wide),
         {"页边距左边应为 3.0cm（批注要求），「结论」所在节当前约 3.17cm，不符。"}},
        {"acknowledgements after the references, in a section of their own",
         ch1 + ch2 + para("参考文献") + ends("[1] 张三. 论文[J]. 2020.", ok) + para("致谢") + text + page_margins(wide),
         {"页边距左边应为 3.0cm（批注要求），「致谢」所在节当前约 3.17cm，不符。"}},
        {"sections that show the same centimetres are one layout",
         ch1 + ends("小结。", wide) + ch2 + page_margins(R"(w:top="1418" w:left="1797" w:right="1701")"),
         {"页边距左边应为 3.0cm（批注要求），当前约 3.17cm，不符。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The body goes through the loader because the section boundaries come from the XML;
        // hand-made records and a plain margin list would not hold them.
        const test::fc::Doc d = test::fc::load_body(c.body);
        Issues want;
        for (const std::string& m : c.want) want.push_back({"中", m});
        EXPECT_EQ(template_driven_checks(d.paras, d.st, profile), want);
    }
}

TEST(TemplateHeadings, AFlushLeftRuleAcceptsJustifiedTitlesThatFitOnOneLineOfTheirSection) {
    // Justified and flush left print alike on a line the title does not fill: the line is
    // measured at the title's size against its section's page width less its margins.
    using test::fc::para;
    using test::fc::size;
    // Only the alignment of level 3 is required, so the unformatted chapter title and body lines
    // in the test cannot add findings.
    const Json profile = J(R"({"levels": {"3": {"align": "left"}}})");
    // The number "1.1.1 " put before the title later adds six half-width characters, or three full
    // ones. That makes 34 characters of 12 points, 408 points in all, against a measure of about
    // 468.
    const std::string han31 = "基于网络爬虫的天气数据采集与查询系统中定时任务的设计和实现方法";
    // With the number this comes to 45 characters, more than the 39 that fit at 12 points.
    const std::string han42 = han31 + "以及多线程下的性能提升";
    // A4 with 2.5 and 2 cm sides: a 16.5 cm measure, 39 characters at 小四.
    const std::string a4 = R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1418" w:left="1418" w:right="1134"/>)";
    // 11906 less twice 3600 leaves 4706 twips, about 235 points or 19 characters of 12 points, so
    // the title that fits on the wide page wraps here.
    const std::string narrow = R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1418" w:left="3600" w:right="3600"/>)";
    const std::string justified = "<w:jc w:val=\"both\"/>";
    struct Case {
        std::string name, title, half_points, page;
        bool finding;
    };
    // At 三号, 16 points, the wide measure holds 29 characters, fewer than the 31 of the title. The
    // Latin title has 54 characters, 60 with its number; counted at half width they take the room
    // of 30, while at full width they would wrap.
    const std::vector<Case> cases = {
        {"31 characters at 小四 on 16.5 cm", han31, "24", a4, false},
        {"42 characters at 小四 on 16.5 cm wrap", han42, "24", a4, true},
        {"31 characters in a section of 8.3 cm wrap", han31, "24", narrow, true},
        {"31 characters at 三号 wrap", han31, "32", a4, true},
        {"Latin letters and digits are half as wide",
         "Design of a Crawler Based Weather Search Tool for 2024", "24", a4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = "1.1.1 " + c.title;
        const std::string body = para("第一章 绪论") + para("正文。") + para(title, justified, size(c.half_points)) +
                                 para("正文。") + "<w:sectPr>" + c.page + "</w:sectPr>";
        const test::fc::Doc d = test::fc::load_body(body);
        // A justified title that wraps is reported as not being flush left, in the same words as
        // any other wrong alignment.
        const Issues want = c.finding ? Issues{{"低", "三级标题对齐方式应为 左对齐（模板）（" + _abbrev(title) + "）"}} : Issues{};
        EXPECT_EQ(template_driven_checks(d.paras, d.st, profile), want);
    }
}

// ---- Body range and dispatch ----

TEST(TemplateDriven, BodyRangeAndSkippedParagraphs) {
    // Headings must be 黑体 and body text 宋体, while the test's lines are 楷体. Whatever is compared is
    // therefore reported, and a line missing from the findings was skipped.
    const Json profile = J(R"({"levels": {"1": {"zh_font": "黑体"}, "2": {"zh_font": "黑体"}, "3": {"zh_font": "黑体"},
                                          "body": {"zh_font": "宋体"}}})");
    // The body runs from the first real chapter title to the real reference heading. Position
    // matters: 第二章 is record 13 and 第3节 record 17, and the blank line between them counts, so the
    // chapter is four away and is not drawn into the cluster of 第3节 and 第4节. Those two, the
    // numbered sentence, the table cell and the level-4 line appear in no finding, neither as
    // headings nor as body text.
    const std::vector<P> ps = {
        P("目录").toc(),
        P("第一章 绪论 1").toc(),
        P("参考文献 30").toc(),  // a contents line for the reference list does not end the body
        P("摘要").ea("楷体"),
        P("1.1 摘要中的编号").ea("楷体"),  // heading before the first chapter
        P("第一章 绪论").ea("楷体"),        // first chapter: compared as a heading
        P("本文研究格式。").ea("楷体"),
        P("1.1 研究背景").ea("楷体"),
        P("表格里的文字").ea("楷体").table(),
        P("1.1.1 细节").ea("楷体"),
        P("1.1.1.1 更细的层次").ea("楷体"),  // level 4
        P("1. 这是一个列表项，以句号结束。").ea("楷体"),  // reads as body despite its number
        P("结论与展望").ea("楷体"),  // structural title
        P("第二章 方法").ea("楷体"),
        P("方法正文一").ea("楷体"),
        P("方法正文二").ea("楷体"),
        P("  ").ea("楷体"),
        P("第3节 甲").ea("楷体"),  // two candidates close together: running text
        P("第4节 乙").ea("楷体"),
        P("参考文献").ea("楷体"),
        P("[1] 张三. 论文.").ea("楷体"),
        P("第五章 附加").ea("楷体"),
    };
    // Findings with the same text are joined, in the order in which each first turns up: the
    // chapter title comes before the first body line, and that before 1.1. A single hit shows its
    // sample in brackets; several give a count and examples.
    const Issues want = {
        {"低", "一级标题中文字体应为 黑体（模板）：共 2 处 （例如 「第一章 绪论」、「第二章 方法」）"},
        {"低", "正文中文字体应为 宋体（模板）：共 3 处 （例如 「本文研究格式。」、「方法正文一」、「方法正文二」）"},
        {"低", "二级标题中文字体应为 黑体（模板）（1.1 研究背景）"},
        {"低", "三级标题中文字体应为 黑体（模板）（1.1.1 细节）"},
    };
    EXPECT_EQ(template_driven_checks(recs(ps), DocumentStats{}, profile), want);
}

TEST(TemplateDriven, RangeEdges) {
    const Json profile = J(R"({"levels": {"1": {"zh_font": "黑体"}, "body": {"zh_font": "宋体"}},
                               "spec": {"page": {"left_cm": 3.0}}})");
    // The wrong left margin is there in nearly every case, so a result holding just that finding
    // proves that the margins were checked while no paragraph was.
    const DocumentStats st = margins({{"left", "1800"}});
    const Issue margin{"中", "页边距左边应为 3.0cm（批注要求），当前约 3.17cm，不符。"};

    // no level-1 heading: margins only
    EXPECT_EQ(template_driven_checks(recs({P("1.1 背景").ea("楷体"), P("正文").ea("楷体")}), st, profile),
              Issues{margin});
    // a real reference heading before the first chapter: nothing is compared
    EXPECT_EQ(template_driven_checks(recs({P("参考文献"), P("第一章 绪论").ea("楷体"), P("正文").ea("楷体")}), st, profile),
              Issues{margin});
    // No paragraphs at all is valid input, and the margin comparison does not depend on a body.
    EXPECT_EQ(template_driven_checks({}, st, profile), Issues{margin});
    EXPECT_TRUE(template_driven_checks({}, DocumentStats{}, profile).empty());
    // an ordinal line in the abstract opens the body there
    const Issues got = template_driven_checks(recs({P("一、研究意义").ea("楷体"), P("研究正文").ea("楷体")}), st, profile);
    // 一、 counts as a level-1 number, so the line is compared as a chapter title and the line after
    // it as body text. Margin findings come before those on paragraphs.
    const Issues want = {margin, {"低", "一级标题中文字体应为 黑体（模板）（一、研究意义）"}, {"低", "正文中文字体应为 宋体（模板）（研究正文）"}};
    EXPECT_EQ(got, want);
}

// ---- Heading comparisons ----

TEST(TemplateHeadings, StyleAndFormatting) {
    // In twips the requirements are 240 before, 120 after and a line of 400 exact; the size of 32
    // half-points is called 三号 in messages.
    const std::string full = R"({"headingStyles": {"1": {"styleId": "Heading1", "name": "标题 1"}},
        "levels": {"1": {"zh_font": "黑体", "sz": 32, "size": "三号", "align": "center", "before_pt": 12,
                         "after_pt": 6, "line_rule": "exact", "line_val": 20}}})";
    // The texts stand in the order in which the checker compares: style, font, size, alignment,
    // spacing before, spacing after, line. The cases refer to them by index, so the order must
    // stay.
    const std::vector<std::string> all_wrong = {
        "一级标题未使用学校指定样式（应为 标题 1 / Heading1）", "一级标题中文字体应为 黑体（模板）",
        "一级标题字号应为 三号（模板）",                 "一级标题对齐方式应为 居中（模板）",
        "一级标题段前应为 12 磅（模板）",                       "一级标题段后应为 6 磅（模板）",
        "一级标题行距应为 固定值 20 磅（模板）"};
    // A fresh paragraph for each call, so a case can change one property in its chain without
    // touching the others.
    auto good = [] {
        return P("第一章 绪论").style("Heading1").ea("黑体").sz("32").jc("center").before("240").after("120").line("400").rule("exact");
    };
    struct Case {
        std::string name;
        std::string profile;
        P para;
        std::vector<std::pair<std::string, std::string>> want;  // severity, key (sample appended)
    };
    // Spacing may differ by 20 twips, one point: against 240 and 120, the values 260 and 100 pass
    // while 261 and 141 fail. A font, size, alignment or spacing the paragraph does not state is
    // passed over, but a missing line spacing fails an exact requirement, and a line without a
    // rule is read as auto. A required spacing of zero is compared like any other. Single without
    // a line value is not compared, and an unknown rule is reported for the paragraph whatever it
    // holds.
    const std::vector<Case> cases = {
        {"conforming", full, good(), {}},
        {"all wrong", full,
         P("第一章 绪论").style("2").ea("宋体").sz("30").jc("left").before("261").after("141").line("400"),
         {{"中", all_wrong[0]}, {"低", all_wrong[1]}, {"低", all_wrong[2]}, {"低", all_wrong[3]},
          {"低", all_wrong[4]}, {"低", all_wrong[5]}, {"低", all_wrong[6]}}},
        {"one point apart passes", full, good().before("260").after("100"), {}},
        {"unstyled, nothing stated: only the line", full, P("第一章 绪论"), {{"低", all_wrong[6]}}},
        {"line without rule reads as auto", full, good().rule(""), {{"低", all_wrong[6]}}},
        {"wrong line value", full, good().line("360"), {{"低", all_wrong[6]}}},
        {"jc start is not left", R"({"levels": {"1": {"align": "left"}}})", P("第一章 绪论").jc("start"),
         {{"低", "一级标题对齐方式应为 左对齐（模板）"}}},
        {"zero before is a value", R"({"levels": {"1": {"before_pt": 0}}})", P("第一章 绪论").before("120"),
         {{"低", "一级标题段前应为 0 磅（模板）"}}},
        {"zero before, none stated", R"({"levels": {"1": {"before_pt": 0, "after_pt": 0}}})", P("第一章 绪论"), {}},
        {"fractional requirement", R"({"levels": {"1": {"before_pt": 7.5}}})", P("第一章 绪论").before("100"),
         {{"低", "一级标题段前应为 7.5 磅（模板）"}}},
        {"auto 360", R"({"levels": {"1": {"line_rule": "auto", "line_val": 360}}})", P("第一章 绪论").line("360"), {}},
        {"single alone never compared", R"({"levels": {"1": {"line_rule": "single"}}})", P("第一章 绪论"), {}},
        {"unknown rule reports every heading", R"({"levels": {"1": {"line_rule": "multiple", "line_val": 1.5}}})",
         P("第一章 绪论").line("360"), {{"低", "一级标题行距应为 multiple 1.5（模板）"}}},
        {"entry without name", R"({"headingStyles": {"1": {"styleId": "Heading1"}}})", P("第一章 绪论").style("a1"),
         {{"中", "一级标题未使用学校指定样式（应为 Heading1 / Heading1）"}}},
        {"style ids are case-sensitive", R"({"headingStyles": {"1": {"styleId": "Heading1"}}})",
         P("第一章 绪论").style("heading1"), {{"中", "一级标题未使用学校指定样式（应为 Heading1 / Heading1）"}}},
        {"style compared without any spec", R"({"headingStyles": {"1": {"styleId": "H1", "name": "章"}}, "levels": {}})",
         P("第一章 绪论").style("Normal").ea("宋体"), {{"中", "一级标题未使用学校指定样式（应为 章 / H1）"}}},
        {"no font on the run", R"({"levels": {"1": {"zh_font": "黑体", "sz": 32}}})", P("第一章 绪论"), {}},
        {"size name from sz", R"({"levels": {"1": {"sz": 32}}})", P("第一章 绪论").sz("30"),
         {{"低", "一级标题字号应为 三号（模板）"}}},
        {"size in points from sz", R"({"levels": {"1": {"sz": 25}}})", P("第一章 绪论").sz("30"),
         {{"低", "一级标题字号应为 12.5 磅（模板）"}}},
        // A size is a number: 24.0 half-points are the 小四 the paragraph shows.
        {"a whole real size", R"({"levels": {"1": {"sz": 24.0}}})", P("第一章 绪论").sz("24"), {}},
        {"level 2 from the comment cats", R"({"levels": {"2": {}}, "spec": {"cats": {"h2": {"zh_font": "黑体"}}}})",
         P("2.1 方法").ea("宋体"), {{"低", "二级标题中文字体应为 黑体（模板）"}}},
        {"level 3 label", R"({"levels": {"3": {"align": "both"}}})", P("2.1.1 细节").jc("center"),
         {{"低", "三级标题对齐方式应为 两端对齐（模板）"}}},
        {"level 4 gets nothing", R"({"levels": {"3": {"align": "both"}, "body": {"align": "both"}}})",
         P("2.1.1.1 更细").jc("center"), {}},
        // spacing with a unit is read as a length
        {"before in points", R"({"levels": {"1": {"before_pt": 12}}})", P("第一章 绪论").before("12pt"), {}},
        {"before in points, off", R"({"levels": {"1": {"before_pt": 12}}})", P("第一章 绪论").before("14pt"),
         {{"低", "一级标题段前应为 12 磅（模板）"}}},
    };
    for (const auto& c : cases) {
        Issues want;
        // The sample is made with the checker's own shortening, so the expected texts follow the
        // paragraph and need not repeat it.
        const std::string smp = _abbrev(c.para.r.text);
        for (const auto& [sev, key] : c.want) want.push_back({sev, key + "（" + smp + "）"});
        EXPECT_EQ(one(J(c.profile), c.para), want) << c.name;
    }
}

TEST(TemplateHeadings, TwentyEqualFaultsGiveOneLine) {
    std::vector<P> ps = {P("第一章 绪论")};
    // Each heading has a different wrong font, yet the message names only the required one, so all
    // twenty fall into one group.
    for (int i = 1; i <= 20; ++i) ps.push_back(P("1." + std::to_string(i) + " 小节").ea("楷体" + std::to_string(i)));
    const Json profile = with_level("2", R"({"zh_font": "黑体"})");
    // Three examples are the limit. With more hits than examples 等 follows the count; a group of
    // exactly three, as in the body range test, goes without it.
    const Issues want = {{"低", "二级标题中文字体应为 黑体（模板）：共 20 处等 （例如 「1.1 小节」、「1.2 小节」、「1.3 小节」）"}};
    EXPECT_EQ(template_driven_checks(recs(ps), DocumentStats{}, profile), want);
}

TEST(TemplateHeadings, RawValuesThatAreNoNumbers) {
    // Spacing after is left out on purpose of the comparison: the profile states only the two
    // values that are made unreadable in turn.
    const Json profile = with_level("1", R"({"before_pt": 12, "line_rule": "exact", "line_val": 20})");
    // Passed over and named, as in body text.
    for (const std::string bad : {"abc", "", "12 pt", "0x10", "NaN"}) {
        const std::string skipped = "在论文中的数值「" + bad + "」无法读取，已跳过该项比较（第一章 绪论）";
        // The line spacing conforms here and the spacing before conforms in the next check, so the
        // one note expected belongs to the damaged value.
        EXPECT_EQ(one(profile, P("第一章 绪论").before(bad).line("400").rule("exact")),
                  (Issues{{"低", "一级标题段前" + skipped}})) << bad;
        EXPECT_EQ(one(profile, P("第一章 绪论").before("240").line(bad).rule("exact")),
                  (Issues{{"低", "一级标题行距" + skipped}})) << bad;
    }
    // A fraction reads as the number it is: 245.5 twips lie within a point of 12 points.
    EXPECT_EQ(one(profile, P("第一章 绪论").before("245.5").line("400").rule("exact")), Issues{});
}

// ---- Body comparisons ----

TEST(TemplateBody, Comparisons) {
    // Each spec is placed under the body level and judged by one(), which puts a plain chapter
    // title in front of the paragraph.
    struct Case {
        std::string name;
        std::string spec;
        P para;
        std::vector<std::pair<std::string, std::string>> want;
    };
    const std::string indent2 = R"({"indent_chars": 2})";
    // No indent at all and an indent of the wrong size have separate messages, so they form
    // separate groups. Both are 中, while the other body findings are 低.
    const std::string missing = "正文未设置首行缩进（模板要求首行缩进 2 字符）";
    const std::string wrong = "正文首行缩进应为 2 字符";
    const std::string exact20 = R"({"line_rule": "exact", "line_val": 20})";
    // The indent is compared in hundredths of a character with a tolerance of 20: two characters
    // is 200, so 220 passes and 221 and 179 fail. A first-line indent in twips is accepted once it
    // is stated, even at zero. A left indent can stand in for it, except beside a hanging one.
    // Spacing of 6 points is 120 twips and passes from 100 to 140; 0.5pc is the same 6 points.
    // Single with a value is compared as 240 auto, so 360 is reported.
    const std::vector<Case> cases = {
        {"size equal", R"({"sz": 24, "size": "小四"})", P("正文").sz("24"), {}},
        {"size differs", R"({"sz": 24, "size": "小四"})", P("正文").sz("21"), {{"低", "正文字号应为 小四（模板）"}}},
        {"size name from sz", R"({"sz": 24})", P("正文").sz("21"), {{"低", "正文字号应为 小四（模板）"}}},
        {"size in points", R"({"sz": 23})", P("正文").sz("21"), {{"低", "正文字号应为 11.5 磅（模板）"}}},
        {"no size on the run", R"({"sz": 24, "zh_font": "宋体"})", P("正文"), {}},
        {"indent 200", indent2, P("正文").flc("200"), {}},
        {"indent 220", indent2, P("正文").flc("220"), {}},
        {"indent 221", indent2, P("正文").flc("221"), {{"中", wrong}}},
        {"indent 179", indent2, P("正文").flc("179"), {{"中", wrong}}},
        {"indent 0", indent2, P("正文").flc("0"), {{"中", wrong}}},
        {"twips indent alone", indent2, P("正文").fl("480"), {}},
        {"twips indent zero", indent2, P("正文").fl("0"), {}},
        {"no indent", indent2, P("正文"), {{"中", missing}}},
        {"empty twips indent", indent2, P("正文").fl(""), {{"中", missing}}},
        {"no indent asked", R"({"indent_chars": 0})", P("正文"), {}},
        // A list item indented from the left starts its first line there.
        {"left indent", indent2, P("①破解补丁；").left("480"), {}},
        {"left indent zero", indent2, P("正文").left("0"), {{"中", missing}}},
        {"left indent in characters", indent2, P("正文").left_chars("200"), {}},
        {"left indent of one character", indent2, P("正文").left_chars("100"), {{"中", wrong}}},
        {"hanging indent", indent2, P("正文").hanging("480").left("480"), {{"中", missing}}},
        {"fractional indent", R"({"indent_chars": 1.5})", P("正文").flc("200"), {{"中", "正文首行缩进应为 1.5 字符"}}},
        {"before zero equal", R"({"before_pt": 0})", P("正文").before("0"), {}},
        {"before zero off", R"({"before_pt": 0})", P("正文").before("120"), {{"低", "正文段前应为 0 磅（模板）"}}},
        {"before 6 low edge", R"({"before_pt": 6})", P("正文").before("100"), {}},
        {"before 6 high edge", R"({"before_pt": 6})", P("正文").before("140"), {}},
        {"before 6 over", R"({"before_pt": 6})", P("正文").before("141"), {{"低", "正文段前应为 6 磅（模板）"}}},
        {"after off", R"({"after_pt": 6})", P("正文").after("0"), {{"低", "正文段后应为 6 磅（模板）"}}},
        {"no spacing stated", R"({"before_pt": 6, "after_pt": 6})", P("正文"), {}},
        {"exact 20", exact20, P("正文").line("400").rule("exact"), {}},
        {"exact 20 without rule", exact20, P("正文").line("400"), {{"低", "正文行距应为 固定值 20 磅（模板）"}}},
        {"exact 20 without line", exact20, P("正文"), {{"低", "正文行距应为 固定值 20 磅（模板）"}}},
        {"auto 360", R"({"line_rule": "auto", "line_val": 360})", P("正文").line("360"), {}},
        {"single with value", R"({"line_rule": "single", "line_val": 1})", P("正文").line("240"), {}},
        {"single with value, off", R"({"line_rule": "single", "line_val": 1})", P("正文").line("360"),
         {{"低", "正文行距应为 单倍（模板）"}}},
        {"single alone", R"({"line_rule": "single"})", P("正文"), {}},
        {"align differs", R"({"align": "both"})", P("正文").jc("center"), {{"低", "正文对齐方式应为 两端对齐（模板）"}}},
        {"no jc", R"({"align": "both"})", P("正文"), {}},
        {"an alignment the template also shows", R"({"align": "both", "align_also": ["left"]})", P("正文").jc("left"), {}},
        {"one it does not", R"({"align": "both", "align_also": ["left"]})", P("正文").jc("center"),
         {{"低", "正文对齐方式应为 两端对齐（模板）"}}},
        {"all at once", R"({"zh_font": "宋体", "sz": 24, "size": "小四", "indent_chars": 2, "align": "both",
                           "before_pt": 0, "after_pt": 0, "line_rule": "auto", "line_val": 360})",
         P("正文").ea("楷体").sz("28").jc("left").before("240").after("240"),
         {{"低", "正文中文字体应为 宋体（模板）"}, {"低", "正文字号应为 小四（模板）"}, {"中", missing},
          {"低", "正文对齐方式应为 两端对齐（模板）"}, {"低", "正文段前应为 0 磅（模板）"}, {"低", "正文段后应为 0 磅（模板）"},
          {"低", "正文行距应为 1.5 倍（模板）"}}},
        {"structural keyword", R"({"zh_font": "宋体"})", P("结论是可靠的").ea("楷体"), {}},
        {"level-4 heading", R"({"zh_font": "宋体"})", P("1.1.1.1 细").ea("楷体"), {}},
        {"a long sentence", R"({"zh_font": "宋体"})",
         P("这是一段很长的正文，没有句号结尾，但它仍然是正文的一部分，应当比较").ea("楷体"),
         {{"低", "正文中文字体应为 宋体（模板）"}}},
        {"length with unit", R"({"before_pt": 6})", P("正文").before("0.5pc"), {}},
    };
    for (const auto& c : cases) {
        Issues want;
        const std::string smp = _abbrev(c.para.r.text);
        for (const auto& [sev, key] : c.want) want.push_back({sev, key + "（" + smp + "）"});
        // The level-1 title added by one() meets no requirement here because the profile states
        // the body alone.
        EXPECT_EQ(one(with_level("body", c.spec), c.para), want) << c.name;
    }

    // the comment cats serve when levels has no body entry
    EXPECT_EQ(one(J(R"({"spec": {"cats": {"body": {"zh_font": "宋体"}}}})"), P("正文").ea("楷体")),
              (Issues{{"低", "正文中文字体应为 宋体（模板）（正文）"}}));
    // A profile that is silent about body text leaves it uncompared, whatever font it has.
    EXPECT_TRUE(one(J(R"({"levels": {"1": {"zh_font": "黑体"}}})"), P("正文").ea("楷体")).empty());
}

TEST(TemplateBody, DifferentFontsOneGroup) {
    // 丙段 has the right font and 戊段 states none, so three of the five body lines are counted, and
    // the examples skip the two in between.
    std::vector<P> ps = {P("第一章 绪论"), P("甲段").ea("楷体"), P("乙段").ea("黑体"), P("丙段").ea("宋体"),
                         P("丁段").ea("仿宋"), P("戊段")};
    const Issues want = {{"低", "正文中文字体应为 宋体（模板）：共 3 处 （例如 「甲段」、「乙段」、「丁段」）"}};
    EXPECT_EQ(template_driven_checks(recs(ps), DocumentStats{}, with_level("body", R"({"zh_font": "宋体"})")), want);
}

// A value the thesis cannot hold is passed over as absent and named once, never the end of the
// report: the other paragraphs are still judged.
TEST(TemplateBody, ValuesNoDocumentHoldsArePassedOver) {
    // In the units of the document these are 200 hundredths of a character, 120 twips and a line
    // of 400 exact, which is what the conforming paragraph below carries.
    const Json want = with_level("body", R"({"indent_chars": 2, "before_pt": 6, "line_rule": "exact", "line_val": 20})");
    const std::string skipped = "在论文中的数值「%」无法读取，已跳过该项比较";
    // The percent sign marks the place of the bad value. The template is copied first, so each
    // call starts from the unfilled text.
    auto line = [&](const std::string& what, const std::string& v) {
        std::string s = skipped;
        return what + s.replace(s.find('%'), 1, v);
    };
    // Meets every requirement in the profile. The cases copy it and spoil one value, so no second
    // finding can mix in.
    const P fine = P("乙段").flc("200").before("120").line("400").rule("exact");
    struct Case {
        const char* name;
        P para;
        Issues want;
    };
    // An indent in characters takes no unit, so "2ch" is unreadable. "200.5" is read as a number
    // and lies within the tolerance of 20.
    const std::vector<Case> cases = {
        {"an indent of -inf", P(fine).flc("-inf"), {{"低", line("正文首行缩进", "-inf") + "（甲段）"}}},
        {"an indent with a unit", P(fine).flc("2ch"), {{"低", line("正文首行缩进", "2ch") + "（甲段）"}}},
        {"a spacing of nan", P(fine).before("nan"), {{"低", line("正文段前", "nan") + "（甲段）"}}},
        {"a line of inf", P(fine).line("inf"), {{"低", line("正文行距", "inf") + "（甲段）"}}},
        {"a fraction is a number", P(fine).flc("200.5"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same fault goes before and after the conforming paragraph. That shows that the check
        // carries on past the first bad value and that both hits end in one note.
        P bad = c.para, other = c.para;
        bad.r.text = "甲段";
        other.r.text = "丙段";
        const Issues got = template_driven_checks(recs({P("第一章 绪论"), bad, fine, other}), DocumentStats{}, want);
        Issues twice = c.want;
        // The cases spell the note for a single hit; here its bracketed sample is exchanged for
        // the form that a group of two takes.
        for (auto& [sev, msg] : twice) msg = text::replace_all(msg, "（甲段）", "：共 2 处 （例如 「甲段」、「丙段」）");
        EXPECT_EQ(got, twice);
    }
}

// ---- Profile shape ----

TEST(TemplateDriven, ProfileOfUnexpectedShape) {
    // A plausible thesis with a styled chapter title and a body line, so that the failures below
    // come from the profile.
    const std::vector<P> ps = {P("第一章 绪论").style("Heading1"), P("正文")};
    for (const char* bad : {R"({"headingStyles": {"1": "Heading1"}})", R"({"headingStyles": ["Heading1"]})",
                            R"({"spec": "x"})", R"({"spec": {"page": [3]}})", R"({"levels": {"body": [1]}})",
                            R"({"levels": {"body": {"before_pt": "6"}}})", R"({"levels": {"3": "x"}})",
                            R"({"levels": {"2": {"line_rule": "exact", "line_val": "2.5"}}})",
                            R"({"levels": {"body": {}}, "spec": {"cats": [1]}})", R"([1])", R"("text")"}) {
        // The body line gets a stated spacing so that there is something to hold against the
        // before_pt given as text. That text is an error, whereas a margin in centimetres may be
        // written as text.
        std::vector<P> with_before = ps;
        with_before[1].before("120");
        EXPECT_THROW(template_driven_checks(recs(with_before), DocumentStats{}, J(bad)), Error) << bad;
        // the same profile fails whatever the thesis holds, not only when a paragraph reaches the part
        EXPECT_THROW(template_driven_checks({}, DocumentStats{}, J(bad)), Error) << bad;
    }
    // empty entries state nothing
    EXPECT_TRUE(template_driven_checks(recs(ps), DocumentStats{}, J(R"({"headingStyles": {"1": ""}, "spec": {"page": {}}})"))
                    .empty());
}

TEST(TemplateDriven, HostileTextNeverThrows) {
    // The texts hold broken UTF-8, chapter and section numbers thousands of digits long, blanks of
    // several kinds and a deep number. The string with the explicit length 7 keeps its embedded
    // zero byte and the three bytes after it; without the length it would end at "1.2".
    const std::vector<std::string> texts = {
        "第一章 绪论", std::string("\xff\xfe第\x80章"), "第" + std::string(5000, '9') + "章",
        std::string(3000, '.') + "1", "1." + std::string(4000, '1') + " x", "\u3000\u00a0\t\n",
        "1.1.1.1.1.1.1.1.1 x", "第十十十十十十章", std::string("1.2\0003 x", 7), "参考文献" + std::string(2000, ' ')};
    std::vector<P> ps;
    // Size and alignment are nonsense as well, so unreadable values meet unreadable text in the
    // same paragraph.
    for (const auto& t : texts) ps.push_back(P(t).ea("楷体").sz("x").jc("y"));
    const Json profile = J(R"({"headingStyles": {"1": {"styleId": "H"}, "2": {"styleId": "H2"}},
        "levels": {"1": {"zh_font": "黑体", "sz": 32, "align": "center"}, "body": {"zh_font": "宋体", "sz": 24}}})");
    EXPECT_NO_THROW(template_driven_checks(recs(ps), DocumentStats{}, profile));
    // Heading detection and the shortening of samples are run on the same texts directly, since
    // inside the template check a text may be skipped before it reaches them.
    EXPECT_NO_THROW(check_headings(recs(ps)));
    for (const auto& t : texts) EXPECT_NO_THROW(_abbrev(t));
}

// A thesis package read by the toolkit: the contents page neither ends the body nor is compared.
TEST(TemplateDriven, ThesisWithContentsPage) {
    // Writes the paragraph as raw XML, so the properties pass through the toolkit's reader instead
    // of being set on a record.
    auto para = [](const std::string& text, const std::string& ppr, const std::string& rpr) {
        return "<w:p><w:pPr>" + ppr + "</w:pPr><w:r><w:rPr>" + rpr + "</w:rPr><w:t xml:space=\"preserve\">" + text +
               "</w:t></w:r></w:p>";
    };
    // The one font used is right for body text and wrong for both heading levels, so a font
    // finding also tells how a line was classified.
    const std::string song = "<w:rFonts w:eastAsia=\"宋体\"/>";
    // The contents lines repeat the chapter title and the reference heading in style TOC1. If the
    // first opened the body or the second closed it, the findings would change. The left margin of
    // 3cm and the spacing of 12pt carry units and meet the profile; the right margin of 1800 twips
    // does not.
    const std::string body =
        para("目录", "", "") + para("第一章 绪论\t1", "<w:pStyle w:val=\"TOC1\"/>", song) +
        para("参考文献\t30", "<w:pStyle w:val=\"TOC1\"/>", song) +
        para("第一章 绪论", "<w:pStyle w:val=\"Heading1\"/><w:spacing w:before=\"12pt\"/>", song) +
        para("本章介绍研究背景。", "<w:ind w:firstLineChars=\"200\"/>", song) +
        para("1.1 研究背景", "<w:pStyle w:val=\"2\"/>", song) + para("参考文献", "", song) +
        para("[1] 张三. 论文[J]. 2020.", "", song) +
        "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"3cm\" w:right=\"1800\"/></w:sectPr>";
    // The directory has to outlive the loading of the package written into it, so it is declared
    // first.
    test::TempDir dir;
    auto pkg = docxutils::load(test::make_docx(dir.file("t.docx"), body));
    const auto paras = docxutils::paragraphs(*pkg.root);
    DocumentStats st;
    st.margins = docxutils::margins(*pkg.root);
    const Json profile = J(R"({"headingStyles": {"1": {"styleId": "Heading1", "name": "标题 1"},
                                                 "2": {"styleId": "Heading2", "name": "标题 2"}},
                               "levels": {"1": {"zh_font": "黑体", "before_pt": 12}, "2": {"zh_font": "黑体"},
                                          "body": {"zh_font": "宋体", "indent_chars": 2}},
                               "spec": {"page": {"left_cm": 3.0, "right_cm": 3.0}}})");
    // The chapter title has the required style and spacing and fails on its font alone. The body
    // line has font and indent right, and the entry below the reference heading is outside the
    // range.
    const Issues want = {
        {"中", "页边距右边应为 3.0cm（批注要求），当前约 3.17cm，不符。"},
        {"低", "一级标题中文字体应为 黑体（模板）（第一章 绪论）"},
        {"中", "二级标题未使用学校指定样式（应为 标题 2 / Heading2）（1.1 研究背景）"},
        {"低", "二级标题中文字体应为 黑体（模板）（1.1 研究背景）"},
    };
    EXPECT_EQ(template_driven_checks(paras, st, profile), want);
}

// A title is judged by the run that shows its text, not by a leading blank run in another face.
TEST(TemplateDriven, AHeadingIsJudgedByTheRunThatShowsItsText) {
    auto run = [](const std::string& face, const std::string& text) {
        return "<w:r><w:rPr><w:rFonts w:eastAsia=\"" + face + "\"/></w:rPr><w:t xml:space=\"preserve\">" + text +
               "</w:t></w:r>";
    };
    const Json profile = J(R"({"levels": {"1": {"zh_font": "黑体"}, "body": {"zh_font": "宋体"}}})");
    // The two titles differ only in which run has which font. Judging by the first run would swap
    // the two results.
    for (const auto& [title, finding] :
         std::vector<std::pair<std::string, bool>>{{run("黑体", " ") + run("宋体", "第一章 绪论"), true},
                                                   {run("宋体", " ") + run("黑体", "第一章 绪论"), false}}) {
        const std::string body = "<w:p>" + title + "</w:p><w:p>" + run("宋体", "本章介绍研究背景。") + "</w:p>";
        test::TempDir dir;
        auto pkg = docxutils::load(test::make_docx(dir.file("t.docx"), body));
        const auto paras = docxutils::paragraphs(*pkg.root);
        const Issues got = template_driven_checks(paras, DocumentStats{}, profile);
        const Issues want = finding ? Issues{{"低", "一级标题中文字体应为 黑体（模板）（第一章 绪论）"}} : Issues{};
        EXPECT_EQ(got, want) << title;
    }
}

// A line wholly in a colour is the template's guidance (red 「正文开始标注页码」), as the profile
// reads it too: no body text. A coloured remark beside plain text leaves the line body text.
TEST(TemplateDriven, LinesWhollyInColourAreNoBodyText) {
    // Every run is 黑体, and an empty colour writes no colour element at all.
    auto run = [](const std::string& colour, const std::string& text) {
        return "<w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/>" +
               (colour.empty() ? "" : "<w:color w:val=\"" + colour + "\"/>") + "</w:rPr><w:t>" + text + "</w:t></w:r>";
    };
    // Body text must be 宋体, so each line that counts as body text is reported, and the finding
    // itself is the sign of how the line was classed.
    const Json profile = J(R"({"levels": {"body": {"zh_font": "宋体"}}})");
    struct Case {
        const char* what;
        std::string runs;
        const char* sample;  // of the finding; none without one
    };
    // The colours 000000 and auto do not make a line coloured. Two colours together still do,
    // since no plain run is left.
    const std::vector<Case> cases = {
        {"plain", run("", "本章介绍研究背景。"), "本章介绍研究背景。"},
        {"black and auto are plain", run("000000", "本章介绍") + run("auto", "研究背景。"), "本章介绍研究背景。"},
        {"wholly red", run("FF0000", "本章介绍研究背景。"), nullptr},
        {"red and blue", run("FF0000", "本章介绍") + run("0070C0", "研究背景。"), nullptr},
        {"a red remark beside plain text", run("", "本章介绍研究背景。") + run("FF0000", "（宋体）"),
         "本章介绍研究背景。（宋体）"},
    };
    for (const Case& c : cases) {
        const std::string body = "<w:p><w:r><w:t>第一章 绪论</w:t></w:r></w:p><w:p>" + c.runs + "</w:p>";
        test::TempDir dir;
        auto pkg = docxutils::load(test::make_docx(dir.file("t.docx"), body));
        const auto paras = docxutils::paragraphs(*pkg.root);
        const Issues got = template_driven_checks(paras, DocumentStats{}, profile);
        // The sample is the text of all runs joined, the coloured remark included. A null sample
        // stands for an empty result.
        const Issues want =
            c.sample ? Issues{{"低", std::string("正文中文字体应为 宋体（模板）（") + c.sample + "）"}} : Issues{};
        EXPECT_EQ(got, want) << c.what;
    }
}

// ---- Values the paragraph shows ----

namespace {

// Styles of a Chinese Word document: the default paragraph style "a" (宋体, 小四, 1.5 lines, two
// characters of indent) and the heading style "1" based on it (黑体, 三号, centred).
DocStyles word_styles() {
    // The styles are made by hand under short ids such as "a" and "1", so that the tests can tell
    // matching by id from matching by name.
    DocStyles doc;
    docxutils::StyleRecord normal;
    normal.name = "Normal";
    normal.type = "paragraph";
    // A paragraph that names no style gets its values from this one.
    normal.is_default = true;
    normal.rPr.eastAsia = Attr("宋体");
    normal.rPr.ascii = normal.rPr.hAnsi = Attr();
    normal.rPr.sz = Attr("24");
    normal.pPr.line = Attr("360");
    normal.pPr.lineRule = Attr("auto");
    normal.pPr.before = normal.pPr.after = Attr();
    normal.pPr.firstLineChars = Attr("200");
    normal.pPr.firstLine = Attr();
    normal.pPr.jc = Attr("both");
    doc.styles.set(Attr("a"), normal);
    // States only font, size and centring. The line spacing of 360 auto and the indent come
    // through the base style, so tests of headings also exercise the chain.
    docxutils::StyleRecord h1;
    h1.name = "heading 1";
    h1.type = "paragraph";
    h1.basedOn = "a";
    h1.rPr.eastAsia = Attr("黑体");
    h1.rPr.ascii = h1.rPr.hAnsi = Attr();
    h1.rPr.sz = Attr("32");
    h1.pPr.jc = Attr("center");
    doc.styles.set(Attr("1"), h1);
    // Differs from the base in size alone: 21 half-points, against the 24 that body text is to
    // have.
    docxutils::StyleRecord caption;
    caption.name = "caption";
    caption.type = "paragraph";
    caption.basedOn = "a";
    caption.rPr.sz = Attr("21");
    doc.styles.set(Attr("a5"), caption);
    // It has no base and sets nothing, which is the way for a test to get a paragraph whose line
    // spacing is set nowhere.
    docxutils::StyleRecord bare;
    bare.name = "Plain";
    bare.type = "paragraph";
    doc.styles.set(Attr("p0"), bare);
    return doc;
}

// Agrees with the styles above in every stated value, so a paragraph that follows its style passes
// and a finding points to a value changed by the test.
const char* const kWordProfile = R"({"levels": {
    "1": {"zh_font": "黑体", "sz": 32, "size": "三号", "align": "center", "line_rule": "auto", "line_val": 360},
    "body": {"zh_font": "宋体", "sz": 24, "size": "小四", "indent_chars": 2, "align": "both",
             "line_rule": "auto", "line_val": 360}}})";

}  // namespace

TEST(TemplateShownValues, StyleChainAndDefaultsDecide) {
    const DocStyles doc = word_styles();
    const Json profile = J(kWordProfile);
    // The last argument gives the checker the style definitions. Without them it sees only what is
    // set directly on the paragraph.
    const auto run = [&](const std::vector<P>& ps) { return template_driven_checks(recs(ps), DocumentStats{}, profile, &doc); };

    // Everything from the styles: nothing to report, where the direct values alone said the line
    // spacing and the indent were missing.
    const std::vector<P> from_styles = {P("第一章 绪论").style("1"), P("正文段落。")};
    EXPECT_EQ(run(from_styles), Issues{});
    // The same paragraphs without the definitions do give findings, which proves that the empty
    // result above comes from the styles and not from skipped lines.
    EXPECT_FALSE(template_driven_checks(recs(from_styles), DocumentStats{}, profile).empty());

    // A wrong value in the style is seen; a direct value still wins over the style.
    EXPECT_EQ(run({P("第一章 绪论").style("1").ea("宋体"), P("正文段落。").sz("21")}),
              (Issues{{"低", "一级标题中文字体应为 黑体（模板）（第一章 绪论）"},
                      {"低", "正文字号应为 小四（模板）（正文段落。）"}}));
    EXPECT_EQ(run({P("第一章 绪论").style("1"), P("正文段落。").style("p0").ea("宋体").sz("24").jc("both").flc("200")
                                                 .line("360").rule("auto")}),
              Issues{});

    // A line spacing set nowhere is single spacing: it matches a single-spacing requirement and
    // is reported against 1.5 lines.
    const Json single = J(R"({"levels": {"body": {"line_rule": "single", "line_val": 1}}})");
    // The profile's single spacing is 240 auto, the same as the value assumed for a paragraph that
    // sets none.
    EXPECT_EQ(template_driven_checks(recs({P("第一章 绪论"), P("正文").style("p0")}), DocumentStats{}, single, &doc),
              Issues{});
    // All other body values are set directly, so just the assumed 240 against the required 360 is
    // left to report.
    EXPECT_EQ(run({P("第一章 绪论").style("1"), P("正文").style("p0").ea("宋体").sz("24").jc("both").flc("200")}),
              (Issues{{"低", "正文行距应为 1.5 倍（模板）（正文）"}}));
}

TEST(TemplateShownValues, CaptionsAreNoBodyText) {
    const DocStyles doc = word_styles();
    const Json profile = J(R"({"levels": {"body": {"sz": 24, "size": "小四"}}})");
    // Each line is 21 half-points where 24 is required, by direct value or, for 数据流程, through the
    // caption style. The last line starts like a caption but goes on as a sentence, so it alone is
    // compared; its sample is cut after 13 characters.
    const std::vector<P> ps = {P("第一章 绪论"),
                               P("图2.1 爬虫的工作流程").sz("21"),
                               P("表 3-1 实验参数").sz("21"),
                               P("续表1.2").sz("21"),
                               P("Figure 4 Results").sz("21"),
                               P("数据流程").style("a5"),
                               P("图2.1是爬虫的工作流程，如下所述。").sz("21")};
    EXPECT_EQ(template_driven_checks(recs(ps), DocumentStats{}, profile, &doc),
              (Issues{{"低", "正文字号应为 小四（模板）（图2.1是爬虫的工作流程，…）"}}));
}

TEST(TemplateDriven, FirstChapterIsNoTableCellOrSentence) {
    const Json profile = with_level("body", R"({"zh_font": "宋体"})");
    // A numbered line in a cover form's table, or a numbered sentence, opens no body range.
    const std::vector<P> ps = {P("1.对Mysql数据库的熟练应用").table(), P("封面说明").ea("黑体"),
                               P("1、相关系数要尽可能大。"), P("摘要文字").ea("黑体"), P("第一章 绪论"), P("正文").ea("黑体")};
    // 封面说明 and 摘要文字 are in the wrong font as well. If the table cell or the numbered sentence had
    // opened the body, they would be counted too.
    EXPECT_EQ(template_driven_checks(recs(ps), DocumentStats{}, profile),
              (Issues{{"低", "正文中文字体应为 宋体（模板）（正文）"}}));
}

TEST(TemplateShownValues, HeadingStyleByNameUnderAnotherId) {
    DocStyles doc = word_styles();
    const Json profile = J(R"({"headingStyles": {"1": {"styleId": "Heading1", "name": "heading 1"},
                                                 "2": {"styleId": "Heading2"}}})");
    // The thesis's "1" is named "heading 1": the template's style under another id.
    EXPECT_EQ(template_driven_checks(recs({P("第一章 绪论").style("1")}), DocumentStats{}, profile, &doc), Issues{});
    // Style "a" matches neither the id Heading1 nor the name heading 1. The message gives the name
    // first and then the id, and repeats the id where the entry has no name, as in the next check.
    EXPECT_EQ(template_driven_checks(recs({P("第一章 绪论").style("a")}), DocumentStats{}, profile, &doc),
              (Issues{{"中", "一级标题未使用学校指定样式（应为 heading 1 / Heading1）（第一章 绪论）"}}));
    // Without a name in the entry only the id decides; a style of level 1 makes its paragraph
    // a chapter title whatever number it types, so the section title stands in the body style.
    EXPECT_EQ(template_driven_checks(recs({P("第一章 绪论"), P("1.1 背景").style("a")}), DocumentStats{}, profile, &doc),
              (Issues{{"中", "二级标题未使用学校指定样式（应为 Heading2 / Heading2）（1.1 背景）"}}));
}

// The manual form names Word's built-in spelling; a thesis saved by Chinese Word names the same
// style "1" "heading 1", a template 「标题 1」 under an id of its own.
TEST(TemplateShownValues, HeadingStyleMatchedByTheLevelItIsNamedFor) {
    DocStyles doc = word_styles();
    // Adds a style that sets a name, a base and an outline level but no formatting of its own.
    auto style = [&](const char* id, const char* name, const char* based_on, std::int8_t outline) {
        docxutils::StyleRecord r;
        r.name = name;
        r.type = "paragraph";
        r.basedOn = based_on;
        r.outline_lvl = outline;
        doc.styles.set(Attr(id), r);
    };
    style("2", "heading 2", "a", docxutils::kNoOutline);
    // Its own name says nothing of a level; it is accepted because it is based on "1", which is
    // named heading 1.
    style("chap", "论文章标题", "1", docxutils::kNoOutline);
    // Outline level 0 is the first level, so its paragraphs rank as chapter titles, yet neither
    // its name nor its base is a heading style.
    style("a7", "一级标题", "a", 0);
    // Chapters in a style of their own, sections in heading 1, which a list numbers a level deeper.
    style("n1", "heading 1", "a", docxutils::kNoOutline);
    // The stored record is copied, changed and set again under the same id, which replaces the
    // first one.
    docxutils::StyleRecord nested = *doc.styles.get("n1");
    nested.nested_base = 2;
    doc.styles.set(Attr("n1"), nested);
    const char* manual = R"({"source": "手动填写格式", "headingStyles": {"1": {"styleId": "Heading1", "name": "标题 1"},
                                                                  "2": {"styleId": "Heading2", "name": "标题 2"}}})";
    // The thesis has no style with the id a3, so a match can come only from the level that the
    // name 标题 1 stands for.
    const char* tpl = R"({"headingStyles": {"1": {"styleId": "a3", "name": "标题 1"}}})";
    // The name 章 is no built-in heading name, so heading 1 cannot stand in for it and the style
    // itself must be used.
    const char* own = R"({"headingStyles": {"1": {"styleId": "H1", "name": "章"}}})";
    struct Case {
        const char* name;
        const char* profile;
        const char* style;
        bool finding;
        // The default covers the cases at level 1; the last case alone overrides it.
        const char* level = "一级";
    };
    const Case cases[] = {
        {"manual Heading1 against Chinese Word's heading 1", manual, "1", false},
        {"template 标题 1 under its own id against heading 1", tpl, "1", false},
        {"a style based on heading 1", manual, "chap", false},
        {"heading 2 at level 1", manual, "2", true},
        {"an outline level alone names no heading style", manual, "a7", true},
        {"body style", manual, "a", true},
        {"a school's own style asks for itself", own, "1", true},
        {"heading 1 a list shows a level deeper is no heading 2", manual, "n1", true, "二级"},
    };
    for (const Case& c : cases) {
        // A level-2 case needs a chapter title before it to open the body. That title uses "chap",
        // which already passes against the manual profile.
        const std::vector<P> ps = std::string(c.level) == "一级"
                                      ? std::vector<P>{P("第一章 绪论").style(c.style)}
                                      : std::vector<P>{P("第一章 绪论").style("chap"), P("1.1 背景").style(c.style)};
        const Issues got = template_driven_checks(recs(ps), DocumentStats{}, J(c.profile), &doc);
        const std::string want = std::string(c.level) + "标题未使用";
        // Looks for the start of the style message at the wanted level and ignores other findings.
        // The full list is printed when the expectation fails.
        const bool found = std::any_of(got.begin(), got.end(), [&](const auto& i) { return i.msg.find(want) != std::string::npos; });
        EXPECT_EQ(found, c.finding) << c.name << ": " << testing::PrintToString(got);
    }
}

TEST(TemplateShownValues, AutomaticallyNumberedHeadingsAreNoBodyText) {
    DocStyles doc = word_styles();
    // Style "1" brings 黑体, so 研究方法 would be reported if it were taken for body text. The last
    // paragraph shows that the comparison is active.
    const Json profile = J(R"({"levels": {"body": {"zh_font": "宋体"}}})");
    // "研究方法" in the heading style "1" (its number comes from the list): no body comparison.
    EXPECT_EQ(template_driven_checks(recs({P("第一章 绪论"), P("研究方法").style("1"), P("正文").style("p0").ea("黑体")}),
                                     DocumentStats{}, profile, &doc),
              (Issues{{"低", "正文中文字体应为 宋体（模板）（正文）"}}));
}

TEST(TemplateShownValues, HeadingsNumberedByWordAreCompared) {
    DocStyles doc = word_styles();
    // An outline level of 0 would make its paragraphs level-1 titles; the caption case below uses
    // it to show that the text of a caption goes before the style.
    docxutils::StyleRecord subtitle;
    subtitle.name = "Subtitle";
    subtitle.type = "paragraph";
    subtitle.basedOn = "a";
    subtitle.outline_lvl = 0;
    doc.styles.set(Attr("sub"), subtitle);
    const Json centred = J(R"({"levels": {"1": {"sz": 32, "size": "三号", "align": "center"}}})");
    const Json left = J(R"({"levels": {"1": {"align": "left"}}})");
    struct Case {
        std::string name;
        Json profile;
        P heading;
        Issues want;
    };
    // The first title has direct values of 36 and left over the style's 32 and centre, and both
    // are reported though it has no typed number. Four characters justified fit on one line, so
    // they satisfy a flush-left rule.
    const std::vector<Case> cases = {
        {"no typed number, level by style", centred, P("研究方法").style("1").sz("36").jc("left"),
         {{"低", "一级标题字号应为 三号（模板）（研究方法）"}, {"低", "一级标题对齐方式应为 居中（模板）（研究方法）"}}},
        {"conforming", centred, P("研究方法").style("1"), {}},
        {"one line justified against flush left", left, P("研究方法").style("1").jc("both"), {}},
        {"a caption in a style with an outline level stays a caption", centred,
         P("图1-1 系统结构").style("sub").jc("left"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The opening title takes its alignment from the profile under test, centre or left, and
        // its size from the style. It therefore conforms, and each finding belongs to the second
        // paragraph.
        const P opener = P("第一章 绪论").style("1").jc(json::get(c.profile["levels"]["1"], "align").get<std::string>());
        EXPECT_EQ(template_driven_checks(recs({opener, c.heading}), DocumentStats{}, c.profile, &doc), c.want);
    }
}

TEST(TemplateShownValues, ChaptersNumberedByWordOpenTheBody) {
    DocStyles doc = word_styles();
    // The three lines that precede or follow a title are all 黑体, so the number of findings shows
    // where the body begins: only the line after 引言 is reported.
    const Json profile = J(R"({"levels": {"body": {"zh_font": "宋体"}}})");
    // No typed chapter number anywhere: the first chapter title in the heading style "1" opens
    // the body; the abstract title in that style does not, nor does a cover line.
    const std::vector<P> ps = {P("论文题目：基于语言模型的日常任务规划研究").ea("黑体"), P("摘要").style("1"),
                               P("摘要正文").ea("黑体"), P("引言").style("1"), P("正文").style("p0").ea("黑体")};
    EXPECT_EQ(template_driven_checks(recs(ps), DocumentStats{}, profile, &doc),
              (Issues{{"低", "正文中文字体应为 宋体（模板）（正文）"}}));
    // Without the style definitions only typed numbers count, and there is no body.
    EXPECT_EQ(template_driven_checks(recs(ps), DocumentStats{}, profile), Issues{});
}

TEST(TemplateShownValues, TableLabelsAndNotesAreNoBodyText) {
    const DocStyles doc = word_styles();
    const Json profile = J(R"({"levels": {"body": {"zh_font": "宋体"}}})");
    // A note is left out when it comes directly after a table cell, in Chinese or English. The
    // second 注 line follows 续表, which is no table, and so it is compared.
    const std::vector<P> ps = {P("第一章 绪论"),        P("0.86").table(),          P("Note: OLS coefficients").ea("黑体"),
                               P("1.2").table(),        P("注：数据来自统计年鉴").ea("黑体"), P("续表").ea("黑体"),
                               P("注：正文中的说明").ea("黑体")};
    // only the note that follows no table is body text
    EXPECT_EQ(template_driven_checks(recs(ps), DocumentStats{}, profile, &doc),
              (Issues{{"低", "正文中文字体应为 宋体（模板）（注：正文中的说明）"}}));
}

TEST(TemplateDriven, OtherLinesThatAreNoBodyText) {
    const Json profile = J(R"({"levels": {"body": {"zh_font": "宋体", "sz": 24, "size": "小四", "align": "both"}}})");
    // Equation numbers, English and code captions, 续表 labels, figure sub-labels, placeholders,
    // parenthesised instructions, text boxes and wholly italic lines: none is compared as body. A
    // sentence holding an equation is body text and is compared like any other.
    std::vector<P> ps = {P("第一章 绪论"),
                         P("(2-1)").sz("21"),
                         P("（2.1）").sz("21"),
                         P("Fig.3-4 The system").sz("21"),
                         P("Code 4-1 登录函数").sz("21"),
                         P("代码4-1 登录函数").sz("21"),
                         P("续表（续）").sz("21"),
                         P("a) 原始图像").sz("21"),
                         P("……..").sz("21"),
                         P("（内容采用小四号宋体）").sz("21"),
                         P("框内说明").sz("21").flag(&ParagraphRecord::in_textbox),
                         P("说明文字").sz("21").flag(&ParagraphRecord::italic),
                         P("向量记作如公式(2.5)所示。").sz("21").jc("left").flag(&ParagraphRecord::holds_equation),
                         P("正文一段。").sz("21")};
    // The alignment finding has one hit because just the sentence with the equation states an
    // alignment; the plain line states none and is passed over.
    EXPECT_EQ(template_driven_checks(recs(ps), DocumentStats{}, profile),
              (Issues{{"低", "正文字号应为 小四（模板）：共 2 处 （例如 「向量记作如公式(2.5)所…」、「正文一段。」）"},
                      {"低", "正文对齐方式应为 两端对齐（模板）（向量记作如公式(2.5)所…）"}}));
}

TEST(TemplateShownValues, TitlesAndLabelsInDrawingsAreNoBodyText) {
    DocStyles doc = word_styles();
    // The style has neither a base nor an outline level, so nothing in it marks a paragraph as a
    // heading of some level.
    docxutils::StyleRecord title;
    title.name = "Title";
    title.type = "paragraph";
    doc.styles.set(Attr("a0"), title);
    // Level 2 is given a size too, so that 2.1 数据采集 would be reported as a section title if its
    // place in a text box were ignored.
    const Json profile = J(R"({"levels": {"2": {"sz": 28, "size": "四号"}, "body": {"sz": 24, "size": "小四"}}})");
    // A chapter title in Word's Title style, numbered nowhere, and the labels of a drawing typed
    // as paragraphs of its text boxes, a number among them, are compared as nothing.
    const std::vector<P> ps = {P("第一章 绪论").style("1"), P("正文一段。"),
                               P("研究方法").style("a0").sz("36"),
                               P("2.1 数据采集").sz("21").flag(&ParagraphRecord::in_textbox),
                               P("输入层").sz("21").flag(&ParagraphRecord::in_textbox),
                               P("正文二段。").sz("21")};
    // 正文一段。 gets its 24 half-points from the default style, so the last paragraph with its direct
    // 21 is the only one left to report.
    EXPECT_EQ(template_driven_checks(recs(ps), DocumentStats{}, profile, &doc),
              (Issues{{"低", "正文字号应为 小四（模板）（正文二段。）"}}));
}

TEST(TemplateDriven, SentencesHoldingAnEquationOrAPictureAreBodyText) {
    using test::fc::para;
    // The namespace is declared on the element itself, so the fragment can be placed anywhere in
    // the body.
    const std::string math = "<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">"
                             "<m:r><w:rPr><w:rFonts w:ascii=\"Cambria Math\"/></w:rPr><m:t>y=Wx</m:t></m:r></m:oMath>";
    const std::string picture = "<w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/"
                                "wordprocessingDrawing\"><wp:extent cx=\"91440\" cy=\"91440\"/></wp:inline></w:drawing></w:r>";
    const std::string small = "<w:rPr><w:sz w:val=\"21\"/></w:rPr>";
    // Each text run is 21 half-points, so every paragraph with words in it carries a size that is
    // wrong for body text.
    auto r = [&](const std::string& t) { return "<w:r>" + small + "<w:t xml:space=\"preserve\">" + t + "</w:t></w:r>"; };
    // The first three paragraphs after the title are sentences and must be compared. The other
    // four are an equation with its number, an equation alone, a picture alone and a picture with
    // its caption, and must not be.
    const std::string body =
        para("第一章 绪论") +
        // an equation among the words, first or inside the sentence; a picture among them
        "<w:p>" + r("其中") + math + r("为系统的输出。") + "</w:p>" +
        "<w:p>" + math + r("给出了线性变换。") + "</w:p>" +
        "<w:p>" + r("点击") + picture + r("按钮保存结果。") + "</w:p>" +
        // an equation with its number alone, an equation alone, a picture alone, a picture and its caption
        "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr>" + math + "<w:r>" + small + "<w:tab/><w:t>(2-1)</w:t></w:r></w:p>" +
        "<w:p><m:oMathPara xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">" + math +
        "</m:oMathPara></w:p>" + "<w:p>" + picture + "</w:p>" + "<w:p>" + picture + r("图2-1 系统结构") + "</w:p>";
    const test::fc::Doc d = test::fc::load_body(body);
    const Json profile = J(R"({"levels": {"body": {"sz": 24, "size": "小四", "align": "both"}}})");
    // The samples are the words alone, without the equation or the picture. The numbered equation
    // is aligned right, so taking it for body text would also bring an alignment finding.
    EXPECT_EQ(template_driven_checks(d.paras, d.st, profile),
              (Issues{{"低", "正文字号应为 小四（模板）：共 3 处 （例如 「其中为系统的输出。」、「给出了线性变换。」、「点击按钮保存结果。」）"}}));
}

TEST(TemplateDriven, AChineseFontUnderItsLatinName) {
    const Json profile = J(R"({"levels": {"1": {"zh_font": "黑体"}, "body": {"zh_font": "SimSun"}}})");
    // SimHei is the Latin name of 黑体 and SimSun that of 宋体. Names match in both directions, with
    // the Latin one in the profile or in the thesis, and a list such as 宋体;SimSun matches as well.
    EXPECT_EQ(template_driven_checks(recs({P("第一章 绪论").ea("SimHei"), P("正文。").ea("宋体"), P("正文。").ea("宋体;SimSun")}),
                                     DocumentStats{}, profile),
              Issues{});
    // Equating names does not hide a real difference: 宋体 against 黑体 is still reported.
    EXPECT_EQ(template_driven_checks(recs({P("第一章 绪论").ea("宋体")}), DocumentStats{}, profile),
              (Issues{{"低", "一级标题中文字体应为 黑体（模板）（第一章 绪论）"}}));
}

TEST(TemplateShownValues, AListItemsFirstLineIsTheLists) {
    DocStyles doc = word_styles();
    const Json profile = J(kWordProfile);
    // Word shows a label beside the second and fourth: their first line starts where the list
    // puts it, while their font and size are still the body text's.
    doc.list_items = {false, true, false, true};
    // The list flags set above go by position, so the order here must match them. The first body
    // line and the last have the same zero indent as 正文段落。, but as list items they are not judged
    // on it.
    const std::vector<P> ps = {P("第一章 绪论").style("1"), P("双击奇数页页眉").flc("0"), P("正文段落。").flc("0"),
                               P("选择保存的位置").flc("0").sz("21")};
    // The last line is reported for its size and not for its indent, so a list item is excused
    // from one comparison and not from all.
    EXPECT_EQ(template_driven_checks(recs(ps), DocumentStats{}, profile, &doc),
              (Issues{{"中", "正文首行缩进应为 2 字符（正文段落。）"}, {"低", "正文字号应为 小四（模板）（选择保存的位置）"}}));
}
