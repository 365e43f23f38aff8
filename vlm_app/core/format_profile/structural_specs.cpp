// Title and body specs of a template's structural pages and of its reference list.
#include "vlm_app/core/format_profile/level_specs.hpp"
#include "vlm_app/core/format_profile/template_probes.hpp"

#include "vlm_app/core/docxutils/body_text.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace vlm::format_profile {
namespace {

constexpr std::size_t kMaxRefHeadingLength = 24;

bool is_struct_cat(const std::string& cat) {
    return std::find(_struct_cats.begin(), _struct_cats.end(), cat) != _struct_cats.end();
}

bool is_heading_1_to_6(const std::string& t) {
    auto level = docxutils::detect_heading(t).level;
    return level && *level >= 1 && *level <= 6;
}

// A reference entry numbered in square brackets: "[12] ...".
bool is_bracket_entry(const std::string& t) {
    static const re::Regex entry(R"(^\[\d+\])");
    return entry.match(t).has_value();
}

bool cat_empty(const Json& cats, const std::string& key) {
    auto it = cats.find(key);
    return it == cats.end() || !json::truthy(*it);
}

// The paragraphs of one document with their texts, and the forward searches over them. Each
// search's answer depends only on the paragraphs after its start, so one backward pass answers
// every later search: a template full of titles without bodies stays linear.
class Scan {
public:
    explicit Scan(const xml::Element& root) : paras_(root.descendants(docxutils::w("p"))) {
        texts_.reserve(paras_.size());
        titles_.reserve(paras_.size());
        static const std::string TXBX = docxutils::w("txbxContent");
        for (const xml::Element* p : paras_) {
            texts_.push_back(_para_text(*p));
            titles_.push_back(p->find_desc(TXBX) ? text::strip(docxutils::title_text(*p)) : texts_.back());
        }
        hint_.assign(paras_.size(), std::nullopt);
    }

    std::size_t size() const { return paras_.size(); }
    const xml::Element& para(std::size_t i) const { return *paras_[i]; }
    const std::string& text(std::size_t i) const { return texts_[i]; }
    // The text a title is read from: a text box anchored in the paragraph is none of it.
    const std::string& title(std::size_t i) const { return titles_[i]; }

    // First paragraph from `from` on that the body search takes, or size().
    std::size_t next_body(std::size_t from) {
        if (next_body_.empty()) fill(next_body_, [&](std::size_t j) { return is_body_sample(j); });
        return from < next_body_.size() ? next_body_[from] : size();
    }
    // First paragraph from `from` on that ends the reference-entry search, or size().
    std::size_t next_ref_stop(std::size_t from) {
        if (next_ref_stop_.empty()) fill(next_ref_stop_, [&](std::size_t j) { return ends_ref_search(j); });
        return from < next_ref_stop_.size() ? next_ref_stop_[from] : size();
    }
    // Whether the paragraph that ended a reference-entry search is an entry rather than a
    // heading: a heading ends the search without a sample.
    // Whether the paragraph is wholly the template's coloured instruction, which names a title
    // (「摘要（黑体三号居中）」 in red) without being one.
    bool instruction(std::size_t j) { return hint(j) && docxutils::is_wholly_coloured(*paras_[j]); }
    bool is_ref_entry(std::size_t j) const {
        const std::string& t = texts_[j];
        return !docxutils::is_reference_heading(t) && !is_heading_1_to_6(t);
    }

private:
    bool hint(std::size_t j) {
        if (!hint_[j]) hint_[j] = _is_hint_para(*paras_[j]);
        return *hint_[j];
    }
    bool is_body_sample(std::size_t j) {
        const std::string& t = texts_[j];
        if (t.empty() || hint(j)) return false;
        // A template's instruction in parentheses says how the page is set; it shows no format.
        if (docxutils::is_placeholder_or_remark(text::strip_view(t))) return false;
        // Whether a text is a structural title does not depend on the English-abstract flag,
        // which only chooses between the two keyword categories.
        if (docxutils::classify_structural_title(t, false)) return false;
        return !docxutils::is_reference_heading(t) && !is_heading_1_to_6(t);
    }
    bool ends_ref_search(std::size_t j) {
        const std::string& t = texts_[j];
        if (t.empty() || hint(j)) return false;
        return docxutils::is_reference_heading(t) || is_heading_1_to_6(t) || is_bracket_entry(t);
    }
    template <class Pred>
    void fill(std::vector<std::size_t>& next, Pred pred) {
        const std::size_t n = size();
        next.assign(n + 1, n);
        for (std::size_t j = n; j-- > 0;) next[j] = pred(j) ? j : next[j + 1];
    }

