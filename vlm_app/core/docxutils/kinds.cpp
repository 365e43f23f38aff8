// The one classification of a paragraph's kind.
#include "vlm_app/core/docxutils/kinds.hpp"

#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/wml.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <optional>
#include <utility>
#include <string_view>
#include <unordered_map>

namespace vlm::docxutils {
namespace {

// A caption is short and no sentence: one that opens with a figure number reads on and ends with
// its full stop, or leads on to what follows with a colon or a comma.
bool short_line(std::string_view t) {
    for (std::string_view end : {"。", "：", ":", "，", ",", "；", ";"})
        if (text::ends_with(t, end)) return false;
    return !text::longer_than(t, 60);
}

// Word's own Chinese labels are 「图表」 for a figure and 「表格」 for a table.
CaptionOf named_by(std::string_view word) {
    if (text::starts_with(word, "图") || text::starts_with(word, "Fig")) return CaptionOf::figure;
    if (text::contains(word, "表") || text::starts_with(word, "Tab")) return CaptionOf::table;
    return CaptionOf::other;
}

// Whether `t` may open with a caption's word: each of them, and the 「续表」 label, begins with one
// of these characters (「表」 may follow white space in the pattern). Most lines are told by their
// first bytes, without the patterns.
bool may_open_caption(std::string_view t) {
    if (t.empty()) return false;
    switch (t[0]) {
        case 'F': case 'T': case 'C': case 'A': return true;
        default: break;
    }
    for (std::string_view c : {"续", "表", "图", "代", "算"})
        if (t.starts_with(c)) return true;
    std::size_t i = 0;
    return text::is_space(text::decode(t, i));
}

// Whether `t` may open with a bracket, plain or full-width: a sub-figure's label, an equation's
// number.
bool opens_with_bracket(std::string_view t) { return t.starts_with('(') || t.starts_with("（"); }

bool monospace(std::string_view font) {
    static constexpr std::array<std::string_view, 12> kMono = {
        "consolas",    "courier new",   "courier",     "menlo",         "monaco",          "source code pro",
        "lucida console", "fira code", "inconsolata", "cascadia code", "andale mono", "jetbrains mono"};
    const std::string f = text::lower(text::strip(font));
    for (std::string_view m : kMono)
        if (f == m) return true;
    return text::contains(f, "mono");
}

}  // namespace

CaptionOf caption_words(std::string_view t, bool number_by_field) {
    if (!may_open_caption(t)) return CaptionOf::none;
    static const re::Regex continued(R"(^续\s*表\s*(?:[（(].*[）)])?$)");
    if (continued.match(t)) return CaptionOf::table;
    if (!short_line(t)) return CaptionOf::none;
    static const re::Regex typed(
        R"(^(续?\s*表格?|图表?|代码|算法|Fig\.|Figure|Tab\.|Table|Code|Algorithm)\s*[0-9０-９]+(?:\s*[.．\-－—–]\s*[0-9０-９]+)*(?![0-9０-９]))");
    // A number a field makes may be empty until Word updates it: the word alone opens the caption.
    static const re::Regex by_field(R"(^(续?\s*表格?|图表?|代码|算法|Fig\.|Figure|Tab\.|Table|Code|Algorithm)(?![A-Za-z]))");
    auto m = typed.match(t);
    if (!m && number_by_field) m = by_field.match(t);
    return m ? named_by(m->str(1)) : CaptionOf::none;
}

bool is_subfigure_label(std::string_view t) {
    static const re::Regex sub_label(R"(^[（(]?[a-z][）)]\s*\S)");
    // A lettered list item reads 「a. 数据预处理」 as well; only the labels of two sub-figures in
    // order, a then b, tell a line of them.
    static const re::Regex labels(R"(^[（(]?a\s*[）)．.、]\s*\S.*?(?:\s|[）)])[（(]?b\s*[）)．.、]\s*\S)");
    // Both open with a bracket or a small Latin letter.
    if (!opens_with_bracket(t) && !(!t.empty() && t[0] >= 'a' && t[0] <= 'z')) return false;
    return (sub_label.match(t) || labels.match(t)) && short_line(t);
}

bool is_picture_tag(xml::Name tag) {
    // Told by the local name in any namespace; the last letter rules out nearly every tag first.
    const std::string_view t = tag;
    if (t.empty()) return false;
    switch (t.back()) {
        case 'p': return t.ends_with("}blip") || t.ends_with("}wgp");
        case 'a': return t.ends_with("}imagedata");
        case 'c': return t.ends_with("}wpc");
        default: return false;
    }
}

bool holds_picture(const xml::Element& p) {
    return !p.for_each_descendant(
        [](const xml::Element& e) { return is_picture_tag(e.tag) ? xml::Visit::stop : xml::Visit::go_on; });
}

bool is_equation_layout_table(const xml::Element& tbl) {
    static const xml::Name TR(w("tr")), TC(w("tc")), T(w("t"));
    const xml::Element* row = nullptr;
    for (const auto& c : tbl.children()) {
        if (c->tag != TR) continue;
        if (row) return false;
        row = c.get();
    }
    if (!row) return false;
    std::size_t numbers = 0;
    for (const auto& cell : row->children()) {
        if (cell->tag != TC) continue;
        std::string joined;
        cell->for_each_descendant([&](const xml::Element& e) {
            if (e.tag == T) joined.append(e.text.view());
            return joined.size() > 200 ? xml::Visit::stop : xml::Visit::go_on;
        });
        const std::string_view t = text::strip_view(joined);
        if (t.empty()) continue;
        if (!is_equation_number(t)) return false;
        ++numbers;
    }
    return numbers == 1;
}

bool is_equation_number(std::string_view t) {
    static const re::Regex number(R"(^[（(]\s*[0-9０-９]+(?:\s*[.．\-－—–]\s*[0-9０-９]+)*\s*[）)]$)");
    return opens_with_bracket(t) && number.match(t).has_value();
}

bool is_caption_style(const StyleMap& styles, const Attr& style_id) {
    static const re::Regex caption(R"(caption|题注|图题|表题|图表标题|图标题|表标题|图注|表注)", re::IGNORECASE);
    bool found = false;
    for_each_in_chain(styles, style_id, [&](const StyleRecord& rec) {
        found = rec.name && caption.found(*rec.name);
        return !found;
    });
    return found;
}

namespace {

// The texts `is_code_line` is asked about: they need not all be joined to tell.
std::string code_texts(const xml::Element& p) {
    static const xml::Name T(w("t"));
    std::string joined;
    p.for_each_descendant([&](const xml::Element& e) {
        if (e.tag == T) joined.append(e.text.view());
        return joined.size() > 400 ? xml::Visit::stop : xml::Visit::go_on;
    });
    return joined;
}

}  // namespace

bool is_code_paragraph(const xml::Element& p, const StyleMap* styles) {
    return is_code_paragraph(p, styles, code_texts(p));
}

bool is_code_paragraph(const xml::Element& p, const StyleMap* styles, std::string_view texts) {
    static const xml::Name R(w("r")), T(w("t")), PPR(w("pPr")), PSTYLE(w("pStyle")), RPR(w("rPr")),
        RFONTS(w("rFonts")), VAL(w("val")), ASCII(w("ascii")), HANSI(w("hAnsi"));
    // Most paragraphs name no style, or no map is given: then there is no chain to follow.
    const xml::Element* ppr = p.find(PPR);
    const xml::Element* ps = ppr ? ppr->find(PSTYLE) : nullptr;
    const xml::Text* sid = styles && ps ? ps->attr(VAL) : nullptr;
    Attr style_font;
    if (sid && !sid->empty()) {
        bool named = false;
        for_each_in_chain(*styles, Attr(sid->str()), [&](const StyleRecord& rec) {
            const std::string nm = rec.name.value_or("");
            // Word's own "HTML Preformatted" and "Plain Text" are the styles listings are pasted in.
            const std::string lowered = text::lower(nm);
            named = text::contains(lowered, "code") || text::contains(lowered, "preformatted") ||
                    text::contains(lowered, "plain text") || text::contains(nm, "代码") || text::contains(nm, "程序") ||
                    text::contains(nm, "源码") || text::contains(nm, "纯文本") || text::contains(nm, "预设格式");
            if (!named && !style_font) {
                Attr a = rec.rPr.get("ascii");
                if (!non_empty(a)) a = rec.rPr.get("hAnsi");
                if (non_empty(a)) style_font = a;
            }
            return !named;
        });
        if (named) return true;
    }
    // Whether the run's texts, at any depth, are all blank; they need not be joined to tell.
    auto blank = [&](const xml::Element& r) {
        return r.for_each_descendant([&](const xml::Element& e) {
            if (wml::is_properties(e)) return xml::Visit::skip_subtree;
            return e.tag == T && !text::strip_view(e.text).empty() ? xml::Visit::stop : xml::Visit::go_on;
        });
    };
    // The run's own font, else its style's; none when neither is written with some text.
    auto font_of = [&](const xml::Element& r) -> std::optional<std::string_view> {
        const xml::Element* rpr = r.find(RPR);
        if (const xml::Element* rf = rpr ? rpr->find(RFONTS) : nullptr)
            for (const xml::Name& slot : {ASCII, HANSI})
                if (const xml::Text* f = rf->attr(slot); f && !f->empty()) return f->view();
        if (style_font) return std::string_view(*style_font);
        return std::nullopt;
    };
    // Code when every run holding text is set in a monospace font, and there is one; a run
    // whose texts are all blank is passed over.
    bool any = false, code = true;
    auto visit = [&](const xml::Element& r) {
        if (r.tag != R || blank(r)) return true;
        const std::optional<std::string_view> font = font_of(r);
        if (!font || !monospace(*font)) {
            code = false;
            return false;
        }
        any = true;
        return true;
    };
    if (visit(p))
        p.for_each_descendant([&](const xml::Element& r) {
            if (wml::is_properties(r)) return xml::Visit::skip_subtree;
            return visit(r) ? xml::Visit::go_on : xml::Visit::stop;
        });
    if (code && any) return true;
    // A listing typed in the body's fonts is told by its text alone.
    return is_code_line(texts);
}

namespace {

// Whether a line can be a statement at all, judged on its bytes: every form of a statement holds a
// bracket, '=' or ':', begins with a keyword, a string or "S", or creates a table. Replacing
// strings by " S " and cutting comments only takes characters away or begins the line with "S",
// so a line this rules out is no code line; prose, nearly every line, costs one scan.
bool may_be_statement(std::string_view t) {
    if (text::holds_ascii_of(t, "=(){}[]:") || text::contains(t, "CREATE")) return true;
    const char first = t.front();
    if (first == '\'' || first == '"' || first == '`' || first == 'S') return true;
    for (std::string_view kw : {"import", "from", "def", "class", "return", "print", "#include"})
        if (t.starts_with(kw)) return true;
    return false;
}

// Whether `t` opens with a well-formed character of U+3000 to U+9FFF, as most Chinese text does.
bool opens_with_ideograph(std::string_view t) {
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    return t.size() >= 3 && p[0] >= 0xE3 && p[0] <= 0xE9 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80;
}

}  // namespace

bool is_code_line(std::string_view line) {
    const std::string_view t = text::strip_view(line);
    if (t.empty() || t.size() > 400) return false;
    // No string or comment opens with a Chinese character, so one that opens the line stays for the
    // pattern of Chinese below to find: such a line, most prose, is told at once.
    if (opens_with_ideograph(t)) return false;
    if (!may_be_statement(t)) return false;
    // Strings and a trailing comment may hold anything, Chinese included. A line with neither a
    // quote nor a comment mark is read as it stands.
    std::string code;
    std::string_view c = t;
    if (text::holds_ascii_of(t, "'\"`#") || text::contains(t, "//")) {
        static const re::Regex strings(R"('[^']*'|"[^"]*"|`[^`]*`)");
        code = strings.sub(t, [](const re::Match&) { return std::string(" S "); });
        static const re::Regex comment(R"((?://|#(?!include)).*$)");
        code = comment.sub(code, [](const re::Match&) { return std::string(); });
        c = text::strip_view(code);
    }
    if (c.empty()) return false;
    static const re::Regex chinese(R"([\x{3000}-\x{9fff}\x{ff00}-\x{ffef}])");
    static const re::Regex prose(R"((?:\b[A-Za-z]+ ){3,}[A-Za-z]+\b)");
    if (chinese.found(c) || prose.found(c)) return false;
    static const re::Regex statement(
        R"(^(?:[{}()\[\]]\s*;?|.*[=(){}\[\]].*[;{(]|[A-Za-z_][\w.\[\]\s]*(?:,\s*[A-Za-z_]\w*)*\s*[-+*/]?=(?!=)\s*\S.*|)"
        R"([A-Za-z_]\w*(?:(?:\.|->|::)[A-Za-z_]\w*(?:\(.*\))?)+\s*\(.*\)\s*[.;]?\w*(?:\(\))?|)"
        R"((?:[A-Za-z_][\w:*&<>]*\s+){0,2}[A-Za-z_][\w:]*\([^()]*\)\s*(?:const\s*)?\{?|)"
        R"((?:import|from\s+[\w.]+\s+import|def|class|return|print|#include)\b.*|(?:if|elif|while|for|else)\b.*:|)"
        R"(\)\s*ENGINE\s*=.*|(?:PRIMARY\s+|UNIQUE\s+)?KEY\s*\(.*|S\s+\w+(?:\(\d+\))?(?:\s+[A-Z]+)*\s*,?|.*\bCREATE\s+TABLE\b.*)$)");
    return statement.match(c).has_value();
}

namespace {

// Calls `f` with each paragraph's label beneath `root`, null where it has none, in the order
// `paragraphs` lists the paragraphs.
template <class F>
void for_each_label(const xml::Element& root, const std::map<const xml::Element*, ListLabel>& labels, F&& f) {
    static const xml::Name P(w("p"));
    root.for_each_descendant([&](const xml::Element& e) {
        if (e.tag != P) return xml::Visit::go_on;
        const auto it = labels.find(&e);
        f(it == labels.end() ? nullptr : &it->second);
        return xml::Visit::go_on;
    });
}

CaptionOf caption_of_label(const ListLabel* l) { return l ? caption_words(text::strip(l->text)) : CaptionOf::none; }

// A level whose label is empty shows nothing beside the text; one in a number format this model
// cannot write shows a label all the same.
bool shows_label(const ListLabel* l) { return l && (!l->rendered || !text::strip_view(l->text).empty()); }

}  // namespace

std::vector<CaptionOf> caption_labels(const xml::Element& root, const std::map<const xml::Element*, ListLabel>& labels) {
    std::vector<CaptionOf> out;
    if (!labels.empty()) for_each_label(root, labels, [&](const ListLabel* l) { out.push_back(caption_of_label(l)); });
    return out;
}

DocumentKinds::DocumentKinds(const std::vector<ParagraphRecord>& paras, const StyleMap* styles,
                             std::vector<CaptionOf> labels)
    : styles_(styles), labels_(std::move(labels)), kept_(paras.size(), kUnread) {
    // Per style id: paragraphs with text, those of them that are captions by their words, and
    // those that are chapter titles.
    struct Counts {
        std::size_t with_text = 0, captions = 0, chapters = 0;
    };
    std::unordered_map<std::string, Counts> counts;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const ParagraphRecord& p = paras[i];
        if (p.in_table || p.in_toc || !non_empty(p.style)) continue;
        const std::string_view t = text::strip_view(p.text);
        if (t.empty()) continue;
        Counts& n = counts[*p.style];
        ++n.with_text;
        // Only a caption's words tell: short lettered lines are list items as often as sub-labels.
        if (own_words(p, i, t) != CaptionOf::none) ++n.captions;
        const std::optional<int> level = heading_level(p, styles);
        if (level ? *level == 1 : detect_heading(t).level == 1 && !is_numbered_sentence(t)) ++n.chapters;
    }
    const Attr normal = styles ? default_paragraph_style(*styles) : Attr{};
    for (const auto& [sid, n] : counts) {
        if (sid == normal) continue;
        if (n.captions && 2 * n.captions > n.with_text) caption_styles_.insert(sid);
        if (n.chapters && 2 * n.chapters > n.with_text) title_styles_.insert(sid);
    }
    // Labels drawn as lines of their own inside a figure, between its picture and its caption.
    constexpr std::size_t kFigureLines = 8;
    constexpr std::size_t kLabelLength = 20;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        if (paras[i].in_table || !paras[i].holds_picture) continue;
        std::vector<std::size_t> lines;
        for (std::size_t j = i + 1; j < paras.size() && j <= i + kFigureLines; ++j) {
            const ParagraphRecord& q = paras[j];
            const std::string_view t = text::strip_view(q.text);
            if (q.in_table) break;
            if (t.empty()) continue;
            if (own_words(q, j, t) == CaptionOf::figure) {
                figure_labels_.insert(lines.begin(), lines.end());
                break;
            }
            if (!short_line(t) || text::longer_than(t, kLabelLength) || detect_heading(t).level) break;
            lines.push_back(j);
        }
    }
    // Every paragraph asks; each style's chain is walked once.
    if (!styles) return;
    static const re::Regex title(R"(^\s*(?:title|标题)\s*$)", re::IGNORECASE);
    for (const StyleMap::Entry& e : *styles) {
        if (!non_empty(e.id)) continue;
        if (is_caption_style(*styles, e.id)) caption_styles_.insert(*e.id);
        bool titled = false;
        for_each_in_chain(*styles, e.id, [&](const StyleRecord& rec) {
            titled = rec.name && title.match(*rec.name);
            return !titled;
        });
        if (titled) title_styles_.insert(*e.id);
    }
}

bool DocumentKinds::caption_style(const Attr& style_id) const {
    return non_empty(style_id) && caption_styles_.count(*style_id);
}

bool DocumentKinds::title_style(const Attr& style_id) const {
    return non_empty(style_id) && title_styles_.count(*style_id);
}

CaptionOf DocumentKinds::own_words(const ParagraphRecord& p, std::size_t i, std::string_view t) const {
    if (const CaptionOf typed = caption_words(t, p.caption_field); typed != CaptionOf::none) return typed;
    // A number Word writes from a list level that carries the caption's words ("图1-%1").
    return short_line(t) ? label_of(i) : CaptionOf::none;
}

CaptionOf DocumentKinds::caption_of(const std::vector<ParagraphRecord>& paras, std::size_t i, std::string_view t) const {
    return kind(paras, i, t) == ParaKind::caption ? own_words(paras[i], i, t) : CaptionOf::none;
}

ParaKind DocumentKinds::kind(const std::vector<ParagraphRecord>& paras, std::size_t i, std::string_view t) const {
    const ParagraphRecord& p = paras.at(i);
    // Kept only for the text the record holds: a caller may ask of another text in its place.
    const std::string_view own = text::strip_view(p.text);
    if (i >= kept_.size() || t.data() != own.data() || t.size() != own.size()) return read_kind(p, i, t);
    if (kept_[i] == kUnread) kept_[i] = static_cast<std::int8_t>(read_kind(p, i, t));
    return static_cast<ParaKind>(kept_[i]);
}

ParaKind DocumentKinds::read_kind(const ParagraphRecord& p, std::size_t i, std::string_view t) const {
    if (p.in_table) return ParaKind::table_cell;
    if (p.in_toc || is_toc_residue(t)) return ParaKind::contents;
    // An equation set on a line of its own shows at most its number, which alignment and tabs
    // place; a sentence that holds a formula is body text all the same.
    if (is_equation_number(t) || (t.empty() && p.holds_equation)) return ParaKind::equation_line;
    if (t.empty()) return ParaKind::empty;
    if (own_words(p, i, t) != CaptionOf::none) return ParaKind::caption;
    if (is_subfigure_label(t) || figure_labels_.count(i)) return ParaKind::subfigure_label;
    if (caption_style(p.style)) return ParaKind::caption;
    if (p.code) return ParaKind::code;
    return ParaKind::body;
}

std::vector<bool> list_items(const xml::Element& root, const std::map<const xml::Element*, ListLabel>& labels) {
    std::vector<bool> out;
    if (!labels.empty()) for_each_label(root, labels, [&](const ListLabel* l) { out.push_back(shows_label(l)); });
    return out;
}

ParagraphLabels paragraph_labels(const LoadedPackage& pkg, const xml::Element& root, const StyleMap* styles) {
    ParagraphLabels out;
    try {
        if (const xml::Element* numbering = pkg.part("word/numbering.xml")) {
            const xml::Element* styles_part = styles ? nullptr : pkg.part("word/styles.xml");
            const StyleMap own = styles_part ? style_map(*styles_part) : StyleMap{};
            const ListNumbering lists = ListNumbering::over(numbering, styles ? *styles : own);
            const auto labels = lists.labels(root);
            if (!labels.empty())
                for_each_label(root, labels, [&](const ListLabel* l) {
                    out.captions.push_back(caption_of_label(l));
                    out.list_items.push_back(shows_label(l));
                });
        }
    } catch (const Error&) {
        // Word shows no numbers from a part it cannot read either.
        out = {};
    }
    return out;
}

std::vector<CaptionOf> caption_labels(const LoadedPackage& pkg, const xml::Element& root, const StyleMap* styles) {
    return paragraph_labels(pkg, root, styles).captions;
}

DocumentKinds document_kinds(const LoadedPackage& pkg, const xml::Element& root,
                             const std::vector<ParagraphRecord>& paras, const StyleMap* styles) {
    return DocumentKinds(paras, styles, caption_labels(pkg, root));
}

}  // namespace vlm::docxutils
