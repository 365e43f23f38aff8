// The comment text parser: one comment's free Chinese text read into a LevelSpec; and the small
// numeral reader of the comment rules.
#include "vlm_app/core/format_profile/spec_detail.hpp"
#include "vlm_app/core/format_profile/comment_rules.hpp"

#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace vlm::format_profile {

using docxutils::_size_order;
using docxutils::size_half_points;

namespace {

constexpr std::array<std::pair<std::string_view, int>, 10> kNumeralValues{{
    {"一", 1}, {"二", 2}, {"三", 3}, {"四", 4}, {"五", 5},
    {"六", 6}, {"七", 7}, {"八", 8}, {"九", 9}, {"十", 10},
}};

std::optional<int> numeral(std::string_view s) {
    for (const auto& [name, value] : kNumeralValues)
        if (name == s) return value;
    return std::nullopt;
}

}  // namespace

long long cn2int(std::optional<std::string_view> value) {
    if (!value) return 0;
    const std::string_view s = *value;
    if (auto n = text::parse_digits(s)) return *n;
    // A digit run too long for 64 bits holds no "十" and no numeral: it falls through to 0.
    constexpr std::string_view ten = "十";
    if (s == ten) return 10;
    const auto first = s.find(ten);
    if (first != std::string_view::npos) {
        const std::string_view before = s.substr(0, first);
        std::string_view rest = s.substr(first + ten.size());
        const auto second = rest.find(ten);
        const std::string_view between = second == std::string_view::npos ? rest : rest.substr(0, second);
        const int tens = numeral(before).value_or(1);
        const int units = numeral(between).value_or(0);
        return tens * 10LL + units;
    }
    return numeral(s).value_or(0);
}

