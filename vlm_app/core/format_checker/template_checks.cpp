// The thesis against its template profile: page margins, headings of levels 1 to 3 and body
// text, all findings through one grouper.
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/format_checker/detail.hpp"
#include "vlm_app/core/format_checker/template_checks.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>

namespace vlm::format_checker {

namespace {

using docxutils::Attr;
using docxutils::ParagraphRecord;


// The map under `key` (json::object_member); `what` names it in the error.
const Json& map_member(const Json& obj, const std::string& key, const std::string& what) {
    return json::object_member(obj, key,
                               [&] { throw Error("格式画像中的 " + what + " 不是映射，无法按模板检查。"); });
}

bool filled(const Attr& a) { return a && !a->empty(); }

// A requirement equals a paragraph's raw text only when it is that same text.
bool same_text(const Json& want, const std::string& got) { return want.is_string() && want.get<std::string>() == got; }

std::string plain(const Json& v) { return json::to_text(v); }

// A requirement used in arithmetic.
double req_number(const Json& v, const std::string& key) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number()) return v.get<double>();
    throw Error("格式画像中的 " + key + " 不是数字，无法按模板检查。");
}

// A raw attribute value of the document as a number of twips (or of its own unit): a decimal
// number, a fraction included ("1800.5", as some writers save), or for a length a measure with
// a unit.
std::optional<double> lenient_number(const std::string& s, bool length) { return docxutils::read_number(s, length); }

// A paragraph value that must be read; anything unreadable is an error.
double raw_number(const std::string& s, bool length, const std::string& what) {
    if (auto v = lenient_number(s, length)) return *v;
    throw Error("无法读取文档中的" + what + "数值「" + s + "」：应为数字" + (length ? "或带单位的长度。" : "。"));
}

// The size name shown for a spec: its own `size`, else the Chinese name of exactly its `sz`,
// else the points of `sz`.
std::string size_text(const Json& cs) {
    const Json& size = json::get(cs, "size");
    if (json::truthy(size)) return plain(size);
    const Json& sz = json::get(cs, "sz");
    std::optional<double> half;
    if (sz.is_number()) half = sz.get<double>();
    else if (sz.is_string()) half = text::parse_float(sz.get<std::string>());
    if (!half) return plain(sz);
    for (const auto& s : docxutils::SIZE_MAP)
        if (static_cast<double>(s.half_points) == *half) return std::string(s.name);
    return numfmt::format("%g", *half / docxutils::HALF_POINTS_PER_POINT) + "pt";
}

// The comparisons that headings and body text share, each keyed by `prefix` ("一级标题",
// "正文") and the template's value only.
struct Comparer {
    IssueGroup& grp;
    const Json& cs;
    const docxutils::RunProps& rpr;
    const docxutils::ParaProps& ppr;
    const std::string& prefix;
    const std::string& smp;
    // The values are what the paragraph shows (style chain and document defaults resolved), so
    // a line spacing set nowhere is the word processor's single spacing, not a missing value.
    bool resolved = false;

