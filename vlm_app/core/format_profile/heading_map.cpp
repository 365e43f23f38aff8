// The heading style of each level of a template: the style its numbered headings use most, else
// the style named for the level, a used one before an unused one.
#include "vlm_app/core/format_profile/level_specs.hpp"
#include "vlm_app/core/docxutils/wml.hpp"
#include "vlm_app/core/format_profile/template_probes.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <optional>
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
    long long count(const std::string& id) const {
        auto it = index_.find(id);
        return it == index_.end() ? 0 : order_[it->second].second;
    }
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

using docxutils::non_empty;

// The styles a heading style's definition names, by id, each as {name, xml}: its w:basedOn chain
// to the root, then its w:next and w:link. Ids are the template's own; a thesis knows the styles
// by name only, and a base it lacks is known to the fixer by the definition kept here. Ids the
// part does not define are left out.
Json named_styles(const xml::Element& styles_part, const docxutils::StyleMap& styles, const std::string& sid) {
    Json out = Json::object();
    auto add = [&](const std::string& id) -> const docxutils::StyleRecord* {
        const docxutils::StyleRecord* rec = styles.get(id);
        if (!rec || id.empty() || out.contains(id)) return nullptr;
        out[id] = {{"name", rec->name.value_or(id)}, {"xml", docxutils::style_xml(styles_part, id)}};
        return rec;
    };
    const docxutils::StyleRecord* own = styles.get(sid);
    if (!own) return out;
    // The chain ends at its root or where it comes back to a style already named.
    for (const docxutils::StyleRecord* rec = own; rec && rec->basedOn && *rec->basedOn != sid;)
        rec = add(*rec->basedOn);
    for (const char* ref : {"next", "link"})
        if (own->element)
            if (auto v = docxutils::wml::wattr(docxutils::wml::child(*own->element, ref), "val"); v && *v != sid)
                add(*v);
    return out;
}

Json entry_for(const docxutils::LoadedPackage& pkg, const docxutils::StyleMap& styles,
               const docxutils::ThemeFonts& theme, int level,
               const std::string& sid) {
    const docxutils::StyleRecord* rec = styles.get(sid);
    Json e = Json::object();
    e["level"] = level;
    e["styleId"] = sid;
    e["name"] = rec && non_empty(rec->name) ? *rec->name : sid;
    std::string font, size;
    if (rec) {
        // The style's own fonts, its theme fonts as the theme gives them.
        const docxutils::RunProps fonts = docxutils::resolve_theme_fonts(rec->rPr, theme);
        if (const Attr v = fonts.get("eastAsia"); non_empty(v))
            font = *v;
        else if (const Attr a = fonts.get("ascii"); non_empty(a))
            font = *a;
        size = rec->rPr.get("sz").value_or("");
    }
    e["font"] = font;
    e["size"] = size;
    const xml::Element* styles_part = pkg.part("word/styles.xml");
    e["xml"] = styles_part ? docxutils::style_xml(*styles_part, sid) : std::string();
    if (styles_part)
        if (Json refs = named_styles(*styles_part, styles, sid); !refs.empty()) e["refs"] = std::move(refs);
    return e;
}

// A style that is no heading style by its own name but is based on one of `level`: a school's own
// heading style.
bool derived_from_heading(const docxutils::StyleMap& styles, const std::string& sid, int level) {
    if (docxutils::named_heading_level(Attr(sid), &styles)) return false;
    bool found = false;
    docxutils::for_each_in_chain(styles, Attr(sid), [&](const docxutils::StyleRecord& rec) {
        found = non_empty(rec.basedOn) && docxutils::named_heading_level(rec.basedOn, &styles) == level;
        return !found;
    });
    return found;
}

}  // namespace

bool _is_marked_heading_style(const docxutils::StyleRecord* rec) {
    static const re::Regex marked(R"(附录|无编号|非编号|不编号|正文前|正文后|正文尾|前置|appendix|unnumbered|front\s*matter)",
                                  re::IGNORECASE);
    return rec && rec->name && marked.found(*rec->name);
}

