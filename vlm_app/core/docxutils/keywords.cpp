// Title keyword rules, structural-title categories and heading-style entry shape.
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>

namespace vlm::docxutils {
namespace {

// Case- and space-free form: 「参 考 文 献」 -> "参考文献", "Key Words" -> "keywords".
std::string kw_form(std::string_view s) { return text::remove_spaces(text::lower(text::strip(s))); }

// The text without the marks templates type where a title's letters stand apart (「摘□□要」).
std::string without_placeholders(std::string_view s) {
    static constexpr std::u32string_view kMarks = U"□▢☐＿_";
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t b = i;
        if (kMarks.find(text::decode(s, i)) == std::u32string_view::npos) out.append(s.substr(b, i - b));
    }
    return out;
}

// Keywords in their case- and space-free forms, with what every text is first asked: the first
// character a form can begin with. Nearly every paragraph is ruled out by its first character.
struct Forms {
    std::vector<std::string> list;
    std::size_t longest = 1;  // one character at least, to tell an empty form
    std::vector<char32_t> firsts;  // sorted; empty when some form is empty and so begins every text
    // Beside each of firsts, the forms (their places in list) that begin with it: once a text's
    // first character is known, only they can begin it.
    std::vector<std::vector<std::size_t>> by_first;

    explicit Forms(std::vector<std::string> forms) : list(std::move(forms)) {
        bool any_empty = false;
        std::vector<char32_t> first_of(list.size());
        for (std::size_t n = 0; n < list.size(); ++n) {
            const std::string& k = list[n];
            longest = std::max(longest, k.size());
            if (k.empty()) {
                any_empty = true;
                continue;
            }
            std::size_t i = 0;
            first_of[n] = text::decode(k, i);
            firsts.push_back(first_of[n]);
        }
        std::sort(firsts.begin(), firsts.end());
        firsts.erase(std::unique(firsts.begin(), firsts.end()), firsts.end());
        if (any_empty) firsts.clear();
        by_first.resize(firsts.size());
        for (std::size_t n = 0; n < list.size() && !firsts.empty(); ++n) {
            const auto at = std::lower_bound(firsts.begin(), firsts.end(), first_of[n]);
            by_first[static_cast<std::size_t>(at - firsts.begin())].push_back(n);
        }
    }
    auto begin() const { return list.begin(); }
    auto end() const { return list.end(); }
};

Forms kw_forms(std::span<const std::string> keywords) {
    std::vector<std::string> out;
    out.reserve(keywords.size());
    for (const auto& k : keywords) out.push_back(kw_form(k));
    return Forms(std::move(out));
}

// hit() decided from the leading characters alone, while they are CJK ideographs or ASCII (whose
// lower case is known without ICU); none when an other character comes first.
std::optional<bool> quick_hit(std::string_view s, const Forms& forms) {
    const std::size_t longest = forms.longest;
    std::string lead;  // the start of kw_form(s)
    // The forms that may begin the text: those that begin with its first character, once it is
    // known; all of them before.
    const std::vector<std::size_t>* cands = nullptr;
    const auto any_form = [&](auto&& pred) {
        if (!cands) return std::any_of(forms.begin(), forms.end(), pred);
        return std::any_of(cands->begin(), cands->end(), [&](std::size_t n) { return pred(forms.list[n]); });
    };
    std::size_t i = 0;
    while (i < s.size() && lead.size() < longest) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        const std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) return std::nullopt;
        char32_t cp = len == 1 ? b0 : b0 & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (len > 1 && cp < 0x80) return std::nullopt;  // an overlong form is not text
        if (text::is_space(cp)) {
            i += len;
            continue;
        }
        if (cp < 0x80 || text::is_cjk(cp)) {
            if (lead.empty() && !forms.firsts.empty()) {
                const char32_t first = cp >= 'A' && cp <= 'Z' ? cp - 'A' + 'a' : cp;
                const auto at = std::lower_bound(forms.firsts.begin(), forms.firsts.end(), first);
                if (at == forms.firsts.end() || *at != first) return false;
                cands = &forms.by_first[static_cast<std::size_t>(at - forms.firsts.begin())];
            }
            if (cp < 0x80)
                lead.push_back(cp >= 'A' && cp <= 'Z' ? static_cast<char>(cp - 'A' + 'a') : static_cast<char>(cp));
            else
                lead.append(s.substr(i, len));
            // The lead only grows: once a keyword begins it the answer is yes, and once it
            // neither begins nor continues any keyword the answer is no.
            bool open = false;
            if (any_form([&](std::string_view k) {
                    open = open || k.starts_with(lead);
                    return std::string_view(lead).starts_with(k);
                }))
                return true;
            if (!open) return false;
        } else {
            // The rest needs the full case mapping, unless no keyword can follow what came so far.
            const bool open = any_form([&](const std::string& k) {
                return text::starts_with(k, lead) || text::starts_with(lead, k);
            });
            if (open) return std::nullopt;
            return false;
        }
        i += len;
    }
    if (lead.empty()) return false;
    return any_form([&](const std::string& k) { return text::starts_with(lead, k); });
}

bool hit(std::string_view text, const Forms& forms) {
    if (const std::optional<bool> quick = quick_hit(text, forms)) return *quick;
    const std::string t = kw_form(text);
    if (t.empty()) return false;
    for (const auto& k : forms)
        if (text::starts_with(t, k)) return true;
    return false;
}

}  // namespace

