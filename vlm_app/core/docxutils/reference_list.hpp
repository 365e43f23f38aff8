#pragma once
// Where a thesis's reference list ends: one rule for the reformatter, which rewrites the entries,
// and the fixer, which formats them, so that both take the same paragraphs for the list.
#include "vlm_app/core/docxutils/readers.hpp"

#include <string_view>

namespace vlm::docxutils {

// Whether a paragraph after the reference heading ends the list: a heading (`heading`, when the
// paragraph has a heading_level), a short title of what follows a list (致谢, 附录, 攻读…期间…,
// 作者简介, 个人简历, 后记, a declaration, or a section title), an appendix title, or a contents
// line (`contents` when the caller knows the paragraph for one by its style or field; typed
// contents lines are told here by their text). `text` is the paragraph's text; tables are each
// caller's own rule.
bool ends_reference_list(std::string_view text, bool heading, bool contents);

// What a paragraph after the reference heading is to the list, for every pass over it:
// - End: what ends the list (ends_reference_list; `heading` as there), or a
//   note that speaks of the entries above it (「（以上……）」, 「注：以上……」) once `after_entries`;
// - Note: a note for the reader: the whole line in parentheses (「（10 ~ 20篇）」), or one that opens with
//   注、注意、说明、备注 or 提示, in any style, a heading style included;
// - Label: a few Chinese words without digits or marks (「期刊」, 「学位论文」, 「顺序编码制」);
// - Text: an entry or the continuation of one.
// A note or label is passed over: it is no entry and nothing is joined to it.
enum class ListLine { Text, Note, Label, End };
ListLine reference_list_line(std::string_view text, bool heading, bool contents, bool after_entries);

}  // namespace vlm::docxutils
