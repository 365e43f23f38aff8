#pragma once
// Reference list reformatting ("ref-reformat"): the numbered entries of a thesis's reference list
// are found, parsed, rewritten in GB/T 7714 form (or only their spaces and punctuation normalised)
// and written into a copy of the thesis with a review comment on every entry that was rewritten or
// needs a person's check. Entries keep their numbers; nothing is renumbered.
#include "vlm_app/core/docxutils/comment_texts.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/xml.hpp"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::zip {
class Archive;
}

namespace vlm::ref_reformat {

// Entry numbers are kept as their value in plain decimal digits ("[07]" and "[７]" give "7"), so a
// number of any length is carried without overflow.
using RefNumber = std::string;

// One numbered entry of the reference list, in document order.
struct ReferenceEntry {
    RefNumber num;
    // Text after the bracketed number, trimmed; each continuation paragraph adds one space and
    // its trimmed text.
    std::string raw;
    // Number of continuation paragraphs joined into `raw`.
    int continued = 0;
    // Word numbers the entry (w:numPr): `num` is its counter, the text holds no typed number.
    bool auto_numbered = false;
    // The number is typed in another form than 「[n]」 (「1.」, 「(1)」): `lead` holds it as typed.
    bool other_numbering = false;
    std::string lead = {};
    bool operator==(const ReferenceEntry&) const = default;
};

// The six fields of one parsed entry; a field no rule fills is the empty text.
struct ParsedReference {
    std::string author, title, type, source, year, joiner;
    bool operator==(const ParsedReference&) const = default;
};

struct ReformatResult {
    RefNumber num;
    std::string old;  // the entry's raw text, without its number
    std::string new_;  // "[" number "] " and the new entry text; only the text when Word numbers it
    bool auto_numbered = false;
    double conf = 0.5;
    std::optional<std::string> warn;
    // The entry was joined from several paragraphs.
    bool joined = false;
    // The entry's text would change but its paragraphs stay as they are (see _hold_entries); `warn`
    // then begins with the reason, and the review comment proposes `new_`.
    bool held = false;
    // The entry stays as it is, its number included: the list's one notice says what to change.
    bool kept = false;
};

// Comment texts the fixer knows as its program's own, defined once in docxutils.
using docxutils::CHANGE_NOTE_LEAD;
using docxutils::CHANGE_NOTE_TAIL;
using docxutils::CHANGE_WORDS;
using docxutils::JOINED_HOLD_NOTE;
using docxutils::MANAGER_LIST_NOTICE;
using docxutils::MISSING_YEAR_WARNING;
using docxutils::NUMBERING_NOTICE_LEAD;
using docxutils::NUMBERING_NOTICE_TAIL;
using docxutils::OTHER_SYSTEM_LEAD;
using docxutils::OTHER_SYSTEM_TAIL;
using docxutils::PROPOSAL_LEAD;
using docxutils::PROTECTED_HOLD_NOTE;
using docxutils::SECOND_LIST_NOTICE;
using docxutils::UNCERTAIN_PARSE_WARNING;
using docxutils::UNCERTAIN_UNCHANGED_WARNING;
// The citation systems the other-system notice names.
inline const std::string AUTHOR_YEAR_SYSTEM = "著者-出版年制（APA）";
inline const std::string IEEE_SYSTEM = "IEEE";

inline const std::string COMMENT_AUTHOR = "Velmora·提示";
inline const std::string COMMENT_INITIALS = "TS";
inline const std::string USAGE = "用法: ref-reformat 输入.docx [-o 输出.docx]";
inline const std::string NO_REFERENCES = "未检测到参考文献区。";

// --- Extraction ---

// Whether a paragraph opens the reference region: its text passes the toolkit's reference-heading
// test and it is not a contents line (a record marked as contents, or a typed contents line of the
// heading, docxutils::is_reference_contents_line). Both passes over a document use this one test.
bool _starts_reference_region(const docxutils::ParagraphRecord& rec);

struct ReferenceRegion {
    std::optional<std::size_t> heading;  // index of the heading paragraph; none without entries
    std::vector<ReferenceEntry> entries;
    std::vector<std::size_t> entry_paras;  // index of each entry's numbered paragraph
    bool other_numbering = false;  // numbers typed in another form than 「[n]」
    std::optional<std::size_t> second_list;  // docxutils::ReferenceListRegion::second_list
};
// What the records alone do not say: the counter Word shows on each paragraph of a list (aligned
// with the records, none for a paragraph outside a list) and the styles, for heading levels
// under any id.
struct RegionContext {
    std::vector<std::optional<long long>> list_numbers;
    const docxutils::StyleMap* styles = nullptr;
};
// The context of the records of the package's main part, from the parts it parsed and keeps.
RegionContext region_context(const docxutils::LoadedPackage& pkg, const docxutils::StyleMap* styles);
// The reference region as docxutils::reference_list_region reads it; paragraphs that Word numbers
// (known from `ctx`) are entries too.
ReferenceRegion _reference_region(const std::vector<docxutils::ParagraphRecord>& paras,
                                  const RegionContext* ctx = nullptr);
std::vector<ReferenceEntry> extract_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                         const RegionContext* ctx = nullptr);

