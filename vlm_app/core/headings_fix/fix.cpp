// The fix run. Every stage works on one tree in a fixed order; values a stage hands on are
// computed once and never recomputed after a later stage changes the document.
#include "vlm_app/core/headings_fix/fix.hpp"

#include "vlm_app/core/docxutils/body_text.hpp"
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/kinds.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/reference_list.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/headings_fix/cleanup.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/formatting.hpp"
#include "vlm_app/core/headings_fix/heading_styles.hpp"
#include "vlm_app/core/headings_fix/images.hpp"
#include "vlm_app/core/headings_fix/margins.hpp"
#include "vlm_app/core/headings_fix/needs_fix.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/review_comments.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/core/headings_fix/soft_stage.hpp"
#include "vlm_app/core/headings_fix/structural.hpp"
#include "vlm_app/core/headings_fix/summaries.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/zip.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vlm::headings_fix {
namespace {

using docxutils::w;

using detail::non_empty;

// After a restyle the paragraph shows the list number it showed before: its own w:numPr naming
// that list, or numId 0 where the new style would number a paragraph that showed none.
void keep_list_number(xml::Element& p, const std::optional<docxutils::NumRef>& shown,
                      const std::optional<docxutils::NumRef>& by_new_style) {
    xml::Element* ppr = detail::child(p, "pPr");
    if (!_modify || !ppr || detail::child(*ppr, "numPr") || shown == by_new_style) return;
    auto num = detail::make("numPr");
    if (shown) {
        num->append(detail::make("ilvl"))->set(w("val"), std::to_string(shown->ilvl));
        num->append(detail::make("numId"))->set(w("val"), shown->num_id);
    } else {
        num->append(detail::make("numId"))->set(w("val"), "0");
    }
    detail::insert_ordered(*ppr, std::move(num), detail::PPR_ORDER);
}

// The size a paragraph's text shows: the size its own first text run states (`own`), else its
// style's through the basedOn chain and the document defaults; none where nothing states one.
std::optional<long long> shown_size(std::optional<long long> own, const xml::Element& p,
                                    const docxutils::StyleMap* styles, const docxutils::DocDefaults& defaults) {
    if (own) return own;
    docxutils::Attr sid = _cur_style_id(p);
    if (styles && (!sid || !styles->contains(sid))) sid = docxutils::default_paragraph_style(*styles);
    const docxutils::RunProps rpr =
        styles ? docxutils::resolved_style_rpr(*styles, sid, defaults) : defaults.rPr;
    const docxutils::Attr v = docxutils::val(rpr.sz);
    return v ? text::parse_int(*v) : std::nullopt;
}

// The body text size of the thesis itself: the size that most characters of its body paragraphs show.
std::optional<long long> thesis_body_sz(const BodyRegion& r, const docxutils::StyleMap* styles_map,
                                        const docxutils::DocDefaults& defaults) {
    std::map<long long, std::size_t> chars;
    for (std::size_t i = 0; i < r.paras_list.size(); ++i) {
        const xml::Element& p = *r.paras_list[i];
        if (!r.in_body(i) || r.tbl_ps.count(&p) || r.cap_targets.count(&p) || r.facts[i].toc ||
            r.facts[i].heading_style)
            continue;
        // The text listed for the paragraph is its own where nothing is set in it.
        const bool whole = !r.facts[i].image && !detail::holds_object(p);
        const std::size_t n = whole ? text::length(r.texts[i]) : text::length(detail::own_text(p));
        if (!n) continue;
        if (auto sz = shown_size(r.text_sz[i], p, styles_map, defaults)) chars[*sz] += n;
    }
    std::optional<long long> best;
    std::size_t most = 0;
    for (const auto& [sz, n] : chars)
        if (n > most) {
            best = sz;
            most = n;
        }
    return best;
}

// Runs a pass that appends to `changes`; a pass that fails part way hands on none of its records.
template <class Pass>
void all_or_none(std::vector<ChangeRecord>& changes, Pass&& pass) {
    const std::size_t before = changes.size();
    try {
        pass();
    } catch (...) {
        changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(before), changes.end());
        throw;
    }
}

// Text that reads as a sentence of the body: what reads as body despite a heading style, except a
// short title that merely opens like a list item and ends in no sentence mark, and a title that
// opens with no such number, however long, unless its marks make it a sentence: the check reads a
// long title in a heading style (「其他，而且……看得过去」) as the heading it is.
bool reads_as_sentence(std::string_view t) {
    if (!docxutils::_looks_like_body_despite_heading_style(t)) return false;
    static const re::Regex list_item(R"(^\d+\.[^\d\s])");
    if (!list_item.match(t)) {
        for (const char* end : {"。", "！", "？", "；", ".", "!", "?", ";"})
            if (text::ends_with(t, end)) return true;
        return text::contains(t, "。");
    }
    for (const char* end : {"。", "！", "？", "；", "：", ".", "!", "?", ";", ":", "，", ","})
        if (text::ends_with(t, end)) return true;
    return text::contains(t, "。") || text::contains(t, "，") || text::longer_than(t, 30);
}

docxutils::AttrKey shown_value(const std::string& v) { return docxutils::present(docxutils::Attr(v)); }

std::optional<long long> run_size(const docxutils::RunProps& r) {
    const docxutils::Attr v = docxutils::val(r.sz);
    return v && !v->empty() ? docxutils::read_measure(*v, docxutils::MeasureUnit::half_points) : std::nullopt;
}

