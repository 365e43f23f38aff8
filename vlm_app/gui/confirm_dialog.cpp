// The template-requirements confirmation: the row values and edits, writing the edits into a
// profile, and the modal dialog "学校模板要求 · 请确认" the worker waits on.
#include "vlm_app/gui/confirm_dialog.hpp"

#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/fonts.hpp"
#include "vlm_app/gui/pages.hpp"
#include "vlm_app/gui/widgets.hpp"

#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/core/format_checker/template_checks.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace vlm::gui {

namespace {

// A number, or a text holding a decimal number (full-width digits too); none otherwise.
std::optional<double> decimal_of(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return text::parse_float(v.get_ref<const std::string&>());
    return std::nullopt;
}

// Finds the key by a plain scan of the shared list. _row_value and row_edits test "sz" and
// "line_val" before they ask here, so those two keep their own reading whether or not the list
// holds them.
bool is_num_field(std::string_view key) {
    return std::find(_NUM_FIELDS.begin(), _NUM_FIELDS.end(), key) != _NUM_FIELDS.end();
}

// A code without a label comes back unchanged, so an alignment the table does not know is still
// shown, and an empty value stays empty unless the table lists it.
std::string align_label(const std::string& code) {
    for (const auto& [c, label] : ALIGN_DISPLAY)
        if (code == c) return std::string(label);
    return code;
}

// The way back from align_label. A text that is no known label is returned as it stands, so a code
// that was shown for want of a label survives the round trip.
std::string align_code(const std::string& label) {
    for (const auto& [l, code] : ALIGN_CODE)
        if (label == l) return std::string(code);
    return label;
}

// The name of a size in points when one has exactly these points, else the points as "%gpt",
// the form the profile's own comment reader writes.
std::string size_name(double pt) {
    // The comparison is exact, with no tolerance: 10.5 finds its name, while 10.4 falls through
    // and is written as "10.4pt".
    for (const auto& [name, p] : _CN_SIZE_PT)
        if (p == pt) return std::string(name);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%gpt", pt);
    return buf;
}

}  // namespace

// Classifies a row by the last key of its first path; the other paths have no say, and there must
// be at least one. For a path without a dot, rfind gives npos and npos + 1 wraps to 0, so the
// whole path is the key. The special keys are tested before the general number list.
RowValue _row_value(const EditField& row) {
    const std::string_view first = row.paths.front();
    const std::string_view last = first.substr(first.rfind('.') + 1);
    if (last == "zh_font") return RowValue::font;
    if (last == "sz") return RowValue::size;
    if (last == "line_val") return RowValue::line;
    if (is_num_field(last)) return RowValue::number;
    return RowValue::other;
}

namespace {

std::string points_text(double pt) { return numfmt::format("%g", pt) + " 磅"; }

// A typed text without the blanks inside it and with full-width brackets as ASCII ones.
std::string squeezed(std::string_view t) {
    // Lets the readers below match fixed words whatever the spacing: "固定值 20 磅" becomes "固定值20磅",
    // and "小四（12 磅）" becomes "小四(12磅)".
    std::string s = text::remove_spaces(t);
    s = text::replace_all(s, "（", "(");
    return text::replace_all(s, "）", ")");
}

// Reads "20磅" with the unit "磅" as 20. The unit must end the text, and all that stands before it
// must parse as a number, so words in front of the number are for the caller to cut off first.
std::optional<double> number_before(std::string_view t, std::string_view unit) {
    if (!text::ends_with(t, unit)) return std::nullopt;
    return text::parse_float(t.substr(0, t.size() - unit.size()));
}

}  // namespace

namespace {

// Takes points as text, not half-points. A text that is no finite number is returned untouched.
// With points, "12" becomes "小四（12 磅）"; a size that has no name, such as 13, becomes "13 磅" in
// either form.
std::string size_words(const std::string& points, bool with_points) {
    const std::optional<double> pt = text::parse_float(points);
    if (!pt || !std::isfinite(*pt)) return points;
    for (const auto& [name, p] : _CN_SIZE_PT)
        if (p == *pt) return with_points ? std::string(name) + "（" + points_text(p) + "）" : std::string(name);
    return points_text(*pt);
}

}  // namespace

std::string _size_display(const std::string& points) { return size_words(points, true); }
std::string _size_name(const std::string& points) { return size_words(points, false); }

// Tries a bare number, then a number with a unit, then a size name, and returns points. It does
// not check range or finiteness: row_edits rejects a value that is not finite, and the range check
// judges the rest.
std::optional<double> _typed_size_pt(const std::string& typed) {
    const std::string t = squeezed(typed);
    if (t.empty()) return std::nullopt;
    if (auto n = text::parse_float(t)) return n;
    for (std::string_view unit : {"磅", "pt", "PT", "Pt"})
        if (auto n = number_before(t, unit)) return n;
    // A name, alone or beside its points ("小四(12磅)"): the name decides.
    const std::string name = t.substr(0, t.find('('));
    // A table name matches as it is, with "号" added, or with its own final "号" left off. The 3 is
    // the length of "号" in UTF-8 bytes, so cutting it leaves whole characters.
    for (const auto& [n, p] : _CN_SIZE_PT)
        if (name == n || name == std::string(n) + "号" || (text::ends_with(n, "号") && name == std::string(n).substr(0, std::string(n).size() - 3)))
            return p;
    return std::nullopt;
}

// Builds each entry in the same form as _size_display, so picking the entry a row already shows
// leaves its text equal to the initial one and makes no edit.
std::vector<std::string> _size_choices() {
    std::vector<std::string> out;
    for (const auto& [name, pt] : _CN_SIZE_PT) out.push_back(std::string(name) + "（" + points_text(pt) + "）");
    return out;
}

