// Captions, labels, equation numbers and table notes: body lines that are no body text.
#include "vlm_app/core/docxutils/body_text.hpp"

#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

namespace vlm::docxutils {
namespace {

bool style_name_holds(const ParagraphRecord& p, const StyleMap* styles, const re::Regex& words) {
    if (!styles || !p.style) return false;
    const StyleRecord* rec = styles->get(*p.style);
    return rec && rec->name && words.found(*rec->name);
}

bool in_caption_style(const ParagraphRecord& p, const StyleMap* styles) {
    static const re::Regex caption(R"(caption|题注|图题|表题|图表标题|图标题|表标题)", re::IGNORECASE);
    return style_name_holds(p, styles, caption);
}

// A caption is short and no sentence: one that opens with a figure number reads on and ends with
// its full stop.
bool short_line(std::string_view t) { return !text::ends_with(t, "。") && text::length(t) <= 60; }

}  // namespace

bool is_equation_number(std::string_view t) {
    static const re::Regex number(R"(^[（(]\s*[0-9０-９]+(?:\s*[.．\-－—–]\s*[0-9０-９]+)*\s*[）)]$)");
    return number.match(t).has_value();
}

bool is_caption_line(const ParagraphRecord& p, std::string_view t, const StyleMap* styles) {
    if (in_caption_style(p, styles)) return true;
    static const re::Regex continued(R"(^续\s*表\s*(?:[（(].*[）)])?$)");
    if (continued.match(t)) return true;
    if (is_equation_number(t)) return true;
    static const re::Regex label(
        R"(^(?:续?表|图|代码|Fig\.|Figure|Tab\.|Table|Code)\s*[0-9０-９]+(?:\s*[.．\-－—–]\s*[0-9０-９]+)*(?![0-9０-９]))");
    static const re::Regex sub_label(R"(^[（(]?[a-z][）)]\s*\S)");
    return (label.match(t) || sub_label.match(t)) && short_line(t);
}

bool is_placeholder_or_remark(std::string_view t) {
    static const re::Regex word(R"(\p{L})");
    static const re::Regex remark(R"(^(?:[（(][^（）()]*[）)]\s*)+[。．.；;，,]?$)");
    return !word.found(t) || remark.match(t).has_value();
}

bool is_quotation(const ParagraphRecord& p, const StyleMap* styles) {
    static const re::Regex quote(R"(引文|提行引|quote|block\s*text)", re::IGNORECASE);
    return style_name_holds(p, styles, quote);
}

bool is_table_note(const std::vector<ParagraphRecord>& paras, std::size_t idx, std::string_view t) {
    if (idx == 0 || idx >= paras.size() || !paras[idx - 1].in_table) return false;
    const std::string head = text::lower(text::left(t, 6));
    for (const char* label : {"注：", "注:", "note:", "notes:", "note：", "notes："})
        if (text::starts_with(head, label)) return true;
    return false;
}

bool is_no_body_text(const std::vector<ParagraphRecord>& paras, std::size_t idx, std::string_view t,
                     const StyleMap* styles) {
    const ParagraphRecord& p = paras.at(idx);
    return p.in_textbox || p.holds_textbox || p.italic || p.holds_equation || is_caption_line(p, t, styles) ||
           is_table_note(paras, idx, t) || is_placeholder_or_remark(t) || is_quotation(p, styles);
}

}  // namespace vlm::docxutils
