// Heading detection from paragraph text, and its two companion tests.
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>

namespace vlm::docxutils {
namespace {

// Non-overlapping matches of `rx` in `s`, counted up to `limit`.
int count_upto(const re::Regex& rx, std::string_view s, int limit) {
    int n = 0;
    std::size_t pos = 0;
    while (n < limit && pos <= s.size()) {
        auto m = rx.search(s, pos);
        if (!m) break;
        ++n;
        std::size_t e = m->end_byte(0);
        pos = e > m->start_byte(0) ? e : e + 1;
    }
    return n;
}

// The text without its parenthesised parts, so that a heading may cite another chapter in
// parentheses without counting as a list of chapters.
std::string drop_parens(std::string_view s) {
    static const re::Regex paren(R"([（(][^（）()]*[）)])");
    return paren.sub(s, [](const re::Match&) { return std::string(); });
}

// A heading number that occurs twice or more outside parentheses makes the text a list or a
// sentence about chapters, not a heading.
bool names_several(const re::Regex& marker, std::string_view t) { return count_upto(marker, drop_parens(t), 2) >= 2; }

int read_part(const re::Match& m, int g) {
    // A group holds one to three digits of any script; parse_digits always reads it.
    return static_cast<int>(text::parse_digits(m.str(g)).value_or(0));
}

// False when no heading pattern can match at the start of t: each begins with 第, a Chinese
// numeral or a digit. Only characters known not to be any of those are refused here.
bool may_start_heading(std::string_view t) {
    const auto b0 = static_cast<unsigned char>(t[0]);
    if (b0 < 0x80) return b0 >= '0' && b0 <= '9';
    std::size_t i = 0;
    const char32_t cp = text::decode(t, i);
    if (!text::is_cjk(cp)) return true;
    return std::u32string_view(U"第一二三四五六七八九十百千").find(cp) != std::u32string_view::npos;
}

// False when the text, past its leading white space, cannot start a numbered contents entry:
// an ASCII character other than a digit, or a CJK ideograph other than 第 (ideographs are no
// digits). Any other character is left to the pattern.
bool may_start_entry(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size()) {
        const char32_t cp = text::decode(t, i);
        if (text::is_space(cp)) continue;
        if (cp < 0x80) return cp >= '0' && cp <= '9';
        return !(cp >= 0x3400 && cp <= 0x9FFF) || cp == U'第';
    }
    return false;
}

}  // namespace

HeadingGuess detect_heading(std::string_view text) {
    const std::string_view t = text::strip_view(text);
    if (t.empty() || !may_start_heading(t)) return {};

    static const re::Regex chap(R"(^第[一二三四五六七八九十百千\d]+[章篇编])");
    static const re::Regex chap_punct(R"(^第[一二三四五六七八九十百千\d]+[章篇编][、，；,])");
    static const re::Regex chap_any(R"(第[一二三四五六七八九十百千\d]+[章篇编])");
    if (chap.match(t)) {
        if (chap_punct.match(t) || names_several(chap_any, t)) return {};
        return {1, 0.95};
    }

    static const re::Regex sect(R"(^第[一二三四五六七八九十百千\d]+节)");
    static const re::Regex sect_punct(R"(^第[一二三四五六七八九十百千\d]+节[、，；,])");
    static const re::Regex sect_any(R"(第[一二三四五六七八九十百千\d]+节)");
    if (sect.match(t)) {
        if (sect_punct.match(t) || names_several(sect_any, t)) return {};
        return {2, 0.9};
    }

    static const re::Regex ordinal(R"(^[一二三四五六七八九十百千]+、)");
    static const re::Regex ordinal_any(R"([一二三四五六七八九十百千]+、)");
    if (ordinal.match(t)) {
        if (names_several(ordinal_any, t)) return {};
        return {1, 0.85};
    }

    static const re::Regex dotted(R"(^\d{1,3}(?:\.\d{1,3})+)");
    static const re::Regex dotted_parts(R"(^(\d{1,3})(?:\.(\d{1,3}))?(?:\.(\d{1,3}))?(?:\.(\d{1,3}))?)");
    if (dotted.match(t)) {
        auto m = dotted_parts.match(t);
        if (!m) return {};
        int parts = 0;
        bool ok = true;
        for (int g = 1; g <= 4; ++g) {
            if (!m->matched(g)) continue;
            int v = read_part(*m, g);
            if (parts == 0 ? v > 50 : v > 99) ok = false;
            ++parts;
        }
        if (!ok) return {};
        return {parts, 0.95};
    }

    static const re::Regex bare(R"(^(\d{1,3})(?=[\s、：:（(\t]|\.(?!\d)))");
    if (bare.match(t)) return {1, 0.95};
    return {};
}