    void font() {
        const Json& zh = json::get(cs, "zh_font");
        const Attr ea = rpr.get("eastAsia");
        if (json::truthy(zh) && filled(ea) && !same_text(zh, *ea))
            grp.add("低", prefix + "中文字体应为 " + plain(zh) + "（模板）", smp);
    }
    void size() {
        const Json& sz = json::get(cs, "sz");
        const Attr got = rpr.get("sz");
        if (json::truthy(sz) && filled(got) && plain(sz) != *got)
            grp.add("低", prefix + "字号应为 " + size_text(cs) + "（sz=" + plain(sz) + "，模板）", smp);
    }
    void align() {
        const Json& want = json::get(cs, "align");
        const Attr jc = ppr.get("jc");
        if (json::truthy(want) && filled(jc) && !same_text(want, *jc))
            grp.add("低", prefix + "对齐方式应为 " + plain(want) + "（模板）", smp);
    }
    void spacing(const char* key, const char* attr, const char* label) {
        const Json& pt = json::get(cs, key);
        const Attr got = ppr.get(attr);
        if (pt.is_null() || !got) return;
        const double diff = raw_number(*got, true, "段落间距") - req_number(pt, key) * docxutils::TWIPS_PER_POINT;
        if (std::fabs(diff) > 20) grp.add("低", prefix + label + plain(pt) + " 磅（模板）", smp);
    }
    void line() {
        const Json& lr = json::get(cs, "line_rule");
        const Json& lv = json::get(cs, "line_val");
        if (!json::truthy(lr) || !json::truthy(lv)) return;
        const WantLine want = _want_line(cs);
        Attr got_line = ppr.get("line");
        Attr lr_attr = ppr.get("lineRule");
        if (resolved && !filled(got_line)) {
            got_line = "240";
            lr_attr = "auto";
        }
        const std::string got_rule = filled(lr_attr) ? *lr_attr : "auto";
        bool bad = !got_line;
        if (!bad) {
            const double v = raw_number(*got_line, true, "行距");
            bad = !want.line || v != static_cast<double>(*want.line) || !want.rule || got_rule != *want.rule;
        }
        if (bad) grp.add("低", prefix + "行距应为 " + plain(lr) + " " + plain(lv) + "（模板）", smp);
    }
};

// Word gives its built-in styles other ids in every language ("heading 1" is "Heading1" in one
// file and "1" or "2" in another), so a paragraph whose style bears the template style's name
// uses that style.
bool same_style_name(const Attr& style_id, const Json& want_name, const docxutils::StyleMap* styles) {
    if (!styles || !want_name.is_string()) return false;
    const docxutils::StyleRecord* rec = styles->get(*style_id);
    if (!rec || !rec->name) return false;
    const std::string want = text::lower(text::strip(want_name.get<std::string>()));
    return !want.empty() && text::lower(text::strip(*rec->name)) == want;
}

void heading_checks(IssueGroup& grp, const Json& profile, const ParagraphRecord& p, int lvl,
                    const docxutils::RunProps& rpr, const docxutils::ParaProps& ppr, const std::string& smp,
                    const docxutils::StyleMap* styles_map) {
    const bool resolved = styles_map != nullptr;
    static const char* const kLabels[] = {"一级标题", "二级标题", "三级标题"};
    const std::string level = std::to_string(lvl);
    const std::string lab = kLabels[lvl - 1];

    const Json& styles = map_member(profile, "headingStyles", "headingStyles");
    const Json& hs = map_member(styles, level, "headingStyles." + level);
    const Json& exp_sid = json::get(hs, "styleId");
    const Json& name = json::get(hs, "name");
    const Json& exp_name = json::truthy(name) ? name : exp_sid;
    if (json::truthy(exp_sid) && filled(p.style) && !same_text(exp_sid, *p.style) &&
        !same_style_name(p.style, name, styles_map))
        grp.add("中", lab + "未使用学校指定样式（应为 " + plain(exp_name) + " / " + plain(exp_sid) + "）", smp);

    const Json& cs = _eff_level_spec(profile, level, "h" + level);
    if (cs.empty()) return;
    Comparer c{grp, cs, rpr, ppr, lab, smp, resolved};
    c.font();
    c.size();
    c.align();
    c.spacing("before_pt", "before", "段前应为 ");
    c.spacing("after_pt", "after", "段后应为 ");
    c.line();
}

