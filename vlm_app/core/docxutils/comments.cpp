/*
 * Puts review comments into a copy of a docx package by two routes that have to give the same
 * markup. ensure_comments_part registers the comments part and hands back its tree; max_comment_id
 * and comment_styles supply the ids to count on from and the styles to use. The direct
 * add_comment_marker then changes the paragraph and the comments tree at once. The deferred one
 * stores plain values in AddedComments, whose CommentMarkers emit the anchors while the main part
 * is written and whose write splices the comments into the part's text. Both routes build on the
 * same small element makers, so a change to the order of markers in mark_paragraph has to be
 * repeated in CommentMarkers::write.
 */
#include "vlm_app/core/docxutils/comments.hpp"

#include "vlm_app/platform/opc.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>

namespace vlm::docxutils {

namespace {

const std::string XML_SPACE = "{http://www.w3.org/XML/1998/namespace}space";
const std::string& CT_NAME = opc::CONTENT_TYPES_NAME;
const std::string RELS_NAME = "word/_rels/document.xml.rels";
const std::string COMMENTS_NAME = "word/comments.xml";
// Content types name a part by its absolute path, so this has the leading slash that the zip entry
// name above lacks.
const std::string COMMENTS_PART_NAME = "/word/comments.xml";

std::string ct(std::string_view local) { return "{" + opc::CT_NS + "}" + std::string(local); }
std::string rel(std::string_view local) { return "{" + opc::REL_NS + "}" + std::string(local); }

// Ids are advanced by one per comment; a source id this close to the top of the range would make
// the next id wrap, so it is passed over like one too large to read.
constexpr long long MAX_USABLE_ID = 1LL << 62;

// Broken down with gmtime_r, not local time, because the text ends in Z. tm counts years from 1900
// and months from 0, hence the two corrections: time 0 gives 1970-01-01T00:00:00Z.
std::string utc_text(std::time_t now) {
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace

std::unique_ptr<xml::Element> _ensure_comments_xml(const zip::Archive& z) {
    auto root = _read_zip_xml(z, COMMENTS_NAME);
    if (!root) root = std::make_unique<xml::Element>(w("comments"));
    return root;
}

// Safe to repeat: an Override already naming the part is left as it stands, whatever content type
// it gives, since a package may hold just one Override per part name.
void _ensure_content_types_comments(xml::Element& ct_root) {
    for (const auto& c : ct_root.children())
        if (c->tag == ct("Override") && c->get("PartName") == COMMENTS_PART_NAME) return;
    auto* o = ct_root.append(ct("Override"));
    o->set("PartName", COMMENTS_PART_NAME);
    o->set("ContentType", opc::COMMENTS_CT);
}

// Reuses the first comments relationship that has an Id. Otherwise it adds one under the lowest
// free number: with rId1 and rId3 taken, the new one is rId2.
std::optional<std::string> _ensure_doc_rels_comments(xml::Element& rels_root) {
    std::set<std::string> taken;
    bool comments_without_id = false;
    for (const auto& c : rels_root.children()) {
        if (c->tag != rel("Relationship")) continue;
        std::string id = c->get_or("Id", "");
        // Ids of every relationship type are gathered, because an Id has to be unique across the
        // whole relationships part.
        if (!id.empty()) taken.insert(id);
        if (c->get("Type") == opc::COMMENTS_REL) {
            if (!id.empty()) return id;
            comments_without_id = true;
        }
    }
    // Decided after the loop, since a later comments relationship may still have an Id. When none
    // has, no second relationship to the same part is added.
    if (comments_without_id) return std::nullopt;
    // At most taken.size() ids are in use, so a free one is found within taken.size() + 1 tries.
    std::string id;
    for (std::size_t n = 1;; ++n) {
        id = "rId" + std::to_string(n);
        if (!taken.count(id)) break;
    }
    auto* r = rels_root.append(rel("Relationship"));
    r->set("Id", id);
    r->set("Type", opc::COMMENTS_REL);
    // The target is relative to the folder of the main document, so it resolves to
    // word/comments.xml.
    r->set("Target", "comments.xml");
    return id;
}

namespace {

// ensure_comments_part over `read`, which gives a source part's tree to change, or null.
template <class Read>
std::unique_ptr<xml::Element> ensure_comments_from(Read&& read, PartReplacements& replacements) {
    std::unique_ptr<xml::Element> comments;
    // An earlier step may already have put comments into the map. Starting from that copy keeps
    // them; starting from the source would drop them.
    if (const std::optional<std::string> held = replacements.text(COMMENTS_NAME)) {
        try {
            comments = xml::parse(*held);
        } catch (const std::exception&) {
            // An unreadable earlier copy gives way to the source's part; the caller's write replaces it.
            comments = nullptr;
        }
    }
    if (!comments) comments = read(COMMENTS_NAME);
    if (!comments) comments = std::make_unique<xml::Element>(w("comments"));

    // Unlike the comments part, the content types and the relationships are taken from `read` even
    // when the map already holds a copy, so changes made to those two parts in the map beforehand
    // are not carried over.
    auto types = read(CT_NAME);
    if (!types) types = std::make_unique<xml::Element>(ct("Types"));
    _ensure_content_types_comments(*types);
    replacements.set(CT_NAME, to_doc_xml(*types, xml::WriteOptions{opc::CT_NS}));

    auto rels = read(RELS_NAME);
    if (!rels) rels = std::make_unique<xml::Element>(rel("Relationships"));
    _ensure_doc_rels_comments(*rels);
    replacements.set(RELS_NAME, to_doc_xml(*rels, xml::WriteOptions{opc::REL_NS}));

    // The tree is handed back without being put into the map: the caller adds its comments first
    // and then stores the written part itself.
    return comments;
}

}  // namespace

std::unique_ptr<xml::Element> ensure_comments_part(const zip::Archive& z, PartReplacements& replacements) {
    return ensure_comments_from([&](const std::string& name) { return _read_zip_xml(z, name); }, replacements);
}

// Works on copies of the parts, as the registration steps change the trees they are given.
std::unique_ptr<xml::Element> ensure_comments_part(const LoadedPackage& pkg, PartReplacements& replacements) {
    return ensure_comments_from([&](const std::string& name) { return pkg.part_copy(name); }, replacements);
}

long long max_comment_id(const zip::Archive& z) {
    auto root = _read_zip_xml(z, COMMENTS_NAME);
    return root ? max_comment_id(*root) : -1;
}

long long max_comment_id(const LoadedPackage& pkg) {
    const xml::Element* root = pkg.part(COMMENTS_NAME);
    return root ? max_comment_id(*root) : -1;
}

// Starts from -1 so that a caller taking the result plus one begins at 0 in a part without
// comments. Comments with ids 3 and 7 give 7, whatever their order; a missing or unreadable id is
// passed over.
long long max_comment_id(const xml::Element& comments_root) {
    long long best = -1;
    for (const auto& c : comments_root.children()) {
        if (c->tag != w("comment")) continue;
        auto raw = c->get(w("id"));
        if (!raw) continue;
        auto n = text::parse_int(*raw);
        if (!n || *n > MAX_USABLE_ID) continue;
        if (*n > best) best = *n;
    }
    return best;
}

CommentStyles comment_styles(const StyleMap& styles) {
    CommentStyles out;
    bool reference_found = false;
    // The first of each name, as Word shows the first of two styles alike.
    for (const StyleMap::Entry& e : styles) {
        // A style without an id cannot be named by a paragraph or run, and one without a name
        // cannot be matched.
        if (!e.id || e.id->empty() || !e.style.name) continue;
        // Compared trimmed and in lower case, so "Annotation Text" matches as well.
        const std::string name = text::lower(text::strip(*e.style.name));
        // A style that states no type counts as a paragraph style.
        const std::string_view type = e.style.type ? std::string_view(*e.style.type) : std::string_view("paragraph");
        // The reference style needs its own flag because out.reference holds the fallback id from
        // the start; out.text begins empty and so serves as its own flag.
        if (!reference_found && type == "character" && name == "annotation reference") {
            out.reference = *e.id;
            reference_found = true;
        } else if (!out.text && type == "paragraph" && name == "annotation text") {
            out.text = *e.id;
        }
    }
    return out;
}

namespace {

// Names made once: a fix may mark thousands of paragraphs.
struct CommentNames {
    xml::Name START{w("commentRangeStart")}, END{w("commentRangeEnd")}, REF{w("commentReference")},
        COMMENT{w("comment")}, PPR{w("pPr")}, PSTYLE{w("pStyle")}, R{w("r")}, RPR{w("rPr")}, RSTYLE{w("rStyle")},
        P{w("p")}, T{w("t")},
        ID{w("id")}, VAL{w("val")}, AUTHOR{w("author")}, DATE{w("date")}, INITIALS{w("initials")}, SPACE{XML_SPACE};
};
// Built on the first call and shared from then on.
const CommentNames& comment_names() {
    static const CommentNames n;
    return n;
}

std::unique_ptr<xml::Element> make(xml::Name tag) { return std::make_unique<xml::Element>(tag); }
xml::Element* add(xml::Element& parent, xml::Name tag) { return parent.append(make(tag)); }
// Every element here is new, so an attribute is simply added.
xml::Element* put(xml::Element* e, xml::Name name, xml::Text value) {
    // Nothing checks for an attribute of the same name, so putting one name twice on an element
    // would write it twice and make the XML malformed.
    e->attrib.emplace_back(name, std::string_view()).second = std::move(value);
    return e;
}

std::unique_ptr<xml::Element> range_start(const std::string& cid) {
    auto e = make(comment_names().START);
    put(e.get(), comment_names().ID, cid);
    return e;
}
std::unique_ptr<xml::Element> range_end(const std::string& cid) {
    auto e = make(comment_names().END);
    put(e.get(), comment_names().ID, cid);
    return e;
}
// Every reference run names its style with the same characters: a long thesis has thousands.
std::unique_ptr<xml::Element> reference_run(const std::string& cid, const std::string& style) {
    const CommentNames& n = comment_names();
    auto run = make(n.R);
    run->reserve_children(2);
    xml::Element* rpr = add(*run, n.RPR);
    rpr->reserve_children(1);
    put(add(*rpr, n.RSTYLE), n.VAL, xml::Text::lasting(style));
    put(add(*run, n.REF), n.ID, cid);
    return run;
}

// The child the range start goes before: the one after the first paragraph properties.
std::size_t range_start_at(const xml::Element& para_elem) {
    // Paragraph properties have to stay the first child of a w:p, so the marker goes behind them:
    // with w:pPr at place 0 the result is 1, and without one it is 0.
    const xml::Element* ppr = para_elem.find(comment_names().PPR);
    return ppr ? static_cast<std::size_t>(ppr->index_in_parent()) + 1 : 0;
}

// The range start after the paragraph properties, its end and the reference run at the end.
// A marked paragraph grows its list once, to the room it ends with.
void mark_paragraph(xml::Element& para_elem, const std::string& cid, const std::string& reference_style) {
    // Room for the three children added below. On a second comment the start lands before the
    // first one's start, while its end and run go after the first one's: ids 5 then 6 give start
    // 6, start 5, the content, end 5, run 5, end 6, run 6.
    para_elem.reserve_children(para_elem.size() + 3);
    para_elem.insert(range_start_at(para_elem), range_start(cid));
    para_elem.append(range_end(cid));
    para_elem.append(reference_run(cid, reference_style));
}

// Builds one w:comment holding one paragraph with one run. AddedComments::write relies on the
// values coming out in the order id, author, date, initials, text, so a reordering here breaks its
// search for the marks.
void append_comment(xml::Element& comments_root, const std::string& cid, const std::string& author,
                    std::string date, const std::string& initials, const std::string& comment_text,
                    const std::optional<std::string>& text_style) {
    const CommentNames& n = comment_names();
    xml::Element* comment = add(comments_root, n.COMMENT);
    comment->attrib.reserve(4);
    put(comment, n.ID, cid);
    put(comment, n.AUTHOR, author);
    put(comment, n.DATE, std::move(date));
    put(comment, n.INITIALS, initials);
    xml::Element* para = add(*comment, n.P);
    // Without a style of the package's own the paragraph gets no w:pPr at all, rather than a
    // reference to a style that does not exist.
    if (text_style) put(add(*add(*para, n.PPR), n.PSTYLE), n.VAL, xml::Text::lasting(*text_style));
    xml::Element* t = add(*add(*para, n.R), n.T);
    t->text = comment_text;
    // Keeps leading and trailing spaces of the text, which a reader may otherwise drop.
    put(t, n.SPACE, "preserve");
}

}  // namespace

// The id ties the markers to the comment, so the caller has to pass one not yet used in the part,
// such as one above max_comment_id.
void add_comment_marker(xml::Element& para_elem, long long comment_id, const std::string& comment_text,
                        xml::Element& comments_root, const CommentStyles& styles, const std::string& author,
                        const std::string& initials) {
    const std::string cid = std::to_string(comment_id);
    mark_paragraph(para_elem, cid, styles.reference);
    append_comment(comments_root, cid, author, utc_text(std::time(nullptr)), initials, comment_text, styles.text);
}

void add_comment_marker(const xml::Element& para_elem, long long comment_id, std::string comment_text,
                        AddedComments& comments, const std::string& author, const std::string& initials) {
    comments.add(para_elem, comment_id, std::move(comment_text), author, initials);
}

// The order of the three shapes matters, as write fetches them by place: start 0, end 1, run 2.
// Their ids stay empty here. The run is made from the member, which is declared before shapes_ and
// therefore set by then.
CommentMarkers::CommentMarkers(const std::string& reference_style)
    : reference_style_(reference_style), shapes_(make(comment_names().P)) {
    shapes_->append(range_start({}));
    shapes_->append(range_end({}));
    shapes_->append(reference_run({}, reference_style_));
}

xml::Name CommentMarkers::tag() const { return comment_names().P; }

void CommentMarkers::mark(const xml::Element& para, long long comment_id) {
    // Marking paragraphs in rising address order keeps the list sorted and spares the sort in
    // find. Several marks on one paragraph do not upset the order either.
    if (!marks_.empty() && marks_.back().para > &para) sorted_ = false;
    // npos means that the place of the range start has not been worked out yet.
    marks_.push_back(Mark{&para, comment_id, std::string::npos});
}

// Returns the paragraph's first mark as the key for write, or null when it has none. The key
// points into marks_, so no mark may be added between find and the writes that use it.
const void* CommentMarkers::find(const xml::Element& parent) const {
    if (!sorted_) {
        // The sort has to be stable: the order of marks on one paragraph decides how their ranges
        // nest.
        std::stable_sort(marks_.begin(), marks_.end(), [](const Mark& a, const Mark& b) { return a.para < b.para; });
        sorted_ = true;
    }
    auto it = std::lower_bound(marks_.begin(), marks_.end(), &parent,
                               [](const Mark& m, const xml::Element* p) { return m.para < p; });
    return it != marks_.end() && it->para == &parent ? &*it : nullptr;
}

// Emits what belongs before child `at` of a paragraph with `count` children. Take w:pPr and two
// runs, marked 5 then 6: at 1 it writes start 6 and start 5, and at 3 it writes end 5, run 5, end
// 6, run 6. In an empty paragraph both places are 0, and the starts still come first.
void CommentMarkers::write(const void* key, std::size_t at, std::size_t count, Writer& out) const {
    const Mark* first = static_cast<const Mark*>(key);
    const Mark* end = first;
    const Mark* const stop = marks_.data() + marks_.size();
    while (end != stop && end->para == first->para) ++end;
    const CommentNames& n = comment_names();
    const xml::Element& start = *shapes_->child(0);
    const xml::Element& close = *shapes_->child(1);
    const xml::Element& run = *shapes_->child(2);
    // The id sits on the w:commentReference, which is the run's second child after its w:rPr.
    const xml::Element& ref = *run.child(1);
    // The key is const, so the mark is reached again through the mutable list to store the start
    // place for later calls on this paragraph.
    Mark& head = marks_[static_cast<std::size_t>(first - marks_.data())];
    if (head.start_at == std::string::npos) head.start_at = range_start_at(*head.para);
    // Each later range opens before the earlier ones, as each was put in the same place.
    if (at == std::min(head.start_at, count))
        for (const Mark* m = end; m-- != first;) out.element(start, start, n.ID, std::to_string(m->id));
    if (at == count)
        for (const Mark* m = first; m != end; ++m) {
            const std::string cid = std::to_string(m->id);
            out.element(close, close, n.ID, cid);
            out.element(run, ref, n.ID, cid);
        }
}

// Gives equal strings one shared place in values_, whether they serve as text, author or initials.
// The place is the list's size before the push, so map and list have to grow together.
std::uint32_t AddedComments::value_index(std::string value) {
    // Places are stored in 32 bits; the check stops a larger one from being cut short by the cast.
    if (values_.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many comment texts");
    auto [it, added] = index_.try_emplace(std::move(value), values_.size());
    // Taken from the map's key, because `value` has been moved from by now.
    if (added) values_.push_back(it->first);
    return static_cast<std::uint32_t>(it->second);
}

void AddedComments::add(const xml::Element& para, long long comment_id, std::string comment_text,
                        const std::string& author, const std::string& initials) {
    markers_.mark(para, comment_id);
    const std::time_t now = std::time(nullptr);
    // Compared with the latest time alone. If the clock steps back, an equal earlier time is
    // merely stored again.
    if (dates_.empty() || dates_.back() != now) {
        if (dates_.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many comment times");
        dates_.push_back(now);
    }
    const std::uint32_t text = value_index(std::move(comment_text));
    added_.push_back(Added{comment_id, static_cast<std::uint32_t>(dates_.size() - 1), text, value_index(author),
                           value_index(initials)});
}

void AddedComments::write(const zip::Sink& sink) const {
    // With nothing added there is no need for the template below.
    if (added_.empty()) {
        write_doc_xml(*part_, sink);
        return;
    }
    // The part with one comment of marked values appended, written as a whole: what stands
    // before it and after it is the same for any number of comments, and the marks show where
    // each value goes. Marks are found from the end, after any text of the part's own comments.
    static const std::string MARKS[] = {"\uE000" "1", "\uE000" "2", "\uE000" "3", "\uE000" "4", "\uE000" "5"};
    // The sample comment goes into a copy, so part_ keeps just its own comments and write can be
    // called again.
    std::unique_ptr<xml::Element> probe = part_->deep_copy();
    append_comment(*probe, MARKS[0], MARKS[1], MARKS[2], MARKS[3], MARKS[4], text_style_);
    const std::string whole = to_doc_xml(*probe);
    probe.reset();
    std::size_t at[5];
    // The fifth mark is sought first, and each earlier one from the place of the next. Text in the
    // part's own comments that looks like a mark stands further forward and is not picked up.
    for (int k = 4; k >= 0; --k) at[k] = whole.rfind(MARKS[k], k < 4 ? at[k + 1] : std::string::npos);
    // The nearest "<" before the id opens the sample w:comment; everything before it is written
    // once as the head.
    const std::size_t begin = whole.rfind('<', at[0]);
    // The last closing tag is that of the root, since the sample is its last child.
    const std::size_t end = whole.rfind("</");
    // The views below point into `whole`, which therefore has to stay unchanged until the end.
    const std::string_view text(whole);
    const std::string_view head = text.substr(0, begin), tail = text.substr(end);
    // Five marks leave six stretches of fixed markup, from the opening of w:comment up to the id
    // through to the closing tags after the text.
    std::string_view between[6];
    between[0] = text.substr(begin, at[0] - begin);
    for (int k = 1; k < 5; ++k) {
        const std::size_t from = at[k - 1] + MARKS[k - 1].size();
        between[k] = text.substr(from, at[k] - from);
    }
    between[5] = text.substr(at[4] + MARKS[4].size(), end - at[4] - MARKS[4].size());
    // An empty text makes its w:t an empty element, as the writer puts one.
    const std::string_view t_open = between[4].substr(0, between[4].size() - 1);
    // For an empty text, the ">" that ends the w:t start tag is dropped in t_open and the closing
    // tag is skipped here, so that "/>" can join the two.
    const std::string_view t_after_close = between[5].substr(between[5].find('>') + 1);

    // Each value escaped once, as attribute or as text when some comment uses it so.
    std::vector<std::optional<std::string>> as_attr(values_.size()), as_text(values_.size());
    // Kept apart from the text form because one value may serve both as author and as comment
    // text, and the two are escaped by different functions.
    auto attr = [&](std::size_t v) -> const std::string& {
        if (!as_attr[v]) as_attr[v] = xml::escape_attr(values_[v]);
        return *as_attr[v];
    };
    auto body = [&](std::size_t v) -> const std::string& {
        if (!as_text[v]) as_text[v] = xml::escape_text(values_[v]);
        return *as_text[v];
    };
    // Comments added within one second share their date.
    std::optional<std::uint32_t> date;
    std::string date_text;

    zip::ChunkedSink out(sink);
    out << head;
    std::string piece;
    for (const Added& c : added_) {
        // An empty optional differs from any index, so the first comment always has its date made.
        if (date != c.date) {
            date = c.date;
            date_text = xml::escape_attr(utc_text(dates_[c.date]));
        }
        // Cleared rather than made anew, so the buffer's room can be used again for the next
        // comment.
        piece.clear();
        piece.append(between[0]).append(xml::escape_attr(std::to_string(c.id)));
        piece.append(between[1]).append(attr(c.author));
        piece.append(between[2]).append(date_text);
        piece.append(between[3]).append(attr(c.initials));
        if (values_[c.text].empty())
            piece.append(t_open).append("/>").append(t_after_close);
        else
            piece.append(between[4]).append(body(c.text)).append(between[5]);
        out << piece;
    }
    out << tail;
    // Hands on what the chunked sink still holds once the root's closing tag is in.
    out.flush();
}

}  // namespace vlm::docxutils
