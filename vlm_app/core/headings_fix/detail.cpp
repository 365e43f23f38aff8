/*
 * Reads values out of a format spec, turns reals and document attributes into whole numbers, and
 * picks the runs of a paragraph that other code judges or rewrites. The number helpers throw or
 * return none where a plain cast or product would be undefined. Two tree walks underlie the run
 * queries: one takes runs at every depth, text boxes included, while the other stays within the
 * paragraph's own text. written_text_runs joins them, preferring the second walk and falling back
 * on the first. Both pass over property elements.
 */
#include "vlm_app/core/headings_fix/detail.hpp"

#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vlm::headings_fix::detail {

using docxutils::w;

// Returns a reference into the spec itself, or to one shared static null, so the spec must outlive
// the result.
const Json& sget(const Json& spec, std::string_view key) {
    static const Json null_value;
    if (spec.is_null()) return null_value;
    if (!spec.is_object()) throw Error("格式要求不是键值映射：" + json::to_text(spec));
    auto it = spec.find(key);
    return it == spec.end() ? null_value : *it;
}

// Text is returned bare because its JSON form would add quotes and escapes.
std::string spec_text(const Json& v) { return v.is_string() ? v.get<std::string>() : json::to_text(v); }

bool eq_zero(const Json& v) {
    if (v.is_boolean()) return !v.get<bool>();
    if (v.is_number()) return as_double(v) == 0.0;
    return false;
}

double as_double(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number_integer()) return static_cast<double>(v.get<long long>());
    if (v.is_number_unsigned()) return static_cast<double>(v.get<unsigned long long>());
    return v.get<double>();
}

std::optional<long long> trunc_whole(double x) {
    // 2^63 is exactly representable; everything strictly inside (-2^63, 2^63) converts.
    if (!std::isfinite(x)) return std::nullopt;
    double t = std::trunc(x);
    // The bounds are uneven because -2^63 is itself a valid long long while 2^63 is one too many;
    // casting a value outside them would be undefined behaviour. Truncation comes first, so -3.7
    // gives -3.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return std::nullopt;
    return static_cast<long long>(t);
}

long long trunc_or_throw(double x) {
    if (auto v = trunc_whole(x)) return *v;
    throw Error("数值无法取整：" + numfmt::repr(x));
}

long long round_or_throw(double x) {
    // The limit lies a little under 2^63 (about 9.223e18), so 9.21e18 is refused here although
    // trunc_whole would convert it.
    if (!std::isfinite(x) || std::fabs(x) >= 9.2e18) throw Error("数值无法取整：" + numfmt::repr(x));
    return numfmt::round_int(x);
}

long long mul_or_throw(long long a, long long b) {
    long long r = 0;
    // The builtin reports overflow by returning true, leaving a wrapped product in r that must not
    // be used.
    if (__builtin_mul_overflow(a, b, &r)) throw Error("数值超出范围：" + std::to_string(a));
    return r;
}

long long doc_int(const std::string& v, std::string_view what) {
    if (auto n = text::parse_int(v)) return *n;
    throw Error(std::string(what) + " 的值不是整数：" + v);
}

// Each pass looks for a match afresh, so no iterator is held over a child list that is shrinking.
void remove_children(xml::Element& e, std::string_view local) {
    while (xml::Element* c = child(e, local)) e.remove(c);
}

namespace {

// Blank pieces join to a blank text, so the texts need not be joined to tell.
bool has_text(const xml::Element& r) {
    static const xml::Name T(w("t"));
    // The walk returns false when a visitor stops it, so the negation means that text was found.
    return !r.for_each_descendant([](const xml::Element& e) {
        if (docxutils::wml::is_properties(e)) return xml::Visit::skip_subtree;
        return e.tag == T && !text::strip_view(e.text).empty() ? xml::Visit::stop : xml::Visit::go_on;
    });
}

// The runs beneath `p`, `p` itself first when it is one, that `keep` keeps, in document order.
template <class Keep>
std::vector<xml::Element*> runs_where(const xml::Element& p, Keep&& keep) {
    static const xml::Name R(w("r"));
    std::vector<xml::Element*> out;
    // Handed out as the tree holds them, as a walk from the paragraph does.
    if (p.tag == R && keep(p)) out.push_back(const_cast<xml::Element*>(&p));
    p.for_each_descendant([&](xml::Element& e) {
        if (docxutils::wml::is_properties(e)) return xml::Visit::skip_subtree;
        if (e.tag == R && keep(e)) out.push_back(&e);
        // The walk continues inside a kept run, so a run in a text box anchored there is listed as
        // well, after the outer one.
        return xml::Visit::go_on;
    });
    return out;
}

}  // namespace