bool _looks_like_body_despite_heading_style(std::string_view text) {
    const std::string_view t = text::strip_view(text);
    if (t.empty()) return false;

    static const re::Regex chap(R"(^第[一二三四五六七八九十百千\d]+[章篇编节]\s*)");
    static const re::Regex body_phrase(
        R"((通过.{0,12}分析|得出|因此|从而|综上所述|本文认为|本文|笔者|可见|研究发现|我们(认为|发现)))");
    if (auto m = chap.match(t)) {
        // A chapter heading is body text only when its title reads like a sentence of the body.
        if (!body_phrase.found(std::string_view(t).substr(m->end_byte(0)))) return false;
    }

    static const re::Regex list_item(R"(^\d+\.[^\d\s])");
    static const re::Regex multi_level(R"(^\d+\.\d+)");
    static const re::Regex ordinal(R"(^[一二三四五六七八九十百千]+、)");
    if (list_item.match(t)) return true;
    if (multi_level.match(t)) return false;
    if (ordinal.match(t)) return false;
    for (const char* end : {"。", "！", "？", "；", ".", "!", "?", ";"})
        if (text::ends_with(t, end)) return true;
    return text::longer_than(t, 30);
}

bool is_numbered_sentence(std::string_view text) {
    return _looks_like_body_despite_heading_style(text) || text::contains(text, "。");
}

namespace {

// The level a style states as Word names its heading styles: the built-in id "Heading1" ...
// "Heading9", or a name that reads "heading" or 「标题」, optional white space and the digit,
// trimmed and in any letter case. A style the map lacks (`rec` null) is read by its id, which
// other programs write as the Chinese name 「标题 2」.
std::optional<int> named_level(const Attr& id, const StyleRecord* rec) {
    static const re::Regex builtin_id(R"(^Heading([1-9])$)");
    static const re::Regex builtin_name(R"(^(?:heading|标题)\s*(\d)$)", re::IGNORECASE);
    static const re::Regex chinese_id(R"(^标题\s*(\d)$)");
    auto level_of = [](const re::Match& m) -> std::optional<int> {
        const long long d = text::parse_digits(m.str(1)).value_or(0);
        if (d < 1) return std::nullopt;
        return static_cast<int>(d);
    };
    if (!id) return std::nullopt;
    if (auto m = builtin_id.match(*id)) return level_of(*m);
    if (!rec) {
        if (auto m = chinese_id.match(text::strip_view(*id))) return level_of(*m);
        return std::nullopt;
    }
    if (!rec->name) return std::nullopt;
    // The match reads its subject, which the style map keeps.
    if (auto m = builtin_name.match(text::strip_view(*rec->name))) return level_of(*m);
    return std::nullopt;
}

HeadingLevel by_outline(std::int8_t lvl) {
    HeadingLevel out;
    if (lvl >= 0 && lvl <= 8) out.level = lvl + 1;
    out.by_outline = true;
    return out;
}

}  // namespace

