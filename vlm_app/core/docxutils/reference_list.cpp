#include "vlm_app/core/docxutils/reference_list.hpp"

#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/wml.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>

namespace vlm::docxutils {
namespace {

// Longer texts are entries or sentences, whatever word they begin with.
constexpr std::size_t TITLE_MAX_CHARS = 24;

const re::Regex& section_title_re() {
    static const re::Regex rx(
        R"(^(?:第?[0-9一二三四五六七八九十百]+[\.、\s]*)?(?:结论|致谢|附录|目录|摘要|abstract|conclusion|acknowledg|appendix|reference|bibliograph))",
        re::IGNORECASE);
    return rx;
}

// The parts that follow a reference list in a thesis, beside those of the section-title pattern.
const re::Regex& structural_title_re() {
    static const re::Regex rx(R"(^(?:攻读.{0,12}期间|作者简介|个人简历|后记$|[^.,，．。:：\[\]]{0,12}声明$))");
    return rx;
}

const re::Regex& appendix_title_re() {
    static const re::Regex rx(R"(^附录[A-Za-z0-9])");
    return rx;
}

}  // namespace

bool ends_reference_list(std::string_view text, bool heading, bool contents) {
    if (heading) return true;
    const std::string flat = text::remove_spaces(text);
    if (flat.empty()) return false;
    if (appendix_title_re().match(flat)) return true;
    if (!text::longer_than(flat, TITLE_MAX_CHARS) && (section_title_re().match(flat) || structural_title_re().match(flat)))
        return true;
    return contents || _typed_contents_entry(text::strip(text));
}

namespace {

const re::Regex& type_mark_re() {
    static const re::Regex rx(R"(\[(?:EB|DB|DS|CP|CM|J|M|C|D|N|R|S|P|G|Z|K|A)(?:/[A-Z]{1,3})*\])");
    return rx;
}

// The whole text inside one pair of parentheses, half- or full-width.
bool wholly_parenthesised(const std::u32string& u) {
    // Templates set their instructions in parentheses or braces.
    static constexpr std::u32string_view opens = U"(\uFF08{\uFF5B", closes = U")\uFF09}\uFF5D";
    if (u.size() < 2 || opens.find(u.front()) == std::u32string_view::npos) return false;
    if (closes.find(u.back()) == std::u32string_view::npos) return false;
    int depth = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (opens.find(u[i]) != std::u32string_view::npos) ++depth;
        if (closes.find(u[i]) != std::u32string_view::npos) --depth;
        if (depth == 0 && i + 1 < u.size()) return false;
    }
    return depth == 0;
}

bool is_label(const std::u32string& u) {
    constexpr std::size_t LABEL_MAX_CHARS = 12;
    if (u.empty() || u.size() > LABEL_MAX_CHARS) return false;
    bool han = false;
    for (char32_t c : u) {
        if (text::is_cjk(c))
            han = true;
        else if (std::u32string_view(U"-\uFF0D\u2014\u00B7\u3001/\uFF0F").find(c) == std::u32string_view::npos)
            return false;
    }
    return han;
}

}  // namespace

ListLine reference_list_line(std::string_view text, bool heading, bool contents, bool after_entries) {
    const std::string flat = text::remove_spaces(text);
    const std::u32string u = text::to_u32(flat);
    if (!flat.empty() && !type_mark_re().found(flat)) {
        static const re::Regex note_word(R"(^[{｛【]?(?:注[:：]|注意(?![力到])|说明[:：]|备注|提示[:：]))");
        const bool parenthesised = wholly_parenthesised(u);
        if (parenthesised || note_word.match(flat)) {
            // What the note says comes after its parenthesis or its word.
            static const re::Regex looks_back(
                R"(^[{｛【]?(?:[(（]|注[:：]?|说明[:：]|备注[:：]?|提示[:：])(?:以上|上述|上面|上列))");
            return after_entries && looks_back.match(flat) ? ListLine::End : ListLine::Note;
        }
    }
    if (ends_reference_list(text, heading, contents)) return ListLine::End;
    return is_label(u) ? ListLine::Label : ListLine::Text;
}

}  // namespace vlm::docxutils

