/*
 * Measures, cuts, strips, recases, splits and parses UTF-8 text held in byte strings. Functions
 * that look at characters walk a byte offset through decode, which passes the less common forms on
 * to decode_other and so to decode_general; the offset moves on by at least one byte a step, so
 * these loops end on malformed input too. The shortcuts for ASCII and common Chinese characters
 * judge by bytes or fixed ranges and must agree with the general path they bypass. ICU is
 * consulted for rarer digits and for case mapping outside the simple ranges. Nothing is kept
 * between calls, and returned views point into the caller's text.
 */
#include "vlm_app/platform/text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vlm::text {
namespace {

// The general path of decode: two- and four-byte forms, and invalid input (U+FFFD, one byte on).
char32_t decode_general(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    // The smallest value that needs this many bytes; a smaller result means an overlong form,
    // which is refused after the loop.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        // A continuation byte with no lead before it, or a byte from F8 up, which leads nothing in
        // UTF-8.
        ++i;
        return 0xFFFD;
    }
    // Checked before the loop below reads s[i + k], so a sequence cut off by the end of the text
    // is not read past it.
    if (i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            // One byte on, not k bytes, so that the byte which broke the sequence is decoded in
            // its own right: E4 41 42 gives U+FFFD, 'A', 'B'.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Well-formed bits can still spell a forbidden value: C0 80 gives 0, below the minimum of
    // 0x80, and ED A0 80 gives the surrogate D800. Their remaining bytes then decode as further
    // U+FFFD, one each.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

// Decodes one code point at s[i]; returns U+FFFD and advances one byte on invalid input.
inline char32_t decode_at(std::string_view s, std::size_t& i) { return decode(s, i); }

// Moves i on like decode and tells a real U+FFFD from a replacement by the distance moved: the
// real one is the three bytes EF BF BD.
bool valid_at(std::string_view s, std::size_t& i) {
    std::size_t before = i;
    char32_t cp = decode_at(s, i);
    if (cp != 0xFFFD) return true;
    // A literal U+FFFD is valid; a replacement produced by bad input advanced one byte only.
    return i - before == 3;
}

// Byte offset of code point index n (clamped to the end).
std::size_t byte_offset(std::string_view s, std::size_t n) {
    // Counts by decoding, so an invalid byte uses up one of the n like any code point. The result
    // is a character boundary, or s.size() when the text is shorter than n.
    std::size_t i = 0;
    while (n > 0 && i < s.size()) {
        decode_at(s, i);
        --n;
    }
    return i;
}

}  // namespace

// The value is not checked, so callers pass a code point up to 0x10FFFF that is no surrogate.
// U+4E2D, for example, takes the three-byte branch: 4, 38 and 2D (hex) become E4 B8 AD.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u32string to_u32(std::string_view s) {
    std::u32string out;
    // A code point takes at least one byte, so the byte count is enough room and the string does
    // not grow again.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) out.push_back(decode_at(s, i));
    return out;
}

// Must go to decode_general and not to decode, which calls this function for what its inline part
// does not settle and would recurse without end.
char32_t decode_other(std::string_view s, std::size_t& i) { return decode_general(s, i); }

std::string to_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) append_utf8(out, c);
    return out;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Markup is mostly ASCII: pass eight such bytes at a time.
        if (i + 8 <= s.size()) {
            std::uint64_t word;
            // Copied rather than read through a cast pointer, as s.data() + i need not be aligned
            // for a 64-bit read.
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        // Chinese text is mostly three-byte sequences; those led by E1-EC or EE-EF are valid
        // with any two continuation bytes (no overlong form, no surrogate).
        if (i + 3 <= s.size() && b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED &&
            (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80 &&
            (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        // Left for the full check are two- and four-byte forms, leads E0 and ED, whose second byte
        // is restricted, and broken or cut-off sequences. valid_at also moves i on.
        if (!valid_at(s, i)) return false;
    }
    return true;
}

std::string sanitize_utf8(std::string_view s) {
    if (valid_utf8(s)) return std::string(s);
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) append_utf8(out, decode_at(s, i));
    // This can be longer than the input, as one bad byte becomes the three bytes of U+FFFD.
    return out;
}

std::size_t length(std::string_view s) {
    // Every byte but a continuation byte (10xxxxxx) starts a code point; eight bytes are told at
    // once, as a thesis asks the length of every paragraph.
    constexpr std::uint64_t TOP = 0x8080808080808080ULL;
    std::size_t cont = 0, i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, s.data() + i, 8);
        // One bit a byte, summed by a multiply: the machine need have no population count.
        cont += static_cast<std::size_t>((((x & ~(x << 1) & TOP) >> 7) * 0x0101010101010101ULL) >> 56);
    }
    for (; i < s.size(); ++i) cont += (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
    return s.size() - cont;
}

