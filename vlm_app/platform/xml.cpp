#include "vlm_app/platform/xml.hpp"

#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"

#include <expat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace vlm::xml {

static const char* const kXmlNs = "http://www.w3.org/XML/1998/namespace";

// ---------------------------------------------------------------- Element

std::optional<std::string> Element::get(std::string_view name) const {
    for (const auto& [k, v] : attrib)
        if (k == name) return v;
    return std::nullopt;
}

std::string Element::get_or(std::string_view name, std::string_view dflt) const {
    for (const auto& [k, v] : attrib)
        if (k == name) return v;
    return std::string(dflt);
}

bool Element::has(std::string_view name) const {
    for (const auto& kv : attrib)
        if (kv.first == name) return true;
    return false;
}

void Element::set(std::string_view name, std::string_view value) {
    for (auto& [k, v] : attrib) {
        if (k == name) {
            v = value;
            return;
        }
    }
    attrib.emplace_back(std::string(name), std::string(value));
}

bool Element::remove_attr(std::string_view name) {
    auto it = std::find_if(attrib.begin(), attrib.end(), [&](const auto& kv) { return kv.first == name; });
    if (it == attrib.end()) return false;
    attrib.erase(it);
    return true;
}

long Element::index_in_parent() const {
    if (!parent_) return -1;
    const auto& sib = parent_->children_;
    for (std::size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == this) return static_cast<long>(i);
    return -1;
}

Element* Element::find(std::string_view t) const {
    for (const auto& c : children_)
        if (c->tag == t) return c.get();
    return nullptr;
}

std::vector<Element*> Element::findall(std::string_view t) const {
    std::vector<Element*> out;
    for (const auto& c : children_)
        if (t.empty() || c->tag == t) out.push_back(c.get());
    return out;
}

namespace {
void collect(const Element* e, std::string_view t, std::vector<Element*>& out) {
    // Explicit stack: trees from untrusted files may be deep.
    std::vector<std::pair<const Element*, std::size_t>> stack;
    stack.emplace_back(e, 0);
    while (!stack.empty()) {
        auto& [node, i] = stack.back();
        if (i == node->size()) {
            stack.pop_back();
            continue;
        }
        Element* c = node->child(i++);
        if (t.empty() || c->tag == t) out.push_back(c);
        if (c->size()) stack.emplace_back(c, 0);
    }
}
}  // namespace

std::vector<Element*> Element::iter(std::string_view t) const {
    std::vector<Element*> out;
    if (t.empty() || tag == t) out.push_back(const_cast<Element*>(this));
    collect(this, t, out);
    return out;
}

std::vector<Element*> Element::descendants(std::string_view t) const {
    std::vector<Element*> out;
    collect(this, t, out);
    return out;
}

Element* Element::find_desc(std::string_view t) const {
    std::vector<std::pair<const Element*, std::size_t>> stack;
    stack.emplace_back(this, 0);
    while (!stack.empty()) {
        auto& [node, i] = stack.back();
        if (i == node->size()) {
            stack.pop_back();
            continue;
        }
        Element* c = node->child(i++);
        if (c->tag == t) return c;
        if (c->size()) stack.emplace_back(c, 0);
    }
    return nullptr;
}

void Element::walk(const std::function<bool(Element&)>& f) {
    if (!f(*this)) return;
    std::vector<std::pair<Element*, std::size_t>> stack;
    stack.emplace_back(this, 0);
    while (!stack.empty()) {
        auto& [node, i] = stack.back();
        if (i >= node->size()) {
            stack.pop_back();
            continue;
        }
        Element* c = node->child(i++);
        if (f(*c) && c->size()) stack.emplace_back(c, 0);
    }
}

std::string Element::itertext() const {
    std::string out = text;
    std::vector<std::pair<const Element*, std::size_t>> stack;
    stack.emplace_back(this, 0);
    while (!stack.empty()) {
        auto& [node, i] = stack.back();
        if (i == node->size()) {
            if (node != this) out += node->tail;
            stack.pop_back();
            continue;
        }
        const Element* c = node->child(i++);
        out += c->text;
        stack.emplace_back(c, 0);
    }
    return out;
}

Element* Element::append(std::unique_ptr<Element> e) {
    e->parent_ = this;
    children_.push_back(std::move(e));
    return children_.back().get();
}

Element* Element::insert(std::size_t pos, std::unique_ptr<Element> e) {
    e->parent_ = this;
    pos = std::min(pos, children_.size());
    auto it = children_.insert(children_.begin() + static_cast<long>(pos), std::move(e));
    return it->get();
}

std::unique_ptr<Element> Element::take(Element* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == child) {
            std::unique_ptr<Element> out = std::move(*it);
            children_.erase(it);
            out->parent_ = nullptr;
            return out;
        }
    }
    return nullptr;
}

