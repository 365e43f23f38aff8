// The older check and the template-driven one, run on real thesis-template pairs, agree wherever
// both compare the same value (a margin edge, a heading level's face or size, the body's size):
// a paragraph flagged on that value by one is flagged on it by the other.
#include "tests/format_check/fc_fixture.hpp"
#include "vlm_app/core/docxutils/fonts.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/format_checker/diagnosis.hpp"
#include "vlm_app/core/format_checker/template_checks.hpp"
#include "vlm_app/core/format_profile/profile.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace vlm;

namespace {

// The paragraphs one check flags on one value ("一级标题字号", "正文字号", "页边距左"): how many, and
// the first three different texts as the template-driven check names them.
struct Flagged {
    long long count = 0;
    std::vector<std::string> first;
};
using Flags = std::map<std::string, Flagged>;

void flag(Flags& f, const std::string& what, const std::string& quote) {
    Flagged& g = f[what];
    ++g.count;
    const std::string named = format_checker::_abbrev(quote);
    if (!quote.empty() && g.first.size() < 3 && std::find(g.first.begin(), g.first.end(), named) == g.first.end())
        g.first.push_back(named);
}

std::string edge_label(std::string_view attr) {
    for (const auto& e : docxutils::PAGE_EDGES)
        if (e.attr == attr) return std::string(e.label);
    return "?";
}

Flags older_flags(const format_check::Issues& issues) {
    static const re::Regex margin(R"(^页边距 (\w+): 实际 )");
    static const re::Regex quoted(R"(^(一级标题|二级标题|三级标题|正文段落)「(.*)」与模板不符：(.*)$)", re::DOTALL);
    Flags f;
    for (const auto& i : issues) {
        if (i.cat == "页边距") {
            if (const auto m = margin.match(i.msg)) flag(f, "页边距" + edge_label(m->str(1)), "");
        } else if (const auto m = quoted.match(i.msg); m && (i.cat == "标题样式" || i.cat == "正文")) {
            const std::string who = m->str(1) == "正文段落" ? "正文" : m->str(1);
            for (const std::string& part : text::split(m->str(3), "；")) {
                if (part.starts_with("字号 ")) flag(f, who + "字号", m->str(2));
                if (part.starts_with("中文字体 ")) flag(f, who + "中文字体", m->str(2));
            }
        }
    }
    return f;
}

Flags newer_flags(const format_checker::Issues& issues) {
    static const re::Regex margin(R"(^页边距(.)边应为 )");
    static const re::Regex grouped(R"(^(一级标题|二级标题|三级标题|正文)(中文字体|字号)应为 .*?（模板）(.*)$)", re::DOTALL);
    static const re::Regex counted(R"(^：共 (\d+) 处(?:等)? ?(?:（例如 「(.*)」）)?$)", re::DOTALL);
    Flags f;
    for (const auto& i : issues) {
        if (const auto m = margin.match(i.msg)) {
            f["页边距" + m->str(1)].count = 1;  // one edge, however many sections it is named for
            continue;
        }
        const auto m = grouped.match(i.msg);
        if (!m) continue;
        Flagged& g = f[m->str(1) + m->str(2)];
        const std::string rest = m->str(3);
        if (const auto c = counted.match(rest)) {
            g.count = *text::parse_digits(c->str(1));
            if (!c->str(2).empty()) g.first = text::split(c->str(2), "」、「");
        } else {
            // One paragraph: 「（sample）」.
            g.count = 1;
            g.first = {text::slice(rest, 1, static_cast<long long>(text::length(rest)) - 1)};
        }
    }
    return f;
}

// A text value of a profile member, numbers as their decimal text; empty for none.
std::string text_of(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_float() && v.get<double>() == std::floor(v.get<double>()))
        return std::to_string(static_cast<long long>(v.get<double>()));
    return "";
}

// What the older check asks of a level: the level's own value, else the style summary's.
std::string older_wants(const Json& profile, const std::string& level, const char* level_key, const char* summary,
                        const char* summary_key) {
    const std::string own = text_of(json::get(json::get(json::get(profile, "levels"), level), level_key));
    if (!own.empty() && own != "0") return own;
    const Json& s = std::string_view(summary) == "body" ? json::get(profile, "body")
                                                        : json::get(json::get(profile, "headings"), level);
    return text_of(json::get(s, summary_key));
}

