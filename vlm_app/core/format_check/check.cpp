#include "vlm_app/core/docxutils/body_text.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/fonts.hpp"
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/table_borders.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/format_check/format_check.hpp"
#include "vlm_app/core/format_profile/level_requirement.hpp"
#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vlm::format_check {

namespace {

using docxutils::Attr;

bool present(const Attr& a) { return a && !a->empty(); }

// Profile values are compared with the document's attribute texts as they are: a number in the
// profile never equals an attribute text.
bool differs(const Json& want, const std::string& have) {
    return !(want.is_string() && want.get_ref<const std::string&>() == have);
}

// A top-level section of the profile: an empty object when the key is absent, otherwise it must
// be an object (null included: the profile writer never writes one).
const Json& section(const Json& profile, const char* key) {
    auto it = profile.find(key);
    if (it == profile.end()) return json::empty_object();
    if (!it->is_object()) throw format_profile::not_a_map(key, *it);
    return *it;
}

const Json& member(const Json& obj, const std::string& key) { return json::get(obj, key); }

// Without the styles, headings are recognised by the built-in style ids alone; the user is told,
// since findings may differ from a sound package.
docxutils::StyleMap styles_of(const docxutils::LoadedPackage& pkg) {
    return docxutils::load_styles_or_none(pkg, &std::cerr, "检查在没有样式表的情况下继续，标题样式的识别可能不完整")
        .value_or(docxutils::StyleMap{});
}

// The styles part as the package parsed it for styles_of; null without one, or for one that does
// not parse, which styles_of has told the user of.
const xml::Element* styles_part_of(const docxutils::LoadedPackage& pkg) {
    try {
        return pkg.part("word/styles.xml");
    } catch (const Error&) {
        return nullptr;
    }
}

// What the template's own paragraphs of a level show (its `levels` entry), in place of the style
// summary's value: a template whose chapter titles set 三号 over a 小初 style requires 三号, and
// a size a comment gave as 「小三」 is compared as its half-points. The summary's value stands
// where the level states none.
Json shown_or(const format_profile::LevelRequirement& want, const char* key, const Json& summary_value) {
    if (std::string_view(key) == "sz") {
        if (want.sz && *want.sz != 0 && *want.sz == std::floor(*want.sz))
            return Json(std::to_string(static_cast<long long>(*want.sz)));
    } else if (want.zh_font && !want.zh_font->empty()) {
        return Json(*want.zh_font);
    }
    return summary_value;
}

}  // namespace

std::string _lvl_name(int level) {
    switch (level) {
        case 1: return "一级标题";
        case 2: return "二级标题";
        case 3: return "三级标题";
        default: return "标题";
    }
}