bool Element::remove(Element* child) { return take(child) != nullptr; }

void Element::clear_children() { children_.clear(); }

std::unique_ptr<Element> Element::deep_copy() const {
    auto root = std::make_unique<Element>(tag);
    root->attrib = attrib;
    root->text = text;
    root->tail = tail;
    root->nsdecls = nsdecls;
    std::vector<std::pair<const Element*, Element*>> stack{{this, root.get()}};
    while (!stack.empty()) {
        auto [src, dst] = stack.back();
        stack.pop_back();
        for (const auto& c : src->children_) {
            auto n = std::make_unique<Element>(c->tag);
            n->attrib = c->attrib;
            n->text = c->text;
            n->tail = c->tail;
            Element* added = dst->append(std::move(n));
            stack.emplace_back(c.get(), added);
        }
    }
    return root;
}

std::pair<std::string_view, std::string_view> split_name(std::string_view q) {
    if (!q.empty() && q[0] == '{') {
        // A namespace name may hold "}", a local name never does.
        auto close = q.rfind('}');
        if (close != std::string_view::npos) return {q.substr(1, close - 1), q.substr(close + 1)};
    }
    return {std::string_view(), q};
}

std::string qname(std::string_view uri, std::string_view local) {
    if (uri.empty()) return std::string(local);
    std::string out;
    out.reserve(uri.size() + local.size() + 2);
    out.push_back('{');
    out.append(uri);
    out.push_back('}');
    out.append(local);
    return out;
}

// ---------------------------------------------------------------- parsing

namespace {

constexpr char kSep = '\x01';

struct ParseState {
    XML_Parser parser = nullptr;
    std::unique_ptr<Element> root;
    std::vector<Element*> stack;
    std::vector<NsDecl> decls;
    std::string error;
    std::size_t elements = 0;
    ParseLimits limits;
};

std::string expat_name(const XML_Char* n) {
    std::string_view s(n);
    auto p = s.find(kSep);
    if (p == std::string_view::npos) return std::string(s);
    return qname(s.substr(0, p), s.substr(p + 1));
}

void fail(ParseState* st, std::string msg) {
    if (st->error.empty()) st->error = std::move(msg);
    XML_StopParser(st->parser, XML_FALSE);
}

void XMLCALL on_start(void* ud, const XML_Char* name, const XML_Char** atts) {
    auto* st = static_cast<ParseState*>(ud);
    if (++st->elements > st->limits.max_elements) return fail(st, "too many elements");
    if (st->stack.size() >= st->limits.max_depth) return fail(st, "elements nested too deeply");
    auto e = std::make_unique<Element>(expat_name(name));
    for (int i = 0; atts[i]; i += 2) e->attrib.emplace_back(expat_name(atts[i]), atts[i + 1]);
    Element* added;
    if (st->stack.empty()) {
        st->root = std::move(e);
        added = st->root.get();
    } else {
        added = st->stack.back()->append(std::move(e));
    }
    st->stack.push_back(added);
}

void XMLCALL on_end(void* ud, const XML_Char*) {
    auto* st = static_cast<ParseState*>(ud);
    if (!st->stack.empty()) st->stack.pop_back();
}

void XMLCALL on_chars(void* ud, const XML_Char* s, int len) {
    auto* st = static_cast<ParseState*>(ud);
    if (st->stack.empty()) return;
    Element* cur = st->stack.back();
    if (cur->size() == 0)
        cur->text.append(s, static_cast<std::size_t>(len));
    else
        cur->child(cur->size() - 1)->tail.append(s, static_cast<std::size_t>(len));
}

void XMLCALL on_ns(void* ud, const XML_Char* prefix, const XML_Char* uri) {
    auto* st = static_cast<ParseState*>(ud);
    st->decls.push_back({prefix ? prefix : "", uri ? uri : ""});
}

void XMLCALL on_entity(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                       const XML_Char*, const XML_Char*) {
    fail(static_cast<ParseState*>(ud), "entity declarations are not allowed");
}

void XMLCALL on_doctype(void* ud, const XML_Char*, const XML_Char* sysid, const XML_Char* pubid, int) {
    // An external document type could define entities we never see; parts never need one.
    if (sysid || pubid) fail(static_cast<ParseState*>(ud), "external document types are not allowed");
}

void XMLCALL on_skipped(void* ud, const XML_Char*, int) {
    fail(static_cast<ParseState*>(ud), "undefined entity");
}

int XMLCALL on_external(XML_Parser p, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* st = static_cast<ParseState*>(XML_GetUserData(p));
    if (st->error.empty()) st->error = "external entities are not allowed";
    return XML_STATUS_ERROR;
}

}  // namespace

