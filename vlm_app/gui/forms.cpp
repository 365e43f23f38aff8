/*
 * Lays out the manual format form, turns its values into a profile and words a profile as summary
 * lines. _build_manual_form sets the keys, and SpecBuilder composes them again from prefix and
 * kind, so a key renamed on one side is silently not read on the other. _manual_refusal walks the
 * same rows with the same _m_ converters as _build_manual_profile, which leaves out values it
 * cannot read; the refusal must therefore be asked first if the user is to hear of them.
 * _profile_summary goes the other way, from a profile to text.
 */
#include "vlm_app/gui/forms.hpp"
#include "vlm_app/gui/confirm_dialog.hpp"

#include "vlm_app/gui/theme.hpp"
#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>

namespace vlm::gui {

// Returns a copy, so changing the result does not touch `obj`. A missing key, a step through
// something that is no object and a stored null all come back as null; an empty path gives the
// whole value.
Json _deep_get(const Json& obj, const KeyPath& path) {
    const Json* cur = &obj;
    for (const auto& k : path) {
        if (!cur->is_object()) return nullptr;
        auto it = cur->find(k);
        if (it == cur->end()) return nullptr;
        cur = &*it;
    }
    return *cur;
}

// Missing levels are created on the way down. The path must hold at least one key, because the
// last one is taken without a check.
void _deep_set(Json& map, const KeyPath& path, Json value) {
    Json* cur = &map;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        Json& next = (*cur)[path[i]];
        // Something other than an object in the middle of the path is replaced: setting a.b in
        // {"a": 5} gives {"a": {"b": value}}, and the 5 is lost.
        if (!next.is_object()) next = Json::object();
        cur = &next;
    }
    (*cur)[path.back()] = std::move(value);
}

KeyPath split_path(std::string_view dotted) {
    KeyPath out;
    for (auto& p : text::split(dotted, ".")) out.push_back(std::move(p));
    return out;
}

// Tries the strictest reading first: a plain number, taken as points, then an exact size name,
// then a name somewhere in the text. A number is returned as it is, with no check of its range.
std::optional<double> _cn_size_to_pt(const std::optional<std::string>& raw) {
    const std::string t = text::strip(raw.value_or(""));
    if (t.empty()) return std::nullopt;
    if (auto n = text::parse_float(t)) return *n;
    for (const auto& [name, pt] : _CN_SIZE_PT)
        if (t == name) return pt;
    // The "小" names in the engines' search order; "小七" and "小八" have no size.
    for (std::string_view name : docxutils::_size_order) {
        // The 小 names are searched before the others because 小四号 also contains the plain 四;
        // searched in the other order, it could be read as the larger size.
        if (!name.starts_with("小") || !text::contains(t, name)) continue;
        for (const auto& [n, pt] : _CN_SIZE_PT)
            if (n == name) return pt;
        // A 小 name without a size ends the search here, so that the loop below cannot take the
        // plain name inside it.
        return std::nullopt;
    }
    for (const auto& [name, pt] : _CN_SIZE_PT)
        if (text::contains(t, name)) return pt;
    return std::nullopt;
}

// Only the last dot of the last component counts: "/d/x.tar.gz" gives "/d/x.tar", while "/a.b/c"
// and "/d/.profile" stay whole.
std::string _base_no_ext(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || dot < start) return path;
    // A dot with only dots before it in the component begins no extension.
    if (path.find_first_not_of('.', start) >= dot) return path;
    return path.substr(0, dot);
}

