#pragma once
// Template style definitions carried into the output: outline level and indent written into a
// definition, the new styles part, and a heading spec read from a definition. A definition text
// is one complete w:style element with its namespace declarations and no XML declaration.
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/headings_fix/written_format.hpp"
#include "vlm_app/platform/json.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::docxutils {
class CommentMarkers;
class ListNumbering;
}

namespace vlm::headings_fix {

// Style id to definition text, in insertion order; setting an id again keeps its place.
class StyleDefs {
public:
    void set(const std::string& style_id, std::string xml_text);
    const std::string* get(const std::string& style_id) const;
    bool contains(const std::string& style_id) const { return get(style_id) != nullptr; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }
    // A thesis style that a definition of its name takes over under another id: it stays for
    // what names its id, under the name given here, so that the copy holds one style a name.
    void rename(const std::string& style_id, std::string name) { renamed_.emplace_back(style_id, std::move(name)); }
    const std::vector<std::pair<std::string, std::string>>& renamed() const { return renamed_; }

private:
    std::vector<std::pair<std::string, std::string>> items_;
    std::vector<std::pair<std::string, std::string>> renamed_;
};

// A style of the template that its heading definitions name, as the profile carries it: its
// name, and its definition text ("" where the profile holds none).
struct TemplateStyle {
    std::string name;
    std::string xml;
};
// By the template's style id.
using TemplateStyles = std::map<std::string, TemplateStyle>;
// The styles the profile's "headingStyles" knows: each entry's own, and those of its "refs" (a
// profile written before it had them knows the heading styles alone). Members of another type
// are passed over.
TemplateStyles _template_styles(const Json& heading_styles);

// Adds to the definition `def` what the template style `base` states and `def` does not, as Word
// reads a chain: each run and paragraph property `def` lacks, and of w:rFonts, w:spacing and w:ind
// each value `def` lacks (a font and its theme font are one value). The base's list (w:numPr)
// names a list of the template and never comes; its indent comes only `with_indent`. Change
// records stay behind.
void _fold_base(xml::Element& def, const xml::Element& base, bool with_indent);

// Definitions for the fixer's own style ids that runs and paragraphs beneath `root` use while
// neither the thesis nor `need_defs` defines them: "Heading1".."Heading9" as Word's built-in
// heading of that level with its outline level, based on the default paragraph style, and the
// comment mark's "CommentReference" unless the thesis has a style of that name under an id of its
// own (docxutils::comment_styles). A heading style that is missing would show its headings as
// body text and leave them out of the contents. The markers of `comments` count as written where
// the main part will have them.
StyleDefs _missing_style_defs(const xml::Element& root, const docxutils::StyleMap& styles_map,
                              const StyleDefs& need_defs, const docxutils::CommentMarkers* comments = nullptr);

// The definition with every w:outlineLvl of its w:pPr replaced by one for `level` (1-9 as "0" to
// "8", 0 for body text as "9"), the w:pPr created where missing. A level that is not a whole
// number from 0 to 9 leaves the outline level as the definition states it. Throws vlm::Error when
// the text is not well-formed.
std::string inject_outline(std::string_view xml_snippet, const Json& level);

// The definition under another style id. Throws vlm::Error when the text is not well-formed.
std::string _with_style_id(std::string_view xml_snippet, const std::string& style_id);

// The definition without the first w:ind of its w:pPr. Throws vlm::Error when the text is not
// well-formed.
std::string _remove_indent_from_style_xml(std::string_view xml_snippet);

// The complete new "word/styles.xml" of the output: the thesis's styles part `styles_root` (only
// read) without the styles that `need_defs` redefines and with the names it gives others, then
// each definition appended in order, carrying the numbering its thesis style states by `lists` (a
// model over `styles_root`). A definition's w:basedOn, w:next or w:link naming a style the part
// lacks goes; a definition whose w:basedOn chain comes back to it is based on the part's default
// paragraph style instead, or on none where that chain comes back too. Each definition's children
// stand in the schema's order. Throws vlm::Error for a definition that is not well-formed or is
// not a w:style element.
std::string _inject_style_defs(const xml::Element& styles_root, const docxutils::ListNumbering& lists,
                               const StyleDefs& need_defs);
// The same part as a tree, for a writer and a reader that need no text of it.
std::unique_ptr<xml::Element> _inject_style_defs_tree(const xml::Element& styles_root,
                                                      const docxutils::ListNumbering& lists, const StyleDefs& need_defs);

// The copy's styles part as `_inject_style_defs` writes it from `defs`, with its style map and
// document defaults (fonts through `theme`): what a restyled heading will show. None when a
// definition cannot be written, which the run reports where it writes them.
struct CopyStyles {
    std::unique_ptr<xml::Element> root;
    docxutils::StyleMap map;
    docxutils::DocDefaults defaults;
};
std::shared_ptr<const CopyStyles> _copy_styles(const xml::Element& styles_root, const docxutils::ListNumbering& lists,
                                               const StyleDefs& defs, const docxutils::ThemeFonts& theme = {});

// Each definition of `rules` (the level format of its headings, by id) made to show in the copy
// what its rule states of what a heading takes from its style: no bold where the rule states bold
// false and no indent where it states none. Where the rule states no indent, the definition shows
// the indent the thesis's style of its id showed: a template heading based on the thesis's Normal
// would otherwise take that one's, which neither the template nor the thesis showed. A
// definition that does not parse is left to fail where it is written.
void _agree_with_rules(StyleDefs& defs, const std::map<std::string, WrittenFormat>& rules,
                       const xml::Element& styles_root, const docxutils::ListNumbering& lists);

// A definition's tab stops stay only where the paragraphs of its style beneath `root` use them:
// a typed tab in a paragraph that no list label numbers. Without one they go from the
// definition; with one, each paragraph whose list label ends in a tab clears them for itself, or
// the label's tab would jump to them and part the title from its number.
void _keep_used_tab_stops(StyleDefs& defs, xml::Element& root,
                          const std::map<const xml::Element*, docxutils::ListLabel>& labels);

// zh_font, en_font, sz, bold and align as the definition states them itself; none when it states
// none of them, when the text is none or empty, or when it does not parse.
std::optional<format_profile::LevelSpec> _style_xml_to_hspec(const std::optional<std::string>& xml_str);

}  // namespace vlm::headings_fix
