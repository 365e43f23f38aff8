// In template mode every heading of the copy shows its level's rule, read back as the check reads
// it (the copy's styles part as written, the paragraph's own properties), whatever the template's
// definition or the thesis's styles beneath it would give; and a template's tab stops do not part
// a numbered title from its number.
#include "tests/headings_fix/helpers.hpp"
#include "tests/support/copy_checks.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/headings_fix/fix.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using docxutils::w;

// A level's rule as the check asks it of a title.
struct Rule {
    std::string zh_font;
    // In half-points, the unit of w:sz, so 32 stands for 16 pt.
    long long sz = 0;
    bool bold = false;
    // A w:jc value, compared as text: "both" is justified text, not the same as "left".
    std::string align;
};

// Every value of a shown indent that is not 0.
std::vector<std::string> shown_indent(const docxutils::ParaProps& pp) {
    std::vector<std::string> out;
    // The key order fixes the order of the output. A key that is absent, empty or "0" is left out,
    // so an indent cancelled with zeros reads the same as no indent. With firstLine 420 and
    // firstLineChars 200 the result is "firstLineChars=200" followed by "firstLine=420".
    for (const char* key : {"hangingChars", "leftChars", "hanging", "left", "firstLineChars", "firstLine"})
        if (const docxutils::Attr v = pp.get(key); v && !v->empty() && *v != "0") out.push_back(std::string(key) + "=" + *v);
    return out;
}

// What the paragraph shows of each key of `rule`, then its indent, in words a failure can name.
std::string shown(const docxutils::ParagraphRecord& p, const docxutils::StyleMap& sm, const docxutils::DocDefaults& defs) {
    const docxutils::RunProps r = docxutils::effective_rpr(p, sm, defs);
    const docxutils::ParaProps pp = docxutils::effective_ppr(p, sm, defs);
    // A missing font, size or alignment shows as "-", which matches no rule used here, so an unset
    // value fails the comparison. Bold that is not stated anywhere counts as not bold.
    return r.get("eastAsia").value_or("-") + " " + r.get("sz").value_or("-") + (r.bold.value_or(false) ? " 加粗 " : " 不加粗 ") +
           pp.get("jc").value_or("-") + " 缩进[" + text::join(shown_indent(pp), ",") + "]";
}
// Builds the text shown() must return, so the two formats have to change together. The brackets
// stay empty because the titles tested here must show no indent: level 1 of the first test gives
// "黑体 32 不加粗 center 缩进[]".
std::string wanted(const Rule& rule) {
    return rule.zh_font + " " + std::to_string(rule.sz) + (rule.bold ? " 加粗 " : " 不加粗 ") + rule.align + " 缩进[]";
}

// The tab stops a paragraph shows: those of its style's chain, farthest first, then its own; a
// cleared stop goes.
std::set<std::string> tab_stops(const xml::Element& p, const xml::Element& styles_part) {
    std::map<std::string, const xml::Element*> by_id;
    // When two styles share an id, try_emplace keeps the first one.
    for (const xml::Element* s : styles_part.findall(w("style"))) by_id.try_emplace(s->get_or(w("styleId"), ""), s);
    std::vector<const xml::Element*> layers;
    const xml::Element* ppr = p.find(w("pPr"));
    const xml::Element* ps = ppr ? ppr->find(w("pStyle")) : nullptr;
    // A paragraph that names no style gets an empty id, which normally matches no style. The
    // default paragraph style is not looked up for it, so its own stops alone count.
    std::string id = ps ? ps->get_or(w("val"), "") : "";
    // The walk ends at a style without a base or at an id the part does not define. The bound of
    // 32 ends it too when styles are based on each other in a circle.
    for (int n = 0; n < 32 && by_id.count(id); ++n) {
        const xml::Element* s = by_id.at(id);
        // The walk goes from the nearest style to its bases, so each layer goes in at the front
        // and the farthest base ends up first. A style without w:pPr adds a null layer, which the
        // loop below skips.
        layers.insert(layers.begin(), s->find(w("pPr")));
        const xml::Element* based = s->find(w("basedOn"));
        id = based ? based->get_or(w("val"), "") : "";
    }
    // The paragraph's own properties come last, so that a "clear" there can remove a stop
    // inherited from its style.
    layers.push_back(ppr);
    std::set<std::string> out;
    for (const xml::Element* layer : layers) {
        const xml::Element* tabs = layer ? layer->find(w("tabs")) : nullptr;
        if (!tabs) continue;
        for (const xml::Element* t : tabs->findall(w("tab"))) {
            const std::string pos = t->get_or(w("pos"), "");
            // Stops are matched by the text of their position and their alignment is ignored. A
            // "clear" at 4678 removes a centre stop and a right stop there alike, provided a
            // nearer or the same layer states it after the stop was set.
            if (t->get_or(w("val"), "") == "clear")
                out.erase(pos);
            else
                out.insert(pos);
        }
    }
    return out;
}