std::string slice(std::string_view s, long long start, long long end) {
    // Both ends are turned into offsets within 0 to n before any bytes are looked up. With
    // "abcde", -3 and -1 become 2 and 4 and give "cd"; a start of -9 is clamped to 0.
    long long n = static_cast<long long>(length(s));
    if (start < 0) start = std::max(0LL, start + n);
    if (end < 0) end = std::max(0LL, end + n);
    start = std::min(start, n);
    end = std::min(end, n);
    if (end <= start) return {};
    std::size_t b = byte_offset(s, static_cast<std::size_t>(start));
    // Counted on from b, so the part before the slice is not decoded a second time.
    std::size_t e = b + byte_offset(s.substr(b), static_cast<std::size_t>(end - start));
    return std::string(s.substr(b, e - b));
}

std::string left(std::string_view s, std::size_t n) { return std::string(left_view(s, n)); }

// An n beyond the end gives the whole text, since byte_offset stops there. The view is valid only
// while the text behind s is.
std::string_view left_view(std::string_view s, std::size_t n) { return s.substr(0, byte_offset(s, n)); }

bool is_digit(char32_t cp) {
    // ICU's property tables are only paged in for the rarer letters.
    if (cp < 0x80) return cp >= '0' && cp <= '9';
    // Ideographs for numbers, such as U+4E09, are letters to Unicode and not decimal digits, so
    // this whole range can be answered without ICU.
    if (cp >= 0x3000 && cp <= 0x9FFF) return false;
    // In this block the full-width digits FF10 to FF19 are the decimal digits.
    if (cp >= 0xFF00 && cp <= 0xFFEF) return cp >= 0xFF10 && cp <= 0xFF19;
    return u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER;
}

int digit_value(char32_t cp) {
    // The branches below rely on this test: after it, an ASCII code point is known to lie in '0'
    // to '9', and the subtraction gives 0 to 9.
    if (!is_digit(cp)) return -1;
    if (cp < 0x80) return static_cast<int>(cp - '0');
    if (cp >= 0xFF10 && cp <= 0xFF19) return static_cast<int>(cp - 0xFF10);
    return u_charDigitValue(static_cast<UChar32>(cp));
}

// Rarer ideographs, such as those from U+20000 up and the compatibility block at U+F900, count as
// not CJK here.
bool is_cjk(char32_t cp) { return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF); }

