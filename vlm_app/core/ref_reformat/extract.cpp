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
namespace {

const re::Regex& entry_re() {
    static const re::Regex rx(R"(^\[(\d+)\]\s*(.*))", re::DOTALL);
    return rx;
}

// What paragraph `i` is to the list: a table ends it, and the rest is the one reading the fixer
// shares.
docxutils::ListLine list_line(const std::vector<docxutils::ParagraphRecord>& paras, std::size_t i,
                              const RegionContext* ctx, bool after_entries) {
    const docxutils::ParagraphRecord& rec = paras[i];
    if (rec.in_table) return docxutils::ListLine::End;
    const bool heading = docxutils::heading_level(rec, ctx ? ctx->styles : nullptr).has_value();
    return docxutils::reference_list_line(rec.text, heading, rec.in_toc, after_entries);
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
    // A note or label stood since the last entry: a line after it continues no entry.
    bool detached = false;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const auto& rec = paras[i];
        if (!started) {
            if ((started = heading(rec))) region.heading = i;
            continue;
        }
        const docxutils::ListLine line = list_line(paras, i, ctx, !out.empty());
        if (line == docxutils::ListLine::Note || line == docxutils::ListLine::Label) {
            detached = true;
            continue;
        }
        if (line == docxutils::ListLine::End) {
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
            detached = false;
        } else if (listed) {
            out.push_back({std::to_string(*ctx->list_numbers[i]), t, 0, true});
            region.entry_paras.push_back(i);
            detached = false;
        } else if (!out.empty() && !detached) {
            out.back().raw += " " + t;
            ++out.back().continued;
        }
    }
    if (out.empty()) region.heading.reset();
    return region;
}

}  // namespace

RegionContext region_context(const docxutils::LoadedPackage& pkg, const docxutils::StyleMap* styles) {
    RegionContext ctx;
    ctx.styles = styles;
    const auto labels = docxutils::ListNumbering::of_package(pkg, styles).labels(*pkg.root);
    for (const xml::Element* p : pkg.root->iter(docxutils::w("p"))) {
        const auto it = labels.find(p);
        ctx.list_numbers.push_back(it == labels.end() ? std::nullopt : std::optional<long long>(it->second.value));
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