// A spacing needs both its rule and its number: 20 means points under one rule and 240ths of a
// line under another. If either is missing or unreadable, or the number is not above zero, the row
// is shown empty instead of with a misleading spacing.
std::string _line_display(const Json& rule, const Json& value) {
    const std::optional<double> v = decimal_of(value);
    if (!rule.is_string() || !v || !std::isfinite(*v) || *v <= 0) return "";
    const std::optional<docxutils::LineSpacing> l = docxutils::profile_line_spacing(rule.get_ref<const std::string&>(), *v);
    return l ? docxutils::line_words(*l) : "";
}

// Returns the rule and its value in the unit that rule uses: 240ths of a line for "auto", points
// for "exact" and "atLeast". "1.5 倍" gives auto and 360, and "最小值 12 磅" gives atLeast and 12.
// Multiples are tried before point values, and a text that fits neither gives none.
std::optional<std::pair<std::string, Json>> _typed_line(const std::string& typed) {
    std::string t = squeezed(typed);
    // "单倍行距" and "1.5倍行距" are reduced to "单倍" and "1.5倍", so the patterns below need no variants
    // with the ending.
    if (text::ends_with(t, "行距")) t = t.substr(0, t.size() - std::string_view("行距").size());
    if (t.empty()) return std::nullopt;
    // A spacing of nothing is no spacing; how far one may go is the profile reader's to say
    // (_refusal), so a count of 240ths too large for a whole number stays a number.
    auto multiple = [](double lines) -> std::optional<std::pair<std::string, Json>> {
        // Rounding comes before the zero test, so a multiple too small to make one 240th, such as
        // 0.001 (0.24 of one), is turned down along with a plain 0.
        const double v = std::nearbyint(lines * docxutils::LINE_240THS);
        if (!std::isfinite(v) || v == 0) return std::nullopt;
        // Converting a double outside the range of long long is undefined in C++, so the bound is
        // tested before the cast.
        if (std::fabs(v) >= numfmt::LONG_LONG_RANGE) return std::pair<std::string, Json>{"auto", v};
        return std::pair<std::string, Json>{"auto", static_cast<long long>(v)};
    };
    if (t == "单倍" || t == "单倍行" || t == "1倍") return multiple(1);
    // After "多倍" the unit may be left out, so "多倍1.25" gives 300. Without that word the "倍" is
    // required, which keeps a bare "20" from being taken for twenty lines.
    for (std::string_view lead : {"多倍", ""}) {
        if (!text::starts_with(t, lead)) continue;
        const std::string rest = t.substr(lead.size());
        if (auto n = number_before(rest, "倍")) return multiple(*n);
        if (!lead.empty())
            if (auto n = text::parse_float(rest)) return multiple(*n);
    }
    // The empty lead at the end makes "20磅" an exact spacing. A bare number counts only behind one
    // of the words, so "固定值20" is read and "20" alone is not a line spacing at all.
    for (const auto& [lead, rule] : {std::pair<std::string_view, std::string_view>{"固定值", "exact"},
                                     {"固定", "exact"}, {"最小值", "atLeast"}, {"最小", "atLeast"}, {"", "exact"}}) {
        if (!text::starts_with(t, lead)) continue;
        const std::string rest = t.substr(lead.size());
        std::optional<double> n = number_before(rest, "磅");
        if (!n) n = number_before(rest, "pt");
        if (!n && !lead.empty()) n = text::parse_float(rest);
        if (!n) continue;
        // A zero or non-finite number ends the search at once instead of trying the next lead: the
        // text did have the form of a spacing, but its value is unusable.
        if (!std::isfinite(*n) || *n == 0) return std::nullopt;
        return std::pair<std::string, Json>{std::string(rule), *n};
    }
    return std::nullopt;
}

// Each of these texts must be readable by _typed_line, since a chosen entry goes through the same
// check as a typed one. Add a new wording there before offering it here.
std::vector<std::string> _line_choices() {
    return {"单倍", "1.5 倍", "2 倍", "多倍 1.25", "固定值 20 磅", "固定值 22 磅", "最小值 12 磅"};
}

