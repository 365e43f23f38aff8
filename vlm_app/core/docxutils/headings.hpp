#pragma once
// Heading detection, table-of-contents residue, title keyword rules and heading-style entries.
// Every rule looks at text only, counts code points, takes white space and digits in the Unicode
// sense ("１.２ 方法" is a level-2 heading) and never throws; a missing text is passed as "".
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/json.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::docxutils {

// A heading level 1-4 with its confidence (0.95, 0.9 or 0.85), or no level with 0.0.
struct HeadingGuess {
    std::optional<int> level;
    double confidence = 0.0;
    bool operator==(const HeadingGuess&) const = default;
};

// Whether the stripped text reads as a numbered thesis heading, and at which level. The first
// rule whose opening pattern matches decides, also when it then rejects the text.
HeadingGuess detect_heading(std::string_view text);
// A text taken for a heading (by its numbering or style) that reads as body text.
bool _looks_like_body_despite_heading_style(std::string_view text);
// The heading level 1 to 9 a paragraph shows by its style and its own outline level (none for
// body text), and whether an outline level alone told it: templates give their cover and
// front-matter titles an outline level too, so a chapter is looked for by heading style first.
// Every engine asks this of a paragraph's style; its typed number is detect_heading's, asked
// apart. In Word's order:
//   - a style named for a level is that level whatever the paragraph sets: the built-in ids
//     "Heading1" ... "Heading9", or a name, trimmed and in any letter case, of "heading" or 「标题」,
//     optional white space and the digit (Chinese Word saves these styles under the ids "1", "2",
//     "20", ... named "heading 1", ...; other programs name them 「标题 1」); never 「附录标题2」
//     or the character style 「标题 1 字符」; a style the map lacks, by its id alone;
//   - else the paragraph's own outline level (w:outlineLvl 0 to 8 is level 1 to 9, 9 body text);
//   - else the nearest style up the w:basedOn chain that is named for a level or writes an outline
//     level, as a style inherits its base's: a school's chapter style based on heading 1 is level 1,
//     「一级标题」 with outline level 0 too;
//   - where a multi-level list numbers the style under another heading style that claims its
//     level (chapters in Title and sections in heading 1, both level 1 by name and outline), the
//     list level the paragraph shows, its own w:numPr's (`own_ilvl`, -1 for none) else its
//     style's, counted from the level of the style above.
// `styles` may be null: then only the id and `own_outline` (a paragraph's _outline_lvl,
// kNoOutline for none) decide.
struct HeadingLevel {
    std::optional<int> level;
    bool by_outline = false;
};
HeadingLevel read_heading_level(const Attr& style_id, std::int8_t own_outline, const StyleMap* styles,
                                std::int8_t own_ilvl = -1);
// The same for a paragraph record, and for a w:p of a tree.
HeadingLevel read_heading_level(const ParagraphRecord& p, const StyleMap* styles);
HeadingLevel read_heading_level(const xml::Element& p, const StyleMap* styles);
// Its level alone.
std::optional<int> heading_level(const ParagraphRecord& p, const StyleMap* styles);
std::optional<int> heading_level(const xml::Element& p, const StyleMap* styles);
// The styles a contents field builds its entries from by name (TOC \t "标题 1,2,标题,1"), read from
// the field codes of the contents lines and of the line before them; as the field writes them,
// white space removed and lower-cased.
std::vector<std::string> contents_field_styles(const std::vector<ParagraphRecord>& paras);
// Whether a paragraph's style is one of those names: by its own name, or by the name Chinese Word
// shows for a built-in one (「标题」 for Title, 「标题 1」 for heading 1). `styles` may be null.
bool listed_in_contents_field(const Attr& style_id, const StyleMap* styles, const std::vector<std::string>& names);
// The dotted number that opens a numbered heading ("2.3.1 方法" and "2.3.1方法" give {2, 3, 1}),
// read by the rule of detect_heading: up to four groups of digits (any script), none when it sees
// no numbered heading in the text or the groups are not its level.
std::optional<std::vector<int>> heading_numbers(std::string_view text);
// The heading level every engine compares and fixes a paragraph at, `t` its stripped text: its
// heading style's (read_heading_level) unless it is a caption (`caption`) or a structural title,
// or the deeper level its typed number gives; without a style's level, its typed number's
// (detect_heading), unless the text reads as a sentence of the body (`numbered_sentence`).
struct HeadingRead {
    std::optional<int> level;
    bool numbered_sentence = false;
    // The level the typed number of a numbered heading gives (none for a sentence or no number):
    // where it is shallower than `level`, HeadingOutline tells whether it stands.
    std::optional<int> typed;
};
HeadingRead read_heading(const ParagraphRecord& p, std::string_view t, const StyleMap* styles, bool caption);
// The numbers each heading level stands at as a document's headings come in order: typed where
// the title types its whole number, else counted on from the level above. A typed number
// shallower than the style's level decides where it continues them: a chapter's (「第一章」 in a
// style of outline level 1) always, a dotted one (「1.1 研究背景」 in heading 3 under 第一章) where
// its parent stands above it; one that does not (「2.1…」 under section 1.2) is the student's own
// and leaves the heading at its style's level.
class HeadingOutline {
public:
    // The level a heading read at `level` stands at, `typed` the level its number gives and `t`
    // its stripped text; the heading is entered at it.
    int place(int level, std::optional<int> typed, std::string_view t);
    // A heading that shows no number of its own, entered at `level`.
    void enter(int level) { enter(level, std::nullopt); }

private:
    bool continues(const std::vector<int>& nums) const;
    void enter(int level, const std::optional<std::vector<int>>& typed);
    std::array<std::vector<int>, 4> at_;
};
// The level a paragraph style gives its paragraphs that set no outline level of their own.
std::optional<int> heading_style_level(const Attr& style_id, const StyleMap* styles);
// The first rule alone: the level a style's own id or name states, for readers of what a style
// sheet names (the profile's summary of the styles named for each level).
std::optional<int> named_heading_level(const Attr& style_id, const StyleMap* styles);
// The heading style a style is by name: its own level by the first rule, else that of the nearest
// style up its w:basedOn chain named for a level (a school's chapter style based on heading 1 is
// heading 1), none where a style on the way writes an outline level of its own; a list that nests
// the style under another changes nothing, as Word's outline shows the style's own level.
std::optional<int> heading_style_by_name(const Attr& style_id, const StyleMap* styles);
// The same for a style named apart from any style sheet (a profile's heading style entry: its id
// and its name, none when it names none).
std::optional<int> named_heading_level(const Attr& style_id, const Attr& name);
// A text that opens like a heading but reads as a sentence of the body: the rule above, or a
// full stop inside it ("第一章：引言部分。主要用于介绍……").
bool is_numbered_sentence(std::string_view text);
// Table-of-contents field or bookmark residue left in the body ("1 绪论1", "1 PrefaceX", TC
// field codes, a contents switch naming a style: "\t "Chapter,1"").
bool is_toc_residue(std::string_view text);

// Position of a document's first chapter title among its paragraph records: the first before the
// reference list whose heading level is 1 and that heads body text (the first line under it that
// is no lower heading is prose, no structural title and no abstract's), by a heading style before
// an outline level its style states (structural titles passed over); else the first that reads as
// a level-1 heading by its number; else the first whose heading level is 1, by a heading style
// before an outline level alone; none without any. Contents entries and residue, table cells,
// empty paragraphs and numbered sentences are never one: a cover form or a numbered line of the
// front matter would open the body there. Nor is a numbered line of an abstract (from its title to
// its keywords) unless it has a chapter's form or heading style, nor a chapter of regulations a
// template bundles before its sample (one holding 「第一条 …」). A bound given that is no reference
// heading of the body (a contents line, a lower heading) gives way to the one reference_heading
// finds with `styles`. `styles` may be null.
std::optional<std::size_t> first_chapter(const std::vector<ParagraphRecord>& paras, const StyleMap* styles);
// The same with the reference list's heading already found (reference_heading).
std::optional<std::size_t> first_chapter(const std::vector<ParagraphRecord>& paras, const StyleMap* styles,
                                         std::optional<std::size_t> reference_heading);
// Position of the reference list's heading among paragraph records: the first that reads as one
// (is_reference_heading) and is no contents entry, no typed contents line (「参考文献9」), no
// sentence of the body (_looks_like_body_despite_heading_style) and,
// with `styles`, no heading of a level below 1; none without one.
std::optional<std::size_t> reference_heading(const std::vector<ParagraphRecord>& paras);
std::optional<std::size_t> reference_heading(const std::vector<ParagraphRecord>& paras, const StyleMap* styles);
// The test reference_heading makes of one paragraph: a reference heading that ends the body.
bool ends_body(const ParagraphRecord& p, const StyleMap* styles);
// The page margins a document's chapters are set in: those of the section holding the first
// chapter title, for the cover pages before it often have margins of their own; the first
// section's without a chapter, or when that section states none. `paras` are the records of
// `root`.
SectionMargins chapter_margins(const xml::Element& root, const std::vector<ParagraphRecord>& paras,
                               const StyleMap* styles);
// Where a document's chapters begin, read in one walk: the first chapter title (none without
// one), the margins `chapter_margins` gives, and the position in `tables` order of the first
// table after that title (none without a chapter or without such a table).
struct Chapters {
    std::optional<std::size_t> first;
    SectionMargins margins;
    std::optional<std::size_t> first_table;
};
Chapters chapters(const xml::Element& root, const std::vector<ParagraphRecord>& paras, const StyleMap* styles);
// The same for a first chapter title already found (first_chapter), or from a walk already made
// with it as the reader's paragraph.
Chapters chapters(const xml::Element& root, std::optional<std::size_t> first);
Chapters chapters(const DocumentFromReader& walked);

inline const std::vector<std::string> REFERENCE_KEYWORDS = {
    "参考文献", "参考资料", "引用文献", "references", "reference", "bibliography", "bibliographies"};
inline const std::vector<std::string> STRUCTURAL_KEYWORDS = {
    "结论",       "结束语",      "致谢",        "附录",         "参考文献",        "目录",           "摘要",
    "abstract",   "references",  "reference",    "bibliography",    "conclusion",     "acknowledgement",
    "acknowledgments", "acknowledgment", "appendix", "appendices", "contents",       "summary"};
inline const std::vector<std::string> BODY_STYLE_NAMES = {
    "正文", "正文文本", "normal", "body text", "bodytext", "body", "standard", "default paragraph font", "text body"};

// The text, stripped, lower-cased and without white space, equals or begins with a keyword
// (normalised the same way). An empty text is no hit.
bool _kw_hit(std::string_view text, std::span<const std::string> keywords);
bool is_reference_heading(std::string_view text);
// A reference heading's line of a typed contents page, white space and letter case ignored: the
// keyword and a page number of one to three digits, dot leaders allowed between ("参考文献45",
// "参考文献……45"), or the keyword, anything, two or more dot leaders and a page number in Arabic
// or Roman digits, a placeholder or nothing ("参考文献……iv", "参考文献（四号、宋体）………×").
bool is_reference_contents_line(std::string_view text);
bool is_structural_title(std::string_view text);
// `name` is a style's display name.
bool is_body_style_name(std::string_view name);
// "abstract", "keywords", "en_abstract", "en_keywords", "ack", "appendix", or none; 「中文摘要」
// and a title spaced with blanks or placeholder marks (「摘□□要」) as 「摘要」, letter case aside. Pass
// `seen_en_abstract` true once a title of the document was classified "en_abstract".
std::optional<std::string> classify_structural_title(std::string_view text, bool seen_en_abstract = false);
// Turns each bare style-id text of the profile's "headingStyles" map into {"styleId": text}, in
// place; any other profile shape is left alone. Returns `profile`.
Json& normalize_heading_styles(Json& profile);

}  // namespace vlm::docxutils
