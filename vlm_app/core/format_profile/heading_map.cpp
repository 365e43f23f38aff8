// The heading style that a template's real headings of each level use most.
#include "vlm_app/core/format_profile/level_specs.hpp"
#include "vlm_app/platform/text.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

namespace vlm::format_profile {
namespace {

using docxutils::Attr;

// Style ids in the order first counted, with their counts.
class IdCounter {
public:
    void add(const std::string& id) {
        auto [it, fresh] = index_.try_emplace(id, order_.size());
        if (fresh)
            order_.emplace_back(id, 1);
        else
            ++order_[it->second].second;
    }
    bool empty() const { return order_.empty(); }
    // Highest count; among equal counts the id counted first.
    const std::string& top() const {
        std::size_t best = 0;
        for (std::size_t i = 1; i < order_.size(); ++i)
            if (order_[i].second > order_[best].second) best = i;
        return order_[best].first;
    }

private:
    std::vector<std::pair<std::string, long long>> order_;
    std::unordered_map<std::string, std::size_t> index_;
};

bool non_empty(const Attr& a) { return a && !a->empty(); }

// Contents entries are formatted like headings but must never decide a level's style.
bool is_contents_style(const std::string& sid, const docxutils::StyleRecord* rec) {
    const std::string name = rec && rec->name ? *rec->name : std::string();
    if (text::contains(text::lower(name), "toc") || text::contains(name, "目录")) return true;
    const std::string lid = text::lower(sid);
    return text::starts_with(lid, "toc") || text::starts_with(lid, "contents");
}

}  // namespace

Json _heading_style_map(const std::string& path, const docxutils::StyleMap& styles,
                        const docxutils::LoadedPackage& loaded) {
    Json out = Json::object();
    if (!loaded.root) return out;
    IdCounter counters[3];
    const std::string PPR = docxutils::w("pPr"), PSTYLE = docxutils::w("pStyle"), VAL = docxutils::w("val");
    for (const xml::Element* p : loaded.root->descendants(docxutils::w("p"))) {
        const std::string t = docxutils::_para_text(*p);
        if (docxutils::is_toc_residue(t)) continue;
        // The level comes from the numbering of the text, never from the style.
        const auto level = docxutils::detect_heading(t).level;
        if (!level || *level < 1 || *level > 3) continue;
        const xml::Element* ppr = p->find(PPR);
        const xml::Element* pstyle = ppr ? ppr->find(PSTYLE) : nullptr;
        const Attr sid = pstyle ? pstyle->get(VAL) : Attr{};
        if (!non_empty(sid)) continue;
        if (is_contents_style(*sid, styles.get(*sid))) continue;
        counters[*level - 1].add(*sid);
    }

    for (int level = 1; level <= 3; ++level) {
        const IdCounter& c = counters[level - 1];
        if (c.empty()) continue;
        const std::string sid = c.top();
        const docxutils::StyleRecord* rec = styles.get(sid);
        // A level whose headings mostly use a body style keeps the fixer's built-in style; a
        // character style (「标题 1 Char」) formats no paragraph.
        if (!docxutils::_is_heading_style_id(sid, rec)) continue;
        if (rec && rec->type && *rec->type != "paragraph") continue;
        Json e = Json::object();
        e["level"] = level;
        e["styleId"] = sid;
        e["name"] = rec && non_empty(rec->name) ? *rec->name : sid;
        std::string font, size;
        if (rec) {
            if (const Attr v = rec->rPr.get("eastAsia"); non_empty(v))
                font = *v;
            else if (const Attr a = rec->rPr.get("ascii"); non_empty(a))
                font = *a;
            size = rec->rPr.get("sz").value_or("");
        }
        e["font"] = font;
        e["size"] = size;
        e["xml"] = docxutils::style_xml(path, sid);
        out[std::to_string(level)] = std::move(e);
    }
    return out;
}

}  // namespace vlm::format_profile