    std::vector<xml::Element*> paras_;
    std::vector<std::string> texts_, titles_;
    std::vector<std::optional<bool>> hint_;
    std::vector<std::size_t> next_body_, next_ref_stop_;
};

}  // namespace

void _extract_structural_dual_specs(const xml::Element* root, Json& cats, const docxutils::StyleMap* styles,
                                    const docxutils::DocDefaults* defs) {
    if (cats.is_null()) cats = Json::object();
    if (!cats.is_object()) throw Error("模板批注规范格式错误：cats 应为对象。");
    if (!root || root->children().empty()) return;

    Scan scan(*root);
    auto store = [&](const std::string& key, std::size_t i) {
        LevelSpec spec = _para_xml_spec(scan.para(i), styles, defs);
        if (json::truthy(spec)) cats[key] = std::move(spec);
    };

    // A contents line reads like the title it lists (「参考文献11」) but is set as the contents is.
    auto contents_line = [&](std::size_t i) {
        const xml::Element* ppr = scan.para(i).find(docxutils::w("pPr"));
        const xml::Element* ps = ppr ? ppr->find(docxutils::w("pStyle")) : nullptr;
        return docxutils::_para_in_toc(scan.para(i), scan.text(i), ps ? ps->get(docxutils::w("val")) : docxutils::Attr{},
                                       styles);
    };
    // A note set smaller than the abstract it explains (「每个关键词组的第一个字母大写…」 in 五号) is
    // no sample of it: the abstract's next body paragraph, when larger, before the next title and
    // in no heading style, is.
    auto size_of = [&](std::size_t i) { return json::get(_para_xml_spec(scan.para(i), styles, defs), "sz"); };
    auto explained_text = [&](std::size_t j) {
        const Json sz = size_of(j);
        if (!sz.is_number_integer()) return j;
        const std::size_t k = scan.next_body(j + 1);
        if (k >= scan.size()) return j;
        for (std::size_t m = j + 1; m < k; ++m)
            if (!scan.text(m).empty() && (docxutils::classify_structural_title(scan.text(m), false) ||
                                          docxutils::is_reference_heading(scan.text(m)) ||
                                          is_heading_1_to_6(scan.text(m))))
                return j;
        if (docxutils::heading_level(scan.para(k), styles)) return j;
        const Json next = size_of(k);
        return next.is_number_integer() && next.get<long long>() > sz.get<long long>() ? k : j;
    };
    bool seen_en_abstract = false;
    for (std::size_t i = 0; i < scan.size(); ++i) {
        const std::string& t = scan.title(i);
        if (t.empty() || contents_line(i) || scan.instruction(i)) continue;

        if (docxutils::is_reference_heading(t) && text::length(t) <= kMaxRefHeadingLength) {
            if (cat_empty(cats, "reference_heading")) store("reference_heading", i);
            if (cat_empty(cats, "reference")) {
                std::size_t j = scan.next_ref_stop(i + 1);
                if (j < scan.size() && scan.is_ref_entry(j)) store("reference", j);
            }
            continue;
        }

        std::optional<std::string> cat = docxutils::classify_structural_title(t, seen_en_abstract);
        if (!cat || !is_struct_cat(*cat)) continue;
        if (*cat == "en_abstract") seen_en_abstract = true;

        const std::string tkey = *cat + "_title";
        if (cat_empty(cats, tkey)) store(tkey, i);
        if (cat_empty(cats, *cat)) {
            std::size_t j = scan.next_body(i + 1);
            const bool abstract = *cat == "abstract" || *cat == "en_abstract";
            if (j < scan.size()) store(*cat, abstract ? explained_text(j) : j);
        }
    }
}

}  // namespace vlm::format_profile
