#pragma once
// What a paragraph is, decided once for the profile, the checks and the fixer alike: a caption,
// a sub-figure label, program code, an equation on a line of its own, an empty line, a contents
// line, a table cell, or body text.
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/xml.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vlm::docxutils {

enum class ParaKind : std::uint8_t {
    body,
    empty,             // no text, and no equation
    contents,          // a contents line: in_toc, or contents residue by its text
    table_cell,
    caption,           // of a figure, a table, code or an algorithm, or a label standing in its place
    subfigure_label,   // 「（a）原始图像」
    code,              // is_code_paragraph
    equation_line,     // an equation on a line of its own with at most its number, or a number alone
};

// What a caption's words name: "图2-1"/"Figure 2" a figure, "表3-1"/"续表"/"Table 1" a table,
// "代码4-1"/"Algorithm 1" something else; none for text that opens with no caption's words.
enum class CaptionOf : std::uint8_t { none, figure, table, other };

// The caption words at the start of `t` (stripped): a word with its number typed ("图2.1 爬虫的工作
// 流程", "Fig.3-4", Word's own 「图表 1」 and 「表格 1」), or, when `number_by_field`, the word
// alone, as a SEQ field whose result is empty shows it ("图 流程图"); the 「续表」 label. A caption
// is short and no sentence: a text that reads on to its full stop, or leads on to what follows
// with a colon or a comma ("图3.5是报文的结构："), is none.
CaptionOf caption_words(std::string_view t, bool number_by_field = false);

// A figure's sub-label: 「（a）原始图像」, "(b) 结果", "a) 原图", or the labels of several sub-figures
// on one line (「a.原始图像  b.处理结果」); `t` stripped, short as a caption.
bool is_subfigure_label(std::string_view t);

// Whether a paragraph shows a picture: an image, a drawing canvas or a group of shapes; the tag
// of an element that makes one.
bool holds_picture(const xml::Element& p);
bool is_picture_tag(xml::Name tag);

// A table that only lays out a numbered equation: one row, one cell holding the equation's number
// alone (「(1-3)」), every other cell without text (the equation itself is no text of Word's).
bool is_equation_layout_table(const xml::Element& tbl);

// An equation number standing alone: "(2-1)", 「（2.1）」. `t` is the stripped text.
bool is_equation_number(std::string_view t);

// Whether a paragraph style is a caption style by its name ("caption", 「题注」, 「图表标题」,
// 「表注」, 「PKU图题」) or through its w:basedOn chain.
bool is_caption_style(const StyleMap& styles, const Attr& style_id);

// Program code: a paragraph whose style, or a style of its chain, is named for code ("HTML Code",
// 「代码」), or every run of which that holds text is set in a monospace font (Consolas, Courier
// New, any "… Mono"), the run's own ascii or hAnsi font, else its paragraph style's through the
// chain, or whose text is a line of program code typed in the body's own style (is_code_line).
// `styles` may be null: then no style counts, only the runs' own fonts and the text.
bool is_code_paragraph(const xml::Element& p, const StyleMap* styles);
// The same, for a walk that has joined the paragraph's texts already: `texts` is their start up to
// the end of the first text that takes the joined length past 400 bytes (all of them when none does).
bool is_code_paragraph(const xml::Element& p, const StyleMap* styles, std::string_view texts);

// A line of a listing typed in the body style: outside its strings and its trailing comment it
// holds no Chinese and no run of English words, and it reads as a statement (ending in 「;」, 「{」
// or 「(」; an assignment; a call on an object; a header 「void f()」), a lone brace, a line of
// Python or C the language's keywords open (「import」, 「def」, 「#include」, 「elif …:」), or a
// line of a table definition in SQL. Prose, formulas in a sentence, reference entries and
// English sentences are none. `t` stripped or not.
bool is_code_line(std::string_view t);

// Per paragraph beneath `root`, in the order `paragraphs` lists them: what the list label Word
// shows for it names as a caption's words do ("图1-%1" gives 「图1-1」: a figure).
std::vector<CaptionOf> caption_labels(const xml::Element& root, const std::map<const xml::Element*, ListLabel>& labels);

// What the kind of one paragraph depends on beyond its record, found once per document: the
// styles, the caption words of list labels, and the styles the document's own captions use (a
// thesis whose captions are in style Subtitle, numbered 「图1-1」 by Word: its Subtitle paragraphs
// are captions). A style counts when most of its paragraphs with text outside tables are captions
// by their words, typed, made by a field or written by Word's numbering; the default paragraph
// style never does, as the captions of many theses are typed in the body style.
class DocumentKinds {
public:
    DocumentKinds() = default;
    // `labels`, by record index, as caption_labels gives them; shorter or empty where none are known.
    DocumentKinds(const std::vector<ParagraphRecord>& paras, const StyleMap* styles, std::vector<CaptionOf> labels = {});

    // The kind of record `i` of `paras` (the records this was made from), `t` its stripped text.
    // Several checks ask of one paragraph: an answer for its own stripped text is kept, so one
    // object serves one thread.
    ParaKind kind(const std::vector<ParagraphRecord>& paras, std::size_t i, std::string_view t) const;
    // A short line between a picture and the figure caption under it ("输入层", 「卷积层」) labels
    // the figure: a sub-figure label by its kind.
    // For a caption: what its words, typed or in its list label, name.
    CaptionOf caption_of(const std::vector<ParagraphRecord>& paras, std::size_t i, std::string_view t) const;
    const StyleMap* styles() const { return styles_; }
    // A caption style by its name or chain (is_caption_style), or one the document's own captions use.
    bool caption_style(const Attr& style_id) const;
    // A style chapter titles are set in: Word's Title style (by its name, 「标题」 in Chinese Word,
    // or through the chain), or one most of whose paragraphs with text outside tables are level-1
    // headings by their style, outline level or typed number, so that a title of that style
    // without a number (「绪 论」) is no body text either. Never the default paragraph style, in
    // which many theses type their chapter titles.
    bool title_style(const Attr& style_id) const;

private:
    CaptionOf label_of(std::size_t i) const { return i < labels_.size() ? labels_[i] : CaptionOf::none; }
    CaptionOf own_words(const ParagraphRecord& p, std::size_t i, std::string_view t) const;
    ParaKind read_kind(const ParagraphRecord& p, std::size_t i, std::string_view t) const;

    const StyleMap* styles_ = nullptr;
    std::vector<CaptionOf> labels_;
    std::unordered_set<std::string> caption_styles_;  // ids, by name or chain and by use
    std::unordered_set<std::string> title_styles_;    // the same of chapter titles
    std::unordered_set<std::size_t> figure_labels_;   // short lines drawn between a picture and its caption
    static constexpr std::int8_t kUnread = -1;
    mutable std::vector<std::int8_t> kept_;  // by record index: a ParaKind, or kUnread
};

// Per paragraph beneath `root`, in the order `paragraphs` lists them: whether Word shows a list
// label beside it (a number or a bullet). Such a paragraph is a list item, whose first-line indent
// the list sets.
std::vector<bool> list_items(const xml::Element& root, const std::map<const xml::Element*, ListLabel>& labels);

// What Word's list numbering shows beside the paragraphs of a package's main document `root`,
// read once: caption_labels and list_items. The lists are read from the package's numbering part
// with `styles`, the map of its styles part (made from the package's own when null), for the
// lists that styles give. Both are empty without a numbering part, or when a part does not parse.
struct ParagraphLabels {
    std::vector<CaptionOf> captions;
    std::vector<bool> list_items;
};
ParagraphLabels paragraph_labels(const LoadedPackage& pkg, const xml::Element& root,
                                 const StyleMap* styles = nullptr);
// Its caption words alone.
std::vector<CaptionOf> caption_labels(const LoadedPackage& pkg, const xml::Element& root,
                                      const StyleMap* styles = nullptr);
// The kinds of the records of a package's main document `root`, its list labels read so.
DocumentKinds document_kinds(const LoadedPackage& pkg, const xml::Element& root,
                             const std::vector<ParagraphRecord>& paras, const StyleMap* styles);

}  // namespace vlm::docxutils