// `attrs` goes straight after the type attribute, so it must start with a space. `inner` follows
// w:name, so it has to begin with whatever the schema allows next, such as w:basedOn.
std::string style(const std::string& id, const std::string& name, const std::string& inner,
                  const std::string& attrs = "") {
    return "<w:style w:type=\"paragraph\"" + attrs + " w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" +
           inner + "</w:style>";
}
// Unlike style(), this declares the w namespace on the element itself, because the text is stored
// in the profile as a fragment of its own. The w:basedOn text is fixed here, and the first test
// swaps it by an exact text match.
std::string tpl(const std::string& id, const std::string& name, const std::string& inner) {
    return "<w:style " + std::string(test::W_NS_DECL) + " w:type=\"paragraph\" w:styleId=\"" + id +
           "\"><w:name w:val=\"" + name + "\"/><w:basedOn w:val=\"Normal\"/><w:qFormat/>" + inner + "</w:style>";
}

// The headings below are based on the id "a". Its size of 24 differs from the heading rules' 32
// and 28, so a title that merely inherited its size would fail.
const std::string NORMAL_PLAIN = style("a", "Normal", "<w:rPr><w:sz w:val=\"24\"/></w:rPr>", " w:default=\"1\"");
// WPS's way: Normal indents the first line, and each heading style cancels it.
const std::string NORMAL_INDENTED = style(
    "a", "Normal", "<w:pPr><w:ind w:firstLine=\"420\" w:firstLineChars=\"200\"/></w:pPr><w:rPr><w:sz w:val=\"24\"/></w:rPr>",
    " w:default=\"1\"");
// Both attributes must be zero: firstLineChars, in hundredths of a character, takes precedence
// over firstLine, so zeroing firstLine alone would leave the two characters that 200 stands for.
const std::string CANCEL = "<w:ind w:firstLine=\"0\" w:firstLineChars=\"0\"/>";
// Gives the font but no size or alignment, so those have to come from the fix. w:outlineLvl counts
// from 0, which makes level 1 "0". `ppr` is placed before it and `rpr` after w:rFonts to keep the
// schema's element order.
std::string thesis_heading(int lv, const std::string& ppr = "", const std::string& rpr = "") {
    const std::string n = std::to_string(lv);
    return style(n, "heading " + n,
                 "<w:basedOn w:val=\"a\"/><w:pPr>" + ppr + "<w:outlineLvl w:val=\"" + std::to_string(lv - 1) +
                     "\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/>" + rpr + "</w:rPr>");
}
// Positions are in twips, 1440 to the inch, so the stops stand at about 8.25 cm and 16.5 cm.
// NUMBERING states no w:suff, which means a tab follows the list number; that tab would run to the
// next stop and push the title away from its number.
const std::string TABS = "<w:tabs><w:tab w:val=\"center\" w:pos=\"4678\"/><w:tab w:val=\"right\" w:pos=\"9354\"/></w:tabs>";
const std::string NUMBERING = std::string("<w:numbering ") + test::W_NS_DECL +
                              "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                              "<w:numFmt w:val=\"chineseCounting\"/><w:lvlText w:val=\"%1.\"/></w:lvl>"
                              "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
                              "<w:lvlText w:val=\"%1.%2\"/></w:lvl></w:abstractNum>"
                              "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