// Judges the form of the text, not whether the font is installed. It needs at least one Latin or
// Chinese letter, admits digits, blanks, hyphens and underscores besides, and turns away sizes and
// joined font names. A font that is in none of the lists can still pass.
bool _is_font_name(const std::string& typed) {
    const std::string t = text::strip(typed);
    const std::u32string cps = text::to_u32(t);
    // The limit of 40 counts code points, not bytes, so a Chinese name is not cut short for taking
    // three bytes a character in UTF-8.
    if (cps.empty() || cps.size() > 40) return false;
    bool letter = false;
    for (char32_t c : cps) {
        const bool latin = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (latin || text::is_cjk(c)) {
            letter = true;
            continue;
        }
        if ((c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_') continue;
        return false;
    }
    if (!letter) return false;
    // A size name anywhere in the text rules it out, so "小四宋体", a size and a font typed into one
    // field, is refused instead of being stored as a font.
    for (const auto& [name, pt] : _CN_SIZE_PT)
        if (text::contains(t, name)) return false;
    if (text::contains(t, "磅") || text::contains(t, "字号")) return false;
    // Two faces run into one another ("SimSunTimes New Roman", "宋体黑体") name no font.
    static constexpr std::string_view latin_faces[] = {"SimSun", "SimHei", "KaiTi", "FangSong", "Microsoft YaHei",
                                                       "NSimSun"};
    std::vector<std::string_view> faces(std::begin(latin_faces), std::end(latin_faces));
    for (auto f : _MANUAL_ZH_FONTS) faces.push_back(f);
    for (auto f : _MANUAL_EN_FONTS) faces.push_back(f);
    for (auto f : format_profile::_known_zh_fonts) faces.push_back(f);
    std::vector<std::string_view> found;
    for (std::string_view f : faces) {
        if (!text::contains(t, f)) continue;
        // A full match settles the question at once, even for a face whose name contains another
        // face from the list.
        if (t == f) return true;
        // A face inside a longer one found already ("SimSun" in "NSimSun") is the same face.
        bool inside = false;
        // For "NSimSun", the shorter "SimSun" is met first. It lies within a longer listed face
        // that the text also holds, so it is not counted, and the later full match accepts the
        // text.
        for (std::string_view g : faces)
            if (g != f && g.size() > f.size() && text::contains(g, f) && text::contains(t, g)) inside = true;
        if (!inside) found.push_back(f);
    }
    // A text holding no listed face leaves this list empty and passes, which is what admits fonts
    // the program does not know. Two entries mean joined names.
    return found.size() < 2;
}

namespace {

// The edits the changed text `t` of a row makes, each companion edit right after the edit that
// causes it; none when `t` does not read as the row's value.
std::optional<std::vector<ProfileEdit>> row_edits(const RowRecord& row, const std::string& t) {
    // Edits go to the first candidate path, whichever path the shown value came from. The
    // candidate list must not be empty; both callers skip such rows first.
    const KeyPath& target = row.candidates.front();
    const std::string& last = target.back();
    using Edits = std::vector<ProfileEdit>;
    if (row.kind == FieldKind::align) return Edits{{target, align_code(t)}};
    if (last == "line_val") {
        const auto line = _typed_line(t);
        if (!line) return std::nullopt;
        // The rule is written beside the value, at the same path with the last key replaced. Both
        // must change together: 20 left under "auto" would be 20 of the 240ths of a line instead
        // of 20 points.
        KeyPath rule = target;
        rule.back() = "line_rule";
        return Edits{{target, line->second}, {rule, line->first}};
    }
    if (last == "sz") {
        const std::optional<double> pt = _typed_size_pt(t);
        if (!pt || !std::isfinite(*pt)) return std::nullopt;
        // The profile holds half-points while the row shows points: 10.5 becomes 21. A text such
        // as 10.25 gives 20.5 and is rounded to 20.
        const double hp = std::nearbyint(*pt * 2);  // halves to the even neighbour
        // Too large for a whole number, the half-points stay a number for the range to refuse.
        if (std::fabs(hp) >= numfmt::LONG_LONG_RANGE) return Edits{{target, hp}};
        return Edits{{target, static_cast<long long>(hp)}};
    }
    if (is_num_field(last)) {
        const std::optional<double> n = text::parse_float(t);
        if (!n || !std::isfinite(*n)) return std::nullopt;
        Edits edits{{target, *n}};
        // The number typed here is stored as a first-line indent, so the type is set along with it
        // and a different type already in the profile does not stay beside the new count.
        if (last == "indent_chars") {
            KeyPath companion = target;
            companion.back() = "indent_type";
            edits.emplace_back(companion, "first");
        }
        return edits;
    }
    return Edits{{target, t}};
}

// The range of the first number of a row's edits that the profile reader would refuse, the
// level spec being what the edits leave in it.
std::optional<format_profile::NumberRange> edits_out_of_range(const std::vector<ProfileEdit>& edits) {
    // The holder is filled completely before the first check. The limit for a line value depends
    // on its rule, and in the edits of a line row the rule comes after the value, so checking in
    // the filling loop would judge the value without its rule.
    Json holder = Json::object();
    for (const auto& [path, v] : edits) holder[path.back()] = v;
    for (const auto& [path, v] : edits)
        if (auto r = _out_of_range(path, v, holder)) return r;
    return std::nullopt;
}

}  // namespace

// Returns the message for the first row that cannot be accepted, or an empty text when all can.
// Rows and texts are matched by position, and a surplus in either is ignored. The dialog calls
// this before _collect_edits, which drops unusable rows without a word.
std::string _refusal(const std::vector<RowRecord>& rows, const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < rows.size() && i < texts.size(); ++i) {
        const RowRecord& row = rows[i];
        // Just the free-text rows can hold something unreadable: an alignment is picked from a
        // closed list, and a reference row is disabled.
        if (row.kind != FieldKind::text || row.candidates.empty()) continue;
        const std::string t = text::strip(texts[i]);
        // Skips the same rows as _collect_edits does. An extracted value that would fail these
        // checks therefore does not block the confirmation as long as the user leaves it alone.
        if (t.empty() || t == row.initial) continue;
        const std::string& last = row.candidates.front().back();
        const std::string name = "「" + row.label + "」";
        if (last == "zh_font" && !_is_font_name(t))
            return name + "填写的“" + t + "”不是字体名称。请从下拉列表中选择，或输入一种字体的完整名称（如 宋体、黑体）。";
        if (last == "sz" && !_typed_size_pt(t))
            return name + "填写的“" + t + "”不是字号。请从下拉列表中选择，或填写磅值（如 12）。";
        if (last == "line_val" && !_typed_line(t))
            return name + "填写的“" + t + "”不是行距。请从下拉列表中选择，或按“固定值 20 磅”“1.5 倍”的写法填写。";
        // Line values have been judged above in their own notation. Were they tested here too, a
        // valid "1.5 倍" would be turned down for not being a plain number.
        if (is_num_field(last) && last != "line_val") {
            const std::optional<double> n = text::parse_float(t);
            if (!n || !std::isfinite(*n)) return name + "填写的“" + t + "”不是数字。请只填写数字（如 2.5）。";
        }
        const auto edits = row_edits(row, t);
        if (!edits) continue;
        // The limit comes in the unit the profile stores, which the user does not see. A maximum
        // of 200 half-points is told as 100 磅, and one of 480 240ths as 2 倍.
        if (auto r = edits_out_of_range(*edits)) {
            // In the row's own terms: a size in points, a spacing in points or lines; the other
            // rows' labels name their unit.
            double max = r->max;
            std::string_view unit;
            if (r->unit == "半磅") {
                max /= 2;
                unit = "磅";
            } else if (r->unit == "1/240 行") {
                max /= docxutils::LINE_240THS;
                unit = "倍";
            } else if (last == "line_val") {
                unit = "磅";
            }
            return name + "填写的“" + t + "”" + _range_words(max, unit);
        }
    }
    return "";
}

// Keeps the order of the paths and leaves out empty ones. The order matters: the first path
// receives the edits. A row without any usable path ends up with an empty list and is passed over
// by the checks.
std::vector<KeyPath> _row_candidates(const EditField& row) {
    std::vector<KeyPath> out;
    for (std::string_view p : row.paths)
        if (!p.empty()) out.push_back(split_path(p));
    return out;
}

// Returns the first candidate that holds something; null and the empty string count as nothing and
// let the next path have its turn. The unit conversion depends on the path where the value was
// found, since one quantity may be stored in centimetres at one path and in twips at another.
std::string _field_value(const Json& profile, const std::vector<KeyPath>& candidates) {
    for (const KeyPath& path : candidates) {
        const Json v = _deep_get(profile, path);
        if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty())) continue;
        const std::string shown = json::to_text(v);
        const std::optional<double> n = decimal_of(v);
        // A word such as an alignment code or a font name has no unit to convert and is shown as
        // stored.
        if (!n || !std::isfinite(*n)) return shown;
        if (path.back() == "sz") {
            // Half-points are cut to a whole number before they are turned into points, so 21 is
            // shown as 10.5. A number too large for the cast is shown unconverted.
            const double whole = std::trunc(*n);
            if (std::fabs(whole) >= numfmt::LONG_LONG_RANGE) return shown;
            return _half_points_text(static_cast<long long>(whole));  // 五号 is 10.5, not 10
        }
        // Word's own first-line indent is in hundredths of a character.
        if (path == KeyPath{"body", "firstLineChars"}) return numfmt::format("%g", *n / 100);
        // Word keeps page margins in twips. 1440 of them, one inch, are shown as "2.54"
        // centimetres.
        if (path.size() == 2 && path[0] == "page" &&
            (path[1] == "top" || path[1] == "bottom" || path[1] == "left" || path[1] == "right")) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f", *n / _TWIPS_PER_CM);
            return buf;
        }
        if (path == KeyPath{"body", "line"}) {
            // Twips are twentieths of a point, so 400 gives "20". Part points are cut off, and 410
            // is shown as "20" too.
            const double pt = std::trunc(docxutils::points_from_twips(*n));
            if (std::fabs(pt) >= numfmt::LONG_LONG_RANGE) return shown;
            return std::to_string(static_cast<long long>(pt));
        }
        return shown;
    }
    return "";
}

