#pragma once
// Review comments added to a copy of a package: the comments part, its registration in the
// content types and the document relationships, and the markers anchoring a comment on a paragraph.
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vlm::docxutils {

inline const std::string DEFAULT_COMMENT_AUTHOR = "Velmora";
inline const std::string DEFAULT_COMMENT_INITIALS = "VMRA";

// The comments tree new comments go into: the map's "word/comments.xml" when it parses, else the
// source's part, else a new empty w:comments. Puts "[Content_Types].xml" and
// "word/_rels/document.xml.rels", each with the comments part registered, into `replacements`.
std::unique_ptr<xml::Element> ensure_comments_part(const zip::Archive& z, PartReplacements& replacements);

// Highest whole-number w:id among the comments of the source's comments part; -1 when none.
long long max_comment_id(const zip::Archive& z);

// Anchors one comment on the whole paragraph and appends its text to the comments tree.
void add_comment_marker(xml::Element& para_elem, long long comment_id, const std::string& comment_text,
                        xml::Element& comments_root, const std::string& author = DEFAULT_COMMENT_AUTHOR,
                        const std::string& initials = DEFAULT_COMMENT_INITIALS);

// Steps of ensure_comments_part.
std::unique_ptr<xml::Element> _ensure_comments_xml(const zip::Archive& z);
void _ensure_content_types_comments(xml::Element& ct_root);
// Id of the comments relationship (added when missing); none when one exists without an Id.
std::optional<std::string> _ensure_doc_rels_comments(xml::Element& rels_root);

}  // namespace vlm::docxutils