namespace vlm::docxutils {
namespace {

const re::Regex& bracket_entry_re() {
    static const re::Regex rx(R"(^\[(\d+)\]\s*(.*))", re::DOTALL);
    return rx;
}

// 「1.」, 「１．」, 「1、」, 「(1)」, 「（1）」, 「［1］」 before the entry's text.
const re::Regex& other_entry_re() {
    static const re::Regex rx(R"(^(?:［(\d+)］|[(（](\d+)[)）]|(\d{1,4})[.．、](?!\d))\s*(.*))", re::DOTALL);
    return rx;
}

// What only a reference entry carries: a type mark or a year. Numbered lines without either are a
// numbered text (instructions, a list of rules), not a list in another numbering.
bool reads_as_entry(std::string_view body) {
    static const re::Regex rx(R"([\[［][A-Z]{1,2}(?:/[A-Z]{1,3})*[\]］]|(?:19|20)\d{2})");
    return rx.found(body);
}

struct Opener {
    std::string number, body, lead;
};
std::optional<Opener> entry_opener(std::string_view t, bool other) {
    if (!other) {
        if (auto m = bracket_entry_re().match(t))
            return Opener{m->str(1), text::strip(m->str(2)), std::string(t.substr(0, m->start_byte(2)))};
        return std::nullopt;
    }
    auto m = other_entry_re().match(t);
    if (!m) return std::nullopt;
    for (int g = 1; g <= 3; ++g)
        if (m->matched(g)) return Opener{m->str(g), text::strip(m->str(4)), std::string(t.substr(0, m->start_byte(4)))};
    return std::nullopt;
}

template <class HeadingTest>
ReferenceListRegion scan(const std::vector<ParagraphRecord>& paras, const StyleMap* styles,
                         std::span<const std::optional<long long>> list_numbers, bool other,
                         const HeadingTest& is_heading) {
    ReferenceListRegion region;
    region.other_numbering = other;
    auto& out = region.entries;
    bool started = false;
    // Whether the next un-numbered line continues the last entry: not after a note, a label, a
    // blank line or a table, nor in another style than the entry's.
    bool open = false;
    bool after_blank = false;
    // A note can run over several paragraphs: what follows it up to the next entry or label is
    // the note's, not the list's.
    bool in_note = false;
    std::string own;
    ParagraphRecord anchoring;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        if (paras[i].in_textbox && paras[i].element && in_fallback(*paras[i].element)) continue;
        // A paragraph that anchors a text box is read by its own text; the box's paragraphs
        // follow it as records of their own.
        const ParagraphRecord* read = &paras[i];
        if (paras[i].holds_textbox) {
            own = title_text(paras[i]);
            if (text::strip_view(own).empty()) continue;
            anchoring = paras[i];
            anchoring.text = own;
            read = &anchoring;
        }
        const ParagraphRecord& rec = *read;
        if (!started) {
            if ((started = is_heading(rec))) region.heading = i;
            continue;
        }
        const std::string t = text::strip(rec.text);
        // Without the counters a paragraph that Word numbers is still an entry, its number unknown.
        const bool counted = i < list_numbers.size() && list_numbers[i].has_value();
        const bool listed = counted || (list_numbers.empty() && rec.list_ilvl >= 0);
        if (rec.in_table) {
            // A list typed into a table is a list all the same; a cell that opens no entry belongs
            // to none, and a table ends the entry before it.
            open = in_note = false;
            if (auto o = entry_opener(t, other)) {
                out.push_back({i, std::move(o->number), std::move(o->body), std::move(o->lead), {}, false});
                region.lines.push_back(i);
            }
            continue;
        }
        const bool heading = heading_level(rec, styles).has_value();
        const ListLine line = reference_list_line(rec.text, heading, rec.in_toc, !out.empty());
        if (line == ListLine::Note || line == ListLine::Label) {
            open = false;
            in_note = line == ListLine::Note;
            continue;
        }
        if (line == ListLine::End) {
            if (!out.empty()) {
                region.end = i;
                break;
            }
            // A heading whose list ends before any entry (a section about references) gives way
            // to the next heading.
            started = is_heading(rec);
            region.heading = started ? std::optional<std::size_t>(i) : std::nullopt;
            region.lines.clear();
            continue;
        }
        if (t.empty()) {
            if (!out.empty()) after_blank = true;
            open = false;
            continue;
        }
        if (auto o = entry_opener(t, other)) {
            out.push_back({i, std::move(o->number), std::move(o->body), std::move(o->lead), {}, false});
            open = true;
        } else if (in_note && !listed) {
            continue;
        } else if (listed) {
            out.push_back({i, counted ? std::to_string(*list_numbers[i]) : std::string(), t, "", {}, true});
            open = true;
        } else if (!out.empty() && open && rec.style == paras[out.back().para].style) {
            out.back().continued.push_back(i);
        } else if (!out.empty()) {
            open = false;
            if (after_blank && !region.second_list) region.second_list = i;
        }
        region.lines.push_back(i);
        after_blank = in_note = false;
    }
    if (out.empty()) return ReferenceListRegion{};
    if (other) {
        std::size_t like = 0;
        for (const auto& e : out) like += reads_as_entry(e.body) ? 1 : 0;
        if (like * 2 < out.size()) return ReferenceListRegion{};
    }
    if (region.end)
        for (std::size_t k = *region.end; k < paras.size(); ++k) {
            const ParagraphRecord& rec = paras[k];
            if (rec.in_table) continue;
            if (ends_reference_list(rec.text, heading_level(rec, styles).has_value(), rec.in_toc)) {
                region.section_end = k;
                break;
            }
        }
    return region;
}

}  // namespace