// Builds an object laid out like a profile but reduced to what takes effect, so that _initial_text
// and the summary can read it by the ordinary paths. If reading the requirements throws, the
// result is an empty object, and the dialog opens with nothing extracted instead of failing.
Json _applied_requirements(const Json& profile) {
    Json out = Json::object();
    try {
        const format_checker::TemplateRequirements req = format_checker::read_requirements(profile);
        const Json& own_levels = json::get(profile, "levels");
        // Starts from the profile's own levels, so entries besides the four below are kept. Those
        // four are then replaced by their effective specs, which lets values that do not stand in
        // the level itself show up in the rows.
        Json levels = own_levels.is_object() ? own_levels : Json::object();
        for (const auto& [key, cat] : {std::pair{"body", "body"}, {"1", "h1"}, {"2", "h2"}, {"3", "h3"}})
            levels[key] = format_checker::_eff_level_spec(profile, key, cat);
        out["levels"] = std::move(levels);
        // Copies one source of page values at most. With both present, a margin row could show a
        // figure from the source that is not being applied.
        if (req.margins_from_comment)
            out["spec"] = Json{{"page", json::get(json::get(profile, "spec"), "page")}};
        else if (json::get(profile, "page").is_object())
            out["page"] = json::get(profile, "page");
    } catch (const std::exception&) {
        return Json::object();
    }
    return out;
}

// Gives the text a row starts with. The same text is kept as the row's initial value, and
// comparing with it later is how an edit is recognised, so a change in formatting here must not
// differ between the two uses.
std::string _initial_text(const EditField& row, const Json& applied) {
    std::vector<KeyPath> shown{split_path(row.paths.front())};
    // A margin row looks first at the centimetres of its own path and then at the twips under
    // "page", which _field_value converts. The row is thus filled from whichever source
    // _applied_requirements kept.
    for (const auto& [cm_path, side] : _MARGIN_TWIPS)
        if (cm_path == row.paths.front()) shown.push_back({"page", std::string(side)});
    if (_row_value(row) == RowValue::line) {
        // Steps up from the value to the level that holds it, because the display needs
        // "line_rule" from the same place as "line_val".
        KeyPath level = shown.front();
        level.pop_back();
        const Json spec = _deep_get(applied, level);
        return _line_display(json::get(spec, "line_rule"), json::get(spec, "line_val"));
    }
    const std::string cur = _field_value(applied, shown);
    if (row.kind == FieldKind::align) return align_label(cur);
    // The dialog compares its text with "已提取" to choose the colour of the row, so the wording must
    // be the same in both places.
    if (row.kind == FieldKind::ref) return cur.empty() ? "未提取（按通用规范检查）" : "已提取";
    if (_row_value(row) == RowValue::size) return _size_display(cur);
    return cur;
}

// Turns the changed texts into edits, in row order and with companion edits next to their cause.
// Nothing is reported here: a row that fails is left out, and the profile keeps what it had.
std::vector<ProfileEdit> _collect_edits(const std::vector<RowRecord>& rows, const std::vector<std::string>& texts) {
    std::vector<ProfileEdit> edits;
    for (std::size_t i = 0; i < rows.size() && i < texts.size(); ++i) {
        const RowRecord& row = rows[i];
        if (row.kind == FieldKind::ref || row.candidates.empty()) continue;
        const std::string t = text::strip(texts[i]);
        // An emptied row keeps the extracted value; an untouched one gives nothing.
        if (t.empty() || t == row.initial) continue;
        // Neither what does not read nor what the profile reader refuses is written (_refusal
        // says why before the dialog closes).
        const auto mine = row_edits(row, t);
        if (!mine || edits_out_of_range(*mine)) continue;
        edits.insert(edits.end(), mine->begin(), mine->end());
    }
    return edits;
}

