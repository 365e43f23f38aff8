// Assembly of a template profile from one school template.
#include "vlm_app/core/docxutils/table_borders.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/format_profile/level_specs.hpp"
#include "vlm_app/core/format_profile/profile.hpp"
#include "vlm_app/core/format_profile/template_probes.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <array>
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

using docxutils::non_empty;

Json attr_text(const Attr& a) { return a.value_or(""); }

// The style's own values only; inheritance through basedOn is not followed. Its own theme fonts
// are the typefaces the theme gives them.
Json style_summary(const Attr& sid, const StyleRecord& rec, const docxutils::ThemeFonts& theme) {
    Json s = Json::object();
    s["styleId"] = sid ? Json(*sid) : Json(nullptr);
    s["name"] = attr_text(rec.name);
    const docxutils::RunProps fonts = docxutils::resolve_theme_fonts(rec.rPr, theme);
    if (const Attr ea = fonts.get("eastAsia"); non_empty(ea))
        s["font"] = *ea;
    else if (const Attr ascii = fonts.get("ascii"); non_empty(ascii))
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

// Levels 1-3 of which the document holds a numbered heading, contents and sentences left out.
std::array<bool, 3> numbered_levels(const std::vector<docxutils::ParagraphRecord>& paras) {
    std::array<bool, 3> out{};
    for (const docxutils::ParagraphRecord& p : paras) {
        if (p.in_toc || p.in_table) continue;
        const std::string t = text::strip(p.text);
        const auto level = docxutils::detect_heading(t).level;
        if (level && *level <= 3 && !docxutils::is_toc_residue(t) && !docxutils::is_numbered_sentence(t))
            out[*level - 1] = true;
    }
    return out;
}

// Step 1: heading styles (levels 1-3, a later style of a level replacing the earlier one) and
// the body style: the default paragraph style, else the last style that passes the body test.
// Only paragraph styles count, and contents styles are no heading styles. A style named for its
// level ("heading 2" under any id, 「标题 2」) is that level's; another style whose name holds
// 「标题」 and a level counts only where the level has none, and an appendix, unnumbered or
// front-matter title style (「附录标题2」) only where the level has no numbered heading either.
void style_summaries(const docxutils::StyleMap& styles, const docxutils::ThemeFonts& theme,
                     const std::array<bool, 3>& numbered, Json& headings, Json& body) {
    auto named_level = [&](const Attr& sid, const StyleRecord& rec) -> std::optional<int> {
        if (!_is_paragraph_style(&rec) || docxutils::is_toc_style_id(sid, &styles)) return std::nullopt;
        return docxutils::named_heading_level(sid, &styles);
    };
    std::array<bool, 3> named{};
    for (const auto& [sid, rec] : styles)
        if (const auto level = named_level(sid, rec); level && *level <= 3) named[*level - 1] = true;
    for (const auto& [sid, rec] : styles) {
        if (!_is_paragraph_style(&rec)) continue;
        const std::string nm = rec.name.value_or("");
        std::optional<int> level = named_level(sid, rec);
        // The contents title (「TOC 标题1」) and contents entries are no heading level.
        if (!level && names_heading(nm) && !docxutils::is_toc_style_id(sid, &styles)) {
            level = _style_level(sid, Attr(nm));
            if (level && *level >= 1 && *level <= 3 &&
                (named[*level - 1] || (numbered[*level - 1] && _is_marked_heading_style(&rec))))
                level.reset();
        }
        if (level && *level >= 1 && *level <= 3) headings[std::to_string(*level)] = style_summary(sid, rec, theme);
        if ((sid && docxutils::is_body_style_name(*sid)) || docxutils::is_body_style_name(nm))
            body = style_summary(sid, rec, theme);
    }
    // Every paragraph that names no style is in the default one, whatever its name.
    const Attr def = docxutils::default_paragraph_style(styles);
    if (const StyleRecord* rec = def ? styles.get(def) : nullptr) body = style_summary(def, *rec, theme);
}

// Step 2: one table is judged, as a reader of the printed page sees its borders: the first after
// the first chapter title that draws any line, for the cover's forms and the invisible tables
// that lay out equations are no sample of the thesis's tables; the document's first without a
// chapter. A three-line first table is a requirement only when no later one draws vertical
// rules. "none" and "nil" both draw no line.
Json judged_table(const std::vector<docxutils::TableBorders>& shown, std::optional<std::size_t> from_chapter,
                  bool has_chapter) {
    auto drawn_in = [](const docxutils::TableBorders& b, std::string_view edge) {
        const auto v = b.get(edge);
        return v && *v != "none" && *v != "nil";
    };
    auto draws = [&](const docxutils::TableBorders& b) {
        for (const auto& [edge, v] : b)
            if (drawn_in(b, edge)) return true;
        return false;
    };
    const docxutils::TableBorders* judged = nullptr;
    if (!has_chapter) {
        if (!shown.empty()) judged = &shown.front();
    } else if (from_chapter) {
        for (std::size_t i = *from_chapter; i < shown.size() && !judged; ++i)
            if (draws(shown[i])) judged = &shown[i];
    }
    Json t = Json::object();
    if (!judged) {
        t["threeLine"] = nullptr;
        t["note"] = "模板未检测到表格样例";
        return t;
    }
    auto is_three_line = [&](const docxutils::TableBorders& b) {
        const bool vertical = drawn_in(b, "insideV") || drawn_in(b, "left") || drawn_in(b, "right");
        return !vertical && drawn_in(b, "top") && drawn_in(b, "bottom");
    };
    const bool three_line = is_three_line(*judged);
    // A template whose chapters draw tables both ways (a table with grouped columns after
    // three-line ones) asks neither of a thesis, as its own tables show.
    if (three_line && has_chapter)
        for (std::size_t i = *from_chapter; i < shown.size(); ++i)
            if (draws(shown[i]) && !is_three_line(shown[i])) {
                t["threeLine"] = nullptr;
                t["note"] = "模板正文表格既有三线表也有含竖线的表，不作三线表要求";
                return t;
            }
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
        std::string window(head.text);
        const std::size_t end = std::min(paras.size(), start + kRefWindow);
        for (std::size_t i = start + 1; i < end && !ends_reference_list(paras[i].text); ++i)
            (window += '\n') += paras[i].text;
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

// The template paragraphs that show each level, from the first chapter title to the reference
// list: a paragraph with a heading level by its heading style (docxutils::read_heading_level), or
// in the level's heading style, is of that level whatever its text, and one in another heading
// style or with an outline level alone of none; one in no heading style is a heading when it
// reads as one by its number and is no sentence, else body text unless it is a structural title
// or another line that is no body text (captions, notes, placeholders and the like). Contents
// lines, table cells, empty paragraphs and a line wholly in the instructions' colour, whatever
// its style, are no sample of anything; nor, for the body, is a line with any coloured run.
struct LevelParagraphs {
    std::vector<const docxutils::ParagraphRecord*> heading[3];
    std::vector<const docxutils::ParagraphRecord*> body;
};

LevelParagraphs level_paragraphs(const std::vector<docxutils::ParagraphRecord>& paras, const std::vector<bool>& hints,
                                 const std::vector<bool>& instructions, const docxutils::StyleMap& styles, const docxutils::DocumentKinds& kinds,
                                 const Json& hs, std::optional<std::size_t> first_chap) {
    LevelParagraphs out;
    if (!first_chap) return out;
    auto heading_level = [&](const docxutils::ParagraphRecord& p, const std::string& t) -> std::optional<int> {
        const docxutils::HeadingLevel shown = docxutils::read_heading_level(p, &styles);
        if (shown.level && !shown.by_outline) return shown.level;
        for (int level = 1; level <= 3 && p.style; ++level)
            if (json::get(json::get(hs, std::to_string(level)), "styleId") == *p.style) return level;
        // A heading of no level that counts here (「附录标题2」, 「副标题」), and one whose outline
        // level alone tells it: captions, 结束语 and 致谢 carry one too, in formats of their own.
        if (shown.level || (p.style && _is_heading_style_id(*p.style, styles.get(*p.style)))) return 0;
        const auto typed = docxutils::detect_heading(t).level;
        if (typed && !docxutils::is_numbered_sentence(t)) return typed;
        return std::nullopt;
    };
    for (std::size_t i = *first_chap; i < paras.size(); ++i) {
        const docxutils::ParagraphRecord& p = paras[i];
        if (i > *first_chap && docxutils::ends_body(p, &styles)) break;
        const std::string t = text::strip(p.text);
        if (t.empty() || p.in_toc || p.in_table || docxutils::is_toc_residue(t)) continue;
        if (i < instructions.size() && instructions[i]) continue;
        if (const auto level = heading_level(p, t)) {
            if (*level >= 1 && *level <= 3) out.heading[*level - 1].push_back(&p);
        } else if (!(i < hints.size() && hints[i]) && !docxutils::is_structural_title(t) &&
                   !docxutils::is_no_body_text(paras, i, t, kinds)) {
            out.body.push_back(&p);
        }
    }
    return out;
}

// The keys of a style-derived spec in their order; an indent and its amount, and a line rule and
// its value, only mean something together and are decided as one.
const std::vector<std::vector<std::string>>& key_groups() {
    static const std::vector<std::vector<std::string>> groups = {
        {"zh_font"}, {"en_font"}, {"sz"}, {"bold"}, {"align"},
        {"indent_type", "hanging_chars", "hanging_cm", "indent_chars"}, {"line_rule", "line_val"},
        {"before_pt"}, {"after_pt"}};
    return groups;
}

// What one paragraph shows, resolved through its style and the document defaults. Its spacing
// is taken to the nearest point, not down: paragraphs are compared with it within a point, and
// half a line before comes out as 7.8 pt in one section and as 8.15 pt in another.
LevelSpec paragraph_spec(const docxutils::ParagraphRecord& p, const docxutils::StyleMap& styles,
                         const docxutils::DocDefaults& defs) {
    const docxutils::ParaProps ppr = docxutils::effective_ppr(p, styles, defs);
    LevelSpec spec = _style_spec(docxutils::effective_rpr(p, styles, defs), ppr);
    auto nearest = [&](const char* attr, const char* key) {
        const Attr v = ppr.get(attr);
        if (!spec.contains(key) || !v) return;
        if (const auto twips = text::parse_int(*v))
            spec[key] = numfmt::round_int(static_cast<double>(*twips) / docxutils::TWIPS_PER_POINT);
    };
    nearest("before", "before_pt");
    nearest("after", "after_pt");
    if (json::get(spec, "line_rule") != "auto") nearest("line", "line_val");
    return spec;
}

// How the paragraphs of a level must agree on a key for the template to require it. Body text
// goes by the majority, so that one caption or odd line among many changes nothing; a heading
// level's few paragraphs must all agree, for a template that sets its own chapter titles two ways
// requires neither of them.
enum class Agreement { Majority, All };

// What the paragraphs of a level show, resolved through their styles and the document defaults,
// key by key as `agreement` decides; a key on which the most paragraphs show nothing, or that is
// tied, is left out. None without paragraphs. A key of `unset` that a paragraph's formatting
// leaves unset counts as the value given there, which Word shows in its place.
std::optional<LevelSpec> shown_spec(const std::vector<const docxutils::ParagraphRecord*>& ps,
                                    const docxutils::StyleMap& styles, const docxutils::DocDefaults& defs,
                                    Agreement agreement, const LevelSpec& unset = Json::object()) {
    if (ps.empty()) return std::nullopt;
    std::vector<LevelSpec> specs;
    specs.reserve(ps.size());
    for (const docxutils::ParagraphRecord* p : ps) {
        specs.push_back(paragraph_spec(*p, styles, defs));
        for (const auto& [k, v] : unset.items())
            if (!specs.back().contains(k)) specs.back()[k] = v;
    }
    LevelSpec out = Json::object();
    for (const std::vector<std::string>& group : key_groups()) {
        // The group's keys as each paragraph shows them, counted in the order first seen.
        std::vector<std::pair<Json, long long>> votes;
        for (const LevelSpec& s : specs) {
            Json shown = Json::object();
            for (const std::string& k : group)
                if (s.contains(k)) shown[k] = s.at(k);
            auto it = std::find_if(votes.begin(), votes.end(), [&](const auto& v) { return v.first == shown; });
            if (it == votes.end()) votes.emplace_back(std::move(shown), 1);
            else ++it->second;
        }
        std::sort(votes.begin(), votes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        if (votes.size() > 1 && (agreement == Agreement::All || votes[0].second == votes[1].second)) continue;
        for (const auto& [k, v] : votes[0].first.items()) out[k] = v;
    }
    return out;
}

// `spec` with the keys of `more` it lacks, every key in the order of key_groups.
LevelSpec in_key_order(const LevelSpec& spec, const LevelSpec& more) {
    LevelSpec out = Json::object();
    for (const std::vector<std::string>& group : key_groups())
        for (const std::string& k : group)
            if (spec.contains(k)) out[k] = spec.at(k);
            else if (more.contains(k)) out[k] = more.at(k);
    for (const auto& [k, v] : spec.items())
        if (!out.contains(k)) out[k] = v;
    return out;
}

// The alignments besides `stated` that the template's own body text shows more than once, in the
// order first seen: a thesis set as the template sets some of its lines is not told otherwise,
// while one odd line of the template accepts nothing.
Json other_alignments(const std::vector<const docxutils::ParagraphRecord*>& ps, const docxutils::StyleMap& styles,
                      const docxutils::DocDefaults& defs, const Json& stated) {
    std::vector<std::pair<std::string, int>> seen;
    for (const docxutils::ParagraphRecord* p : ps) {
        const Attr jc = docxutils::effective_ppr(*p, styles, defs).get("jc");
        if (!jc || jc->empty() || Json(*jc) == stated) continue;
        auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& v) { return v.first == *jc; });
        if (it == seen.end()) seen.emplace_back(*jc, 1);
        else ++it->second;
    }
    Json out = Json::array();
    for (const auto& [jc, n] : seen)
        if (n > 1) out.push_back(jc);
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

// Word saves every document with defaults that name the theme's Latin body font (Calibri, 等线),
// which no Chinese school asks of a thesis: a template sets its Latin font in its styles and its
// text. A Latin font that only the defaults' theme gives is therefore stated by no level, as in a
// template that names none; the theme's Chinese font, and Latin theme fonts a style names, stand.
docxutils::DocDefaults without_default_latin_theme(docxutils::DocDefaults defs) {
    defs.rPr.asciiTheme.reset();
    defs.rPr.hAnsiTheme.reset();
    return defs;
}

// A comment allows the faces zh_font and zh_font_also name; where the level's headings are set
// in another of them than zh_font, or in the 标宋 face the comment names without its full name,
// that face is the requirement under the name the template gives it (「小标宋」 as
// 方正小标宋简体), and the others stay allowed beside it.
void name_face_as_shown(Json& cspec, const Json& shown) {
    const Json& own = json::get(shown, "zh_font");
    const Json& stated = json::get(cspec, "zh_font");
    if (!cspec.is_object() || !own.is_string() || !stated.is_string()) return;
    std::vector<std::string> allowed{stated.get<std::string>()};
    if (const Json& also = json::get(cspec, "zh_font_also"); also.is_array())
        for (const Json& f : also)
            if (f.is_string()) allowed.push_back(f.get<std::string>());
    const std::string& face = own.get_ref<const std::string&>();
    auto it = std::find_if(allowed.begin(), allowed.end(), [&](const std::string& f) { return docxutils::same_font(f, face); });
    // The comment's own name for the face it chose stands, unless it is the parser's name for
    // every 标宋 face.
    if (it == allowed.end() || (it == allowed.begin() && stated != "方正小标宋")) return;
    allowed.erase(it);
    cspec["zh_font"] = face;
    if (allowed.empty()) {
        cspec.erase("zh_font_also");
    } else {
        Json others = Json::array();
        for (const std::string& f : allowed) others.push_back(f);
        cspec["zh_font_also"] = std::move(others);
    }
}

void add_missing_keys(Json& target, const Json& spec) {
    if (!target.is_object() || !spec.is_object()) return;
    for (const auto& [k, v] : spec.items())
        if (!v.is_null() && !target.contains(k)) target[k] = v;
}

}  // namespace

TemplateProfile extract(const std::string& path) {
    // Step 1: style definitions. Every step reads the trees of this one opening, each part parsed
    // once, except step 4, which opens the package again for its comments part.
    const docxutils::LoadedPackage pkg = docxutils::load(path);
    const xml::Element* styles_part = pkg.part("word/styles.xml");
    const docxutils::StyleMap styles = styles_part ? docxutils::style_map(*styles_part) : docxutils::StyleMap{};
    const docxutils::DocDefaults defs = without_default_latin_theme(docxutils::doc_defaults(pkg));
    const xml::Element& root = *pkg.root;
    const docxutils::ParagraphRecords paras = docxutils::paragraphs(root, &styles);
    Json headings = Json::object();
    Json body = nullptr;
    style_summaries(styles, defs.theme, numbered_levels(paras), headings, body);

    // Step 2: the margins the chapters are set in, and a table of the chapters.
    const docxutils::Chapters chapters = docxutils::chapters(root, paras, &styles);
    const Json page = chapters.margins.to_json();
    const Json tables =
        judged_table(docxutils::shown_tables(root, styles), chapters.first_table, chapters.first.has_value());
    // Step 3: reference samples.
    const Json ref_example = reference_examples(paras);
    // Step 4: comment rules, completed from structural-page paragraphs as they show them.
    Json comment_specs = extract_comment_specs(docxutils::comments(path));
    if (!comment_specs.contains("cats") || comment_specs["cats"].is_null()) comment_specs["cats"] = Json::object();
    _extract_structural_dual_specs(&root, comment_specs["cats"], &styles, &defs);

    // What the template's own paragraphs of each heading level show (the level's style as its
    // paragraphs show it when it has none), under the styles its real headings use; a heading
    // comment naming the face they are set in names it as they do.
    Json hs = _heading_style_map(styles, pkg);
    std::vector<bool> hints, instructions;
    hints.reserve(paras.size());
    instructions.reserve(paras.size());
    for (const xml::Element* p : root.descendants(docxutils::w("p"))) {
        hints.push_back(_is_hint_para(*p));
        instructions.push_back(hints.back() && docxutils::is_wholly_coloured(*p));
    }
    const docxutils::DocumentKinds kinds = docxutils::document_kinds(pkg, root, paras, &styles);
    const LevelParagraphs shown = level_paragraphs(paras, hints, instructions, styles, kinds, hs, chapters.first);
    // A heading level is stated whole: plain or flush left (Word's default) is a requirement too,
    // which a thesis with bold or centred titles of that level breaks.
    const LevelSpec heading_unset = {{"bold", false}, {"align", "left"}};
    std::array<Json, 3> heading_bases;
    for (int level = 1; level <= 3; ++level) {
        Json& base = heading_bases[level - 1];
        base = Json::object();
        if (auto s = shown_spec(shown.heading[level - 1], styles, defs, Agreement::All, heading_unset)) {
            base = std::move(*s);
        } else if (const Json& entry = json::get(hs, std::to_string(level)); entry.is_object()) {
            const Json& sid = json::get(entry, "styleId");
            if (sid.is_string()) base = resolved_style_spec(styles, sid.get<std::string>(), defs);
            if (!base.empty() && !base.contains("bold")) base = in_key_order(base, {{"bold", false}});
        }
        if (auto it = comment_specs["cats"].find("h" + std::to_string(level)); it != comment_specs["cats"].end())
            name_face_as_shown(*it, base);
    }
    const Json spec = _build_spec(comment_specs);
    const Json& cats = spec["cats"];

    // Step 5: the comment values laid over the heading styles.
    lay_comments_over_heading_styles(hs, cats);

    // Steps 6 and 7: each level as its paragraphs show it, with the comment laid over it key by key.
    Json levels = Json::object();
    for (int level = 1; level <= 3; ++level) {
        const std::string key = std::to_string(level);
        levels[key] = _merge_specs(heading_bases[level - 1], cat_spec(cats, "h" + key));
    }
    std::string body_sid = "Normal";
    if (const Json& sid = json::get(body, "styleId"); sid.is_string() && !sid.get_ref<const std::string&>().empty())
        body_sid = sid.get<std::string>();
    Json body_base = Json::object();
    if (auto s = shown_spec(shown.body, styles, defs, Agreement::Majority))
        body_base = std::move(*s);
    else
        body_base = resolved_style_spec(styles, body_sid, defs);
    levels["body"] = _merge_specs(body_base, cat_spec(cats, "body"));
    if (const Json& align = json::get(levels["body"], "align"); align.is_string())
        if (Json also = other_alignments(shown.body, styles, defs, align); !also.empty())
            levels["body"]["align_also"] = std::move(also);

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
