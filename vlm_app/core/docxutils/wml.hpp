#pragma once
// WordprocessingML element helpers: main-namespace children and attributes, new elements, and
// children inserted in the schema's order.
#include "vlm_app/platform/xml.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::docxutils::wml {

// First direct child in the main namespace with this local name, or null.
xml::Element* child(const xml::Element& e, std::string_view local);
// Attribute w:<local> of an element that may be null.
std::optional<std::string> wattr(const xml::Element* e, std::string_view local);
// An ST_OnOff attribute (w:val of w:b or w:i, w:default of a style): "1", "true" and "on" hold,
// "0", "false" and "off" do not, and an absent one reads as `absent`. A value the schema does not
// list reads as absent too, so that w:b with a value no one agrees on stays bold as w:b alone is.
bool on_off(const std::optional<std::string>& v, bool absent);
// A child order of the WordprocessingML schema: local name to rank. Names sharing a rank stand
// in one choice group and may interleave.
struct SchemaOrder {
    std::span<const std::pair<std::string_view, int>> ranks;
    std::optional<int> rank(const xml::Element& e) const;
};
// CT_PPr: the sequence of CT_PPrBase, then rPr, sectPr, pPrChange.
extern const SchemaOrder PPR_ORDER;
// CT_SectPr.
extern const SchemaOrder SECTPR_ORDER;
// CT_Style.
extern const SchemaOrder STYLE_ORDER;
// CT_RPr and CT_ParaRPr: the run properties in the order of the schema's later editions (the
// transitional one lets them come in any order), then the change records.
extern const SchemaOrder RPR_ORDER;

// Inserts `c` immediately before the first child that the order places after it, else appends.
// Children the order does not name (other namespaces, extensions) are stepped over.
xml::Element* insert_ordered(xml::Element& parent, std::unique_ptr<xml::Element> c, const SchemaOrder& order);
// Puts the children of `parent` in `order`, keeping the order of equal ranks; a child the order
// does not name stays behind the child before it.
void put_in_order(xml::Element& parent, const SchemaOrder& order);
// A new element in the main namespace.
std::unique_ptr<xml::Element> make(std::string_view local);
// Run or paragraph properties (w:rPr, w:pPr): a good share of a body's elements, and none holds a
// run, a text, a paragraph, a field or a drawing, so walks looking for those pass over them. A
// paragraph's section settings (w:sectPr) do stand in its w:pPr.
inline bool is_properties(const xml::Element& e) {
    static const xml::Name RPR("{http://schemas.openxmlformats.org/wordprocessingml/2006/main}rPr"),
        PPR("{http://schemas.openxmlformats.org/wordprocessingml/2006/main}pPr");
    return e.tag == RPR || e.tag == PPR;
}

// The markup-compatibility namespace: its Ignorable attribute lists, by prefix, the namespaces a
// reader that does not know them may skip.
inline const std::string MC = "http://schemas.openxmlformats.org/markup-compatibility/2006";
// The namespaces named in the element's tree, by elements and attributes, in order of first use.
std::vector<std::string> namespaces_used(const xml::Element& e);
// The first prefix `decls` binds to `uri`, none when it binds none.
std::optional<std::string> prefix_of(const std::vector<xml::NsDecl>& decls, std::string_view uri);
// The namespace `decls` binds to `prefix` first, none when it binds none.
std::optional<std::string> uri_of(const std::vector<xml::NsDecl>& decls, std::string_view prefix);

}  // namespace vlm::docxutils::wml