// A heading's look under the rule in force for its level: what the rule states, and what it had
// for the rest, its size no larger than `cap`. A heading that keeps its style is held to a stated
// value only where it shows one of its own, as the lenient heading test reads it.
HeadingLook ruled_look(HeadingLook look, const WrittenFormat& rule, const RunFormats::Heading& want,
                       std::optional<long long> cap, bool moves) {
    auto shows = [&](const docxutils::AttrKey& k) { return moves || docxutils::val(k).has_value(); };
    for (docxutils::RunProps& run : look.runs) {
        if (rule.east_asia && shows(run.eastAsia)) run.eastAsia = shown_value(*rule.east_asia);
        if (want.latin && shows(run.ascii)) run.ascii = run.hAnsi = shown_value(rule.latin);
        if (rule.half_points && shows(run.sz))
            run.sz = shown_value(std::to_string(*rule.half_points));
        else if (const std::optional<long long> n = run_size(run); n && cap && *n > *cap)
            run.sz = shown_value(std::to_string(*cap));
        if (want.bold) run.bold = *want.bold;
    }
    docxutils::ParaProps& pp = look.para;
    if (rule.align && shows(pp.jc)) pp.jc = shown_value(*rule.align);
    using Indent = WrittenFormat::Indent;
    if (rule.indent != Indent::unstated) {
        pp.hangingChars.reset();
        pp.hanging.reset();
        pp.firstLineChars.reset();
        pp.firstLine.reset();
    }
    if (rule.indent == Indent::none) {
        pp.leftChars.reset();
        pp.left.reset();
    } else if (rule.indent == Indent::first_line) {
        pp.firstLineChars = shown_value(std::to_string(rule.first_line_chars));
        pp.firstLine = shown_value(std::to_string(rule.first_line_twips));
    } else if (rule.indent == Indent::hanging) {
        pp.leftChars.reset();
        pp.left.reset();
        if (rule.hanging_chars) pp.hangingChars = pp.leftChars = shown_value(std::to_string(*rule.hanging_chars));
        if (rule.hanging_twips) pp.hanging = pp.left = shown_value(std::to_string(*rule.hanging_twips));
    }
    if (rule.before_twips) pp.before = shown_value(std::to_string(*rule.before_twips));
    if (rule.after_twips) pp.after = shown_value(std::to_string(*rule.after_twips));
    if (rule.line.rule && rule.line.value) {
        pp.line = shown_value(std::to_string(*rule.line.value));
        pp.lineRule = shown_value(*rule.line.rule);
    }
    return look;
}

std::string fmt_pt(const char* pattern, long long a) {
    char buf[512];
    std::snprintf(buf, sizeof buf, pattern, a);
    return buf;
}

}  // namespace

std::pair<std::vector<ChangeRecord>, std::vector<ChangeRecord>> _split_changes(std::vector<ChangeRecord> changes) {
    // The sure records close up in place, so that a long change list is never held twice.
    std::pair<std::vector<ChangeRecord>, std::vector<ChangeRecord>> out;
    const auto sure = static_cast<std::size_t>(
        std::count_if(changes.begin(), changes.end(), [](const ChangeRecord& c) { return c.conf >= 0.8; }));
    out.second.reserve(changes.size() - sure);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (changes[i].conf < 0.8) {
            out.second.push_back(std::move(changes[i]));
            continue;
        }
        if (kept != i) changes[kept] = std::move(changes[i]);
        ++kept;
    }
    changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(kept), changes.end());
    out.first = std::move(changes);
    return out;
}

// ---- Body region ----

std::string_view ParaTexts::keep(std::string_view text) {
    // Most paragraphs hold a few hundred bytes; a longer text gets a block of its own size.
    constexpr std::size_t BLOCK = 64 * 1024;
    if (text.empty()) return {};
    if (text.size() > left_) {
        const std::size_t n = std::max(BLOCK, text.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(n));
        next_ = blocks_.back().get();
        left_ = n;
    }
    std::copy(text.begin(), text.end(), next_);
    const std::string_view kept(next_, text.size());
    next_ += text.size();
    left_ -= text.size();
    return kept;
}

void ParaTexts::push_back(std::string_view text, const xml::Text& source) {
    if (text.empty()) return push_back(text);
    auto pin = std::find_if(trees_.begin(), trees_.end(), [&](const xml::TreePin& t) { return t.holds(source); });
    if (pin == trees_.end()) {
        xml::TreePin held(source);
        if (!held || trees_.size() == 255) return push_back(text);
        trees_.push_back(std::move(held));
        pin = trees_.end() - 1;
    }
    views_.push_back(text);
    tree_of_.push_back(static_cast<std::uint8_t>(pin - trees_.begin() + 1));
}

RecordText ParaTexts::record_text(std::size_t i, std::size_t n) const {
    const std::string_view cut = text::left_view(views_[i], n);
    return tree_of_[i] ? RecordText(cut, trees_[tree_of_[i] - 1]) : RecordText(cut);
}

bool BodyRegion::in_body(std::size_t idx) const {
    return first_chap && idx > *first_chap && (!ref_start || idx < *ref_start);
}
bool BodyRegion::in_heading_range(std::size_t idx) const {
    return first_chap && idx >= *first_chap && (!ref_start || idx < *ref_start);
}

namespace {

// The one reading of the document: the paragraphs in document order, those of tables, nested
// tables and text boxes included, each with its element; what each is, as the check and the
// profile read it; and where the body begins and ends. The records go once these are read.
void read_paragraphs(BodyRegion& r, xml::Element& root, std::span<const std::string> sids,
                     const docxutils::StyleMap* styles_map, const ListLabels* labels) {
    const docxutils::ParagraphRecords records = docxutils::paragraphs(root, styles_map);
    const docxutils::DocumentKinds kinds(records, styles_map,
                                         labels ? docxutils::caption_labels(root, *labels)
                                                : std::vector<docxutils::CaptionOf>{});
    r.paras_list.reserve(records.size());
    r.text_sz.reserve(records.size());
    for (const docxutils::ParagraphRecord& rec : records) {
        // The records were read from this tree, which the fixer may change.
        xml::Element* p = const_cast<xml::Element*>(rec.element);
        r.paras_list.push_back(p);
        if (rec.in_table) r.tbl_ps.insert(p);
        r.text_sz.push_back(stated_run_size(docxutils::val(rec.rpr->sz)));
    }

    ParaTexts& texts = r.texts;
    texts.reserve(r.paras_list.size());
    r.facts.resize(r.paras_list.size());
    std::string own;
    for (std::size_t i = 0; i < r.paras_list.size(); ++i) {
        const xml::Element& p = *r.paras_list[i];
        ParaFacts& f = r.facts[i];
        own.clear();
        bool image = false;
        if (const xml::Text* sole = _sole_text_of(p, own, &image))
            texts.push_back(text::strip_view(*sole), *sole);
        else
            texts.push_back(text::strip_view(own));
        f.image = image;
        const std::string_view t = texts[i], rt = text::strip_view(records[i].text);
        f.kind = kinds.kind(records, i, rt);
        if (f.kind == docxutils::ParaKind::caption) f.caption = kinds.caption_of(records, i, rt);
        f.title_style = kinds.title_style(records[i].style);
        // Prose that anchors a text box is body text all the same: its lines stand among the
        // chapter's and take their format.
        f.no_body = docxutils::is_no_body_text(records, i, rt, kinds, f.kind) &&
                    !(records[i].holds_textbox && f.kind == docxutils::ParaKind::body && !records[i].in_textbox);
        // Contents as the check reads them; a style the template gives its headings is none,
        // whatever its name.
        const std::optional<std::string> sid = _cur_style_id(p);
        const bool heading_sid = sid && std::find(sids.begin(), sids.end(), *sid) != sids.end();
        f.toc = heading_sid ? docxutils::is_toc_residue(t) || _para_has_toc_field(p)
                            : f.kind == docxutils::ParaKind::contents;
        if (f.toc) continue;
        f.structural = docxutils::is_structural_title(t);
        f.heading_style = _is_heading_para(p, styles_map, sids);
        if (t.empty()) continue;
        f.guess = docxutils::detect_heading(t);
        f.level = docxutils::read_heading(records[i], rt, styles_map,
                                          f.kind == docxutils::ParaKind::caption ||
                                              f.kind == docxutils::ParaKind::subfigure_label)
                      .level;
        // Only a paragraph that reads or is styled as a heading is asked whether it reads as body text.
        if (f.guess.level || f.heading_style) f.bodyish = docxutils::_looks_like_body_despite_heading_style(t);
    }
    // Where the body begins and ends, as the check finds it.
    r.ref_start = docxutils::reference_heading(records, styles_map);
    r.first_chap = docxutils::first_chapter(records, styles_map, r.ref_start);
    std::vector<std::optional<long long>> list_numbers;
    if (labels) {
        list_numbers.reserve(records.size());
        for (const docxutils::ParagraphRecord& rec : records) {
            const auto it = labels->find(rec.element);
            list_numbers.push_back(it == labels->end() ? std::nullopt : std::optional<long long>(it->second.value));
        }
    }
    r.ref_list = docxutils::reference_list_region(records, styles_map, list_numbers);
}

}  // namespace