namespace {
// Narrows [b, e) by whole characters from the chosen ends while pred accepts them. The back never
// passes the front, so a text made wholly of such characters gives an empty view.
template <class Pred>
std::string_view strip_impl(std::string_view s, bool front, bool back, Pred pred) {
    std::size_t b = 0;
    std::size_t e = s.size();
    if (front) {
        while (b < e) {
            std::size_t j = b;
            char32_t cp = decode_at(s, j);
            if (!pred(cp)) break;
            b = j;
        }
    }
    if (back) {
        while (e > b) {
            // UTF-8 cannot be decoded backwards, so j steps back over continuation bytes to a
            // possible lead and the character is decoded forwards from there. For "a" and U+3000
            // (61 E3 80 80), j goes from 3 to 1 and e becomes 1.
            std::size_t j = e - 1;
            while (j > b && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
            std::size_t k = j;
            char32_t cp = decode_at(s, k);
            // When decoding does not end exactly at e, the bytes from j on are no single
            // character; they are kept and stripping stops.
            if (k != e || !pred(cp)) break;
            e = j;
        }
    }
    return s.substr(b, e - b);
}
}  // namespace

namespace {
// A lambda, not the function itself, so the test is inlined into strip_impl.
constexpr auto space = [](char32_t cp) { return is_space(cp); };

bool continues(unsigned char c) { return (c & 0xC0) == 0x80; }

// Three bytes of the form of every CJK character and full-width mark whose value is no white
// space. Such bytes are never stripped, even when they are no valid sequence.
bool three_not_space(const unsigned char* p) {
    return (p[0] & 0xF0) == 0xE0 && continues(p[1]) && continues(p[2]) &&
           !is_space((char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F));
}
}  // namespace

std::string_view detail::strip_view_rest(std::string_view s) {
    // The rest of the characters that are surely kept, seen from their bytes alone.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    // Needed before p[0] and p[n - 1] are read below.
    if (n == 0) return s;
    // Unlike the inline test in strip_view, this one also settles leads E0 to E2 by value: E2 80
    // 99 (U+2019) is kept at once, while E2 80 83 (U+2003) goes on to strip_impl. A false here
    // means only that the bytes did not settle it.
    const bool front_kept = p[0] < 0x80 ? !is_space(p[0]) : n >= 3 && three_not_space(p);
    const bool back_kept = p[n - 1] < 0x80 ? !is_space(p[n - 1]) : n >= 3 && three_not_space(p + n - 3);
    if (front_kept && back_kept) return s;
    return strip_impl(s, true, true, space);
}
std::string strip(std::string_view s) { return std::string(strip_view(s)); }
std::string lstrip(std::string_view s) { return std::string(strip_impl(s, true, false, space)); }
std::string rstrip(std::string_view s) { return std::string(strip_impl(s, false, true, space)); }

// The argument is a set of characters, not a prefix or suffix: their order does not matter, and an
// empty set strips nothing.
std::string strip_chars(std::string_view s, std::u32string_view chars) {
    return std::string(
        strip_impl(s, true, true, [&](char32_t c) { return chars.find(c) != std::u32string_view::npos; }));
}

std::string remove_spaces(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t run = 0;  // start of the pending run of kept bytes
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t b = i;
        char32_t cp = decode_at(s, i);
        if (!is_space(cp)) continue;
        // Kept bytes are copied as a run, up to the white space at b, and not re-encoded, so
        // invalid bytes pass through unchanged. For "a b" this appends "a", and the append after
        // the loop adds "b".
        out.append(s.substr(run, b - run));
        run = i;
    }
    out.append(s.substr(run));
    return out;
}

