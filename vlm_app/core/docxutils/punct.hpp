#pragma once
// Half-width sentence marks and parentheses in Chinese text turned full-width, with counts.
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/xml.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::docxutils {

// Conversions per key ("comma", "period", "semicolon", "colon", "question", "exclaim", "parenthesis");
// a key is present only when something was converted under it.
using PunctCounts = std::map<std::string, long long>;

struct PunctLabel {
    std::string_view key;
    std::string_view label;
};
// Key to display label, in the fixed order of the display text.
inline constexpr std::array<PunctLabel, 7> PUNCT_LABELS{{
    {"comma", "半角逗号→全角逗号"},
    {"period", "半角句号→全角句号"},
    {"semicolon", "半角分号→全角分号"},
    {"colon", "半角冒号→全角冒号"},
    {"question", "半角问号→全角问号"},
    {"exclaim", "半角感叹号→全角感叹号"},
    {"parenthesis", "半角括号→全角括号"},
}};

// One code point from U+3400 to U+9FFF.
const re::Regex& _cjk_re();
// True when `ch` is not empty and its first character is CJK.
bool _is_cjk(std::string_view ch);

// The half-width marks that may be converted: a text holding none of them is left as it is.
inline constexpr std::string_view HALF_WIDTH_MARKS = ",.;:?!()";

// False when no part of the text can have a mark converted: no mark stands beside a CJK character
// or after a citation, and no bracket opens.
bool may_convert_punct(std::string_view text);

// One half-width mark of Chinese text: its byte offset, the full-width mark it stands for, its key.
struct HalfWidthMark {
    std::size_t offset;
    std::string_view full;
    std::string_view key;
};
// The half-width marks of the text that belong to Chinese sentences, the one reading both the check
// and the fixer's conversion take: a comma, semicolon, colon, question or exclamation mark after a
// CJK character (a citation such as "[4]" between them passed over) or before one (spaces between
// passed over); a full stop after a CJK character that no Latin letter, digit or mark follows; a
// bracket pair that encloses a CJK character, or a formula number or a single letter right after
// one ("式(1-2)", "图(a)"). Marks among Latin text, in numbers, URLs and file names are not such.
std::vector<HalfWidthMark> half_width_marks(std::string_view text);
// The first byte at or after `i` for which `is_mark` holds, or npos. It may hold only for bytes
// from 0x20 to 0x3F (ASCII punctuation and digits): eight bytes none of which is such (Chinese
// text, Latin letters) are passed over at once.
template <class IsMark>
std::size_t next_ascii_mark(std::string_view s, std::size_t i, IsMark is_mark) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL, HIGH = 0x8080808080808080ULL;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, s.data() + i, 8);
        const std::uint64_t z = (x & (0xE0 * ONES)) ^ (0x20 * ONES);  // a zero byte for each from 0x20 to 0x3F
        if (((z - ONES) & ~z & HIGH) == 0) continue;
        for (std::size_t k = i; k < i + 8; ++k)
            if (is_mark(static_cast<unsigned char>(s[k]))) return k;
    }
    for (; i < s.size(); ++i)
        if (is_mark(static_cast<unsigned char>(s[i]))) return i;
    return std::string_view::npos;
}

// The bytes of the number a list item opens with ("1.", "2.3.", "1)", "(1)", "(一)", "a)"), as
// Word writes a list's label or a writer types one; 0 for a text that opens with none. Its marks
// belong to the label: a half-width "1." before Chinese text is no mark of the sentence.
std::size_t list_label_length(std::string_view text);

std::pair<std::string, PunctCounts> replace_punct_in_text(std::string_view text);
// Converts every w:t beneath `p` on its own, in place, the list label the paragraph's text opens
// with left as it is; the summed counts.
PunctCounts replace_punct_in_paragraph(xml::Element& p);
std::string punct_counts_summary(const PunctCounts& counts);
long long punct_total(const PunctCounts& counts);
long long punct_total(const std::optional<PunctCounts>& counts);

}  // namespace vlm::docxutils
