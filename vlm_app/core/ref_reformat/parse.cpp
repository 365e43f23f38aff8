// One reference entry split into authors, title, type tag, source and year, and the cleaners of
// its spaces and punctuation. No rule here changes the wording of an entry.
#include "vlm_app/core/ref_reformat/detail.hpp"
#include "vlm_app/core/ref_reformat/ref_reformat.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace vlm::ref_reformat {
namespace detail {

std::string decimal_value(std::string_view digits) { return text::canonical_digits(digits); }

const re::Regex& type_tag_re() {
    // The codes of GB/T 7714-2015, two-letter codes first, with their carriers ("/OL", "/CD").
    static const re::Regex rx(
        R"(\[((?:EB|DB|DS|CP|CM|J|M|C|D|N|R|S|P|G|Z|K|A)(?:/[A-Z]{1,3})*)\][ ]*(//)?)");
    return rx;
}

const re::Regex& number_prefix_re() {
    static const re::Regex rx(R"(^\s*\[\d+\]\s*)");
    return rx;
}

std::string without_number_prefix(std::string_view text) {
    return text::strip(number_prefix_re().sub(text, [](const re::Match&) { return std::string(); }, 1));
}

}  // namespace detail

namespace {

std::string group1(const re::Match& m) { return m.str(1); }

std::string collapse_spaces(std::string_view s) {
    static const re::Regex ws(R"(\s+)");
    return text::strip(ws.sub(s, [](const re::Match&) { return std::string(" "); }));
}

std::string rstrip_any(std::string s, std::u32string_view chars) {
    std::u32string u = text::to_u32(s);
    while (!u.empty() && chars.find(u.back()) != std::u32string_view::npos) u.pop_back();
    return text::to_utf8(u);
}

const re::Regex& year_re() {
    static const re::Regex rx(R"((?:19|20)\d{2})");
    return rx;
}

const re::Regex& head_split_re() {
    static const re::Regex rx(R"([.。](?=\s*[^a-z\s.。]))");
    return rx;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The code point that ends just before byte `pos`.
char32_t previous_code_point(std::string_view s, std::size_t pos) {
    if (pos == 0) return 0;
    std::size_t b = pos - 1;
    while (b > 0 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
    std::u32string u = text::to_u32(s.substr(b, pos - b));
    return u.empty() ? 0 : u.front();
}

// Whether the period at byte `at` joins two parts of one name: a word of two or more letters before
// it and, straight after, lower-case letters or two or more capitals ("Vue.js", "index.html",
// "ASP.NET", "Socket.IO"). A single letter before it is an initial ("Smith J.R."), and a
// capitalised word after it a new word ("Organization.Factors", "Comput.Sci").
bool inside_word(std::string_view s, std::size_t at) {
    if (at < 2 || at + 1 >= s.size() || s[at] != '.' || !is_ascii_letter(s[at - 1]) || !is_ascii_letter(s[at - 2]))
        return false;
    std::size_t end = at + 1;
    bool lower = false, upper = false;
    for (; end < s.size() && is_ascii_letter(s[end]); ++end) (s[end] >= 'a' ? lower : upper) = true;
    const std::size_t run = end - at - 1;
    return run > 0 && (!upper || (!lower && run >= 2));
}

char32_t first_code_point(std::string_view s) {
    const std::u32string u = text::to_u32(s.substr(0, std::min<std::size_t>(s.size(), 4)));
    return u.empty() ? 0 : u.front();
}

// The period that ends the author list. An initial's period stays with the names: one before a
// list separator ("He K., Zhang X.") and, while another period follows a space, one glued to the
// next letter ("Smith J.R. Title"); "Smith J.Title" still splits at its only period.
std::optional<re::Match> author_list_end(const std::string& head) {
    std::optional<re::Match> glued;
    for (const auto& m : head_split_re().finditer(head)) {
        const std::string_view after(std::string_view(head).substr(m.end_byte(0)));
        // A period between digits belongs to a number: "GB/T 7713.3", "Python 3.6", "825.2".
        if (text::is_digit(first_code_point(after)) && text::is_digit(previous_code_point(head, m.start_byte(0))))
            continue;
        const std::string next = text::lstrip(after).substr(0, 3);
        if (text::starts_with(next, ",") || text::starts_with(next, ";") || next == "，" || next == "；") continue;
        if (!after.empty() && is_ascii_letter(after.front())) {
            if (!glued && !inside_word(head, m.start_byte(0))) glued = m;
            continue;
        }
        return m;
    }
    return glued;
}

// Byte ranges, in text order, of tokens whose periods belong to them: web addresses, DOIs,
// e-mail addresses and bare domain names.
std::vector<std::pair<std::size_t, std::size_t>> kept_spans(std::string_view s) {
    static const re::Regex addresses(
        R"((?:https?|ftp)://[!-~]+|www\.[!-~]+|\b10\.\d{4,9}/[!-~]+|[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})",
        re::IGNORECASE);
    // A whole dotted run at once (atomic, so a long run is scanned once), kept when its last label
    // is a common lower-case domain ending: "Smith J.Com" stays a name and an initial.
    static const re::Regex dotted(R"(\b(?>[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+)(?:/[!-~]*)?)");
    static const std::vector<std::string> endings = {"com", "org", "net", "edu", "gov", "cn", "io"};
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const auto& m : addresses.finditer(s)) spans.emplace_back(m.start_byte(0), m.end_byte(0));
    for (const auto& m : dotted.finditer(s)) {
        const std::string token = m.str(0);
        const std::string host = token.substr(0, token.find('/'));
        const std::string last = host.substr(host.rfind('.') + 1);
        if (std::find(endings.begin(), endings.end(), last) != endings.end())
            spans.emplace_back(m.start_byte(0), m.end_byte(0));
    }
    std::sort(spans.begin(), spans.end());
    return spans;
}


}  // namespace

namespace detail {

std::string spaced_addresses(std::string_view s) {
    static const re::Regex rx(R"(\.(?=(?:https?|ftp)://|www\.))", re::IGNORECASE);
    const auto spans = kept_spans(s);
    return rx.sub(s, [&](const re::Match& m) {
        const std::size_t at = m.start_byte(0);
        for (const auto& [begin, end] : spans)
            if (begin <= at && at < end) return std::string(".");
        return std::string(". ");
    });
}

}  // namespace detail

std::string _clean(std::string_view text) {
    if (text.empty()) return "";
    static const re::Regex stray(R"(([,，、;；:：])\s*[.。]+)");
    return text::strip(stray.sub(collapse_spaces(text), group1));
}

std::string _clean_author(std::string_view author) {
    static const re::Regex before(R"(\s+([,，;；]))");
    static const re::Regex after(R"(([,，;；])\s+)");
    std::string s = _clean(author);
    s = before.sub(s, group1);
    s = after.sub(s, [](const re::Match& m) { return m.str(1) + " "; });
    return text::strip(s);
}

std::string _fallback_normalize(std::string_view raw) {
    static const re::Regex glued(R"([.。](?=[A-Za-z0-9]))");
    const std::string s = _clean(raw);
    const auto spans = kept_spans(s);
    std::size_t next_span = 0;  // matches come in text order, so the spans are walked once
    const std::string out = glued.sub(s, [&](const re::Match& m) {
        const std::size_t at = m.start_byte(0);
        const std::string mark = m.str(0);
        while (next_span < spans.size() && spans[next_span].second <= at) ++next_span;
        for (std::size_t i = next_span; i < spans.size() && spans[i].first <= at; ++i)
            if (at < spans[i].second) return mark;
        // A period between digits is a decimal point, a version or a date ("3.5", "2019.01").
        if (mark == "." && text::is_digit(previous_code_point(s, at))) return mark;
        if (inside_word(s, at)) return mark;
        return mark + " ";
    });
    return text::strip(out);
}

namespace {

// Whether the four code points before `at` are a year standing on its own ("1977", not "1314"
// inside a patent number).
bool year_ends_at(const std::u32string& u, std::size_t at) {
    if (at < 4 || (at > 4 && text::is_digit(u[at - 5]))) return false;
    for (std::size_t k = at - 4; k < at; ++k)
        if (!text::is_digit(u[k])) return false;
    const int c0 = text::digit_value(u[at - 4]), c1 = text::digit_value(u[at - 3]);
    return (c0 == 1 && c1 == 9) || (c0 == 2 && c1 == 0);
}

// Whether pages stand from `from` to the end of the entry or its next full stop: "80", "468-471".
bool pages_follow(const std::u32string& u, std::size_t from) {
    std::size_t k = from;
    const auto digits = [&] {
        const std::size_t begin = k;
        while (k < u.size() && text::is_digit(u[k])) ++k;
        return k > begin;
    };
    if (!digits()) return false;
    if (k < u.size() && std::u32string_view(U"-\u2013\u2014\uFF0D~\uFF5E").find(u[k]) != std::u32string_view::npos) {
        ++k;
        if (!digits()) return false;
    }
    return k == u.size() || std::u32string_view(U".\uFF0E\u3002 ").find(u[k]) != std::u32string_view::npos ||
           text::is_space(u[k]);
}


// Whether a volume with its issue stands at `from`: digits and an opening parenthesis, "32(5)".
bool volume_follows(const std::u32string& u, std::size_t from) {
    std::size_t k = from;
    while (k < u.size() && text::is_digit(u[k])) ++k;
    return k > from && k < u.size() && (u[k] == U'(' || u[k] == U'\uFF08');
}

}  // namespace

std::string _half_width(std::string_view raw) {
    const auto half = [](char32_t c) { return c >= 0xFF01 && c <= 0xFF5E ? c - 0xFEE0 : c == 0x3000 ? U' ' : c; };
    const std::u32string u = text::to_u32(raw);
    std::u32string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        const char32_t h = half(u[i]);
        out += h;
        if (h == u[i] || std::u32string_view(U",;:.").find(h) == std::u32string_view::npos) continue;
        const char32_t next = i + 1 < u.size() ? half(u[i + 1]) : 0;
        // No space before a closing mark or a web address's "//", nor in a number ("200610171314．3").
        if (next == 0 || text::is_space(next) || std::u32string_view(U",;:.)]/").find(next) != std::u32string_view::npos)
            continue;
        if (h == U'.' && i > 0 && text::is_digit(u[i - 1]) && text::is_digit(next)) {
            // A year and the pages after it ("1977．80．") are two parts; other digits make a number.
            if (!year_ends_at(u, i)) continue;
            if (pages_follow(u, i + 1)) out.back() = U':';
            // A volume and its issue after the year ("2012．32(5)") follow a comma.
            else if (volume_follows(u, i + 1)) out.back() = U',';
        }
        out += U' ';
    }
    return text::to_utf8(out);
}

