/*
 * Writes change records into a document as Word comments and takes out those an earlier run left
 * there. Each record's text is chosen by its kind, reworded when the run only annotates, and
 * anchored on the record's paragraph under the base name or, for notices, a suffixed one.
 * _strip_our_comments finds earlier comments by signature and wording together, so every text
 * built here needs its counterpart in _is_fixer_comment_text. Stripping belongs before applying:
 * it edits the tree and the replacements, while the input package keeps its old comments part,
 * which is still read for ids and for texts already anchored.
 */
#include "vlm_app/core/headings_fix/review_comments.hpp"

#include "vlm_app/core/docxutils/comment_texts.hpp"
#include "vlm_app/core/docxutils/comments.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <array>
#include <exception>
#include <map>
#include <memory>

namespace vlm::headings_fix {

using docxutils::w;

namespace {

const std::string COMMENTS_NAME = "word/comments.xml";
const std::string DOCUMENT_NAME = "word/document.xml";
const std::string NOTICE_SUFFIX = "·提示";
const std::string DEFAULT_BASE = "Velmora";

// These fixed texts are both written and recognised. Once one is reworded, comments carrying the
// old wording no longer match and stay in the document on the next run.
const std::string BODY_TEXT = "正文格式：按模板统一字体/字号/缩进/行距";
const std::string NUMBERING_TEXT = "自动编号已转为正文（移除 numPr，保留文字）";
const std::string CAPTION_TEXT = "题注格式：按模板修正";
const std::string SUSPECTED_TEXT = "此段紧邻表格/图片且字号较小，可能是题注或来源说明，已保留原格式，请确认";
const std::string APPENDIX_TEXT =
    "附录：已按模板修正标题格式。附录正文格式各异（数据表/图片/问卷等），软件不自动修改，请对照学校要求自行处理。";
const std::string KEYWORDS_TEXT =
    "关键词：此行格式未自动修改。请对照学校模板核对\"关键词：\"标签的加粗设置（一般标签加粗、具体关键词内容不加粗）。";
const std::string OTHER_TEXT = "格式修正：按模板调整";

// An empty name counts as none. Stripping and applying both take the base from here, so a later
// run given the same author finds its own signatures.
std::string base_name(const std::optional<std::string>& author) {
    return author && !author->empty() ? *author : DEFAULT_BASE;
}

bool is_ours_by_author(const std::string& who, const std::string& base) {
    // The separator is part of the prefix test: "Velmora·提示" belongs to the base "Velmora",
    // "Velmora2" does not.
    return who == base || text::starts_with(who, base + "·");
}

// Returns a reference to one of its arguments, so a result drawn from a temporary must be used
// within the same full expression, as the concatenations below do.
const std::string& first_set(const std::string& a, const std::string& b) { return !a.empty() ? a : b; }

// `t` as a pattern that matches it literally.
std::string literal(std::string_view t) {
    std::string out;
    for (char c : t) {
        // Going byte by byte is sound in UTF-8: no byte of a multi-byte character equals one of
        // these ASCII signs.
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Every w:t text inside the comment joined, nothing between paragraphs.
std::string comment_text(const xml::Element& comment) {
    static const std::string T = w("t");
    std::string out;
    for (const xml::Element* t : comment.iter(T)) out += t->text;
    return out;
}

// The input's comment texts by id, read once and only when first asked for.
class InputComments {
public:
    explicit InputComments(const docxutils::LoadedPackage& pkg) : pkg_(pkg) {}
    const std::multimap<std::string, std::string>& by_id() {
        if (!loaded_) {
            // Set before the read, so a part that fails to parse is tried once and not again for
            // each paragraph.
            loaded_ = true;
            try {
                if (const xml::Element* root = pkg_.part(COMMENTS_NAME))
                    for (const auto& c : root->children())
                        if (c->tag == w("comment"))
                            if (auto id = c->get(w("id"))) texts_.emplace(*id, comment_text(*c));
            } catch (const std::exception&) {
                // An unreadable part anchors nothing: every notice is added.
                texts_.clear();
            }
        }
        return texts_;
    }

private:
    const docxutils::LoadedPackage& pkg_;
    bool loaded_ = false;
    // A multimap, because the input may give one id to several comments; texts_on then returns all
    // their texts.
    std::multimap<std::string, std::string> texts_;
};

std::set<std::string> texts_on(InputComments& input, const xml::Element& p) {
    std::set<std::string> out;
    std::set<std::string> ids;
    for (const xml::Element* ref : p.iter(w("commentReference")))
        if (auto id = ref->get(w("id"))) ids.insert(*id);
    // A paragraph without references ends here, so the comments part is not parsed on its account.
    if (ids.empty()) return out;
    const auto& by_id = input.by_id();
    for (const std::string& id : ids) {
        auto [lo, hi] = by_id.equal_range(id);
        for (auto it = lo; it != hi; ++it) out.insert(it->second);
    }
    return out;
}

}  // namespace

bool _is_notice(std::string_view kind) { return text::ends_with(kind, "_note") || kind == kind::SUSPECTED_CAPTION; }

namespace {

std::string comment_text_as_done(const ChangeRecord& c) {
    const std::string_view k = c.kind;
    // What the paragraph showed and what is required, where the record knows it.
    const std::string differs = c.extra().differs.value_or("");
    // Prefers the concrete difference to the general wording: label "正文格式" with "字号 五号 → 小四" gives
    // "正文格式：字号 五号 → 小四", and an empty difference gives `otherwise`.
    auto naming = [&](const char* label, const std::string& otherwise) {
        return differs.empty() ? otherwise : std::string(label) + "：" + differs;
    };
    if (k == kind::HEADING) {
        // With the style unchanged an arrow from old to new would say nothing, so only the format
        // differences are named. Without any differences the style wording below is used even
        // then.
        if (c.old.str() == c.new_.str() && !differs.empty()) return "标题格式：" + differs;
        return "标题样式：" + first_set(c.old, "（无样式）") + " → " + first_set(c.new_name(), c.new_) +
               "，套样式后可生成目录" + (differs.empty() ? "" : "；格式：" + differs);
    }
    if (k == kind::BODY) return naming("正文格式", BODY_TEXT);
    if (k == kind::IMAGE) return "图片处理：" + first_set(c.new_name(), c.new_);
    if (k == kind::REFERENCE) return naming("参考文献条目", "参考文献条目：" + first_set(c.new_name(), c.new_));
    if (k == kind::REFERENCE_HEADING) return naming("参考文献标题", "参考文献标题：" + first_set(c.new_name(), c.new_));
    if (k == kind::NUMBERING) return NUMBERING_TEXT;
    if (k == kind::PUNCTUATION) return "标点修正：半角→全角（" + std::to_string(c.extra().count.value_or(0)) + "处）";
    if (k == kind::TABLE_CAPTION || k == kind::FIGURE_CAPTION || k == kind::TABLE_NOTE || k == kind::FIGURE_NOTE)
        return naming("题注格式", CAPTION_TEXT);
    if (k == kind::STRUCTURAL_TITLE) return naming("结构页标题格式", OTHER_TEXT);
    if (k == kind::STRUCTURAL) return naming("结构页正文格式", OTHER_TEXT);
    if (k == kind::MARGIN) return naming("页边距", "页边距：按模板修正为 " + c.new_.str());
    if (k == kind::SUSPECTED_CAPTION) {
        // The record's own note wins over the general text; a missing or empty one falls back to
        // it.
        const std::optional<std::string>& note = c.extra().note;
        return note && !note->empty() ? *note : SUSPECTED_TEXT;
    }
    if (k == kind::APPENDIX_NOTE) return APPENDIX_TEXT;
    if (k == kind::KEYWORDS_NOTE) return KEYWORDS_TEXT;
    return OTHER_TEXT;
}

}  // namespace

std::string _to_be_done(std::string_view done) {
    static const std::pair<std::string_view, std::string_view> WORDING[] = {
        {"已按模板", "应按模板"}, {"：按模板", "：应按模板"}, {"已转为", "应转为"}, {"已清除", "应清除"}, {"已降级", "应降级"}};
    std::string out(done);
    // A plain phrase replacement: "题注格式：按模板修正" becomes "题注格式：应按模板修正". A text with none of the
    // phrases, such as the punctuation one, comes back as it was, and a second pass changes
    // nothing more.
    for (const auto& [from, to] : WORDING) out = text::replace_all(out, std::string(from), std::string(to));
    return out;
}

std::string _comment_text_for_change(const ChangeRecord& c) {
    // An annotated copy changes nothing: its comments say what a fix would do.
    return _modify ? comment_text_as_done(c) : _to_be_done(comment_text_as_done(c));
}

std::string _initials_for(const std::optional<std::string>& author) {
    // A name of blanks only counts as no name and gets the default initials; "Velmora" gives "Ve".
    std::string t = text::strip(author.value_or(""));
    if (t.empty()) return docxutils::DEFAULT_COMMENT_INITIALS;
    return text::left(t, 2);
}

bool _is_fixer_comment_text(std::string_view t) {
    static const std::array<const std::string*, 11> FIXED = {
        &BODY_TEXT, &NUMBERING_TEXT, &CAPTION_TEXT, &SUSPECTED_TEXT, &APPENDIX_TEXT, &KEYWORDS_TEXT, &OTHER_TEXT,
        // The reference reformatter's.
        &docxutils::CLEAN_NOTE, &docxutils::MISSING_YEAR_WARNING, &docxutils::UNCERTAIN_PARSE_WARNING,
        &docxutils::UNCERTAIN_UNCHANGED_WARNING};
    // Both wordings are tried, since the earlier run may have fixed the document or only annotated
    // it.
    for (const std::string* f : FIXED)
        if (t == *f || t == _to_be_done(*f)) return true;
    // Only the middle of this text varies. At most 16 characters are allowed between lead and
    // tail, so a longer remark put between the same words is not taken for the fixer's.
    if (text::starts_with(t, docxutils::OTHER_SYSTEM_LEAD) && text::ends_with(t, docxutils::OTHER_SYSTEM_TAIL) &&
        text::length(t) <= text::length(docxutils::OTHER_SYSTEM_LEAD + docxutils::OTHER_SYSTEM_TAIL) + 16)
        return true;
    // What the reference reformatter names as changed in an entry.
    static const std::string ref_change = [] {
        // The change words are joined into one alternation, each escaped, so a sign in a word
        // cannot act as pattern syntax. The pattern is built once, on first use.
        std::string alternation;
        for (std::string_view word : docxutils::CHANGE_WORDS)
            alternation += (alternation.empty() ? "" : "|") + literal(word);
        return "(?:" + alternation + ")";
    }();
    // An entry held as it stands, with the reason, the entry's warning if any, and the text proposed.
    static const std::string ref_held =
        "(?:" + literal(docxutils::JOINED_HOLD_NOTE) + "|" + literal(docxutils::PROTECTED_HOLD_NOTE) + ")(?:；(?:" +
        literal(docxutils::MISSING_YEAR_WARNING) + "|" + literal(docxutils::UNCERTAIN_PARSE_WARNING) + "|" +
        literal(docxutils::UNCERTAIN_UNCHANGED_WARNING) + "))?" + literal(docxutils::PROPOSAL_LEAD) + "(?s:.+)";
    // One property as shown and as required (「字号 五号 → 小四」).
    static const std::string difference = "[^；→]+ → [^；→]+";
    // The texts built from a frame, each with only the values the fixer can put into it. A hand
    // comment that merely starts like one ("参考文献条目：请补全作者") does not match.
    static const re::Regex framed(
        std::string("^(?:") +
        "标题样式：.* → .*，套样式后可生成目录(?:；格式：" + difference + "(?:；" + difference + ")*)?"
        "|(?:页边距|正文格式|题注格式|结构页标题格式|结构页正文格式|参考文献条目|参考文献标题|标题格式)：" + difference +
        "(?:；" + difference + ")*"
        "|图片处理：(?:(?:浮动→内嵌|超宽缩放|段落格式归一化)(?: / (?:浮动→内嵌|超宽缩放|段落格式归一化))*)?"
        "|参考文献(?:条目|标题)：(?:（同模板）|[已应]清除悬挂缩进"
        "|(?:字体[^/]*|字号[^/]*|首行缩进[^/]*字符|固定值[^/]*磅)(?: / (?:字体[^/]*|字号[^/]*|首行缩进[^/]*字符|固定值[^/]*磅))*)?"
        "|" + literal(docxutils::CHANGE_NOTE_LEAD) + ref_change + "(?:、" + ref_change + ")*" +
        literal(docxutils::CHANGE_NOTE_TAIL) +
        // ... followed by the entry's warning when it has one.
        "(?:。(?:" + literal(docxutils::MISSING_YEAR_WARNING) + "|" + literal(docxutils::UNCERTAIN_PARSE_WARNING) +
        "))?"
        "|" + ref_held +
        "|标点修正：半角→全角（-?\\d+处）"
        "|页边距：(?:应)?按模板修正为 (?:-?\\d+\\.\\d\\dcm)?"
        "|此段字号（-?\\d+pt）小于正文（-?\\d+pt），且紧邻表格或图片，可能是题注或数据来源说明。"
        "已保留原格式，请确认是否需要按题注/来源说明格式调整。"
        ")$");
    // The whole text has to fit one frame: "标点修正：半角→全角（3处）" does, but not with a remark added
    // after it. A new or changed text in comment_text_as_done needs its frame here in both
    // wordings, as [已应] and the optional 应 provide.
    return framed.fullmatch(t).has_value();
}

std::set<std::string> _existing_comment_texts(const docxutils::LoadedPackage& pkg, const xml::Element& p) {
    // Reads the comments part afresh for this one paragraph; _apply_comments shares a single
    // InputComments among all its records instead.
    InputComments input(pkg);
    return texts_on(input, p);
}

int _strip_our_comments(const docxutils::LoadedPackage& pkg, xml::Element& root, docxutils::PartReplacements& replacements,
                        const std::optional<std::string>& author) {
    const std::string base = base_name(author);
    std::unique_ptr<xml::Element> comments;
    try {
        comments = pkg.part_copy(COMMENTS_NAME);
    } catch (const std::exception&) {
        // Nothing has been touched yet at any of the early returns, so 0 also means that tree and
        // replacements are as they were.
        return 0;
    }
    if (!comments) return 0;

    static const std::string COMMENT = w("comment"), ID = w("id"), AUTHOR = w("author");
    std::set<std::string> ours;
    for (const auto& c : comments->children()) {
        if (c->tag != COMMENT) continue;
        // Both tests: a reviewer whose Word name is the reviewer name keeps the comments typed by hand.
        if (!is_ours_by_author(c->get_or(AUTHOR, ""), base) || !_is_fixer_comment_text(comment_text(*c))) continue;
        // A comment without an id cannot be tied to its marks in the document, so it is left in
        // place.
        if (auto id = c->get(ID)) ours.insert(*id);
    }
    if (ours.empty()) return 0;

    // Gathered first and removed afterwards, because removing a child while walking the child list
    // would upset the walk. The marks below are handled in the same way.
    std::vector<xml::Element*> drop;
    for (const auto& c : comments->children())
        if (c->tag == COMMENT)
            if (auto id = c->get(ID); id && ours.count(*id)) drop.push_back(c.get());
    for (xml::Element* c : drop) comments->remove(c);
    replacements.set(COMMENTS_NAME, docxutils::to_doc_xml(*comments));

    static const std::string P = w("p"), R = w("r"), START = w("commentRangeStart"), END = w("commentRangeEnd"),
                             REF = w("commentReference");
    auto marked = [&](const xml::Element& e) {
        auto id = e.get(ID);
        return id && ours.count(*id) > 0;
    };
    for (xml::Element* p : root.iter(P)) {
        std::vector<xml::Element*> markers;
        // Range marks are sought among the paragraph's own children, reference marks among the
        // children of runs at any depth. They have to go along with the comment, or they would
        // point to an id that the comments part no longer has.
        for (const auto& c : p->children())
            if ((c->tag == START || c->tag == END) && marked(*c)) markers.push_back(c.get());
        for (xml::Element* m : markers) p->remove(m);
        for (xml::Element* r : p->iter(R)) {
            std::vector<xml::Element*> refs;
            for (const auto& c : r->children())
                if (c->tag == REF && marked(*c)) refs.push_back(c.get());
            // Only the reference is taken out; the run that held it stays, with whatever else it
            // contains.
            for (xml::Element* ref : refs) r->remove(ref);
        }
    }
    return static_cast<int>(ours.size());
}

AppliedComments _apply_comments(const docxutils::LoadedPackage& pkg, const xml::Element& root, const std::vector<ChangeRecord>& changes,
                                docxutils::PartReplacements& replacements, const docxutils::StyleMap& styles,
                                const std::optional<std::string>& author, std::span<const ChangeRecord> first) {
    std::vector<const ChangeRecord*> kept;
    // The records of `first` are queued ahead, so they get the lower ids. A record without a
    // paragraph has nowhere to be anchored and is passed over.
    for (const ChangeRecord& c : first)
        if (c._para) kept.push_back(&c);
    for (const ChangeRecord& c : changes)
        if (c._para) kept.push_back(&c);
    // Leaves before the comments part is prepared, so a run with nothing to say adds no part to
    // the package.
    if (kept.empty()) return {};

    // Shared, because the writer registered below runs after this function has returned and still
    // needs the comments.
    auto comments = std::make_shared<docxutils::AddedComments>(docxutils::ensure_comments_part(pkg, replacements),
                                                               docxutils::comment_styles(styles));
    // Counted from the input package, where stripped comments are still present, so their ids are
    // not given out again. With 7 as the highest, the new comments get 8, 9 and so on.
    long long next_id = docxutils::max_comment_id(pkg) + 1;
    const std::string base = base_name(author);
    const std::string initials = _initials_for(base);
    const std::string notice_author = base + NOTICE_SUFFIX;
    InputComments input(pkg);
    comments->reserve(kept.size());
    int count = 0;
    for (const ChangeRecord* c : kept) {
        std::string txt = _comment_text_for_change(*c);
        if (_is_notice(c->kind)) {
            // Compared in the wording this run would write, and only through references still in
            // the tree: a notice whose earlier comment was stripped is therefore written again. A
            // skipped notice uses up no id and is not counted.
            if (texts_on(input, *c->_para).count(txt)) continue;
            docxutils::add_comment_marker(*c->_para, next_id, std::move(txt), *comments, notice_author, initials);
        } else {
            docxutils::add_comment_marker(*c->_para, next_id, std::move(txt), *comments, base, initials);
        }
        ++next_id;
        ++count;
    }
    // Written as the package is, never held as text; the markers too, with the main part.
    replacements.set_produced(COMMENTS_NAME, [comments](const zip::Sink& sink) { comments->write(sink); });
    // Points at the markers but shares ownership of the whole AddedComments object, so whoever
    // holds this pointer keeps both alive.
    std::shared_ptr<const docxutils::CommentMarkers> markers(comments, &comments->markers());
    replacements.set_tree(DOCUMENT_NAME, root, markers);
    return {count, std::move(markers)};
}

void _detach_elem(xml::Element& root, xml::Element& el) {
    xml::Element* parent = el.parent();
    // The walk up starts at the parent, so `root` itself is not detached. An element without a
    // parent, or one in a subtree already cut off from `root`, does not reach it and is left
    // alone.
    for (const xml::Element* a = parent; a; a = a->parent())
        if (a == &root) {
            parent->remove(&el);
            return;
        }
}

}  // namespace vlm::headings_fix
