#include "vlm_app/core/docxutils/table_borders.hpp"

#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/package.hpp"

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace vlm::docxutils {
namespace {

constexpr std::array<const char*, 6> kEdges = {"top", "left", "bottom", "right", "insideH", "insideV"};

bool draws(const Attr& v) { return v && !v->empty() && *v != "none" && *v != "nil"; }

// The border element of one edge; newer files write "start" and "end" for "left" and "right".
const xml::Element* edge_element(const xml::Element& borders, std::string_view edge) {
    if (const xml::Element* e = borders.find(w(edge))) return e;
    if (edge == "left") return borders.find(w("start"));
    if (edge == "right") return borders.find(w("end"));
    return nullptr;
}

// What one border container says of an edge: none when it does not set it, else its w:val
// (which may be "none" or "nil": set, drawing nothing).
std::optional<Attr> edge_setting(const xml::Element* borders, std::string_view edge) {
    if (!borders) return std::nullopt;
    const xml::Element* e = edge_element(*borders, edge);
    if (!e) return std::nullopt;
    return e->get(w("val"));
}

const xml::Element* tbl_borders(const xml::Element* holder) {
    if (!holder) return nullptr;
    const xml::Element* pr = holder->find(w("tblPr"));
    return pr ? pr->find(w("tblBorders")) : nullptr;
}

bool is_table_style(const StyleRecord& s) { return s.type == std::string("table"); }

struct TableStyles {
    const StyleMap& map;
    const StyleRecord* fallback = nullptr;  // the default table style

    explicit TableStyles(const StyleMap& styles) : map(styles) {
        for (const auto& e : styles)
            if (is_table_style(e.style) && e.style.is_default) fallback = &e.style;
    }

    const StyleRecord* get(const Attr& id) const {
        const StyleRecord* s = id ? map.get(*id) : nullptr;
        return s && is_table_style(*s) ? s : nullptr;
    }

    // The edge as the style chain starting at `style` sets it; none when no style sets it.
    std::optional<Attr> edge(const StyleRecord* style, std::string_view e) const {
        std::optional<Attr> out;
        // The walk starts at `style` itself, which the caller found by id or as the default.
        bool start = true;
        walk_chain<StyleRecord>(
            Attr(""), [&](const std::string& id) { return std::exchange(start, false) ? style : get(Attr(id)); },
            [](const StyleRecord& st) { return st.basedOn; },
            [&](const StyleRecord& st) {
                out = edge_setting(tbl_borders(st.element), e);
                return !out;
            });
        return out;
    }
};

// The elements named `tag` beneath `e`, not looking inside `stop` elements (nested tables or
// cells) or inside the elements found.
void collect(const xml::Element& e, const std::string& tag, const std::string& stop, std::vector<const xml::Element*>& out) {
    for (const auto& c : e.children()) {
        if (c->tag == tag) out.push_back(c.get());
        else if (c->tag != stop) collect(*c, tag, stop, out);
    }
}

const xml::Element* cell_borders(const xml::Element& tc) {
    const xml::Element* pr = tc.find(w("tcPr"));
    return pr ? pr->find(w("tcBorders")) : nullptr;
}

TableBorders shown(const xml::Element& tbl, const TableStyles& styles) {
    const xml::Element* pr = tbl.find(w("tblPr"));
    const xml::Element* own = tbl_borders(&tbl);
    const StyleRecord* style = nullptr;
    if (const xml::Element* ts = pr ? pr->find(w("tblStyle")) : nullptr) style = styles.get(ts->get(w("val")));
    else style = styles.fallback;

    std::unordered_map<std::string, Attr> table_edge;
    for (const char* e : kEdges) {
        std::optional<Attr> s = edge_setting(own, e);
        if (!s) s = styles.edge(style, e);
        table_edge[e] = s ? *s : Attr{};
    }

    std::vector<const xml::Element*> rows;
    collect(tbl, w("tr"), w("tbl"), rows);
    bool any_cell = false, any_pair = false;
    Attr left, right, inside_v;
    const auto note = [](Attr& slot, const Attr& v) {
        if (!slot && draws(v)) slot = v;
    };
    for (const xml::Element* tr : rows) {
        std::vector<const xml::Element*> cells;
        collect(*tr, w("tc"), w("tbl"), cells);
        if (cells.empty()) continue;
        any_cell = true;
        const auto side = [&](std::size_t i, const char* edge, const Attr& otherwise) {
            if (auto s = edge_setting(cell_borders(*cells[i]), edge)) return *s;
            return otherwise;
        };
        note(left, side(0, "left", table_edge["left"]));
        note(right, side(cells.size() - 1, "right", table_edge["right"]));
        any_pair = any_pair || cells.size() > 1;
        for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
            note(inside_v, side(i, "right", table_edge["insideV"]));
            note(inside_v, side(i + 1, "left", table_edge["insideV"]));
        }
    }
    if (any_cell) {
        table_edge["left"] = left;
        table_edge["right"] = right;
        // A table of one column has no side between cells to look at; its own setting stands.
        if (any_pair) table_edge["insideV"] = inside_v;
    }

    TableBorders out;
    for (const char* e : kEdges)
        if (draws(table_edge[e])) out.items.emplace_back(e, *table_edge[e]);
    return out;
}

}  // namespace

std::vector<TableBorders> shown_tables(const xml::Element& root, const StyleMap& styles_map) {
    const TableStyles styles(styles_map);
    std::vector<TableBorders> out;
    for (const xml::Element* tbl : root.descendants(w("tbl"))) out.push_back(shown(*tbl, styles));
    return out;
}

}  // namespace vlm::docxutils

namespace vlm::docxutils {
std::vector<TableBorders> shown_tables(std::span<const xml::Element* const> tables, const StyleMap& styles_map) {
    const TableStyles styles(styles_map);
    std::vector<TableBorders> out;
    out.reserve(tables.size());
    for (const xml::Element* tbl : tables) out.push_back(shown(*tbl, styles));
    return out;
}

}  // namespace vlm::docxutils