HeadingLevel read_heading_level(const Attr& style_id, std::int8_t own_outline, const StyleMap* styles,
                                std::int8_t own_ilvl) {
    const StyleRecord* own = non_empty(style_id) && styles ? styles->get(*style_id) : nullptr;
    // Where a multi-level list nests the style under another of its level, the list level the
    // paragraph shows tells: its own, else its style's.
    const auto nested = [&](HeadingLevel h, const StyleRecord* rec) {
        if (!rec || rec->nested_base <= 0) return h;
        const int ilvl = own_ilvl >= 0 ? own_ilvl : style_num_pr(*styles, style_id).ilvl.value_or(0);
        h.level = std::clamp(rec->nested_base + ilvl, 1, 9);
        return h;
    };
    // Word keeps the outline level of its heading styles whatever a paragraph of theirs sets.
    if (non_empty(style_id))
        if (const auto named = named_level(style_id, own)) return nested({named, false}, own);
    if (own_outline != kNoOutline) return by_outline(own_outline);
    if (!own) return {};
    // The nearest style of the chain that is a heading style or writes an outline level decides,
    // as a style inherits the outline level of the heading style it is based on.
    HeadingLevel out;
    Attr id = style_id;
    for_each_in_chain(*styles, style_id, [&](const StyleRecord& rec) {
        if (const auto named = named_level(id, &rec)) {
            out = nested({named, false}, &rec);
            return false;
        }
        if (rec.outline_lvl != kNoOutline) {
            out = nested(by_outline(rec.outline_lvl), &rec);
            return false;
        }
        id = rec.basedOn;
        return true;
    });
    return out;
}

HeadingLevel read_heading_level(const ParagraphRecord& p, const StyleMap* styles) {
    return read_heading_level(p.style, p.outline_lvl, styles, p.list_ilvl);
}

HeadingLevel read_heading_level(const xml::Element& p, const StyleMap* styles) {
    static const xml::Name PPR(w("pPr")), PSTYLE(w("pStyle")), VAL(w("val"));
    const xml::Element* ppr = p.find(PPR);
    const xml::Element* ps = ppr ? ppr->find(PSTYLE) : nullptr;
    const xml::Text* v = ps ? ps->attr(VAL) : nullptr;
    const ListPlace list = _list_place(ppr);
    const std::int8_t own_ilvl = !list.id.empty() && list.id != "0" ? std::max<std::int8_t>(list.ilvl, 0) : -1;
    return read_heading_level(v ? Attr(v->str()) : Attr{}, _outline_lvl(ppr), styles, own_ilvl);
}

std::optional<int> heading_level(const ParagraphRecord& p, const StyleMap* styles) {
    return read_heading_level(p, styles).level;
}

std::optional<int> heading_level(const xml::Element& p, const StyleMap* styles) {
    return read_heading_level(p, styles).level;
}

std::optional<std::vector<int>> heading_numbers(std::string_view text) {
    // The number a heading opens with, read as the heading detection reads it: "4.3数据存储"
    // is 4.3 although a Chinese character follows the number straight away.
    const std::string_view t = text::strip_view(text);
    // Most lines open with no digit and carry no dotted number: the heading reading waits for one.
    std::size_t first = 0;
    if (t.empty() || !text::is_digit(text::decode(t, first))) return std::nullopt;
    const std::optional<int> level = docxutils::detect_heading(t).level;
    if (!level) return std::nullopt;
    static const re::Regex dotted(R"(^(\d{1,3})(?:\.(\d{1,3}))?(?:\.(\d{1,3}))?(?:\.(\d{1,3}))?)");
    const auto m = dotted.match(t);
    if (!m) return std::nullopt;  // a chapter or ordinal heading carries no dotted number
    std::vector<int> nums;
    for (int g = 1; g <= 4 && m->matched(g); ++g)
        nums.push_back(static_cast<int>(text::parse_digits(m->str(g)).value_or(0)));
    if (static_cast<int>(nums.size()) != *level) return std::nullopt;
    return nums;
}

HeadingRead read_heading(const ParagraphRecord& p, std::string_view t, const StyleMap* styles, bool caption) {
    HeadingRead out;
    const std::optional<int> styled =
        caption || is_structural_title(t) ? std::nullopt : read_heading_level(p, styles).level;
    // Only a dotted number or a 「第…节」 reads deeper than level 1: a styled heading opening with
    // neither is read no further.
    const auto opens_number = [&] {
        const unsigned char c = t.empty() ? 0 : static_cast<unsigned char>(t.front());
        return (c >= '0' && c <= '9') || text::starts_with(t, "第") || (c == 0xEF && t.size() > 2);
    };
    if (styled && !opens_number()) return {styled, false, std::nullopt};
    const std::optional<int> typed = detect_heading(t).level;
    const bool sentence = typed && _looks_like_body_despite_heading_style(t);
    if (!sentence) out.typed = typed;
    if (styled) {
        // A typed number deeper than the style's level tells a section set in the style above
        // (「1.1」 in heading 1 under chapters in a style of their own); a shallower one lifts a
        // heading only where the outline around it says so (HeadingOutline).
        out.level = typed && !sentence && *typed > *styled ? typed : styled;
        return out;
    }
    if (sentence) {
        out.numbered_sentence = true;
        return out;
    }
    out.level = typed;
    return out;
}