// w:ilvl counts from 0, so 1 picks the second level of NUMBERING, the one with the text "%1.%2".
const std::string NUMBERED = "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>";

TEST(TemplateRules, EveryHeadingShowsItsLevelsRuleAndNoTabStopPartsItFromItsNumber) {
    struct Case {
        // Both the trace label and a switch: the code below looks for "base of its own" in it to
        // set up the bold base style, so rewording that label would quietly drop what the case is
        // about.
        const char* what;
        std::string thesis_styles;
        // The template's heading 1 (its own paragraph and run properties) and heading 2.
        std::string tpl_h1_ppr, tpl_h1_rpr, tpl_h2;
        // The level rules, each over 黑体, its size and alignment, not bold.
        Json extra1, extra3;
        // The section title's paragraph properties and runs.
        std::string section_ppr, section_runs;
        std::set<std::string> section_tabs;  // the tab stops the section title shows
    };
    const std::string plain_runs = "<w:r><w:t>1.1 研究背景</w:t></w:r>";
    // The tab character sits in the title itself, so removing the stops would change how the typed
    // number and title are laid out. This is the case that expects both stops to stay.
    const std::string typed_tab = "<w:r><w:t>1.1</w:t></w:r><w:r><w:tab/><w:t>研究背景</w:t></w:r>";
    const std::vector<Case> cases = {
        {"the rule is not bold, the template's heading 1 is", NORMAL_PLAIN + thesis_heading(1) + thesis_heading(2) + thesis_heading(3),
         "", "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr>", "", Json::object(), Json::object(), "", plain_runs, {}},
        {"the template's heading 1 is bold through a base of its own", NORMAL_PLAIN + thesis_heading(1) + thesis_heading(2) + thesis_heading(3),
         "", "", "", Json::object(), Json::object(), "", plain_runs, {}},
        {"the rule asks no indent, the thesis's Normal indents the first line",
         NORMAL_INDENTED + thesis_heading(1, CANCEL) + thesis_heading(2, CANCEL) + thesis_heading(3, CANCEL), "", "", "",
         {{"indent_chars", 0}}, Json::object(), "", plain_runs, {}},
        {"the rule states no indent: a title shows the none the thesis's heading showed",
         NORMAL_INDENTED + thesis_heading(1, CANCEL) + thesis_heading(2, CANCEL) + thesis_heading(3, CANCEL),
         "<w:ind w:left=\"0\"/>", "", "", Json::object(), Json::object(), "", plain_runs, {}},
        {"the thesis's own heading 3 is bold and indented, the rule is neither",
         NORMAL_INDENTED + thesis_heading(1, CANCEL) + thesis_heading(2, CANCEL) + thesis_heading(3, "", "<w:b/>"), "", "", "",
         Json::object(), {{"indent_type", "none"}}, "", plain_runs, {}},
        {"the template's tab stops beside the thesis's list number",
         NORMAL_PLAIN + thesis_heading(1) + thesis_heading(2) + thesis_heading(3), "", "", "<w:pPr>" + TABS + "</w:pPr>",
         Json::object(), Json::object(), NUMBERED, "<w:r><w:t>研究背景</w:t></w:r>", {}},
        {"the template's tab stops where no paragraph of the style holds a tab",
         NORMAL_PLAIN + thesis_heading(1) + thesis_heading(2) + thesis_heading(3), "", "", "<w:pPr>" + TABS + "</w:pPr>",
         Json::object(), Json::object(), "", plain_runs, {}},
        {"the template's tab stops where a typed tab uses them",
         NORMAL_PLAIN + thesis_heading(1) + thesis_heading(2) + thesis_heading(3), "", "", "<w:pPr>" + TABS + "</w:pPr>",
         Json::object(), Json::object(), "", typed_tab, {"4678", "9354"}},
    };
    // Alignment "both" for levels 2 and 3 is stated by neither the thesis styles nor the
    // template's heading 2, so it can only come from the rule.
    const std::map<int, Rule> rules = {{1, {"黑体", 32, false, "center"}}, {2, {"黑体", 28, false, "both"}},
                                       {3, {"黑体", 28, false, "both"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        // Titles and body text alternate, which puts the section title at index 2 among the
        // paragraphs. The tab stop check at the end relies on that position.
        const std::string body =
            test::styled_para("第一章 绪论", "1") + test::styled_para("本章介绍研究背景与意义，并概述全文的结构安排。") +
            "<w:p><w:pPr><w:pStyle w:val=\"2\"/>" + c.section_ppr + "</w:pPr>" + c.section_runs + "</w:p>" +
            test::styled_para("本节说明研究的背景，并给出国内外研究的现状与不足。") + test::styled_para("1.1.1 研究细节", "3") +
            test::styled_para("本小节说明研究细节，并给出实验所用的数据与方法。");
        const std::string src = test::make_docx(tmp.file("t.docx"), body,
                                                {{"word/styles.xml", test::hfix::styles_part(c.thesis_styles)},
                                                 {"word/numbering.xml", NUMBERING}});
        // The second case's heading 1 takes its bold from a template style it is based on.
        Json refs = {{"Normal", {{"name", "Normal"}, {"xml", tpl("Normal", "Normal", "")}}}};
        std::string h1_base = "Normal";
        if (std::string(c.what).find("base of its own") != std::string::npos) {
            refs["TplHead"] = {{"name", "模板标题"}, {"xml", tpl("TplHead", "模板标题", "<w:rPr><w:b/></w:rPr>")}};
            h1_base = "TplHead";
        }
        // tpl() bases its style on Normal, and the base is swapped by replacing that exact text.
        // With h1_base left at "Normal" the replacement changes nothing.
        const std::string h1 = text::replace_all(
            tpl("1", "heading 1",
                "<w:pPr>" + c.tpl_h1_ppr + "<w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/></w:pPr>" + c.tpl_h1_rpr),
            "<w:basedOn w:val=\"Normal\"/>", "<w:basedOn w:val=\"" + h1_base + "\"/>");
        const std::string h2 = tpl("2", "heading 2", c.tpl_h2);
        Json levels = Json::object();
        for (const auto& [lv, r] : rules) {
            // Bold is written out even when false, so the rule does state "not bold" and has to
            // win over a template definition or thesis style that is bold.
            levels[std::to_string(lv)] = {{"zh_font", r.zh_font}, {"sz", r.sz}, {"bold", r.bold}, {"align", r.align}};
        }
        // The extras go in after the common keys, so a key given in both takes the case's value.
        // The indent case turns level 1 into the common rule plus indent_chars 0.
        for (const auto& [k, v] : c.extra1.items()) levels["1"][k] = v;
        for (const auto& [k, v] : c.extra3.items()) levels["3"][k] = v;
        levels["body"] = {{"zh_font", "宋体"}, {"sz", 24}};
        // Level 3 has a rule but no entry in headingStyles, so its title has to reach the rule
        // from the thesis's own heading 3.
        const Json profile = {{"source", "模板.docx"},
                              {"levels", levels},
                              {"headingStyles",
                               {{"1", {{"level", 1}, {"styleId", "1"}, {"name", "heading 1"}, {"xml", h1}, {"refs", refs}}},
                                {"2", {{"level", 2}, {"styleId", "2"}, {"name", "heading 2"}, {"xml", h2}, {"refs", refs}}}}}};
        test::hfix::ModifyGuard g(true);
        std::ostringstream err;
        const std::string out = tmp.file("o.docx");
        fix(src, out, profile, false, std::nullopt, err);

        // The checks read the saved file back from disk, so they cover what was written and not
        // just what the fix computed.
        const docxutils::LoadedPackage pkg = docxutils::load(out);
        const xml::Element* part = pkg.part("word/styles.xml");
        ASSERT_NE(part, nullptr);
        const docxutils::StyleMap sm = docxutils::style_map(*part);
        const docxutils::DocDefaults defs = docxutils::doc_defaults(pkg);
        const docxutils::ParagraphRecords paras = docxutils::paragraphs(*pkg.root, &sm);
        // Collected because the loop skips paragraphs without a heading level: a title that lost
        // its level would otherwise escape the comparison unnoticed.
        std::vector<int> levels_seen;
        for (const docxutils::ParagraphRecord& p : paras) {
            const docxutils::HeadingLevel h = docxutils::read_heading_level(p, &sm);
            if (!h.level) continue;
            levels_seen.push_back(*h.level);
            // rules.at() throws for a level outside 1 to 3, so an unexpected heading level fails
            // the test too.
            EXPECT_EQ(shown(p, sm, defs), wanted(rules.at(*h.level))) << p.text;
        }
        EXPECT_EQ(levels_seen, (std::vector<int>{1, 2, 3}));
        const std::vector<xml::Element*> ps = pkg.root->descendants(w("p"));
        ASSERT_GE(ps.size(), 3u);
        // Index 2 is the section title as long as the copy gains no paragraph before it.
        EXPECT_EQ(tab_stops(*ps[2], *part), c.section_tabs);
        EXPECT_EQ(test::styles_part_faults(out), std::vector<std::string>{});
        if (test::corpus_present()) {
            EXPECT_EQ(test::new_schema_errors(src, out), "");
        }
    }
}

// The school's own thesis fixed with its template's profile: every chapter, section and
// sub-section title shows its level's rule, bold and indent included, as the check reads it.
TEST(TemplateRules, TheSchoolsOwnThesisShowsEveryLevelsRule) {
    VLM_NEEDS_CORPUS();
    test::TempDir tmp;
    const std::string prof = tmp.file("p.json");
    // The profile comes from the real command, and the fix below reads it from disk, so this test
    // also covers the hand-over between the two programs.
    const test::RunResult pr = test::run_bin("format-profile", {test::corpus("29-xupt-bachelor-template.docx"), "-o", prof});
    ASSERT_EQ(pr.status, 0) << pr.err;
    const std::string src = test::corpus("30-xupt-bachelor-thesis-filled.docx"), out = tmp.file("o.docx");
    const test::RunResult fr = test::run_bin("headings-fix", {src, out, "--profile", prof});
    ASSERT_EQ(fr.status, 0) << fr.err;
    // The expected values are taken from the profile just written, so the test asks whether the
    // copy agrees with the profile and does not fix the school's sizes or fonts itself.
    const Json levels = json::get(json::parse(test::read_file(prof)), "levels");

    const docxutils::LoadedPackage pkg = docxutils::load(out);
    const xml::Element* part = pkg.part("word/styles.xml");
    ASSERT_NE(part, nullptr);
    const docxutils::StyleMap sm = docxutils::style_map(*part);
    const docxutils::DocDefaults defs = docxutils::doc_defaults(pkg);
    std::map<int, int> titles;
    for (const docxutils::ParagraphRecord& p : docxutils::paragraphs(*pkg.root, &sm)) {
        const std::string t(text::strip(p.text));
        const std::optional<int> lv = docxutils::detect_heading(t).level;
        // A paragraph counts as a title when the level read from its text equals the level read
        // from its formatting. Contents lines and levels below 3 are passed over, and a paragraph
        // with no formatted level compares unequal and is skipped too.
        if (!lv || *lv > 3 || p.in_toc || docxutils::read_heading_level(p, &sm).level != lv) continue;
        const Json& rule = json::get(levels, std::to_string(*lv));
        ASSERT_TRUE(rule.is_object()) << *lv;
        ++titles[*lv];
        // at() and get() throw on a missing key or an unfit type, so a profile that leaves out one
        // of the four values fails here instead of being compared against a default.
        const Rule want{rule.at("zh_font").get<std::string>(), rule.at("sz").get<long long>(),
                        rule.at("bold").get<bool>(), rule.at("align").get<std::string>()};
        // The profile states no indent for a title: each shows the none the thesis's showed.
        ASSERT_FALSE(rule.contains("indent_chars") || rule.contains("indent_type"));
        EXPECT_EQ(shown(p, sm, defs), wanted(want)) << t;
    }
    // These floors keep the test from passing on nothing when the filter above rejects the titles.
    // A level never met reads as 0 and fails.
    EXPECT_GE(titles[1], 4);
    EXPECT_GE(titles[2], 10);
    EXPECT_GE(titles[3], 10);
}

}  // namespace
}  // namespace vlm::headings_fix

