// The structural pages pass. Positions are those of the body region stage, taken before any
// paragraph was restyled; the pass adds, removes and moves no paragraph.
#include "vlm_app/core/headings_fix/structural.hpp"

#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/headings_fix/change_record.hpp"
#include "vlm_app/core/headings_fix/needs_fix.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vlm::headings_fix {
namespace {

constexpr std::array<std::string_view, 6> CATEGORIES = {"abstract", "keywords", "en_abstract",
                                                        "en_keywords", "ack", "appendix"};

bool front_matter(std::string_view cat) {
    return cat == "abstract" || cat == "keywords" || cat == "en_abstract" || cat == "en_keywords";
}

// Categories whose page body is formatted: a keyword line and an appendix are only pointed out.
bool formats_body(std::string_view cat) { return cat == "abstract" || cat == "en_abstract" || cat == "ack"; }

struct Title {
    std::size_t pos;
    std::string cat;
    xml::Element* para;
};

// A keyword label followed by either colon: 「Key words：…」 with the full-width colon, common
// in English abstracts, holds a bold label that body formatting would wipe out, so it ends a
// page's body just as a keyword line does.
bool keywords_label_any_colon(std::string_view t) {
    const std::string s = text::lower(text::remove_spaces(t));
    for (std::string_view label : {"关键词", "keywords"})
        if (text::starts_with(s, std::string(label) + ":") || text::starts_with(s, std::string(label) + "："))
            return true;
    return false;
}

}  // namespace

bool _is_contents_title(std::string_view t) {
    // Asked of every paragraph, and lowering goes through ICU for most Chinese prose: a title's
    // first letter other than a space lowers to 目, c or t, and only 目, C and T do; its letters
    // lower one to one at least, so it has at most fifteen.
    std::size_t letters = 0;
    for (std::size_t i = 0; i < t.size();) {
        const char32_t cp = text::decode(t, i);
        if (text::is_space(cp)) continue;
        if (++letters > 15) return false;
        if (letters == 1 && cp != U'目' && cp != 'c' && cp != 'C' && cp != 't' && cp != 'T') return false;
    }
    const std::string s = text::lower(text::remove_spaces(t));
    return s == "目录" || s == "目次" || s == "contents" || s == "tableofcontents";
}

bool _is_keywords_line(std::string_view t) {
    static const std::array<std::string_view, 3> LABELS = {"关键词：", "key words:", "keywords:"};
    // Every label opens with 关 or with a letter that lowers to k (the Kelvin sign among them), and
    // a stripped text opens with what its spaceless form does: most lines are passed over unread.
    const std::string_view head = text::strip_view(t);
    if (!text::starts_with(head, "关") && !text::starts_with(head, "k") && !text::starts_with(head, "K") &&
        !text::starts_with(head, "\u212A"))
        return false;
    const std::string s = text::lower(text::remove_spaces(head));
    for (std::string_view label : LABELS)
        if (text::starts_with(s, label) && s.size() > label.size()) return true;
    return false;
}

std::map<std::string, LevelFormat> _structural_formats(const Json& levels) {
    std::map<std::string, LevelFormat> out;
    for (std::string_view c : CATEGORIES) {
        const std::string cat(c);
        if (!json::truthy(json::get(levels, cat))) continue;
        if (formats_body(cat)) out.emplace(cat, _level_format(json::get(levels, cat), "levels." + cat));
        const std::string title = cat + "_title";
        if (const Json& t = json::get(levels, title); json::truthy(t)) out.emplace(title, _level_format(t, "levels." + title));
    }
    return out;
}

