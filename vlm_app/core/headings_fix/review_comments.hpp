#pragma once
// Review comments of the fixed or annotated copy: one comment per change record on its paragraph,
// after the comments the fixer wrote into the same document in an earlier run are taken out.
#include "vlm_app/core/docxutils/comments.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/headings_fix/change_record.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::headings_fix {

// Texts the reference reformatter signs with the product name + "·提示"; an earlier run of it
// leaves them in a document that the fixer may be given.
inline const std::string _CLEAN_NOTE = "此条已按 GB/T 7714 规范化标点与空格，文献内容未改动（如需逐处对照见修改明细）";
inline const std::string _REF_MISSING_YEAR_WARNING = "此条缺出版年份，请人工核对补全（引擎不编造年份）";
inline const std::string _REF_UNCERTAIN_PARSE_WARNING = "此条格式解析不确定，已做基本标点/空格归一，请人工核对";
inline const std::string _REF_UNCERTAIN_UNCHANGED_WARNING = "此条格式解析不确定，未作改动，请人工核对";
// The notice on a list in another citation system: the lead, the system's name, the tail.
inline const std::string _REF_OTHER_SYSTEM_LEAD = "本参考文献表采用";
inline const std::string _REF_OTHER_SYSTEM_TAIL =
    "著录格式，学校要求 GB/T 7714 顺序编码制（[1]、[2]… 编号并标注文献类型如[J]、[M]）；各条目未作改动，请人工按 GB/T 7714 改写";

// A record that asks the user to look at something: kinds ending in "_note", and
// "suspected_caption". Its comment is signed with the base name + "·提示".
bool _is_notice(std::string_view kind);
// A text that reports a change as done, worded as one still to make ("已按模板修正" as "应按模板修正",
// "已转为" as "应转为"): what an annotate-only run says.
std::string _to_be_done(std::string_view done);

// The comment text of a record, chosen by its kind.
std::string _comment_text_for_change(const ChangeRecord& c);

// The first two characters of the trimmed name; "VMRA" when nothing is left.
std::string _initials_for(const std::optional<std::string>& author);

// Whether a comment text is one the fixer or the reference reformatter writes: the fixed texts,
// the texts built from a fixed frame, and the suspected-caption note.
bool _is_fixer_comment_text(std::string_view text);

// Texts of the input package's comments whose references lie inside `p` as the tree now stands;
// empty when there are none or the comments part is missing or unreadable.
std::set<std::string> _existing_comment_texts(const zip::Archive& z, const xml::Element& p);

// Takes the fixer's own earlier comments out of the document and of the comments part (put into
// `replacements`): those signed with the base name, or the base name + "·" and more, whose text
// is a fixer text. Other comments, hand-written ones under the same name included, stay. Returns
// the number of distinct ids removed; 0, nothing changed, when the input comments part is
// missing or unreadable.
int _strip_our_comments(const zip::Archive& z, xml::Element& root, docxutils::PartReplacements& replacements,
                        const std::optional<std::string>& author);

// What _apply_comments added: the number of comments, and where they are anchored (null when none).
struct AppliedComments {
    int count = 0;
    std::shared_ptr<const docxutils::CommentMarkers> markers;
};

// One comment per record that carries a paragraph, those of `first` and then those of `changes`
// in record order, with ids after the input's highest; a notice whose text an input comment already anchored on the paragraph carries is left
// out. Puts the main part (`root` with the comments' markers written into it), the comments part,
// the content types and the document relationships into `replacements` unless no record carries
// a paragraph. The tree itself is not changed, and must stay as it is until the package is
// written. Throws vlm::Error when an input part it needs is not well-formed.
AppliedComments _apply_comments(const zip::Archive& z, const xml::Element& root, const std::vector<ChangeRecord>& changes,
                                docxutils::PartReplacements& replacements,
                                const std::optional<std::string>& author = std::nullopt,
                                std::span<const ChangeRecord> first = {});

// Removes `el` from its parent when that parent is `root` or lies below it; otherwise nothing.
void _detach_elem(xml::Element& root, xml::Element& el);

}  // namespace vlm::headings_fix