namespace vlm::headings_fix {
namespace {

// What the template's definition would change beyond what the rule states is kept as the thesis
// showed it, and no record names it, in an annotated copy as in a corrected one.
TEST(TemplateRules, WhatTheDefinitionBringsBeyondTheRuleIsKept) {
    const std::string thesis_styles = NORMAL_PLAIN + thesis_heading(1) + thesis_heading(2);
    // Brings 200 twips (10 pt) before and after and bold, none of which the level 1 rule below
    // mentions. The centring is in both, so it is the one paragraph property here that the title
    // should take on.
    const std::string h1 = tpl("1", "heading 1",
                               "<w:pPr><w:spacing w:before=\"200\" w:after=\"200\"/><w:jc w:val=\"center\"/>"
                               "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/></w:rPr>");
    // Level 1 has no bold key at all, unlike the first test, where bold is stated as false. What
    // is unstated must stay as the thesis had it.
    const Json profile = {{"source", "模板.docx"},
                          {"levels",
                           {{"1", {{"zh_font", "黑体"}, {"sz", 32}, {"align", "center"}}},
                            {"body", {{"zh_font", "宋体"}, {"sz", 24}}}}},
                          {"headingStyles", {{"1", {{"level", 1}, {"styleId", "1"}, {"name", "heading 1"}, {"xml", h1}}}}}};
    test::TempDir tmp;
    const std::string body = test::styled_para("第一章 绪论", "1") +
                             test::styled_para("本章介绍研究背景与意义，并概述全文的结构安排。");
    const std::string src =
        test::make_docx(tmp.file("t.docx"), body, {{"word/styles.xml", test::hfix::styles_part(thesis_styles)}});
    // Holds the text for the corrected copy first and for the annotated copy second, following the
    // loop's order.
    std::vector<std::string> said;
    for (const bool modify : {true, false}) {
        test::hfix::ModifyGuard g(modify);
        std::ostringstream err;
        const std::string out = tmp.file(modify ? "o.docx" : "a.docx");
        const FixResult r = fix(src, out, profile, false, std::nullopt, err);
        std::string differs;
        // If several records carry the title's text, the last one is kept; a record without a
        // `differs` value gives an empty string.
        for (const ChangeRecord& c : r.applied)
            if (c.text == "第一章 绪论") differs = c.extra().differs.value_or("");
        // Spacing before, spacing after and bold: the three things the definition brings that the
        // rule does not state.
        for (const char* unstated : {"段前", "段后", "加粗"}) EXPECT_FALSE(text::contains(differs, unstated)) << differs;
        said.push_back(differs);
        // The properties are read back from the corrected copy alone; the annotated run
        // contributes its record text.
        if (!modify) continue;
        const docxutils::LoadedPackage pkg = docxutils::load(out);
        const docxutils::StyleMap sm = docxutils::style_map(*pkg.part("word/styles.xml"));
        const docxutils::DocDefaults dd = docxutils::doc_defaults(pkg);
        const docxutils::ParagraphRecords records = docxutils::paragraphs(*pkg.root, &sm);
        for (const docxutils::ParagraphRecord& p : records.records()) {
            if (text::strip(p.text) != "第一章 绪论") continue;
            const docxutils::ParaProps pp = docxutils::effective_ppr(p, sm, dd);
            // An absent spacing and an explicit "0" both count as none, which is what the thesis's
            // heading showed.
            EXPECT_EQ(docxutils::val(pp.before).value_or("0"), "0");
            EXPECT_EQ(docxutils::val(pp.after).value_or("0"), "0");
            EXPECT_EQ(docxutils::val(pp.jc), std::optional<std::string>("center"));
            EXPECT_FALSE(docxutils::effective_rpr(p, sm, dd).bold.value_or(false));
        }
    }
    // The title's record must read the same whether the copy was corrected or only annotated.
    EXPECT_EQ(said[0], said[1]);
}

}  // namespace
}  // namespace vlm::headings_fix
