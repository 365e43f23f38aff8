// One small thesis that agrees with a small profile in everything the template check compares,
// and the same thesis with one fault planted: the check adds exactly that fault's finding.
#include "tests/support/fixture.hpp"
#include "vlm_app/core/format_checker/diagnosis.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/xml.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vlm::test::planted {

using format_checker::Issue;

// Units differ from those in the styles below: sz is in half-points (32 is 16 pt), before_pt and
// after_pt are in points where the styles use twips (24 pt is 480), and line_val with the auto
// rule is in 240ths of a line, so 360 is 1.5 lines. Changing a value here needs the matching
// change in STYLES, or the unplanted thesis gains findings.
const char* const PROFILE = R"({"levels": {
  "1": {"zh_font": "黑体", "sz": 32, "size": "三号", "align": "center", "before_pt": 24, "after_pt": 18,
        "line_rule": "auto", "line_val": 240},
  "2": {"zh_font": "黑体", "sz": 28, "size": "四号", "align": "left", "before_pt": 12, "after_pt": 6,
        "line_rule": "auto", "line_val": 240},
  "3": {"zh_font": "黑体", "sz": 24, "size": "小四", "align": "left", "before_pt": 6, "after_pt": 6,
        "line_rule": "auto", "line_val": 240},
  "body": {"zh_font": "宋体", "sz": 24, "size": "小四", "indent_chars": 2, "align": "both", "before_pt": 0,
           "after_pt": 0, "line_rule": "auto", "line_val": 360}},
  "spec": {"page": {"top_cm": 2.5, "bottom_cm": 2.5, "left_cm": 3.0, "right_cm": 3.0}}})";

// A paragraph style holding what the profile asks of its level; `outline` -1 writes none.
std::string style(const std::string& id, const std::string& name, int outline, const std::string& font, int sz,
                  const std::string& jc, int before, int after, int line, const std::string& ind = "") {
    // Only Normal is marked as the default style. Paragraphs written without a style id take their
    // font, size, indent and spacing from it, which is how body text meets the profile.
    return "<w:style w:type=\"paragraph\"" + std::string(id == "Normal" ? " w:default=\"1\"" : "") + " w:styleId=\"" +
           id + "\"><w:name w:val=\"" + name + "\"/><w:pPr>" +
           "<w:spacing w:before=\"" + std::to_string(before) + "\" w:after=\"" + std::to_string(after) + "\" w:line=\"" +
           std::to_string(line) + "\" w:lineRule=\"auto\"/>" + ind + "<w:jc w:val=\"" + jc + "\"/>" +
           (outline < 0 ? "" : "<w:outlineLvl w:val=\"" + std::to_string(outline) + "\"/>") +
           "</w:pPr><w:rPr><w:rFonts w:eastAsia=\"" + font + "\"/><w:sz w:val=\"" + std::to_string(sz) +
           "\"/></w:rPr></w:style>";
}

// Beside the heading styles, a school's own for chapters and sections, of the same look and one
// outline level deeper than their typed numbers.
const std::string STYLES =
    std::string("<w:styles ") + test::W_NS_DECL + ">" +
    style("Normal", "Normal", -1, "宋体", 24, "both", 0, 0, 360, "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>") +
    style("Heading1", "heading 1", 0, "黑体", 32, "center", 480, 360, 240) +
    style("Heading2", "heading 2", 1, "黑体", 28, "left", 240, 120, 240) +
    style("Heading3", "heading 3", 2, "黑体", 24, "left", 120, 120, 240) +
    style("Chap", "章标题", 1, "黑体", 32, "center", 480, 360, 240) +
    style("Sec", "节标题", 2, "黑体", 28, "left", 240, 120, 240) + "</w:styles>";

// Rows choose their paragraph by comparing its whole text with one of these strings, so each must
// stay unique within the thesis; a second paragraph with the same text would get the fault too.
const std::string CHAPTER2 = "第二章 方法", SECTION = "1.1 研究背景", SUBSECTION = "1.1.1 研究现状",
                  BODY = "本章介绍研究方法与实验设计。";

// What one row changes in the thesis.
struct Plant {
    const char* what;
    // Left empty when the row changes a margin or the styles: no paragraph has empty text, so
    // nothing matches.
    std::string target;  // the text of the paragraph changed
    // Direct formatting, which takes precedence over the paragraph's style. It is inserted as raw
    // XML, so it has to be well formed.
    std::string ppr;     // added to its paragraph properties
    std::string rpr;     // added to its text run's properties
    std::string lead;    // a run before its text run
    // Affects the abstract, chapter and section titles; the subsection, conclusion and reference
    // headings keep the built-in styles.
    bool school_styles = false;  // chapters and sections in the school's own styles
    // In twips, 1440 to the inch: 1701 is 3.0 cm, as the profile asks, and 1800 is about 3.17 cm.
    std::string conclusion_left = "1701";  // the left margin of the conclusion's section
    // Only a beginning, so a row need not spell out the rest of the message, such as the paragraph
    // it quotes.
    std::string want = {};  // how the one added finding begins; "" for none
};