BodyRegion _body_region(xml::Element& root, const FixSetup& setup, const docxutils::StyleMap* styles_map,
                        const docxutils::DocDefaults& defaults, std::vector<ChangeRecord>& changes,
                        std::ostream& err, const ListLabels* labels) {
    BodyRegion r;
    r.styles = styles_map;
    r.defaults = defaults;
    const auto& sids = setup.heading_sids;
    read_paragraphs(r, root, sids, styles_map, labels);
    auto toc = [&](std::size_t i) { return r.facts[i].toc; };
    const ParaTexts& texts = r.texts;

    // Contents lines are left out, as the check does: a contents page listing every chapter must
    // not pull the real first chapter title into its cluster.
    static const re::Regex chap_cand(R"(^第[一二三四五六七八九十百千\d]+[章篇编节])");
    std::vector<std::size_t> chap_idx;
    for (std::size_t i = 0; i < r.paras_list.size(); ++i)
        if (!toc(i) && texts[i].starts_with("第") && chap_cand.match(texts[i])) chap_idx.push_back(i);
    for (std::size_t k = 0; k < chap_idx.size(); ++k) {
        bool near = (k > 0 && chap_idx[k] - chap_idx[k - 1] <= 3) ||
                    (k + 1 < chap_idx.size() && chap_idx[k + 1] - chap_idx[k] <= 3);
        if (near) r.demote_chapter.insert(chap_idx[k]);
    }

    // The body's tables and picture paragraphs, as the caption and small-text searches see them.
    std::vector<FlowEntry> flow = _body_flow(root);
    for (std::size_t k = 0; FlowEntry& e : flow) {
        if (e.kind == FlowKind::tbl) e.object = true;
        if (e.kind != FlowKind::p) continue;
        // A body paragraph comes in the paragraph list in the same order.
        while (k < r.paras_list.size() && r.paras_list[k] != e.el) ++k;
        e.object = k < r.paras_list.size() ? r.facts[k].image : _has_image(e.el);
        e.body_text = k < r.paras_list.size() && r.facts[k].kind == docxutils::ParaKind::body;
    }
    r.cap_targets = _caption_targets(flow);
    // Captions known by their style, a field or the label Word numbers them with, wherever they
    // stand: the search beside the objects sees only those whose typed words name them. One whose
    // words name no figure or table is left as it is by every pass.
    for (std::size_t i = 0; i < r.paras_list.size(); ++i) {
        const ParaFacts& f = r.facts[i];
        if (f.kind != docxutils::ParaKind::caption && f.kind != docxutils::ParaKind::subfigure_label) continue;
        if (r.tbl_ps.count(r.paras_list[i])) continue;
        const CapTarget target = f.caption == docxutils::CaptionOf::figure ? FIGURE_CAPTION
                                 : f.caption == docxutils::CaptionOf::table ? TABLE_CAPTION
                                                                            : CapTarget{};
        r.cap_targets.try_emplace(r.paras_list[i], target);
    }
    if (r.first_chap)
        for (std::size_t i = 0; i <= *r.first_chap; ++i) r.cover_paras.insert(r.paras_list[i]);
    if (_modify) _run_image_stage(root, setup.margins, &r.cover_paras, changes, err);

    // Small text is small beside the thesis's own body text, not beside the size the body is set to:
    // a 10.5-point body line next to a table is no caption because the body becomes 12 points.
    r.body_sz = thesis_body_sz(r, styles_map, defaults);
    if (!r.body_sz) r.body_sz = setup.formats.body_sz;
    r.suspected_small = _find_small_text_near_objects(root, flow, r.text_sz, r.body_sz, r.cap_targets, r.first_chap,
                                                      r.ref_start, r.tbl_ps, styles_map, sids);
    return r;
}

// ---- Pages a title was pushed to ----