// A row without a key is a section title, and the rows after it belong to that section until the
// next title. The third text of a field is its kind, by which _manual_refusal decides how the
// value is checked, so a new field needs a kind known there.
std::vector<FormRow> _build_manual_form() {
    std::vector<FormRow> rows;
    auto sec = [&](std::string title) { rows.push_back({std::move(title), std::nullopt, std::nullopt, std::nullopt}); };
    auto field = [&](std::string label, std::string key, std::string kind, std::string hint) {
        rows.push_back({std::move(label), std::move(key), std::move(kind), std::move(hint)});
    };
    sec("全局默认（留空=通用规范）");
    field("英文字体（默认 Times New Roman）", "global_en_font", "en_font",
          "所有类目的英文/拉丁字体默认取值；某类目单独填了则覆盖此项");
    const std::pair<const char*, const char*> levels[] = {{"1", "① 一级标题"}, {"2", "② 二级标题"}, {"3", "③ 三级标题"}};
    for (const auto& [lv, title] : levels) {
        sec(title);
        // Heading keys start with the level number, as in "1_size"; _build_manual_profile loops
        // over the same three prefixes.
        const std::string p = std::string(lv) + "_";
        field("中文字体", p + "zh_font", "zh_font", "中文如 黑体");
        field("英文字体", p + "en_font", "en_font", "英文如 Times New Roman");
        field("字号", p + "size", "size", "如 小二");
        field("对齐方式", p + "align", "align", "");
        field("加粗", p + "bold", "bold", "是否加粗");
        field("段前间距", p + "before", "before", "单位：磅");
        field("段后间距", p + "after", "after", "单位：磅");
        field("行距类型", p + "line_type", "line_type", "");
        field("行距值", p + "line_val", "line_val", "固定/最小值时填磅");
    }
    sec("正文");
    field("中文字体", "body_zh_font", "zh_font", "中文如 宋体");
    field("英文字体", "body_en_font", "en_font", "英文如 Times New Roman");
    field("字号", "body_size", "size", "如 小四");
    field("对齐方式", "body_align", "align", "");
    field("行距类型", "body_line_type", "line_type", "");
    field("行距值", "body_line_val", "line_val", "固定/最小值时填磅");
    field("首行缩进", "body_indent", "indent", "单位：字符");
    sec("摘要·标题");
    field("中文字体", "abs_t_zh_font", "zh_font", "中文如 黑体");
    field("英文字体", "abs_t_en_font", "en_font", "英文如 Times New Roman");
    field("字号", "abs_t_size", "size", "如 小二");
    sec("摘要·正文");
    field("中文字体", "abs_zh_font", "zh_font", "中文如 宋体");
    field("英文字体", "abs_en_font", "en_font", "英文如 Times New Roman");
    field("字号", "abs_size", "size", "如 小四");
    field("行距类型", "abs_line_type", "line_type", "");
    field("行距值", "abs_line_val", "line_val", "固定/最小值时填磅");
    sec("参考文献（引用格式默认 GB/T 7714 顺序编码制）");
    // While this is ticked, the fields of both reference sections below are neither checked nor
    // written to the profile.
    field("引用默认格式（GB/T 7714）", "ref_use_default", "ref_default", "勾选则下方参考文献项无需填写");
    sec("参考文献·标题");
    field("中文字体", "ref_t_zh_font", "zh_font", "中文如 黑体");
    field("英文字体", "ref_t_en_font", "en_font", "英文如 Times New Roman");
    field("字号", "ref_t_size", "size", "如 小四");
    sec("参考文献·条目");
    field("中文字体", "ref_i_zh_font", "zh_font", "中文如 宋体");
    field("英文字体", "ref_i_en_font", "en_font", "英文如 Times New Roman");
    field("字号", "ref_i_size", "size", "如 小四");
    field("行距类型", "ref_i_line_type", "line_type", "");
    field("行距值", "ref_i_line_val", "line_val", "固定/最小值时填磅");
    // The digit at the end of the key is the number of digits in the entry's number, and the
    // builder stores it as the tier's "digits".
    field("1-9 条·悬挂缩进", "ref_i_hanging_1", "num", "单位：字符");
    field("10-99 条·悬挂缩进", "ref_i_hanging_2", "num", "单位：字符");
    field("100-999 条·悬挂缩进", "ref_i_hanging_3", "num", "单位：字符");
    sec("页面边距（留空用通用规范 2.5 厘米）");
    // The part after "page_" becomes the name of the margin in the profile: page_top is stored as
    // top_cm.
    field("上", "page_top", "num", "厘米");
    field("下", "page_bottom", "num", "厘米");
    field("左", "page_left", "num", "厘米");
    field("右", "page_right", "num", "厘米");
    return rows;
}

