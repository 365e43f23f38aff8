#pragma once
// What a fix run computes once and hands to its stages: the set-up read from the profile before
// any paragraph is touched, and the body region found in the document.
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/docxutils/reference_list.hpp"
#include "vlm_app/core/headings_fix/captions.hpp"
#include "vlm_app/core/headings_fix/change_record.hpp"
#include "vlm_app/core/headings_fix/margins.hpp"
#include "vlm_app/core/headings_fix/profile_parts.hpp"
#include "vlm_app/core/headings_fix/ref_tiers.hpp"
#include "vlm_app/core/headings_fix/style_defs.hpp"
#include "vlm_app/core/headings_fix/written_format.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/xml.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vlm::headings_fix {

// The formats the stages write, each level spec read once. A spec the profile leaves empty has
// none, and its stage passes the paragraphs over.
struct RunFormats {
    // Body text: levels "body", else spec cats "body", else the generic body spec.
    LevelFormat body;
    // The body spec's sz when it is a number, in whole half-points: small text is measured by it.
    std::optional<long long> body_sz;

    // A heading level: the style id to resolve against the thesis, and the format to write with
    // it; without a format the style alone is set.
    struct Heading {
        std::string style;
        std::optional<LevelFormat> format;
        // What the format states beyond its written values: bold either way, and a Latin font
        // (the written one is a default where the profile names none).
        std::optional<bool> bold;
        bool latin = false;
    };
    std::array<Heading, 4> headings;  // levels 1 to 4
    const Heading& heading(int level) const { return headings.at(static_cast<std::size_t>(level - 1)); }

    std::map<std::string, LevelFormat> captions;  // by levels key: table, figure, table_note, figure_note
    std::optional<LevelFormat> footnote;
    std::optional<LevelFormat> reference_heading;
    std::optional<RefEntryFormats> reference;
    // Structural pages by levels key: a category's body ("abstract") and title ("abstract_title").
    std::map<std::string, LevelFormat> structural;
    const LevelFormat* structural_format(const std::string& key) const;
};

// The run's settings derived from the profile before any paragraph is touched.
struct FixSetup {
    Json profile;        // after normalize_heading_styles
    ProfileParts parts;  // of `profile`
    std::vector<std::string> heading_sids;
    bool template_exact = false;
    std::map<int, std::string> style_for;
    std::map<int, std::pair<std::string, std::string>> disp;
    std::string tmpl_name;
    StyleDefs need_defs;
    // The template's styles that the heading definitions name, and the template ids of the
    // definitions whose level writes no indent: a base folded in brings none either.
    TemplateStyles tmpl_styles;
    std::set<std::string> unindented;
    // The level format each definition's headings take, by the definition's id: the definition is
    // made to agree with it (_agree_with_rules).
    std::map<std::string, WrittenFormat> def_rules;
    // The copy's styles as the definitions will be written, read before any paragraph is
    // restyled; none outside template mode.
    std::shared_ptr<const CopyStyles> copy_styles;
    PageMargins margins;  // for the margin stage and the pictures' text width
    RunFormats formats;
};

