// The numbered entries of a thesis's reference list, from the paragraph records of its main part.
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/numbering.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/reference_list.hpp"
#include "vlm_app/core/ref_reformat/detail.hpp"
#include "vlm_app/core/ref_reformat/ref_reformat.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/zip.hpp"
#include "vlm_app/platform/text.hpp"

namespace vlm::ref_reformat {

// Heading text alone is not enough: a contents entry repeats it, so a record marked in_toc or
// reading like a contents line is turned down.
bool _starts_reference_region(const docxutils::ParagraphRecord& rec) {
    if (!docxutils::is_reference_heading(rec.text)) return false;
    return !rec.in_toc && !docxutils::is_reference_contents_line(rec.text);
}

// The context borrows `styles`, so the map must outlive it; null is passed on as it is.
RegionContext region_context(const docxutils::LoadedPackage& pkg, const docxutils::StyleMap* styles) {
    RegionContext ctx;
    ctx.styles = styles;
    const auto labels = docxutils::ListNumbering::of_package(pkg, styles).labels(*pkg.root);
    for (const xml::Element* p : pkg.root->iter(docxutils::w("p"))) {
        const auto it = labels.find(p);
        // A paragraph without a label still takes a slot, so an index into list_numbers stays the
        // paragraph's place in document order.
        ctx.list_numbers.push_back(it == labels.end() ? std::nullopt : std::optional<long long>(it->second.value));
    }
    return ctx;
}

// Without a context the list is found with no styles and an empty span of numbers. The span views
// the context's own vector.
ReferenceRegion _reference_region(const std::vector<docxutils::ParagraphRecord>& paras, const RegionContext* ctx) {
    const docxutils::ReferenceListRegion list = docxutils::reference_list_region(
        paras, ctx ? ctx->styles : nullptr,
        ctx ? std::span<const std::optional<long long>>(ctx->list_numbers) : std::span<const std::optional<long long>>());
    ReferenceRegion region;
    region.heading = list.heading;
    region.other_numbering = list.other_numbering;
    region.second_list = list.second_list;
    for (const docxutils::ReferenceEntryLines& e : list.entries) {
        ReferenceEntry entry;
        // Leading zeros go, so "[01]" and "[1]" both give "1".
        entry.num = detail::decimal_value(e.number);
        entry.raw = e.body;
        entry.continued = static_cast<int>(e.continued.size());
        entry.auto_numbered = e.auto_numbered;
        if (list.other_numbering) {
            entry.other_numbering = true;
            entry.lead = e.lead;
        }
        // Continuation paragraphs join the body in order, one space before each: "Smith J. Title"
        // and " [J]. 2019 " give "Smith J. Title [J]. 2019".
        for (std::size_t c : e.continued) entry.raw += " " + text::strip(paras[c].text);
        region.entries.push_back(std::move(entry));
        // Pushed together with the entry, so entry_paras[i] is the paragraph where entries[i]
        // starts.
        region.entry_paras.push_back(e.para);
    }
    return region;
}

std::vector<ReferenceEntry> extract_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                         const RegionContext* ctx) {
    return _reference_region(paras, ctx).entries;
}

}  // namespace vlm::ref_reformat