std::unique_ptr<Element> parse(std::string_view textv, const ParseLimits& limits) {
    if (textv.size() > limits.max_bytes) throw Error("XML 部件过大");
    if (!text::valid_utf8(textv)) throw Error("XML 部件不是有效的 UTF-8 文本");
    ParseState st;
    st.limits = limits;
    st.parser = XML_ParserCreateNS("UTF-8", kSep);
    if (!st.parser) throw Error("XML parser could not be created");
    XML_SetUserData(st.parser, &st);
    XML_SetElementHandler(st.parser, on_start, on_end);
    XML_SetCharacterDataHandler(st.parser, on_chars);
    XML_SetStartNamespaceDeclHandler(st.parser, on_ns);
    XML_SetEntityDeclHandler(st.parser, on_entity);
    XML_SetExternalEntityRefHandler(st.parser, on_external);
    XML_SetStartDoctypeDeclHandler(st.parser, on_doctype);
    XML_SetSkippedEntityHandler(st.parser, on_skipped);
    XML_SetParamEntityParsing(st.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    auto status = XML_Parse(st.parser, textv.data(), static_cast<int>(textv.size()), XML_TRUE);
    std::string err;
    if (status != XML_STATUS_OK || !st.error.empty()) {
        if (!st.error.empty())
            err = st.error;
        else
            err = XML_ErrorString(XML_GetErrorCode(st.parser));
        err += " (line " + std::to_string(XML_GetCurrentLineNumber(st.parser)) + ")";
    }
    XML_ParserFree(st.parser);
    if (!err.empty()) throw Error("XML 格式错误：" + err);
    if (!st.root) throw Error("XML 格式错误：no element found");
    st.root->nsdecls = std::move(st.decls);
    return std::move(st.root);
}

// ---------------------------------------------------------------- registry

namespace {
std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}
std::vector<NsDecl>& registry() {
    static std::vector<NsDecl> r;
    return r;
}
}  // namespace

void register_namespace(const std::string& prefix, const std::string& uri) {
    std::lock_guard<std::mutex> lock(registry_mutex());
    auto& r = registry();
    r.erase(std::remove_if(r.begin(), r.end(), [&](const NsDecl& d) { return d.prefix == prefix || d.uri == uri; }),
            r.end());
    r.push_back({prefix, uri});
}

std::vector<NsDecl> registered_namespaces() {
    std::lock_guard<std::mutex> lock(registry_mutex());
    return registry();
}

// ---------------------------------------------------------------- writing

namespace {

bool xml_char_ok(char32_t c) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    return c != 0xFFFE && c != 0xFFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Escapes and drops characters XML 1.0 cannot carry, so a written part always parses again.
void escape_into(std::string& out, std::string_view s, bool attr) {
    bool plain = true;
    for (unsigned char c : s) {
        if (c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"' || c >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain) {
        out.append(s);
        return;
    }
    std::u32string u = text::to_u32(s);
    for (char32_t c : u) {
        if (!xml_char_ok(c)) continue;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (attr)
                    out += "&quot;";
                else
                    out.push_back('"');
                break;
            case '\n':
                if (attr)
                    out += "&#10;";
                else
                    out.push_back('\n');
                break;
            case '\r': out += "&#13;"; break;
            case '\t':
                if (attr)
                    out += "&#09;";
                else
                    out.push_back('\t');
                break;
            default: text::append_utf8(out, c);
        }
    }
}

struct PrefixPlan {
    std::map<std::string, std::string, std::less<>> elem_prefix;  // uri -> prefix for element names
    std::map<std::string, std::string, std::less<>> attr_prefix;  // uri -> non-empty prefix for attributes
    std::vector<NsDecl> decls;                                   // written on the root, in order
    std::set<std::string, std::less<>> used_prefixes;
    int generated = 0;