// What the passes ask of a paragraph's text and place, found once by the body region: a thesis
// has tens of thousands of paragraphs and every pass classifies each.
struct ParaFacts {
    // Of the text; left at none and false for contents material and an empty text.
    docxutils::HeadingGuess guess;
    // The level docxutils::read_heading reads alone; the outline of the headings before it may
    // lift it to its typed number's (docxutils::HeadingOutline).
    std::optional<int> level;
    // What the paragraph is (docxutils::DocumentKinds, as the check and the profile ask it), and
    // for a caption what its words name; of the document as it came.
    docxutils::ParaKind kind = docxutils::ParaKind::body;
    docxutils::CaptionOf caption = docxutils::CaptionOf::none;
    // One bit each: a thesis has tens of thousands of paragraphs.
    // Contents material: a contents line as docxutils reads it (ParaKind::contents), except by
    // the style alone where the template gives that style its headings.
    bool toc : 1 = false;
    // Holds a picture or shape (_has_image); no pass adds or drops one, so it holds for the whole run.
    bool image : 1 = false;
    // _looks_like_body_despite_heading_style, asked only of a paragraph that reads or is styled as
    // a heading: false for any other.
    bool bodyish : 1 = false;
    // Of the text and the style; false for contents material. No pass before the heading pass
    // restyles a paragraph.
    bool structural : 1 = false;     // docxutils::is_structural_title
    bool heading_style : 1 = false;  // _is_heading_para
    // In a style the document's chapter titles use (DocumentKinds::title_style): such a title is
    // a chapter also where an outline level alone gives its level.
    bool title_style : 1 = false;
    // Carries no body text, as the check reads it (docxutils::is_no_body_text: a caption, a line in
    // or anchoring a text box, an instruction): no body format is written into it nor asked of it.
    bool no_body : 1 = false;
};

// The stripped texts of a document's paragraphs, in order: a text that is a stretch of one text
// read into the document tree is viewed there, any other is copied into large blocks rather than
// one allocation each (a thesis has tens of thousands of paragraphs). A text read stays valid as
// long as the ParaTexts and the tree, even after the paragraph's text is replaced.
class ParaTexts {
public:
    void reserve(std::size_t paras) {
        views_.reserve(paras);
        tree_of_.reserve(paras);
    }
    void push_back(std::string_view text) {
        views_.push_back(keep(text));
        tree_of_.push_back(0);
    }
    // `text` lies within `source`, a text of the document tree: viewed, not copied, when `source`
    // holds characters read into the tree (a tree read in halves has two stores of them).
    void push_back(std::string_view text, const xml::Text& source);
    void set(std::size_t i, std::string_view text) {
        views_.at(i) = keep(text);
        tree_of_[i] = 0;
    }
    std::string_view operator[](std::size_t i) const { return views_[i]; }
    std::size_t size() const { return views_.size(); }
    // Text i cut to its first n characters, for a record: viewed in the tree where text i is.
    RecordText record_text(std::size_t i, std::size_t n) const;

private:
    std::string_view keep(std::string_view text);
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    std::vector<std::string_view> views_;
    // Per text: 0 when copied, else 1 + where in trees_ the pin on its characters is.
    std::vector<std::uint8_t> tree_of_;
    std::vector<xml::TreePin> trees_;
};

// Where the body and the reference list begin, and what the later passes share.
struct BodyRegion {
    std::vector<xml::Element*> paras_list;
    // Per paragraph of paras_list: its text, stripped, which holds until the punctuation pass
    // rewrites it (that pass brings it up to date), and what depends on the text and the style
    // the paragraph came with.
    ParaTexts texts;
    std::vector<ParaFacts> facts;
    // Per paragraph of paras_list: the size its own first text run states (ParagraphRecord::rpr),
    // none where that run states none.
    std::vector<RunSize> text_sz;
    ParaSet tbl_ps;
    std::optional<std::size_t> first_chap;
    std::optional<std::size_t> ref_start;
    // The reference list as the reformatter and the check read it.
    docxutils::ReferenceListRegion ref_list;
    std::set<std::size_t> demote_chapter;
    CapTargets cap_targets;
    ParaSet cover_paras;
    ParaSet suspected_small;
    // The size small text is measured against: the thesis's own body size, else the body spec's.
    std::optional<long long> body_sz;
    // The thesis's styles (not owned, null for none) and document defaults, beneath what each
    // paragraph states itself.
    const docxutils::StyleMap* styles = nullptr;
    docxutils::DocDefaults defaults;
    // What the passes read of paragraph after paragraph as they change them, kept by what it is
    // made of (docxutils::ShownProps).
    mutable docxutils::ShownProps shown;

    // After first_chap and before ref_start.
    bool in_body(std::size_t idx) const;
    // The same, first_chap included.
    bool in_heading_range(std::size_t idx) const;
};

}  // namespace vlm::headings_fix
