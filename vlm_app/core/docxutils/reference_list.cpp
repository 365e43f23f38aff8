#include "vlm_app/core/docxutils/reference_list.hpp"

#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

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
    if (text::length(flat) <= TITLE_MAX_CHARS && (section_title_re().match(flat) || structural_title_re().match(flat)))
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
    if (u.size() < 2 || (u.front() != U'(' && u.front() != U'\uFF08')) return false;
    if (u.back() != U')' && u.back() != U'\uFF09') return false;
    int depth = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (u[i] == U'(' || u[i] == U'\uFF08') ++depth;
        if (u[i] == U')' || u[i] == U'\uFF09') --depth;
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
        static const re::Regex note_word(R"(^(?:注[:：]|注意(?![力到])|说明[:：]|备注|提示[:：]))");
        const bool parenthesised = wholly_parenthesised(u);
        if (parenthesised || note_word.match(flat)) {
            // What the note says comes after its parenthesis or its word.
            static const re::Regex looks_back(R"(^(?:[(（]|注[:：]?|说明[:：]|备注[:：]?|提示[:：])(?:以上|上述|上面|上列))");
            return after_entries && looks_back.match(flat) ? ListLine::End : ListLine::Note;
        }
    }
    if (ends_reference_list(text, heading, contents)) return ListLine::End;
    return is_label(u) ? ListLine::Label : ListLine::Text;
}

}  // namespace vlm::docxutils
