/*
 * Counts half-width punctuation marks before the reference list and reports them as one finding
 * with a few snippets. The check_punct overloads only choose the arguments for count_punct, which
 * walks the paragraphs. Given a first chapter, it passes over everything up to and including that
 * paragraph and takes later ones only if chapter_body_text accepts them.
 */
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/docxutils/punct.hpp"
#include "vlm_app/core/format_checker/general_checks.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vlm::format_checker {

const re::Regex& CJK() {
    static const re::Regex re("[\\x{3400}-\\x{9fff}]");
    return re;
}

// Same range as the pattern in CJK(), so the two must change together.
bool is_cjk_char(char32_t cp) { return cp >= 0x3400 && cp <= 0x9FFF; }

namespace {

// Whether the paragraph at `idx` is body text of the chapters, as the fixer's punctuation pass
// takes it.
bool chapter_body_text(const Paragraphs& paras, std::size_t idx, const docxutils::DocumentKinds& kinds) {
    const docxutils::ParagraphRecord& p = paras[idx];
    const std::string_view t = text::strip_view(p.text);
    if (kinds.kind(paras, idx, t) != docxutils::ParaKind::body) return false;
    if (docxutils::heading_level(p, kinds.styles())) return false;
    // A numbered sentence can be detected as a heading, yet it is body text and its marks still
    // count.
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
    // Without a first chapter the kinds are dropped, so count_punct does not apply
    // chapter_body_text and front matter is counted too.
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
        // Cutting off the list label keeps its own punctuation out of the count; mark offsets are
        // relative to `after`, not `whole`.
        const std::string_view after = whole.substr(docxutils::list_label_length(whole));
        const std::vector<docxutils::HalfWidthMark> marks = docxutils::half_width_marks(after);
        if (marks.empty()) continue;
        if (kinds && !chapter_body_text(paras, idx, *kinds)) continue;
        count += static_cast<long long>(marks.size());
        // Counting goes on once the examples are full; only the snippet work is skipped.
        if (examples.size() >= MAX_EXAMPLES) continue;
        const std::u32string t = text::to_u32(after);
        for (const docxutils::HalfWidthMark& m : marks) {
            if (examples.size() >= MAX_EXAMPLES) break;
            // The offset is in bytes but `t` is indexed by character: after two three-byte
            // characters the offset is 6 and i is 2.
            const std::size_t i = text::to_u32(after.substr(0, m.offset)).size();
            const std::size_t from = i >= BEFORE ? i - BEFORE : 0;
            // With i = 20 the snippet holds characters 12 to 27; with i = 3 it holds 0 to 10, if
            // the text is long enough.
            const std::size_t to = std::min(t.size(), i + AFTER);
            std::u32string snip = t.substr(from, to - from);
            std::replace(snip.begin(), snip.end(), U'\n', U' ');
            examples.push_back(text::to_utf8(snip));
        }
    }
    if (count == 0) return {};
    return {{"中", "中文正文检测到 " + std::to_string(count) + " 处半角标点（应为全角 ，。；：！？（））。示例：" +
                       text::join(examples, " │ ")}};
}

}  // namespace

}  // namespace vlm::format_checker
