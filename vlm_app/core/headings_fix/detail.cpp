#include "vlm_app/core/headings_fix/detail.hpp"

#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <array>
#include <cmath>

namespace vlm::headings_fix::detail {

using docxutils::w;

const Json& sget(const Json& spec, std::string_view key) {
    static const Json null_value;
    if (spec.is_null()) return null_value;
    if (!spec.is_object()) throw Error("格式要求不是键值映射：" + json::to_text(spec));
    auto it = spec.find(key);
    return it == spec.end() ? null_value : *it;
}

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
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return std::nullopt;
    return static_cast<long long>(t);
}

long long trunc_or_throw(double x) {
    if (auto v = trunc_whole(x)) return *v;
    throw Error("数值无法取整：" + numfmt::repr(x));
}

long long round_or_throw(double x) {
    if (!std::isfinite(x) || std::fabs(x) >= 9.2e18) throw Error("数值无法取整：" + numfmt::repr(x));
    return numfmt::round_int(x);
}

long long mul_or_throw(long long a, long long b) {
    long long r = 0;
    if (__builtin_mul_overflow(a, b, &r)) throw Error("数值超出范围：" + std::to_string(a));
    return r;
}

long long doc_int(const std::string& v, std::string_view what) {
    if (auto n = text::parse_int(v)) return *n;
    throw Error(std::string(what) + " 的值不是整数：" + v);
}

xml::Element* child(const xml::Element& e, std::string_view local) { return e.find(w(local)); }

std::optional<std::string> wattr(const xml::Element* e, std::string_view local) {
    if (!e) return std::nullopt;
    return e->get(w(local));
}

void remove_children(xml::Element& e, std::string_view local) {
    const std::string tag = w(local);
    while (xml::Element* c = e.find(tag)) e.remove(c);
}

bool is_text_run(const xml::Element& r) {
    static const std::string COMMENT_REF = w("commentReference"), T = w("t");
    if (r.find(COMMENT_REF)) return false;
    std::string joined;
    for (const xml::Element* t : r.iter(T)) joined += t->text;
    return !text::strip(joined).empty();
}

std::vector<xml::Element*> text_runs(const xml::Element& p) {
    static const std::string R = w("r");
    std::vector<xml::Element*> out;
    for (xml::Element* r : p.iter(R))
        if (is_text_run(*r)) out.push_back(r);
    return out;
}

bool run_is_bold(const xml::Element& r) {
    const xml::Element* rpr = child(r, "rPr");
    const xml::Element* b = rpr ? child(*rpr, "b") : nullptr;
    if (!b) return false;
    auto v = wattr(b, "val");
    return !(v && (*v == "false" || *v == "0" || *v == "off"));
}

namespace {

constexpr std::array<std::pair<std::string_view, int>, 36> ppr_ranks{{
    {"pStyle", 0},          {"keepNext", 1},          {"keepLines", 2},       {"pageBreakBefore", 3},
    {"framePr", 4},         {"widowControl", 5},      {"numPr", 6},           {"suppressLineNumbers", 7},
    {"pBdr", 8},            {"shd", 9},               {"tabs", 10},           {"suppressAutoHyphens", 11},
    {"kinsoku", 12},        {"wordWrap", 13},         {"overflowPunct", 14},  {"topLinePunct", 15},
    {"autoSpaceDE", 16},    {"autoSpaceDN", 17},      {"bidi", 18},           {"adjustRightInd", 19},
    {"snapToGrid", 20},     {"spacing", 21},          {"ind", 22},            {"contextualSpacing", 23},
    {"mirrorIndents", 24},  {"suppressOverlap", 25},  {"jc", 26},             {"textDirection", 27},
    {"textAlignment", 28},  {"textboxTightWrap", 29}, {"outlineLvl", 30},     {"divId", 31},
    {"cnfStyle", 32},       {"rPr", 33},              {"sectPr", 34},         {"pPrChange", 35},
}};

// Header and footer references form one repeated choice at the head of the sequence.
constexpr std::array<std::pair<std::string_view, int>, 22> sectpr_ranks{{
    {"headerReference", 0}, {"footerReference", 0}, {"footnotePr", 1},  {"endnotePr", 2},
    {"type", 3},            {"pgSz", 4},             {"pgMar", 5},       {"paperSrc", 6},
    {"pgBorders", 7},       {"lnNumType", 8},        {"pgNumType", 9},   {"cols", 10},
    {"formProt", 11},       {"vAlign", 12},          {"noEndnote", 13},  {"titlePg", 14},
    {"textDirection", 15},  {"bidi", 16},            {"rtlGutter", 17},  {"docGrid", 18},
    {"printerSettings", 19}, {"sectPrChange", 20},
}};

constexpr std::array<std::pair<std::string_view, int>, 22> style_ranks{{
    {"name", 0},          {"aliases", 1},         {"basedOn", 2},        {"next", 3},
    {"link", 4},          {"autoRedefine", 5},    {"hidden", 6},         {"uiPriority", 7},
    {"semiHidden", 8},    {"unhideWhenUsed", 9},  {"qFormat", 10},       {"locked", 11},
    {"personal", 12},     {"personalCompose", 13}, {"personalReply", 14}, {"rsid", 15},
    {"pPr", 16},          {"rPr", 17},            {"tblPr", 18},         {"trPr", 19},
    {"tcPr", 20},         {"tblStylePr", 21},
}};

}  // namespace

const SchemaOrder PPR_ORDER{ppr_ranks};
const SchemaOrder SECTPR_ORDER{sectpr_ranks};
const SchemaOrder STYLE_ORDER{style_ranks};

std::optional<int> SchemaOrder::rank(const xml::Element& e) const {
    auto [uri, local] = xml::split_name(e.tag);
    if (uri != docxutils::W) return std::nullopt;
    for (const auto& [name, r] : ranks)
        if (name == local) return r;
    return std::nullopt;
}

xml::Element* insert_ordered(xml::Element& parent, std::unique_ptr<xml::Element> c, const SchemaOrder& order) {
    std::optional<int> mine = order.rank(*c);
    if (mine) {
        for (std::size_t i = 0; i < parent.size(); ++i) {
            std::optional<int> r = order.rank(*parent.child(i));
            if (r && *r > *mine) return parent.insert(i, std::move(c));
        }
    }
    return parent.append(std::move(c));
}

std::unique_ptr<xml::Element> make(std::string_view local) { return std::make_unique<xml::Element>(w(local)); }

}  // namespace vlm::headings_fix::detail