std::optional<int> heading_style_level(const Attr& style_id, const StyleMap* styles) {
    return read_heading_level(style_id, kNoOutline, styles).level;
}

std::optional<int> named_heading_level(const Attr& style_id, const StyleMap* styles) {
    if (!non_empty(style_id)) return std::nullopt;
    return named_level(style_id, styles ? styles->get(*style_id) : nullptr);
}

std::optional<int> heading_style_by_name(const Attr& style_id, const StyleMap* styles) {
    if (!non_empty(style_id)) return std::nullopt;
    if (!styles || !styles->get(*style_id)) return named_level(style_id, nullptr);
    std::optional<int> out;
    Attr id = style_id;
    for_each_in_chain(*styles, style_id, [&](const StyleRecord& rec) {
        out = named_level(id, &rec);
        if (out || rec.outline_lvl != kNoOutline) return false;
        id = rec.basedOn;
        return true;
    });
    return out;
}

std::optional<int> named_heading_level(const Attr& style_id, const Attr& name) {
    if (!non_empty(style_id)) return std::nullopt;
    if (!name) return named_level(style_id, nullptr);
    StyleRecord rec;
    rec.name = name;
    return named_level(style_id, &rec);
}

bool is_toc_residue(std::string_view text) {
    // Every paragraph passes here several times: the patterns run only where their literal part
    // or their possible first character is found.
    // The field's marks all hold a "C" ("TC", "Chapter") or a backslash, which Chinese text
    // seldom does.
    if (text::holds_ascii_of(text, "C\\")) {
        static const re::Regex tc_field(R"(TC\s)");
        if (text::contains(text, "TC") && tc_field.found(text)) return true;
        // A style named in a switch's quotes ("\t "Chapter,1"") or after a switch: the English word
        // in prose or a reference entry ("North American Chapter of the ACL") is none.
        if (text::contains(text, "\"Chapter")) return true;
        static const re::Regex chapter_switch(R"(\\[A-Za-z]\s+Chapter\b)");
        if (text::contains(text, "Chapter") && chapter_switch.found(text)) return true;
        static const re::Regex level_switch(R"(\\l[\s"])");
        if (text::contains(text, "\\l") && level_switch.found(text)) return true;
    }
    if (!may_start_entry(text)) return false;
    // The page mark is a page number, or the placeholder a template puts in its place: "×", or
    // "X" straight after the title's last letter ("1.1 Drip Irrigation TechnologyX").
    static const re::Regex entry(
        R"(^(?:\d+(?:\.\d+)*|第[一二三四五六七八九十百千\d]+[章篇节])\s+[^\d\s].*?)"
        R"((?:(?<!\d)\d{1,3}|(?<=[a-z\p{Han}])X{1,3}|×{1,3})\s*$)");
    return entry.match(text::strip_view(text)).has_value();
}

bool ends_body(const ParagraphRecord& p, const StyleMap* styles) {
    if (p.in_toc || !is_reference_heading(p.text) || is_reference_contents_line(p.text)) return false;
    // A sentence of the body that opens with the word (「参考文献的管理建议依托……软件。」) is no heading.
    if (_looks_like_body_despite_heading_style(p.text)) return false;
    if (!styles) return true;
    const std::optional<int> level = read_heading_level(p, styles).level;
    return !level || *level <= 1;
}

