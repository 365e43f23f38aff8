// The Markdown block at the head of reports that tells what a template profile holds.
#include "vlm_app/core/format_profile/summary_block.hpp"

#include "vlm_app/core/format_profile/level_requirement.hpp"
#include "vlm_app/core/format_profile/template_probes.hpp"
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/core/docxutils/sizes.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace vlm::format_profile {
namespace {

const std::string kSep = " ｜ ";
const std::string kDash = "—";

// A member that is not set reads as an empty map; one that is set must be a map.
// `at` is the member's key path, for the refusal.
const Json& map_or_empty(const Json& holder, const std::string& key, const std::string& at) {
    return json::object_member(holder, key, [&] { throw not_a_map(at, json::get(holder, key)); });
}

// The first value that is set, or null.
const Json& first_set(std::initializer_list<const Json*> values) {
    static const Json none;
    for (const Json* v : values)
        if (json::truthy(*v)) return *v;
    return none;
}

std::string default_en_font() { return docxutils::DEFAULT_EN_FONT + "（默认，模板未指定）"; }

std::string en_font_fragment(const Json& spec) {
    const Json& en = json::get(spec, "en_font");
    return "英文字体 " + (json::truthy(en) ? json::to_text(en) : default_en_font());
}

std::string points_text(double pt) { return numfmt::format("%g", pt) + " 磅"; }

// A size as the window's rows show it: 「小三（15 磅）」 for a named size, 「12.5 磅」 for another;
// a text that is neither a name nor a number stays as written.
std::string size_words(const Json& v) {
    const std::string pts = json::to_text(_pt(v));
    std::optional<double> pt = text::parse_float(pts);
    if (!pt) {
        // 「小四号」 is written for 小四 as often as the bare name.
        std::optional<int> half = docxutils::size_half_points(pts);
        if (!half && pts.ends_with("号")) half = docxutils::size_half_points(pts.substr(0, pts.size() - 3));
        if (!half) return pts;
        pt = static_cast<double>(*half) / docxutils::HALF_POINTS_PER_POINT;
    }
    for (const docxutils::SizeName& s : docxutils::SIZE_MAP)
        if (s.points == *pt) return std::string(s.name) + "（" + points_text(s.points) + "）";
    return points_text(*pt);
}

std::string size_fragment(const Json& v) { return "字号 " + (json::truthy(v) ? size_words(v) : kDash); }

// A line spacing in the words of the word processor's paragraph dialog. Exact and at-least values
// are points; any other value is 240ths of a line, the word processor's default rule.
std::string line_words(const Json& rule, const Json& v) {
    using docxutils::LineSpacing;
    const std::string r = rule.is_string() ? rule.get<std::string>() : std::string();
    if (r == "single") return "单倍";
    if (!json::truthy(v)) return kDash;
    const std::optional<double> n = v.is_number() ? std::optional<double>(v.get<double>())
                                    : v.is_string() ? text::parse_float(v.get<std::string>())
                                                    : std::nullopt;
    if (!n || !std::isfinite(*n)) return json::to_text(v);
    return docxutils::line_words(
        docxutils::profile_line_spacing(r, *n).value_or(LineSpacing{LineSpacing::Rule::automatic, *n}));
}

std::string plain_or_dash(const Json& v) { return json::truthy(v) ? json::to_text(v) : kDash; }

std::string level_line(const std::string& key, const std::string& name, const Json& hs, const Json& levels) {
    const Json& h = map_or_empty(hs, key, "headingStyles." + key);
    const Json& ls = map_or_empty(levels, key, "levels." + key);
    std::vector<std::string> frags;
    const Json& sid = json::get(h, "styleId");
    frags.push_back(json::truthy(sid) ? "样式 `" + json::to_text(sid) + "`" : "样式（未提取）");
    frags.push_back("中文字体 " +
                    plain_or_dash(first_set({&json::get(ls, "zh_font"), &json::get(ls, "font"), &json::get(h, "font")})));
    frags.push_back(en_font_fragment(ls));
    frags.push_back(size_fragment(first_set({&json::get(ls, "size"), &json::get(ls, "sz"), &json::get(h, "size")})));
    if (const Json& align = json::get(ls, "align"); json::truthy(align)) frags.push_back("对齐 " + docxutils::align_words(json::to_text(align)));
    return "- " + name + " L" + key + "：" + text::join(frags, kSep);
}

std::string body_line(const Json& levels) {
    const Json& b = map_or_empty(levels, "body", "levels.body");
    std::vector<std::string> frags;
    frags.push_back("中文字体 " + plain_or_dash(first_set({&json::get(b, "zh_font"), &json::get(b, "font")})));
    frags.push_back(en_font_fragment(b));
    frags.push_back(size_fragment(first_set({&json::get(b, "size"), &json::get(b, "sz")})));
    frags.push_back("首行缩进 " +
                    plain_or_dash(first_set({&json::get(b, "indent_chars"), &json::get(b, "firstLineChars")})));
    frags.push_back("行距 " + line_words(json::get(b, "line_rule"), first_set({&json::get(b, "line_val"), &json::get(b, "line")})));
    return "- 正文：" + text::join(frags, kSep);
}

// A margin the map lacks or holds as null shows a dash, as every other missing value does.
std::string margin_text(const Json& page, const std::string& key) {
    const Json& v = json::get(page, key);
    return v.is_null() ? kDash : _cm(v);
}

std::size_t sample_count(const Json& v) {
    if (!json::truthy(v)) return 0;
    if (v.is_array() || v.is_object()) return v.size();
    if (v.is_string()) return text::length(v.get_ref<const std::string&>());
    throw wrong_type("refExample", "列表（JSON 数组）", v);
}

bool is_number_zero(const Json& v) { return v.is_number() && v.get<double>() == 0.0; }

}  // namespace

std::string profile_summary_block(const Json& profile) {
    if (!json::truthy(profile))
        return "⚠️ **未使用学校模板画像**：本次按【通用规范】处理。\n"
               "> 如需按学校模板驱动，请在第①步选择学校模板并重新提取。\n";
    if (!profile.is_object()) throw not_a_map("", profile);

    const Json& source = json::get(profile, "source");
    const std::string src = json::truthy(source) ? json::to_text(source) : "（未知）";
    const Json zero = 0;
    const Json& cc = profile.contains("comment_count") ? profile["comment_count"] : zero;
    const Json& hs = map_or_empty(profile, "headingStyles", "headingStyles");
    const Json& levels = map_or_empty(profile, "levels", "levels");
    const Json& page = map_or_empty(profile, "page", "page");
    map_or_empty(profile, "spec", "spec");  // only its shape is read: a spec that is no map fails
    const Json& refs = json::get(profile, "refExample");
    const std::size_t nrefs = sample_count(refs);

    // Requirements typed into the manual form have no template and no comments behind them.
    const bool manual = json::truthy(json::get(profile, "manual"));
    std::vector<std::string> lines;
    if (manual) {
        lines.push_back("### 格式要求摘要（手动填写）");
        lines.push_back("> 标题样式 " + std::to_string(hs.size()) + " 级 ｜ 逐级要素 " +
                        std::to_string(levels.size()) + " 组");
    } else {
        lines.push_back("### 学校模板画像摘要（来源：`" + src + "`）");
        lines.push_back("> 批注 " + json::to_text(cc) + " 条 ｜ 标题样式 " + std::to_string(hs.size()) +
                        " 级 ｜ 逐级要素 " + std::to_string(levels.size()) + " 组");
    }
    const auto unstated = [manual](std::string line) {
        return manual ? text::replace_all(line, "（默认，模板未指定）", "（默认，未填写）") : line;
    };
    static const char* const kLevelNames[] = {"一级标题", "二级标题", "三级标题"};
    for (int i = 0; i < 3; ++i) lines.push_back(unstated(level_line(std::to_string(i + 1), kLevelNames[i], hs, levels)));
    lines.push_back(unstated(body_line(levels)));
    if (json::truthy(page))
        lines.push_back("- 页边距：上 " + margin_text(page, "top") + kSep + "下 " + margin_text(page, "bottom") + kSep +
                        "左 " + margin_text(page, "left") + kSep + "右 " + margin_text(page, "right"));
    // A reference spec without a single sample line is no extracted list format.
    lines.push_back("- 参考文献格式：" + (nrefs > 0 ? "已提取（" + std::to_string(nrefs) + " 条例）" : std::string("未提取")));

    if (manual) {
        // Nothing to warn of: what the user filled in is the requirement.
    } else if (hs.empty() && levels.empty()) {
        lines.push_back("");
        lines.push_back("⚠️ **该模板未提取到格式要求**（无标准标题样式，且批注未写明要求）。");
        lines.push_back("> 本次修正/检查将退化为【通用规范】，可能无法满足学校精确要求。");
        lines.push_back("> 建议：① 确认模板是 Word 文档且内含标题样式或批注；② 换用学校官方模板文件重试。");
    } else if (is_number_zero(cc)) {
        lines.push_back("");
        lines.push_back("⚠️ 该模板**未检测到批注**：以下要素来自模板样式定义，可能与学校要求有出入。");
        lines.push_back("> 学校批注是最权威的格式要求；如学校有含批注的官方模板，请更换后重新提取。");
    }
    return text::join(lines, "\n") + "\n";
}

}  // namespace vlm::format_profile
