// The fix run. Every stage works on one tree in a fixed order; values a stage hands on are
// computed once and never recomputed after a later stage changes the document.
#include "vlm_app/core/headings_fix/fix.hpp"

#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/headings_fix/cleanup.hpp"
#include "vlm_app/core/headings_fix/detail.hpp"
#include "vlm_app/core/headings_fix/formatting.hpp"
#include "vlm_app/core/headings_fix/images.hpp"
#include "vlm_app/core/headings_fix/margins.hpp"
#include "vlm_app/core/headings_fix/needs_fix.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/ref_tiers.hpp"
#include "vlm_app/core/headings_fix/review_comments.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/core/headings_fix/structural.hpp"
#include "vlm_app/core/headings_fix/summaries.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/zip.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

namespace vlm::headings_fix {
namespace {

using docxutils::w;

bool non_empty(const Json& v) { return !v.is_null() && json::truthy(v); }

std::string text_value(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

std::string stripped(const xml::Element& p) { return text::strip(_text_of(p)); }

std::string fmt_pt(const char* pattern, long long a) {
    char buf[512];
    std::snprintf(buf, sizeof buf, pattern, a);
    return buf;
}

void report_soft_failure(std::ostream& err, std::string_view prefix, const std::exception& e, std::string_view where) {
    err << prefix << "vlm::Error(" << e.what() << ")\n" << "  in " << where << "\n";
}

}  // namespace

std::pair<std::vector<ChangeRecord>, std::vector<ChangeRecord>> _split_changes(const std::vector<ChangeRecord>& changes) {
    std::pair<std::vector<ChangeRecord>, std::vector<ChangeRecord>> out;
    for (const ChangeRecord& c : changes) (c.conf >= 0.8 ? out.first : out.second).push_back(c);
    return out;
}

bool _is_reference_contents_line(std::string_view t) {
    static const re::Regex rx(
        R"(^(?:参考文献|参考资料|引用文献|references?|bibliograph(?:y|ies))[.…⋯·．・\-_]*\d{1,3}$)");
    // White space, tabs included, is removed first: a tab before the page number is allowed.
    return rx.match(text::lower(text::remove_spaces(t))).has_value();
}

// ---- Set-up ----

FixSetup _fix_setup(const Json& profile_in) {
    FixSetup s;
    s.profile = profile_in;
    docxutils::normalize_heading_styles(s.profile);
    s.parts = _profile_parts(s.profile);
    // Without a profile every part is empty.
    const Json& hs = s.parts.heading_styles;
    for (const auto& [k, entry] : hs.items()) {
        std::string sid = text_value(json::get(entry, "styleId"));
        if (!sid.empty() && std::find(s.heading_sids.begin(), s.heading_sids.end(), sid) == s.heading_sids.end())
            s.heading_sids.push_back(sid);
    }
    s.template_exact = !hs.empty();
    if (s.template_exact) {
        const LevelStyles by_level = _style_map_from_heading_styles(hs);
        for (const auto& [lv, sid] : by_level.items()) s.style_for[static_cast<int>(lv)] = sid;
        for (const auto& [k, entry] : hs.items()) {
            std::string sid = text_value(json::get(entry, "styleId"));
            std::string name = text_value(json::get(entry, "name"));
            long long lv = 0;
            try {
                lv = std::stoll(text::strip(k));
            } catch (const std::exception&) {
                throw Error("headingStyles 的键不是整数: " + k);
            }
            s.disp[static_cast<int>(lv)] = {sid, name.empty() ? sid : name};
        }
        const Json& src = json::get(s.profile, "source");
        s.tmpl_name = src.is_string() ? fileio::basename(src.get<std::string>()) : std::string("学校模板");
        for (int lv = 1; lv <= 3; ++lv) {
            if (s.style_for.count(lv)) continue;
            s.style_for[lv] = STYLE_FOR.at(lv);
            if (!s.disp.count(lv)) s.disp[lv] = {STYLE_FOR.at(lv), DISP_GENERIC.at(lv).second};
        }
        for (const auto& [k, entry] : hs.items()) {
            std::string sid = text_value(json::get(entry, "styleId"));
            std::string x = text_value(json::get(entry, "xml"));
            if (sid.empty() || x.empty()) continue;
            const Json& ol = json::get(entry, "outline_level");
            if (!ol.is_null()) x = inject_outline(x, ol);
            const Json& lvl = json::get(entry, "level");
            std::string lvl_key = lvl.is_null() ? std::string() : detail::spec_text(lvl);
            const Json& lvl_spec = json::get(s.parts.levels, lvl_key);
            if (detail::eq_text(json::get(lvl_spec, "indent_type"), "none") ||
                (json::get(lvl_spec, "indent_chars").is_number() && detail::eq_zero(json::get(lvl_spec, "indent_chars"))))
                x = _remove_indent_from_style_xml(x);
            s.need_defs.set(sid, x);
        }
    } else {
        s.style_for = STYLE_FOR;
        s.disp = DISP_GENERIC;
        s.tmpl_name = "通用 Heading 样式";
    }
    return s;
}

void _fit_style_ids(FixSetup& setup, const docxutils::StyleMap& thesis_styles) {
    auto name_of = [](const docxutils::StyleRecord* rec) {
        return rec && rec->name ? text::lower(text::strip(*rec->name)) : std::string();
    };
    StyleDefs defs;
    for (const auto& [sid, x] : setup.need_defs.items()) {
        const docxutils::StyleRecord* same_id = thesis_styles.get(sid);
        std::unique_ptr<xml::Element> def;
        if (same_id) {
            // A definition that does not parse fails where it is written, softly, as before.
            try {
                def = xml::parse(x);
            } catch (const std::exception&) {
            }
        }
        const std::string want =
            def ? text::lower(text::strip(detail::wattr(detail::child(*def, "name"), "val").value_or(""))) : "";
        if (!same_id || want.empty() || name_of(same_id) == want) {
            defs.set(sid, x);
            continue;
        }
        std::string id;
        for (const auto& e : thesis_styles)
            if (e.id && !e.id->empty() && name_of(&e.style) == want) {
                id = *e.id;
                break;
            }
        if (id.empty()) {
            id = sid + "-tpl";
            for (int n = 2; thesis_styles.contains(id) || defs.contains(id); ++n) id = sid + "-tpl" + std::to_string(n);
        }
        defs.set(id, _with_style_id(x, id));
        for (auto& [lv, s] : setup.style_for)
            if (s == sid) s = id;
        for (auto& [lv, d] : setup.disp)
            if (d.first == sid) d.first = id;
        std::replace(setup.heading_sids.begin(), setup.heading_sids.end(), sid, id);
    }
    setup.need_defs = std::move(defs);
}

// ---- Body region ----

bool BodyRegion::in_body(std::size_t idx) const {
    return first_chap && idx > *first_chap && (!ref_start || idx < *ref_start);
}
bool BodyRegion::in_heading_range(std::size_t idx) const {
    return first_chap && idx >= *first_chap && (!ref_start || idx < *ref_start);
}

BodyRegion _body_region(xml::Element& root, const FixSetup& setup, const docxutils::StyleMap* styles_map,
                        std::vector<ChangeRecord>& changes, std::ostream& err) {
    BodyRegion r;
    const auto& sids = setup.heading_sids;
    for (xml::Element* p : root.descendants(w("p"))) r.paras_list.push_back(p);
    for (xml::Element* tbl : root.descendants(w("tbl")))
        for (xml::Element* p : tbl->descendants(w("p"))) r.tbl_ps.insert(p);

    static const re::Regex chapter_kw(R"(^第[一二三四五六七八九十百千\d]+[章篇编])");
    static const re::Regex multi_num(R"(^\d+\.\d+)");
    static const re::Regex single_num(R"(^\d{1,3}[.\s、：:（(\t])");
    static const re::Regex cn_ord(R"(^[一二三四五六七八九十百千]+、)");
    static const re::Regex chap_cand(R"(^第[一二三四五六七八九十百千\d]+[章篇编节])");

    std::vector<std::string> texts;
    std::vector<bool> toc;
    texts.reserve(r.paras_list.size());
    for (xml::Element* p : r.paras_list) {
        texts.push_back(stripped(*p));
        toc.push_back(_is_toc_para(*p, styles_map, sids));
    }

    for (std::size_t i = 0; i < r.paras_list.size(); ++i) {
        const std::string& t = texts[i];
        if (t.empty() || toc[i]) continue;
        auto lv = docxutils::detect_heading(t).level;
        const bool bodyish = docxutils::_looks_like_body_despite_heading_style(t);
        // A numbered line of a cover or review form ("20   年  月  日", "1.对…的熟练应用") opens no
        // chapter: the front matter would be formatted as body text.
        if (lv == 1 && !r.first_chap && !r.tbl_ps.count(r.paras_list[i]) &&
            (chapter_kw.match(t) || multi_num.match(t) || single_num.match(t) || cn_ord.match(t)) && !bodyish)
            r.first_chap = i;
        // A hand-typed contents line of the reference heading must not end the body at the
        // contents page.
        if (!r.ref_start && docxutils::is_reference_heading(t) && !bodyish && !_is_reference_contents_line(t))
            r.ref_start = i;
    }
    // Chapters that Word numbers are found by their heading style before the text fallback,
    // which would take a cover line and format the front matter as body text.
    for (std::size_t j = 0; j < r.paras_list.size() && !r.first_chap; ++j) {
        const std::string& t = texts[j];
        if (r.tbl_ps.count(r.paras_list[j]) || t.empty() || toc[j] || docxutils::is_structural_title(t) ||
            docxutils::_looks_like_body_despite_heading_style(t))
            continue;
        if (docxutils::is_level_one_heading_style(_cur_style_id(*r.paras_list[j]), styles_map)) r.first_chap = j;
    }
    if (!r.first_chap) {
        for (std::size_t j = 0; j < r.paras_list.size(); ++j) {
            const std::string& t = texts[j];
            if (r.tbl_ps.count(r.paras_list[j]) || t.empty() || toc[j] || docxutils::is_structural_title(t)) continue;
            auto lv = docxutils::detect_heading(t).level;
            if (lv || text::length(t) >= 20) {
                r.first_chap = j;
                break;
            }
        }
    }

    r.body_spec = setup.parts.lvl_spec("body", "body");
    if (!non_empty(r.body_spec)) r.body_spec = _generic_body;

    // Contents lines are left out, as the check does: a contents page listing every chapter must
    // not pull the real first chapter title into its cluster.
    std::vector<std::size_t> chap_idx;
    for (std::size_t i = 0; i < r.paras_list.size(); ++i)
        if (!toc[i] && chap_cand.match(texts[i])) chap_idx.push_back(i);
    for (std::size_t k = 0; k < chap_idx.size(); ++k) {
        bool near = (k > 0 && chap_idx[k] - chap_idx[k - 1] <= 3) ||
                    (k + 1 < chap_idx.size() && chap_idx[k + 1] - chap_idx[k] <= 3);
        if (near) r.demote_chapter.insert(chap_idx[k]);
    }

    r.cap_targets = _caption_targets(root);
    if (r.first_chap)
        for (std::size_t i = 0; i <= *r.first_chap; ++i) r.cover_paras.insert(r.paras_list[i]);
    if (_modify) _run_image_stage(root, setup.profile, &r.cover_paras, changes, err);

    const Json& sz = json::get(r.body_spec, "sz");
    if (sz.is_number()) r.body_sz = static_cast<long long>(sz.get<double>());
    r.suspected_small = _find_small_text_near_objects(root, r.body_sz, r.cap_targets, r.first_chap, r.ref_start,
                                                      r.tbl_ps, styles_map, sids);
    return r;
}

// ---- Heading and body pass ----

HeadingPassCounts _heading_body_pass(const BodyRegion& r, const FixSetup& setup, const docxutils::StyleMap* styles_map,
                                     std::vector<ChangeRecord>& changes) {
    HeadingPassCounts n;
    const auto& sids = setup.heading_sids;
    for (std::size_t idx = 0; idx < r.paras_list.size(); ++idx) {
        xml::Element& p = *r.paras_list[idx];
        if (r.tbl_ps.count(&p)) continue;
        const std::string t = stripped(p);
        const auto cur_sid = _cur_style_id(p);
        if (docxutils::is_toc_residue(t) || _is_toc_style(cur_sid, styles_map, sids) || _para_has_toc_field(p)) {
            ++n.skipped_residue;
            continue;
        }
        const auto guess = docxutils::detect_heading(t);
        const bool bodyish = docxutils::_looks_like_body_despite_heading_style(t);
        const bool heading = guess.level && !r.demote_chapter.count(idx) && r.in_heading_range(idx) && !bodyish;
        if (heading) {
            const int lv = *guess.level;
            std::string target_raw;
            if (auto it = setup.style_for.find(lv); it != setup.style_for.end() && !it->second.empty())
                target_raw = it->second;
            else if (auto it3 = setup.style_for.find(3); it3 != setup.style_for.end())
                target_raw = it3->second;
            if (target_raw.empty()) continue;
            const std::string target = _resolve_heading_style(target_raw, styles_map, Json(lv)).value_or(target_raw);
            std::optional<Json> hspec = setup.parts.lvl_spec(std::to_string(lv), "h" + std::to_string(lv));
            if (!non_empty(*hspec)) {
                if (!setup.template_exact) {
                    hspec = _generic_heading;
                } else {
                    const std::string* hxml = setup.need_defs.get(target_raw);
                    hspec = (hxml && !hxml->empty()) ? _style_xml_to_hspec(*hxml) : std::nullopt;
                }
            }
            bool changed = false;
            if (hspec && non_empty(*hspec)) {
                if (_heading_needs_fix(p, *hspec, target)) {
                    _format_runs(p, *hspec);
                    _set_para_format(p, *hspec, target);
                    changed = true;
                }
            } else if (cur_sid != target) {
                _set_style(p, target);
                _set_para_format(p, Json::object(), target);
                changed = true;
            }
            if (!changed) {
                ++n.already_ok;
                continue;
            }
            auto d = setup.disp.find(lv);
            ChangeRecord c;
            c.kind = std::string(kind::HEADING);
            c.text = text::left(t, 60);
            c.level = lv;
            c.old = cur_sid ? *cur_sid : std::string("（无/自定义样式）");
            c.new_ = target;
            c.new_name = d != setup.disp.end() ? d->second.second : target;
            c.conf = guess.confidence;
            c._para = &p;
            changes.push_back(std::move(c));
            continue;
        }

        // Body treatment.
        const bool heading_style = _is_heading_para(p, styles_map, sids);
        const bool misstyled = heading_style && bodyish;
        // A heading numbered by automatic numbering carries only its title text: its style is
        // the only sign that it is a heading, so it is left as it is.
        if (heading_style && !guess.level && !misstyled) continue;
        const bool in_body = r.in_body(idx);
        if (!non_empty(r.body_spec) || !in_body || docxutils::is_structural_title(t) || r.cap_targets.count(&p) ||
            _is_toc_style(cur_sid, styles_map) || _has_image(&p))
            continue;
        if (r.suspected_small.count(&p)) {
            const auto psz = _para_font_size_half_pt(p);
            const long long body_pt = r.body_sz.value_or(0) / 2;
            const long long small_pt = psz.value_or(0) / 2;
            ChangeRecord c;
            c.kind = std::string(kind::SUSPECTED_CAPTION);
            c.text = text::left(t, 50);
            c.old = psz ? fmt_pt("原格式保留（字号%lldpt）", small_pt) : std::string("原格式保留");
            c.new_ = "未修改（疑似题注/来源说明）";
            c.new_name = "疑似题注/来源说明，已保留原格式";
            c.conf = 0.6;
            c._para = &p;
            char buf[1024];
            std::snprintf(buf, sizeof buf,
                          "此段字号（%lldpt）小于正文（%lldpt），且紧邻表格或图片，可能是题注或数据来源说明。"
                          "已保留原格式，请确认是否需要按题注/来源说明格式调整。",
                          small_pt, body_pt);
            c.note = std::string(buf);
            changes.push_back(std::move(c));
            continue;
        }
        if (!misstyled && !_para_needs_fix(p, r.body_spec)) continue;
        ChangeRecord c;
        c.kind = std::string(kind::BODY);
        c.text = text::left(t, 50);
        c.old = _current_fmt(p, r.body_spec);
        // The restyle to Normal happens only together with the body format it makes way for.
        if (misstyled) _set_style(p, "Normal");
        _format_runs(p, r.body_spec);
        _set_para_format(p, r.body_spec);
        c.new_ = _fmt_summary(r.body_spec);
        c.new_name = c.new_;
        c.conf = 1.0;
        c._para = &p;
        if (misstyled) c.note = std::string("原套标题样式，文本特征为正文，已降级");
        changes.push_back(std::move(c));
    }
    return n;
}

void _caption_pass(const BodyRegion& r, const ProfileParts& parts, std::vector<ChangeRecord>& changes) {
    for (std::size_t idx = 0; idx < r.paras_list.size(); ++idx) {
        xml::Element& p = *r.paras_list[idx];
        if (r.tbl_ps.count(&p)) continue;
        auto it = r.cap_targets.find(&p);
        if (it == r.cap_targets.end() || it->second.kind.empty()) continue;
        const Json& cap_spec = json::get(parts.levels, it->second.group);
        if (!non_empty(cap_spec) || !r.in_body(idx)) continue;
        const std::string t = stripped(p);
        const std::string& k = it->second.kind;
        if ((k == kind::FIGURE_CAPTION || k == kind::FIGURE_NOTE) && text::length(t) > 60) continue;
        if (!_para_needs_fix(p, cap_spec) || _has_image(&p)) continue;
        ChangeRecord c;
        c.kind = k;
        c.text = text::left(t, 50);
        c.old = _current_fmt(p, cap_spec);
        _format_runs(p, cap_spec);
        _set_para_format(p, cap_spec);
        c.new_ = _fmt_summary(cap_spec);
        c.new_name = c.new_;
        c.conf = 0.9;
        c._para = &p;
        changes.push_back(std::move(c));
    }
}

void _footnote_pass(const zip::Archive& z, const ProfileParts& parts, docxutils::PartReplacements& replacements) {
    const Json& fn_spec = json::get(parts.levels, "footnote");
    if (!non_empty(fn_spec) || !z.has(std::string("word/footnotes.xml"))) return;
    // A footnotes part that cannot be read or formatted is copied as it is; the fix goes on.
    try {
        std::unique_ptr<xml::Element> fn_root = docxutils::_read_zip_xml(z, "word/footnotes.xml");
        if (!fn_root) return;
        long long changed = 0;
        for (xml::Element* p : fn_root->descendants(w("p"))) {
            const auto sid = _cur_style_id(*p);
            if (sid == "FootnoteTextSeparator" || sid == "FootnoteContinuationSeparator") continue;
            if (_para_needs_fix(*p, fn_spec) && !_has_image(p)) {
                _format_runs(*p, fn_spec);
                _set_para_format(*p, fn_spec);
                ++changed;
            }
        }
        if (changed) replacements.set("word/footnotes.xml", docxutils::to_doc_xml(*fn_root));
    } catch (const std::exception&) {
    }
}

void _reference_pass(const BodyRegion& r, const FixSetup& setup, const docxutils::StyleMap* styles_map,
                     std::vector<ChangeRecord>& changes) {
    // Without a profile not even the hanging indents after the list are touched.
    if (!non_empty(setup.profile) || !r.ref_start) return;
    const Json& head_spec = json::get(setup.parts.levels, "reference_heading");
    const Json& ref_spec = json::get(setup.parts.levels, "reference");
    static const std::vector<std::string> REF_END = {"附录", "致谢", "攻读", "后记", "个人简历", "作者简介", "声明"};
    static const re::Regex appx(R"(^附录[A-Za-z0-9])");
    auto record = [&](xml::Element& p, std::string_view k, std::string old, std::string nw, double conf) {
        ChangeRecord c;
        c.kind = std::string(k);
        c.text = _record_text(p, 50);
        c.old = std::move(old);
        c.new_ = nw;
        c.new_name = std::move(nw);
        c.conf = conf;
        c._para = &p;
        changes.push_back(std::move(c));
    };
    // Where the list ended; the clean-up of hanging indents starts there, so no paragraph taken
    // as the heading or an entry loses the indent just written.
    std::optional<std::size_t> list_end;
    for (std::size_t j = *r.ref_start; j < r.paras_list.size(); ++j) {
        xml::Element& p = *r.paras_list[j];
        if (r.tbl_ps.count(&p)) continue;
        const std::string t = stripped(p);
        if (t.empty()) continue;
        if (j > *r.ref_start) {
            const bool is_head = _is_heading_para(p, styles_map, setup.heading_sids);
            const bool hits_end =
                std::any_of(REF_END.begin(), REF_END.end(), [&](const std::string& e) { return text::contains(t, e); });
            if (docxutils::is_structural_title(t) || (is_head && hits_end) || appx.match(t)) {
                list_end = j;
                break;
            }
        }
        if (_is_toc_style(_cur_style_id(p), styles_map, setup.heading_sids) || _para_has_toc_field(p)) continue;
        if (_has_image(&p)) continue;
        if (j == *r.ref_start && non_empty(head_spec)) {
            if (_para_needs_fix(p, head_spec)) {
                std::string old = _current_fmt(p, head_spec);
                _format_runs(p, head_spec);
                _set_para_format(p, head_spec);
                record(p, kind::REFERENCE_HEADING, std::move(old), _fmt_summary(head_spec), 0.95);
            }
        } else if (non_empty(ref_spec)) {
            const Json entry_spec = _ref_entry_spec_for_text(t, ref_spec);
            if (_para_needs_fix(p, entry_spec)) {
                std::string old = _current_fmt(p, entry_spec);
                _format_runs(p, entry_spec);
                _set_para_format(p, entry_spec);
                record(p, kind::REFERENCE, std::move(old), _fmt_summary(entry_spec), 0.95);
            }
        }
    }
    if (!_modify || !list_end) return;
    for (std::size_t k = *list_end; k < r.paras_list.size(); ++k) {
        xml::Element& p = *r.paras_list[k];
        if (r.tbl_ps.count(&p)) continue;
        xml::Element* ppr = p.find(w("pPr"));
        xml::Element* ind = ppr ? ppr->find(w("ind")) : nullptr;
        if (!ind || !ind->get(w("hanging"))) continue;
        ppr->remove(ind);
        record(p, kind::REFERENCE, "悬挂缩进（v1.3.4遗留）", "已清除悬挂缩进", 0.9);
    }
}

// ---- The run ----

FixResult fix(const std::string& src, const std::string& dst, const Json& profile, bool add_comments,
              const std::optional<std::string>& author) {
    return fix(src, dst, profile, add_comments, author, std::cerr);
}

FixResult fix(const std::string& src, const std::string& dst, const Json& profile_in, bool add_comments,
              const std::optional<std::string>& author, std::ostream& err) {
    FixSetup setup = _fix_setup(profile_in);
    docxutils::LoadedPackage pkg = docxutils::load(src);
    const zip::Archive& z = *pkg.zip;
    xml::Element& root = *pkg.root;
    const docxutils::StyleMap styles_map = docxutils::load_styles(src);
    _fit_style_ids(setup, styles_map);
    std::vector<ChangeRecord> changes;

    BodyRegion region = _body_region(root, setup, &styles_map, changes, err);
    HeadingPassCounts counts = _heading_body_pass(region, setup, &styles_map, changes);
    docxutils::PartReplacements replacements;
    _caption_pass(region, setup.parts, changes);
    _footnote_pass(z, setup.parts, replacements);
    _structural_pass(region, setup, add_comments, &styles_map, changes);
    _reference_pass(region, setup, &styles_map, changes);

    if (non_empty(setup.profile) && _modify) {
        try {
            MarginResult m = _fix_sect_margins(root, setup.parts);
            for (const MarginChange& e : m.edges) {
                ChangeRecord c;
                c.kind = std::string(kind::MARGIN);
                c.text = e.label + "边距";
                c.old = e.old_display;
                c.new_ = e.new_display;
                c.new_name = e.new_display;
                c.conf = 1.0;
                changes.push_back(std::move(c));
            }
        } catch (const std::exception& e) {
            report_soft_failure(err, "[页边距处理跳过] ", e, "page margins");
        }
    }
    if (_modify) {
        auto punct = _punctuation_pass(root, region.first_chap, region.ref_start, region.tbl_ps, region.cap_targets,
                                       &styles_map, setup.heading_sids);
        changes.insert(changes.end(), punct.begin(), punct.end());
        // Numbers that carry words (a caption's "图2-1") stay with their paragraphs.
        const LabelledNumbering labelled = _labelled_numbering(z);
        auto numbering = _remove_numbering_pass(root, region.first_chap, region.ref_start, region.tbl_ps,
                                                region.cap_targets, &styles_map, setup.heading_sids, &labelled);
        changes.insert(changes.end(), numbering.begin(), numbering.end());
    }

    long long comment_count = 0;
    if (add_comments) {
        _strip_our_comments(z, root, replacements, author);
        comment_count = _apply_comments(z, root, changes, replacements, author);
    }
    // The records are not needed whole past the comments: they move into the two lists.
    std::vector<ChangeRecord> applied, low_conf;
    for (ChangeRecord& c : changes) (c.conf >= 0.8 ? applied : low_conf).push_back(std::move(c));
    changes.clear();
    changes.shrink_to_fit();
    replacements.set("word/document.xml", docxutils::to_doc_xml(root));
    bool defs_written = true;
    if (!setup.need_defs.empty() && _modify) {
        try {
            replacements.set("word/styles.xml", _inject_style_defs(src, setup.need_defs));
        } catch (const std::exception& e) {
            report_soft_failure(err, "[样式定义注入跳过] ", e, "style definitions");
            defs_written = false;
        }
    }
    StyleInfo info;
    if (defs_written) {
        for (const auto& [sid, x] : setup.need_defs.items()) {
            info.used_styles.push_back(sid);
            if (text::contains(x, "outlineLvl")) info.has_outline = true;
        }
        std::sort(info.used_styles.begin(), info.used_styles.end());
    }

    // The package goes to a temporary name first so that a failed write never leaves half a file.
    const std::string tmp = dst + ".vlm-tmp";
    try {
        docxutils::write_docx_files(src, tmp, replacements);
        std::filesystem::rename(tmp, dst);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw;
    }
    if (add_comments && comment_count > 0) {
        try {
            zip::Archive out(dst);
            if (!out.has(std::string("word/comments.xml")))
                err << "[警告] 批注(" << comment_count << "条)未写入输出文件！\n";
        } catch (const std::exception&) {
        }
    }

    info.template_exact = setup.template_exact;
    info.tmpl_name = setup.tmpl_name;
    info.already_ok = counts.already_ok;
    info.comment_count = comment_count;
    return FixResult{std::move(applied), std::move(low_conf), counts.skipped_residue, std::move(info),
                     std::move(pkg.root)};
}

}  // namespace vlm::headings_fix