// Builds the body XML in three sections: everything up to the end of chapter 2, the conclusion,
// and the references. Only the conclusion's left margin can vary, so a margin fault can be traced
// to one section by its heading.
std::string thesis(const Plant& c) {
    const std::string chap = c.school_styles ? "Chap" : "Heading1", sec = c.school_styles ? "Sec" : "Heading2";
    auto para = [&](const std::string& text, const std::string& sid = "", const std::string& tail = "") {
        const bool planted = text == c.target;
        // The opening pPr tag comes with the style id when there is one; otherwise the next line
        // adds it, but only if there are properties to hold. A plain body paragraph thus gets no
        // pPr at all, while BODY with a planted jc gets one wrapped around it. The style id must
        // come first and a section break last, as the schema orders them.
        std::string ppr = (sid.empty() ? "" : "<w:pPr><w:pStyle w:val=\"" + sid + "\"/>") + (planted ? c.ppr : "") + tail;
        if (!ppr.empty() && sid.empty()) ppr = "<w:pPr>" + ppr;
        if (!ppr.empty()) ppr += "</w:pPr>";
        const std::string rpr = planted && !c.rpr.empty() ? "<w:rPr>" + c.rpr + "</w:rPr>" : "";
        // The lead run goes in as raw XML ahead of the text run, while the text itself is escaped.
        // Without xml:space, leading or trailing blanks in the text could be dropped.
        return "<w:p>" + ppr + (planted ? c.lead : "") + "<w:r>" + rpr + "<w:t xml:space=\"preserve\">" +
               xml::escape_text(text) + "</w:t></w:r></w:p>";
    };
    // Inside a paragraph's properties this ends the section with that paragraph; placed bare at
    // the end of the body it describes the last section. The page is A4, and 1418 twips is the
    // profile's 2.5 cm.
    auto section_end = [](const std::string& left) {
        return "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1418\" w:bottom=\"1418\" w:left=\"" +
               left + "\" w:right=\"1701\"/></w:sectPr>";
    };
    return para("摘要", c.school_styles ? chap : "Heading1") + para("本文研究学位论文格式的检查。") +
           para("第一章 绪论", chap) + para("本章介绍研究的背景与意义。") + para(SECTION, sec) +
           para("本节介绍研究背景。") + para(SUBSECTION, "Heading3") + para("本小节介绍研究现状。") +
           para(CHAPTER2, chap) + para(BODY) + para("本章小结如上所述。", "", section_end("1701")) +
           para("结论", "Heading1") + para("本文总结了研究工作。", "", section_end(c.conclusion_left)) +
           para("参考文献", "Heading1") + para("[1] 张三. 学位论文格式研究[J]. 图书情报, 2020, 3(2): 1-5.") +
           section_end("1701");
}

// Each call writes the same t.docx and diagnoses it before returning, so one directory serves all
// rows as long as calls run one after another. Severities are dropped and only messages are
// compared.
std::vector<std::string> findings(const test::TempDir& dir, const Plant& c, const Json& profile) {
    const std::string path = test::make_docx(dir.file("t.docx"), thesis(c), {{"word/styles.xml", STYLES}});
    std::vector<std::string> out;
    for (const Issue& i : format_checker::_diagnose(path, profile).all_issues) out.push_back(i.msg);
    return out;
}

// This and size() give run properties for a row's rpr; jc() and spacing() give paragraph
// properties for its ppr. Swapping the two would put an element where the schema does not allow
// it.
std::string east_asia(const std::string& ea) { return "<w:rFonts w:eastAsia=\"" + ea + "\"/>"; }
std::string size(int half_points) { return "<w:sz w:val=\"" + std::to_string(half_points) + "\"/>"; }
std::string jc(const std::string& v) { return "<w:jc w:val=\"" + v + "\"/>"; }
std::string spacing(const std::string& attrs) { return "<w:spacing " + attrs + "/>"; }