// Writes the edits in their given order and keeps values derived from them in step: a page margin
// has a twin in twips, and a font size may have a display name. Changing one alone would leave the
// profile contradicting itself.
void _apply_profile_edits(Json& profile, const std::vector<ProfileEdit>& edits) {
    for (const auto& [path, value] : edits) {
        if (path.empty()) continue;
        _deep_set(profile, path, value);
        const std::string& last = path.back();
        if (path.size() == 3 && path[0] == "spec" && path[1] == "page") {
            for (const auto& [cm_path, side] : _MARGIN_TWIPS) {
                // Comparing whole paths finds the one side this edit concerns. A value that is not
                // a number has no twips to derive, so the twin is left alone.
                if (split_path(cm_path) != path || !value.is_number()) continue;
                // 2.5 centimetres come to a little over 1417 twips and are stored as the text
                // "1417", the fraction being cut. The bound test comes before the cast because an
                // oversized double cannot be converted.
                const double tw = std::trunc(value.get<double>() * _TWIPS_PER_CM);
                if (std::isfinite(tw) && std::fabs(tw) < numfmt::LONG_LONG_RANGE)
                    _deep_set(profile, {"spec", "page", std::string(side)},
                              std::to_string(static_cast<long long>(tw)));
            }
        } else if (last == "sz" && value.is_number()) {
            // The display size would otherwise go on naming the extracted size in the check's
            // findings and the summaries, beside the corrected half-points.
            KeyPath size_path = path;
            size_path.back() = "size";
            // The name is replaced only where one exists; none is added. 24 half-points are 12
            // points and give "小四", while 25 give "12.5pt".
            if (!_deep_get(profile, size_path).is_null())
                _deep_set(profile, size_path, size_name(value.get<double>() / 2));
        }
    }
}

// Accepts the count as a boolean, a number or a text. A missing, unreadable or oversized value
// counts as 0, which makes the dialog show its warning about a template without comments.
long long _comment_count(const Json& profile) {
    const Json& n = json::get(profile, "comment_count");
    if (n.is_boolean()) return n.get<bool>() ? 1 : 0;
    if (n.is_number_integer()) return n.get<long long>();
    if (n.is_number()) {
        const double t = std::trunc(n.get<double>());
        return std::isfinite(t) && std::fabs(t) < numfmt::LONG_LONG_RANGE ? static_cast<long long>(t) : 0;
    }
    if (n.is_string()) return text::parse_int(n.get_ref<const std::string&>()).value_or(0);
    return 0;
}

// A positive result scrolls down. X11 reports the wheel as buttons 4 and 5 without a delta;
// elsewhere the delta counts, with 120 for a notch. 240 gives -6 and -120 gives 3. A delta below
// one notch still moves three units by its sign, where the division would give 0 and no movement.
int _confirm_wheel_units(int button, int delta) {
    if (button == 4) return -3;
    if (button == 5) return 3;
    if (std::abs(delta) >= 120) return -(delta / 120) * 3;  // whole notches, cut toward zero
    return delta > 0 ? -3 : 3;
}

// Unlike _confirm_wheel_units, this ignores the size of the delta: one event moves three units,
// however far the wheel was turned.
int _manual_wheel_units(int button, int delta) {
    if (button == 4) return -3;
    if (button == 5) return 3;
    return delta > 0 ? -3 : 3;
}

// Registers one Tcl command and binds the wheel of each target to it. The "break" ends the
// handling of the event after the widget's own binding, so a combobox does not change its value
// when the user merely scrolls over it.
void bind_form_wheel(tk::Interp& tk, const std::string& name, const std::string& top, const std::string& canvas,
                     const std::vector<std::string>& targets, int (*units)(int button, int delta)) {
    const std::string wheel = tk.command(name, [&tk, canvas, units](const tk::Words& a) {
        // Missing arguments count as 0. The wheel event passes button 0 and its delta through %D,
        // while the two button events pass their number and a delta of 0.
        const int button = a.size() > 0 ? to_int(a[0]) : 0;
        const int delta = a.size() > 1 ? to_int(a[1]) : 0;
        tk.call({canvas, "yview", "scroll", std::to_string(units(button, delta)), "units"});
        return std::string();
    });
    for (const std::string& w : targets) {
        tk.call({"bind", w, "<MouseWheel>", tk::list({wheel, "0", "%D"}) + "\nbreak"});
        tk.call({"bind", w, "<Button-4>", tk::list({wheel, "4", "0"}) + "\nbreak"});
        tk.call({"bind", w, "<Button-5>", tk::list({wheel, "5", "0"}) + "\nbreak"});
    }
    // Catches wheel turns over parts of the window that are not targets. A widget's binding tags
    // include its toplevel, so one binding there covers them, and class bindings, which come
    // earlier, still run.
    for (const char* ev : {"<MouseWheel>", "<Button-4>", "<Button-5>"}) tk.call({"bind", top, ev, "break"});
}

// Size is settled before position, since the position depends on the reduced size. A window of 620
// by 620 at 90, 30 on a screen of 1366 by 600 keeps its width and x, shrinks to 520 high and moves
// up to y 16. A screen size of 0 or less leaves that direction as asked.
DialogPlace fit_on_screen(int w, int h, int x, int y, int sw, int sh) {
    // Room left for the window manager's title bar and a desktop task bar.
    constexpr int kTitle = 32, kTaskbar = 48, kSide = 8;
    DialogPlace p{w, h, x, y};
    if (sw > 0) p.width = std::max(1, std::min(w, sw - 2 * kSide));
    if (sh > 0) p.height = std::max(1, std::min(h, sh - kTitle - kTaskbar));
    // Zero has the last word, so on a very small screen the window overhangs at the right or
    // bottom and its top left corner stays in reach.
    if (sw > 0) p.x = std::max(0, std::min(x, sw - kSide - p.width));
    if (sh > 0) p.y = std::max(0, std::min(y, sh - kTaskbar - p.height - kTitle / 2));
    return p;
}

