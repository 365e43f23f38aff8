#pragma once
// Plain-record readers of the main document, styles, margins, tables and comments.
//
// Property values are the attribute texts exactly as written (OOXML units, no conversion).
// Three states stay apart everywhere: a key that is absent, a key present whose attribute is
// absent ("none"), and a key holding the empty text. A record key is an AttrKey:
//   !k.has_value()              key absent (its element is not there)
//   k.has_value() && !*k        key present, attribute absent
//   k && *k                     key present with the attribute text (possibly "")
// val(k) flattens the first two to none, which is what most readers want.
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/xml.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vlm::zip {
class Archive;
}  // namespace vlm::zip

namespace vlm::docxutils {

struct LoadedPackage;

// An attribute as written: none when absent, "" when present and empty.
using Attr = std::optional<std::string>;

struct HeldValues;
bool release_document_values();
HeldValues held_values();

// The number of a shared copy, counted in count() while it exists, so that the copies may go only
// when no number of one is left. Its maker counts it; numbers below `First`, of copies kept for
// good, are never counted.
template <class Owner, std::uint32_t First>
class CopyNumber {
public:
    constexpr CopyNumber() noexcept = default;
    constexpr explicit CopyNumber(std::uint32_t counted) noexcept : n_(counted) {}
    CopyNumber(const CopyNumber& o) noexcept : n_(o.n_) { hold(n_); }
    CopyNumber(CopyNumber&& o) noexcept : n_(std::exchange(o.n_, 0)) {}
    CopyNumber& operator=(const CopyNumber& o) noexcept {
        hold(o.n_);
        drop(std::exchange(n_, o.n_));
        return *this;
    }
    CopyNumber& operator=(CopyNumber&& o) noexcept {
        if (this != &o) drop(std::exchange(n_, std::exchange(o.n_, 0)));
        return *this;
    }
    ~CopyNumber() { drop(n_); }

    std::uint32_t get() const noexcept { return n_; }
    void reset() noexcept { drop(std::exchange(n_, 0)); }
    static std::atomic<std::size_t>& count() noexcept { return count_; }

private:
    static inline std::atomic<std::size_t> count_{0};
    static void hold(std::uint32_t n) noexcept {
        if (n >= First) count_.fetch_add(1);
    }
    static void drop(std::uint32_t n) noexcept {
        if (n >= First) count_.fetch_sub(1);
    }
    std::uint32_t n_ = 0;
};

// A record key that may be missing; see the header comment. It reads like std::optional<Attr>
// but takes four bytes: a present key numbers the one shared copy of its value, as paragraph
// records of a long thesis repeat a few dozen sizes, fonts and spacings thousands of times, and a
// record holds fifteen keys. Two keys are equal exactly when they number the same copy.
//
// A copy lives as long as its document: release_document_values() gives every copy back once no
// key numbers any, which the engine facade asks after each run, so that a window checking a batch
// of theses keeps no value of one for the next. The copy of none is kept for good.
class AttrKey {
public:
    constexpr AttrKey() noexcept = default;
    constexpr AttrKey(std::nullopt_t) noexcept {}
    AttrKey(const Attr& a) : n_(intern(a)) {}
    template <class... A>
    explicit AttrKey(std::in_place_t, A&&... a) : n_(intern(Attr(std::forward<A>(a)...))) {}

    bool has_value() const noexcept { return n_.get() != 0; }
    explicit operator bool() const noexcept { return n_.get() != 0; }
    const Attr& operator*() const noexcept { return *copy(n_.get()); }
    const Attr* operator->() const noexcept { return copy(n_.get()); }
    const Attr& value() const {
        if (!n_.get()) throw std::bad_optional_access();
        return *copy(n_.get());
    }
    void reset() noexcept { n_.reset(); }