bool is_text_run(const xml::Element& r) {
    static const xml::Name COMMENT_REF(w("commentReference"));
    // The comment reference must be a direct child, but text counts at any depth: a run whose only
    // text lies in its text box still passes.
    return !r.find(COMMENT_REF) && has_text(r);
}

std::vector<xml::Element*> text_runs(const xml::Element& p) {
    return runs_where(p, [](const xml::Element& r) { return is_text_run(r); });
}

bool writer_skips(const xml::Element& r) {
    static const std::array<xml::Name, 5> MARKS{xml::Name(w("commentReference")), xml::Name(w("footnoteReference")),
                                                xml::Name(w("endnoteReference")), xml::Name(w("footnoteRef")),
                                                xml::Name(w("endnoteRef"))};
    // Only direct children are compared, so a note mark deeper down, as in a text box, does not
    // exclude the outer run.
    for (const auto& c : r.children())
        if (std::find(MARKS.begin(), MARKS.end(), c->tag) != MARKS.end()) return true;
    return _run_has_image(r);
}

namespace {

// Text boxes need no test of their own, since Word stores them inside w:drawing or w:pict.
bool is_object(const xml::Element& e) {
    static const xml::Name DRAWING(w("drawing")), PICT(w("pict")), OBJECT(w("object"));
    return e.tag == DRAWING || e.tag == PICT || e.tag == OBJECT;
}

// Visits the elements beneath `p` that lie outside its pictures, embedded objects, text boxes and
// properties; a run holding one of the first three directly is passed over whole.
template <class F>
void for_each_own(const xml::Element& p, F&& f) {
    static const xml::Name R(w("r"));
    p.for_each_descendant([&](xml::Element& e) {
        if (is_object(e) || docxutils::wml::is_properties(e)) return xml::Visit::skip_subtree;
        // A run with both a w:t and a w:drawing as children yields nothing, not even that text.
        // Where the drawing sits deeper, the run is still visited and only the drawing's subtree
        // is skipped.
        if (e.tag == R)
            for (const auto& c : e.children())
                if (is_object(*c)) return xml::Visit::skip_subtree;
        f(e);
        return xml::Visit::go_on;
    });
}

}  // namespace

std::vector<xml::Element*> own_runs(const xml::Element& p) {
    static const xml::Name R(w("r"));
    std::vector<xml::Element*> out;
    for_each_own(p, [&](xml::Element& e) {
        // The walk starts beneath `p`, so a run passed as `p` is not listed, unlike in text_runs.
        if (e.tag == R) out.push_back(&e);
    });
    return out;
}

std::string own_text(const xml::Element& p) {
    static const xml::Name T(w("t"));
    std::string joined;
    for_each_own(p, [&](const xml::Element& e) {
        if (e.tag == T) joined += e.text;
    });
    // Stripping waits until the pieces are joined, so spaces between runs survive: "A " and "B"
    // give "A B".
    return text::strip(joined);
}

bool holds_object(const xml::Element& p) {
    return !p.for_each_descendant([](const xml::Element& e) {
        if (docxutils::wml::is_properties(e)) return xml::Visit::skip_subtree;
        return is_object(e) ? xml::Visit::stop : xml::Visit::go_on;
    });
}

std::vector<xml::Element*> written_text_runs(const xml::Element& p) {
    auto written = [](const xml::Element& r) { return is_text_run(r) && !writer_skips(r); };
    // A paragraph with text of its own shows that text's format; the caption in a text box it
    // anchors is a paragraph of its own.
    std::vector<xml::Element*> own;
    for (xml::Element* r : own_runs(p))
        if (written(*r)) own.push_back(r);
    // The fallback serves a paragraph whose only writable text is in a text box, and a `p` that is
    // itself a run.
    return own.empty() ? runs_where(p, written) : own;
}

bool run_is_bold(const xml::Element& r) {
    const xml::Element* rpr = child(r, "rPr");
    const xml::Element* b = rpr ? child(*rpr, "b") : nullptr;
    // Only the run's direct formatting is read, so false does not rule out bold from a style. A
    // w:b without w:val counts as on.
    return b && docxutils::wml::on_off(wattr(b, "val"), true);
}

}  // namespace vlm::headings_fix::detail
