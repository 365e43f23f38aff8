// New entry texts in GB/T 7714 form, or in a safely normalised form, and the reformatting report.
#include "vlm_app/core/ref_reformat/detail.hpp"
#include "vlm_app/core/ref_reformat/ref_reformat.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <tuple>

namespace vlm::ref_reformat {
namespace {

constexpr std::size_t OLD_SHOWN_CHARS = 60;
constexpr std::size_t NEW_SHOWN_CHARS = 70;

// The source's own closing full stop, full-width "．" included, gives way to the one the form adds.
std::string strip_marks(std::string_view s) { return text::strip_chars(text::strip(s), U".。． "); }

// A template's instruction in parentheses, Chinese words that tell how to write the entry:
// 「（专著示例如下）」, 「（后面无句号）」; "(in Chinese)" and "（15）" are the entry's own.
bool is_instruction(std::u32string_view group) {
    static const re::Regex words(R"((?:示例|如下|句号|请|格式|字体|宋体|黑体|字号|五号|小四|可略|替换|代替))");
    return words.found(text::to_utf8(std::u32string(group)));
}

bool opens(char32_t c) { return c == U'(' || c == U'\uFF08'; }
bool closes(char32_t c) { return c == U')' || c == U'\uFF09'; }

// Whether the text ends, or begins, with an instruction in parentheses (nested ones included).
bool ends_with_instruction(const std::string& s) {
    const std::u32string u = text::to_u32(s);
    if (u.empty() || !closes(u.back())) return false;
    int depth = 0;
    for (std::size_t i = u.size(); i-- > 0;) {
        depth += closes(u[i]) ? 1 : opens(u[i]) ? -1 : 0;
        if (depth == 0) return is_instruction(std::u32string_view(u).substr(i));
    }
    return false;
}
bool begins_with_instruction(const std::string& s) {
    const std::u32string u = text::to_u32(s);
    if (u.empty() || !opens(u.front())) return false;
    int depth = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        depth += opens(u[i]) ? 1 : closes(u[i]) ? -1 : 0;
        if (depth == 0) return is_instruction(std::u32string_view(u).substr(0, i + 1));
    }
    return false;
}

bool has_type_mark(std::string_view raw) { return detail::type_tag_re().found(raw); }

// "Bhargava, P., & Ng, V. (2022). Title": the year in parentheses closing the author list.
bool author_year_form(std::string_view raw) {
    static const re::Regex rx(R"(^[^()]{2,300}?\((?:19|20)\d{2}[a-z]?(?:,[^)]{1,20})?\)[.,])");
    return rx.match(raw).has_value();
}

// "A. Author and B. Author, “Title of the paper,” Journal, vol. 1": a quoted title after the authors.
bool ieee_form(std::string_view raw) {
    static const re::Regex rx(R"(^[^“”"]{2,300}?,\s*[“"][^“”"]{3,}[,，]?\s*[”"])");
    return rx.match(raw).has_value();
}

// The entry in GB/T 7714 form from `head` (authors and title, or the title alone) and the rest of
// its fields.
std::string gbt_form(const std::string& head, const ParsedReference& f) {
    const std::string joiner = text::strip(f.joiner);
    const std::string src = detail::spaced_addresses(strip_marks(f.source));
    // The host document follows "//" directly ("[C]//张三"), and a template's instruction the type
    // mark ("[C]（后面无句号）"); nor does a stop follow an instruction that ends the pattern line.
    const bool bare = !joiner.empty() || begins_with_instruction(src);
    return head + "[" + f.type + "]" + joiner + (bare ? "" : ". ") + src + (ends_with_instruction(src) ? "" : ".");
}

// Whether an entry that names no one is already written as GB/T 7714 writes such an entry: its
// title, the type mark, and a source with the year. Only where a work commonly has no responsible
// person (online resources, software, data sets, standards): a journal article or a book without
// authors has most likely lost them. A period in the title that is no part of a name, number or
// address may be a split the parse missed.
bool complete_without_authors(const ParsedReference& f, std::string_view raw) {
    if (!f.author.empty() || f.title.empty() || f.type.empty() || f.year.empty()) return false;
    const std::string code = f.type.substr(0, f.type.find('/'));
    const bool anonymous_kind = f.type.find("/OL") != std::string::npos || code == "EB" || code == "DB" ||
                                code == "CP" || code == "DS" || code == "S";
    static const re::Regex loose_stop(R"([.。](?![A-Za-z0-9]))");
    if (!anonymous_kind || loose_stop.found(f.title) || _fallback_normalize(f.title) != f.title) return false;
    return gbt_form(f.title, f) == text::strip(raw);
}

}  // namespace