    std::string fresh() {
        while (true) {
            std::string p = "ns" + std::to_string(generated++);
            if (!used_prefixes.count(p)) return p;
        }
    }
    void declare(const std::string& prefix, const std::string& uri) {
        used_prefixes.insert(prefix);
        decls.push_back({prefix, uri});
    }
};

PrefixPlan plan_prefixes(const Element& root, const WriteOptions& opts) {
    PrefixPlan plan;
    plan.used_prefixes.insert("xml");
    plan.elem_prefix[kXmlNs] = "xml";
    plan.attr_prefix[kXmlNs] = "xml";

    // Gather namespaces the tree uses, in order of first use, and whether an element lacks one.
    std::vector<std::string> used;
    std::set<std::string, std::less<>> seen;
    std::set<std::string, std::less<>> attr_uris;
    bool unqualified_element = false;
    std::vector<const Element*> stack{&root};
    while (!stack.empty()) {
        const Element* e = stack.back();
        stack.pop_back();
        auto [uri, local] = split_name(e->tag);
        if (uri.empty())
            unqualified_element = true;
        else if (seen.insert(std::string(uri)).second)
            used.emplace_back(uri);
        for (const auto& kv : e->attrib) {
            auto [auri, alocal] = split_name(kv.first);
            if (auri.empty()) continue;
            attr_uris.insert(std::string(auri));
            if (seen.insert(std::string(auri)).second) used.emplace_back(auri);
        }
        for (std::size_t i = e->size(); i-- > 0;) stack.push_back(e->child(i));
    }

    // 1. The source's own declarations, first prefix per namespace and first namespace per prefix.
    for (const auto& d : root.nsdecls) {
        if (d.uri.empty() || d.prefix == "xml" || d.uri == kXmlNs) continue;
        if (plan.elem_prefix.count(d.uri) || plan.used_prefixes.count(d.prefix)) continue;
        if (d.prefix.empty() && unqualified_element) continue;  // the default must stay free for plain names
        plan.elem_prefix[d.uri] = d.prefix;
        plan.declare(d.prefix, d.uri);
    }
    // 2. Namespaces the source did not declare.
    std::vector<NsDecl> reg = registered_namespaces();
    for (const auto& uri : used) {
        if (plan.elem_prefix.count(uri)) continue;
        std::string prefix;
        bool have = false;
        if (!opts.default_ns.empty() && opts.default_ns == uri && !unqualified_element &&
            !plan.used_prefixes.count("")) {
            prefix = "";
            have = true;
        }
        for (const auto& d : reg) {
            if (have) break;
            if (d.uri == uri && !plan.used_prefixes.count(d.prefix) && !(d.prefix.empty() && unqualified_element)) {
                prefix = d.prefix;
                have = true;
            }
        }
        if (!have) prefix = plan.fresh();
        plan.elem_prefix[uri] = prefix;
        plan.declare(prefix, uri);
    }
    // Attributes cannot use the default namespace; give such namespaces a prefix of their own.
    for (const auto& [uri, prefix] : plan.elem_prefix) {
        if (!prefix.empty()) {
            plan.attr_prefix[uri] = prefix;
        }
    }
    for (const auto& uri : attr_uris) {
        if (plan.attr_prefix.count(uri)) continue;
        std::string p;
        for (const auto& d : root.nsdecls)
            if (d.uri == uri && !d.prefix.empty() && !plan.used_prefixes.count(d.prefix)) {
                p = d.prefix;
                break;
            }
        if (p.empty()) p = plan.fresh();
        plan.attr_prefix[uri] = p;
        plan.declare(p, uri);
    }
    return plan;
}

void write_name(std::string& out, std::string_view q, const std::map<std::string, std::string, std::less<>>& m) {
    auto [uri, local] = split_name(q);
    if (!uri.empty()) {
        auto it = m.find(uri);
        if (it != m.end() && !it->second.empty()) {
            out.append(it->second);
            out.push_back(':');
        }
    }
    out.append(local);
}

void write_tree(std::string& out, const Element& root, const PrefixPlan& plan) {
    struct Frame {
        const Element* e;
        std::size_t next;
    };
    auto open_tag = [&](const Element& e, bool is_root) {
        out.push_back('<');
        write_name(out, e.tag, plan.elem_prefix);
        if (is_root) {
            for (const auto& d : plan.decls) {
                out += d.prefix.empty() ? " xmlns=\"" : " xmlns:" + d.prefix + "=\"";
                escape_into(out, d.uri, true);
                out.push_back('"');
            }
        }
        for (const auto& [k, v] : e.attrib) {
            out.push_back(' ');
            write_name(out, k, plan.attr_prefix);
            out += "=\"";
            escape_into(out, v, true);
            out.push_back('"');
        }
        if (e.size() == 0 && e.text.empty()) {
            out += "/>";
            return false;
        }
        out.push_back('>');
        escape_into(out, e.text, false);
        return true;
    };
    auto close_tag = [&](const Element& e) {
        out += "</";
        write_name(out, e.tag, plan.elem_prefix);
        out.push_back('>');
    };
    std::vector<Frame> stack;
    if (open_tag(root, true)) stack.push_back({&root, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.e->size()) {
            close_tag(*f.e);
            const Element* done = f.e;
            stack.pop_back();
            if (!stack.empty()) escape_into(out, done->tail, false);
            continue;
        }
        const Element* c = f.e->child(f.next++);
        if (open_tag(*c, false)) {
            stack.push_back({c, 0});
        } else {
            escape_into(out, c->tail, false);
        }
    }
}

}  // namespace

std::string serialize(const Element& root, const WriteOptions& opts) {
    PrefixPlan plan = plan_prefixes(root, opts);
    std::string out;
    write_tree(out, root, plan);
    return out;
}

std::string escape_text(std::string_view s) {
    std::string out;
    escape_into(out, s, false);
    return out;
}

std::string escape_attr(std::string_view s) {
    std::string out;
    escape_into(out, s, true);
    return out;
}

}  // namespace vlm::xml