void _structural_pass(const BodyRegion& r, const FixSetup& setup, bool add_comments,
                      const docxutils::StyleMap* styles_map, std::vector<ChangeRecord>& changes) {
    const Json& levels = setup.parts.levels;
    if (levels.empty()) return;

    const std::size_t n = r.paras_list.size();
    const ParaTexts& texts = r.texts;

    auto note = [&](xml::Element& p, std::string_view k, std::size_t i) {
        changes.push_back(_change_record(k, texts.record_text(i, 50), "", "", 0.9, &p));
    };
    // Formats (and records) the paragraph when it departs from the format.
    auto apply = [&](xml::Element& p, std::string_view k, std::size_t i, const LevelFormat& f) {
        std::optional<LevelFormat> kept;
        if (_para_needs_fix(p, f.written, r.styles, &r.defaults, &r.shown))
            _format_and_record(p, _kept_align(p, f, kept, r.styles, &r.defaults), k, texts.record_text(i, 50), 0.9,
                               changes, r.facts[i].image, r.styles, &r.defaults);
    };

    std::set<std::string> cats;
    for (std::string_view cat : CATEGORIES)
        if (json::truthy(json::get(levels, std::string(cat)))) cats.insert(std::string(cat));

    // The label and its keywords want different boldness and the runs give no reliable place to
    // split them, so a keyword line is only pointed out, never reformatted.
    if (add_comments)
        for (std::size_t i = 0; i < n; ++i) {
            xml::Element& p = *r.paras_list[i];
            if (r.tbl_ps.count(&p) || texts[i].empty() || !_is_keywords_line(texts[i])) continue;
            note(p, kind::KEYWORDS_NOTE, i);
        }
    if (cats.empty()) return;

    auto is_contents = [&](const xml::Element& p) {
        return _is_toc_style(_cur_style_id(p), styles_map) || _para_has_toc_field(p);
    };

    std::vector<Title> titles;
    bool seen_en_abstract = false;
    static const std::string TXBX = docxutils::w("txbxContent");
    std::string own;
    for (std::size_t i = 0; i < n; ++i) {
        xml::Element& p = *r.paras_list[i];
        if (r.tbl_ps.count(&p) || is_contents(p) || texts[i].empty()) continue;
        // A text box anchored in a title is no part of it.
        std::string_view title = texts[i];
        if (p.find_desc(TXBX)) {
            own = docxutils::title_text(p);
            title = text::strip_view(own);
        }
        const std::optional<std::string> cat = docxutils::classify_structural_title(title, seen_en_abstract);
        if (!cat) continue;
        if (*cat == "en_abstract") seen_en_abstract = true;
        if (!cats.count(*cat)) continue;
        if (front_matter(*cat) ? (r.first_chap && i >= *r.first_chap) : (r.ref_start && i <= *r.ref_start)) continue;
        titles.push_back({i, *cat, &p});
    }

    for (std::size_t k = 0; k < titles.size(); ++k) {
        const Title& title = titles[k];
        xml::Element& tp = *title.para;
        if (const LevelFormat* f = setup.formats.structural_format(title.cat + "_title"))
            apply(tp, kind::STRUCTURAL_TITLE, title.pos, *f);
        // An appendix holds data tables, figures and questionnaires: it is pointed out, not formatted.
        if (title.cat == "appendix") {
            note(tp, kind::APPENDIX_NOTE, title.pos);
            continue;
        }
        const LevelFormat* body_format = setup.formats.structural_format(title.cat);
        if (!body_format) continue;  // a keyword line

        const std::optional<std::size_t> next = k + 1 < titles.size() ? std::optional(titles[k + 1].pos) : std::nullopt;
        std::size_t end = n;
        if (next) end = *next;
        if ((title.cat == "abstract" || title.cat == "en_abstract") && r.first_chap) end = std::min(end, *r.first_chap);

        for (std::size_t i = title.pos + 1; i < end; ++i) {
            xml::Element& p = *r.paras_list[i];
            const std::string_view t = texts[i];
            // A caption in the abstract or after the acknowledgement keeps a caption's form.
            if (r.tbl_ps.count(&p) || is_contents(p) || t.empty() || r.facts[i].image || r.cap_targets.count(&p))
                continue;
            const auto lv = docxutils::detect_heading(t).level;
            if ((lv && *lv >= 1 && *lv <= 6) || docxutils::is_reference_heading(t) ||
                docxutils::classify_structural_title(t, false) || _is_keywords_line(t) ||
                keywords_label_any_colon(t) || _is_contents_title(t))
                break;
            // The next part's title in a heading style (原创性声明, 个人简历, 攻读学位期间……):
            // the acknowledgement must not run on into the declarations and the CV.
            if (_is_heading_para(p, styles_map, setup.heading_sids)) break;
            apply(p, kind::STRUCTURAL, i, *body_format);
        }
    }
}

}  // namespace vlm::headings_fix
