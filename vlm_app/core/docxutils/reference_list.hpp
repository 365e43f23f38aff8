#pragma once
// Where a thesis's reference list ends: one rule for the reformatter, which rewrites the entries,
// and the fixer, which formats them, so that both take the same paragraphs for the list.
#include "vlm_app/core/docxutils/readers.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

namespace vlm::docxutils {

// The reference list of a document among its paragraph records: one reading for the reformatter,
// which rewrites the entries, the fixer, which formats them, and the check.
struct ReferenceEntryLines {
    std::size_t para;  // the paragraph that opens the entry
    // Its number's digits as typed, or Word's counter for an entry Word numbers (empty when the
    // counters were not given).
    std::string number;
    std::string body;  // the opening paragraph's text after the number, trimmed
    std::string lead;  // the number as typed, with its marks and the space after it (「1. 」, 「(1)」)
    std::vector<std::size_t> continued;  // paragraphs that continue it
    bool auto_numbered = false;
};
struct ReferenceListRegion {
    // The list's heading; none when no heading is followed by an entry.
    std::optional<std::size_t> heading;
    std::vector<ReferenceEntryLines> entries;
    // Every paragraph after the heading that belongs to the list's text: entries, their
    // continuations and the un-numbered lines before and among them; notes, labels, blank
    // paragraphs and table cells that open no entry are not.
    std::vector<std::size_t> lines;
    // The paragraph that ends the list (none at the end of the document), and the one that ends
    // its section: the first heading or title at or after `end` (a note on the entries ends the
    // list but not the section).
    std::optional<std::size_t> end, section_end;
    // The entries' numbers are typed in another form than 「[n]」: 「1.」, 「１．」, 「(1)」, 「［1］」.
    bool other_numbering = false;
    // The first paragraph of a second, un-numbered group of entries under the same heading (the
    // same samples in another citation system, say), which no entry takes in.
    std::optional<std::size_t> second_list;
};
// `list_numbers`, when not empty, holds the counter Word shows on each record's paragraph (none
// outside a list); when empty, a paragraph whose own properties put it in a list is numbered by
// Word. The heading is the first that ends the body (ends_body) and is followed by an
// entry before its list ends; when none is, headings in records marked as contents are tried too.
ReferenceListRegion reference_list_region(const std::vector<ParagraphRecord>& paras, const StyleMap* styles,
                                          std::span<const std::optional<long long>> list_numbers = {});

}  // namespace vlm::docxutils

namespace vlm::docxutils {

// Word writes a text box twice, as the drawing (mc:Choice) and as its VML stand-in (mc:Fallback):
// a paragraph of the stand-in is read through its twin, never on its own.
bool in_fallback(const xml::Element& p);
// The stand-in's paragraph at the same place as `p` in the drawing; null for a paragraph outside
// a text box written twice.
xml::Element* fallback_twin(const xml::Element& p);

}  // namespace vlm::docxutils