    friend bool operator==(const AttrKey& a, const AttrKey& b) noexcept { return a.n_.get() == b.n_.get(); }
    friend bool operator==(const AttrKey& a, const Attr& b) noexcept { return a.n_.get() && *copy(a.n_.get()) == b; }
    friend bool operator==(const AttrKey& a, std::nullopt_t) noexcept { return !a.n_.get(); }
    friend std::size_t hash_value(const AttrKey& a) noexcept { return a.n_.get(); }

private:
    friend bool release_document_values();
    friend HeldValues held_values();
    // Keys of a text, wherever they are: 0 is the absent key and 1 the key of none, never counted.
    using Number = CopyNumber<AttrKey, 2>;
    // The number of a value's copy, counted in Number::count() for a text.
    static Number intern(const Attr& a);
    static const Attr* copy(std::uint32_t n) noexcept;
    Number n_;
};

inline Attr val(const AttrKey& k) { return k ? *k : Attr{}; }
// The same read in place, for a reader that only compares it.
inline const Attr& value_of(const AttrKey& k) noexcept {
    static const Attr none;
    return k ? *k : none;
}
// A key that is present and holds `a`, itself possibly none.
inline AttrKey present(Attr a) { return AttrKey(std::in_place, std::move(a)); }
// An attribute written with some text.
inline bool non_empty(const Attr& a) { return a && !a->empty(); }

// An Attr in four bytes, read like one: a text numbers its shared copy as an AttrKey does, for as
// long as an AttrKey's, since the paragraphs of a thesis repeat a few style ids thousands of times.
class SharedAttr {
public:
    SharedAttr() noexcept = default;
    SharedAttr(std::nullopt_t) noexcept {}
    SharedAttr(const Attr& a) : key_(a ? AttrKey(a) : AttrKey()) {}
    SharedAttr(const std::string& s) : key_(Attr(s)) {}
    SharedAttr(const char* s) : key_(Attr(s)) {}

    operator const Attr&() const noexcept { return key_ ? *key_ : none(); }
    bool has_value() const noexcept { return key_.has_value(); }
    explicit operator bool() const noexcept { return key_.has_value(); }
    const std::string& operator*() const noexcept { return **key_; }
    const std::string* operator->() const noexcept { return &**key_; }
    std::string value_or(std::string_view d) const { return key_ ? **key_ : std::string(d); }
    void emplace(std::string s) { key_ = AttrKey(Attr(std::move(s))); }

    friend bool operator==(const SharedAttr& a, const SharedAttr& b) noexcept { return a.key_ == b.key_; }
    friend bool operator==(const SharedAttr& a, const Attr& b) noexcept { return static_cast<const Attr&>(a) == b; }

private:
    static const Attr& none() noexcept {
        static const Attr n;
        return n;
    }
    AttrKey key_;  // absent for none
};

// Run properties of one w:rPr; a key is present only when its element is a direct child.
struct RunProps {
    AttrKey ascii, eastAsia, hAnsi;  // the three come together, present exactly when w:rFonts is
    // The theme fonts of w:rFonts (w:asciiTheme, w:eastAsiaTheme, w:hAnsiTheme, "minorEastAsia"
    // and the like), each present only where its attribute is written; the effective values
    // (effective.hpp) resolve them through the package's theme.
    AttrKey asciiTheme, eastAsiaTheme, hAnsiTheme;
    AttrKey rStyle;            // w:rStyle w:val, the run's character style; present exactly when w:rStyle is
    AttrKey sz;                // half-points
    std::optional<bool> bold;  // present exactly when w:b is

    // Key names in record order: ascii, eastAsia, hAnsi, asciiTheme, eastAsiaTheme, hAnsiTheme,
    // rStyle, sz, bold.
    bool empty() const;
    bool has(std::string_view key) const;
    // Text key lookup, none when the key is absent or holds none ("bold" is not text: use .bold).
    Attr get(std::string_view key) const;
    // The present keys in record order; none as null, bold as a boolean.
    Json to_json() const;
    bool operator==(const RunProps&) const = default;
};

// Paragraph properties of one w:pPr; each group present only when its element is a direct child.
struct ParaProps {
    // From w:ind, exactly one set: hangingChars (with leftChars when non-empty), else hanging (with
    // left when non-empty), else both firstLineChars and firstLine (either may hold none), with
    // leftChars and left when they are set and neither of those is.
    AttrKey hangingChars, leftChars, hanging, left, firstLineChars, firstLine;
    // From w:spacing, all four together.
    AttrKey line, before, after, lineRule;
    // From w:jc.
    AttrKey jc;