bool _kw_hit(std::string_view text, std::span<const std::string> keywords) { return hit(text, kw_forms(keywords)); }

namespace {

// What a reference heading says after the number or word a thesis puts before the keyword: its
// chapter number (「7 参考文献」, 「第七章 参考文献」) or 「主要」; none when nothing stands there.
std::optional<std::string_view> after_heading_lead(std::string_view text) {
    const std::string_view t = text::strip_view(text);
    if (t.empty()) return std::nullopt;
    // Only these can open a lead; every paragraph passes here, most of them more than once.
    const auto b = static_cast<unsigned char>(t[0]);
    if (!(b >= '0' && b <= '9') && !t.starts_with("第") && !t.starts_with("主要") && !t.starts_with("\xEF\xBC"))
        return std::nullopt;
    static const re::Regex lead(
        R"(^(?:第[一二三四五六七八九十百零〇\d]+章|\d{1,2}(?!\d)(?:[.．、](?!\d))?)?\s*(?:主要)?\s*)");
    const auto m = lead.match(t);
    if (!m || m->end_byte(0) == 0 || m->end_byte(0) >= t.size()) return std::nullopt;
    return t.substr(m->end_byte(0));
}

}  // namespace

bool is_reference_heading(std::string_view text) {
    static const Forms forms = kw_forms(REFERENCE_KEYWORDS);
    if (hit(text, forms)) return true;
    const auto rest = after_heading_lead(text);
    return rest && hit(*rest, forms);
}

bool is_reference_contents_line(std::string_view text) {
    // Four digits after the bare keyword may be a year; letters as a page number only after
    // leaders, where no word can stand ("referenced").
    static const re::Regex rx([] {
        std::string kws;
        for (const auto& k : kw_forms(REFERENCE_KEYWORDS)) kws += (kws.empty() ? "" : "|") + k;
        const std::string leader = "[.…⋯·．・\\-_]";
        return "^(?:" + kws + ")(?:" + leader + "*\\d{1,3}|.*" + leader + "{2,}(?:\\d+|[ivxlcdmⅰ-ⅿ]+|[×x]+)?)$";
    }());
    if (!is_reference_heading(text)) return false;
    const std::string_view own = after_heading_lead(text).value_or(text);
    return rx.match(text::lower(text::remove_spaces(own))).has_value();
}

bool is_structural_title(std::string_view text) {
    static const Forms forms = kw_forms(STRUCTURAL_KEYWORDS);
    return hit(text, forms);
}

bool is_body_style_name(std::string_view name) {
    static const Forms forms = kw_forms(BODY_STYLE_NAMES);
    return hit(name, forms);
}

namespace {

// Whether the first character left once white space, placeholder marks and the stripped
// punctuation are passed over can open one of the titles classify_structural_title knows (the
// Kelvin sign lower-cases to "k"): most paragraphs are ruled out without their text being copied.
bool may_open_structural_title(std::string_view text) {
    static constexpr std::u32string_view kPassed = U"□▢☐＿_：:；;,.，。";
    static constexpr std::u32string_view kFirsts = U"中摘关英致附aAkK\u212A";
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = text::decode(text, i);
        if (text::is_space(cp) || kPassed.find(cp) != std::u32string_view::npos) continue;
        return kFirsts.find(cp) != std::u32string_view::npos;
    }
    return false;
}

}  // namespace

std::optional<std::string> classify_structural_title(std::string_view text, bool seen_en_abstract) {
    if (!may_open_structural_title(text)) return std::nullopt;
    const std::string t = text::strip_chars(
        text::lower(without_placeholders(text::remove_spaces(text::strip(text)))), U"：:；;,.，。");
    auto is_any = [&](std::initializer_list<std::string_view> words) {
        for (auto wd : words)
            if (t == wd) return true;
        return false;
    };
    // 「中文摘要」 is the Chinese abstract's title as 「摘要」 is.
    const std::string_view zh = text::starts_with(t, "中文摘要") ? std::string_view(t).substr(std::string_view("中文").size())
                                                                 : std::string_view(t);
    if (zh == "摘要" || (text::starts_with(zh, "摘要") && text::length(t) <= 8)) return "abstract";
    if (is_any({"关键词", "keywords"})) return seen_en_abstract ? "en_keywords" : "keywords";
    if (is_any({"英文摘要", "abstract"})) return "en_abstract";
    if (is_any({"致谢", "acknowledgements", "acknowledgment", "acknowledgments"})) return "ack";
    if (is_any({"附录", "appendix", "appendices"})) return "appendix";
    static const re::Regex numbered_appendix(R"(^附录[a-z0-9一二三四五六七八九十])");
    if (numbered_appendix.match(t) && text::length(t) <= 10) return "appendix";
    return std::nullopt;
}

Json& normalize_heading_styles(Json& profile) {
    if (!profile.is_object()) return profile;
    auto it = profile.find("headingStyles");
    if (it == profile.end() || !it->is_object()) return profile;
    Json entries = Json::object();
    bool changed = false;
    for (auto& [level, v] : it->items()) {
        if (v.is_string()) {
            Json e = Json::object();
            e["styleId"] = v;
            entries[level] = std::move(e);
            changed = true;
        } else {
            entries[level] = v;
        }
    }
    if (changed) *it = std::move(entries);
    return profile;
}

}  // namespace vlm::docxutils
