// The new entry texts written into a copy of the thesis, each rewritten or held entry marked with
// a review comment.
#include "vlm_app/core/docxutils/comments.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/reference_list.hpp"
#include "vlm_app/core/ref_reformat/detail.hpp"
#include "vlm_app/core/ref_reformat/ref_reformat.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <map>
#include <set>
#include <utility>

namespace vlm::ref_reformat {
namespace detail {

std::optional<docxutils::StyleMap> style_map_of(const docxutils::LoadedPackage& pkg, std::ostream* notice) {
    // The styles only sharpen the contents test; a package whose styles part is unreadable is
    // still read, by the text test alone, the same way in both passes.
    return docxutils::load_styles_or_none(pkg, notice, "参考文献区在没有样式表的情况下识别，目录行的识别可能不完整");
}

}  // namespace detail

namespace {

using docxutils::w;

const std::string MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const std::string MATH_NS = "http://schemas.openxmlformats.org/officeDocument/2006/math";

// As in the paragraph records: every text element beneath, joined.
std::string para_text(const xml::Element& p) {
    std::string s;
    for (const xml::Element* t : p.descendants(w("t"))) s += t->text;
    return s;
}

bool non_empty(const std::optional<std::string>& s) { return s && !s->empty(); }

// The text to write: a typed number set off from the entry by a tab keeps its own form, since a
// space put in would stand beside the tab.
std::string text_to_write(const xml::Element& p, const ReformatResult& r) {
    if (r.auto_numbered) return r.new_;
    std::string shown;  // the text with its tabs
    for (const xml::Element* run : p.descendants(w("r")))
        for (const auto& c : run->children()) {
            if (c->tag == w("t")) shown += c->text;
            if (c->tag == w("tab")) shown += "\t";
        }
    static const re::Regex tabbed(R"(^\s*\[\d+\]\t)");
    const auto m = tabbed.match(shown);
    if (!m) return r.new_;
    const std::string number = text::strip(m->str(0));
    return number + detail::without_number_prefix(r.new_);
}

// Whether a bookmark covers some but not all of the paragraph's direct runs: once the text stands
// in the first run alone, a cross-reference to it would show other text.
bool cuts_a_bookmark(const xml::Element& p) {
    const std::string R = w("r"), START = w("bookmarkStart"), END = w("bookmarkEnd"), ID = w("id");
    std::vector<long> runs;
    std::map<std::string, std::pair<long, long>> ranges;  // id to (start, end); outside the paragraph
    for (std::size_t i = 0; i < p.size(); ++i) {
        const xml::Element* c = p.child(i);
        const long at = static_cast<long>(i);
        if (c->tag == R) {
            runs.push_back(at);
        } else if (c->tag == START || c->tag == END) {
            auto& range = ranges.try_emplace(c->get_or(ID, ""), -1, static_cast<long>(p.size())).first->second;
            if (c->tag == START)
                range.first = at;
            else
                range.second = at;
        }
    }
    for (const auto& [id, range] : ranges) {
        std::size_t inside = 0;
        for (long r : runs)
            if (range.first < r && r < range.second) ++inside;
        if (inside > 0 && inside < runs.size()) return true;
    }
    return false;
}

}  // namespace

bool _is_protected_paragraph(const xml::Element& p) {
    static const std::set<std::string> held = {
        w("fldChar"),   w("instrText"),        w("fldSimple"),         w("drawing"),          w("pict"),
        w("object"),    w("sym"),              w("footnoteReference"), w("endnoteReference"), w("commentReference"),
        w("commentRangeStart"), w("commentRangeEnd"), w("ins"),       w("del"),              w("moveFrom"),
        w("moveTo"),    w("rPrChange"),        w("delText"),
        // Characters outside the text elements: a rewrite would drop them.
        w("br"),        w("cr"),               w("noBreakHyphen"),
        "{" + MC_NS + "}AlternateContent", "{" + MATH_NS + "}oMath", "{" + MATH_NS + "}oMathPara"};
    for (const xml::Element* e : p.descendants())
        if (held.count(e->tag)) return true;
    return cuts_a_bookmark(p);
}

namespace {

// The document's paragraphs, one for each record.
std::vector<xml::Element*> paragraphs_of(const xml::Element& root, const std::vector<docxutils::ParagraphRecord>& records) {
    std::vector<xml::Element*> elems = root.iter(w("p"));
    if (records.size() != elems.size()) throw Error("无法对应文档段落。");
    return elems;
}

// The entries' paragraphs as extraction found them, by the same rules on the same records.
std::vector<xml::Element*> entry_paragraphs(const std::vector<xml::Element*>& elems, const ReferenceRegion& region,
                                            std::size_t count) {
    std::vector<xml::Element*> out;
    for (std::size_t i : region.entry_paras) {
        if (out.size() >= count) break;
        out.push_back(elems[i]);
    }
    return out;
}

}  // namespace

std::vector<xml::Element*> _entry_paragraphs(const xml::Element& root,
                                             const std::vector<docxutils::ParagraphRecord>& records,
                                             std::size_t count, const RegionContext* ctx) {
    return entry_paragraphs(paragraphs_of(root, records), _reference_region(records, ctx), count);
}

bool _leave_manager_list(std::vector<ReformatResult>& results, const std::vector<xml::Element*>& paras,
                         std::optional<std::string>& notice) {
    static const re::Regex bibliography(R"(\bADDIN\b.*BIBL)", re::IGNORECASE | re::DOTALL);
    bool managed = false;
    for (const xml::Element* p : paras) {
        std::string code;
        for (const xml::Element* t : p->descendants(w("instrText"))) code += t->text;
        if (!code.empty() && bibliography.found(code)) {
            managed = true;
            break;
        }
    }
    if (!managed) return false;
    for (ReformatResult& r : results) {
        r.kept = true;
        r.warn.reset();
        r.new_ = (r.auto_numbered ? "" : "[" + r.num + "] ") + text::strip(r.old);
    }
    notice = MANAGER_LIST_NOTICE;
    return true;
}

void _hold_entries(std::vector<ReformatResult>& results, const std::vector<xml::Element*>& paras) {
    for (std::size_t i = 0; i < results.size(); ++i) {
        ReformatResult& r = results[i];
        if (r.held || r.kept) continue;
        const xml::Element* p = i < paras.size() ? paras[i] : nullptr;
        const bool cut = p && _is_protected_paragraph(*p);
        if (!r.joined && !cut) continue;
        if (text::strip(r.old) == detail::without_number_prefix(r.new_)) continue;
        r.held = true;
        r.warn = (r.joined ? JOINED_HOLD_NOTE : PROTECTED_HOLD_NOTE) + (non_empty(r.warn) ? "；" + *r.warn : "");
    }
}

void _replace_in_docx(const std::string& src, const std::string& dst, const std::vector<ReformatResult>& given,
                      const std::optional<std::string>& notice) {
    fileio::refuse_overwrite(dst, {src});
    docxutils::LoadedPackage pkg = docxutils::load(src);
    const auto styles = detail::style_map_of(pkg);
    const auto records = docxutils::paragraphs(*pkg.root, styles ? &*styles : nullptr);
    const RegionContext ctx = region_context(pkg, styles ? &*styles : nullptr);
    _replace_in_docx(pkg, records, ctx, src, dst, given, notice);
}

void _replace_in_docx(docxutils::LoadedPackage& pkg, const std::vector<docxutils::ParagraphRecord>& records,
                      const RegionContext& ctx, const std::string& src, const std::string& dst,
                      const std::vector<ReformatResult>& given, const std::optional<std::string>& notice) {
    std::vector<ReformatResult> results = given;
    fileio::refuse_overwrite(dst, {src});
    // The records view the tree's texts: they are read here, before any paragraph is rewritten.
    const std::vector<xml::Element*> elems = paragraphs_of(*pkg.root, records);
    const ReferenceRegion region = _reference_region(records, &ctx);
    const std::vector<xml::Element*> paras = entry_paragraphs(elems, region, results.size());
    _hold_entries(results, paras);

    std::vector<std::pair<xml::Element*, std::string>> pend;
    if (non_empty(notice) && region.heading) pend.emplace_back(elems[*region.heading], *notice);
    bool second_told = !region.second_list;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        // Comments follow the document's order.
        if (!second_told && i < region.entry_paras.size() && region.entry_paras[i] > *region.second_list) {
            pend.emplace_back(elems[*region.second_list], SECOND_LIST_NOTICE);
            second_told = true;
        }
        xml::Element& p = *paras[i];
        const ReformatResult& r = results[i];
        if (r.kept) continue;
        if (r.held) {
            pend.emplace_back(&p, *r.warn + PROPOSAL_LEAD + _shown_text(r));
            continue;
        }
        const bool warned = non_empty(r.warn);
        // A joined entry is compared whole; its numbered paragraph alone never receives its text.
        const std::string old_body =
            r.joined ? text::strip(r.old) : detail::without_number_prefix(para_text(p));
        const std::string new_body = detail::without_number_prefix(r.new_);
        const bool changed = old_body != new_body;
        if (!changed && !warned) continue;
        // Unchanged but with a note: a paragraph a rewrite would cut keeps its text.
        if (!r.joined && !_is_protected_paragraph(p)) {
            const std::string written = text_to_write(p, r);
            _set_para_text(p, written);
            // The text box's stand-in shows what the drawing shows.
            if (xml::Element* twin = docxutils::fallback_twin(p)) _set_para_text(*twin, written);
        }
        pend.emplace_back(&p, _entry_comment(old_body, new_body, r.warn));
    }

    if (!second_told) pend.emplace_back(elems[*region.second_list], SECOND_LIST_NOTICE);

    docxutils::PartReplacements replacements;
    if (!pend.empty()) {
        // Nothing replaced the comments part yet: the tree is the source's own, read once.
        auto comments_root = docxutils::ensure_comments_part(*pkg.zip, replacements);
        long long next_id = docxutils::max_comment_id(*comments_root) + 1;
        const docxutils::CommentStyles styles =
            ctx.styles ? docxutils::comment_styles(*ctx.styles) : docxutils::CommentStyles{};
        for (auto& [para, note] : pend)
            docxutils::add_comment_marker(*para, next_id++, note, *comments_root, styles, COMMENT_AUTHOR, COMMENT_INITIALS);
        replacements.set("word/comments.xml", docxutils::to_doc_xml(*comments_root));
    }
    replacements.set_tree("word/document.xml", *pkg.root);
    pkg.zip->close();
    docxutils::write_docx_files(src, dst, replacements);
}

}  // namespace vlm::ref_reformat