namespace {

// A line of the school's regulations that a template bundles before its sample thesis.
bool is_article(std::string_view t) {
    static const re::Regex article(R"(^第[一二三四五六七八九十百千\d]+条)");
    return t.size() >= 3 && t.substr(0, 3) == "第" && article.match(t).has_value();
}

// A text that opens by its number as a chapter of the thesis does (「第一章」), not as a list item.
bool chapter_form(std::string_view t) {
    static const re::Regex chap(R"(^第[一二三四五六七八九十百千\d]+[章篇编])");
    return t.size() >= 3 && t.substr(0, 3) == "第" && chap.match(t).has_value();
}

// The line that closes an abstract: its keywords.
bool is_keywords_line(std::string_view t) {
    const std::string k = text::lower(text::remove_spaces(t));
    for (const char* w : {"关键词", "关键字", "keywords", "keyword"})
        if (text::starts_with(k, w)) return true;
    return false;
}

// A structural title is a short line that is the title (「参考文献」, 「结论与展望」), not a line that
// opens with its word and goes on as a sentence (「摘要正文每段开头不空格，每段之间空一行；」).
bool is_title_line(std::string_view t) {
    static constexpr std::u32string_view kClauseMarks = U"，,；;。";
    if (!is_structural_title(t)) return false;
    for (std::size_t i = 0; i < t.size();)
        if (kClauseMarks.find(text::decode(t, i)) != std::u32string_view::npos) return false;
    return true;
}

// The paragraphs of the abstracts, from each abstract's title to its keywords or the next
// structural title: their numbered lists (「1. Because……」, 「1．研究了……」) open no chapter. A
// title is read from its paragraph's own text, without a text box anchored there.
std::vector<bool> abstract_lines(const std::vector<ParagraphRecord>& paras) {
    std::vector<bool> out(paras.size(), false);
    bool inside = false;
    std::string own;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        std::string_view t = text::strip_view(paras[i].text);
        if (t.empty()) continue;
        if (paras[i].holds_textbox) {
            own = title_text(paras[i]);
            t = text::strip_view(own);
        }
        if (!text::longer_than(t, 20)) {
            const std::optional<std::string> kind = classify_structural_title(t);
            if (kind == "abstract" || kind == "en_abstract") {
                inside = true;
                continue;
            }
            if (kind || is_title_line(t)) inside = false;
        }
        out[i] = inside;
        if (inside && is_keywords_line(t)) inside = false;
    }
    return out;
}

}  // namespace

int HeadingOutline::place(int level, std::optional<int> typed, std::string_view t) {
    const std::optional<std::vector<int>> nums = heading_numbers(t);
    int lv = level;
    if (typed && *typed < lv && ((*typed == 1 && chapter_form(t)) || (nums && continues(*nums)))) lv = *typed;
    enter(lv, nums);
    return lv;
}

bool HeadingOutline::continues(const std::vector<int>& nums) const {
    const std::size_t k = nums.size();
    if (k < 2 || k > at_.size()) return false;
    const std::vector<int>& parent = at_[k - 2];
    return parent.size() == k - 1 && std::equal(parent.begin(), parent.end(), nums.begin());
}

void HeadingOutline::enter(int level, const std::optional<std::vector<int>>& typed) {
    if (level < 1 || level > static_cast<int>(at_.size())) return;
    const auto k = static_cast<std::size_t>(level);
    std::vector<int>& here = at_[k - 1];
    if (typed && typed->size() == k) {
        here = *typed;
    } else {
        std::vector<int> n = k > 1 ? at_[k - 2] : std::vector<int>{};
        const bool same_parent = here.size() == k && std::equal(n.begin(), n.end(), here.begin());
        n.push_back(same_parent ? here.back() + 1 : 1);
        here = std::move(n);
    }
    for (std::size_t d = k; d < at_.size(); ++d) at_[d].clear();
}

std::optional<std::size_t> reference_heading(const std::vector<ParagraphRecord>& paras) {
    return reference_heading(paras, nullptr);
}

std::optional<std::size_t> reference_heading(const std::vector<ParagraphRecord>& paras, const StyleMap* styles) {
    for (std::size_t i = 0; i < paras.size(); ++i)
        if (ends_body(paras[i], styles)) return i;
    return std::nullopt;
}

std::optional<std::size_t> first_chapter(const std::vector<ParagraphRecord>& paras, const StyleMap* styles) {
    return first_chapter(paras, styles, reference_heading(paras, styles));
}

