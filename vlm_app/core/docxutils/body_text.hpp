#pragma once
// Lines within a thesis body that are no body text although they carry no heading number:
// captions and their labels, equation numbers, notes under tables, block quotes, and a template's
// placeholders and remarks. The check compares body
// text with its requirement and the profile takes the requirement from a template's body text,
// so both leave these out by the same rules.
#include "vlm_app/core/docxutils/readers.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

namespace vlm::docxutils {

// An equation number standing alone: "(2-1)", 「（2.1）」. `t` is the stripped text.
bool is_equation_number(std::string_view t);

// A caption or a label standing in its place: a paragraph in a caption style ("caption", 「题注」,
// 「图表标题」, 「PKU图题」), a figure, table
// or code caption ("图2.1 爬虫的工作流程", "表 3-1", "Fig.3-4", "Code 4-1", "代码4-1"), the 「续表」
// label over a table's part on the next page, a figure's sub-label ("a) 原始图像", "(b) 结果"),
// or an equation number standing alone ("(2-1)", 「（2.1）」). `t` is the stripped text;
// `styles` may be null.
bool is_caption_line(const ParagraphRecord& p, std::string_view t, const StyleMap* styles);

// A line with no word in it (dots, 「×」, 「☆」, a page number) or wholly a parenthesised remark
// (「（内容采用小四号宋体）」): a template's placeholder or instruction, no body text.
bool is_placeholder_or_remark(std::string_view t);

// A paragraph in a quotation style (「提行引」, 「引文」, "Quote", "Block Text"): a block quote keeps
// a format of its own. `styles` may be null.
bool is_quotation(const ParagraphRecord& p, const StyleMap* styles);

// A note right under a table ("注：…", "Note: OLS coefficients…"), which belongs to the table.
// `idx` is the paragraph's position in `paras`, `t` its stripped text.
bool is_table_note(const std::vector<ParagraphRecord>& paras, std::size_t idx, std::string_view t);

// Whether the paragraph at `idx` of `paras` (stripped text `t`) is one of the lines above, stands
// in a text box, which holds a label or a note beside the text, anchors one (its text and first
// run may then be the box's), is wholly in italics, as the instructions of templates that do
// not colour them are, or holds an equation (an equation line, set as its formula needs, not as
// the body is): lines that carry no heading number and still are no body text.
bool is_no_body_text(const std::vector<ParagraphRecord>& paras, std::size_t idx, std::string_view t,
                     const StyleMap* styles);

}  // namespace vlm::docxutils
