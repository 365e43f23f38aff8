#pragma once
// Automatic list numbers as Word shows them: which list and level a paragraph takes (its own
// w:numPr, else its paragraph style's chain), the counters of every list in document order, and
// the label each numbered paragraph gets.
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/platform/xml.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vlm::docxutils {

struct LoadedPackage;

// The list and level a paragraph takes.
struct NumRef {
    std::string num_id;
    int ilvl = 0;
    bool operator==(const NumRef&) const = default;
};

// One numbered paragraph as Word shows it.
struct ListLabel {
    NumRef ref;
    std::string list_id;      // the abstract list that counts it: lists sharing one count on together
    long long value = 0;      // the counter of its level
    std::string text;         // the label without its separator ("1.", "（3）", "第一章", "•")
    std::string suffix;       // what Word puts after it: "tab", "space" or "nothing"
    bool rendered = true;     // false when a number format of the label is one this model cannot write
    const xml::Element* lvl = nullptr;  // the level definition in force (its w:pPr and w:rPr)
};

// A paragraph style's w:numPr as its w:basedOn chain states it: numId from the nearest style that
// states one ("0" included), ilvl when that style or a nearer one states a level from 0 to 8.
// Without a numId anywhere, num_id is none and ilvl the nearest level stated.
struct StyleNumPr {
    std::optional<std::string> num_id;
    std::optional<int> ilvl;
};
// What the chain of `style_id` states, from the records' list places (StyleRecord::list): every
// reader of the list a style gives goes through this.
StyleNumPr style_num_pr(const StyleMap& styles, const Attr& style_id);

class ListNumbering {
public:
    ListNumbering() = default;
    // Either root may be null; the model keeps its own copies.
    ListNumbering(const xml::Element* numbering_root, const xml::Element* styles_root);
    // A model over a numbering part (or null) and the style map of the styles part, which the
    // caller keeps, copying nothing: both must outlive the model and every label it gives.
    static ListNumbering over(const xml::Element* numbering_root, const StyleMap& styles);
    // Over "word/numbering.xml" as the package parsed and keeps it, so the package must outlive
    // the model, and `styles`, the map of its styles part (made from the package's own when null);
    // an unreadable part numbers nothing.
    static ListNumbering of_package(const LoadedPackage& pkg, const StyleMap* styles = nullptr);

    // The list a paragraph shows: its own w:numPr (missing parts taken from its style), else its
    // style's. None when numId is 0, missing or names no list.
    std::optional<NumRef> num_of(const xml::Element& p) const;
    // The list a paragraph style gives its paragraphs through its w:basedOn chain: style_num_pr,
    // none for numId 0 or without a numbering part, a level the chain leaves open taken from the
    // list level tied to the style by its w:pStyle, else 0.
    std::optional<NumRef> style_num(const std::string& style_id) const;
    // What the chain states (style_num_pr over the model's styles).
    StyleNumPr style_num_pr(const std::string& style_id) const;
    // Every numbered paragraph beneath `root`, counted in document order as Word counts them
    // (per abstract list, start values, level overrides, restarts). A text box's fallback copy
    // is not counted twice.
    std::map<const xml::Element*, ListLabel> labels(const xml::Element& root) const;

    // The level definition a list uses for `ilvl` (an override's own w:lvl first); null when none.
    const xml::Element* level_of(const NumRef& ref) const;

    struct Defs;

private:
    ListNumbering(std::shared_ptr<const xml::Element> numbering, std::shared_ptr<const StyleMap> styles);
    std::shared_ptr<const xml::Element> numbering_;
    std::shared_ptr<const StyleMap> styles_;
    std::shared_ptr<const Defs> defs_;  // lists and levels by id, pointing into the numbering tree
};

// Whether the level a label shows writes words beside its number ("第%1章", "图2-%1"), which
// removing the number would take out of the text; bullets never do, digits and marks ("%1.",
// "（%1）") do not.
bool carries_words(const ListLabel& label);

// A counter written in a w:numFmt; none for a format this model does not write.
std::optional<std::string> format_list_number(long long n, const std::string& num_fmt);

}  // namespace vlm::docxutils
