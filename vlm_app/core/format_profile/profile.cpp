// Assembly of a template profile from one school template.
#include "vlm_app/core/format_profile/level_specs.hpp"
#include "vlm_app/core/format_profile/profile.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::format_profile {
namespace {

using docxutils::Attr;
using docxutils::StyleRecord;

constexpr std::size_t kRefWindow = 60;  // the reference heading and the paragraphs after it
constexpr std::size_t kRefSamples = 8;

bool non_empty(const Attr& a) { return a && !a->empty(); }

Json attr_text(const Attr& a) { return a.value_or(""); }

// The style's own values only; inheritance through basedOn is not followed.
Json style_summary(const Attr& sid, const StyleRecord& rec) {
    Json s = Json::object();
    s["styleId"] = sid ? Json(*sid) : Json(nullptr);
    s["name"] = attr_text(rec.name);
    if (const Attr ea = rec.rPr.get("eastAsia"); non_empty(ea))
        s["font"] = *ea;
    else if (const Attr ascii = rec.rPr.get("ascii"); non_empty(ascii))
        s["font"] = *ascii;
    else
        s["font"] = "";
    s["size"] = attr_text(rec.rPr.get("sz"));
    s["firstLineChars"] = attr_text(rec.pPr.get("firstLineChars"));
    s["line"] = attr_text(rec.pPr.get("line"));
    return s;
}

bool names_heading(const std::string& nm) {
    static const re::Regex heading_name(R"(标题\s*\d)");
    return heading_name.found(nm);
}

// Step 1: heading styles (levels 1-3, a later style of a level replacing the earlier one) and
// the body style (the last style that passes the body test).
void style_summaries(const docxutils::StyleMap& styles, Json& headings, Json& body) {
    for (const auto& [sid, rec] : styles) {
        const std::string nm = rec.name.value_or("");
        const bool builtin_id = sid && (*sid == "Heading1" || *sid == "Heading2" || *sid == "Heading3");
        if (builtin_id || names_heading(nm)) {
            const auto level = docxutils::_style_level(sid, Attr(nm));
            if (level && *level >= 1 && *level <= 3) headings[std::to_string(*level)] = style_summary(sid, rec);
        }
        if ((sid && docxutils::is_body_style_name(*sid)) || docxutils::is_body_style_name(nm))
            body = style_summary(sid, rec);
    }
}

// Step 2: only the first table is judged; "none" and "nil" both draw no line.
Json first_table(const std::vector<docxutils::TableBorders>& tables) {
    Json t = Json::object();
    if (tables.empty()) {
        t["threeLine"] = nullptr;
        t["note"] = "模板未检测到表格样例";
        return t;
    }
    const docxutils::TableBorders& b = tables.front();
    auto drawn = [&](std::string_view edge) {
        const auto v = b.get(edge);
        return v && *v != "none" && *v != "nil";
    };
    const bool vertical = drawn("insideV") || drawn("left") || drawn("right");
    const bool three_line = !vertical && drawn("top") && drawn("bottom");
    t["threeLine"] = three_line;
    t["note"] = three_line ? "模板首表判定为三线表" : "模板首表含竖线/左右边线（非标准三线表）";
    return t;
}

// Every w:t beneath the paragraph joined, untrimmed.
std::string raw_para_text(const xml::Element& p) {
    std::string s;
    for (const xml::Element* t : p.descendants(docxutils::w("t"))) s += t->text;
    return s;
}

// Step 3: "[n]" lines among the reference heading and the paragraphs after it.
Json reference_examples(const xml::Element& root) {
    static const re::Regex sample(R"(^\[\d+\])");
    Json out = Json::array();
    const std::vector<xml::Element*> paras = root.descendants(docxutils::w("p"));
    std::size_t start = paras.size();
    for (std::size_t i = 0; i < paras.size(); ++i) {
        if (docxutils::is_reference_heading(raw_para_text(*paras[i]))) {
            start = i;
            break;
        }
    }
    if (start == paras.size()) return out;
    std::string window;
    const std::size_t end = std::min(paras.size(), start + kRefWindow);
    for (std::size_t i = start; i < end; ++i) {
        if (i > start) window += '\n';
        window += raw_para_text(*paras[i]);
    }
    for (std::string_view line_view : text::splitlines(window)) {
        const std::string line(line_view);
        const std::string t = text::strip(line);
        if (!sample.match(t)) continue;
        out.push_back(t);
        if (out.size() >= kRefSamples) break;
    }
    return out;
}

const Json& cat_spec(const Json& cats, const std::string& key) { return json::get(cats, key); }

// Step 5: a heading level's comment states its display size, Chinese font and outline level.
void lay_comments_over_heading_styles(Json& hs, const Json& cats) {
    for (int level = 1; level <= 3; ++level) {
        const std::string key = std::to_string(level);
        auto it = hs.find(key);
        if (it == hs.end() || !it->is_object()) continue;
        const Json& cspec = cat_spec(cats, "h" + key);
        if (!cspec.is_object() || cspec.empty()) continue;
        Json& entry = *it;
        if (json::truthy(json::get(cspec, "size"))) {
            entry["size"] = cspec["size"];
            entry["from_comment"] = true;
        }
        if (json::truthy(json::get(cspec, "zh_font"))) {
            entry["font"] = cspec["zh_font"];
            entry["from_comment"] = true;
        }
        if (!json::get(cspec, "outline_level").is_null()) {
            entry["outline_level"] = cspec["outline_level"];
            entry["outline_from_comment"] = true;
        }
    }
}

void add_missing_keys(Json& target, const Json& spec) {
    if (!target.is_object() || !spec.is_object()) return;
    for (const auto& [k, v] : spec.items())
        if (!v.is_null() && !target.contains(k)) target[k] = v;
}

}  // namespace