// The values both checks compare for this profile, each with the older check's and the newer
// check's requirement; a value only one asks for, or that they ask for differently, is left out.
std::vector<std::string> shared_values(const Json& profile) {
    const format_checker::TemplateRequirements want = format_checker::read_requirements(profile);
    std::vector<std::string> out;
    for (int l = 1; l <= 3; ++l) {
        const std::string lvl = format_check::_lvl_name(l), key = std::to_string(l);
        // The older check compares the levels the template's heading styles name.
        if (!json::truthy(json::get(json::get(profile, "headings"), key))) continue;
        const auto& lw = want.headings[l - 1].level;
        const std::string sz = older_wants(profile, key, "sz", "headings", "size");
        if (!sz.empty() && lw.sz && lw.sz->shown == sz) out.push_back(lvl + "字号");
        const std::string font = older_wants(profile, key, "zh_font", "headings", "font");
        if (!font.empty() && lw.zh_font && lw.zh_font->text && docxutils::same_font(*lw.zh_font->text, font))
            out.push_back(lvl + "中文字体");
    }
    const std::string body = older_wants(profile, "body", "sz", "body", "size");
    if (!body.empty() && want.body.sz && want.body.sz->shown == body) out.push_back("正文字号");
    const double tol = docxutils::twips_from_cm(docxutils::MARGIN_TOLERANCE_CM);
    for (const auto& r : want.margins) {
        const auto old = docxutils::read_number(text_of(json::get(json::get(profile, "page"), std::string(r.edge.attr))));
        if (r.twips && old && std::fabs(*old - static_cast<double>(*r.twips)) <= tol)
            out.push_back("页边距" + std::string(r.edge.label));
    }
    return out;
}

std::string shown(const Flagged& f) {
    std::string s = std::to_string(f.count) + " 处";
    for (const auto& q : f.first) s += " 「" + q + "」";
    return s;
}

}  // namespace

TEST(ChecksAgree, OnTheRealPairsWhereBothCompareAValue) {
    VLM_NEEDS_CORPUS();
    const std::vector<std::string> templates = {"01-pku-template.docx", "03-sjtu-bachelor-template.docx",
                                                "12-pku-thesis-docx-template.docx",
                                                "23-dlnu-master-template-2023.docx", "29-xupt-bachelor-template.docx"};
    std::map<std::string, Json> profiles;
    for (const auto& t : templates) profiles[t] = format_profile::extract(test::corpus(t));
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"30-xupt-bachelor-thesis-filled.docx", "29-xupt-bachelor-template.docx"}};
    for (const char* thesis : {"21-fudan-bachelor-thesis-2023.docx", "18-szu-thesis-reviewed-12comments.docx"})
        for (const auto& t : templates) pairs.emplace_back(thesis, t);

    // Both readings of the findings keep up with their wordings: the pairs do break rules.
    long long flagged = 0;
    for (const auto& [thesis, tpl] : pairs) {
        SCOPED_TRACE(thesis + " / " + tpl);
        const Json& profile = profiles[tpl];
        const std::string path = test::corpus(thesis);
        const Flags older = older_flags(format_check::check(path, profile));
        const Flags newer = newer_flags(format_checker::_diagnose(path, profile).all_issues);
        const std::vector<std::string> shared = shared_values(profile);
        EXPECT_FALSE(shared.empty());
        for (const std::string& what : shared) {
            const Flagged none;
            const Flagged& o = older.count(what) ? older.at(what) : none;
            Flagged n = newer.count(what) ? newer.at(what) : none;
            // The older check samples the body on its first three paragraphs; a margin is an edge.
            if (what == "正文字号") {
                n.count = std::min(n.count, 3LL);
                if (o.count == 3 && n.first.size() > o.first.size()) n.first.resize(o.first.size());
            }
            if (what.starts_with("页边距")) {
                EXPECT_EQ(o.count > 0, n.count > 0) << what;
                continue;
            }
            EXPECT_EQ(shown(o), shown(n)) << what;
            flagged += o.count;
        }
    }
    EXPECT_GT(flagged, 0);
}
