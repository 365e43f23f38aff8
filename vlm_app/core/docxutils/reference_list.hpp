#pragma once
// Where a thesis's reference list ends: one rule for the reformatter, which rewrites the entries,
// and the fixer, which formats them, so that both take the same paragraphs for the list.
#include "vlm_app/core/docxutils/readers.hpp"

#include <set>
#include <string>
#include <string_view>

namespace vlm::zip {
class Archive;
}
namespace vlm::xml {
class Element;
}

namespace vlm::docxutils {

// Whether a pPr (a paragraph's or a style's) sets an outline level 1 to 9 ("0" to "8"; "9" is
// body text).
bool sets_outline_level(const xml::Element* ppr);

// Ids of the paragraph styles whose definitions give an outline level 1 to 9 ("0" to "8"); none
// from a styles part that is missing or unreadable, which the heading names still cover.
std::set<std::string> outline_level_styles(const zip::Archive& z);
// The same, from a styles part already read.
std::set<std::string> outline_level_styles(const xml::Element& styles_root);

// What tells a heading style whatever its id: its name ("heading N", 标题 N), an outline level
// (`outline`, from outline_level_styles) or a style it is based on. Both may be null.
struct HeadingStyleTest {
    const StyleMap* styles = nullptr;
    const std::set<std::string>* outline = nullptr;
    bool operator()(const Attr& style) const;
};

// Whether a paragraph after the reference heading ends the list: a paragraph in a heading style,
// a short title of what follows a list (致谢, 附录, 攻读…期间…, 作者简介, 个人简历, 后记, a
// declaration, or a section title), an appendix title, or a contents line (`contents` when the
// caller knows the paragraph for one by its style or field; typed contents lines are told here by
// their text). `text` is the paragraph's text; tables are each caller's own rule.
bool ends_reference_list(std::string_view text, const Attr& style, bool contents, const HeadingStyleTest& headings);

// What a paragraph after the reference heading is to the list, for every pass over it:
// - End: what ends the list (ends_reference_list, or `outlined`: an outline level of its own), or a
//   note that speaks of the entries above it (「（以上……）」, 「注：以上……」) once `after_entries`;
// - Note: a note for the reader: the whole line in parentheses (「（10 ~ 20篇）」), or one that opens with
//   注、注意、说明、备注 or 提示, in any style, a heading style included;
// - Label: a few Chinese words without digits or marks (「期刊」, 「学位论文」, 「顺序编码制」);
// - Text: an entry or the continuation of one.
// A note or label is passed over: it is no entry and nothing is joined to it.
enum class ListLine { Text, Note, Label, End };
ListLine reference_list_line(std::string_view text, const Attr& style, bool contents, const HeadingStyleTest& headings,
                             bool outlined, bool after_entries);

}  // namespace vlm::docxutils
