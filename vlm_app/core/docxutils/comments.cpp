#include "vlm_app/core/docxutils/comments.hpp"

#include "vlm_app/platform/opc.hpp"
#include "vlm_app/platform/text.hpp"

#include <cstdio>
#include <ctime>
#include <exception>
#include <set>

namespace vlm::docxutils {

namespace {

const std::string XML_SPACE = "{http://www.w3.org/XML/1998/namespace}space";
const std::string& CT_NAME = opc::CONTENT_TYPES_NAME;
const std::string RELS_NAME = "word/_rels/document.xml.rels";
const std::string COMMENTS_NAME = "word/comments.xml";
const std::string COMMENTS_PART_NAME = "/word/comments.xml";

std::string ct(std::string_view local) { return "{" + opc::CT_NS + "}" + std::string(local); }
std::string rel(std::string_view local) { return "{" + opc::REL_NS + "}" + std::string(local); }

// Ids are advanced by one per comment; a source id this close to the top of the range would make
// the next id wrap, so it is passed over like one too large to read.
constexpr long long MAX_USABLE_ID = 1LL << 62;

std::string utc_now() {
    std::time_t now = std::time(nullptr);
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

void _ensure_content_types_comments(xml::Element& ct_root) {
    for (const auto& c : ct_root.children())
        if (c->tag == ct("Override") && c->get("PartName") == COMMENTS_PART_NAME) return;
    auto* o = ct_root.append(ct("Override"));
    o->set("PartName", COMMENTS_PART_NAME);
    o->set("ContentType", opc::COMMENTS_CT);
}

std::optional<std::string> _ensure_doc_rels_comments(xml::Element& rels_root) {
    std::set<std::string> taken;
    bool comments_without_id = false;
    for (const auto& c : rels_root.children()) {
        if (c->tag != rel("Relationship")) continue;
        std::string id = c->get_or("Id", "");
        if (!id.empty()) taken.insert(id);
        if (c->get("Type") == opc::COMMENTS_REL) {
            if (!id.empty()) return id;
            comments_without_id = true;
        }
    }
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
    r->set("Target", "comments.xml");
    return id;
}

std::unique_ptr<xml::Element> ensure_comments_part(const zip::Archive& z, PartReplacements& replacements) {
    std::unique_ptr<xml::Element> comments;
    if (const std::optional<std::string> held = replacements.text(COMMENTS_NAME)) {
        try {
            comments = xml::parse(*held);
        } catch (const std::exception&) {
            // An unreadable earlier copy gives way to the source's part; the caller's write replaces it.
            comments = nullptr;
        }
    }
    if (!comments) comments = _ensure_comments_xml(z);

    auto types = _read_zip_xml(z, CT_NAME);
    if (!types) types = std::make_unique<xml::Element>(ct("Types"));
    _ensure_content_types_comments(*types);
    replacements.set(CT_NAME, to_doc_xml(*types, xml::WriteOptions{opc::CT_NS}));

    auto rels = _read_zip_xml(z, RELS_NAME);
    if (!rels) rels = std::make_unique<xml::Element>(rel("Relationships"));
    _ensure_doc_rels_comments(*rels);
    replacements.set(RELS_NAME, to_doc_xml(*rels, xml::WriteOptions{opc::REL_NS}));

    return comments;
}

long long max_comment_id(const zip::Archive& z) {
    auto root = _read_zip_xml(z, COMMENTS_NAME);
    long long best = -1;
    if (!root) return best;
    for (const auto& c : root->children()) {
        if (c->tag != w("comment")) continue;
        auto raw = c->get(w("id"));
        if (!raw) continue;
        auto n = text::parse_int(*raw);
        if (!n || *n > MAX_USABLE_ID) continue;
        if (*n > best) best = *n;
    }
    return best;
}

void add_comment_marker(xml::Element& para_elem, long long comment_id, const std::string& comment_text,
                        xml::Element& comments_root, const std::string& author, const std::string& initials) {
    // Names made once: a fix may mark thousands of paragraphs.
    static const xml::Name START(w("commentRangeStart")), END(w("commentRangeEnd")), REF(w("commentReference")),
        COMMENT(w("comment")), PPR(w("pPr")), R(w("r")), RPR(w("rPr")), RSTYLE(w("rStyle")), P(w("p")), T(w("t")),
        ID(w("id")), VAL(w("val")), AUTHOR(w("author")), DATE(w("date")), INITIALS(w("initials")),
        SPACE(XML_SPACE);
    auto make = [](xml::Name tag) { return std::make_unique<xml::Element>(tag); };
    auto add = [&](xml::Element& parent, xml::Name tag) { return parent.append(make(tag)); };
    // Every element here is new, so an attribute is simply added.
    auto put = [](xml::Element* e, xml::Name name, std::string value) {
        e->attrib.emplace_back(name, std::move(value));
        return e;
    };
    const std::string cid = std::to_string(comment_id);

    auto start = make(START);
    put(start.get(), ID, cid);
    std::size_t pos = 0;
    if (xml::Element* ppr = para_elem.find(PPR)) pos = static_cast<std::size_t>(ppr->index_in_parent()) + 1;
    para_elem.insert(pos, std::move(start));

    put(add(para_elem, END), ID, cid);

    xml::Element* run = add(para_elem, R);
    put(add(*add(*run, RPR), RSTYLE), VAL, "CommentReference");
    put(add(*run, REF), ID, cid);

    xml::Element* comment = add(comments_root, COMMENT);
    put(comment, ID, cid);
    put(comment, AUTHOR, author);
    put(comment, DATE, utc_now());
    put(comment, INITIALS, initials);
    xml::Element* t = add(*add(*add(*comment, P), R), T);
    t->text = comment_text;
    put(t, SPACE, "preserve");
}

}  // namespace vlm::docxutils
