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
    {',', "，", "comma"},    {'.', "。", "period"},   {';', "；", "semicolon"}, {':', "：", "colon"},
    {'?', "？", "question"}, {'!', "！", "exclaim"},
};
constexpr std::size_t BRACKETS = std::size(MARKS);  // one past the rows of MARKS
constexpr std::size_t PERIOD = 2;                     // the row of the full stop, plus one

// By byte: one past its row of MARKS, BRACKETS + 1 for a bracket, 0 for any other. The marks are
// the only bytes the reading looks at, and all of them are ASCII.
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
        return n == HALF_WIDTH_MARKS.size() && MARKS[PERIOD - 1].half == '.';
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

bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where the text a mark at `i` follows ends once the citations just before it ("[4]", "[1-3, 5]",
// "[2][6]") are passed over: the mark closes the clause the citation stands in.
std::size_t before_citations(std::string_view s, std::size_t i) {
    while (i > 0 && s[i - 1] == ']') {
        std::size_t j = i - 1;
        bool any_digit = false;
        while (j > 0 && i - j < 24 && (digit(s[j - 1]) || s[j - 1] == ',' || s[j - 1] == '-' || s[j - 1] == ' ')) {
            any_digit |= digit(s[j - 1]);
            --j;
        }
        if (j == 0 || s[j - 1] != '[' || !any_digit) break;
        i = j - 1;
    }
    return i;
}

bool cjk_ends_at(std::string_view s, std::size_t i) { return i >= 3 && cjk_at(s, i - 3); }

// Whether the text before the mark at `i` ends in a CJK character, citations passed over.
bool chinese_before(std::string_view s, std::size_t i) { return cjk_ends_at(s, before_citations(s, i)); }

// Whether the first character after the mark at `i` that is no space is CJK.
bool chinese_after(std::string_view s, std::size_t i) {
    std::size_t j = i + 1;
    while (j < s.size() && s[j] == ' ') ++j;
    return cjk_at(s, j);
}

// A formula or item number ("1", "3.2", "1-2", "2a") or a single letter ("a"), as a bracket pair
// after Chinese text holds one.
bool number_or_letter(std::string_view in) {
    if (in.size() == 1 && letter(in[0])) return true;
    std::size_t i = 0;
    for (;;) {
        const std::size_t from = i;
        while (i < in.size() && digit(in[i])) ++i;
        if (i == from) return false;
        if (i == in.size()) return true;
        if (in[i] == '.' || in[i] == '-') {
            ++i;
            continue;
        }
        return i + 1 == in.size() && in[i] >= 'a' && in[i] <= 'z';
    }
}

bool is_sentence_mark(std::string_view s, std::size_t i, unsigned row) {
    if (row != PERIOD) return chinese_before(s, i) || chinese_after(s, i);
    // A full stop is one only where no Latin letter, digit or other ASCII mark goes on after it:
    // "见www.example.com", "文件.txt", "等..." keep theirs.
    if (!chinese_before(s, i)) return false;
    if (i + 1 == s.size()) return true;
    const auto next = static_cast<unsigned char>(s[i + 1]);
    return next >= 0x80 || next == ' ' || next == '\t' || next == '\n' || next == '\r';
}

}  // namespace

const re::Regex& _cjk_re() {
    static const re::Regex rx("[\\x{3400}-\\x{9fff}]");
    return rx;
}

bool _is_cjk(std::string_view ch) { return !ch.empty() && _cjk_re().match(ch).has_value(); }

std::vector<HalfWidthMark> half_width_marks(std::string_view text) {
    std::vector<HalfWidthMark> out;
    const std::size_t from = next_mark(text, 0);
    if (from == std::string_view::npos) return out;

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
                bool chinese = cjk_seen > o.cjk_seen;
                if (!chinese && number_or_letter(text.substr(o.off + 1, i - o.off - 1))) {
                    std::size_t b = o.off;
                    while (b > 0 && text[b - 1] == ' ') --b;
                    chinese = cjk_ends_at(text, b);
                }
                if (chinese) marked[o.off] = marked[i] = true;
            } else if (cjk_at(text, i)) {
                ++cjk_seen;
                i += 3;
                continue;
            }
            ++i;
        }
    }

    for (std::size_t i = from; i < text.size(); i = next_mark(text, i + 1)) {
        const unsigned row = ROW_OF[static_cast<unsigned char>(text[i])];
        if (row <= BRACKETS) {
            if (is_sentence_mark(text, i, row)) out.push_back({i, MARKS[row - 1].full, MARKS[row - 1].key});
        } else if (!marked.empty() && marked[i]) {
            out.push_back({i, text[i] == '(' ? "（" : "）", "parenthesis"});
        }
    }
    return out;
}

