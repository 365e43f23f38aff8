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
std::set<std::string> _existing_comment_texts(const docxutils::LoadedPackage& pkg, const xml::Element& p);

// Takes the fixer's own earlier comments out of the document and of the comments part (put into
// `replacements`): those signed with the base name, or the base name + "·" and more, whose text
// is a fixer text. Other comments, hand-written ones under the same name included, stay. Returns
// the number of distinct ids removed; 0, nothing changed, when the input comments part is
// missing or unreadable.
int _strip_our_comments(const docxutils::LoadedPackage& pkg, xml::Element& root, docxutils::PartReplacements& replacements,
                        const std::optional<std::string>& author);

// What _apply_comments added: the number of comments, and where they are anchored (null when none).
struct AppliedComments {
    int count = 0;
    std::shared_ptr<const docxutils::CommentMarkers> markers;
};

// One comment per record that carries a paragraph, those of `first` and then those of `changes`
// in record order, with ids after the input's highest, in the comment styles of the thesis's
// `styles`; a notice whose text an input comment already anchored on the paragraph carries is left
// out. Puts the main part (`root` with the comments' markers written into it), the comments part,
// the content types and the document relationships into `replacements` unless no record carries
// a paragraph. The tree itself is not changed, and must stay as it is until the package is
// written. Throws vlm::Error when an input part it needs is not well-formed.
AppliedComments _apply_comments(const docxutils::LoadedPackage& pkg, const xml::Element& root, const std::vector<ChangeRecord>& changes,
                                docxutils::PartReplacements& replacements, const docxutils::StyleMap& styles,
                                const std::optional<std::string>& author = std::nullopt,
                                std::span<const ChangeRecord> first = {});

// Removes `el` from its parent when that parent is `root` or lies below it; otherwise nothing.
void _detach_elem(xml::Element& root, xml::Element& el);

}  // namespace vlm::headings_fix
