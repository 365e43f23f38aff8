#pragma once
// The fix run: set-up, body region, heading and body pass, the later passes in their order,
// review comments and the written package.
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/headings_fix/change_record.hpp"
#include "vlm_app/core/headings_fix/cleanup.hpp"
#include "vlm_app/core/headings_fix/run_values.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::headings_fix {

// What the run did to styles: the prepared template definitions (sorted ids), template mode,
// whether a definition carries an outline level, the template's name, the headings already
// correct and the review comments added. A style-definition step that failed lists nothing and
// no outline level.
struct StyleInfo {
    std::vector<std::string> used_styles;
    bool template_exact = false;
    bool has_outline = false;
    std::string tmpl_name;
    long long already_ok = 0;
    long long comment_count = 0;
};

struct FixResult {
    std::vector<ChangeRecord> applied;
    std::vector<ChangeRecord> low_conf;
    long long skipped_residue = 0;
    StyleInfo style_info;
    // The package as the copy was written from it: the source's archive and parts, with the main
    // part's and the styles part's trees as the copy holds them, so that a later look at the copy
    // need not read it again.
    docxutils::LoadedPackage copy;
};

// The split of the records by confidence, in their order: 0.8 and above applied, below it low
// confidence.
std::pair<std::vector<ChangeRecord>, std::vector<ChangeRecord>> _split_changes(std::vector<ChangeRecord> changes);

// Reads the profile once: heading styles and mode, the template style definitions, the page
// margins and the format of every level spec a stage writes. Throws vlm::Error for a
// headingStyles key that is not a whole number, a definition that does not parse when it has to
// be changed, and a level spec that cannot be used (not a map, an amount with no whole value),
// whatever the thesis holds.
FixSetup _fix_setup(const Json& profile);
// Carries each template heading style under the id of the thesis's own style of its type and
// name (WPS saves Normal as "1", Word heading 1 as "1"), else under its own id where the thesis
// leaves that free, else under one the thesis does not use: its definition replaces the thesis's
// style of its name and never another. Any further thesis style of that name is renamed. The
// styles the definition names (w:basedOn, w:next, w:link) are named by the copy's ids for their
// names, as setup.tmpl_styles gives the names; a base the copy lacks is folded in (_fold_base),
// and the definition stands on the thesis's default paragraph style.
void _fit_style_ids(FixSetup& setup, const docxutils::StyleMap& thesis_styles);

// The body region stage; runs image normalisation (modify mode only) and appends its records.
// `defaults` are the thesis's document defaults, beneath its style chains; `labels` the list
// labels the thesis shows, by which captions that Word numbers are known.
BodyRegion _body_region(xml::Element& root, const FixSetup& setup, const docxutils::StyleMap* styles_map,
                        const docxutils::DocDefaults& defaults, std::vector<ChangeRecord>& changes,
                        std::ostream& err, const ListLabels* labels = nullptr);

// Chapter, structural and reference titles that two or more blank lines push to a page of their
// own: each gets a page break before it and a record. In a corrected copy the blank lines are
// to go (returned; the caller removes them once no pass holds them); an annotated copy keeps all.
std::vector<xml::Element*> _pages_pushed_by_blanks(const BodyRegion& region, std::vector<ChangeRecord>& changes);

// The heading and body pass over every paragraph outside tables.
struct HeadingPassCounts {
    long long skipped_residue = 0;
    long long already_ok = 0;
};
// A heading given a style of another id keeps the list number `lists` says it showed.
HeadingPassCounts _heading_body_pass(const BodyRegion& region, const FixSetup& setup,
                                     const docxutils::StyleMap* styles_map, std::vector<ChangeRecord>& changes,
                                     const docxutils::ListNumbering* lists = nullptr);

// Captions and notes of the body formatted with the profile's levels spec of their kind.
void _caption_pass(const BodyRegion& region, const FixSetup& setup, std::vector<ChangeRecord>& changes);
// The footnote paragraphs formatted with the profile's "footnote" spec; no records. A paragraph
// is judged by what it shows through the package's `styles_map` and `defaults`. Throws
// vlm::Error for a footnotes part that does not parse, which then stays as it is.
void _footnote_pass(const docxutils::LoadedPackage& pkg, const FixSetup& setup, docxutils::PartReplacements& replacements,
                    const docxutils::StyleMap* styles_map = nullptr, const docxutils::DocDefaults* defaults = nullptr);

// The reference list as the reformatter reads it (BodyRegion::ref_list; the heading at ref_start
// alone when no entry follows a heading): the paragraphs the pass formats (the heading and the
// list's lines; tables, empty, contents and picture paragraphs passed over) and the one that ends
// the list's section (none when the document ends it), where the clean-up begins.
struct ReferenceList {
    std::vector<std::size_t> paras;
    std::optional<std::size_t> end;
};
ReferenceList _reference_list(const BodyRegion& region, const docxutils::StyleMap* styles_map,
                              std::span<const std::string> heading_sids);

// The reference heading and entries formatted with the profile's specs, an entry that Word
// numbers by the width of the number in `labels`; in modify mode, hanging indents removed from
// the paragraphs from the end of the list on.
void _reference_pass(const BodyRegion& region, const FixSetup& setup, const docxutils::StyleMap* styles_map,
                     std::vector<ChangeRecord>& changes, const ListLabels* labels = nullptr);

// Fixes (or, with the modify switch off, annotates) `src` into a new package at `dst`, written
// through a temporary file beside it. The optional stages (pictures, margins, footnotes,
// punctuation, automatic numbering, style definitions) fail softly, reported on `err`.
FixResult fix(const std::string& src, const std::string& dst, const Json& profile = nullptr,
              bool add_comments = true, const std::optional<std::string>& author = std::nullopt);
FixResult fix(const std::string& src, const std::string& dst, const Json& profile, bool add_comments,
              const std::optional<std::string>& author, std::ostream& err);
// The same for a package already opened (docxutils::open_loaded), whose archive the run reads
// and the copy is written from. `beside_write` is handed the package as the copy holds it while
// the copy is written (docxutils::write_docx_files), and must not throw.
FixResult fix(docxutils::LoadedPackage opened, const std::string& dst, const Json& profile, bool add_comments,
              const std::optional<std::string>& author, std::ostream& err,
              const std::function<void(const docxutils::LoadedPackage&)>& beside_write = {});
// The source parts the run reads besides the main part, whose trees an early check may keep for it.
bool _part_the_run_reads(const std::string& name);

}  // namespace vlm::headings_fix