// ---- Dialog helpers shared by both form dialogs ----

int App::_place_dialog(const std::string& top, int w, int h, int dx, int dy) {
    const std::string size = _geo(w, h);
    int gw = w, gh = h;
    // A failed scan may already have overwritten the width, so both numbers are set back together.
    if (std::sscanf(size.c_str(), "%dx%d", &gw, &gh) != 2) gw = w, gh = h;
    const DialogPlace p = fit_on_screen(gw, gh, to_int(tk.call({"winfo", "rootx", root})) + dx,
                                        to_int(tk.call({"winfo", "rooty", root})) + dy,
                                        to_int(tk.call({"winfo", "screenwidth", top})),
                                        to_int(tk.call({"winfo", "screenheight", top})));
    tk.call({"wm", "geometry", top,
             std::to_string(p.width) + "x" + std::to_string(p.height) + "+" + std::to_string(p.x) + "+" +
                 std::to_string(p.y)});
    return p.width;
}

void App::_grab_when_viewable(const std::string& top) {
    // A local grab needs a viewable window; one not yet mapped takes the grab when it is.
    auto grab = [this, top] {
        // The window can disappear between the two questions and the grab, and a grab can be
        // refused. Either would raise a Tcl error inside an event callback, so it is swallowed and
        // the dialog goes on without a grab.
        try {
            if (tk.call({"winfo", "exists", top}) == "1" && tk.call({"winfo", "viewable", top}) == "1")
                tk.call({"grab", "set", top});
        } catch (const std::exception&) {
        }
    };
    tk.call({"update", "idletasks"});
    // Handling the idle tasks can run callbacks that destroy the window, so its existence is asked
    // again before anything else is done with it.
    if (tk.call({"winfo", "exists", top}) != "1") return;
    if (tk.call({"winfo", "viewable", top}) == "1")
        grab();
    else
        tk.call({"bind", top, "<Map>", tk.action("dialog_grab", grab)});
}

// Blocks until the window is destroyed while events go on being served, so the buttons and fields
// work during the wait. Whatever must happen while the dialog is open has to be scheduled before
// the last line.
void App::_hold_modal(const std::string& top, const DialogView& view) {
    _grab_when_viewable(top);
    if (on_dialog_shown) {
        auto hook = on_dialog_shown;
        // The hook is posted as a timer because tkwait does not return until the dialog has
        // closed; the timer fires within that wait. Hook and view are copied, so they do not
        // depend on the caller's variables.
        tk.after(0, [this, hook, view] {
            if (tk.call({"winfo", "exists", view.top}) == "1") hook(view);
        });
    }
    // tkwait raises an error for a window that does not exist, and the grab step above may have
    // let it be closed already.
    if (tk.call({"winfo", "exists", top}) == "1") tk.call({"tkwait", "window", top});
}

// ---- The confirmation dialog ----

