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

}  // namespace vlm::docxutils