namespace {
std::string icu_case(std::string_view s, bool to_lower) {
    // ASCII beside caseless Chinese (punctuation, ideographs) maps byte by byte; ICU's case
    // tables are read for the rest only.
    bool simple = true;
    for (std::size_t i = 0; i < s.size() && simple;) {
        const char32_t cp = decode_at(s, i);
        // An invalid byte decodes as U+FFFD, outside these ranges, so the byte-by-byte path sees
        // valid text only. Full-width letters have case and lie outside too.
        simple = cp < 0x80 || (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0x3400 && cp <= 0x9FFF);
    }
    if (simple) {
        std::string out(s);
        // Bytes of longer sequences are 0x80 or above and match neither letter range, so
        // ideographs come through untouched.
        for (char& c : out) {
            if (to_lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (!to_lower && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    // The root locale's mapping through the C functions ("" is root): Locale::getRoot() would
    // build ICU's whole locale cache first.
    std::string clean = sanitize_utf8(s);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n16 = 0;
    // A sizing call: with no buffer, ICU reports the length needed and sets an overflow error.
    // That error is expected and must be cleared before the next call, as ICU functions do nothing
    // when handed a failure.
    u_strFromUTF8(nullptr, 0, &n16, clean.data(), static_cast<int32_t>(clean.size()), &err);
    std::u16string in(static_cast<std::size_t>(n16), u'\0');
    err = U_ZERO_ERROR;
    u_strFromUTF8(in.data(), n16, nullptr, clean.data(), static_cast<int32_t>(clean.size()), &err);
    if (U_FAILURE(err)) return clean;
    auto map = to_lower ? u_strToLower : u_strToUpper;
    std::u16string mapped(in.size(), u'\0');
    err = U_ZERO_ERROR;
    // The first try assumes the length does not change. On overflow m is the length needed:
    // upper-casing "straße" turns 6 units into 7, so the buffer is enlarged and the mapping is run
    // again from the untouched input.
    int32_t m = map(mapped.data(), static_cast<int32_t>(mapped.size()), in.data(), n16, "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        // Some letters map to longer ones (German sharp s to SS, say).
        mapped.assign(static_cast<std::size_t>(m), u'\0');
        err = U_ZERO_ERROR;
        m = map(mapped.data(), m, in.data(), n16, "", &err);
    }
    if (U_FAILURE(err)) return clean;
    std::string out;
    int32_t n8 = 0;
    err = U_ZERO_ERROR;
    // The same two steps on the way back: measure, clear the expected error, then fill.
    u_strToUTF8(nullptr, 0, &n8, mapped.data(), m, &err);
    out.assign(static_cast<std::size_t>(n8), '\0');
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), n8, nullptr, mapped.data(), m, &err);
    return U_FAILURE(err) ? clean : out;
}
}  // namespace

std::string lower(std::string_view s) { return icu_case(s, true); }
std::string upper(std::string_view s) { return icu_case(s, false); }

// substr clamps to the text, so a text shorter than p compares unequal; an empty p matches.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view x) {
    // The size test must come first: without it the subtraction would wrap round and substr would
    // throw.
    return s.size() >= x.size() && s.substr(s.size() - x.size()) == x;
}
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool holds_ascii_of(std::string_view s, std::string_view set) {
    // One vectorised search a byte of the set beats one pass testing each byte against the set.
    for (const char c : set)
        if (static_cast<unsigned char>(c) < 0x80 && s.find(c) != std::string_view::npos) return true;
    return false;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    // An empty text is found at every position without moving pos on, so the loop would not end.
    if (from.empty()) return std::string(s);
    std::string out;
    std::size_t pos = 0;
    while (true) {
        std::size_t f = s.find(from, pos);
        if (f == std::string_view::npos) break;
        out.append(s.substr(pos, f - pos));
        out.append(to);
        // The search goes on after the replaced part and does not look at what was put in: "aa" to
        // "a" turns "aaaa" into "aa".
        pos = f + from.size();
    }
    out.append(s.substr(pos));
    return out;
}

std::string canonical_digits(std::string_view digits) {
    std::string out;
    for (char32_t cp : to_u32(digits)) {
        int d = digit_value(cp);
        if (d < 0) continue;
        // Zeros are dropped only until the first other digit: "007a50" gives "750", with the
        // letter passed over above.
        if (out.empty() && d == 0) continue;
        out.push_back(static_cast<char>('0' + d));
    }
    return out.empty() ? "0" : out;
}

std::vector<std::string> split_ws(std::string_view s) {
    std::vector<std::string> out;
    std::string cur;
    std::size_t i = 0;
    bool in_word = false;
    while (i < s.size()) {
        std::size_t b = i;
        char32_t cp = decode_at(s, i);
        if (is_space(cp)) {
            if (in_word) out.push_back(std::move(cur));
            // A moved-from string holds an unspecified value, so it is cleared before the next
            // word is gathered.
            cur.clear();
            in_word = false;
        } else {
            cur.append(s.substr(b, i - b));
            in_word = true;
        }
    }
    if (in_word) out.push_back(std::move(cur));
    return out;
}

std::vector<std::string> split(std::string_view s, std::string_view sep) {
    std::vector<std::string> out;
    // An empty separator would be found without moving on, so the text is given back as one piece.
    if (sep.empty()) {
        out.emplace_back(s);
        return out;
    }
    std::size_t pos = 0;
    while (true) {
        std::size_t f = s.find(sep, pos);
        if (f == std::string_view::npos) break;
        out.emplace_back(s.substr(pos, f - pos));
        pos = f + sep.size();
    }
    // What follows the last separator is added even when empty, so there is one piece more than
    // separators: "a,,b" gives "a", "", "b", and an empty text gives one empty piece.
    out.emplace_back(s.substr(pos));
    return out;
}

// Undoes split with the same separator; an empty list gives an empty text.
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(sep);
        out.append(parts[i]);
    }
    return out;
}

std::vector<std::string_view> splitlines(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0, i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Length in bytes of the line break at i, 0 for none. Raw bytes are enough, since the
        // leads C2 and E2 cannot be continuation bytes of another character. CR takes a following
        // LF with it, or "a\r\nb" would gain an empty line.
        std::size_t blen = 0;
        if (c == '\n' || c == '\v' || c == '\f' || (c >= 0x1C && c <= 0x1E))
            blen = 1;
        else if (c == '\r')
            blen = (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
        else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85)
            blen = 2;
        else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
            blen = 3;
        if (blen) {
            out.push_back(s.substr(start, i - start));
            i += blen;
            start = i;
        } else {
            ++i;
        }
    }
    // Text after the last break is a line only when there is some: "a\n" gives one line, "\n\n"
    // gives two empty ones.
    if (start < s.size()) out.push_back(s.substr(start));
    return out;
}

