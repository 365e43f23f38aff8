// The structural pages pass. Positions are those of the body region stage, taken before any
// paragraph was restyled; the pass adds, removes and moves no paragraph.
#include "vlm_app/core/headings_fix/structural.hpp"

#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/headings_fix/formatting.hpp"
#include "vlm_app/core/headings_fix/needs_fix.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/summaries.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>

namespace vlm::headings_fix {
namespace {

constexpr std::array<std::string_view, 6> CATEGORIES = {"abstract", "keywords", "en_abstract",
                                                        "en_keywords", "ack", "appendix"};

bool front_matter(std::string_view cat) {
    return cat == "abstract" || cat == "keywords" || cat == "en_abstract" || cat == "en_keywords";
}

struct Title {
    std::size_t pos;
    std::string cat;
    const Json* body_spec;
    xml::Element* para;
};

// A keyword label followed by either colon: 「Key words：…」 with the full-width colon, common
// in English abstracts, holds a bold label that body formatting would wipe out, so it ends a
// page's body just as a keyword line does.
bool keywords_label_any_colon(const std::string& t) {
    const std::string s = text::lower(text::remove_spaces(t));
    for (std::string_view label : {"关键词", "keywords"})
        if (text::starts_with(s, std::string(label) + ":") || text::starts_with(s, std::string(label) + "："))
            return true;
    return false;
}

// The contents page's title: it follows the abstracts and is not theirs to format.
bool contents_title(const std::string& t) {
    const std::string s = text::lower(text::remove_spaces(t));
    return s == "目录" || s == "目次" || s == "contents" || s == "tableofcontents";
}

}  // namespace

bool _is_keywords_line(std::string_view t) {
    static const std::array<std::string_view, 3> LABELS = {"关键词：", "key words:", "keywords:"};
    const std::string s = text::lower(text::remove_spaces(text::strip(t)));
    for (std::string_view label : LABELS)
        if (text::starts_with(s, label) && s.size() > label.size()) return true;
    return false;
}

void _structural_pass(const BodyRegion& r, const FixSetup& setup, bool add_comments,
                      const docxutils::StyleMap* styles_map, std::vector<ChangeRecord>& changes) {
    const Json& levels = setup.parts.levels;
    if (levels.empty()) return;

    const std::size_t n = r.paras_list.size();
    std::vector<std::string> texts(n);
    for (std::size_t i = 0; i < n; ++i) texts[i] = text::strip(_text_of(*r.paras_list[i]));

    auto record = [&](xml::Element& p, std::string_view k, std::size_t i, std::string old, std::string nw) {
        ChangeRecord c;
        c.kind = std::string(k);
        c.text = text::left(texts[i], 50);
        c.old = std::move(old);
        c.new_ = nw;
        c.new_name = std::move(nw);
        c.conf = 0.9;
        c._para = &p;
        changes.push_back(std::move(c));
    };

    std::map<std::string, const Json*> specs;
    for (std::string_view cat : CATEGORIES) {
        const Json& s = json::get(levels, std::string(cat));
        if (json::truthy(s)) specs[std::string(cat)] = &s;
    }

    // The label and its keywords want different boldness and the runs give no reliable place to
    // split them, so a keyword line is only pointed out, never reformatted.
    if (add_comments)
        for (std::size_t i = 0; i < n; ++i) {
            xml::Element& p = *r.paras_list[i];
            if (r.tbl_ps.count(&p) || texts[i].empty() || !_is_keywords_line(texts[i])) continue;
            record(p, kind::KEYWORDS_NOTE, i, "", "");
        }
    if (specs.empty()) return;

    auto is_contents = [&](const xml::Element& p) {
        return _is_toc_style(_cur_style_id(p), styles_map) || _para_has_toc_field(p);
    };

    std::vector<Title> titles;
    bool seen_en_abstract = false;
    for (std::size_t i = 0; i < n; ++i) {
        xml::Element& p = *r.paras_list[i];
        if (r.tbl_ps.count(&p) || is_contents(p) || texts[i].empty()) continue;
        const std::optional<std::string> cat = docxutils::classify_structural_title(texts[i], seen_en_abstract);
        if (!cat) continue;
        if (*cat == "en_abstract") seen_en_abstract = true;
        auto it = specs.find(*cat);
        if (it == specs.end()) continue;
        if (front_matter(*cat) ? (r.first_chap && i >= *r.first_chap) : (r.ref_start && i <= *r.ref_start)) continue;
        titles.push_back({i, *cat, it->second, &p});
    }

    for (std::size_t k = 0; k < titles.size(); ++k) {
        const Title& title = titles[k];
        xml::Element& tp = *title.para;
        const Json& title_spec = json::get(levels, title.cat + "_title");
        if (json::truthy(title_spec) && _para_needs_fix(tp, title_spec)) {
            std::string old = _current_fmt(tp, title_spec);
            _format_runs(tp, title_spec);
            _set_para_format(tp, title_spec);
            record(tp, kind::STRUCTURAL_TITLE, title.pos, std::move(old), _fmt_summary(title_spec));
        }
        // An appendix holds data tables, figures and questionnaires: it is pointed out, not formatted.
        if (title.cat == "appendix") {
            record(tp, kind::APPENDIX_NOTE, title.pos, "", "");
            continue;
        }
        if (title.cat == "keywords" || title.cat == "en_keywords") continue;

        const std::optional<std::size_t> next = k + 1 < titles.size() ? std::optional(titles[k + 1].pos) : std::nullopt;
        std::size_t end = n;
        if (next) end = *next;
        if ((title.cat == "abstract" || title.cat == "en_abstract") && r.first_chap) end = std::min(end, *r.first_chap);

        const Json& body_spec = *title.body_spec;
        for (std::size_t i = title.pos + 1; i < end; ++i) {
            xml::Element& p = *r.paras_list[i];
            const std::string& t = texts[i];
            if (r.tbl_ps.count(&p) || is_contents(p) || t.empty() || _has_image(&p)) continue;
            const auto lv = docxutils::detect_heading(t).level;
            if ((lv && *lv >= 1 && *lv <= 6) || docxutils::is_reference_heading(t) ||
                docxutils::classify_structural_title(t, false) || _is_keywords_line(t) ||
                keywords_label_any_colon(t) || contents_title(t))
                break;
            // The next part's title in a heading style (原创性声明, 个人简历, 攻读学位期间……):
            // the acknowledgement must not run on into the declarations and the CV.
            if (_is_heading_para(p, styles_map, setup.heading_sids)) break;
            if (!_para_needs_fix(p, body_spec)) continue;
            std::string old = _current_fmt(p, body_spec);
            _format_runs(p, body_spec);
            _set_para_format(p, body_spec);
            record(p, kind::STRUCTURAL, i, std::move(old), _fmt_summary(body_spec));
        }
    }
}

}  // namespace vlm::headings_fix
