// Assembly of a template profile from one school template.
#include "vlm_app/core/format_profile/level_specs.hpp"
#include "vlm_app/core/format_profile/profile.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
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

// Table, character and numbering styles ("Normal Table", 「标题 1 Char」) format no paragraph.
bool is_paragraph_style(const StyleRecord& rec) { return !rec.type || *rec.type == "paragraph"; }

// Step 1: heading styles (levels 1-3, a later style of a level replacing the earlier one) and
// the body style: the default paragraph style, else the last style that passes the body test.
// Only paragraph styles count, and contents styles are no heading styles.
void style_summaries(const docxutils::StyleMap& styles, Json& headings, Json& body) {
    for (const auto& [sid, rec] : styles) {
        if (!is_paragraph_style(rec)) continue;
        const std::string nm = rec.name.value_or("");
        const bool builtin_id = sid && (*sid == "Heading1" || *sid == "Heading2" || *sid == "Heading3");
        // The contents title (「TOC 标题1」) and contents entries are no heading level.
        if ((builtin_id || names_heading(nm)) && !docxutils::is_toc_style_id(sid, &styles)) {
            const auto level = docxutils::_style_level(sid, Attr(nm));
            if (level && *level >= 1 && *level <= 3) headings[std::to_string(*level)] = style_summary(sid, rec);
        }
        if ((sid && docxutils::is_body_style_name(*sid)) || docxutils::is_body_style_name(nm))
            body = style_summary(sid, rec);
    }
    // Every paragraph that names no style is in the default one, whatever its name.
    const Attr def = docxutils::default_paragraph_style(styles);
    if (const StyleRecord* rec = def ? styles.get(def) : nullptr) body = style_summary(def, *rec);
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

// The next part of the thesis begins (致谢, 附录A …): the reference list has ended.
bool ends_reference_list(std::string_view text) {
    const std::string t = text::strip(text);
    return text::length(t) <= 20 && docxutils::is_structural_title(t) && !docxutils::is_reference_heading(t);
}

// Step 3: "[n]" lines among a reference heading and the paragraphs after it, up to the next part
// of the thesis. Contents entries are never the heading; a heading whose list holds no such line
// (a heading within a chapter, a list numbered automatically) gives way to the next one.
Json reference_examples(const std::vector<docxutils::ParagraphRecord>& paras) {
    static const re::Regex sample(R"(^\[\d+\])");
    for (std::size_t start = 0; start < paras.size(); ++start) {
        const docxutils::ParagraphRecord& head = paras[start];
        if (head.in_toc || !docxutils::is_reference_heading(head.text)) continue;
        std::string window = head.text;
        const std::size_t end = std::min(paras.size(), start + kRefWindow);
        for (std::size_t i = start + 1; i < end && !ends_reference_list(paras[i].text); ++i)
            window += '\n' + paras[i].text;
        Json out = Json::array();
        for (std::string_view line_view : text::splitlines(window)) {
            const std::string t = text::strip(std::string(line_view));
            if (!sample.match(t)) continue;
            out.push_back(t);
            if (out.size() >= kRefSamples) break;
        }
        if (!out.empty()) return out;
    }
    return Json::array();
}

// The template paragraphs that show each level: from the first chapter heading to the reference
// list, contents entries, tables and empty paragraphs left out, as a check of a thesis reads them.
struct LevelParagraphs {
    std::vector<const docxutils::ParagraphRecord*> heading[3];
    std::vector<const docxutils::ParagraphRecord*> body;
};

LevelParagraphs level_paragraphs(const std::vector<docxutils::ParagraphRecord>& paras) {
    LevelParagraphs out;
    std::optional<std::size_t> first_chap, ref_start;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const docxutils::ParagraphRecord& p = paras[i];
        if (p.in_toc) continue;
        const std::string t = text::strip(p.text);
        if (!first_chap && !t.empty() && !docxutils::is_toc_residue(t) && docxutils::detect_heading(t).level == 1)
            first_chap = i;
        if (!ref_start && docxutils::is_reference_heading(p.text)) ref_start = i;
    }
    if (!first_chap) return out;
    const std::size_t end = ref_start ? *ref_start : paras.size();
    for (std::size_t i = *first_chap; i < end; ++i) {
        const docxutils::ParagraphRecord& p = paras[i];
        const std::string t = text::strip(p.text);
        if (t.empty() || p.in_toc || p.in_table || docxutils::is_toc_residue(t)) continue;
        const std::optional<int> lvl = docxutils::detect_heading(t).level;
        if (lvl && docxutils::_looks_like_body_despite_heading_style(t)) continue;
        if (lvl) {
            if (*lvl >= 1 && *lvl <= 3) out.heading[*lvl - 1].push_back(&p);
        } else if (i > *first_chap && !docxutils::is_structural_title(t)) {
            out.body.push_back(&p);
        }
    }
    return out;
}