std::optional<long long> parse_digits(std::string_view s) {
    if (s.empty()) return std::nullopt;
    long long v = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        int d = digit_value(decode_at(s, i));
        if (d < 0) return std::nullopt;
        // Tested before multiplying, as signed overflow is undefined. At v = 922337203685477580 a
        // next digit of 7 just fits, giving the largest value, while 8 lowers the limit to
        // 922337203685477579 and is refused.
        if (v > (std::numeric_limits<long long>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::optional<long long> parse_int(std::string_view s) {
    // The stripped copy is named because v is a view into it. White space between sign and digits
    // is not removed, so "- 5" gives none.
    std::string t = strip(s);
    std::string_view v = t;
    bool neg = false;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        neg = v[0] == '-';
        v.remove_prefix(1);
    }
    // int() also accepts single underscores between digits; thesis data never needs them.
    auto d = parse_digits(v);
    if (!d) return std::nullopt;
    // Negating cannot overflow, since parse_digits gives at most the largest long long.
    return neg ? -*d : *d;
}

std::optional<double> parse_float(std::string_view s) {
    std::u32string u = to_u32(strip(s));
    std::size_t i = 0;
    // The number is rebuilt here in ASCII while i walks the text, so digits of any script reach
    // from_chars as '0' to '9'.
    std::string ascii;
    if (i < u.size() && (u[i] == '+' || u[i] == '-')) ascii.push_back(static_cast<char>(u[i++]));
    std::size_t int_digits = 0;
    while (i < u.size() && digit_value(u[i]) >= 0) {
        ascii.push_back(static_cast<char>('0' + digit_value(u[i++])));
        ++int_digits;
    }
    std::size_t frac_digits = 0;
    if (i < u.size() && u[i] == '.') {
        ascii.push_back('.');
        ++i;
        while (i < u.size() && digit_value(u[i]) >= 0) {
            ascii.push_back(static_cast<char>('0' + digit_value(u[i++])));
            ++frac_digits;
        }
    }
    // One side of the point may be empty, as in "5." or ".5", but not both. This also ensures that
    // ascii is not empty when its first character is read below.
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (i < u.size() && (u[i] == 'e' || u[i] == 'E')) {
        ascii.push_back('e');
        ++i;
        if (i < u.size() && (u[i] == '+' || u[i] == '-')) ascii.push_back(static_cast<char>(u[i++]));
        std::size_t exp_digits = 0;
        while (i < u.size() && digit_value(u[i]) >= 0) {
            ascii.push_back(static_cast<char>('0' + digit_value(u[i++])));
            ++exp_digits;
        }
        // An exponent mark needs digits: from_chars alone would read "1e" as 1 and stop before the
        // mark.
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != u.size()) return std::nullopt;
    // The text is now plain ASCII decimal; strtod under "C" semantics via from_chars.
    double v = 0;
    const char* b = ascii.data();
    const char* e = ascii.data() + ascii.size();
    // from_chars accepts a leading minus but not a plus.
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    // from_chars does not say whether the number was too large or too small and leaves v unset, so
    // the direction is worked out from the text.
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, as float() does.
        bool neg = ascii[0] == '-';
        // Decimal magnitude: position of the first significant digit plus the exponent.
        long long mag = 0;
        auto epos = ascii.find('e');
        std::string mant = ascii.substr(0, epos);
        long long exp10 = 0;
        if (epos != std::string::npos) {
            std::string e10 = ascii.substr(epos + 1);
            bool eneg = !e10.empty() && e10[0] == '-';
            for (char c : e10)
                if (c >= '0' && c <= '9' && exp10 < 100000) exp10 = exp10 * 10 + (c - '0');
            if (eneg) exp10 = -exp10;
        }
        auto dot = mant.find('.');
        std::string ip = mant.substr(0, dot), fp = dot == std::string::npos ? "" : mant.substr(dot + 1);
        auto nz = ip.find_first_not_of("+-0");
        if (nz != std::string::npos) {
            // The count of whole digits from the first significant one: "1e400" has 1, and 1 + 400
            // is above 0, hence infinity.
            mag = static_cast<long long>(ip.size() - nz);
        } else {
            auto fz = fp.find_first_not_of('0');
            // Zeros after the point lower the magnitude: "0.001e-400" gives -2, and -2 - 400 is
            // below 0, hence zero.
            mag = fz == std::string::npos ? -100000 : -static_cast<long long>(fz);
        }
        // The sign alone decides, because only numbers already outside the range of double come
        // here.
        bool big = mag + exp10 > 0;
        v = big ? std::numeric_limits<double>::infinity() : 0.0;
        // Applied to zero as well, so a tiny negative number becomes -0.0.
        if (neg) v = -v;
        return v;
    }
    if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
    return v;
}

}  // namespace vlm::text
