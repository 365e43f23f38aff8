#include "vlm_app/core/docxutils/punct.hpp"

#include "vlm_app/core/docxutils/package.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace vlm::docxutils {

namespace {

struct MarkRow {
    char half;
    const char* full;
    const char* key;
};
constexpr MarkRow MARKS[] = {
    {',', "，", "comma"},    {';', "；", "semicolon"}, {':', "：", "colon"},
    {'?', "？", "question"}, {'!', "！", "exclaim"},
};
constexpr std::size_t BRACKETS = std::size(MARKS);  // the slot of the brackets in the counts

// By byte: one past its row of MARKS, BRACKETS + 1 for a bracket, 0 for any other. The marks are
// the only bytes the conversion looks at, and all of them are ASCII.
constexpr std::array<unsigned char, 256> ROW_OF = [] {
    std::array<unsigned char, 256> rows{};
    for (std::size_t k = 0; k < std::size(MARKS); ++k)
        rows[static_cast<unsigned char>(MARKS[k].half)] = static_cast<unsigned char>(k + 1);
    rows[static_cast<unsigned char>('(')] = rows[static_cast<unsigned char>(')')] = BRACKETS + 1;
    return rows;
}();
static_assert(
    [] {
        std::size_t n = 0;
        for (unsigned char r : ROW_OF) n += r != 0;
        for (char c : HALF_WIDTH_MARKS)
            if (!ROW_OF[static_cast<unsigned char>(c)]) return false;
        return n == HALF_WIDTH_MARKS.size();
    }(),
    "the bytes looked at are the marks that may be converted");

// Whether the three bytes at i are one character from U+3400 to U+9FFF. Text that is not valid
// UTF-8 is read leniently, a byte that starts no valid sequence standing alone: a lead byte is then
// never part of another character, so a character starts at every lead byte and every ASCII byte,
// and the bytes are looked at where they lie, with no decoding from the start.
bool cjk_at(std::string_view s, std::size_t i) {
    if (i + 3 > s.size()) return false;
    const auto b0 = static_cast<unsigned char>(s[i]), b1 = static_cast<unsigned char>(s[i + 1]),
               b2 = static_cast<unsigned char>(s[i + 2]);
    if (b0 < 0xE3 || b0 > 0xE9 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
    return b0 != 0xE3 || b1 >= 0x90;
}

std::size_t next_mark(std::string_view s, std::size_t i) {
    return next_ascii_mark(s, i, [](unsigned char b) { return ROW_OF[b] != 0; });
}

}  // namespace

const re::Regex& _cjk_re() {
    static const re::Regex rx("[\\x{3400}-\\x{9fff}]");
    return rx;
}

bool _is_cjk(std::string_view ch) { return !ch.empty() && _cjk_re().match(ch).has_value(); }

namespace {

// Conversions by row of MARKS, the last slot for brackets.
using RowCounts = std::array<long long, BRACKETS + 1>;

// The text with its marks converted into `out`, false (and `out` untouched) when nothing is:
// most texts of a thesis that hold a half-width mark hold it among Latin text, and are left as
// they are without being copied. A mark converts after a CJK character, a bracket pair when it
// encloses one; the marks being ASCII, the character before one is CJK exactly when the three
// bytes before it are one.
bool convert(std::string_view text, std::string& out, RowCounts& n, bool cjk_before = false) {
    const std::size_t from = next_mark(text, 0);
    if (from == std::string_view::npos) return false;

    // Pairing pass: each open bracket remembers how many CJK characters preceded it, so a pair
    // encloses CJK exactly when the count has grown by its closing bracket.
    struct Open {
        std::size_t off;
        std::size_t cjk_seen;
    };
    std::vector<Open> stack;
    std::vector<bool> marked;  // by byte offset; empty when the text opens no bracket
    if (const std::size_t open = text.find('(', from); open != std::string_view::npos) {
        marked.assign(text.size(), false);
        std::size_t cjk_seen = 0;
        for (std::size_t i = open; i < text.size();) {
            const char c = text[i];
            if (c == '(') {
                stack.push_back({i, cjk_seen});
            } else if (c == ')' && !stack.empty()) {
                const Open o = stack.back();
                stack.pop_back();
                if (cjk_seen > o.cjk_seen) marked[o.off] = marked[i] = true;
            } else if (cjk_at(text, i)) {
                ++cjk_seen;
                i += 3;
                continue;
            }
            ++i;
        }
    }

    n.fill(0);
    bool changed = false;
    std::size_t copied = 0;  // text before this offset is in `out`
    for (std::size_t i = from; i < text.size(); i = next_mark(text, i + 1)) {
        const unsigned row = ROW_OF[static_cast<unsigned char>(text[i])];
        const char* full = nullptr;
        if (row <= BRACKETS) {
            if ((i >= 3 && cjk_at(text, i - 3)) || (i == 0 && cjk_before)) full = MARKS[row - 1].full;
        } else if (!marked.empty() && marked[i]) {
            full = text[i] == '(' ? "（" : "）";
        }
        if (!full) continue;
        ++n[row - 1];
        if (!changed) {
            out.clear();
            out.reserve(text.size() + 16);
            changed = true;
        }
        out.append(text.substr(copied, i - copied)).append(full);
        copied = i + 1;
    }
    if (changed) out.append(text.substr(copied));
    return changed;
}

void add_counts(const RowCounts& n, PunctCounts& counts) {
    // Only marks that occur get a key.
    for (std::size_t k = 0; k < std::size(MARKS); ++k)
        if (n[k]) counts[MARKS[k].key] += n[k];
    if (n[BRACKETS]) counts["parenthesis"] += n[BRACKETS];
}

}  // namespace

std::size_t list_label_length(std::string_view text) {
    static const re::Regex label(
        R"(^\s*(?:[(（]\s*(?:[0-9]{1,3}|[a-zA-Z]|[一二三四五六七八九十]{1,3})\s*[)）]|[0-9]{1,3}(?:\.[0-9]{1,3})*[.．)）、]|[a-zA-Z][)）])\s*)");
    const auto m = label.match(text);
    return m ? m->end_byte() : 0;
}

bool may_convert_punct(std::string_view text) {
    for (std::size_t i = next_mark(text, 0); i < text.size(); i = next_mark(text, i + 1))
        if (text[i] == '(' || (ROW_OF[static_cast<unsigned char>(text[i])] <= BRACKETS && i >= 3 && cjk_at(text, i - 3)))
            return true;
    return false;
}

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
    // The label is measured on the texts joined, where it may span several; only its first
    // characters are ever looked at.
    std::string head;
    p.for_each_descendant([&](xml::Element& t) {
        if (t.tag == T) head.append(t.text.view());
        return head.size() < 64 ? xml::Visit::go_on : xml::Visit::stop;
    });
    std::size_t label = list_label_length(head);
    // A mark that opens a text of its own follows the character that ends the text before it,
    // unless something else shows between them: a tab, a break, a symbol, an equation, an object.
    static const std::string MATH = "{http://schemas.openxmlformats.org/officeDocument/2006/math}";
    static const xml::Name TAB(w("tab")), BR(w("br")), CR(w("cr")), SYM(w("sym")), DRAWING(w("drawing")),
        PICT(w("pict")), OBJECT(w("object")), OMATH(MATH + "oMath"), OMATH_PARA(MATH + "oMathPara");
    bool cjk_before = false;
    PunctCounts total;
    std::string out;
    RowCounts n;
    p.for_each_descendant([&](xml::Element& t) {
        if (t.tag == TAB || t.tag == BR || t.tag == CR || t.tag == SYM || t.tag == DRAWING || t.tag == PICT ||
            t.tag == OBJECT || t.tag == OMATH || t.tag == OMATH_PARA)
            cjk_before = false;
        if (t.tag != T) return xml::Visit::go_on;
        const std::string_view text = t.text.view();
        if (text.empty()) return xml::Visit::go_on;
        const std::size_t keep = std::min(label, text.size());
        label -= keep;
        if (convert(text.substr(keep), out, n, keep == 0 && cjk_before)) {
            t.text = std::string(text.substr(0, keep)) + out;
            add_counts(n, total);
        }
        const std::string_view now = t.text.view();
        cjk_before = now.size() >= 3 && cjk_at(now, now.size() - 3);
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
