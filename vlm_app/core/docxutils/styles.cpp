// Readers of the styles part, section margins, table borders and the comments part.
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/docxutils/wml.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/zip.hpp"

#include <algorithm>
#include <unordered_map>

namespace vlm::docxutils {
namespace {

// Root of one part of the package at `path`, null when the package has no such entry. The
// archive is closed before this returns.
std::unique_ptr<xml::Element> read_part(const std::string& path, const std::string& name) {
    const auto z = open_package(path);
    return _read_zip_xml(*z, name);
}

// A namespace the part lets older readers skip (mc:Ignorable on its root) stays so wherever the
// copied style goes: the style carries the part's list, cut to the namespaces it names itself.
// Nothing is added for a style that names none of them.
void keep_ignorable(xml::Element& style, const xml::Element& part_root) {
    const std::string IGNORABLE = "{" + wml::MC + "}Ignorable";
    const std::optional<std::string> list = part_root.get(IGNORABLE);
    if (!list || style.has(IGNORABLE)) return;
    const std::vector<std::string> used = wml::namespaces_used(style);
    std::vector<std::string> kept;
    for (const std::string& prefix : text::split_ws(*list)) {
        std::optional<std::string> uri = wml::uri_of(part_root.nsdecls(), prefix);
        if (uri && std::find(used.begin(), used.end(), *uri) != used.end() &&
            wml::prefix_of(part_root.nsdecls(), *uri) == prefix)
            kept.push_back(prefix);
    }
    if (!kept.empty()) style.set(IGNORABLE, text::join(kept, " "));
}

void nest_listed_headings(StyleMap& map) {
    // A document may set its chapters in Title and its sections in heading 1, one multi-level
    // list numbering both (「1 」, 「1.1」): both styles then claim level 1, and the list alone
    // tells that heading 1 is the second level.
    struct Listed {
        std::size_t at;
        int level;
        int ilvl;
    };
    std::unordered_map<std::string, std::vector<Listed>> lists;
    for (std::size_t i = 0; i < map.items().size(); ++i) {
        const Attr& id = map.items()[i].id;
        const std::optional<int> level = read_heading_level(id, kNoOutline, &map).level;
        if (!level) continue;
        const StyleNumPr stated = style_num_pr(map, id);
        if (!stated.num_id || *stated.num_id == "0") continue;
        lists[*stated.num_id].push_back({i, *level, stated.ilvl.value_or(0)});
    }
    std::vector<std::pair<std::size_t, std::int8_t>> nested;  // record, nested_base
    for (auto& [list, styles] : lists) {
        // Shallowest first, so that a style nested under a nested one goes one further.
        std::stable_sort(styles.begin(), styles.end(), [](const Listed& a, const Listed& b) { return a.ilvl < b.ilvl; });
        for (std::size_t i = 0; i < styles.size(); ++i)
            for (std::size_t j = 0; j < i; ++j) {
                const Listed& above = styles[j];
                const int level = above.level + (styles[i].ilvl - above.ilvl);
                if (above.ilvl < styles[i].ilvl && above.level >= styles[i].level && level <= 9) {
                    styles[i].level = level;
                    nested.emplace_back(styles[i].at, static_cast<std::int8_t>(above.level - above.ilvl));
                    break;
                }
            }
    }
    for (const auto& [at, base] : nested) map.nest(at, base);
}

}  // namespace

StyleMap load_styles(const std::string& path) {
    std::shared_ptr<const xml::Element> root = read_part(path, "word/styles.xml");
    return root ? style_map(std::move(root)) : StyleMap{};
}

StyleMap style_map(const xml::Element& styles_root) {
    StyleMap out;
    const std::string STYLE = w("style"), VAL = w("val");
    for (const auto& st : styles_root.children()) {
        if (st->tag != STYLE) continue;
        Attr id = st->get(w("styleId"));
        if (out.contains(id)) continue;
        StyleRecord rec;
        rec.element = st.get();
        if (const xml::Element* name = st->find(w("name")))
            rec.name = name->get(VAL);
        else
            rec.name = id.value_or("");
        if (const xml::Element* based = st->find(w("basedOn"))) rec.basedOn = based->get(VAL);
        rec.type = st->get(w("type"));
        rec.is_default = wml::on_off(st->get(w("default")), false);
        rec.rPr = _rpr_to_dict(st->find(w("rPr")));
        const xml::Element* ppr = st->find(w("pPr"));
        rec.pPr = _ppr_to_dict(ppr);
        rec.outline_lvl = _outline_lvl(ppr);
        rec.list = _list_place(ppr);
        out.set(id, std::move(rec));
    }
    nest_listed_headings(out);
    return out;
}

StyleMap style_map(std::shared_ptr<const xml::Element> styles_root) {
    StyleMap out = style_map(*styles_root);
    out.part_ = std::move(styles_root);
    return out;
}


namespace {

void tell_unreadable(std::ostream* notice, std::string_view consequence, const Error& e) {
    if (notice) *notice << "注意：样式部件无法读取，" << consequence << "（" << e.what() << "）\n";
}

}  // namespace

std::optional<StyleMap> load_styles_or_none(const std::string& path, std::ostream* notice,
                                            std::string_view consequence) {
    try {
        return load_styles(path);
    } catch (const Error& e) {
        tell_unreadable(notice, consequence, e);
        return std::nullopt;
    }
}

std::optional<StyleMap> load_styles_or_none(const zip::Archive& z, std::ostream* notice, std::string_view consequence,
                                            std::shared_ptr<const xml::Element>* part) {
    try {
        std::shared_ptr<const xml::Element> root = _read_zip_xml(z, "word/styles.xml");
        if (part) *part = root;
        return root ? style_map(std::move(root)) : StyleMap{};
    } catch (const Error& e) {
        tell_unreadable(notice, consequence, e);
        return std::nullopt;
    }
}

std::optional<StyleMap> load_styles_or_none(const LoadedPackage& pkg, std::ostream* notice, std::string_view consequence) {
    try {
        const xml::Element* root = pkg.part("word/styles.xml");
        return root ? style_map(*root) : StyleMap{};
    } catch (const Error& e) {
        tell_unreadable(notice, consequence, e);
        return std::nullopt;
    }
}

namespace {

SectionMargins margins_of(const xml::Element* sect) {
    SectionMargins out;
    const xml::Element* pg = sect ? sect->find(w("pgMar")) : nullptr;
    if (!pg) return out;
    for (const char* k : {"top", "bottom", "left", "right", "header", "footer", "gutter"})
        if (Attr v = pg->get(w(k))) out.items.emplace_back(k, *v);
    return out;
}

}  // namespace

SectionMargins margins(const xml::Element& root) { return margins_of(root.find_desc(w("sectPr"))); }

DocumentFrom document_from(const xml::Element& root, std::size_t paragraph) {
    DocumentFromReader reader(paragraph);
    root.for_each_descendant([&](const xml::Element& e) {
        reader.visit(e);
        return xml::Visit::go_on;
    });
    return reader.from();
}

void DocumentFromReader::visit(const xml::Element& e) {
    static const xml::Name P(w("p")), TBL(w("tbl")), SECT(w("sectPr"));
    // A section ends with the w:sectPr of its last paragraph (or of the body), so the first one
    // met after the paragraph begins is that of its section.
    const bool after = paragraph_ && paras_ > *paragraph_;
    if (e.tag == P) {
        ++paras_;
    } else if (e.tag == TBL) {
        if (after && !first_table_) first_table_ = tables_;
        ++tables_;
    } else if (e.tag == SECT) {
        if (!first_sect_) first_sect_ = &e;
        if (after && !sect_) sect_ = &e;
        // A w:sectPr beneath another (the former settings a tracked change keeps) ends nothing.
        if (section_ends_.empty() || section_ends_.back().first < paras_) section_ends_.emplace_back(paras_, &e);
    }
}

std::vector<Section> DocumentFromReader::sections() const {
    std::vector<Section> out;
    std::size_t first = 0;
    for (const auto& [end, sect] : section_ends_) {
        const xml::Element* size = sect->find(w("pgSz"));
        out.push_back({first, end, margins_of(sect), size ? size->get(w("w")) : Attr{}});
        first = end;
    }
    return out;
}

DocumentFrom DocumentFromReader::from() const {
    DocumentFrom out;
    if (!paragraph_ || paras_ <= *paragraph_) return out;
    out.margins = margins_of(sect_);
    out.first_table = first_table_;
    return out;
}

SectionMargins DocumentFromReader::first_margins() const { return margins_of(first_sect_); }

std::vector<TableBorders> tables(const xml::Element& root) {
    std::vector<TableBorders> out;
    for (const xml::Element* tbl : root.descendants(w("tbl"))) {
        TableBorders b;
        const xml::Element* pr = tbl->find(w("tblPr"));
        const xml::Element* borders = pr ? pr->find(w("tblBorders")) : nullptr;
        if (borders) {
            for (const char* edge : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
                const xml::Element* e = borders->find(w(edge));
                if (!e) continue;
                Attr v = e->get(w("val"));
                if (v && !v->empty() && *v != "none" && *v != "nil") b.items.emplace_back(edge, *v);
            }
        }
        out.push_back(std::move(b));
    }
    return out;
}

std::vector<CommentRecord> comments(const std::string& path) {
    std::vector<CommentRecord> out;
    auto root = read_part(path, "word/comments.xml");
    if (!root) return out;
    const std::string COMMENT = w("comment"), T = w("t");
    for (const auto& c : root->children()) {
        if (c->tag != COMMENT) continue;
        CommentRecord rec;
        rec.id = c->get_or(w("id"), "");
        rec.author = c->get_or(w("author"), "");
        std::string joined;
        for (const xml::Element* t : c->descendants(T)) joined += t->text;
        rec.text = text::strip(joined);
        out.push_back(std::move(rec));
    }
    return out;
}

std::string style_xml(const std::string& path, const std::string& style_id) {
    auto root = read_part(path, "word/styles.xml");
    return root ? style_xml(*root, style_id) : std::string();
}

std::string style_xml(const xml::Element& styles_root, const std::string& style_id) {
    reg_ns();
    const xml::Element* root = &styles_root;
    const std::string STYLE = w("style"), SID = w("styleId");
    for (const auto& st : root->children()) {
        if (st->tag != STYLE || st->get(SID) != style_id) continue;
        // The element written as a root of its own carries the part's declarations, so the text
        // parses alone and keeps the part's prefixes.
        auto copy = st->deep_copy();
        copy->set_nsdecls(root->nsdecls());
        keep_ignorable(*copy, *root);
        return xml::serialize(*copy);
    }
    return "";
}

}  // namespace vlm::docxutils