std::pair<ParsedReference, double> parse_ref(std::string_view raw) {
    const std::string t = collapse_spaces(raw);
    ParsedReference f;
    double conf = 0.5;

    std::string head = t, tail;
    const auto tag = detail::type_tag_re().search(t);
    if (tag) {
        f.type = tag->str(1);
        f.joiner = tag->str(2);
        conf += 0.15;
        head = text::strip(std::string_view(t).substr(0, tag->start_byte(0)));
        tail = text::strip(std::string_view(t).substr(tag->end_byte(0)));
    }

    const std::string& year_in = tag ? tail : t;
    if (const auto y = year_re().search(year_in)) {
        f.year = y->str(0);
        conf += 0.15;
    } else if (tag) {
        // A year set off on its own before the title, as author-year lists write it ("RFCs.2004.",
        // "张三, 2019."); a year that begins a title word ("2019年度报告") is the title's.
        static const re::Regex year_part(R"((?<!\d)((?:19|20)\d{2})[a-z]?(?=\s*(?:[.．。,，)）]|$)))");
        if (const auto y = year_part.search(head)) {
            f.year = y->str(1);
            conf += 0.15;
        }
    }

    if (!head.empty()) {
        if (const auto sp = author_list_end(head)) {
            const std::string a = text::strip(std::string_view(head).substr(0, sp->start_byte(0)));
            const std::string b = text::strip(std::string_view(head).substr(sp->end_byte(0)));
            if (!a.empty() && !b.empty()) {
                f.author = _clean_author(a);
                f.title = rstrip_any(b, U".。 ");
                conf += 0.15;
            }
        } else {
            f.title = _clean(head);
        }
    }

    if (!tail.empty()) f.source = _clean(tail);

    if (!f.author.empty() && !f.title.empty() && !f.type.empty())
        conf = std::min(conf + 0.2, 1.0);
    else if (!f.title.empty() && !f.type.empty())
        conf = std::min(conf + 0.1, 1.0);
    return {std::move(f), numfmt::round_half_even(conf, 2)};
}

}  // namespace vlm::ref_reformat