// --- Parsing ---

std::pair<ParsedReference, double> parse_ref(std::string_view raw);
// The text with its full-width marks (［J］，．：（）－／) in their half-width forms, as GB/T 7714 writes
// them: a comma, colon, semicolon or full stop gets the space its full width stood for.
std::string _half_width(std::string_view raw);
std::string _clean(std::string_view text);
std::string _clean_author(std::string_view author);
// _clean, then a space after a period that runs into a letter or digit, except inside URLs,
// DOIs, e-mail addresses and numbers such as "3.5" or "2019.01".
std::string _fallback_normalize(std::string_view raw);

// --- Normalisation and report ---

// The citation system of a list written in another one than GB/T 7714's numeric form: most of its
// entries carry no type mark and give the year in parentheses after the authors (author-year, APA)
// or the title in quotation marks (IEEE). None for a GB/T 7714 list.
std::optional<std::string> _other_system(const std::vector<ReferenceEntry>& refs);
// The one notice for such a list, anchored at its heading; none for a GB/T 7714 list.
std::optional<std::string> _list_notice(const std::vector<ReferenceEntry>& refs);

// The entries of a list in another system are left as they are, without a warning each.
std::vector<ReformatResult> reformat(const std::vector<ReferenceEntry>& refs);
// The report; `notice` (of _list_notice) stands before the entries.
std::string _render(const std::vector<ReformatResult>& results, const std::optional<std::string>& notice = std::nullopt);
// The new text as the reader sees it, with the entry's number in front.
std::string _shown_text(const ReformatResult& r);

// The comment on an entry whose text went from `old_body` to `new_body` (numbers left off): what
// changed, such as "补空格、末尾补“.”".
std::string _change_note(std::string_view old_body, std::string_view new_body);
// The comment on a rewritten entry: what changed, then the warning when there is one; only the
// warning when the text stays as it was.
std::string _entry_comment(std::string_view old_body, std::string_view new_body, const std::optional<std::string>& warn);

// --- Write-back ---

// Gives the paragraph the text `text` by editing its text elements where they are: characters
// kept stay in their own run and formatting; a character put in takes the run it goes into, except
// that what follows a hyperlink's text goes after the link.
void _set_para_text(xml::Element& p, const std::string& text);
// Whether a paragraph holds something a text rewrite would cut or misplace: fields, drawings or
// embedded objects, symbols, line breaks, non-breaking hyphens, equations, note or comment
// references, tracked changes, or a bookmark over part of its runs.
bool _is_protected_paragraph(const xml::Element& p);
// The numbered paragraph of each result, in order: the first numbered paragraphs after the heading
// of the reference region that `records` (the records of the tree's paragraphs) give.
std::vector<xml::Element*> _entry_paragraphs(const xml::Element& root,
                                             const std::vector<docxutils::ParagraphRecord>& records,
                                             std::size_t count, const RegionContext* ctx = nullptr);
// Whether the entries' paragraphs (`paras`) lie in a bibliography a citation manager made (a field
// "ADDIN … BIBL…"); the manager rewrites them at its next refresh. Such a list's results are then
// all kept and `notice` becomes MANAGER_LIST_NOTICE.
bool _leave_manager_list(std::vector<ReformatResult>& results, const std::vector<xml::Element*>& paras,
                         std::optional<std::string>& notice);
// Holds every result whose text would change but whose entry was joined from several paragraphs
// or whose paragraph (`paras[i]`, null when missing) is protected: `held` is set and `warn` begins
// with the reason. Results already held are left alone.
void _hold_entries(std::vector<ReformatResult>& results, const std::vector<xml::Element*>& paras);
// Writes `dst`, a copy of `src` with the results written into the numbered paragraphs of the
// reference region (matched by order) and a review comment on every rewritten or held entry.
// `dst` must name another file than `src`; it is written through a temporary file.
// `notice` (of _list_notice) becomes a review comment on the list's heading, and
// SECOND_LIST_NOTICE one on the first paragraph of a second, un-numbered group under it.
void _replace_in_docx(const std::string& src, const std::string& dst, const std::vector<ReformatResult>& results,
                      const std::optional<std::string>& notice = std::nullopt);
// The same on the source as the caller already read it: `pkg` (whose tree it changes), the
// records of its paragraphs and their context.
void _replace_in_docx(docxutils::LoadedPackage& pkg, const std::vector<docxutils::ParagraphRecord>& records,
                      const RegionContext& ctx, const std::string& src, const std::string& dst,
                      const std::vector<ReformatResult>& results,
                      const std::optional<std::string>& notice = std::nullopt);

// What the "ref-reformat" command line says.
struct RefArgs {
    std::string source;
    std::optional<std::string> dest;  // the value of the first "-o"
    bool operator==(const RefArgs&) const = default;
};
// The thesis, and "-o" DEST anywhere. None is a usage error (no thesis); an unknown option, "-o"
// without its value or a second path throws vlm::Error.
std::optional<RefArgs> parse_args(const std::vector<std::string>& argv);

// "ref-reformat SOURCE [-o DEST]". Usage errors print the usage line to standard error and throw ExitRequest{1}.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace vlm::ref_reformat
