// The numbered entries of a thesis's reference list, from the paragraph records of its main part.
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/ref_reformat/detail.hpp"
#include "vlm_app/core/ref_reformat/ref_reformat.hpp"
#include "vlm_app/platform/regex.hpp"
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

}  // namespace

bool _starts_reference_region(const docxutils::ParagraphRecord& rec) {
    if (!docxutils::is_reference_heading(rec.text)) return false;
    return !rec.in_toc && !docxutils::is_reference_contents_line(rec.text);
}

namespace {

// One pass over the records; `heading` is the region-start test.
template <class HeadingTest>
ReferenceRegion scan_region(const std::vector<docxutils::ParagraphRecord>& paras, const HeadingTest& heading) {
    ReferenceRegion region;
    std::vector<ReferenceEntry>& out = region.entries;
    bool started = false;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const auto& rec = paras[i];
        if (!started) {
            if ((started = heading(rec))) region.heading = i;
            continue;
        }
        const std::string flat = text::remove_spaces(rec.text);
        const bool stop = rec.in_table || (rec.style && !rec.style->empty() && heading_style_re().found(*rec.style)) ||
                          (!flat.empty() && text::length(flat) <= TITLE_MAX_CHARS && section_title_re().match(flat));
        if (stop) {
            if (!out.empty()) break;
            // A heading whose region ends before any entry (a section about references, a
            // heading over a table) gives way to the next heading.
            started = heading(rec);
            region.heading = started ? std::optional<std::size_t>(i) : std::nullopt;
            continue;
        }

        const std::string t = text::strip(rec.text);
        if (t.empty()) continue;
        if (auto m = entry_re().match(t)) {
            out.push_back({detail::decimal_value(m->str(1)), text::strip(m->str(2)), 0});
        } else if (!out.empty()) {
            out.back().raw += " " + t;
            ++out.back().continued;
        }
    }
    if (out.empty()) region.heading.reset();
    return region;
}

}  // namespace

ReferenceRegion _reference_region(const std::vector<docxutils::ParagraphRecord>& paras) {
    ReferenceRegion region = scan_region(paras, _starts_reference_region);
    if (!region.entries.empty()) return region;
    // The real heading may carry a contents-title style ("TOC Heading"); contents lines with
    // page numbers are still passed over by their text.
    return scan_region(paras, [](const docxutils::ParagraphRecord& rec) {
        return docxutils::is_reference_heading(rec.text) && !docxutils::is_reference_contents_line(rec.text);
    });
}

std::vector<ReferenceEntry> extract_refs(const std::vector<docxutils::ParagraphRecord>& paras) {
    return _reference_region(paras).entries;
}

}  // namespace vlm::ref_reformat
