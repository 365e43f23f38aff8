#pragma once
// UTF-8 text helpers. Every length, position and slice here counts code points.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::text {

// Decodes UTF-8; invalid bytes decode as U+FFFD one byte at a time, so this never fails.
std::u32string to_u32(std::string_view s);
std::string to_utf8(std::u32string_view s);
// The code point at byte offset i, moving i past it; an invalid byte decodes as U+FFFD and moves
// i by one, as in to_u32. For loops that look at a text once without copying it.
char32_t decode_other(std::string_view s, std::size_t& i);  // decode's general path
inline char32_t decode(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // Three bytes, the form of every CJK character, without the general path.
    if ((b0 & 0xF0) == 0xE0 && i + 3 <= s.size()) {
        const auto b1 = static_cast<unsigned char>(s[i + 1]), b2 = static_cast<unsigned char>(s[i + 2]);
        if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
            const char32_t cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | (b2 & 0x3F);
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
                i += 3;
                return cp;
            }
        }
    }
    return decode_other(s, i);
}
void append_utf8(std::string& out, char32_t cp);
bool valid_utf8(std::string_view s);
// Replaces every invalid sequence with U+FFFD.
std::string sanitize_utf8(std::string_view s);

std::size_t length(std::string_view s);  // code points
// length(s) > n, told from the byte count alone where it can be (a code point is 1 to 4 bytes).
inline bool longer_than(std::string_view s, std::size_t n) {
    if (s.size() <= n) return false;
    if (s.size() / 4 > n) return true;
    return length(s) > n;
}
// Code point slice [start, end) with Python-like clamping; negative values count from the end.
std::string slice(std::string_view s, long long start, long long end);
std::string left(std::string_view s, std::size_t n);  // first n code points
std::string_view left_view(std::string_view s, std::size_t n);  // the same, not copied

// Unicode white space as str.isspace understands it (U+3000 and U+00A0 included). Unicode's
// White_Space plus the four ASCII separators: a fixed list, so ICU's property tables are never
// paged in for it.
constexpr bool is_space(char32_t cp) {
    if (cp < 0x80) return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20);
    if (cp < 0x1680) return cp == 0x85 || cp == 0xA0;
    if (cp > 0x3000) return false;  // CJK characters and full-width marks
    return cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}
bool is_digit(char32_t cp);      // any Unicode decimal digit (Nd)
int digit_value(char32_t cp);    // -1 when not a decimal digit
bool is_cjk(char32_t cp);        // CJK unified ideographs (basic block and extension A)

std::string strip(std::string_view s);
namespace detail {
// Whether three bytes are an ideograph or a full-width mark (U+3001 to U+FFFF), which is never
// white space: the form most Chinese texts begin and end with.
constexpr bool kept_three(const unsigned char* p) {
    return p[0] >= 0xE3 && p[0] <= 0xEF && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
           !(p[0] == 0xE3 && p[1] == 0x80 && p[2] == 0x80);
}
std::string_view strip_view_rest(std::string_view s);
}  // namespace detail
// The same part of `s` as strip, without a copy: valid while `s` is. Inline where the first and
// last bytes show that nothing is stripped, as every paragraph's text is stripped again and again.
inline std::string_view strip_view(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    if (n == 0) return s;
    const bool front = p[0] < 0x80 ? !is_space(p[0]) : n >= 3 && detail::kept_three(p);
    const bool back = p[n - 1] < 0x80 ? !is_space(p[n - 1]) : n >= 3 && detail::kept_three(p + n - 3);
    return front && back ? s : detail::strip_view_rest(s);
}
std::string lstrip(std::string_view s);
std::string rstrip(std::string_view s);
std::string strip_chars(std::string_view s, std::u32string_view chars);
// Removes all white space anywhere in the text.
std::string remove_spaces(std::string_view s);
std::string lower(std::string_view s);  // full Unicode lower-casing
std::string upper(std::string_view s);

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view part);
// Whether `s` holds one of the ASCII bytes of `set` (a byte of a longer sequence is none of them).
bool holds_ascii_of(std::string_view s, std::string_view set);
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);
// Splits on white space runs, dropping empty pieces (the list form of attributes such as
// mc:Ignorable).
std::vector<std::string> split_ws(std::string_view s);
std::vector<std::string> split(std::string_view s, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
// Lines as str.splitlines cuts them: LF, CR, CRLF, VT, FF, FS, GS, RS, NEL, LS, PS; no final
// empty line. The views point into `s`.
std::vector<std::string_view> splitlines(std::string_view s);

// Whole text as a non-negative integer made of decimal digits (any script); none when empty,
// not all digits, or too large for 64 bits.
std::optional<long long> parse_digits(std::string_view s);
// The decimal digits of a text (any script) as ASCII without leading zeros ("0" for none), so
// numbers of any length compare and count exactly; other characters are passed over.
std::string canonical_digits(std::string_view digits);
// int() of a text: optional white space, optional sign, digits (any script), optional white space.
std::optional<long long> parse_int(std::string_view s);
// float() of a decimal text: white space, sign, digits with optional fraction and exponent.
// No hex, no "inf"/"nan", no locale.
std::optional<double> parse_float(std::string_view s);

}  // namespace vlm::text