    // Key names in record order: hangingChars, leftChars, hanging, left, firstLineChars,
    // firstLine, line, before, after, lineRule, jc.
    bool empty() const;
    bool has(std::string_view key) const;
    Attr get(std::string_view key) const;
    Json to_json() const;
    bool operator==(const ParaProps&) const = default;
};

// A value of RunProps or ParaProps in four bytes, read like a const one: it numbers the one
// shared copy of the value, as the paragraphs of a long thesis share a few dozen property sets.
// Two are equal exactly when they number the same copy. A copy lives as long as its document, as
// an AttrKey's does: release_document_values() gives the copies back once no Shared numbers any.
template <class T>
class Shared {
public:
    Shared() noexcept = default;  // the empty set
    Shared(const T& v) : n_(intern(v)) {}

    const T& operator*() const noexcept { return *copy(n_.get()); }
    const T* operator->() const noexcept { return copy(n_.get()); }
    operator const T&() const noexcept { return *copy(n_.get()); }
    friend bool operator==(const Shared& a, const Shared& b) noexcept { return a.n_.get() == b.n_.get(); }

private:
    friend bool release_document_values();
    friend HeldValues held_values();
    using Number = CopyNumber<Shared, 1>;  // 0 is the empty set, never counted
    static Number intern(const T& v);
    static const T* copy(std::uint32_t n) noexcept;
    Number n_;
};
extern template class Shared<RunProps>;
extern template class Shared<ParaProps>;

// Gives back the copies of values and property sets when no key or set numbers any (nothing
// else is interned then), and says whether it did; while one does, it keeps them all. The engine
// facade asks it after each run, when no other run holds records: a record kept past its
// document (a static one, say) keeps every copy.
bool release_document_values();
// The copies held now, the none of AttrKey and the empty sets left out.
struct HeldValues {
    std::size_t values = 0, run_props = 0, para_props = 0;
    bool operator==(const HeldValues&) const = default;
};
HeldValues held_values();

// Whether an equation lies beneath `p`: Office math, or an object of an equation editor.
bool holds_equation(const xml::Element& p);

// An outline level as w:outlineLvl writes it: 0 to 8 for the heading levels 1 to 9, 9 for body
// text; kNoOutline where none is written or its value is none of these.
inline constexpr std::int8_t kNoOutline = -1;
std::int8_t _outline_lvl(const xml::Element* ppr);
// The list a w:pPr's own w:numPr names: its w:numId as written (empty without) and its w:ilvl,
// 0 to 8 (-1 without).
struct ListPlace {
    std::string id;
    std::int8_t ilvl = -1;
};
ListPlace _list_place(const xml::Element* ppr);

// One w:p of the main document. Its text is a view: records made by `paragraphs` view the tree
// or texts kept beside them (see ParagraphRecords); one made by hand views what its maker keeps.
struct ParagraphRecord {
    const xml::Element* element = nullptr;  // the w:p read; null in a record made by hand
    std::string_view text;  // every w:t beneath it joined, not trimmed
    SharedAttr style;  // w:pStyle w:val of its own w:pPr (the style id)
    // Of the first run beneath it that shows text and holds no drawing, picture or object; of the
    // first run that holds none where no run shows text.
    Shared<RunProps> rpr;
    Shared<ParaProps> pPr;  // of its own w:pPr
    bool in_table = false;
    bool in_textbox = false;    // in the content of a text box anchored somewhere
    bool holds_textbox = false;  // a text box is anchored in it (its text then counts here too)
    bool italic = false;         // every run that holds text is set in italics by its own properties
    bool holds_equation = false;  // an equation beneath it: Office math or an embedded equation object
    bool in_toc = false;
    std::int8_t outline_lvl = kNoOutline;  // of its own w:pPr (_outline_lvl)
    std::int8_t list_ilvl = -1;  // the w:ilvl of its own w:numPr where that names a list (_list_place)
    bool caption_field = false;  // a SEQ field beneath it, which numbers captions
    bool holds_picture = false;  // a picture beneath it (holds_picture, kinds.hpp)
    bool code = false;           // is_code_paragraph (kinds.hpp), with the styles `paragraphs` was given
};

// One style definition, inheritance not resolved.
struct StyleRecord {
    Attr name;     // w:name w:val (none when w:name has no w:val); the id, or "", without w:name
    Attr basedOn;  // w:basedOn w:val, none without one
    Attr type;     // w:type as written; none without one (a paragraph style then)
    bool is_default = false;  // w:default on (wml::on_off): the default style of its type
    RunProps rPr;
    ParaProps pPr;
    std::int8_t outline_lvl = kNoOutline;  // of its w:pPr (_outline_lvl)
    ListPlace list;  // of its w:pPr (_list_place)
    // Where a multi-level list nests it under a heading style of its own level (style_map sets
    // it): the heading level of that list's level 0, so that a paragraph at list level k is level
    // nested_base + k; 0 where the list says nothing more.
    std::int8_t nested_base = 0;
    // The w:style read, for what the record does not keep (a table style's borders); it lies in
    // the styles part the map was made from (see style_map). Null in a record made by hand.
    const xml::Element* element = nullptr;
};

// Style id to record, in the order of the styles part. The id of a w:style without w:styleId is
// none, a key of its own distinct from "". A styles part read keeps the first definition of an
// id, as Word does; setting an id again replaces the record in place.
class StyleMap {
public:
    struct Entry {
        Attr id;
        StyleRecord style;
    };
    void set(const Attr& id, StyleRecord rec);
    // Sets the nested_base of the record at `at` of items().
    void nest(std::size_t at, std::int8_t base) { items_[at].style.nested_base = base; }
    // Record of an id, null when the map has none; a none Attr looks up the id none.
    const StyleRecord* get(const Attr& id) const;
    const StyleRecord* get(std::string_view id) const;
    const StyleRecord* get(const std::string& id) const { return get(std::string_view(id)); }
    const StyleRecord* get(const char* id) const { return get(std::string_view(id)); }
    bool contains(const Attr& id) const { return get(id) != nullptr; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const std::vector<Entry>& items() const { return items_; }
    std::vector<Entry>::const_iterator begin() const { return items_.begin(); }
    std::vector<Entry>::const_iterator end() const { return items_.end(); }

private:
    friend StyleMap style_map(std::shared_ptr<const xml::Element> styles_root);
    std::vector<Entry> items_;
    std::unordered_map<std::string, std::size_t> index_;
    std::optional<std::size_t> none_index_;
    std::shared_ptr<const xml::Element> part_;  // the part the elements lie in, where the map keeps it
};

// Names to attribute texts in a fixed name order, only the names present (a present attribute
// may hold ""). SectionMargins: top, bottom, left, right, header, footer, gutter (twips text).
// TableBorders: top, left, bottom, right, insideH, insideV (border style of edges that draw).
struct AttrMap {
    std::vector<std::pair<std::string, std::string>> items;
    std::optional<std::string> get(std::string_view key) const;
    bool has(std::string_view key) const { return get(key).has_value(); }
    bool empty() const { return items.empty(); }
    std::size_t size() const { return items.size(); }
    Json to_json() const;
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    bool operator==(const AttrMap&) const = default;
};
using SectionMargins = AttrMap;
using TableBorders = AttrMap;

struct CommentRecord {
    std::string id;      // w:id text as written; empty when missing
    std::string author;  // empty when missing
    std::string text;    // all w:t texts joined, trimmed
};

// The records `paragraphs` makes, with the texts joined from several w:t that they view. A
// paragraph's text held by one w:t is not copied: its record views the tree, which must outlive
// the records unchanged. Moving keeps the views valid; copying is refused, and so is reading the
// records of a temporary, so that no record outlives the texts it views.
class ParagraphRecords {
public:
    ParagraphRecords() = default;
    ParagraphRecords(ParagraphRecords&&) noexcept = default;
    ParagraphRecords& operator=(ParagraphRecords&&) noexcept = default;
    ParagraphRecords(const ParagraphRecords&) = delete;
    ParagraphRecords& operator=(const ParagraphRecords&) = delete;

