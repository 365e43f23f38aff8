#pragma once
// Helpers shared by the fixer's formatting primitives: spec key tests, whole numbers, text runs
// and the schema's child order.
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/wml.hpp"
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
// A value other than null that is true in the usual sense.
inline bool non_empty(const Json& v) { return !v.is_null() && json::truthy(v); }
// A text value equal to `s`.
inline bool eq_text(const Json& v, std::string_view s) {
    return v.is_string() && v.get_ref<const std::string&>() == s;
}
// A spec value written as text: text as stored, anything else in its JSON form.
std::string spec_text(const Json& v);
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

// Removes every direct child with this local name.
void remove_children(xml::Element& e, std::string_view local);

// A w:r with no w:commentReference child whose w:t texts at any depth, joined, are not blank.
bool is_text_run(const xml::Element& r);
// The text runs beneath `p` at any depth, in document order.
std::vector<xml::Element*> text_runs(const xml::Element& p);
// Whether the run's w:b asks for bold: present, and on as docxutils::wml::on_off reads its w:val.
bool run_is_bold(const xml::Element& r);
// Runs the run writer leaves alone: a comment reference, a footnote or endnote mark, a picture.
bool writer_skips(const xml::Element& r);
// The runs of the paragraph's own text: every w:r beneath `p` but those of its pictures, embedded
// objects (formulas) and text boxes, and the runs holding them.
std::vector<xml::Element*> own_runs(const xml::Element& p);
// The stripped text of those runs.
std::string own_text(const xml::Element& p);
// Whether `p` holds a picture, embedded object or text box beneath it: without one, its own text
// is all its text.
bool holds_object(const xml::Element& p);
// The text runs beneath `p` that the run writer rewrites: the ones the needs-fix tests judge.
std::vector<xml::Element*> written_text_runs(const xml::Element& p);


// Element helpers shared with the reference reformatter.
using docxutils::wml::child;
using docxutils::wml::insert_ordered;
using docxutils::wml::make;
using docxutils::wml::MC;
using docxutils::wml::namespaces_used;
using docxutils::wml::prefix_of;
using docxutils::wml::uri_of;
using docxutils::wml::PPR_ORDER;
using docxutils::wml::put_in_order;
using docxutils::wml::RPR_ORDER;
using docxutils::wml::SchemaOrder;
using docxutils::wml::SECTPR_ORDER;
using docxutils::wml::STYLE_ORDER;
using docxutils::wml::wattr;

}  // namespace vlm::headings_fix::detail