Json _heading_style_map(const docxutils::StyleMap& styles, const docxutils::LoadedPackage& loaded) {
    Json out = Json::object();
    if (!loaded.root) return out;
    IdCounter numbered[3], marked[3];
    IdCounter used;  // paragraphs per style, whatever their text
    const std::string PPR = docxutils::w("pPr"), PSTYLE = docxutils::w("pStyle"), VAL = docxutils::w("val");
    for (const xml::Element* p : loaded.root->descendants(docxutils::w("p"))) {
        const xml::Element* ppr = p->find(PPR);
        const xml::Element* pstyle = ppr ? ppr->find(PSTYLE) : nullptr;
        const Attr sid = pstyle ? pstyle->get(VAL) : Attr{};
        if (!non_empty(sid)) continue;
        const std::string t = _para_text(*p);
        // Contents lines are formatted like headings but must never decide a level's style.
        if (t.empty() || docxutils::is_toc_residue(t) || docxutils::_para_in_toc(*p, t, sid, &styles)) continue;
        used.add(*sid);
        // The level comes from the numbering of the text; a numbered sentence is no heading.
        const auto level = docxutils::detect_heading(t).level;
        if (!level || *level < 1 || *level > 3 || docxutils::is_numbered_sentence(t)) continue;
        (_is_marked_heading_style(styles.get(*sid)) ? marked : numbered)[*level - 1].add(*sid);
    }
    // The styles of a level ("heading 2" under any id, 「标题 2」, a style based on one), the one
    // most used first; an appendix or unnumbered style based on a heading style is none. A style
    // with the level's outline level alone (Title, Subtitle, a school's 「1-章」) ranks below a
    // heading style unless it is used and the heading style is not: captions carry one too.
    // Between unused styles the one the school derived from a heading style is its own.
    struct Ranked {
        std::optional<std::string> sid;
        int rank = -1;
        long long uses = 0;
    };
    Ranked ranked[3];
    for (const auto& [sid, rec] : styles) {
        if (!non_empty(sid) || !_is_paragraph_style(&rec) || docxutils::is_toc_style_id(sid, &styles) ||
            _is_marked_heading_style(&rec))
            continue;
        const docxutils::HeadingLevel level = docxutils::read_heading_level(sid, docxutils::kNoOutline, &styles);
        if (!level.level || *level.level > 3) continue;
        const long long uses = used.count(*sid);
        const bool derived = derived_from_heading(styles, *sid, *level.level);
        const bool heading = !level.by_outline || derived;
        const int rank = uses > 0 ? (heading ? 4 : 3) : derived ? 2 : heading ? 1 : 0;
        Ranked& n = ranked[*level.level - 1];
        if (!n.sid || rank > n.rank || (rank == n.rank && uses > n.uses)) n = {*sid, rank, uses};
    }

    const docxutils::ThemeFonts theme = docxutils::theme_fonts(loaded);
    // A style that passes for a heading style, by its name or by the level it gives, and formats
    // paragraphs (a character style such as 「标题 1 Char」 does not).
    auto usable = [&](const std::string& sid) {
        const docxutils::StyleRecord* rec = styles.get(sid);
        return (_is_heading_style_id(sid, rec) || docxutils::heading_style_level(sid, &styles)) &&
               _is_paragraph_style(rec);
    };
    for (int level = 1; level <= 3; ++level) {
        std::optional<std::string> sid;
        if (!numbered[level - 1].empty() && usable(numbered[level - 1].top())) sid = numbered[level - 1].top();
        // Headings that Word numbers carry no number in their text: the style named for the level.
        if (!sid) sid = ranked[level - 1].sid;
        // Appendix and unnumbered titles are a level only where nothing else is.
        if (!sid && numbered[level - 1].empty() && !marked[level - 1].empty() && usable(marked[level - 1].top()))
            sid = marked[level - 1].top();
        if (sid) out[std::to_string(level)] = entry_for(loaded, styles, theme, level, *sid);
    }
    return out;
}

}  // namespace vlm::format_profile