namespace detail {

std::optional<double> read_decimal(std::string_view digits) {
    // Captures are runs of digits and full stops; "1.2." or "." form no number and give none,
    // as does a run so long that it overflows (a JSON file cannot hold infinity).
    auto v = text::parse_float(digits);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace detail

namespace {

using text::contains;

// A \d+ capture as a JSON integer; null when it is too large for 64 bits.
Json whole_or_null(const re::Match& m, int group) {
    if (auto n = text::parse_digits(m.str(group))) return *n;
    return nullptr;
}

// Number of digits of a digit run written as a whole number: leading zeros do not count, and
// zero itself has one digit.
long long digit_count(std::string_view run) {
    std::u32string u = text::to_u32(run);
    std::size_t i = 0;
    while (i + 1 < u.size() && text::digit_value(u[i]) == 0) ++i;
    return static_cast<long long>(u.size() - i);
}

// The known fonts as a comment names them, each under its table name: the 标宋 faces however
// written (「小标宋」, 「方正小标宋简体」, 「标宋体」) as 方正小标宋, and 「华文中宋体」 as 华文中宋, so that
// the 「宋体」 inside their names is never 宋体.
const std::string& face_pattern() {
    static const std::string pattern = [] {
        std::string alt = "方正小标宋(?:简体|体)?|小标宋体?|标宋体?|华文中宋体?";
        for (auto f : _known_zh_fonts)
            if (f != "方正小标宋" && f != "华文中宋") alt += "|" + std::string(f);
        return "(?:" + alt + ")";
    }();
    return pattern;
}

std::string_view face_of(std::string_view written) {
    if (written.find("标宋") != std::string_view::npos) return "方正小标宋";
    if (written.starts_with("华文中宋")) return "华文中宋";
    return written;
}

struct FaceMention {
    std::string_view face;  // its name in _known_zh_fonts
    std::size_t at, end;    // byte offsets in the text
};

// Every known font the text names, left to right.
std::vector<FaceMention> face_mentions(std::string_view t) {
    static const re::Regex re(face_pattern());
    std::vector<FaceMention> out;
    for (const auto& m : re.finditer(t)) {
        const std::size_t at = m.start_byte(0), end = m.end_byte(0);
        out.push_back({face_of(t.substr(at, end - at)), at, end});
    }
    return out;
}

// A known font written right after a size ("小三号黑体", "四号 宋体", "小四号、宋体", "小三号字，黑体"): the byte offset
// of that size's font. One further off may belong to another part of the thesis
// ("小二号，加粗（正文宋体）").
std::optional<std::size_t> font_after_size(std::string_view t) {
    static const re::Regex re([] {
        std::string sizes;
        for (auto n : _size_order) sizes += (sizes.empty() ? "" : "|") + std::string(n);
        return "(?:" + sizes + ")号?字?[\\s、，,]*(" + face_pattern() + ")";
    }());
    if (auto m = re.search(t)) return m->start_byte(1);
    return std::nullopt;
}

// The faces a phrase offers in place of the chosen one: the fonts written next to it with
// nothing between them but "或" or a slash, in brackets or not (「标宋黑体」, 「标宋（或黑体）」,
// 「黑体/宋体」), in text order.
Json other_faces(const std::vector<FaceMention>& ms, std::size_t chosen, std::string_view t) {
    static const re::Regex joint(R"(^\s*[（(]?\s*(?:或者?|/|／)?\s*$)");
    auto joined = [&](std::size_t a, std::size_t b) {
        return joint.match(t.substr(ms[a].end, ms[b].at - ms[a].end)).has_value();
    };
    std::size_t first = chosen, last = chosen;
    while (first > 0 && joined(first - 1, first)) --first;
    while (last + 1 < ms.size() && joined(last, last + 1)) ++last;
    Json out = Json::array();
    for (std::size_t k = first; k <= last; ++k) {
        const std::string face(ms[k].face);
        if (face != ms[chosen].face && std::find(out.begin(), out.end(), face) == out.end()) out.push_back(face);
    }
    return out;
}

void rule_zh_font(std::string_view t, Json& spec) {
    static const re::Regex explicit_re(R"(中文字体(?:为|是|[:：])\s*([\x{4e00}-\x{9fff}]{1,4}))");
    if (auto m = explicit_re.search(t)) {
        spec["zh_font"] = m->str(1);
        return;
    }
    if (!_has_fmt_signal(t)) return;
    std::size_t size_pos = std::string_view::npos;
    for (auto name : _size_order) size_pos = std::min(size_pos, t.find(name));
    const std::vector<FaceMention> ms = face_mentions(t);
    std::optional<std::size_t> chosen;
    // Byte offsets order the same way as character offsets.
    for (auto font : _known_zh_fonts) {
        auto it = std::find_if(ms.begin(), ms.end(), [&](const FaceMention& m) { return m.face == font; });
        if (it == ms.end()) continue;
        if (size_pos == std::string_view::npos || it->at < size_pos) {
            chosen = static_cast<std::size_t>(it - ms.begin());
            break;
        }
    }
    if (!chosen)
        if (auto at = font_after_size(t)) {
            auto it = std::find_if(ms.begin(), ms.end(), [&](const FaceMention& m) { return m.at == *at; });
            if (it != ms.end()) chosen = static_cast<std::size_t>(it - ms.begin());
        }
    if (!chosen) return;
    spec["zh_font"] = std::string(ms[*chosen].face);
    if (Json also = other_faces(ms, *chosen, t); !also.empty()) spec["zh_font_also"] = std::move(also);
}

void rule_en_font(std::string_view t, Json& spec) {
    static const re::Regex re(R"(西文字体(?:为|是|[:：])\s*([A-Za-z ]+?)(?:[，,。；;]|$))");
    if (auto m = re.search(t)) spec["en_font"] = text::strip(m->str(1));
}

void rule_size(std::string_view t, Json& spec) {
    for (auto name : _size_order) {
        if (!contains(t, name)) continue;
        // "小七" and "小八" have no known size: the text then states none by name, and the walk
        // stops there, since "小七号" also holds "七号", a larger size.
        if (auto hp = size_half_points(name)) {
            spec["size"] = std::string(name);
            spec["sz"] = *hp;
            return;
        }
        break;
    }
    static const re::Regex pt_re(R"((\d+(?:\.\d+)?)\s*[pP][tT])");
    auto m = pt_re.search(t);
    if (!m) return;
    auto n = text::parse_float(m->str(1));
    if (!n) return;
    const double half = *n * 2;
    // A point value of hundreds of digits has no half-point count a JSON integer can hold.
    if (!std::isfinite(half) || std::fabs(half) >= 9.0e18) return;
    spec["size"] = numfmt::format("%gpt", *n);
    spec["sz"] = numfmt::round_int(half);
}

void rule_outline(std::string_view t, Json& spec) {
    static const re::Regex re(R"(大纲级别\s*([0-9一二三四五])\s*级)");
    if (auto m = re.search(t)) {
        spec["outline_level"] = cn2int(m->str(1));
    } else if (contains(t, "大纲级别正文")) {  // "大纲级别正文文本" included
        spec["outline_level"] = 0;
    }
}

void rule_align(std::string_view t, Json& spec) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> words{{
        {"居中", "center"}, {"两端对齐", "both"}, {"左对齐", "left"}, {"居左", "left"},
        {"右对齐", "right"}, {"居右", "right"},
    }};
    for (const auto& [word, value] : words) {
        if (contains(t, word)) {
            spec["align"] = std::string(value);
            return;
        }
    }
}

void rule_first_indent(std::string_view t, Json& spec) {
    static const re::Regex re(R"(首行缩进\s*(\d+)\s*字符)");
    if (contains(t, "首行缩进")) {
        auto m = re.search(t);
        spec["indent_chars"] = m ? whole_or_null(*m, 1) : Json(nullptr);
        spec["indent_type"] = "first";
    } else if (contains(t, "无缩进")) {
        spec["indent_chars"] = 0;
        spec["indent_type"] = "none";
    }
}

// The first phrase whose number reads as a decimal. Going past a phrase like "悬挂缩进..厘米"
// keeps a hanging_cm beside every tier, since each tier phrase holds such a phrase.
std::optional<double> first_decimal(const re::Regex& re, std::string_view t) {
    for (const auto& m : re.finditer(t))
        if (auto v = detail::read_decimal(m.str(1))) return v;
    return std::nullopt;
}

void rule_hanging(std::string_view t, Json& spec) {
    static const re::Regex cm_re(R"(悬挂缩进\s*([\d.]+)\s*厘米)");
    static const re::Regex chars_re(R"(悬挂缩进\s*([\d.]+)\s*字符)");
    if (auto v = first_decimal(cm_re, t)) spec["hanging_cm"] = *v;
    if (auto v = first_decimal(chars_re, t)) spec["hanging_chars"] = *v;
}

void rule_tiers(std::string_view t, Json& spec) {
    static const re::Regex ranged_re(R"(编号\s*(\d+)\s*[-~—–]\s*(?:\d+|以上)?\s*悬挂缩进\s*([\d.]+)\s*厘米)");
    static const re::Regex open_re(R"(编号\s*(\d+)\s*以上\s*悬挂缩进\s*([\d.]+)\s*厘米)");
    struct Tier {
        long long digits;
        double cm;
    };
    std::vector<Tier> tiers;
    for (const auto& m : ranged_re.finditer(t))
        if (auto cm = detail::read_decimal(m.str(2))) tiers.push_back({digit_count(m.str(1)), *cm});
    for (const auto& m : open_re.finditer(t)) {
        auto cm = detail::read_decimal(m.str(2));
        if (!cm) continue;
        const long long d = digit_count(m.str(1));
        if (std::none_of(tiers.begin(), tiers.end(), [d](const Tier& x) { return x.digits == d; }))
            tiers.push_back({d, *cm});
    }
    if (tiers.empty()) return;
    std::stable_sort(tiers.begin(), tiers.end(), [](const Tier& a, const Tier& b) { return a.digits < b.digits; });
    Json list = Json::array();
    for (std::size_t i = 0; i < tiers.size(); ++i) {
        if (i > 0 && tiers[i].digits == tiers[i - 1].digits) continue;
        list.push_back(Json{{"digits", tiers[i].digits}, {"cm", tiers[i].cm}});
    }
    spec["hanging_tiers"] = std::move(list);
}

void rule_spacing(std::string_view t, Json& spec) {
    static const re::Regex before_re(R"(段前\s*空?\s*(\d+)\s*磅)");
    static const re::Regex after_re(R"(段后\s*空?\s*(\d+)\s*磅)");
    static const re::Regex both_re(R"(段前段后均\s*空?\s*(\d+)\s*磅)");
    // A number too large for 64 bits is no readable spacing: the key stays out.
    if (auto m = before_re.search(t))
        if (auto n = text::parse_digits(m->str(1))) spec["before_pt"] = *n;
    if (auto m = after_re.search(t))
        if (auto n = text::parse_digits(m->str(1))) spec["after_pt"] = *n;
    if (auto m = both_re.search(t)) {
        if (auto n = text::parse_digits(m->str(1))) {
            spec["before_pt"] = *n;
            spec["after_pt"] = *n;
        }
    }
}

void rule_line(std::string_view t, Json& spec) {
    static const re::Regex exact_re(R"(固定值\s*(\d+)\s*磅)");
    static const re::Regex least_re(R"(最小值\s*(\d+)\s*磅)");
    if (contains(t, "单倍行距")) {
        spec["line_rule"] = "single";
    } else if (contains(t, "固定值")) {
        spec["line_rule"] = "exact";
        auto m = exact_re.search(t);
        spec["line_val"] = m ? whole_or_null(*m, 1) : Json(nullptr);
    } else if (contains(t, "最小值")) {
        spec["line_rule"] = "atLeast";
        auto m = least_re.search(t);
        spec["line_val"] = m ? whole_or_null(*m, 1) : Json(nullptr);
    }
}

// 「不加粗」 asks for no bold: only a 加粗 that no negation stands before asks for it. A comment
// states bold only as true; what is not bold comes from the template's styles.
void rule_bold(std::string_view t, Json& spec) {
    static const re::Regex re("(?<!不)(?<!不用)(?<!不需)(?<!无需)(?<!不要)(?<!勿)加粗");
    if (contains(t, "加粗") && re.found(t)) spec["bold"] = true;
}

void rule_page_break(std::string_view t, Json& spec) {
    static const re::Regex re("另起.?一页|另起页|新起.?一页");
    if (re.found(t)) spec["page_break_before"] = true;
}

}  // namespace

bool _has_fmt_signal(std::string_view text) {
    if (contains(text, "号") || contains(text, "加粗")) return true;
    if (contains(text::lower(text), "pt")) return true;
    return std::any_of(_size_order.begin(), _size_order.end(), [&](std::string_view n) { return contains(text, n); });
}

std::string _arabic_size_names(std::string_view text) {
    // One digit before "号", not part of a longer number: "小3号" is 小三, "4号" 四号, "5号字" 五号.
    static const re::Regex re(R"((?<![\d.])(\d)(?=号))");
    static constexpr std::array<std::string_view, 9> kNumerals{"", "一", "二", "三", "四", "五", "六", "七", "八"};
    return re.sub(text, [](const re::Match& m) {
        const long long d = cn2int(m.str(1));
        return d >= 1 && d <= 8 ? std::string(kNumerals[static_cast<std::size_t>(d)]) : m.str(0);
    });
}

LevelSpec parse_comment_spec(std::optional<std::string_view> text) {
    // Templates write sizes with Arabic digits as often as with Chinese numerals.
    const std::string normalised = _arabic_size_names(text.value_or(std::string_view{}));
    const std::string_view t = normalised;
    Json spec = Json::object();
    rule_zh_font(t, spec);
    rule_en_font(t, spec);
    rule_size(t, spec);
    rule_bold(t, spec);
    rule_outline(t, spec);
    rule_align(t, spec);
    rule_first_indent(t, spec);
    rule_hanging(t, spec);
    rule_tiers(t, spec);
    rule_spacing(t, spec);
    rule_line(t, spec);
    rule_page_break(t, spec);
    return spec;
}

}  // namespace vlm::format_profile
