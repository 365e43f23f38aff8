#include "vlm_app/core/docxutils/punct.hpp"

#include "vlm_app/core/docxutils/package.hpp"

#include <array>
#include <iterator>
#include <vector>

namespace vlm::docxutils {

namespace {

bool cjk_cp(char32_t c) { return c >= 0x3400 && c <= 0x9FFF; }

// One code point read leniently: a byte that starts no valid sequence stands alone (never CJK),
// so text that is not valid UTF-8 is carried through byte for byte.
struct Cp {
    char32_t c;
    std::size_t len;
};

Cp decode_at(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c0 = b(i);
    if (c0 < 0x80) return {c0, 1};
    std::size_t n = 0;
    char32_t cp = 0, min = 0;
    if ((c0 & 0xE0) == 0xC0) {
        n = 2, cp = c0 & 0x1F, min = 0x80;
    } else if ((c0 & 0xF0) == 0xE0) {
        n = 3, cp = c0 & 0x0F, min = 0x800;
    } else if ((c0 & 0xF8) == 0xF0) {
        n = 4, cp = c0 & 0x07, min = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    if (i + n > s.size()) return {0xFFFD, 1};
    for (std::size_t k = 1; k < n; ++k) {
        unsigned char ck = b(i + k);
        if ((ck & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (ck & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
    return {cp, n};
}

struct MarkRow {
    char half;
    const char* full;
    const char* key;
};
constexpr MarkRow MARKS[] = {
    {',', "，", "comma"},    {';', "；", "semicolon"}, {':', "：", "colon"},
    {'?', "？", "question"}, {'!', "！", "exclaim"},
};

const MarkRow* mark_row(char32_t c) {
    for (const auto& m : MARKS)
        if (c == static_cast<unsigned char>(m.half)) return &m;
    return nullptr;
}

}  // namespace

const re::Regex& _cjk_re() {
    static const re::Regex rx("[\\x{3400}-\\x{9fff}]");
    return rx;
}

bool _is_cjk(std::string_view ch) { return !ch.empty() && _cjk_re().match(ch).has_value(); }

namespace {

// Conversions by row of MARKS, the last slot for brackets.
using RowCounts = std::array<long long, std::size(MARKS) + 1>;

// The text with its marks converted into `out`, false (and `out` untouched) when nothing is:
// most texts of a thesis that hold a half-width mark hold it among Latin text, and are left as
// they are without being copied.
bool convert(std::string_view text, std::string& out, RowCounts& n) {
    if (text.find_first_of(HALF_WIDTH_MARKS) == std::string_view::npos) return false;

    // Pairing pass: each open bracket remembers how many CJK characters preceded it, so a pair
    // encloses CJK exactly when the count has grown by its closing bracket.
    struct Open {
        std::size_t off;
        std::size_t cjk_seen;
    };
    std::vector<Open> stack;
    std::vector<bool> marked;  // by byte offset; empty when the text opens no bracket
    if (text.find('(') != std::string_view::npos) {
        marked.assign(text.size(), false);
        std::size_t cjk_seen = 0;
        for (std::size_t i = 0; i < text.size();) {
            Cp cp = decode_at(text, i);
            if (cp.c == '(') {
                stack.push_back({i, cjk_seen});
            } else if (cp.c == ')' && !stack.empty()) {
                Open open = stack.back();
                stack.pop_back();
                if (cjk_seen > open.cjk_seen) marked[open.off] = marked[i] = true;
            } else if (cjk_cp(cp.c)) {
                ++cjk_seen;
            }
            i += cp.len;
        }
    }

    n.fill(0);
    bool changed = false;
    bool prev_cjk = false;
    std::size_t copied = 0;  // text before this offset is in `out`
    for (std::size_t i = 0; i < text.size();) {
        Cp cp = decode_at(text, i);
        const MarkRow* m = mark_row(cp.c);
        const char* full = nullptr;
        if (m && prev_cjk) {
            full = m->full;
            ++n[m - MARKS];
        } else if ((cp.c == '(' || cp.c == ')') && !marked.empty() && marked[i]) {
            full = cp.c == '(' ? "（" : "）";
            ++n[std::size(MARKS)];
        }
        if (full) {
            if (!changed) {
                out.clear();
                out.reserve(text.size() + 16);
                changed = true;
            }
            out.append(text.substr(copied, i - copied)).append(full);
            copied = i + cp.len;
        }
        prev_cjk = cjk_cp(cp.c);
        i += cp.len;
    }
    if (changed) out.append(text.substr(copied));
    return changed;
}

void add_counts(const RowCounts& n, PunctCounts& counts) {
    // Only marks that occur get a key.
    for (std::size_t k = 0; k < std::size(MARKS); ++k)
        if (n[k]) counts[MARKS[k].key] += n[k];
    if (n[std::size(MARKS)]) counts["parenthesis"] += n[std::size(MARKS)];
}

}  // namespace

std::pair<std::string, PunctCounts> replace_punct_in_text(std::string_view text) {
    PunctCounts counts;
    std::string out;
    RowCounts n;
    if (!convert(text, out, n)) return {std::string(text), counts};
    add_counts(n, counts);
    return {std::move(out), std::move(counts)};
}

PunctCounts replace_punct_in_paragraph(xml::Element& p) {
    static const xml::Name T(w("t"));
    PunctCounts total;
    std::string out;
    RowCounts n;
    p.for_each_descendant([&](xml::Element& t) {
        if (t.tag == T && convert(t.text, out, n)) {
            t.text = out;
            add_counts(n, total);
        }
        return xml::Visit::go_on;
    });
    return total;
}

std::string punct_counts_summary(const PunctCounts& counts) {
    std::string out;
    for (const auto& row : PUNCT_LABELS) {
        auto it = counts.find(std::string(row.key));
        if (it == counts.end()) continue;
        if (!out.empty()) out += "；";
        out += row.label;
        out += " ×";
        out += std::to_string(it->second);
    }
    return out;
}

long long punct_total(const PunctCounts& counts) {
    long long sum = 0;
    for (const auto& [k, v] : counts) sum += v;
    return sum;
}

long long punct_total(const std::optional<PunctCounts>& counts) { return counts ? punct_total(*counts) : 0; }

}  // namespace vlm::docxutils