    const std::vector<ParagraphRecord>& records() const& noexcept { return records_; }
    const std::vector<ParagraphRecord>& records() const&& = delete;
    operator const std::vector<ParagraphRecord>&() const& noexcept { return records_; }
    operator const std::vector<ParagraphRecord>&() const&& = delete;

    std::size_t size() const noexcept { return records_.size(); }
    bool empty() const noexcept { return records_.empty(); }
    const ParagraphRecord& operator[](std::size_t i) const noexcept { return records_[i]; }
    std::vector<ParagraphRecord>::const_iterator begin() const noexcept { return records_.begin(); }
    std::vector<ParagraphRecord>::const_iterator end() const noexcept { return records_.end(); }

private:
    friend ParagraphRecords paragraphs(const xml::Element&, const StyleMap*);
    std::vector<ParagraphRecord> records_;
    std::unique_ptr<char[]> joined_;  // a heap block, which a move leaves where it is
};

// Paragraph records of a main document tree, one per w:p beneath `root` in document order (a
// paragraph before those of text boxes anchored in it). `styles_map` only serves the contents
// test (style names such as "toc 1"); without it only the style id decides.
ParagraphRecords paragraphs(const xml::Element& root, const StyleMap* styles_map = nullptr);

// The text a paragraph's title is read from: every w:t beneath it but those of text boxes anchored
// in it, joined, not trimmed. A title that anchors a box of instructions (「…阅后删除此框」) is
// its own text alone; the record's text counts the box's as well.
std::string title_text(const xml::Element& p);
std::string title_text(const ParagraphRecord& p);

// Readers of one w:rPr / w:pPr; empty records for null.
RunProps _rpr_to_dict(const xml::Element* rpr);
ParaProps _ppr_to_dict(const xml::Element* ppr);

// What `read` makes of properties element after properties element (null for none), made again
// only where the markup differs from that of the element before: most runs and paragraphs repeat
// their neighbours' properties. The elements asked of must stay while it is asked.
template <class T>
class LastRead {
public:
    template <class Read>
    const T& of(const xml::Element* e, Read&& read) {
        const bool same = asked_ && (e == last_ || (e && last_ && xml::same_content(*e, *last_)));
        if (!same) {
            value_ = read(e);
            last_ = e;
            asked_ = true;
        }
        return value_;
    }

private:
    const xml::Element* last_ = nullptr;
    bool asked_ = false;
    T value_{};
};

// Whether paragraph `p` (with its record text and style id) belongs to a table of contents:
// a contents style, a TOC field instruction beneath it, or a typed contents line (the pattern,
// or a typed entry of any other form).
bool _para_in_toc(const xml::Element& p, std::string_view text, const Attr& style,
                  const StyleMap* styles_map = nullptr);
// Whether a style id names a contents style, by the id itself ("TOC1", "Contents2") or by the
// name of its record (holding "toc", "contents" or 「目录」). Ids in `heading_sids` are never
// contents styles.
bool is_toc_style_id(const Attr& sid, const StyleMap* styles_map = nullptr,
                     std::span<const std::string> heading_sids = {});
// The typed contents-line pattern ("1.1 研究背景.........3"), to be matched at the start.
const re::Regex& _toc_line_re();
// Whether `text` is such a line; the pattern runs only where the last character allows one.
bool _toc_line(std::string_view text);
// A typed contents entry of any form: leaders ("……" or three of "." "…" "·" "．") followed by
// nothing but a page number, a Roman one or the placeholder "×" ("参考文献……12", "摘要......I",
// "1.1☆☆☆……×"). A heading or a sentence never ends so.
bool _typed_contents_entry(std::string_view text);

// Every w:style of "word/styles.xml" of the package; empty without a styles part. The map keeps
// the part its records' elements lie in. Throws vlm::Error when the package cannot be opened or
// the part does not parse.
StyleMap load_styles(const std::string& path);
// The same records from a styles part already read. Their elements lie in `styles_root`, which
// must outlive every reader of them.
StyleMap style_map(const xml::Element& styles_root);
// The same, the map keeping the part.
StyleMap style_map(std::shared_ptr<const xml::Element> styles_root);
// For readers to whom the styles only sharpen a test: load_styles, or none when it fails; then,
// when `notice` is given, one line tells the user which part failed and why, after "注意：样式部件
// 无法读取，" and `consequence` (what the run does without it).
std::optional<StyleMap> load_styles_or_none(const std::string& path, std::ostream* notice = nullptr,
                                            std::string_view consequence = {});
// The same from a package already open; `part`, when given, shares the styles part it read and
// the map keeps (also when no map could be made of it), so that a reader wanting more of it (the
// document defaults) does not read it again.
std::optional<StyleMap> load_styles_or_none(const zip::Archive& z, std::ostream* notice, std::string_view consequence,
                                            std::shared_ptr<const xml::Element>* part = nullptr);
// The same from the styles part a loaded package parses once and keeps for the other readers.
std::optional<StyleMap> load_styles_or_none(const LoadedPackage& pkg, std::ostream* notice, std::string_view consequence);
// Margins of the first w:sectPr beneath `root` in document order.
SectionMargins margins(const xml::Element& root);
// The part of a document that begins with one paragraph (its position among the w:p beneath
// `root` in document order, as `paragraphs` counts them): the margins of the section that holds
// it, and the position in `tables` order of the first table after its start, none without one.
// Both are empty when there is no such paragraph.
struct DocumentFrom {
    SectionMargins margins;
    std::optional<std::size_t> first_table;
};
DocumentFrom document_from(const xml::Element& root, std::size_t paragraph);
// One section of a document: the paragraphs it holds, from `first` up to `end` (positions as
// `paragraphs` counts them), its margins and its page width (w:pgSz w:w, twips text).
struct Section {
    std::size_t first = 0, end = 0;
    SectionMargins margins;
    Attr page_width = {};
    bool operator==(const Section&) const = default;
};
// What document_from and margins read, taken from the elements of a walk in document order, so
// that a caller walking the tree for something else needs no walk of its own. Without a
// paragraph only the first section is looked for.
class DocumentFromReader {
public:
    explicit DocumentFromReader(std::optional<std::size_t> paragraph) : paragraph_(paragraph) {}
    // Each descendant of the root once, in document order.
    void visit(const xml::Element& e);
    std::optional<std::size_t> paragraph() const { return paragraph_; }
    // document_from of the paragraph (empty without one).
    DocumentFrom from() const;
    // margins of the root.
    SectionMargins first_margins() const;
    // The sections of the document in order.
    std::vector<Section> sections() const;

private:
    std::optional<std::size_t> paragraph_;
    std::size_t paras_ = 0, tables_ = 0;
    std::optional<std::size_t> first_table_;
    const xml::Element* first_sect_ = nullptr;
    const xml::Element* sect_ = nullptr;  // the first after the paragraph begins
    std::vector<std::pair<std::size_t, const xml::Element*>> section_ends_;  // paragraphs before it, its w:sectPr
};
// One map per w:tbl beneath `root` in document order (outer before nested), from its own
// w:tblPr/w:tblBorders; edges set to "", "none" or "nil" are left out.
std::vector<TableBorders> tables(const xml::Element& root);
// Comments of the package at `path`; empty when it has no comments part.
std::vector<CommentRecord> comments(const std::string& path);
// The w:style whose w:styleId equals `style_id` exactly, serialised on its own with the styles
// part's namespace declarations and no XML declaration; "" when there is none.
std::string style_xml(const std::string& path, const std::string& style_id);
// The same from a styles part already read.
std::string style_xml(const xml::Element& styles_root, const std::string& style_id);

}  // namespace vlm::docxutils
