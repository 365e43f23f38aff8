/*
 * Pairs tables and picture paragraphs with their captions and notes by walking the body flow, a
 * sequence of paragraph and table entries, and testing the wording of the nearest paragraphs that
 * hold text. _caption_targets collects the recognised paragraphs in a map, and
 * _find_small_text_near_objects takes such a map to leave them out while it gathers small type
 * near the same objects. The overloads that take only the root build the flow first, and for the
 * small-type search the list of sizes too, then hand over to the overloads that do the work.
 */
#include "vlm_app/core/headings_fix/captions.hpp"

#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <climits>
#include <vector>

namespace vlm::headings_fix {

namespace {

// The nearest non-empty paragraph of the flow on one side of a position, with its trimmed text.
struct Neighbour {
    xml::Element* p = nullptr;
    std::string text;
    // Index in the flow, so that a caller can read the entry's marks or go on searching from this
    // paragraph.
    std::size_t pos = 0;
};

// Tables and blank paragraphs both give none, so the two searches below step over them and may
// find a paragraph on the far side of another table.
std::optional<Neighbour> nonempty_p_at(std::span<const FlowEntry> flow, std::size_t i) {
    if (flow[i].kind != FlowKind::p) return std::nullopt;
    std::string t = text::strip(_text_of(*flow[i].el));
    if (t.empty()) return std::nullopt;
    return Neighbour{flow[i].el, std::move(t), i};
}

std::optional<Neighbour> _next_nonempty_p(std::span<const FlowEntry> flow, std::size_t start) {
    for (std::size_t i = start + 1; i < flow.size(); ++i)
        if (auto n = nonempty_p_at(flow, i)) return n;
    return std::nullopt;
}

std::optional<Neighbour> _prev_nonempty_p(std::span<const FlowEntry> flow, std::size_t start) {
    // The test comes before the decrement, so the unsigned index cannot wrap: start 3 visits 2, 1,
    // 0, and start 0 visits nothing.
    for (std::size_t i = start; i-- > 0;)
        if (auto n = nonempty_p_at(flow, i)) return n;
    return std::nullopt;
}

}  // namespace

bool _is_table_caption_text(std::string_view text) {
    std::string t = text::strip(text);
    return !t.empty() && _cap_table_re().found(t);
}

bool _is_figure_caption_text(std::string_view text) {
    std::string t = text::strip(text);
    // A sentence that opens with the figure it speaks of (「图4展示了…的过程，…」) is body text
    // beside the figure, not its caption.
    if (t.empty() || !_cap_figure_re().found(t)) return false;
    // A numbered text passes if caption_words knows its wording, or else if it holds neither a
    // full-width comma nor a full-width full stop.
    return docxutils::caption_words(t, true) != docxutils::CaptionOf::none ||
           (t.find("，") == std::string::npos && t.find("。") == std::string::npos);
}

// Caption wording is tried before the note keywords, so a second caption that also holds a keyword
// stays a caption.
std::optional<CapTarget> _classify_after_caption(std::string_view text, bool is_table) {
    const std::string t = text::strip(text);
    if (t.empty()) return std::nullopt;
    if (is_table) {
        // Only the ASCII space counts inside "续 表": the wording test is literal, unlike the pattern's.
        if (_en_tbl_start_re().match(t) || text::starts_with(t, "续表") || text::starts_with(t, "续 表"))
            return TABLE_CAPTION;
    } else if (_en_fig_start_re().match(t)) {
        return FIGURE_CAPTION;
    }
    // A keyword counts anywhere in the text, not just at its start.
    for (std::string_view kw : _note_keywords)
        if (text::contains(t, kw)) return is_table ? TABLE_NOTE : FIGURE_NOTE;
    return std::nullopt;
}

RunSize stated_run_size(const docxutils::Attr& sz) {
    const std::optional<long long> n = sz ? text::parse_int(*sz) : std::nullopt;
    if (!n) return std::nullopt;
    // Clamped rather than cast, as a plain narrowing would wrap: 4294967298 would turn into a size
    // of 2.
    return static_cast<std::int32_t>(std::clamp<long long>(*n, INT32_MIN, INT32_MAX));
}

CapTargets _caption_targets(const xml::Element& root) { return _caption_targets(_object_flow(root)); }

CapTargets _caption_targets(std::span<const FlowEntry> flow) {
    CapTargets targets;
    // Assigning through the map overwrites. A paragraph between two tables may first be classed as
    // the note of the upper one and then become the caption of the lower one.
    for (std::size_t j = 0; j < flow.size(); ++j) {
        if (flow[j].kind == FlowKind::tbl) {
            if (auto prev = _prev_nonempty_p(flow, j);
                prev && !flow[prev->pos].body_text && _is_table_caption_text(prev->text))
                targets[prev->p] = TABLE_CAPTION;
            // Looked at whether or not a caption was found above the table.
            if (auto next = _next_nonempty_p(flow, j))
                if (auto cls = _classify_after_caption(next->text, true)) targets[next->p] = *cls;
        } else if (flow[j].kind == FlowKind::p && flow[j].object) {
            // A picture paragraph without text is passed over here, so two such paragraphs in a
            // row both reach the one caption below them.
            auto cap = _next_nonempty_p(flow, j);
            if (!cap || !_is_figure_caption_text(cap->text)) continue;
            targets[cap->p] = FIGURE_CAPTION;
            // The search goes on from the caption, not from the picture; without a caption no note
            // is looked for.
            if (auto after = _next_nonempty_p(flow, cap->pos))
                if (auto cls = _classify_after_caption(after->text, false)) targets[after->p] = *cls;
        }
    }
    return targets;
}

ParaSet _find_small_text_near_objects(const xml::Element& root, std::optional<long long> body_sz_half_pt,
                                      const CapTargets& cap_targets, std::optional<std::size_t> first_chap,
                                      std::optional<std::size_t> ref_start, const ParaSet& tbl_ps,
                                      const docxutils::StyleMap* styles_map,
                                      std::span<const std::string> heading_sids) {
    // Tested here too, so that neither the paragraph list nor the flow is built when the answer is
    // already known to be empty.
    if (!body_sz_half_pt || *body_sz_half_pt == 0) return {};
    std::vector<RunSize> text_sz;
    const docxutils::ParagraphRecords records = docxutils::paragraphs(root, styles_map);
    for (const docxutils::ParagraphRecord& rec : records) text_sz.push_back(stated_run_size(docxutils::val(rec.rpr->sz)));
    return _find_small_text_near_objects(root, _object_flow(root), text_sz, body_sz_half_pt, cap_targets, first_chap,
                                         ref_start, tbl_ps, styles_map, heading_sids);
}

ParaSet _find_small_text_near_objects(const xml::Element& root, std::span<const FlowEntry> flow,
                                      std::span<const RunSize> text_sz,
                                      std::optional<long long> body_sz_half_pt, const CapTargets& cap_targets,
                                      std::optional<std::size_t> first_chap, std::optional<std::size_t> ref_start,
                                      const ParaSet& tbl_ps, const docxutils::StyleMap* styles_map,
                                      std::span<const std::string> heading_sids) {
    ParaSet suspected;
    if (!body_sz_half_pt || *body_sz_half_pt == 0) return suspected;
    const long long body_sz = *body_sz_half_pt;

    std::vector<std::size_t> obj_positions;
    for (std::size_t j = 0; j < flow.size(); ++j)
        if (flow[j].object) obj_positions.push_back(j);

    // The tests only pass paragraphs over, and the cheapest ones, nearness to an object first,
    // pass over most: only the few paragraphs left need their place among all paragraphs.
    std::vector<const xml::Element*> near;
    for (std::size_t j = 0; j < flow.size(); ++j) {
        if (flow[j].kind != FlowKind::p) continue;
        // The nearest object at or after j - 2 decides; positions are ascending.
        auto op = std::lower_bound(obj_positions.begin(), obj_positions.end(), j >= 2 ? j - 2 : 0);
        // For j = 10 the search starts at 8 and an object at 8 to 12 counts. For j below 2 it
        // starts at 0, since j - 2 would wrap.
        if (op == obj_positions.end() || *op > j + 2) continue;
        // A picture paragraph is no caption beside an object.
        if (!flow[j].object && !cap_targets.count(flow[j].el)) near.push_back(flow[j].el);
    }
    if (near.empty()) return suspected;
    // Marks a paragraph the walk below has not met; it is dropped later, as it has no position to
    // compare.
    constexpr std::size_t unplaced = static_cast<std::size_t>(-1);
    std::unordered_map<const xml::Element*, std::size_t> para_idx;
    for (const xml::Element* el : near) para_idx.emplace(el, unplaced);
    {
        static const xml::Name P(docxutils::w("p"));
        std::size_t i = 0;
        // Every w:p raises the count, wanted or not and inside tables too. The number is compared
        // with first_chap and ref_start and also indexes text_sz, so leaving some paragraphs out
        // would shift all three.
        auto count = [&](const xml::Element& e) {
            if (e.tag != P) return;
            if (auto it = para_idx.find(&e); it != para_idx.end()) it->second = i;
            ++i;
        };
        count(root);
        root.for_each_descendant([&](const xml::Element& e) {
            count(e);
            return xml::Visit::go_on;
        });
    }

    for (const xml::Element* el : near) {
        const std::size_t idx = para_idx.at(el);
        if (idx == unplaced) continue;
        if (first_chap && idx <= *first_chap) continue;
        if (ref_start && idx >= *ref_start) continue;
        if (tbl_ps.count(el)) continue;
        if (_is_toc_style(_cur_style_id(*el), styles_map, heading_sids) || _para_has_toc_field(*el)) continue;
        const std::string txt = text::strip(_text_of(*el));
        if (docxutils::is_structural_title(txt)) continue;
        // A position past the end of the list counts as no stated size, and such a paragraph is
        // passed over. With a body size of 24 half-points, 22 is kept because it is below 23,
        // while 23 is not.
        const RunSize psz = idx < text_sz.size() ? text_sz[idx] : std::nullopt;
        // Wide arithmetic: sizes come from the document and the profile unchecked.
        if (!psz || static_cast<__int128>(*psz) >= static_cast<__int128>(body_sz) - 1) continue;
        if (text::longer_than(txt, 80)) continue;
        suspected.insert(el);
    }
    return suspected;
}

}  // namespace vlm::headings_fix
