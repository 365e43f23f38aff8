#pragma once
// Helpers shared by the fixer's formatting primitives: spec key tests, whole numbers, text runs
// and the schema's child order.
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/xml.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::headings_fix::detail {

// The value of a spec key, null when absent. A null spec counts as empty; any other non-map
// spec is an error.
const Json& sget(const Json& spec, std::string_view key);
// Present: held with a value other than null. Set: present and true in the usual sense.
inline bool present(const Json& spec, std::string_view key) { return !sget(spec, key).is_null(); }
inline bool is_set(const Json& spec, std::string_view key) { return json::truthy(sget(spec, key)); }
// A text value equal to `s`.
inline bool eq_text(const Json& v, std::string_view s) {
    return v.is_string() && v.get_ref<const std::string&>() == s;
}
// A raw value equal to the number 0 (0, 0.0, or false, which compares equal to 0); text never is.
bool eq_zero(const Json& v);
// A number or truth value as a real.
double as_double(const Json& v);

// Whole-number part toward zero; none when the value is not finite or beyond 64 bits.
std::optional<long long> trunc_whole(double x);
// The same, raising vlm::Error where no whole number exists.
long long trunc_or_throw(double x);
// Nearest whole number, halves to even, raising vlm::Error where none exists.
long long round_or_throw(double x);
// a * b, raising vlm::Error on overflow.
long long mul_or_throw(long long a, long long b);

// A document attribute read as a decimal whole number (sign and surrounding white space allowed);
// vlm::Error when it is not one.
long long doc_int(const std::string& v, std::string_view what);

// First direct child in the main namespace with this local name, or null.
xml::Element* child(const xml::Element& e, std::string_view local);
// Attribute w:<local> of an element that may be null.
std::optional<std::string> wattr(const xml::Element* e, std::string_view local);
// Removes every direct child with this local name.
void remove_children(xml::Element& e, std::string_view local);

// A w:r with no w:commentReference child whose w:t texts at any depth, joined, are not blank.
bool is_text_run(const xml::Element& r);
// The text runs beneath `p` at any depth, in document order.
std::vector<xml::Element*> text_runs(const xml::Element& p);
// Whether the run's w:b asks for bold: present, and its w:val none of "false", "0" and "off".
bool run_is_bold(const xml::Element& r);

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

// Inserts `c` immediately before the first child that the order places after it, else appends.
// Children the order does not name (other namespaces, extensions) are stepped over.
xml::Element* insert_ordered(xml::Element& parent, std::unique_ptr<xml::Element> c, const SchemaOrder& order);
// A new element in the main namespace.
std::unique_ptr<xml::Element> make(std::string_view local);

}  // namespace vlm::headings_fix::detail
