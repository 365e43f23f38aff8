/*
 * Finds, creates and orders WordprocessingML elements, and looks up namespace declarations.
 * Lookups compare the full "{uri}local" name, so an element of another namespace with the same
 * local name is not mistaken for a main one. Ordering rests on tables that map local names to
 * ranks: SchemaOrder::rank reads them, insert_ordered uses the ranks to place one new child, and
 * put_in_order uses them to rearrange a whole parent. Elements are owned by unique_ptr until they
 * are placed in a parent; the raw pointers handed back do not own anything.
 */
#include "vlm_app/core/docxutils/wml.hpp"

#include "vlm_app/core/docxutils/package.hpp"

#include <algorithm>
#include <array>

namespace vlm::docxutils::wml {

namespace {

// Whether a "{uri}local" name is the main namespace's `local`, without building that name: the
// local part, the shortest to differ, is compared first.
bool is_w(std::string_view name, std::string_view local) {
    // With the length equal to both parts together, the prefix and the suffix cannot overlap or
    // leave a gap between them.
    return name.size() == WR.size() + local.size() && name.ends_with(local) && name.starts_with(WR);
}

}  // namespace

// The element stays owned by `e`, so the pointer must not be used once that child is removed. It
// can be modified although `e` is const.
xml::Element* child(const xml::Element& e, std::string_view local) {
    for (const auto& c : e.children())
        if (is_w(c->tag, local)) return c.get();
    return nullptr;
}

// Returns a copy of the value, so it stays valid when the element changes. An attribute present
// but empty gives an empty string, not none.
std::optional<std::string> wattr(const xml::Element* e, std::string_view local) {
    if (!e) return std::nullopt;
    for (const auto& a : e->attrib)
        if (is_w(a.first, local)) return a.second;
    return std::nullopt;
}

// The comparison is case-sensitive: "True" is not in the list, so it reads as `absent`.
bool on_off(const std::optional<std::string>& v, bool absent) {
    if (!v) return absent;
    if (*v == "1" || *v == "true" || *v == "on") return true;
    if (*v == "0" || *v == "false" || *v == "off") return false;
    return absent;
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

// Formatting ranks after the descriptive entries, so a new pPr (16) lands behind name or basedOn
// and ahead of an existing rPr (17).
constexpr std::array<std::pair<std::string_view, int>, 22> style_ranks{{
    {"name", 0},          {"aliases", 1},         {"basedOn", 2},        {"next", 3},
    {"link", 4},          {"autoRedefine", 5},    {"hidden", 6},         {"uiPriority", 7},
    {"semiHidden", 8},    {"unhideWhenUsed", 9},  {"qFormat", 10},       {"locked", 11},
    {"personal", 12},     {"personalCompose", 13}, {"personalReply", 14}, {"rsid", 15},
    {"pPr", 16},          {"rPr", 17},            {"tblPr", 18},         {"trPr", 19},
    {"tcPr", 20},         {"tblStylePr", 21},
}};

// The paragraph mark's tracked insertions and moves come first (CT_ParaRPr).
constexpr std::array<std::pair<std::string_view, int>, 44> rpr_ranks{{
    {"ins", 0},          {"del", 1},        {"moveFrom", 2},   {"moveTo", 3},         {"rStyle", 4},
    {"rFonts", 5},       {"b", 6},          {"bCs", 7},        {"i", 8},              {"iCs", 9},
    {"caps", 10},        {"smallCaps", 11}, {"strike", 12},    {"dstrike", 13},       {"outline", 14},
    {"shadow", 15},      {"emboss", 16},    {"imprint", 17},   {"noProof", 18},       {"snapToGrid", 19},
    {"vanish", 20},      {"webHidden", 21}, {"color", 22},     {"spacing", 23},       {"w", 24},
    {"kern", 25},        {"position", 26},  {"sz", 27},        {"szCs", 28},          {"highlight", 29},
    {"u", 30},           {"effect", 31},    {"bdr", 32},       {"shd", 33},           {"fitText", 34},
    {"vertAlign", 35},   {"rtl", 36},       {"cs", 37},        {"em", 38},            {"lang", 39},
    {"eastAsianLayout", 40}, {"specVanish", 41}, {"oMath", 42}, {"rPrChange", 43},
}};

}  // namespace

// Each order holds only a span over its table; the tables are constexpr at namespace scope and so
// live as long as the program. The extern declarations in the header give these const objects
// external linkage.
const SchemaOrder PPR_ORDER{ppr_ranks};
const SchemaOrder RPR_ORDER{rpr_ranks};
const SchemaOrder SECTPR_ORDER{sectpr_ranks};
const SchemaOrder STYLE_ORDER{style_ranks};

// The namespace is tested first, since extensions reuse local names: a "shadow" from another
// namespace must not take the rank of w:shadow.
std::optional<int> SchemaOrder::rank(const xml::Element& e) const {
    auto [uri, local] = xml::split_name(e.tag);
    if (uri != docxutils::W) return std::nullopt;
    for (const auto& [name, r] : ranks)
        if (name == local) return r;
    return std::nullopt;
}

xml::Element* insert_ordered(xml::Element& parent, std::unique_ptr<xml::Element> c, const SchemaOrder& order) {
    // The rank is read before `c` is moved from.
    std::optional<int> mine = order.rank(*c);
    if (mine) {
        for (std::size_t i = 0; i < parent.size(); ++i) {
            std::optional<int> r = order.rank(*parent.child(i));
            // Only a strictly greater rank stops the search, so a new child goes behind those of
            // its own rank. Inserting jc (26) among pStyle (0), ind (22) and rPr (33) puts it
            // before rPr. An existing child of the same name is not replaced, and children already
            // out of order are not sorted.
            if (r && *r > *mine) return parent.insert(i, std::move(c));
        }
    }
    // Reached when no later child exists, or when the new element has no rank of its own.
    return parent.append(std::move(c));
}

void put_in_order(xml::Element& parent, const SchemaOrder& order) {
    std::vector<std::pair<int, std::unique_ptr<xml::Element>>> ranked;
    ranked.reserve(parent.size());
    // Starting below the lowest rank keeps unranked children that open the list at the front.
    int last = -1;
    // The children are all taken out before any is put back, so the parent is empty while they are
    // sorted.
    while (parent.size()) {
        std::unique_ptr<xml::Element> c = parent.take(parent.child(0));
        // An unranked child borrows the rank of the one before it. For rPr, an extension, pStyle
        // the ranks are 33, 33, 0, and the result is pStyle, rPr, extension.
        last = order.rank(*c).value_or(last);
        ranked.emplace_back(last, std::move(c));
    }
    // The sort must be stable: an unranked child shares its neighbour's rank, and only the
    // original order keeps it behind that neighbour.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [rank, c] : ranked) parent.append(std::move(c));
}

// The element belongs to no parent yet; the caller owns it until it passes it on, for instance to
// insert_ordered.
std::unique_ptr<xml::Element> make(std::string_view local) { return std::make_unique<xml::Element>(w(local)); }

}  // namespace vlm::docxutils::wml

