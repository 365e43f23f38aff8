#pragma once
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vlm::docxutils {

inline const std::string W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline const std::string WR = "{" + W + "}";
inline const std::string WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline const std::string WPR = "{" + WP + "}";
inline const std::string A = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline const std::string AR = "{" + A + "}";
inline const std::string PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline const std::string PICR = "{" + PIC + "}";
inline constexpr long long _default_text_width_emu = 5277600;
inline const std::string DEFAULT_EN_FONT = "Times New Roman";

// WordprocessingML qualified name: w("p") is WR + "p".
inline std::string w(std::string_view local) { return WR + std::string(local); }

// Part name to complete new content, in insertion order; setting a name again keeps its place.
class PartReplacements {
public:
    void set(const std::string& name, std::string content);
    // The part text form of `root`, made while the package is written, so that a large part is
    // never held whole beside its tree; the tree must live until then.
    void set_tree(const std::string& name, const xml::Element& root,
                  std::shared_ptr<const xml::Additions> additions = nullptr);
    // Content that `produce` hands over piece by piece while the package is written.
    void set_produced(const std::string& name, std::function<void(const zip::Sink&)> produce);
    bool contains(const std::string& name) const;
    // The content set as text; null for a part set as a tree, or one not set.
    const std::string* get(const std::string& name) const;
    // The content as text, a tree part written out for it; none for a part not set.
    std::optional<std::string> text(const std::string& name) const;
    const std::vector<zip::Content>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

private:
    zip::Content& slot(const std::string& name);
    std::vector<zip::Content> items_;
};

// An opened package: the archive stays open for further reads; the tree is the caller's to change.
struct LoadedPackage {
    std::unique_ptr<zip::Archive> zip;
    std::unique_ptr<xml::Element> root;

    // The root of another part ("word/styles.xml", "word/numbering.xml", "word/theme/theme1.xml"),
    // parsed the first time it is asked for and kept: every stage of a run reads the one tree.
    // Null when the package has no such part; throws as _read_zip_xml for one that does not parse.
    const xml::Element* part(const std::string& name) const;
    // A copy of that tree for a stage to change, leaving the one tree as the source has it.
    std::unique_ptr<xml::Element> part_copy(const std::string& name) const;
    // Refuses as the free check_copyable does; a part found to parse once is not parsed for it
    // again, and the trees of the parts `keep` names stay for part().
    void check_copyable(const PartReplacements& replacements = {}, const std::vector<std::string>& already_read = {},
                        const std::function<bool(const std::string&)>& keep = {});
    // Puts `tree` where part() finds the part's tree: the package then reads as a copy written
    // from it holds the part.
    void replace_part(const std::string& name, std::unique_ptr<xml::Element> tree);

private:
    friend LoadedPackage load(LoadedPackage opened);
    mutable std::map<std::string, std::unique_ptr<xml::Element>, std::less<>> parts_;
    std::set<std::string, std::less<>> checked_;
};

// The package at `path` opened for reading. A legacy Word file (.doc/.dot) is refused with its own
// message, since the zip reader would only call it damaged.
std::unique_ptr<zip::Archive> open_package(const std::string& path);
LoadedPackage load(const std::string& path);
// The package opened, its main part not yet parsed; load(opened) parses it.
LoadedPackage open_loaded(const std::string& path);
LoadedPackage load(LoadedPackage opened);
// Root of a part, or null when the archive has no entry of that name.
std::unique_ptr<xml::Element> _read_zip_xml(const zip::Archive& z, const std::string& name);
// Part text form: declaration, one line feed, the serialised tree.
std::string to_doc_xml(const xml::Element& root, const xml::WriteOptions& opts = {});
// The same text handed to `sink` piece by piece.
void write_doc_xml(const xml::Element& root, const zip::Sink& sink, const xml::WriteOptions& opts = {});
void reg_ns();

// Refuses, naming the part and the package, a package with an XML part that does not parse and
// that `replacements` does not replace: it would be copied as it stands, and a word processor
// refuses the whole copy for one such part. `already_read` names parts the caller has parsed.
void check_copyable(const zip::Archive& z, const PartReplacements& replacements = {},
                    const std::vector<std::string>& already_read = {});
// Refuses a source that check_copyable refuses, before anything is written.
void write_docx_files(const std::string& src_zip_path, const std::string& dst_path,
                      const PartReplacements& replacements);
// The same from a package already open, whose archive the copy reads. `beside`, when given, runs
// once the source is found copyable, on a second processor while the copy is written where the
// process has one, else after it. It may read the package (and so the archive) but change
// nothing the copy is written from, and must not throw.
void write_docx_files(LoadedPackage& src, const std::string& dst_path, const PartReplacements& replacements,
                      const std::function<void()>& beside = {});
void write_docx(const std::string& src_zip_path, const std::string& dst_path, const std::string& new_document_xml);

}  // namespace vlm::docxutils