std::pair<bool, std::vector<App::ProfileEdit>> App::_profile_confirm_dialog(const Json& profile) {
    struct Result {
        bool ok = false;
        std::vector<ProfileEdit> edits;
    };
    // Shared between this function and the button callbacks, which are stored in the interpreter
    // as copies. A plain local copied into them would not bring the answer back here.
    auto result = std::make_shared<Result>();
    // The counter is raised once here, and the variable prefix below uses the same number. Each
    // dialog thus has its own window path and its own variables.
    const std::string top = ".profile_confirm" + std::to_string(++modal_count_);
    const std::string var_prefix = "::vlm::confirm" + std::to_string(modal_count_) + "_";
    std::vector<std::string> vars;
    // The row variables are global in Tcl and outlive the window, so both ways out of this
    // function must remove them, after the window is gone. A live entry widget would create its
    // linked variable again.
    auto forget_vars = [&] {
        for (const auto& v : vars) tk.eval_script("unset -nocomplain " + tk::list({v}));
    };
    DialogView view;
    view.top = top;
    // What the summary and the rows show: only what the check and the fixer will apply.
    const Json applied = _applied_requirements(profile);
    try {
        tk.call({"toplevel", top, "-background", PAPER});
        tk.call({"wm", "title", top, "学校模板要求 · 请确认"});
        tk.call({"wm", "transient", top, root});
        const int width = _place_dialog(top, 620, 620, 90, 30);

        const std::string title = widget_path(top, "title");
        tk.call({"label", title, "-text", "已提取出学校模板的格式要求", "-font", "F_DIALOG_TITLE", "-fg", INK, "-bg",
                 PAPER});
        tk.call({"pack", title, "-pady", "14 2"});
        const std::string hint = widget_path(top, "hint");
        tk.call({"label", hint, "-text", "请核对是否与学校规定一致；如有不准，可直接修改后确认。", "-font", "F_SMALL",
                 "-fg", MUTED, "-bg", PAPER});
        tk.call({"pack", hint, "-pady", "0 6"});

        const long long n = _comment_count(profile);
        const bool has_comments = n > 0;
        const std::string bg = has_comments ? std::string(OK_BG) : std::string(WARN_BG);
        const std::string border = has_comments ? std::string(OK_LINE) : std::string(WARN_LINE);
        const std::string note = widget_path(top, "note");
        tk.call({"frame", note, "-bg", bg, "-highlightthickness", "1", "-highlightbackground", border,
                 "-highlightcolor", border});
        tk.call({"pack", note, "-fill", "x", "-padx", "16", "-pady", "0 6"});
        const std::string note_text =
            has_comments ? "已读取学校模板批注 " + std::to_string(n) + " 条 —— 以下要求以【批注】为准（最权威）。"
                         : "该模板【未检测到批注】。学校批注是最权威的格式要求；无批注时以下要求来自模板样式定义 / "
                           "通用规范，可能与学校规定有出入，请仔细核对后再确认。";
        const std::string note_lbl = widget_path(note, "text");
        // Never wider than the note itself, so a smaller dialog still shows the whole text.
        const int wrap = std::max(200, std::min(560, width - 2 * 16 - 2 * 10 - 8));
        tk.call({"label", note_lbl, "-font", "F_SMALL", "-justify", "left", "-anchor", "w", "-wraplength",
                 std::to_string(wrap), "-bg", bg, "-fg", has_comments ? std::string(OK_INK) : std::string(WARN_INK)});
        set_wrapped_text(tk, note_lbl, note_text);
        tk.call({"pack", note_lbl, "-fill", "x", "-padx", "10", "-pady", "6"});
        view.note = note_lbl;

        const std::string sum_frame = widget_path(top, "summary");
        tk.call({"frame", sum_frame, "-bg", PANEL, "-highlightthickness", "1", "-highlightbackground", LINE,
                 "-highlightcolor", LINE});
        tk.call({"pack", sum_frame, "-fill", "x", "-padx", "16", "-pady", "3"});
        const std::string summary = widget_path(sum_frame, "text");
        const std::string summary_bar = widget_path(sum_frame, "bar");
        tk.call({"text", summary, "-height", "6", "-wrap", "word", "-bg", std::string(SUMMARY_BG), "-fg", INK, "-font", "F_SMALL",
                 "-relief", "flat", "-padx", "10", "-pady", "6"});
        tk.call({"ttk::scrollbar", summary_bar, "-orient", "vertical", "-command", tk::list({summary, "yview"})});
        // The bar shows only while the summary holds more than its six lines show. Narrowed by the
        // bar, the text only grows longer, so the bar never comes and goes by turns.
        const std::string follow = tk.command("summary_view", [this, summary, summary_bar](const tk::Words& a) {
            // Tk calls this with the visible fractions whenever the view changes, possibly while
            // the window is being taken down, hence the test that the bar still exists.
            if (a.size() != 2 || tk.call({"winfo", "exists", summary_bar}) != "1") return std::string();
            tk.call({summary_bar, "set", a[0], a[1]});
            // Compared as text, since Tk reports the two ends as exactly "0.0" and "1.0".
            const bool all_shown = a[0] == "0.0" && a[1] == "1.0";
            if (all_shown && packed(summary_bar)) tk.call({"pack", "forget", summary_bar});
            // Space is handed out in packing order, so the bar is put before the text. Behind it,
            // the expanding text would have taken the width already.
            if (!all_shown && !packed(summary_bar))
                tk.call({"pack", summary_bar, "-side", "right", "-fill", "y", "-before", summary});
            return std::string();
        });
        tk.call({summary, "configure", "-yscrollcommand", follow});
        tk.call({"pack", summary, "-side", "left", "-fill", "x", "-expand", "1"});
        // The text goes in before the widget is disabled, because a disabled text widget ignores
        // insertions from the program as well.
        tk.call({summary, "insert", "1.0", text::join(_profile_summary(applied), "\n")});
        tk.call({summary, "configure", "-state", "disabled"});
        view.summary = summary;
        view.summary_bar = summary_bar;

        const std::string prompt = widget_path(top, "prompt");
        tk.call({"label", prompt, "-text", "如需修正，直接修改下列项目（留空表示保持提取结果）", "-font", "F_SMALL",
                 "-fg", ACCENT, "-bg", PAPER, "-anchor", "w"});
        tk.call({"pack", prompt, "-fill", "x", "-padx", "18", "-pady", "8 2"});

        const std::string area = widget_path(top, "area");
        const tk::Words area_pack{"-fill", "both", "-expand", "1", "-padx", "18 0", "-pady", "3"};
        tk.call({"frame", area, "-bg", PAPER});
        tk::Words pack_area{"pack", area};
        pack_area.insert(pack_area.end(), area_pack.begin(), area_pack.end());
        tk.call(pack_area);
        // The rows scroll as the about and help pages do.
        const std::string form = _scroll_frame(tk, area);
        const std::string canvas = tk.call({"winfo", "parent", form});
        view.canvas = canvas;
        view.form = form;

        std::vector<RowRecord> rows;
        std::vector<std::string> row_vars;
        std::vector<std::string> wheel_targets{canvas, form};
        // The index names the widgets, the grid row and the variable of each field. Rows and
        // variables are appended together at the end of the loop, and the checks rely on their
        // positions matching.
        for (std::size_t i = 0; i < EDIT_FIELDS.size(); ++i) {
            const EditField& f = EDIT_FIELDS[i];
            const std::string r = std::to_string(i);
            const std::string lbl = widget_path(form, "l" + r);
            tk.call({"label", lbl, "-text", std::string(f.label), "-font", "F_SMALL", "-fg", INK, "-bg", PAPER});
            tk.call({"grid", lbl, "-row", r, "-column", "0", "-sticky", "e", "-padx", "0 10", "-pady", "3"});
            const std::string initial = _initial_text(f, applied);
            const std::string var = var_prefix + r;
            // Noted before it is set, so that a failure further on still finds it in the list to
            // be removed.
            vars.push_back(var);
            tk.set_var(var, initial);
            const std::string w = widget_path(form, "v" + r);
            if (f.kind == FieldKind::align) {
                tk::Words labels;
                for (const auto& [code, label] : ALIGN_DISPLAY) labels.emplace_back(label);
                tk.call({"ttk::combobox", w, "-textvariable", var, "-state", "readonly", "-width", "20", "-font",
                         "F_SMALL", "-values", tk::list(labels)});
            } else if (f.kind == FieldKind::ref) {
                tk.call({"entry", w, "-textvariable", var, "-state", "disabled", "-width", "28", "-font", "F_SMALL",
                         "-relief", "flat", "-bd", "0", "-disabledbackground", PAPER, "-disabledforeground",
                         initial == "已提取" ? OKC : MUTED});
            } else if (const RowValue v = _row_value(f);
                       v == RowValue::font || v == RowValue::size || v == RowValue::line) {
                // The choices the manual form offers; anything else may be typed and is checked.
                tk::Words choices;
                if (v == RowValue::font)
                    for (std::string_view c : _MANUAL_ZH_FONTS) choices.emplace_back(c);
                else
                    for (std::string& c : v == RowValue::size ? _size_choices() : _line_choices())
                        choices.push_back(std::move(c));
                tk.call({"ttk::combobox", w, "-textvariable", var, "-width", "20", "-font", "F_SMALL", "-values",
                         tk::list(choices)});
            } else {
                tk.call({"entry", w, "-textvariable", var, "-width", "22", "-font", "F_SMALL", "-relief", "solid",
                         "-bd", "1"});
            }
            tk.call({"grid", w, "-row", r, "-column", "1", "-sticky", "w", "-pady", "3"});
            // A field reached by Tab is scrolled into view, so the focus is never out of sight.
            tk.call({"bind", w, "<FocusIn>", "+" + tk.action("confirm_see", [this, canvas, form, w] {
                         if (tk.call({"winfo", "exists", w}) != "1") return;
                         const double fh = std::stod(tk.call({"winfo", "height", form}));
                         const double ch = std::stod(tk.call({"winfo", "height", canvas}));
                         // When the whole form fits in the canvas there is nothing to scroll.
                         if (fh <= 0 || fh <= ch) return;
                         const double y = std::stod(tk.call({"winfo", "y", w}));
                         const double h = std::stod(tk.call({"winfo", "height", w}));
                         // The view comes as fractions of the form, which its height turns into
                         // pixels. With a form of 600 in a canvas of 200 at the top, a field at
                         // 250 with height 24 ends at 274, below the visible 200, so the view
                         // moves to (250 + 24 + 6 - 200) / 600, about 0.13. The 6 is a small gap
                         // around the field.
                         const auto view = tk::split_list(tk, tk.call({canvas, "yview"}));
                         const double top_px = std::stod(view.at(0)) * fh, bottom_px = std::stod(view.at(1)) * fh;
                         if (y < top_px) tk.call({canvas, "yview", "moveto", std::to_string(std::max(0.0, y - 6) / fh)});
                         else if (y + h > bottom_px)
                             tk.call({canvas, "yview", "moveto", std::to_string((y + h + 6 - ch) / fh)});
                     })});
            rows.push_back({_row_candidates(f), f.kind, initial, std::string(f.label)});
            row_vars.push_back(var);
            view.fields[std::string(f.label)] = {var, w, lbl, ""};
            wheel_targets.push_back(lbl);
            wheel_targets.push_back(w);
        }

        // Every part of the form scrolls it, so the wheel works wherever the pointer rests over
        // the rows; no wheel turn in the dialog reaches the main window behind it.
        bind_form_wheel(tk, "confirm_wheel", top, canvas, wheel_targets, _confirm_wheel_units);

        // Captures rows and variable names by value: they are locals of the try block, and the
        // button is pressed later, during the wait in _hold_modal.
        auto confirm = [this, result, rows, row_vars, top] {
            std::vector<std::string> texts;
            for (const auto& v : row_vars) texts.push_back(tk.get_var(v));
            // A value the check cannot read is said now, while it can still be corrected.
            if (const std::string why = _refusal(rows, texts); !why.empty()) {
                message_box("warning", "请修改后再确认", why);
                return;
            }
            result->edits = _collect_edits(rows, texts);
            result->ok = true;
            // Destroying the window is what ends the wait in _hold_modal.
            tk.call({"destroy", top});
        };
        auto give_up = [this, result, top] {
            result->ok = false;
            tk.call({"destroy", top});
        };
        const auto buttons = button_row(tk, widget_path(top, "btns"), {"-side", "bottom", "-fill", "x", "-pady", "10"},
                                        {{"ok", "确认，使用此要求", true, confirm},
                                         {"cancel", "不使用此要求（按通用规范检查）", false, give_up}});
        // Packed again after the bar, the form area gets only the height the bar leaves.
        tk.call({"pack", "forget", area});
        tk.call(pack_area);
        view.confirm = buttons[0];
        view.cancel = buttons[1];
        // Return confirms, as the default button of any office dialog does; an open drop-down
        // list of a field takes its own Return first.
        for (const char* ev : {"<Return>", "<KP_Enter>"}) tk.call({"bind", top, ev, tk::list({buttons[0], "invoke"})});

        // Runs once the event loop is going. The user may have closed the dialog by then, so the
        // canvas is looked for first.
        tk.after(10, [this, canvas] {
            if (tk.call({"winfo", "exists", canvas}) == "1") tk.call({canvas, "yview", "moveto", "0"});
        });
    } catch (const std::exception& e) {
        // Removing the window may fail in its turn. That second error is dropped so that the
        // first, which explains the failure, is the one reported.
        try {
            if (tk.call({"winfo", "exists", top}) == "1") tk.call({"destroy", top});
        } catch (const std::exception&) {
        }
        forget_vars();
        throw Error(std::string("无法打开“学校模板要求 · 请确认”窗口：") + e.what());
    }
    _hold_modal(top, view);
    // The window is gone at this point, so no widget is linked to the variables any more. The
    // typed texts were already read by the confirm callback.
    forget_vars();
    if (!result->ok) return {false, {}};
    return {true, result->edits};
}

}  // namespace vlm::gui