namespace vlm::docxutils::wml {

std::vector<std::string> namespaces_used(const xml::Element& e) {
    std::vector<std::string> out;
    auto note = [&](std::string_view name) {
        std::string_view uri = xml::split_name(name).first;
        // Names without a namespace, as many attributes have, need no declaration and are left
        // out.
        if (uri.empty()) return;
        for (const std::string& u : out)
            if (u == uri) return;
        out.emplace_back(uri);
    };
    for (const xml::Element* d : e.iter()) {
        note(d->tag);
        // Only names are looked at. A prefix mentioned inside an attribute's value, as in
        // Ignorable, does not count as a use of its namespace.
        for (const auto& kv : d->attrib) note(kv.first);
    }
    return out;
}

// An engaged result holding an empty string is a declaration with an empty prefix and differs from
// none, so test the optional and not the text.
std::optional<std::string> prefix_of(const std::vector<xml::NsDecl>& decls, std::string_view uri) {
    for (const xml::NsDecl& d : decls)
        if (d.uri == uri) return d.prefix;
    return std::nullopt;
}

// The reverse lookup of prefix_of. When a prefix is declared twice the earlier entry wins, so the
// order of `decls` matters.
std::optional<std::string> uri_of(const std::vector<xml::NsDecl>& decls, std::string_view prefix) {
    for (const xml::NsDecl& d : decls)
        if (d.prefix == prefix) return d.uri;
    return std::nullopt;
}

}  // namespace vlm::docxutils::wml