// Keys that only mean something together: an indent with its amount, a line rule with its value.
bool same_keys(const std::vector<LevelSpec>& specs, std::initializer_list<const char*> group) {
    for (const char* k : group)
        for (const LevelSpec& s : specs)
            if (s.contains(k) != specs.front().contains(k) || (s.contains(k) && s.at(k) != specs.front().at(k)))
                return false;
    return true;
}

// What the paragraphs of a level show, resolved through their styles and the document defaults:
// the keys on which all of them agree, in the order of a style-derived spec. None without
// paragraphs.
std::optional<LevelSpec> shown_spec(const std::vector<const docxutils::ParagraphRecord*>& ps,
                                    const docxutils::StyleMap& styles, const docxutils::DocDefaults& defs) {
    if (ps.empty()) return std::nullopt;
    std::vector<LevelSpec> specs;
    specs.reserve(ps.size());
    for (const docxutils::ParagraphRecord* p : ps)
        specs.push_back(_style_spec(docxutils::effective_rpr(*p, styles, defs), docxutils::effective_ppr(*p, styles, defs)));
    const bool indent = same_keys(specs, {"indent_type", "indent_chars", "hanging_chars", "hanging_cm"});
    const bool line = same_keys(specs, {"line_rule", "line_val"});
    LevelSpec out = Json::object();
    for (const auto& [k, v] : specs.front().items()) {
        if (k == "indent_type" || k == "indent_chars" || k == "hanging_chars" || k == "hanging_cm") {
            if (indent) out[k] = v;
        } else if (k == "line_rule" || k == "line_val") {
            if (line) out[k] = v;
        } else if (same_keys(specs, {k.c_str()})) {
            out[k] = v;
        }
    }
    return out;
}

// A style as its paragraphs show it: its basedOn chain and the document defaults filled in.
LevelSpec resolved_style_spec(const docxutils::StyleMap& styles, const std::string& sid,
                              const docxutils::DocDefaults& defs) {
    if (!styles.get(sid)) return Json::object();
    const Attr id(sid);
    return _style_spec(docxutils::resolved_style_rpr(styles, id, defs), docxutils::resolved_style_ppr(styles, id, defs));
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
    std::vector<docxutils::ParagraphRecord> paras;
    {
        const docxutils::LoadedPackage pkg = docxutils::load(path);
        const xml::Element& root = *pkg.root;
        page = docxutils::margins(root).to_json();
        tables = first_table(docxutils::tables(root));
        // Step 3: reference samples.
        paras = docxutils::paragraphs(root, &styles);
        ref_example = reference_examples(paras);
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

    // Steps 6 and 7: what the template's own paragraphs of each level show (the level's style as
    // its paragraphs show it when it has none), with the comment laid over it key by key.
    const docxutils::DocDefaults defs = docxutils::load_doc_defaults(path);
    const LevelParagraphs shown = level_paragraphs(paras);
    Json levels = Json::object();
    for (int level = 1; level <= 3; ++level) {
        const std::string key = std::to_string(level);
        Json base = Json::object();
        if (auto s = shown_spec(shown.heading[level - 1], styles, defs)) {
            base = std::move(*s);
        } else if (const Json& entry = json::get(hs, key); entry.is_object()) {
            const Json& sid = json::get(entry, "styleId");
            if (sid.is_string()) base = resolved_style_spec(styles, sid.get<std::string>(), defs);
        }
        levels[key] = docxutils::_merge_specs(base, cat_spec(cats, "h" + key));
    }
    std::string body_sid = "Normal";
    if (const Json& sid = json::get(body, "styleId"); sid.is_string() && !sid.get_ref<const std::string&>().empty())
        body_sid = sid.get<std::string>();
    Json body_base = Json::object();
    if (auto s = shown_spec(shown.body, styles, defs))
        body_base = std::move(*s);
    else
        body_base = resolved_style_spec(styles, body_sid, defs);
    levels["body"] = docxutils::_merge_specs(body_base, cat_spec(cats, "body"));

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