std::optional<std::string> _other_system(const std::vector<ReferenceEntry>& refs) {
    std::size_t typed = 0, author_year = 0, ieee = 0;
    for (const auto& e : refs) {
        const std::string raw = text::strip(e.raw);
        if (has_type_mark(raw))
            ++typed;
        else if (author_year_form(raw))
            ++author_year;
        else if (ieee_form(raw))
            ++ieee;
    }
    // Most entries tell the system; a few in GB/T 7714 form among them do not make it one.
    if (author_year * 2 > refs.size() && author_year > typed) return AUTHOR_YEAR_SYSTEM;
    if (ieee * 2 > refs.size() && ieee > typed) return IEEE_SYSTEM;
    return std::nullopt;
}

std::optional<std::string> _list_notice(const std::vector<ReferenceEntry>& refs) {
    if (!refs.empty() && refs.front().other_numbering)
        return NUMBERING_NOTICE_LEAD + text::strip(refs.front().lead) + NUMBERING_NOTICE_TAIL;
    const auto system = _other_system(refs);
    if (!system) return std::nullopt;
    return OTHER_SYSTEM_LEAD + *system + OTHER_SYSTEM_TAIL;
}

std::vector<ReformatResult> reformat(const std::vector<ReferenceEntry>& refs) {
    std::vector<ReformatResult> out;
    out.reserve(refs.size());
    // Rewriting such a list entry by entry would mix two systems; one notice at its heading says so.
    const bool other_system = _other_system(refs).has_value();
    for (const auto& e : refs) {
        auto [f, conf] = parse_ref(e.raw);
        // An entry written in full-width marks parses, and is written, as its half-width form.
        if (f.author.empty() || f.type.empty()) {
            auto half = parse_ref(_half_width(e.raw));
            if (!half.first.author.empty() && !half.first.type.empty()) std::tie(f, conf) = std::move(half);
        }
        ReformatResult r;
        r.num = e.num;
        r.old = e.raw;
        r.conf = conf;
        r.joined = e.continued > 0;
        r.auto_numbered = e.auto_numbered;
        // Word's own number stays; a typed one would stand beside it.
        const std::string prefix = e.auto_numbered ? "" : "[" + e.num + "] ";
        if (e.other_numbering) {
            // Renumbering by hand is the student's: a rewrite would also move every citation's number.
            r.new_ = e.lead + text::strip(e.raw);
            r.kept = true;
        } else if (other_system) {
            r.new_ = prefix + text::strip(e.raw);
        } else if (!f.author.empty() && !f.type.empty()) {
            r.new_ = prefix + gbt_form(f.author + ". " + f.title, f);
            if (f.year.empty()) r.warn = MISSING_YEAR_WARNING;
        } else if (complete_without_authors(f, e.raw)) {
            r.new_ = prefix + text::strip(e.raw);
        } else {
            const std::string safe = _fallback_normalize(e.raw);
            r.new_ = prefix + safe;
            // The warning claims no normalisation that left the text as it was.
            r.warn = safe == text::strip(e.raw) ? UNCERTAIN_UNCHANGED_WARNING : UNCERTAIN_PARSE_WARNING;
        }
        out.push_back(std::move(r));
    }
    return out;
}

std::string _shown_text(const ReformatResult& r) { return r.auto_numbered ? "[" + r.num + "] " + r.new_ : r.new_; }

std::string _render(const std::vector<ReformatResult>& results, const std::optional<std::string>& notice) {
    std::vector<std::string> lines = {"# 参考文献重排报告（GB/T 7714）", ""};
    if (notice && !notice->empty()) {
        lines.push_back("\u26A0 提示：" + *notice + "（已挂 Word 批注于参考文献标题）");
        lines.push_back("");
    }
    for (const auto& r : results) {
        const bool warned = r.warn && !r.warn->empty();
        lines.push_back(std::string(warned ? "\u26A0" : "\u2705") + " [" + r.num + "] (置信度 " +
                        numfmt::repr(r.conf) + ")");
        lines.push_back("   原：" + text::left(r.old, OLD_SHOWN_CHARS));
        lines.push_back("   新：" + text::left(_shown_text(r), NEW_SHOWN_CHARS));
        if (warned) lines.push_back("   提示：" + *r.warn + "（已挂 Word 批注，正文未写入该文字）");
        lines.push_back("");
    }
    return text::join(lines, "\n");
}

}  // namespace vlm::ref_reformat