namespace {
const std::string& mc(const char* local) {
    static const std::string choice = "{" + wml::MC + "}Choice", fallback = "{" + wml::MC + "}Fallback",
                             alternate = "{" + wml::MC + "}AlternateContent";
    return local[0] == 'C' ? choice : local[0] == 'F' ? fallback : alternate;
}
}  // namespace

bool in_fallback(const xml::Element& p) {
    for (const xml::Element* e = p.parent(); e; e = e->parent())
        if (e->tag == mc("Fallback")) return true;
    return false;
}

xml::Element* fallback_twin(const xml::Element& p) {
    const xml::Element* choice = nullptr;
    for (const xml::Element* e = p.parent(); e; e = e->parent()) {
        if (e->tag == mc("Choice")) choice = e;
        if (e->tag == mc("AlternateContent") && choice) {
            const std::vector<xml::Element*> mine = choice->descendants(w("p"));
            const auto at = std::find(mine.begin(), mine.end(), &p);
            if (at == mine.end()) return nullptr;
            for (const auto& f : e->children())
                if (f->tag == mc("Fallback")) {
                    const std::vector<xml::Element*> theirs = f->descendants(w("p"));
                    const auto k = static_cast<std::size_t>(at - mine.begin());
                    return k < theirs.size() && theirs.size() == mine.size() ? theirs[k] : nullptr;
                }
            return nullptr;
        }
    }
    return nullptr;
}

ReferenceListRegion reference_list_region(const std::vector<ParagraphRecord>& paras, const StyleMap* styles,
                                          std::span<const std::optional<long long>> list_numbers) {
    const auto body_end = [styles](const ParagraphRecord& rec) { return ends_body(rec, styles); };
    // The real heading may carry a contents-title style ("TOC Heading"); contents lines with page
    // numbers are still passed over by their text.
    const auto contents_titled = [](const ParagraphRecord& rec) {
        return is_reference_heading(rec.text) && !is_reference_contents_line(rec.text);
    };
    for (const bool other : {false, true}) {
        ReferenceListRegion region = scan(paras, styles, list_numbers, other, body_end);
        if (region.heading) return region;
        region = scan(paras, styles, list_numbers, other, contents_titled);
        if (region.heading) return region;
    }
    return {};
}

}  // namespace vlm::docxutils