void body_checks(IssueGroup& grp, const Json& profile, const docxutils::RunProps& rpr,
                 const docxutils::ParaProps& ppr, const std::string& smp, bool resolved) {
    static const std::string prefix = "正文";
    const Json& cs = _eff_level_spec(profile, "body", "body");
    Comparer c{grp, cs, rpr, ppr, prefix, smp, resolved};
    c.font();
    c.size();

    const Json& ic = json::get(cs, "indent_chars");
    if (json::truthy(ic)) {
        const double want_chars = req_number(ic, "indent_chars") * 100;
        const Attr flc = ppr.get("firstLineChars");
        if (!flc) {
            if (!filled(ppr.get("firstLine")))
                grp.add("中", "正文未设置首行缩进（模板要求首行缩进 " + plain(ic) + " 字符）", smp);
        } else if (std::fabs(raw_number(*flc, false, "首行缩进字符") - want_chars) > 20) {
            grp.add("中", "正文首行缩进应为 " + plain(ic) + " 字符", smp);
        }
    }

    c.align();
    c.spacing("before_pt", "before", "段前应为 ");
    c.spacing("after_pt", "after", "段后应为 ");
    c.line();
}

// How a requirement value reads in a message: a text as it stands, anything else as JSON text.
std::string shown(const Json& v) { return v.is_string() ? v.get<std::string>() : plain(v); }

// One margin requirement: the twips it asks for and how it is shown, or none when its value
// cannot be read (a margin is a finite length of at least 0: "NaN", "inf", "-12.5", "0x10" are
// none).
struct MarginWant {
    long long twips;
    std::string shown_cm;
};

std::optional<MarginWant> comment_margin(const Json& v) {
    const auto tw = _cm_to_twips(v);
    if (!tw || *tw < 0) return std::nullopt;
    return MarginWant{*tw, plain(v)};
}

std::optional<MarginWant> template_margin(const Json& v) {
    std::optional<double> tw;
    if (v.is_number() && !v.is_boolean()) tw = v.get<double>();
    else if (v.is_string()) tw = lenient_number(v.get<std::string>(), false);
    if (!tw || !std::isfinite(*tw) || *tw < 0 || *tw >= 9.2e18) return std::nullopt;
    return MarginWant{static_cast<long long>(std::nearbyint(*tw)),
                      numfmt::repr(numfmt::round_half_even(docxutils::cm_from_twips(*tw), 2))};
}

// The margins a comment states (`spec` `page`, centimetres) are the requirement; without any,
// the template's own section margins (`page`, twips) are, so that a template without comments
// is still compared edge by edge, as the report promises.
void margin_checks(IssueGroup& grp, const Json& profile, const Json& comment_page, const DocumentStats& stats) {
    bool from_comment = false;
    for (const auto& e : docxutils::PAGE_EDGES)
        from_comment = from_comment || comment_page.contains(std::string(e.cm_key));
    const Json& tpl_page = from_comment ? json::empty_object() : map_member(profile, "page", "page");
    const std::string source = from_comment ? "批注要求" : "模板要求";
    const long long tol = _cm_to_twips(Json(0.12)).value_or(68);
    for (const auto& e : docxutils::PAGE_EDGES) {
        const std::string req_key(from_comment ? e.cm_key : e.attr);
        const Json& page = from_comment ? comment_page : tpl_page;
        if (!page.contains(req_key)) continue;
        const Json& req = page.at(req_key);
        if (req.is_null()) continue;  // named without a value: states nothing
        const std::string edge = "页边距" + std::string(e.label) + "边";
        const auto want = from_comment ? comment_margin(req) : template_margin(req);
        if (!want) {
            grp.add("低", edge + "的" + source + "「" + shown(req) + "」无法读取，已跳过该边的比较。");
            continue;
        }
        const auto got = stats.margins.get(e.attr);
        if (!got) continue;
        const auto g = lenient_number(*got, true);
        if (!g) {
            grp.add("低", edge + "在论文中的数值「" + *got + "」无法读取，已跳过该边的比较。");
            continue;
        }
        if (std::fabs(*g - static_cast<double>(want->twips)) > static_cast<double>(tol)) {
            const double cur = numfmt::round_half_even(docxutils::cm_from_twips(*g), 2);
            grp.add("中", edge + "应为 " + want->shown_cm + "cm（" + source + "），当前约 " + numfmt::repr(cur) +
                               "cm，不符。");
        }
    }
}

