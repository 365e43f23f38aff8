// Table notes, quotations, placeholders, remarks and lines wholly in colour: body lines that are
// no body text.
#include "vlm_app/core/docxutils/body_text.hpp"

#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/wml.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <vector>

namespace vlm::docxutils {
namespace {

// Goes from the paragraph's style id to the style's display name. No style map, no style, an
// unknown id or a nameless style all answer false.
bool style_name_holds(const ParagraphRecord& p, const StyleMap* styles, const re::Regex& words) {
    if (!styles || !p.style) return false;
    const StyleRecord* rec = styles->get(*p.style);
    return rec && rec->name && words.found(*rec->name);
}

}  // namespace

bool is_plain_colour(std::string_view value) {
    const std::string lowered = text::lower(value);
    return lowered == "auto" || lowered == "000000" || lowered == "00000000" || lowered == "ffffff";
}

bool is_wholly_coloured(const xml::Element& p) {
    static const xml::Name R(w("r")), RPR(w("rPr")), COLOR(w("color")), T(w("t"));
    static const std::string VAL = w("val");
    bool shows_text = false;
    // The walk reports false when the visitor stopped it, so `plain` means that a visible run in
    // the plain colour was met, which settles the answer.
    const bool plain = !p.for_each_descendant([&](const xml::Element& e) {
        if (wml::is_properties(e)) return xml::Visit::skip_subtree;
        if (e.tag != R) return xml::Visit::go_on;
        bool visible = false;
        // Only non-blank w:t directly in the run counts; a run of tabs, breaks or a picture
        // decides nothing.
        for (const auto& c : e.children())
            if (c->tag == T && !text::strip_view(c->text).empty()) visible = true;
        if (visible) {
            const xml::Element* rpr = e.find(RPR);
            const xml::Element* color = rpr ? rpr->find(COLOR) : nullptr;
            // A run without a colour of its own counts as plain; a colour inherited from its style
            // is not looked up.
            if (!color || is_plain_colour(color->get_or(VAL, ""))) return xml::Visit::stop;
            shows_text = true;
        }
        return xml::Visit::go_on;
    });
    // A paragraph without visible text never stops the walk, so `shows_text` is needed to answer
    // false for it.
    return !plain && shows_text;
}

bool is_placeholder_or_remark(std::string_view t) {
    // A text that opens with an ideograph of U+4E00 to U+9FA5 holds a letter and opens with no
    // bracket: most body lines are told without the patterns.
    if (t.size() >= 3) {
        std::size_t i = 0;
        const char32_t first = text::decode(t, i);
        if (first >= 0x4E00 && first <= 0x9FA5) return false;
    }
    static const re::Regex word(R"(\p{L})");
    // One or more bracket groups and at most one closing mark: 「（黑体）（三号）。」 matches, 「（一）正文」 does
    // not, nor do nested brackets.
    static const re::Regex remark(R"(^(?:[（(][^（）()]*[）)]\s*)+[。．.；;，,]?$)");
    return !word.found(t) || remark.match(t).has_value();
}

bool is_instruction_label(std::string_view t) {
    // The colon has to follow the word directly or after blanks: 「图：」 is a label, 「图1：」 is not.
    static const re::Regex label(R"(^(?:图|表|公式)\s*[：:])");
    return (t.starts_with("图") || t.starts_with("表") || t.starts_with("公")) && label.match(t).has_value();
}

bool is_quotation(const ParagraphRecord& p, const StyleMap* styles) {
    static const re::Regex quote(R"(引文|提行引|quote|block\s*text)", re::IGNORECASE);
    return style_name_holds(p, styles, quote);
}

bool is_table_note(const std::vector<ParagraphRecord>& paras, std::size_t idx, std::string_view t) {
    // The table must be the paragraph right before; a blank line between them ends the relation,
    // whereas `is_figure_note` steps back over blank lines.
    if (idx == 0 || idx >= paras.size() || !paras[idx - 1].in_table) return false;
    // Eight is the length of the longest label, "sources:"; a longer label in the list needs a
    // larger cut, or it can never match.
    const std::string head = text::lower(text::left(t, 8));
    for (const char* label : {"注：", "注:", "附注：", "附注:", "资料来源：", "资料来源:", "数据来源：", "数据来源:", "note:",
                              "notes:", "note：", "notes：", "source:", "sources:"})
        if (text::starts_with(head, label)) return true;
    return false;
}

bool is_figure_note(const std::vector<ParagraphRecord>& paras, std::size_t idx, std::string_view t,
                    const DocumentKinds& kinds) {
    constexpr std::size_t kNoteLength = 100;
    // Every note opens with one of these; its length and the caption above are looked at only then.
    if (!t.starts_with("图") && !t.starts_with("注") && !t.starts_with("从") && !t.starts_with("自")) return false;
    if (idx == 0 || idx >= paras.size() || text::longer_than(t, kNoteLength)) return false;
    // After the loop `prev` is the paragraph that `above` came from, as `caption_of` needs the two
    // to belong together.
    std::size_t prev = idx;
    std::string_view above;
    while (prev > 0 && above.empty()) above = text::strip_view(paras[--prev].text);
    if (above.empty() || kinds.caption_of(paras, prev, above) != CaptionOf::figure) return false;
    // Accepts 「注：」, 「图注：」, 「从左到右」 and 「自上而下」. An alternative with another opening character must
    // also be added to the early test above.
    static const re::Regex note(R"(^(?:(?:图\s*)?注\s*[：:]|(?:从|自)(?:左|上)(?:到|至|向|而)(?:右|下)))");
    return note.match(t).has_value();
}

bool is_no_body_text(const std::vector<ParagraphRecord>& paras, std::size_t idx, std::string_view t,
                     const DocumentKinds& kinds) {
    return is_no_body_text(paras, idx, t, kinds, kinds.kind(paras, idx, t));
}

bool is_no_body_text(const std::vector<ParagraphRecord>& paras, std::size_t idx, std::string_view t,
                     const DocumentKinds& kinds, ParaKind kind) {
    // `at` throws for an index outside `paras`, while the note tests answer false for one.
    const ParagraphRecord& p = paras.at(idx);
    // The flags already read with the paragraph come first, so the pattern tests run just for
    // lines that none of them has settled.
    return kind != ParaKind::body || kinds.title_style(p.style) || p.in_textbox ||
           p.holds_textbox || p.italic || is_table_note(paras, idx, t) || is_figure_note(paras, idx, t, kinds) ||
           is_placeholder_or_remark(t) ||
           is_instruction_label(t) || is_quotation(p, kinds.styles());
}

}  // namespace vlm::docxutils
