// The numbered entries of a thesis's reference list, from the paragraph records of its main part.
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/ref_reformat/detail.hpp"
#include "vlm_app/core/ref_reformat/ref_reformat.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/zip.hpp"
#include "vlm_app/platform/text.hpp"

namespace vlm::ref_reformat {
namespace {

constexpr std::size_t TITLE_MAX_CHARS = 24;

const re::Regex& entry_re() {
    static const re::Regex rx(R"(^\[(\d+)\]\s*(.*))", re::DOTALL);
    return rx;
}

const re::Regex& heading_style_re() {
    static const re::Regex rx(R"(标题\s*\d)");
    return rx;
}

const re::Regex& section_title_re() {
    static const re::Regex rx(
        R"(^(?:第?[0-9一二三四五六七八九十百]+[\.、\s]*)?(?:结论|致谢|附录|目录|摘要|abstract|conclusion|acknowledg|appendix|reference|bibliograph))",
        re::IGNORECASE);
    return rx;
}

// The parts that follow a reference list in a thesis, beside those of the section-title pattern.
const re::Regex& structural_title_re() {
    static const re::Regex rx(R"(^(?:攻读.{0,12}期间|作者简介|个人简历))");
    return rx;
}

// A heading style, or a style based on one ("非编号章节标题" on "heading 1"), under any id.
bool heading_style(const docxutils::Attr& style, const RegionContext* ctx) {
    if (!style || style->empty()) return false;
    if (heading_style_re().found(*style)) return true;
    const docxutils::StyleMap* styles = ctx ? ctx->styles : nullptr;
    docxutils::Attr id = style;
    for (int depth = 0; id && depth < 16; ++depth) {  // a cycle of basedOn ends here
        if (docxutils::heading_style_level(id, styles) || (ctx && ctx->outline_styles.count(*id))) return true;
        const docxutils::StyleRecord* rec = styles ? styles->get(id) : nullptr;
        if (!rec) break;
        id = rec->basedOn;
    }
    return false;
}

// Whether paragraph `i` ends the list: a table, a heading style or an outline level of its own, a
// title of the parts after the list, a contents line.
bool ends_list(const std::vector<docxutils::ParagraphRecord>& paras, std::size_t i, const RegionContext* ctx) {
    const docxutils::ParagraphRecord& rec = paras[i];
    if (rec.in_table || heading_style(rec.style, ctx)) return true;
    if (ctx && i < ctx->outlined.size() && ctx->outlined[i]) return true;
    const std::string flat = text::remove_spaces(rec.text);
    if (flat.empty()) return false;
    if (text::length(flat) <= TITLE_MAX_CHARS && (section_title_re().match(flat) || structural_title_re().match(flat)))
        return true;
    return rec.in_toc || docxutils::_typed_contents_entry(text::strip(rec.text));
}

}  // namespace

bool _starts_reference_region(const docxutils::ParagraphRecord& rec) {
    if (!docxutils::is_reference_heading(rec.text)) return false;
    return !rec.in_toc && !docxutils::is_reference_contents_line(rec.text);
}

namespace {

// One pass over the records; `heading` is the region-start test.
template <class HeadingTest>
ReferenceRegion scan_region(const std::vector<docxutils::ParagraphRecord>& paras, const HeadingTest& heading,
                            const RegionContext* ctx) {
    ReferenceRegion region;
    std::vector<ReferenceEntry>& out = region.entries;
    bool started = false;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const auto& rec = paras[i];
        if (!started) {
            if ((started = heading(rec))) region.heading = i;
            continue;
        }
        if (ends_list(paras, i, ctx)) {
            if (!out.empty()) break;
            // A heading whose region ends before any entry (a section about references, a
            // heading over a table) gives way to the next heading.
            started = heading(rec);
            region.heading = started ? std::optional<std::size_t>(i) : std::nullopt;
            continue;
        }

        const std::string t = text::strip(rec.text);
        if (t.empty()) continue;
        const bool listed = ctx && i < ctx->list_numbers.size() && ctx->list_numbers[i].has_value();
        if (auto m = entry_re().match(t)) {
            out.push_back({detail::decimal_value(m->str(1)), text::strip(m->str(2)), 0});
            region.entry_paras.push_back(i);
        } else if (listed) {
            out.push_back({std::to_string(*ctx->list_numbers[i]), t, 0, true});
            region.entry_paras.push_back(i);
        } else if (!out.empty()) {
            out.back().raw += " " + t;
            ++out.back().continued;
        }
    }
    if (out.empty()) region.heading.reset();
    return region;
}

// Whether a pPr sets an outline level 1 to 9 ("0" to "8"; "9" is body text).
bool sets_outline_level(const xml::Element* ppr) {
    const xml::Element* lvl = ppr ? ppr->find(docxutils::w("outlineLvl")) : nullptr;
    const auto v = lvl ? text::parse_int(lvl->get_or(docxutils::w("val"), "")) : std::nullopt;
    return v && *v >= 0 && *v <= 8;
}

// Ids of the paragraph styles that give an outline level 1 to 9; none from a styles part that is
// missing or unreadable, which the heading names still cover.
std::set<std::string> outline_styles(const zip::Archive& z) {
    std::set<std::string> out;
    const auto xml_text = z.read("word/styles.xml");
    if (!xml_text) return out;
    std::unique_ptr<xml::Element> root;
    try {
        root = xml::parse(*xml_text);
    } catch (const std::exception&) {
        return out;
    }
    using docxutils::w;
    for (const xml::Element* st : root->iter(w("style"))) {
        const auto id = st->get(w("styleId"));
        if (id && sets_outline_level(st->find(w("pPr")))) out.insert(*id);
    }
    return out;
}

}  // namespace

RegionContext region_context(const zip::Archive& z, const xml::Element& root, const docxutils::StyleMap* styles) {
    RegionContext ctx;
    ctx.styles = styles;
    const auto labels = docxutils::ListNumbering::of_package(z).labels(root);
    ctx.outline_styles = outline_styles(z);
    for (const xml::Element* p : root.iter(docxutils::w("p"))) {
        const auto it = labels.find(p);
        ctx.list_numbers.push_back(it == labels.end() ? std::nullopt : std::optional<long long>(it->second.value));
        ctx.outlined.push_back(sets_outline_level(p->find(docxutils::w("pPr"))));
    }
    return ctx;
}

ReferenceRegion _reference_region(const std::vector<docxutils::ParagraphRecord>& paras, const RegionContext* ctx) {
    ReferenceRegion region = scan_region(paras, _starts_reference_region, ctx);
    if (!region.entries.empty()) return region;
    // The real heading may carry a contents-title style ("TOC Heading"); contents lines with
    // page numbers are still passed over by their text.
    return scan_region(paras, [](const docxutils::ParagraphRecord& rec) {
        return docxutils::is_reference_heading(rec.text) && !docxutils::is_reference_contents_line(rec.text);
    }, ctx);
}

std::vector<ReferenceEntry> extract_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                         const RegionContext* ctx) {
    return _reference_region(paras, ctx).entries;
}

}  // namespace vlm::ref_reformat
