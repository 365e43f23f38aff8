#pragma once
// Lines within a thesis body that are no body text although they carry no heading number:
// the kinds that are no body text, notes under tables, block quotes, and a template's
// placeholders and remarks. The check compares body
// text with its requirement and the profile takes the requirement from a template's body text,
// so both leave these out by the same rules.
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/docxutils/readers.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace vlm::docxutils {

// Whether a w:color value is the plain text colour: "auto", black ("000000", "00000000") or
// white, letter case aside. A w:color without a value is no plain colour.
bool is_plain_colour(std::string_view value);
// Whether the paragraph is wholly a template's coloured instruction (red guidance): it shows text,
// and every run that shows any (white space aside) has a w:color that is not plain. A title with a
// red remark beside it (「第一章 绪论」 and a red 「（黑体三号）」) is not; a red line in a heading
// style is no heading, nor a sample or body text.
bool is_wholly_coloured(const xml::Element& p);

// A line with no word in it (dots, 「×」, 「☆」, a page number) or wholly a parenthesised remark
// (「（内容采用小四号宋体）」): a template's placeholder or instruction, no body text.
bool is_placeholder_or_remark(std::string_view t);

// A label a template types before its instruction for figures, tables or equations (「图：」,
// 「表：…」, 「公式：」): no caption and no body text.
bool is_instruction_label(std::string_view t);

// A paragraph in a quotation style (「提行引」, 「引文」, "Quote", "Block Text"): a block quote keeps
// a format of its own. `styles` may be null.
bool is_quotation(const ParagraphRecord& p, const StyleMap* styles);

// A note right under a table ("注：…", "Note: OLS coefficients…"), which belongs to the table.
// `idx` is the paragraph's position in `paras`, `t` its stripped text.
bool is_table_note(const std::vector<ParagraphRecord>& paras, std::size_t idx, std::string_view t);

// A note right under a figure's caption: 「注：…」, or how its parts stand (「从左到右分别为…」).
// `kinds` made from `paras`, `t` the stripped text.
bool is_figure_note(const std::vector<ParagraphRecord>& paras, std::size_t idx, std::string_view t,
                    const DocumentKinds& kinds);

// Whether the paragraph at `idx` of `paras` (stripped text `t`) carries no body text: a kind other
// than body text (`kinds`, made from `paras`: a caption, a sub-figure label, code, an equation
// line and the like), a line in a style of chapter titles, one of the lines above, an instruction
// label, a line in a text box, which holds a label or a note beside the text, or one anchoring a
// text box (its text and first run may then be the box's), or a line wholly in italics, as the
// instructions of templates that do not colour them are.
bool is_no_body_text(const std::vector<ParagraphRecord>& paras, std::size_t idx, std::string_view t,
                     const DocumentKinds& kinds);
// The same for a caller that has asked `kinds` for the paragraph's kind already.
bool is_no_body_text(const std::vector<ParagraphRecord>& paras, std::size_t idx, std::string_view t,
                     const DocumentKinds& kinds, ParaKind kind);

}  // namespace vlm::docxutils