namespace {

// A line of prose rather than a title or a form's field: a sentence mark or the ellipsis of a
// template's sample text (「本文……」) in it, a sentence mark at its end, or longer than titles run.
bool reads_as_prose(std::string_view t) {
    for (const char* mark : {"。", "！", "？", "；", "…"})
        if (text::contains(t, mark)) return true;
    const char last = t.empty() ? '\0' : t.back();
    return last == '.' || last == '!' || last == '?' || last == ';' || text::longer_than(t, 30);
}

// Whether the title at `i` heads body text: the first line under it that is no lower heading is
// prose, and no line of an abstract. A cover's, a rules text's or the thesis's own title heads form
// lines, other titles or the abstract.
bool heads_body_text(const std::vector<ParagraphRecord>& paras, std::size_t i, std::size_t end,
                     const StyleMap* styles, const std::vector<bool>& in_abstract) {
    for (std::size_t j = i + 1; j < end; ++j) {
        const ParagraphRecord& p = paras[j];
        if (p.in_toc || p.in_table) continue;
        const std::string_view t = text::strip_view(p.text);
        if (t.empty() || is_toc_residue(t)) continue;
        if (const std::optional<int> level = read_heading(p, t, styles, false).level) {
            if (*level == 1) return false;
            continue;
        }
        // An abstract (「摘 要：在……」 with its text run on) is front matter: a thesis title heads it.
        return !in_abstract[j] && !is_structural_title(t) && !is_keywords_line(t) && reads_as_prose(t);
    }
    return false;
}

}  // namespace

std::optional<std::size_t> first_chapter(const std::vector<ParagraphRecord>& paras, const StyleMap* styles,
                                         std::optional<std::size_t> reference_heading) {
    // The tests are pure; the cheap ones, and those that rule most paragraphs out, come first.
    auto passed_over = [](std::string_view t) { return is_toc_residue(t) || is_numbered_sentence(t); };
    auto candidate = [&](std::size_t i, std::string_view t) { return !paras[i].in_toc && !paras[i].in_table && !t.empty(); };
    // A numbered line after the reference list (an appendix's code or list) opens no chapter.
    // The bound given may be a lower heading or a contents line of a caller's own finding.
    std::size_t end = paras.size();
    if (reference_heading && *reference_heading < paras.size()) {
        end = *reference_heading;
        if (!ends_body(paras[end], styles)) end = ::vlm::docxutils::reference_heading(paras, styles).value_or(paras.size());
    }
    const std::vector<bool> in_abstract = abstract_lines(paras);
    // A chapter of the school's regulations (「第一章 总则」 and its articles) is no chapter of the
    // thesis: one whose text up to the next chapter title holds an article.
    auto opens_regulations = [&](std::size_t i) {
        for (std::size_t j = i + 1; j < end; ++j) {
            if (paras[j].in_toc) continue;
            const std::string_view t = text::strip_view(paras[j].text);
            if (is_article(t)) return true;
            if (chapter_form(t) || (detect_heading(t).level == 1 && !passed_over(t)) ||
                heading_level(paras[j], styles) == 1)
                return false;
        }
        return false;
    };
    // Within an abstract a typed number opens the body only in a chapter's own form or heading style.
    auto opens_body = [&](std::size_t i, std::string_view t, bool styled) {
        if (i < in_abstract.size() && in_abstract[i] && !styled && !chapter_form(t)) return false;
        return !opens_regulations(i);
    };
    // A title that a style makes level 1: by a heading style before an outline level alone, which
    // templates also give their cover and front-matter titles. With `body_follows` only one that
    // heads body text, and an outline level only of its style, not one a paragraph sets itself.
    auto styled_title = [&](bool body_follows) -> std::optional<std::size_t> {
        for (const bool outline : {false, true})
            for (std::size_t i = 0; i < end; ++i) {
                const std::string_view t = text::strip_view(paras[i].text);
                if (!candidate(i, t)) continue;
                const HeadingLevel h = read_heading_level(paras[i], styles);
                if (h.level != 1 || h.by_outline != outline || passed_over(t) || is_structural_title(t)) continue;
                // A section numbered 「1.1」 in heading 1 under chapters in a style of their own.
                const bool own_outline = outline && paras[i].outline_lvl != kNoOutline;
                if (body_follows && (own_outline || read_heading(paras[i], t, styles, false).level != 1 ||
                                     !heads_body_text(paras, i, end, styles, in_abstract)))
                    continue;
                if (opens_body(i, t, true)) return i;
            }
        return std::nullopt;
    };
    // Chapter titles in a style of their own open the body even where a text before them (a
    // school's rules a template bundles) has typed numbers of its own.
    if (const auto styled = styled_title(true)) return styled;
    for (std::size_t i = 0; i < end; ++i) {
        const std::string_view t = text::strip_view(paras[i].text);
        if (candidate(i, t) && detect_heading(t).level == 1 && !passed_over(t) &&
            opens_body(i, t, read_heading_level(paras[i], styles).level == 1))
            return i;
    }
    return styled_title(false);
}