// The rows are built at the first call and shared afterwards, so callers may keep references to
// them.
const std::vector<FormRow>& _MANUAL_FORM() {
    static const std::vector<FormRow> rows = _build_manual_form();
    return rows;
}

// ---- Converters ----

namespace {

// A form value that is there: not missing, not an empty text, not false.
bool given(const Json& v) {
    if (v.is_null()) return false;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    if (v.is_boolean()) return v.get<bool>();
    // A number counts as given even when it is 0, so a zero typed on purpose is not mistaken for
    // an empty field.
    return true;
}

const Json& value_of(const Json& values, const std::string& key) { return json::get(values, key); }

// A number, or a text holding a decimal number; none otherwise.
std::optional<double> read_number(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return text::parse_float(v.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace

// Infinite values and NaN are refused here because a plain range comparison or a cast further on
// could not deal with them.
std::optional<double> _m_num(const Json& v) {
    if (!given(v) || v.is_boolean()) return std::nullopt;
    auto n = read_number(v);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

// Gives the size in half-points and the text to show beside it: "13" gives 26 and "13", "10.5"
// gives 21. What is finer than half a point is cut off, so 12.3 gives 24. A size name must match
// exactly here, unlike in _cn_size_to_pt.
std::pair<std::optional<long long>, std::optional<std::string>> _m_sz(const Json& v) {
    if (!given(v) || v.is_boolean()) return {std::nullopt, std::nullopt};
    const std::string display = v.is_string() ? v.get<std::string>() : json::to_text(v);
    std::optional<double> pt;
    for (const auto& [name, p] : _CN_SIZE_PT)
        if (display == name) pt = p;
    if (!pt) pt = _m_num(v);
    // The bound lies just under the largest long long, so the cast in the next statement cannot
    // overflow.
    if (!pt || std::fabs(*pt * 2) >= 9.0e18) return {std::nullopt, std::nullopt};
    return {static_cast<long long>(std::trunc(*pt * 2)), display};
}

// The unit of the result depends on the rule: single and auto carry 240ths of a line, so one and a
// half lines is 360 and double is 480, while exact and atLeast carry points as typed.
std::pair<std::optional<std::string>, Json> _m_line(const Json& type, const Json& value) {
    if (!given(type) || !type.is_string()) return {std::nullopt, nullptr};
    const std::string& t = type.get_ref<const std::string&>();
    if (text::starts_with(t, "单倍")) return {"single", docxutils::LINE_240THS};
    if (text::starts_with(t, "1.5")) return {"auto", docxutils::LINE_240THS * 3 / 2};
    if (text::starts_with(t, "2倍")) return {"auto", docxutils::LINE_240THS * 2};
    const bool exact = text::starts_with(t, "固定"), at_least = text::starts_with(t, "最小");
    if (!exact && !at_least) return {std::nullopt, nullptr};
    auto n = _m_num(value);
    // A fixed or minimum spacing without a number gives no rule at all, so a profile does not get
    // a rule without its value.
    if (!n) return {std::nullopt, nullptr};
    return {exact ? "exact" : "atLeast", *n};
}

// Only the exact label of ALIGN_CODE is taken; an empty or other text gives none, and the
// alignment stays out of the profile.
std::optional<std::string> _m_align(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    for (const auto& [disp, code] : ALIGN_CODE)
        if (v.get_ref<const std::string&>() == disp) return std::string(code);
    return std::nullopt;
}

// ---- Manual profile builder ----

namespace {

// Collects the settings of one category, whose form keys all begin with `prefix`. It keeps
// references to the form values and the fallback font, so both must outlive it. Each method adds
// only what was filled in, and a spec that stays empty means that the category was left alone.
struct SpecBuilder {
    const Json& values;
    const Json& fallback_en;  // the global English font, or null
    std::string prefix;
    Json spec = Json::object();

    const Json& v(const char* kind) const { return value_of(values, prefix + kind); }
    void fonts_and_size() {
        if (given(v("zh_font"))) spec["zh_font"] = v("zh_font");
        // The category's own English font wins over the global one. Once a global font is filled
        // in, each category built this way has at least that entry, and so is written to the
        // profile even if its own fields are empty.
        const Json& en = given(v("en_font")) ? v("en_font") : fallback_en;
        if (given(en)) spec["en_font"] = en;
        auto [sz, size] = _m_sz(v("size"));
        // A size that comes to zero half-points counts as none: 0.4 points doubles to 0.8, is cut
        // to 0 and is left out.
        if (sz && *sz != 0) {
            spec["sz"] = *sz;
            spec["size"] = *size;
        }
    }
    void align() {
        if (auto a = _m_align(v("align"))) spec["align"] = *a;
    }
    void line() {
        auto [rule, val] = _m_line(v("line_type"), v("line_val"));
        if (rule) {
            spec["line_rule"] = *rule;
            spec["line_val"] = val;
        }
    }
};

}  // namespace

Json _build_manual_profile(const Json& values) {
    Json levels = Json::object();
    const Json& fallback_en = value_of(values, "global_en_font");
    // An empty spec is dropped, so a category without an entry reads as not specified and not as
    // specified with nothing in it.
    auto keep = [&](const char* key, Json spec) {
        if (!spec.empty()) levels[key] = std::move(spec);
    };
    for (const char* lv : {"1", "2", "3"}) {
        SpecBuilder b{values, fallback_en, std::string(lv) + "_"};
        b.fonts_and_size();
        b.align();
        // Only a ticked box is stored. An unticked one leaves the key out and does not state that
        // the heading must not be bold.
        if (b.v("bold").is_boolean() && b.v("bold").get<bool>()) b.spec["bold"] = true;
        if (auto n = _m_num(b.v("before"))) b.spec["before_pt"] = *n;
        if (auto n = _m_num(b.v("after"))) b.spec["after_pt"] = *n;
        b.line();
        keep(lv, std::move(b.spec));
    }
    {
        SpecBuilder b{values, fallback_en, "body_"};
        b.fonts_and_size();
        b.align();
        b.line();
        if (auto n = _m_num(b.v("indent"))) {
            b.spec["indent_chars"] = *n;
            // The type goes with the number of characters, which alone would not tell a first-line
            // indent from a hanging one.
            b.spec["indent_type"] = "first";
        }
        keep("body", std::move(b.spec));
    }
    {
        SpecBuilder b{values, fallback_en, "abs_t_"};
        b.fonts_and_size();
        keep("abstract_title", std::move(b.spec));
    }
    {
        SpecBuilder b{values, fallback_en, "abs_"};
        b.fonts_and_size();
        b.line();
        keep("abstract", std::move(b.spec));
    }
    const Json& use_default = value_of(values, "ref_use_default");
    if (use_default.is_boolean() && use_default.get<bool>()) {
        // The default replaces both reference categories: no reference_heading is written, and the
        // global English font is not added here.
        levels["reference"] = Json{{"style", "gb7714"}, {"format", "sequential"}};
    } else {
        SpecBuilder t{values, fallback_en, "ref_t_"};
        t.fonts_and_size();
        keep("reference_heading", std::move(t.spec));
        SpecBuilder e{values, fallback_en, "ref_i_"};
        e.fonts_and_size();
        e.line();
        // Tiers are listed by rising digit count and empty fields are skipped: with only the 10-99
        // field filled with 2, the list holds just digits 2 with chars 2.
        Json tiers = Json::array();
        for (int d = 1; d <= 3; ++d)
            if (auto n = _m_num(value_of(values, "ref_i_hanging_" + std::to_string(d))))
                tiers.push_back(Json{{"digits", d}, {"chars", *n}});
        if (!tiers.empty()) {
            e.spec["hanging_tiers"] = std::move(tiers);
            e.spec["indent_type"] = "hanging";
        }
        // The style and format are added only when something else was filled in; on their own they
        // would make an untouched section look specified.
        if (!e.spec.empty()) {
            e.spec["style"] = "gb7714";
            e.spec["format"] = "sequential";
            levels["reference"] = std::move(e.spec);
        }
    }
    Json heading_styles = Json::object();
    for (int i = 1; i <= 3; ++i)
        heading_styles[std::to_string(i)] = Json{{"styleId", "Heading" + std::to_string(i)}, {"name", "标题 " + std::to_string(i)}};
    Json page = Json::object();
    const std::pair<const char*, const char*> sides[] = {
        {"page_top", "top_cm"}, {"page_bottom", "bottom_cm"}, {"page_left", "left_cm"}, {"page_right", "right_cm"}};
    for (const auto& [form_key, spec_key] : sides)
        if (auto n = _m_num(value_of(values, form_key))) page[spec_key] = *n;

    Json profile = Json::object();
    profile["source"] = "手动填写格式";
    profile["manual"] = true;
    profile["comment_count"] = 0;
    profile["headingStyles"] = std::move(heading_styles);
    profile["levels"] = std::move(levels);
    // Without any margin there is no "spec" at all, and the reader finds no page entry to apply.
    if (!page.empty()) profile["spec"] = Json{{"page", std::move(page)}};
    // These checks come last because they look at the finished profile. Their results are not used
    // here, so a refusal can reach the caller only as an exception.
    format_profile::check_profile_bounds(profile);
    format_profile::check_profile_shape(profile);
    return profile;
}

// None means that the value may be written; otherwise the result is the range to quote in the
// message. `holder` is the level the value goes into, needed because the range of a line value
// depends on the line rule beside it. Values that are no numbers pass.
std::optional<format_profile::NumberRange> _out_of_range(const KeyPath& path, const Json& value, const Json& holder) {
    if (path.empty() || !value.is_number()) return std::nullopt;
    const std::string& key = path.back();
    if (path.size() == 3 && path[0] == "spec" && path[1] == "page" && text::ends_with(key, "_cm")) {
        const double cm = value.get<double>();
        // Both ends belong to the range, so a margin of 0 is accepted.
        if (cm >= 0 && cm <= format_profile::MAX_PAGE_CM) return std::nullopt;
        return format_profile::NumberRange{format_profile::MAX_PAGE_CM, "厘米"};
    }
    if (!format_profile::level_value_problem(key, value, holder, text::join(path, "."))) return std::nullopt;
    return format_profile::level_number_range(key, holder);
}

std::string _range_words(double max, std::string_view unit) {
    return "超出可用范围（应在 0 到 " + numfmt::format("%g", max) + " " + std::string(unit) + "之间）。";
}

namespace {

// The range of a size in half-points, in the points the forms take it in.
format_profile::NumberRange in_points(format_profile::NumberRange r) {
    // The limit is halved along with the change of unit, so that a maximum of 200 half-points, for
    // instance, is quoted as 100 points.
    if (r.unit == "半磅") return {r.max / 2, "磅"};
    return r;
}

}  // namespace

// Returns the message for the first refused field in form order, or "" when there is none. Empty
// fields pass, since leaving one blank is a valid choice.
std::string _manual_refusal(const Json& values) {
    const Json& use_default = value_of(values, "ref_use_default");
    const bool ref_default = use_default.is_boolean() && use_default.get<bool>();
    std::string section;
    for (const FormRow& row : _MANUAL_FORM()) {
        if (!row.key) {
            // The title is cut at its bracketed note, so 页面边距（留空用通用规范 2.5 厘米） is quoted as 页面边距.
            section = row.label.substr(0, row.label.find("（"));
            continue;
        }
        const std::string& key = *row.key;
        const std::string kind = row.kind.value_or("");
        if (ref_default && (text::starts_with(key, "ref_t_") || text::starts_with(key, "ref_i_"))) continue;
        const Json& v = value_of(values, key);
        if (!given(v) || v.is_boolean()) continue;
        const std::string typed = v.is_string() ? v.get<std::string>() : json::to_text(v);
        const std::string name = "「" + section + "」中「" + row.label + "」填写的“" + typed + "”";
        // Made anew for each row, so that a line rule noted for one field cannot affect the range
        // of the next.
        Json holder = Json::object();  // the level the value goes into, as far as its range asks
        if (kind == "size") {
            const auto [sz, shown] = _m_sz(v);
            if (!sz) {
                // A number too large for a size in half-points reads, and is refused by its range.
                if (_m_num(v))
                    return name + _range_words(in_points(*format_profile::level_number_range("sz", holder)).max, "磅");
                return name + "不是字号。请从下拉列表中选择。";
            }
            if (*sz == 0) continue;  // written as no size
            if (auto r = _out_of_range({"sz"}, *sz, holder)) return name + _range_words(in_points(*r).max, "磅");
            continue;
        }
        // Where the builder writes the number.
        KeyPath path;
        // The path mirrors the builder's, because _out_of_range picks the limit by it: page_top is
        // checked as spec, page, top_cm. Kinds without a number of their own, such as fonts and
        // alignment, are passed over.
        if (kind == "before") path = {"before_pt"};
        else if (kind == "after") path = {"after_pt"};
        else if (kind == "indent") path = {"indent_chars"};
        else if (kind == "line_val") path = {"line_val"};
        else if (kind == "num" && text::starts_with(key, "ref_i_hanging_")) path = {"chars"};
        else if (kind == "num" && text::starts_with(key, "page_")) path = {"spec", "page", key.substr(std::string_view("page_").size()) + "_cm"};
        else continue;
        const std::optional<double> n = _m_num(v);
        // This comes before the line type is looked at, so a spacing value that is no number is
        // refused under every line type.
        if (!n) return name + "不是数字。请只填写数字（如 2.5）。";
        if (kind == "line_val") {
            // Only a spacing in points takes the value; 单倍 and the multiples leave it unused.
            const std::string prefix = key.substr(0, key.size() - std::string_view("line_val").size());
            // Cutting "line_val" off the key leaves the category's prefix: body_line_val gives
            // body_, and with it body_line_type.
            const auto [rule, val] = _m_line(value_of(values, prefix + "line_type"), v);
            if (!rule || *rule == "single" || *rule == "auto") continue;
            // The rule must be in place before the range is asked for, because the limit of
            // line_val is chosen by it.
            holder["line_rule"] = *rule;
        }
        if (auto r = _out_of_range(path, *n, holder)) return name + _range_words(r->max, r->unit);
    }
    return "";
}

// ---- Requirement summary ----

namespace {

const Json& member(const Json& m, const std::string& key) { return json::get(m, key); }
bool is_given(const Json& v) { return json::truthy(v); }
bool is_present(const Json& m, const std::string& key) { return !member(m, key).is_null(); }
// Returns a reference to the candidate itself and not a copy; _profile_summary compares addresses
// to learn which source was chosen, so this must not return by value.
const Json& first_given(std::initializer_list<const Json*> candidates) {
    static const Json none;
    for (const Json* c : candidates)
        if (is_given(*c)) return *c;
    return none;
}
std::string value_text(const Json& v) { return json::to_text(v); }

std::string font_part(const char* label, const Json& m) {
    const Json& f = is_given(member(m, "zh_font")) ? member(m, "zh_font") : member(m, "font");
    return is_given(f) ? std::string(label) + " " + value_text(f) : std::string();
}
std::string en_part(const Json& m) {
    return "英文 " + (is_given(member(m, "en_font")) ? value_text(member(m, "en_font")) : std::string("Times New Roman(默认)"));
}
// Half-points, as a number or a text, shown in points; none when unreadable.
std::optional<std::string> points_of(const Json& half_points) {
    auto n = read_number(half_points);
    // The limit keeps the cast within a long long, and the finite check keeps NaN away from it.
    if (!n || !std::isfinite(*n) || std::fabs(*n) >= 9.0e18) return std::nullopt;
    return _half_points_text(static_cast<long long>(std::trunc(*n)));
}
// The template's own style summaries hold Word's raw values: sizes in half-points, first-line
// indents in hundredths of a character. A supervisor reads the summary in points and characters.
// Points are named as supervisors name them: 「小四」, else 「13 磅」.
std::string size_part(const Json& m, bool raw_style) {
    // "size" goes before "sz". In a raw style it holds half-points, so 24 is shown as 12 points,
    // that is 小四; elsewhere it is already the display size and is only given its name.
    if (is_given(member(m, "size"))) {
        if (raw_style)
            if (auto pt = points_of(member(m, "size"))) return "字号 " + _size_name(*pt);
        return "字号 " + _size_name(value_text(member(m, "size")));
    }
    if (!is_given(member(m, "sz"))) return {};
    auto pt = points_of(member(m, "sz"));
    return pt ? "字号 " + _size_name(*pt) : std::string();
}
std::string join_parts(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        // Empty parts are skipped, so a detail that the profile does not state leaves no stray
        // comma.
        if (p.empty()) continue;
        if (!out.empty()) out += "，";
        out += p;
    }
    return out;
}
std::string two_places(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

// Integer division drops both the half and, for -1, the sign, so both are put back: 21 gives
// "10.5", -3 gives "-1.5" and -1 gives "-0.5".
std::string _half_points_text(long long half_points) {
    std::string out = std::to_string(half_points / 2);
    if (half_points % 2 != 0) out = (half_points < 0 && half_points / 2 == 0 ? "-" : "") + out + ".5";
    return out;
}

std::vector<std::string> _profile_summary(const Json& profile) {
    static const Json empty = Json::object();
    // The shared empty object stands in for a missing section, so the lookups below need no checks
    // of their own.
    const Json& spec = is_given(member(profile, "spec")) ? member(profile, "spec") : empty;
    const Json& levels = is_given(member(profile, "levels")) ? member(profile, "levels") : empty;
    std::vector<std::string> lines;

    const Json& spec_page = is_given(member(spec, "page")) ? member(spec, "page") : empty;
    const Json& own_page = is_given(member(profile, "page")) ? member(profile, "page") : empty;
    // All four sides come from one source, chosen by its top margin; sides from the comments and
    // from the template are not mixed.
    const Json& margins =
        is_given(member(spec_page, "top_cm")) || is_given(member(spec_page, "top")) ? spec_page : own_page;
    if (is_present(margins, "top_cm")) {
        auto cm = [&](const char* k) { return is_present(margins, k) ? value_text(member(margins, k)) : std::string("—"); };
        lines.push_back("· 页边距：上 " + cm("top_cm") + " 下 " + cm("bottom_cm") + " 左 " + cm("left_cm") + " 右 " +
                        cm("right_cm") + "（厘米）");
    } else if (is_present(margins, "top")) {
        std::vector<std::string> cms;
        for (const char* k : {"top", "bottom", "left", "right"}) {
            auto n = read_number(member(margins, k));
            // One unreadable side ends the loop with fewer than four texts, and the line then says
            // only that margins were extracted.
            if (!n || !std::isfinite(*n)) break;
            // These margins are in twips: 1440 twips are an inch and are shown as 2.54.
            cms.push_back(two_places(*n / _TWIPS_PER_CM));
        }
        lines.push_back(cms.size() == 4 ? "· 页边距：上 " + cms[0] + " 下 " + cms[1] + " 左 " + cms[2] + " 右 " + cms[3] +
                                              "（厘米）"
                                        : "· 页边距：已提取");
    }

    // The order is levels, then the comments' spec, then the template's own body style; the first
    // that holds something supplies the whole line.
    const Json& body = first_given({&member(levels, "body"), &member(spec, "body"), &member(profile, "body")});
    if (is_given(body)) {
        std::string indent;
        // The address tells whether the template's own style was chosen; only that one holds
        // Word's raw units, so sizes and indents are converted for it alone.
        const bool raw_style = &body == &member(profile, "body");
        if (is_given(member(body, "indent_chars"))) {
            indent = "首行缩进 " + value_text(member(body, "indent_chars")) + " 字符";
        } else if (is_given(member(body, "firstLineChars"))) {
            auto n = read_number(member(body, "firstLineChars"));
            // A raw value of 200 hundredths is shown as 2 characters; a value from the other
            // sources is shown as it stands.
            indent = "首行缩进 " + (raw_style && n && std::isfinite(*n) ? numfmt::format("%g", *n / 100)
                                                                         : value_text(member(body, "firstLineChars"))) +
                     " 字符";
        }
        std::string line;
        if (is_present(body, "line_val")) {
            // A multiple's value counts 240ths of a line, not points: 300 is 1.25 lines. A number
            // under no rule the profile knows reads as points.
            using docxutils::LineSpacing;
            const Json& rule = member(body, "line_rule");
            const std::string r = rule.is_string() ? rule.get<std::string>() : std::string();
            const auto val = read_number(member(body, "line_val"));
            // Under a multiple the value is worded even when it is_given would turn it down; under
            // other rules it must also be given.
            const bool multiple = r == "auto" || r == "single";
            if (val && std::isfinite(*val) && (multiple || is_given(member(body, "line_val"))))
                line = "行距 " + docxutils::line_words(docxutils::profile_line_spacing(r, *val).value_or(
                                     LineSpacing{LineSpacing::Rule::exact, *val * docxutils::TWIPS_PER_POINT}));
            else if (is_given(member(body, "line_val")))
                line = "行距 " + value_text(member(body, "line_val")) + " 磅";
        } else if (is_given(member(body, "line"))) {
            // This older key is read as twips and cut to whole points: 400 gives 20. Less than one
            // point comes to 0 and is not shown.
            auto n = read_number(member(body, "line"));
            if (n && std::isfinite(*n) && std::fabs(*n) < 9.0e18) {
                long long v = static_cast<long long>(std::trunc(docxutils::points_from_twips(*n)));
                if (v != 0) line = "行距 " + std::to_string(v) + " 磅";
            }
        }
        lines.push_back("· 正文：" +
                        join_parts({font_part("字体", body), en_part(body), size_part(body, raw_style), indent, line}));
    }

    static const Json& headings_empty = empty;
    const Json& headings = is_given(member(profile, "headings")) ? member(profile, "headings") : headings_empty;
    const char* level_labels[] = {"一级标题", "二级标题", "三级标题"};
    for (int i = 0; i < 3; ++i) {
        const std::string lv = std::to_string(i + 1);
        // The same heading has a different key in each source: 1 in levels, h1 in spec and 1 in
        // the template's headings.
        const Json& h = first_given({&member(levels, lv), &member(spec, "h" + lv), &member(headings, lv)});
        if (!is_given(h)) continue;
        std::string align;
        if (is_given(member(h, "align"))) {
            const Json& a = member(h, "align");
            // The stored code is the starting text, so an alignment that ALIGN_DISPLAY does not
            // list is still shown.
            std::string shown = value_text(a);
            for (const auto& [code, disp] : ALIGN_DISPLAY)
                if (a.is_string() && a.get_ref<const std::string&>() == code) shown = std::string(disp);
            align = "对齐 " + shown;
        }
        std::string bold = is_given(member(h, "bold")) ? "加粗" : "";
        lines.push_back(std::string("· ") + level_labels[i] + "：" +
                        join_parts({font_part("字体", h), en_part(h), size_part(h, &h == &member(headings, lv)), align, bold}));
    }

    const std::pair<const char*, const char*> parts[] = {{"abstract", "摘要"}, {"keywords", "关键词"},  {"toc", "目录"},
                                                         {"reference", "参考文献"}, {"title", "论文题目"},
                                                         {"table", "表格"}, {"figure", "插图"}, {"footnote", "脚注"}};
    for (const auto& [key, label] : parts) {
        const Json& v = first_given({&member(levels, key), &member(spec, key)});
        // An entry may be a set of settings, of which the fonts are shown, or a free text, shown
        // up to a length of 40; other kinds of value add no line.
        if (v.is_object() && is_given(v)) {
            lines.push_back(std::string("· ") + label + "：" + join_parts({font_part("中文字体", v), en_part(v)}));
        } else if (v.is_string()) {
            std::string t = text::left(text::strip(v.get_ref<const std::string&>()), 40);
            if (!t.empty()) lines.push_back(std::string("· ") + label + "：" + t);
        }
    }
    // The result therefore holds at least one line, and callers need not handle an empty summary.
    if (lines.empty()) lines.push_back("（未从模板提取到明确的格式要求，将按通用规范处理。）");
    return lines;
}

std::string sha1_prefix10(std::string_view s) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(s.data(), s.size(), md, &len, EVP_sha1(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, high half first, so the loop stops after five bytes of the
    // digest; for "abc" the result is "a9993e3647".
    for (unsigned i = 0; i < len && out.size() < 10; ++i) {
        out.push_back(hex[md[i] >> 4]);
        out.push_back(hex[md[i] & 15]);
    }
    return out.substr(0, 10);
}

}  // namespace vlm::gui