bool is_caption_style(const ParagraphRecord& p, const DocStyles* doc) {
    if (!doc || !p.style) return false;
    const docxutils::StyleRecord* rec = doc->styles.get(*p.style);
    if (!rec || !rec->name) return false;
    const std::string name = text::lower(text::strip(*rec->name));
    return name == "caption" || name == "题注";
}

}  // namespace

bool _is_caption(const ParagraphRecord& p, std::string_view t, const DocStyles* doc) {
    if (is_caption_style(p, doc)) return true;
    // "图2.1 爬虫的工作流程", "表 3-1", "续表1.2", "Figure 4": a label, a number, and a short title
    // (a sentence that opens with a figure number reads on and ends with its full stop).
    static const re::Regex label(
        R"(^(?:续?表|图|Fig\.|Figure|Table)\s*[0-9０-９]+(?:\s*[.．\-－—–]\s*[0-9０-９]+)*(?![0-9０-９]))");
    return label.match(t).has_value() && !text::ends_with(t, "。") && text::length(t) <= 60;
}

Issues template_driven_checks(const std::vector<ParagraphRecord>& paras, const DocumentStats& stats,
                              const Json& profile, const DocStyles* doc) {
    if (!profile.is_object()) throw Error("格式画像不是映射，无法按模板检查。");
    IssueGroup grp;

    const Json& spec = map_member(profile, "spec", "spec");
    const Json& page = map_member(spec, "page", "spec.page");
    margin_checks(grp, profile, page, stats);

    const auto ref_start = find_ref_start(paras);
    std::optional<std::size_t> first_chap;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        // A numbered line in a cover form's table ("1.对Mysql数据库的熟练应用") or a numbered
        // sentence opens no chapter: the body would then start on the cover pages.
        if (paras[i].in_toc || paras[i].in_table) continue;
        const std::string t = text::strip(paras[i].text);
        if (t.empty() || docxutils::is_toc_residue(t)) continue;
        if (docxutils::_looks_like_body_despite_heading_style(t)) continue;
        if (docxutils::detect_heading(t).level == 1) {
            first_chap = i;
            break;
        }
    }
    const auto demoted = _demoted_chapter_indices(paras);

    for (std::size_t idx = 0; idx < paras.size(); ++idx) {
        const ParagraphRecord& p = paras[idx];
        const std::string t = text::strip(p.text);
        if (t.empty()) continue;
        if (p.in_toc || docxutils::is_toc_residue(t)) continue;
        const std::optional<int> lvl = docxutils::detect_heading(t).level;
        if (demoted.count(idx)) continue;
        const bool before_ref = !ref_start || idx < *ref_start;
        const bool in_ref = !before_ref;
        const bool in_body = first_chap && idx > *first_chap && before_ref;
        if (p.in_table) continue;
        if (lvl && docxutils::_looks_like_body_despite_heading_style(t)) continue;
        const bool in_body_heading = first_chap && idx >= *first_chap && before_ref;
        if (!in_body_heading) continue;
        const std::string smp = _abbrev(t);
        // The values the paragraph shows; without the style definitions, only its own.
        const docxutils::RunProps rpr = doc ? docxutils::effective_rpr(p, doc->styles, doc->defaults) : p.rpr;
        const docxutils::ParaProps ppr = doc ? docxutils::effective_ppr(p, doc->styles, doc->defaults) : p.pPr;
        if (lvl && *lvl >= 1 && *lvl <= 3) {
            heading_checks(grp, profile, p, *lvl, rpr, ppr, smp, doc ? &doc->styles : nullptr);
        } else if (in_body && !in_ref && !p.in_table && !lvl && !docxutils::is_structural_title(t) &&
                   !_is_caption(p, t, doc) && !(doc && docxutils::is_builtin_heading_style(p.style, &doc->styles))) {
            // (A heading numbered by the word processor shows no number in its text; its heading
            // style still says it is no body text.)
            body_checks(grp, profile, rpr, ppr, smp, doc != nullptr);
        }
    }
    return grp.issues();
}

}  // namespace vlm::format_checker
