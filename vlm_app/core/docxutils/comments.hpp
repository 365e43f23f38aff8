#pragma once
// Review comments added to a copy of a package: the comments part, its registration in the
// content types and the document relationships, and the markers anchoring a comment on a paragraph.
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vlm::docxutils {

inline const std::string DEFAULT_COMMENT_AUTHOR = "Velmora";
inline const std::string DEFAULT_COMMENT_INITIALS = "VMRA";
// The reference runs' style where the package has none of its own; whoever writes the styles
// part defines it then.
inline const std::string COMMENT_REFERENCE_STYLE = "CommentReference";

// The styles the added comments are shown in, the package's own where it has them, found by name
// whatever their ids (Word in Chinese gives them ids such as "a9" and "aa"): a second style of the
// same name would stand beside the thesis's own.
struct CommentStyles {
    // Of the reference runs: the character style named "annotation reference", else
    // COMMENT_REFERENCE_STYLE.
    std::string reference = COMMENT_REFERENCE_STYLE;
    // Of the comments' paragraphs: the paragraph style named "annotation text", else none.
    std::optional<std::string> text;
};
// The one choice every writer of comments asks for.
CommentStyles comment_styles(const StyleMap& styles);

// The comments tree new comments go into: the map's "word/comments.xml" when it parses, else the
// source's part, else a new empty w:comments. Puts "[Content_Types].xml" and
// "word/_rels/document.xml.rels", each with the comments part registered, into `replacements`.
std::unique_ptr<xml::Element> ensure_comments_part(const zip::Archive& z, PartReplacements& replacements);
// The same from a package's own trees, which it leaves as they are.
std::unique_ptr<xml::Element> ensure_comments_part(const LoadedPackage& pkg, PartReplacements& replacements);

// Highest whole-number w:id among the comments of the source's comments part; -1 when none.
long long max_comment_id(const zip::Archive& z);
long long max_comment_id(const LoadedPackage& pkg);
// The same among the comments of a comments part already read.
long long max_comment_id(const xml::Element& comments_root);

// Anchors one comment on the whole paragraph and appends its text to the comments tree, in `styles`.
void add_comment_marker(xml::Element& para_elem, long long comment_id, const std::string& comment_text,
                        xml::Element& comments_root, const CommentStyles& styles,
                        const std::string& author = DEFAULT_COMMENT_AUTHOR,
                        const std::string& initials = DEFAULT_COMMENT_INITIALS);

// The markers of comments a run adds to many paragraphs, written into the main part as it is
// written rather than held in its tree: each paragraph gets them exactly where add_comment_marker
// puts them. Not for use from two threads at once.
class CommentMarkers final : public xml::Additions {
public:
    // The reference runs take the style `reference_style`.
    explicit CommentMarkers(const std::string& reference_style);
    const std::string& reference_style() const { return reference_style_; }
    // `para` must not change until the part is written.
    void mark(const xml::Element& para, long long comment_id);
    bool marks(const xml::Element& para) const { return find(para) != nullptr; }
    void reserve(std::size_t n) { marks_.reserve(n); }

    xml::Name tag() const override;
    const xml::Element& names() const override { return *shapes_; }
    const void* find(const xml::Element& parent) const override;
    void write(const void* key, std::size_t at, std::size_t count, Writer& out) const override;

private:
    struct Mark {
        const xml::Element* para;
        long long id;
        // The child the range start goes before, worked out when the paragraph is written, as
        // its children are read then anyway; kept in the paragraph's first mark.
        std::size_t start_at;
    };
    // In the order of marking until first looked up, then by paragraph, each paragraph's marks
    // still in the order they were made.
    mutable std::vector<Mark> marks_;
    mutable bool sorted_ = true;
    std::string reference_style_;
    // One marker of each kind, given each comment's id in turn as it is written.
    std::unique_ptr<xml::Element> shapes_;
};

// A comments part to which a run adds many comments: the part's own comments stay a tree, the
// added ones are kept as plain values, not as elements (a long thesis gets one comment per changed
// paragraph), and written after them exactly as add_comment_marker would have put them there, in
// `styles`.
class AddedComments {
public:
    AddedComments(std::unique_ptr<xml::Element> part, const CommentStyles& styles)
        : part_(std::move(part)), markers_(styles.reference), text_style_(styles.text) {}
    // A comment anchored on `para`.
    void add(const xml::Element& para, long long comment_id, std::string comment_text, const std::string& author,
             const std::string& initials);
    void reserve(std::size_t n) {
        added_.reserve(n);
        markers_.reserve(n);
    }
    std::size_t size() const { return added_.size(); }
    // Where the comments are anchored, for writing the main part.
    const CommentMarkers& markers() const { return markers_; }
    // The part text form, handed to `sink` in pieces.
    void write(const zip::Sink& sink) const;

private:
    // A fix adds thousands of comments with a handful of texts, authors and initials, most made
    // within one second: each value and each time is kept once, and the comments name it by its
    // place in `values_` or `dates_`.
    struct Added {
        long long id;
        std::uint32_t date, text, author, initials;
    };
    std::uint32_t value_index(std::string value);
    std::unique_ptr<xml::Element> part_;
    CommentMarkers markers_;
    std::optional<std::string> text_style_;
    std::vector<Added> added_;
    std::vector<std::string> values_;
    std::vector<std::time_t> dates_;
    std::unordered_map<std::string, std::size_t> index_;
};

// The same anchoring kept by `comments` for when the main part is written, with the comment's text;
// the paragraph itself is not changed.
void add_comment_marker(const xml::Element& para_elem, long long comment_id, std::string comment_text,
                        AddedComments& comments, const std::string& author, const std::string& initials);

// Steps of ensure_comments_part.
std::unique_ptr<xml::Element> _ensure_comments_xml(const zip::Archive& z);
void _ensure_content_types_comments(xml::Element& ct_root);
// Id of the comments relationship (added when missing); none when one exists without an Id.
std::optional<std::string> _ensure_doc_rels_comments(xml::Element& rels_root);

}  // namespace vlm::docxutils