Issues check(const std::string& client_path, const Json& profile) {
    auto pkg = docxutils::load(client_path);
    const docxutils::StyleMap styles = styles_of(pkg);
    const auto paras = docxutils::paragraphs(*pkg.root, &styles);
    // What a paragraph shows: its own values over its style chain over the document defaults,
    // a theme font ("majorEastAsia") as the typeface the theme gives it.
    const xml::Element* styles_part = styles_part_of(pkg);
    const docxutils::ThemeFonts theme = docxutils::theme_fonts(pkg);
    const docxutils::DocDefaults defaults =
        styles_part ? docxutils::doc_defaults(*styles_part, theme) : docxutils::DocDefaults{{}, {}, theme};
    if (!profile.is_object()) throw format_profile::not_a_map("", profile);
    Issues issues;

    const docxutils::Chapters chapters = docxutils::chapters(*pkg.root, paras, &styles);
    const std::optional<std::size_t>& first_chap = chapters.first;
    const std::optional<std::size_t> ref_start = docxutils::reference_heading(paras, &styles);
    // From the first chapter title to the reference list: the cover, the declarations and the
    // front matter before it carry titles and forms of their own.
    auto in_chapters = [&](std::size_t i) { return first_chap && i >= *first_chap && (!ref_start || i < *ref_start); };
    const docxutils::DocumentKinds kinds = docxutils::document_kinds(pkg, *pkg.root, paras, &styles);
    // Each level's own requirements, read once for all its paragraphs.
    std::map<std::string, format_profile::LevelRequirement> level_wants;
    auto level_want = [&](const std::string& level) -> const format_profile::LevelRequirement& {
        auto it = level_wants.find(level);
        if (it == level_wants.end())
            it = level_wants.emplace(level, format_profile::read_level(json::get(json::get(profile, "levels"), level),
                                                                       "levels." + level)).first;
        return it->second;
    };

    // Headings. The "headings" section is only consulted once a styled heading needs it.
    const Json* heading_specs = nullptr;
    docxutils::HeadingOutline outline;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const auto& rec = paras[i];
        // Contents lines and table cells are no headings to style.
        if (rec.in_toc || rec.in_table) continue;
        const std::string txt = text::strip(rec.text);
        if (txt.empty() || docxutils::is_toc_residue(txt)) continue;
        // A caption in a style that carries an outline level stays a caption; code, equation
        // lines and sub-figure labels are never headings, whatever number they open with.
        const docxutils::ParaKind kind = kinds.kind(paras, i, txt);
        if (kind != docxutils::ParaKind::body) continue;
        // The level a heading's style or outline level gives, whatever made its number (Word's
        // numbering shows none in the text), read as the template check and the fixer read it: a
        // typed chapter or section number that fits the outline decides. A number typed in the
        // body style is asked apart.
        if (docxutils::heading_level(rec, &styles)) {
            // The contents, conclusion and acknowledgements titles carry a format of their own.
            if (!in_chapters(i) || docxutils::is_structural_title(txt)) continue;
            const docxutils::HeadingRead read = docxutils::read_heading(rec, txt, &styles, false);
            if (read.numbered_sentence || !read.level) continue;
            const int lvl = outline.place(*read.level, read.typed, txt);
            if (!heading_specs) heading_specs = &section(profile, "headings");
            const std::string level = std::to_string(lvl);
            const Json& spec = json::object_member(
                *heading_specs, level, [&] { throw format_profile::not_a_map("headings." + level, json::get(*heading_specs, level)); });
            if (spec.empty()) continue;
            const docxutils::RunProps shown = docxutils::effective_rpr(rec, styles, defaults);
            std::vector<std::string> mism;
            const Json size = shown_or(level_want(level), "sz", member(spec, "size"));
            const Attr sz = shown.get("sz");
            if (json::truthy(size) && present(sz) && differs(size, *sz))
                mism.push_back("字号 " + *sz + "≠模板 " + json::to_text(size));
            const Json font = shown_or(level_want(level), "zh_font", member(spec, "font"));
            const Attr ea = shown.get("eastAsia");
            if (json::truthy(font) && present(ea) &&
                !(font.is_string() && docxutils::same_font(font.get<std::string>(), *ea)))
                mism.push_back("中文字体 " + *ea + "≠模板 " + json::to_text(font));
            if (!mism.empty())
                issues.push_back({"中", "标题样式",
                                  _lvl_name(lvl) + "「" + text::left(txt, 20) + "」与模板不符：" + text::join(mism, "；"),
                                  "按模板标题样式修正字体/字号"});
            continue;
        }
        // A typed number is asked about in the chapters alone (before the reference list in a
        // document without a chapter title): the code listings of an appendix after the list
        // (「1. …关键代码：」) and the front matter's numbered lines head no chapter.
        if ((first_chap && i < *first_chap) || (ref_start && i >= *ref_start)) continue;
        const auto guess = docxutils::detect_heading(txt);
        if (!guess.level || docxutils::is_numbered_sentence(txt)) continue;
        const int lvl = outline.place(*guess.level, guess.level, txt);
        std::string msg = "疑似" + _lvl_name(lvl) + "未套标题样式：「" + text::left(txt, 24) + "」";
        if (guess.confidence < 0.9)
            msg += "（置信度 " + std::to_string(static_cast<long long>(guess.confidence * 100)) + "%）";
        issues.push_back({"高", "标题层级", msg,
                          "headings-fix 自动套 Heading" + std::to_string(lvl) + " 样式，使 Word 可一键生成目录"});
    }

    // Body size, sampled on the first three differing paragraphs of the body, after the first
    // chapter title and before the reference list, whatever style carries them: headings,
    // captions, code, table notes, labels in drawings and structural titles are no body text.
    const Json& body_spec = json::object_member(profile, "body", [&] { throw format_profile::not_a_map("body", json::get(profile, "body")); });
    const Json body_size = body_spec.empty() ? Json() : shown_or(level_want("body"), "sz", member(body_spec, "size"));
    if (first_chap && (json::truthy(body_size) || json::truthy(member(body_spec, "font")))) {
        int sampled = 0;
        for (std::size_t i = *first_chap + 1; in_chapters(i) && i < paras.size(); ++i) {
            const auto& rec = paras[i];
            if (rec.in_toc || rec.in_table) continue;
            const std::string txt = text::strip(rec.text);
            if (txt.empty()) continue;
            if (docxutils::is_no_body_text(paras, i, txt, kinds)) continue;
            if (docxutils::heading_level(rec, &styles) ||
                (docxutils::detect_heading(txt).level && !docxutils::is_numbered_sentence(txt)) ||
                docxutils::is_structural_title(txt))
                continue;
            const Attr sz = docxutils::effective_rpr(rec, styles, defaults).get("sz");
            if (!present(sz)) continue;
            if (json::truthy(body_size) && differs(body_size, *sz)) {
                issues.push_back({"中", "正文",
                                  "正文段落「" + text::left(txt, 20) + "」与模板不符：字号 " + *sz + "≠模板 " +
                                      json::to_text(body_size),
                                  "按模板正文样式批量修正"});
                ++sampled;
            }
            if (sampled >= 3) break;
        }
    }

    // Page margins in twips, compared as numbers within what the page shows apart; a value that
    // cannot be read is skipped with a note instead of being reported as a difference.
    const docxutils::SectionMargins& pg = chapters.margins;
    const Json& tpl_pg = section(profile, "page");
    for (const char* edge : {"top", "bottom", "left", "right"}) {
        const Json& want = member(tpl_pg, edge);
        const auto have = pg.get(edge);
        if (!json::truthy(want) || !have || have->empty()) continue;
        std::optional<double> w;
        if (want.is_string()) w = docxutils::read_number(want.get<std::string>());
        else if (want.is_number() && !want.is_boolean()) w = want.get<double>();
        const std::string shown = want.is_string() ? want.get<std::string>() : json::to_text(want);
        if (!w || *w < 0) {
            issues.push_back({"低", "页边距", std::string("页边距 ") + edge + ": 模板值「" + shown + "」无法读取，已跳过",
                              "核对模板中的页边距设置"});
            continue;
        }
        const auto h = docxutils::read_number(*have);
        if (!h) {
            issues.push_back({"低", "页边距", std::string("页边距 ") + edge + ": 论文中的数值「" + *have + "」无法读取，已跳过",
                              "按模板页边距调整"});
            continue;
        }
        if (std::fabs(*h - *w) > docxutils::twips_from_cm(docxutils::MARGIN_TOLERANCE_CM))
            issues.push_back({"中", "页边距", std::string("页边距 ") + edge + ": 实际 " + *have + " ≠ 模板 " + shown,
                              "按模板页边距调整"});
    }

    // Tables against the three-line rule: no vertical inner line, no left or right border.
    const Json& tpl_tbl = section(profile, "tables");
    const Json& three_line = member(tpl_tbl, "threeLine");
    if (three_line.is_boolean() && three_line.get<bool>()) {
        // The forms of the front matter (承诺书, 审批表) are no tables of the thesis: they are
        // judged from the first chapter on, as the template's own tables were.
        const auto tbls = docxutils::shown_tables(*pkg.root, styles);
        std::size_t from = 0;
        if (first_chap) from = chapters.first_table.value_or(tbls.size());
        for (std::size_t i = from; i < tbls.size(); ++i) {
            bool has_v = false;
            for (const char* edge : {"insideV", "left", "right"}) {
                const auto v = tbls[i].get(edge);
                if (v && !v->empty() && *v != "none") {
                    has_v = true;
                    break;
                }
            }
            if (has_v)
                issues.push_back({"中", "表格", "表 " + std::to_string(i + 1) + " 含竖线/左右边线，非标准三线表",
                                  "按三线表规范（仅顶/底/栏目线，无竖线）重设边框"});
        }
    }

    auto refs = _check_refs(paras, &styles);
    issues.insert(issues.end(), std::make_move_iterator(refs.begin()), std::make_move_iterator(refs.end()));
    return issues;
}

}  // namespace vlm::format_check