namespace {

// The text with the marks converted into `out`, the counts added to `counts`; false (and `out`
// untouched) when none is: most texts of a thesis that hold a half-width mark hold it among Latin
// text, and are left as they are without being copied.
bool convert(std::string_view text, const std::vector<HalfWidthMark>& marks, std::string& out, PunctCounts& counts) {
    if (marks.empty()) return false;
    out.clear();
    out.reserve(text.size() + 2 * marks.size());
    std::size_t copied = 0;  // text before this offset is in `out`
    for (const HalfWidthMark& m : marks) {
        out.append(text.substr(copied, m.offset - copied)).append(m.full);
        copied = m.offset + 1;
        ++counts[std::string(m.key)];
    }
    out.append(text.substr(copied));
    return true;
}

}  // namespace

std::size_t list_label_length(std::string_view text) {
    static const re::Regex label(
        R"(^\s*(?:[(（]\s*(?:[0-9]{1,3}|[a-zA-Z]|[一二三四五六七八九十]{1,3})\s*[)）]|[0-9]{1,3}(?:\.[0-9]{1,3})*[.．)）、]|[a-zA-Z][)）])\s*)");
    // A label opens with white space, a bracket, a digit or a Latin letter, never with an
    // ideograph (lead bytes 0xE4 to 0xE9: U+4000 to U+9FFF) or other ASCII.
    const unsigned char c = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    const bool ascii_other = c < 0x80 && c > ' ' && c != '(' && !((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'));
    if (text.empty() || ascii_other || (c >= 0xE4 && c <= 0xE9)) return 0;
    const auto m = label.match(text);
    return m ? m->end_byte() : 0;
}

bool may_convert_punct(std::string_view text) {
    for (std::size_t i = next_mark(text, 0); i < text.size(); i = next_mark(text, i + 1))
        if (text[i] == '(' ||
            (ROW_OF[static_cast<unsigned char>(text[i])] <= BRACKETS && (chinese_before(text, i) || chinese_after(text, i))))
            return true;
    return false;
}

std::pair<std::string, PunctCounts> replace_punct_in_text(std::string_view text) {
    PunctCounts counts;
    std::string out;
    if (!convert(text, half_width_marks(text), out, counts)) return {std::string(text), counts};
    return {std::move(out), std::move(counts)};
}

PunctCounts replace_punct_in_paragraph(xml::Element& p) {
    static const xml::Name T(w("t"));
    // The marks are read on the texts joined, as the paragraph reads, and each converted in the
    // w:t it lies in. Something else that shows between two texts (a tab, a break, a symbol, an
    // equation, a picture or a text box) stands as a tab; a picture, an object or an equation is
    // never looked into.
    static const std::string MATH = "{http://schemas.openxmlformats.org/officeDocument/2006/math}";
    static const std::string MC = "{http://schemas.openxmlformats.org/markup-compatibility/2006}";
    static const xml::Name TAB(w("tab")), BR(w("br")), CR(w("cr")), SYM(w("sym")), DRAWING(w("drawing")),
        PICT(w("pict")), OBJECT(w("object")), TXBX(w("txbxContent")), OMATH(MATH + "oMath"),
        OMATH_PARA(MATH + "oMathPara"), ALTERNATE(MC + "AlternateContent");
    struct Piece {
        xml::Element* t;
        std::size_t from;
    };
    std::vector<Piece> pieces;
    std::string joined;
    p.for_each_descendant([&](xml::Element& e) {
        if (e.tag == DRAWING || e.tag == PICT || e.tag == OBJECT || e.tag == TXBX || e.tag == OMATH ||
            e.tag == OMATH_PARA || e.tag == ALTERNATE) {
            joined += '\t';
            return xml::Visit::skip_subtree;
        }
        if (e.tag == TAB || e.tag == BR || e.tag == CR || e.tag == SYM) joined += '\t';
        if (e.tag != T) return xml::Visit::go_on;
        pieces.push_back({&e, joined.size()});
        joined.append(e.text.view());
        return xml::Visit::go_on;
    });
    PunctCounts total;
    const std::size_t label = list_label_length(joined);
    std::vector<HalfWidthMark> marks = half_width_marks(std::string_view(joined).substr(label));
    if (marks.empty()) return total;
    for (HalfWidthMark& m : marks) m.offset += label;
    std::string out;
    std::vector<HalfWidthMark> own;
    auto next = marks.begin();
    for (const Piece& piece : pieces) {
        const std::string_view text = piece.t->text.view();
        own.clear();
        for (; next != marks.end() && next->offset < piece.from + text.size(); ++next)
            own.push_back({next->offset - piece.from, next->full, next->key});
        if (convert(text, own, out, total)) piece.t->text = out;
    }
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