TEST(PlantedFaults, EachFaultAddsExactlyItsFinding) {
    const Json profile = json::parse(PROFILE);
    test::TempDir dir;
    // The unplanted thesis may still have findings of other checks. They are kept as the baseline
    // and subtracted from every row's result.
    const std::vector<std::string> base = findings(dir, Plant{"none", "", "", "", ""}, profile);
    // The thesis as it stands gives no line of the template check.
    for (const std::string& f : base)
        for (const char* lead : {"一级标题", "二级标题", "三级标题", "正文", "页边距"})
            EXPECT_NE(f.rfind(lead, 0), 0u) << f;

    // Each planted value differs from the style in one property. Spacing attributes merge one by
    // one, so w:before="0" on the chapter title leaves the style's 360 after and 240 line in force
    // and only the space before is reported. In the blank-run row the leading run has the right
    // face, so the finding shows that the visible text's font is what counts. The row with deeper
    // outline levels expects nothing: 第二章 must still be judged as level 1.
    const std::vector<Plant> rows = {
        {"a conclusion section's margin", "", "", "", "", false, "1800",
         "页边距左边应为 3.0cm（批注要求），「结论」所在节当前约 3.17cm，不符。"},
        {"a chapter's face behind a leading blank run in the right one", CHAPTER2, "", east_asia("楷体"),
         "<w:r><w:rPr>" + east_asia("黑体") + "</w:rPr><w:t xml:space=\"preserve\"> </w:t></w:r>", false, "1701",
         "一级标题中文字体应为 黑体（模板）"},
        {"chapters and sections one outline level deeper than their typed numbers", "", "", "", "", true, "1701", ""},
        {"level 1 font", CHAPTER2, "", east_asia("楷体"), "", false, "1701", "一级标题中文字体应为 黑体（模板）"},
        {"level 1 size", CHAPTER2, "", size(36), "", false, "1701", "一级标题字号应为 三号（模板）"},
        {"level 1 alignment", CHAPTER2, jc("left"), "", "", false, "1701", "一级标题对齐方式应为 居中（模板）"},
        {"level 1 space before", CHAPTER2, spacing("w:before=\"0\""), "", "", false, "1701", "一级标题段前应为 24 磅"},
        {"level 1 space after", CHAPTER2, spacing("w:after=\"0\""), "", "", false, "1701", "一级标题段后应为 18 磅"},
        {"level 1 line spacing", CHAPTER2, spacing("w:line=\"480\" w:lineRule=\"auto\""), "", "", false, "1701",
         "一级标题行距应为 "},
        {"level 2 font", SECTION, "", east_asia("楷体"), "", false, "1701", "二级标题中文字体应为 黑体（模板）"},
        {"level 2 size", SECTION, "", size(36), "", false, "1701", "二级标题字号应为 四号（模板）"},
        {"level 2 alignment", SECTION, jc("right"), "", "", false, "1701", "二级标题对齐方式应为 左对齐（模板）"},
        {"level 2 space before", SECTION, spacing("w:before=\"0\""), "", "", false, "1701", "二级标题段前应为 12 磅"},
        {"level 2 space after", SECTION, spacing("w:after=\"0\""), "", "", false, "1701", "二级标题段后应为 6 磅"},
        {"level 2 line spacing", SECTION, spacing("w:line=\"480\" w:lineRule=\"auto\""), "", "", false, "1701",
         "二级标题行距应为 "},
        {"level 3 font", SUBSECTION, "", east_asia("楷体"), "", false, "1701", "三级标题中文字体应为 黑体（模板）"},
        {"level 3 size", SUBSECTION, "", size(36), "", false, "1701", "三级标题字号应为 小四（模板）"},
        {"level 3 alignment", SUBSECTION, jc("right"), "", "", false, "1701", "三级标题对齐方式应为 左对齐（模板）"},
        {"level 3 space before", SUBSECTION, spacing("w:before=\"0\""), "", "", false, "1701", "三级标题段前应为 6 磅"},
        {"level 3 space after", SUBSECTION, spacing("w:after=\"0\""), "", "", false, "1701", "三级标题段后应为 6 磅"},
        {"level 3 line spacing", SUBSECTION, spacing("w:line=\"480\" w:lineRule=\"auto\""), "", "", false, "1701",
         "三级标题行距应为 "},
        {"body font", BODY, "", east_asia("楷体"), "", false, "1701", "正文中文字体应为 宋体（模板）"},
        {"body size", BODY, "", size(21), "", false, "1701", "正文字号应为 小四（模板）"},
        {"body first-line indent", BODY, "<w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/>", "", "", false, "1701",
         "正文首行缩进应为 2 字符"},
        {"body alignment", BODY, jc("center"), "", "", false, "1701", "正文对齐方式应为 两端对齐（模板）"},
        {"body space before", BODY, spacing("w:before=\"240\""), "", "", false, "1701", "正文段前应为 0 磅"},
        {"body space after", BODY, spacing("w:after=\"240\""), "", "", false, "1701", "正文段后应为 0 磅"},
        {"body line spacing", BODY, spacing("w:line=\"240\" w:lineRule=\"auto\""), "", "", false, "1701", "正文行距应为 "},
    };
    for (const Plant& c : rows) {
        SCOPED_TRACE(c.what);
        // Compared by full text: a baseline finding whose wording or count changes also appears as
        // added, while one that disappears goes unnoticed here.
        std::vector<std::string> added;
        for (const std::string& f : findings(dir, c, profile))
            if (std::find(base.begin(), base.end(), f) == base.end()) added.push_back(f);
        if (c.want.empty()) {
            EXPECT_EQ(added, std::vector<std::string>{});
        } else {
            // Must be an ASSERT, since front() on an empty vector is undefined. Its failure leaves
            // the whole test, so later rows do not run, whereas a wrong beginning in the next
            // check lets the loop go on.
            ASSERT_EQ(added.size(), 1u) << (added.empty() ? "" : added.front());
            EXPECT_EQ(added.front().rfind(c.want, 0), 0u) << added.front();
        }
    }
}

}  // namespace vlm::test::planted