namespace {

// A paragraph that shows nothing and moves nothing but the lines after it: no text, picture,
// field, bookmark, list label, break or section end.
bool pushes_only(const xml::Element& p) {
    static const xml::Name PPR(w("pPr")), R(w("r")), RPR(w("rPr")), T(w("t")), PROOF(w("proofErr")),
        RENDERED(w("lastRenderedPageBreak"));
    for (const auto& c : p.children()) {
        if (c->tag == PPR) {
            if (detail::child(*c, "sectPr") || detail::child(*c, "numPr") || detail::child(*c, "pageBreakBefore"))
                return false;
        } else if (c->tag == R) {
            for (const auto& rc : c->children())
                if (rc->tag != RPR && rc->tag != RENDERED && !(rc->tag == T && text::strip_view(rc->text).empty()))
                    return false;
        } else if (c->tag != PROOF) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<xml::Element*> _pages_pushed_by_blanks(const BodyRegion& r, std::vector<ChangeRecord>& changes) {
    std::vector<xml::Element*> blanks;
    if (!r.first_chap) return blanks;
    static const xml::Name BODY(w("body")), P(w("p"));
    for (std::size_t idx = *r.first_chap; idx < r.paras_list.size(); ++idx) {
        xml::Element& p = *r.paras_list[idx];
        const ParaFacts& f = r.facts[idx];
        if (!p.parent() || p.parent()->tag != BODY || r.texts[idx].empty() || f.toc || r.demote_chapter.count(idx)) continue;
        const bool chapter = f.level == 1 && !f.bodyish;
        if (!chapter && !f.structural && idx != r.ref_start) continue;
        // Two or more blank lines straight after the text before, with no break among them: the
        // student's way of starting the title on a page of its own.
        std::vector<xml::Element*> run;
        xml::Element* before = nullptr;
        for (long at = p.index_in_parent() - 1; at >= 0; --at) {
            before = p.parent()->child(static_cast<std::size_t>(at));
            if (before->tag != P || !pushes_only(*before)) break;
            run.push_back(before);
            before = nullptr;
        }
        if (run.size() < 2 || !before || _begins_page(p, r.styles, true) || _begins_page(*run.back(), r.styles, false))
            continue;
        if (_modify) {
            xml::Element* ppr = detail::child(p, "pPr");
            if (!ppr) ppr = p.insert(0, detail::make("pPr"));
            detail::insert_ordered(*ppr, detail::make("pageBreakBefore"), detail::PPR_ORDER);
            blanks.insert(blanks.end(), run.begin(), run.end());
        }
        const std::string sid = _cur_style_id(p).value_or("（无/自定义样式）");
        const std::string_view k = chapter               ? kind::HEADING
                                   : idx == r.ref_start ? kind::REFERENCE_HEADING
                                                        : kind::STRUCTURAL_TITLE;
        ChangeRecord c = _change_record(k, r.texts.record_text(idx, 60), sid, sid, 1.0, &p);
        if (chapter) c.level = 1;
        c.set_extra().differs = "换页方式 " + std::to_string(run.size()) + " 个空段落 → 段前分页";
        changes.push_back(std::move(c));
    }
    return blanks;
}

// ---- Heading and body pass ----

HeadingPassCounts _heading_body_pass(const BodyRegion& r, const FixSetup& setup, const docxutils::StyleMap* styles_map,
                                     std::vector<ChangeRecord>& changes, const docxutils::ListNumbering* lists) {
    HeadingPassCounts n;
    static const docxutils::StyleMap no_styles;
    const docxutils::StyleMap& sm = styles_map ? *styles_map : no_styles;
    auto reads_as_heading = [&](std::size_t idx) {
        const ParaFacts& f = r.facts[idx];
        return f.guess.level && !r.demote_chapter.count(idx) && r.in_heading_range(idx) && !f.bodyish;
    };
    // The level each heading read by its number is fixed at, as the check compares it: a typed
    // number deeper than the style's level moves it down; a shallower one where it continues the
    // outline, else it keeps its style's level.
    std::vector<int> typed_level(r.paras_list.size(), 0);
    {
        docxutils::HeadingOutline outline;
        for (std::size_t idx = 0; idx < r.paras_list.size(); ++idx) {
            const ParaFacts& f = r.facts[idx];
            if (r.tbl_ps.count(r.paras_list[idx]) || f.toc) continue;
            if (!reads_as_heading(idx)) {
                if (f.level && f.heading_style && r.in_heading_range(idx)) outline.enter(*f.level);
                continue;
            }
            typed_level[idx] =
                outline.place(std::max(*f.guess.level, f.level.value_or(0)), f.guess.level, r.texts[idx]);
        }
    }
    // Without a template a heading keeps the look it had, read before any heading moves, where its
    // level's rule states nothing; its size is at most its parent's as the copy shows it (the
    // nearest heading before it of a level above), so the style it stood in never makes it the
    // larger.
    struct Kept {
        HeadingLook look;
        std::optional<long long> cap;
    };
    std::map<std::size_t, Kept> kept;
    if (!setup.template_exact) {
        std::array<std::optional<long long>, 4> open;  // the size each level's latest heading shows
        for (std::size_t idx = 0; idx < r.paras_list.size(); ++idx) {
            const xml::Element& p = *r.paras_list[idx];
            if (r.tbl_ps.count(&p) || r.facts[idx].toc || !reads_as_heading(idx)) continue;
            const int lv = typed_level[idx];
            if (lv > static_cast<int>(setup.formats.headings.size())) continue;
            const RunFormats::Heading& want = setup.formats.heading(lv);
            if (want.style.empty() || !want.format) continue;
            const auto k = static_cast<std::size_t>(lv - 1);
            std::optional<long long> cap;
            for (std::size_t j = k; j-- > 0 && !cap;) cap = open[j];
            Kept& h = kept.emplace(idx, Kept{_heading_look(p, sm, r.defaults), cap}).first->second;
            std::optional<long long> sz = want.format->written.half_points;
            if (!sz && !h.look.runs.empty()) sz = run_size(h.look.runs.front());
            if (sz && cap && !want.format->written.half_points) sz = std::min(*sz, *cap);
            open[k] = sz ? sz : cap;
            for (std::size_t j = k + 1; j < open.size(); ++j) open[j].reset();
        }
    }
    for (std::size_t idx = 0; idx < r.paras_list.size(); ++idx) {
        xml::Element& p = *r.paras_list[idx];
        if (r.tbl_ps.count(&p)) continue;
        // No paragraph before this one in the pass has changed its text or its own style.
        const std::string_view t = r.texts[idx];
        const ParaFacts& facts = r.facts[idx];
        if (facts.toc) {
            ++n.skipped_residue;
            continue;
        }
        const auto cur_sid = _cur_style_id(p);
        const docxutils::HeadingGuess& guess = facts.guess;
        const bool bodyish = facts.bodyish;
        // A title in a heading style that only opens like a list item (「1.神经网络」) stays a heading
        // of its style: demotion is for a sentence.
        const bool styled_title = facts.heading_style && bodyish && !reads_as_sentence(t);
        const bool heading = reads_as_heading(idx);
        // In template mode a heading that Word numbers, known by its heading style alone, ends in the
        // level's format too: the template's definition replaces the style it shows it through. Not
        // a caption whose style carries an outline level, nor a title told by an outline level alone
        // unless it is in the style the document's chapter titles use.
        std::optional<int> styled_lv;
        if (!heading && setup.template_exact && facts.heading_style && (!bodyish || styled_title) &&
            (!guess.level || styled_title) &&
            r.in_heading_range(idx) && !t.empty() && facts.kind != docxutils::ParaKind::caption &&
            facts.kind != docxutils::ParaKind::subfigure_label) {
            const docxutils::HeadingLevel h = docxutils::read_heading_level(p, styles_map);
            if (h.level && (!h.by_outline || facts.title_style) && *h.level >= 1 && *h.level <= 4) styled_lv = h.level;
        }
        if (heading || styled_lv) {
            // Beyond the levels the fixer formats a heading is left as it is.
            const int lv = heading ? typed_level[idx] : *styled_lv;
            if (lv > static_cast<int>(setup.formats.headings.size())) continue;
            const RunFormats::Heading& want = setup.formats.heading(lv);
            if (want.style.empty()) continue;
            const std::string target = _resolve_heading_style(want.style, styles_map, Json(lv)).value_or(want.style);
            const std::optional<docxutils::NumRef> shown = lists ? lists->num_of(p) : std::nullopt;
            bool changed = false;
            std::string differs;
            if (auto look = kept.find(idx); look != kept.end()) {
                const HeadingLook& before = look->second.look;
                std::optional<WrittenFormat> own;
                const WrittenFormat& rule = _kept_align(p, want.format->written, own, r.styles, &r.defaults);
                const HeadingLook after = ruled_look(before, rule, want, look->second.cap, cur_sid != target);
                const bool break_before = rule.page_break_before && !_begins_page(p, styles_map, cur_sid == target);
                differs = _look_differences(p, before, after);
                if (break_before) differs += std::string(differs.empty() ? "" : "；") + "段前分页 否 → 是";
                changed = cur_sid != target || !differs.empty();
                if (cur_sid != target) _set_style(p, target);
                if (cur_sid != target || !(after == before)) _write_look(p, after, sm, r.defaults);
                if (break_before && _modify) {
                    xml::Element* ppr = detail::child(p, "pPr");
                    if (!ppr) ppr = p.insert(0, detail::make("pPr"));
                    detail::remove_children(*ppr, "pageBreakBefore");
                    detail::insert_ordered(*ppr, detail::make("pageBreakBefore"), detail::PPR_ORDER);
                }
            } else if (want.format) {
                std::optional<WrittenFormat> own;
                const WrittenFormat* level_wf = &_kept_align(p, want.format->written, own, r.styles, &r.defaults);
                // A chapter title that already begins a page is given no second break. Its style's
                // break counts only while the style stays as it is defined.
                const bool style_stays =
                    cur_sid == target && !(setup.template_exact && setup.need_defs.contains(target));
                if (level_wf->page_break_before && _begins_page(p, styles_map, style_stays)) {
                    if (!own) own = *level_wf;
                    own->page_break_before = false;
                    level_wf = &*own;
                }
                // A rule that states bold false undoes on the runs a bold the copy's style still gives.
                if (const CopyStyles* copy = setup.copy_styles.get(); copy && level_wf->states_not_bold) {
                    docxutils::Attr sid(target);
                    if (!copy->map.contains(sid)) sid = docxutils::default_paragraph_style(copy->map);
                    if (docxutils::resolved_style_rpr(copy->map, sid, copy->defaults).bold.value_or(false)) {
                        if (!own) own = *level_wf;
                        own->undo_bold = true;
                        level_wf = &*own;
                    }
                }
                const WrittenFormat& wf = *level_wf;
                // The lenient test takes what the style gives as right; in template mode the style's
                // definition is replaced, so the paragraph is judged by what it shows and the level's
                // format is written into it whatever the new definition says.
                auto departs = [&](const WrittenFormat& f) {
                    return _heading_needs_fix(p, f, target, r.styles, &r.defaults, &r.shown) ||
                           (setup.template_exact && _para_needs_fix(p, f, r.styles, &r.defaults, &r.shown));
                };
                const bool written = departs(wf);
                // A title that departs only in what the page does not show is written, not recorded.
                const WrittenFormat seen = _seen_format(p, wf, r.styles, &r.defaults);
                changed = written && (seen == wf || departs(seen));
                if (changed) differs = _format_differences(p, wf, r.styles, &r.defaults);
                // What the template's definition would bring beyond the rule is kept as the thesis
                // showed it: the heading changes in what its rule states and nothing else.
                const CopyStyles* copy = setup.copy_styles.get();
                std::optional<HeadingLook> kept_look;
                if (copy && setup.need_defs.contains(target) && copy->map.contains(docxutils::Attr(target)))
                    kept_look = ruled_look(_heading_look(p, sm, r.defaults), wf, want, std::nullopt, true);
                if (written || (setup.template_exact && setup.need_defs.contains(target))) {
                    _format_runs(p, wf);
                    _set_para_format(p, wf, target);
                    if (copy) _undo_shown_indent(p, wf, &copy->map, &copy->defaults);
                    if (kept_look) _write_look(p, *kept_look, copy->map, copy->defaults);
                }
            } else if (cur_sid != target) {
                _set_style(p, target);
                _set_para_format(p, WrittenFormat{}, target);
                changed = true;
            }
            if (!changed) {
                ++n.already_ok;
                continue;
            }
            if (lists && cur_sid != target) keep_list_number(p, shown, lists->style_num(target));
            auto d = setup.disp.find(lv);
            ChangeRecord c = _change_record(kind::HEADING, r.texts.record_text(idx, 60), cur_sid.value_or("（无/自定义样式）"), target,
                                            heading ? guess.confidence : 0.95, &p);
            c.level = lv;
            if (d != setup.disp.end()) c.set_new_name(d->second.second);
            if (!differs.empty()) c.set_extra().differs = std::move(differs);
            changes.push_back(std::move(c));
            continue;
        }

        // Body treatment.
        const bool heading_style = facts.heading_style;
        const bool misstyled = heading_style && bodyish && !styled_title;
        // A heading numbered by automatic numbering carries only its title text: its style is
        // the only sign that it is a heading, so it is left as it is.
        if (heading_style && (!guess.level || styled_title) && !misstyled) continue;
        const bool in_body = r.in_body(idx);
        // A sentence holding a formula or an anchored picture is body text all the same; a paragraph
        // of pictures, with at most their text boxes' captions, is not, nor are code and an equation
        // line. Captions and sub-figure labels are caption targets.
        const bool holds_object = facts.image;
        if (!in_body || facts.structural || r.cap_targets.count(&p) ||
            _is_toc_style(cur_sid, styles_map) || (holds_object && detail::own_text(p).empty()) ||
            facts.kind == docxutils::ParaKind::equation_line || facts.kind == docxutils::ParaKind::code ||
            (facts.no_body && !misstyled))
            continue;
        if (r.suspected_small.count(&p)) {
            const std::optional<long long> psz = r.text_sz[idx];
            const long long body_pt = r.body_sz.value_or(0) / 2;
            const long long small_pt = psz.value_or(0) / 2;
            ChangeRecord c = _change_record(kind::SUSPECTED_CAPTION, r.texts.record_text(idx, 50),
                                            psz ? fmt_pt("原格式保留（字号%lldpt）", small_pt) : std::string("原格式保留"),
                                            "未修改（疑似题注/来源说明）", 0.6, &p);
            c.set_new_name("疑似题注/来源说明，已保留原格式");
            char buf[1024];
            std::snprintf(buf, sizeof buf,
                          "此段字号（%lldpt）小于正文（%lldpt），且紧邻表格或图片，可能是题注或数据来源说明。"
                          "已保留原格式，请确认是否需要按题注/来源说明格式调整。",
                          small_pt, body_pt);
            c.set_extra().note = std::string(buf);
            changes.push_back(std::move(c));
            continue;
        }
        // A blank paragraph is no body line: formatted as one it would move what follows it (a
        // chapter title that began a page) and draw a comment on nothing.
        if (t.empty() && !holds_object && !detail::holds_object(p)) continue;
        const LevelFormat& body = setup.formats.body;
        if (!misstyled && !_para_needs_fix(p, body.written, r.styles, &r.defaults, &r.shown)) continue;
        if (!misstyled) {
            // Written all the same where it departs only in what the page does not show, unrecorded.
            const WrittenFormat seen = _seen_format(p, body.written, r.styles, &r.defaults);
            if (seen != body.written && !_para_needs_fix(p, seen, r.styles, &r.defaults, &r.shown)) {
                _write_format(p, body.written, holds_object, r.styles, &r.defaults);
                continue;
            }
        }
        // What the paragraph showed is read before a restyle changes what its style gives.
        std::optional<LevelFormat> kept;
        const LevelFormat& body_here = _kept_align(p, body, kept, r.styles, &r.defaults);
        SharedText old = _current_fmt(p, r.styles, &r.defaults);
        std::string differs = _format_differences(p, body_here.written, r.styles, &r.defaults);
        // The restyle to Normal happens only together with the body format it makes way for.
        if (misstyled) {
            const std::string normal =
                styles_map ? docxutils::default_paragraph_style(*styles_map).value_or("Normal") : std::string("Normal");
            const std::optional<docxutils::NumRef> shown = lists ? lists->num_of(p) : std::nullopt;
            _set_style(p, normal);
            // The number it showed stays, and so do the numbers of the headings after it.
            if (lists) keep_list_number(p, shown, lists->style_num(normal));
        }
        _format_and_record(p, body_here, kind::BODY, r.texts.record_text(idx, 50), 1.0, changes, holds_object,
                           std::move(old), r.styles, &r.defaults);
        if (misstyled) changes.back().set_extra().note = std::string("原套标题样式，文本特征为正文，已降级");
        if (!differs.empty()) changes.back().set_extra().differs = std::move(differs);
    }
    return n;
}

void _caption_pass(const BodyRegion& r, const FixSetup& setup, std::vector<ChangeRecord>& changes) {
    for (std::size_t idx = 0; idx < r.paras_list.size(); ++idx) {
        xml::Element& p = *r.paras_list[idx];
        if (r.tbl_ps.count(&p)) continue;
        auto it = r.cap_targets.find(&p);
        if (it == r.cap_targets.end() || it->second.kind.empty()) continue;
        auto f = setup.formats.captions.find(it->second.group);
        if (f == setup.formats.captions.end() || !r.in_body(idx)) continue;
        const std::string_view t = r.texts[idx];
        const std::string_view k = it->second.kind;
        if ((k == kind::FIGURE_CAPTION || k == kind::FIGURE_NOTE) && text::longer_than(t, 60)) continue;
        // A caption the rule gives no alignment keeps its own: a centred caption stays centred.
        const LevelFormat* format = &f->second;
        std::optional<LevelFormat> keeping;
        if (!format->written.align)
            if (const xml::Element* ppr = detail::child(p, "pPr"))
                if (auto jc = detail::wattr(detail::child(*ppr, "jc"), "val"); jc && !jc->empty()) {
                    keeping = *format;
                    keeping->written.align = *jc;
                    format = &*keeping;
                }
        if (r.facts[idx].image || !_para_needs_fix(p, format->written, r.styles, &r.defaults, &r.shown)) continue;
        std::optional<LevelFormat> kept;
        _format_and_record(p, _kept_align(p, *format, kept, r.styles, &r.defaults), k, r.texts.record_text(idx, 50),
                           0.9, changes, false, r.styles, &r.defaults);
    }
}

void _footnote_pass(const docxutils::LoadedPackage& pkg, const FixSetup& setup, docxutils::PartReplacements& replacements,
                    const docxutils::StyleMap* styles_map, const docxutils::DocDefaults* defaults) {
    const std::optional<LevelFormat>& fn = setup.formats.footnote;
    if (!fn || !pkg.zip->has(std::string("word/footnotes.xml"))) return;
    std::unique_ptr<xml::Element> fn_root = pkg.part_copy("word/footnotes.xml");
    if (!fn_root) return;
    long long changed = 0;
    for (xml::Element* p : fn_root->descendants(w("p"))) {
        const auto sid = _cur_style_id(*p);
        if (sid == "FootnoteTextSeparator" || sid == "FootnoteContinuationSeparator") continue;
        if (_para_needs_fix(*p, fn->written, styles_map, defaults) && !_has_image(p)) {
            std::optional<WrittenFormat> kept;
            const WrittenFormat& here = _kept_align(*p, fn->written, kept, styles_map, defaults);
            _format_runs(*p, here);
            _set_para_format(*p, here);
            _undo_shown_indent(*p, here, styles_map, defaults);
            ++changed;
        }
    }
    if (changed) replacements.set("word/footnotes.xml", docxutils::to_doc_xml(*fn_root));
}

ReferenceList _reference_list(const BodyRegion& r, const docxutils::StyleMap* styles_map,
                              std::span<const std::string> heading_sids) {
    ReferenceList list;
    const docxutils::ReferenceListRegion& region = r.ref_list;
    // A heading without an entry under it is formatted alone.
    const std::optional<std::size_t> head = region.heading ? region.heading : r.ref_start;
    if (!head) return list;
    std::vector<std::size_t> candidates = {*head};
    candidates.insert(candidates.end(), region.lines.begin(), region.lines.end());
    for (std::size_t j : candidates) {
        xml::Element& p = *r.paras_list[j];
        if (r.tbl_ps.count(&p) || r.texts[j].empty()) continue;
        if (_is_toc_style(_cur_style_id(p), styles_map, heading_sids) || _para_has_toc_field(p) || r.facts[j].image)
            continue;
        list.paras.push_back(j);
    }
    list.end = region.heading ? region.section_end : std::nullopt;
    return list;
}

void _reference_pass(const BodyRegion& r, const FixSetup& setup, const docxutils::StyleMap* styles_map,
                     std::vector<ChangeRecord>& changes, const ListLabels* labels) {
    // Without a profile not even the hanging indents after the list are touched.
    if (!non_empty(setup.profile) || !r.ref_start) return;
    const std::optional<LevelFormat>& head = setup.formats.reference_heading;
    const std::optional<RefEntryFormats>& entries = setup.formats.reference;
    const ReferenceList list = _reference_list(r, styles_map, setup.heading_sids);
    for (std::size_t j : list.paras) {
        xml::Element& p = *r.paras_list[j];
        const std::string_view t = r.texts[j];
        if (j == *r.ref_start && head) {
            std::optional<LevelFormat> kept;
            if (_para_needs_fix(p, head->written, r.styles, &r.defaults, &r.shown))
                _format_and_record(p, _kept_align(p, *head, kept, r.styles, &r.defaults), kind::REFERENCE_HEADING,
                                   r.texts.record_text(j, 50), 0.95, changes, false, r.styles, &r.defaults);
        } else if (entries) {
            // An entry that Word numbers has no typed number: its tier is that of the number shown.
            const docxutils::ListLabel* label = nullptr;
            if (labels && j != *r.ref_start)
                if (auto it = labels->find(&p); it != labels->end()) label = &it->second;
            const LevelFormat& f = entries->for_width(_entry_number_digits(t, label));
            std::optional<LevelFormat> kept;
            if (_para_needs_fix(p, f.written, r.styles, &r.defaults, &r.shown))
                _format_and_record(p, _kept_align(p, f, kept, r.styles, &r.defaults), kind::REFERENCE,
                                   r.texts.record_text(j, 50), 0.95, changes, false, r.styles, &r.defaults);
        }
    }
    // The clean-up starts where the list's section ends, so no paragraph taken as the heading or
    // an entry loses the indent just written, nor a note under the list its own.
    if (!_modify || !list.end) return;
    for (std::size_t k = *list.end; k < r.paras_list.size(); ++k) {
        xml::Element& p = *r.paras_list[k];
        if (r.tbl_ps.count(&p)) continue;
        xml::Element* ppr = p.find(w("pPr"));
        // The hanging indent of an item of a Word list is the list's own.
        if (ppr && ppr->find(w("numPr"))) continue;
        xml::Element* ind = ppr ? ppr->find(w("ind")) : nullptr;
        if (!ind || !ind->get(w("hanging"))) continue;
        ppr->remove(ind);
        changes.push_back(_change_record(kind::REFERENCE, _record_text(p, 50), "悬挂缩进（v1.3.4遗留）", "已清除悬挂缩进", 0.9, &p));
    }
}

// ---- The run ----

bool _part_the_run_reads(const std::string& name) {
    static const std::set<std::string, std::less<>> parts = {
        "word/styles.xml", "word/numbering.xml", "word/footnotes.xml", "word/comments.xml",
        "[Content_Types].xml", "word/_rels/document.xml.rels"};
    return parts.count(name) || name.starts_with("word/theme/");
}

namespace {
using BesideWrite = std::function<void(const docxutils::LoadedPackage&)>;
FixResult _fix_opened(docxutils::LoadedPackage opened, const std::string& dst, FixSetup setup, bool add_comments,
                      const std::optional<std::string>& author, std::ostream& err, const BesideWrite& beside_write = {});
}  // namespace

FixResult fix(const std::string& src, const std::string& dst, const Json& profile, bool add_comments,
              const std::optional<std::string>& author) {
    return fix(src, dst, profile, add_comments, author, std::cerr);
}

FixResult fix(const std::string& src, const std::string& dst, const Json& profile_in, bool add_comments,
              const std::optional<std::string>& author, std::ostream& err) {
    // The profile is read before the thesis is opened, as the opened run reads it before the main part.
    FixSetup setup = _fix_setup(profile_in);
    return _fix_opened(docxutils::open_loaded(src), dst, std::move(setup), add_comments, author, err);
}

FixResult fix(docxutils::LoadedPackage opened, const std::string& dst, const Json& profile_in, bool add_comments,
              const std::optional<std::string>& author, std::ostream& err, const BesideWrite& beside_write) {
    return _fix_opened(std::move(opened), dst, _fix_setup(profile_in), add_comments, author, err, beside_write);
}

namespace {

FixResult _fix_opened(docxutils::LoadedPackage opened, const std::string& dst, FixSetup setup, bool add_comments,
                      const std::optional<std::string>& author, std::ostream& err, const BesideWrite& beside_write) {
    const std::string src = opened.zip->path();
    docxutils::LoadedPackage pkg = docxutils::load(std::move(opened));
    xml::Element& root = *pkg.root;
    // The styles and numbering parts are parsed once, by the package, and every stage reads those
    // trees: the style map, and what the map does not keep, the document defaults beneath every
    // chain and the styles that give an outline level; the list model; the new styles part.
    const xml::Element* styles_part = pkg.part("word/styles.xml");
    const docxutils::StyleMap styles_map = styles_part ? docxutils::style_map(*styles_part) : docxutils::StyleMap{};
    _fit_style_ids(setup, styles_map);
    std::vector<ChangeRecord> changes;
    // List labels as the thesis shows them, before any stage restyles a paragraph.
    const docxutils::ListNumbering lists = docxutils::ListNumbering::of_package(pkg, &styles_map);
    const ListLabels list_labels = lists.labels(root);

    const docxutils::DocDefaults defaults =
        docxutils::doc_defaults(pkg);
    // A heading is judged by what it will show once the template's definitions are written.
    if (setup.template_exact && styles_part) {
        _agree_with_rules(setup.need_defs, setup.def_rules, *styles_part, lists);
        setup.copy_styles = _copy_styles(*styles_part, lists, setup.need_defs, defaults.theme);
    }
    BodyRegion region = _body_region(root, setup, &styles_map, defaults, changes, err, &list_labels);
    // About one record a paragraph in a thesis that needs fixing, and as many again for the
    // punctuation and numbering records: room made once, not by moving a list of tens of thousands
    // of records as it grows. Room never written to takes no memory.
    changes.reserve(changes.size() + 2 * region.paras_list.size());
    std::vector<ChangeRecord> page_breaks;
    const std::vector<xml::Element*> pushing_blanks = _pages_pushed_by_blanks(region, page_breaks);
    HeadingPassCounts counts = _heading_body_pass(region, setup, &styles_map, changes, &lists);
    docxutils::PartReplacements replacements;
    _caption_pass(region, setup, changes);
    _soft_stage(err, "[脚注格式跳过] ", "footnotes", [&] { _footnote_pass(pkg, setup, replacements, &styles_map, &defaults); });
    _structural_pass(region, setup, add_comments, &styles_map, changes);
    _reference_pass(region, setup, &styles_map, changes, &list_labels);
    // A title a pass formats too says both in one record, one comment.
    for (ChangeRecord& b : page_breaks) {
        auto same = std::find_if(changes.begin(), changes.end(), [&](const ChangeRecord& c) {
            return c._para == b._para && c.extra().differs &&
                   (c.kind == kind::HEADING || c.kind == kind::REFERENCE_HEADING || c.kind == kind::STRUCTURAL_TITLE);
        });
        if (same == changes.end()) {
            changes.push_back(std::move(b));
            continue;
        }
        same->set_extra().differs = *b.extra().differs + "；" + *same->extra().differs;
    }

    // A section whose margins differ is pointed out once, at its first paragraph; an annotated copy
    // says so as well as a corrected one.
    std::vector<ChangeRecord> section_notes;
    if (non_empty(setup.profile))
        _soft_stage(err, "[页边距处理跳过] ", "page margins", [&] {
            // At a paragraph with text, and not at a contents page: office programs take its title
            // and lines for the contents' own.
            std::set<const xml::Element*> anchors;
            for (std::size_t i = 0; i < region.paras_list.size(); ++i)
                if (!region.texts[i].empty() && !region.facts[i].toc && !_is_contents_title(region.texts[i]))
                    anchors.insert(region.paras_list[i]);
            const MarginResult m = _fix_sect_margins(root, setup.margins, _modify,
                                                     [&](const xml::Element& p) { return anchors.count(&p) > 0; });
            for (const MarginChange& e : m.edges)
                changes.push_back(_change_record(kind::MARGIN, e.label + "边距", e.old_display, e.new_display, 1.0, nullptr));
            for (const MarginResult::Section& sec : m.sections) {
                if (!sec.first_para) continue;
                ChangeRecord c = _change_record(kind::MARGIN, "页边距", "", "", 1.0, sec.first_para);
                c.set_extra().differs = sec.differs;
                section_notes.push_back(std::move(c));
            }
        });
    if (_modify) {
        _soft_stage(err, "[标点修正跳过] ", "punctuation", [&] {
            all_or_none(changes, [&] {
                _punctuation_pass(region, setup, changes);
            });
        });
        _soft_stage(err, "[自动编号处理跳过] ", "automatic numbering", [&] {
            all_or_none(changes, [&] {
                _remove_numbering_pass(region, setup, changes, &list_labels);
            });
        });
    }

    // The body region (paragraph texts, sets of paragraphs) is not needed past the passes. What it
    // held goes back to the system rather than being kept by the allocator for nothing: much of what
    // comes next is made on the deflate workers, whose heaps are their own.
    region = BodyRegion{};
    // No record names a blank line, so they go only now that no pass holds one.
    for (xml::Element* blank : pushing_blanks) blank->parent()->remove(blank);
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif

    replacements.set_tree("word/document.xml", root);
    AppliedComments comments;
    if (add_comments) {
        _strip_our_comments(pkg, root, replacements, author);
        comments = _apply_comments(pkg, root, changes, replacements, styles_map, author, section_notes);
    }
    const long long comment_count = comments.count;
    // The records are not needed whole past the comments: they move into the two lists.
    auto [applied, low_conf] = _split_changes(std::move(changes));
    bool defs_written = true;
    if (_modify) _keep_used_tab_stops(setup.need_defs, root, list_labels);
    // Annotating alone brings in no template style, only what the copy names and lacks (the
    // comment reference style among them).
    StyleDefs defs = _modify ? setup.need_defs : StyleDefs{};
    // A package without a styles part has no definitions to complete: Word shows its paragraphs in
    // the default style whatever ids they name.
    if (styles_part) {
        const StyleDefs missing = _missing_style_defs(root, styles_map, defs, comments.markers.get());
        for (const auto& [sid, x] : missing.items()) defs.set(sid, x);
    }
    std::unique_ptr<xml::Element> copy_styles;
    if (!defs.empty())
        defs_written = _soft_stage(err, "[样式定义注入跳过] ", "style definitions", [&] {
            if (!styles_part) throw Error("文档缺少样式部件 word/styles.xml：" + src);
            copy_styles = _inject_style_defs_tree(*styles_part, lists, defs);
            replacements.set_tree("word/styles.xml", *copy_styles);
        });
    StyleInfo info;
    if (defs_written) {
        for (const auto& [sid, x] : setup.need_defs.items()) {
            info.used_styles.push_back(sid);
            if (text::contains(x, "outlineLvl")) info.has_outline = true;
        }
        std::sort(info.used_styles.begin(), info.used_styles.end());
    }

    // The package holds the copy's styles before the write, so that what reads it beside the write
    // sees the copy.
    if (copy_styles) pkg.replace_part("word/styles.xml", std::move(copy_styles));
    // The shared output writer decides by what stands at `dst` how it is written, as for every output.
    std::function<void()> beside;
    if (beside_write) beside = [&] { beside_write(pkg); };
    docxutils::write_docx_files(pkg, dst, replacements, beside);
    // Only a file can be read back: a fifo or a device would wait for a writer that never comes.
    // Until the run's outputs are all written, the copy lies under its temporary name.
    const std::string written = fileio::OutputBatch::where(dst);
    if (add_comments && comment_count > 0 && fileio::is_regular_file(written)) {
        try {
            zip::Archive out(written);
            if (!out.has(std::string("word/comments.xml")))
                err << "[警告] 批注(" << comment_count << "条)未写入输出文件！\n";
        } catch (const std::exception&) {
        }
    }

    info.template_exact = setup.template_exact;
    info.tmpl_name = setup.tmpl_name;
    info.already_ok = counts.already_ok;
    info.comment_count = comment_count;
    return FixResult{std::move(applied), std::move(low_conf), counts.skipped_residue, std::move(info), std::move(pkg)};
}

}  // namespace

}  // namespace vlm::headings_fix