TemplateProfile extract(const std::string& path) {
    // Step 1: style definitions. load_styles is the first reader, so it reports a missing file.
    const docxutils::StyleMap styles = docxutils::load_styles(path);
    Json headings = Json::object();
    Json body = nullptr;
    style_summaries(styles, headings, body);

    // Step 2: margins and the first table.
    Json page, tables, ref_example;
    Json comment_specs;
    {
        const docxutils::LoadedPackage pkg = docxutils::load(path);
        const xml::Element& root = *pkg.root;
        page = docxutils::margins(root).to_json();
        tables = first_table(docxutils::tables(root));
        // Step 3: reference samples.
        ref_example = reference_examples(root);
        // Step 4: comment rules, completed from structural-page paragraphs.
        comment_specs = docxutils::extract_comment_specs(docxutils::comments(path));
        if (!comment_specs.contains("cats") || comment_specs["cats"].is_null()) comment_specs["cats"] = Json::object();
        _extract_structural_dual_specs(pkg.root.get(), comment_specs["cats"], styles);
    }
    const Json spec = docxutils::_build_spec(comment_specs);
    const Json& cats = spec["cats"];

    // Step 5: the styles the real headings use, with the comment values laid over them.
    Json hs;
    {
        const docxutils::LoadedPackage pkg = docxutils::load(path);
        hs = _heading_style_map(path, styles, pkg);
    }
    lay_comments_over_heading_styles(hs, cats);

    // Steps 6 and 7: the style layer of each level with the comment laid over it key by key.
    Json levels = Json::object();
    for (int level = 1; level <= 3; ++level) {
        const std::string key = std::to_string(level);
        Json base = Json::object();
        if (const Json& entry = json::get(hs, key); entry.is_object()) {
            const Json& sid = json::get(entry, "styleId");
            if (sid.is_string()) base = _style_spec(styles.get(sid.get_ref<const std::string&>()));
        }
        levels[key] = docxutils::_merge_specs(base, cat_spec(cats, "h" + key));
    }
    std::string body_sid = "Normal";
    if (const Json& sid = json::get(body, "styleId"); sid.is_string() && !sid.get_ref<const std::string&>().empty())
        body_sid = sid.get<std::string>();
    levels["body"] = docxutils::_merge_specs(_style_spec(styles.get(body_sid)), cat_spec(cats, "body"));

    // Step 8: every other category as the comments and structural pages gave it.
    if (cats.is_object())
        for (const auto& [k, v] : cats.items())
            if (k != "1" && k != "2" && k != "3" && k != "body") levels[k] = v;

    // Step 9: level keys the summaries lack; values already there (size, font) stay.
    for (const auto& [k, spec_of_level] : levels.items()) {
        if (k == "body") {
            if (body.is_object()) add_missing_keys(body, spec_of_level);
            continue;
        }
        if (auto it = headings.find(k); it != headings.end()) add_missing_keys(*it, spec_of_level);
        if (auto it = hs.find(k); it != hs.end()) add_missing_keys(*it, spec_of_level);
    }

    // Step 10.
    TemplateProfile prof = Json::object();
    prof["source"] = fileio::basename(path);
    prof["headings"] = std::move(headings);
    prof["headingStyles"] = std::move(hs);
    prof["body"] = std::move(body);
    prof["levels"] = std::move(levels);
    prof["page"] = std::move(page);
    prof["tables"] = std::move(tables);
    prof["refExample"] = std::move(ref_example);
    prof["spec"] = spec;
    const Json& count = json::get(comment_specs, "count");
    prof["comment_count"] = count.is_null() ? Json(0) : count;
    return prof;
}

}  // namespace vlm::format_profile
