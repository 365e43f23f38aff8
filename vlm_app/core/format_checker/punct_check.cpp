#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/docxutils/punct.hpp"
#include "vlm_app/core/format_checker/general_checks.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <cstdint>

namespace vlm::format_checker {

const re::Regex& CJK() {
    static const re::Regex re("[\\x{3400}-\\x{9fff}]");
    return re;
}

bool is_cjk_char(char32_t cp) { return cp >= 0x3400 && cp <= 0x9FFF; }

namespace {

// HALF_PUNCT as a bit set of ASCII bytes.
constexpr std::uint64_t half_mark_bits(int word) {
    std::uint64_t bits = 0;
    for (char32_t c : HALF_PUNCT)
        if (static_cast<int>(c >> 6) == word) bits |= std::uint64_t(1) << (c & 63);
    return bits;
}
constexpr std::uint64_t kHalfMarksLow = half_mark_bits(0), kHalfMarksHigh = half_mark_bits(1);
static_assert(half_mark_bits(2) == 0 && half_mark_bits(3) == 0, "the marks are ASCII");
static_assert(half_mark_bits(1) == 0 && (half_mark_bits(0) & 0xFFFFFFFFu) == 0, "the marks lie from 0x20 to 0x3F");

bool is_half_mark(unsigned char b) {
    return ((b < 64 ? kHalfMarksLow : kHalfMarksHigh) >> (b & 63)) & 1;
}

// Whether the character that ends just before byte i, an ASCII one, is CJK. It is decoded from
// the lead byte before i, which a pass from the start also decodes at (no valid sequence holds a
// lead byte but as its first); when that sequence does not reach i, the bytes before i are of
// none, each U+FFFD.
bool cjk_before(std::string_view s, std::size_t i) {
    if (i == 0 || static_cast<unsigned char>(s[i - 1]) < 0x80) return false;
    std::size_t j = i - 1;
    while (j > 0 && i - j < 4 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
    std::size_t k = j;
    const char32_t cp = text::decode(s, k);
    return k == i && is_cjk_char(cp);
}

// Half-width marks next to a CJK character, counted on the UTF-8 text itself: most paragraphs
// have none, so only the marks are looked at, and the characters beside them decoded.
long long count_half_marks(std::string_view s) {
    long long n = 0;
    const auto mark = [](unsigned char b) { return b < 0x80 && is_half_mark(b); };
    for (std::size_t i = docxutils::next_ascii_mark(s, 0, mark); i < s.size(); i = docxutils::next_ascii_mark(s, i + 1, mark)) {
        std::size_t j = i + 1;
        if (cjk_before(s, i) || (j < s.size() && is_cjk_char(text::decode(s, j)))) ++n;
    }
    return n;
}

}  // namespace

namespace {

// Whether the paragraph at `idx` is body text of the chapters, as the fixer's punctuation pass
// takes it.
bool chapter_body_text(const Paragraphs& paras, std::size_t idx, const docxutils::DocumentKinds& kinds) {
    const docxutils::ParagraphRecord& p = paras[idx];
    const std::string_view t = text::strip_view(p.text);
    if (kinds.kind(paras, idx, t) != docxutils::ParaKind::body) return false;
    if (docxutils::heading_level(p, kinds.styles())) return false;
    if (docxutils::detect_heading(t).level && !docxutils::is_numbered_sentence(t)) return false;
    return !docxutils::is_structural_title(t);
}

Issues count_punct(const Paragraphs& paras, std::optional<std::size_t> ref_start,
                   std::optional<std::size_t> first_chapter, const docxutils::DocumentKinds* kinds);

}  // namespace

Issues check_punct(const Paragraphs& paras) { return check_punct(paras, find_ref_start(paras)); }

Issues check_punct(const Paragraphs& paras, std::optional<std::size_t> ref_start) {
    return count_punct(paras, ref_start, std::nullopt, nullptr);
}

Issues check_punct(const Paragraphs& paras, std::optional<std::size_t> ref_start,
                   std::optional<std::size_t> first_chapter, const docxutils::DocumentKinds& kinds) {
    return count_punct(paras, ref_start, first_chapter, first_chapter ? &kinds : nullptr);
}

namespace {

Issues count_punct(const Paragraphs& paras, std::optional<std::size_t> ref_start,
                   std::optional<std::size_t> first_chapter, const docxutils::DocumentKinds* kinds) {
    constexpr std::size_t MAX_EXAMPLES = 5;
    constexpr std::size_t BEFORE = 8, AFTER = 8;  // snippet: 8 characters before, the mark, 7 after
    long long count = 0;
    std::vector<std::string> examples;
    for (std::size_t idx = 0; idx < paras.size(); ++idx) {
        const auto& p = paras[idx];
        if (p.in_toc) continue;
        // The reference list and everything after it are left out.
        if (ref_start && idx >= *ref_start) break;
        if (first_chapter && idx <= *first_chapter) continue;
        const std::string_view whole = p.text;
        const std::string_view after = whole.substr(docxutils::list_label_length(whole));
        const long long marks = count_half_marks(after);
        if (marks == 0) continue;
        if (kinds && !chapter_body_text(paras, idx, *kinds)) continue;
        if (examples.size() >= MAX_EXAMPLES) {
            count += marks;
            continue;
        }
        const std::u32string t = text::to_u32(after);
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (HALF_PUNCT.find(t[i]) == std::u32string_view::npos) continue;
            const bool prev = i > 0 && is_cjk_char(t[i - 1]);
            const bool next = i + 1 < t.size() && is_cjk_char(t[i + 1]);
            if (!prev && !next) continue;
            ++count;
            if (examples.size() < MAX_EXAMPLES) {
                const std::size_t from = i >= BEFORE ? i - BEFORE : 0;
                const std::size_t to = std::min(t.size(), i + AFTER);
                std::u32string snip = t.substr(from, to - from);
                std::replace(snip.begin(), snip.end(), U'\n', U' ');
                examples.push_back(text::to_utf8(snip));
            }
        }
    }
    if (count == 0) return {};
    return {{"中", "中文正文检测到 " + std::to_string(count) + " 处半角标点（应为全角 ，。；：！？（））。示例：" +
                       text::join(examples, " │ ")}};
}

}  // namespace

}  // namespace vlm::format_checker