Chapters chapters(const xml::Element& root, const std::vector<ParagraphRecord>& paras, const StyleMap* styles) {
    return chapters(root, first_chapter(paras, styles));
}

Chapters chapters(const xml::Element& root, std::optional<std::size_t> first) {
    DocumentFromReader reader(first);
    root.for_each_descendant([&](const xml::Element& e) {
        reader.visit(e);
        return xml::Visit::go_on;
    });
    return chapters(reader);
}

Chapters chapters(const DocumentFromReader& walked) {
    Chapters out;
    out.first = walked.paragraph();
    DocumentFrom from = walked.from();
    out.margins = std::move(from.margins);
    out.first_table = from.first_table;
    if (out.margins.empty()) out.margins = walked.first_margins();
    return out;
}

SectionMargins chapter_margins(const xml::Element& root, const std::vector<ParagraphRecord>& paras,
                               const StyleMap* styles) {
    return chapters(root, paras, styles).margins;
}

std::vector<std::string> contents_field_styles(const std::vector<ParagraphRecord>& paras) {
    static const xml::Name INSTR(w("instrText")), SIMPLE(w("fldSimple")), INSTR_ATTR(w("instr"));
    static const re::Regex field(R"re(\bTOC\b((?:[^"T]|"[^"]*"|T(?!OC\b))*))re");
    static const re::Regex switch_t(R"re(\\t\s*"([^"]*)")re");
    // A list of figures or tables (\c, \a, \f) names the styles of its captions, not headings.
    static const re::Regex caption_list(R"re(\\[acf](?![A-Za-z]))re");
    std::vector<std::string> out;
    auto read = [&](const xml::Element& p) {
        std::string code;
        p.for_each_descendant([&](const xml::Element& e) {
            if (e.tag == INSTR) code.append(e.text.view());
            else if (e.tag == SIMPLE) code.append(e.get_or(INSTR_ATTR, ""));
            return xml::Visit::go_on;
        });
        for (const re::Match& f : field.finditer(code)) {
            const std::string switches = f.str(1);
            // Switch letters outside the quoted lists alone tell the kind of list.
            static const re::Regex quoted(R"re("[^"]*")re");
            if (caption_list.found(quoted.sub(switches, [](const re::Match&) { return std::string(); }))) continue;
            const auto m = switch_t.search(switches);
            if (!m) continue;
            // Pairs of a style's name and the level it is given.
            const std::vector<std::string> parts = text::split(text::replace_all(m->str(1), ";", ","), ",");
            for (std::size_t k = 0; k < parts.size(); k += 2) {
                std::string name = text::lower(text::remove_spaces(parts[k]));
                if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
            }
        }
    };
    for (std::size_t i = 0; i < paras.size(); ++i) {
        if (!paras[i].in_toc || !paras[i].element) continue;
        // The field may begin in the contents title above its lines.
        if (i > 0 && !paras[i - 1].in_toc && paras[i - 1].element) read(*paras[i - 1].element);
        read(*paras[i].element);
    }
    return out;
}

bool listed_in_contents_field(const Attr& style_id, const StyleMap* styles, const std::vector<std::string>& names) {
    if (names.empty() || !non_empty(style_id)) return false;
    const StyleRecord* rec = styles ? styles->get(style_id) : nullptr;
    const std::string name = text::lower(text::remove_spaces(rec && rec->name ? *rec->name : *style_id));
    std::vector<std::string> shown{name};
    static const re::Regex heading(R"(^heading(\d)$)");
    if (name == "title") shown.push_back("标题");
    else if (auto m = heading.match(name)) shown.push_back("标题" + m->str(1));
    for (const std::string& n : shown)
        if (std::find(names.begin(), names.end(), n) != names.end()) return true;
    return false;
}

}  // namespace vlm::docxutils
