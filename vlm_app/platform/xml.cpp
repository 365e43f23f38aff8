#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/xml_memory.hpp"

#include "vlm_app/platform/cpus.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"

#include <expat.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vlm::xml {

static const char* const kXmlNs = "http://www.w3.org/XML/1998/namespace";

// ---------------------------------------------------------------- names

namespace {

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
struct NameEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// Process-wide: a name taken from one tree and put in another needs no translation. Entries are
// never dropped; a set's nodes keep their addresses.
struct NamePool {
    std::mutex m;
    std::unordered_set<std::string, NameHash, NameEq> names;
};

NamePool& name_pool() {
    static NamePool* p = new NamePool;  // never destroyed: names may be used by static objects
    return *p;
}

}  // namespace

const std::string& Name::empty_text() noexcept {
    static const std::string e;
    return e;
}

const std::string* Name::intern(std::string_view s) {
    if (s.empty()) return &empty_text();
    NamePool& pool = name_pool();
    std::lock_guard<std::mutex> lock(pool.m);
    auto it = pool.names.find(s);
    if (it == pool.names.end()) it = pool.names.emplace(s).first;
    return &*it;
}

std::optional<Name> Name::existing(std::string_view s) {
    if (s.empty()) return Name();
    NamePool& pool = name_pool();
    std::lock_guard<std::mutex> lock(pool.m);
    auto it = pool.names.find(s);
    if (it == pool.names.end()) return std::nullopt;
    return Name(&*it);
}

// ---------------------------------------------------------------- Element

Element::~Element() {
    if (up_ & kHasDecls) drop_nsdecls();
    if (up_ & kHasTail) drop_tail();
    if (children_.empty()) return;
    // Deep trees are taken down with a work list, not by recursion: each element is destroyed with
    // its children already moved out. The slots of a run of elements from one arena go back to it
    // together, so that its lock is taken once for the run rather than once for each element.
    std::vector<Element*> work;
    work.reserve(children_.size());
    for (auto& c : children_) work.push_back(c.release());
    children_.clear();
    detail::Arena* run = nullptr;
    void* first = nullptr;
    void* last = nullptr;
    std::size_t count = 0;
    while (!work.empty()) {
        Element* e = work.back();
        work.pop_back();
        if (!e) continue;
        for (auto& c : e->children_) work.push_back(c.release());
        e->children_.clear();
        detail::Arena* arena = e->up_ & kInArena ? detail::arena_of(e) : nullptr;
        e->~Element();
        if (!arena) {
            detail::pool_free(e, sizeof(Element));
            continue;
        }
        if (arena != run) {
            if (run) run->release(first, last, count);
            run = arena;
            first = last = nullptr;
            count = 0;
        }
        *reinterpret_cast<void**>(e) = first;
        first = e;
        if (!last) last = e;
        ++count;
    }
    if (run) run->release(first, last, count);
}

void* Element::operator new(std::size_t n) {
    detail::ReuseState& s = detail::reuse_state;
    if (s.arena && n == sizeof(Element)) {
        if (void* p = s.arena->take_slot()) {
            s.pending = p;
            return p;
        }
    }
    return detail::pool_allocate(n);
}

void Element::operator delete(void* p) noexcept {
    if (detail::claim_slot(p))
        detail::arena_of(p)->release(p);
    else
        detail::pool_free(p, sizeof(Element));
}

void Element::operator delete(Element* e, std::destroying_delete_t) {
    detail::Arena* arena = e->up_ & kInArena ? detail::arena_of(e) : nullptr;
    e->~Element();
    if (arena)
        arena->release(e);
    else
        detail::pool_free(e, sizeof(Element));
}

namespace {
// What few elements have (the declarations of parsed roots, tails), kept beside them by element.
template <class T>
struct SideTable {
    std::mutex m;
    std::unordered_map<const Element*, T> items;  // a node keeps its address while others come and go
    static SideTable& get() {
        static SideTable* t = new SideTable;  // never destroyed: elements may go after static objects
        return *t;
    }
};
using DeclTable = SideTable<std::vector<NsDecl>>;
using TailTable = SideTable<Text>;
}  // namespace

const std::vector<NsDecl>& Element::nsdecls() const {
    static const std::vector<NsDecl> none;
    if (!(up_ & kHasDecls)) return none;
    DeclTable& t = DeclTable::get();
    std::lock_guard<std::mutex> lock(t.m);
    return t.items.find(this)->second;
}

void Element::set_nsdecls(std::vector<NsDecl> decls) {
    if (decls.empty()) {
        if (up_ & kHasDecls) drop_nsdecls();
        return;
    }
    DeclTable& t = DeclTable::get();
    std::lock_guard<std::mutex> lock(t.m);
    t.items[this] = std::move(decls);
    up_ |= kHasDecls;
}

void Element::add_nsdecl(NsDecl decl) {
    DeclTable& t = DeclTable::get();
    std::lock_guard<std::mutex> lock(t.m);
    t.items[this].push_back(std::move(decl));
    up_ |= kHasDecls;
}

void Element::drop_nsdecls() noexcept {
    DeclTable& t = DeclTable::get();
    std::lock_guard<std::mutex> lock(t.m);
    t.items.erase(this);
    up_ &= ~kHasDecls;
}

const Text& Element::no_text() noexcept {
    static const Text none;
    return none;
}

const Text& Element::stored_tail() const {
    TailTable& t = TailTable::get();
    std::lock_guard<std::mutex> lock(t.m);
    return t.items.find(this)->second;
}

void Element::set_tail(std::string_view s) {
    if (s.empty()) return clear_tail();
    TailTable& t = TailTable::get();
    std::lock_guard<std::mutex> lock(t.m);
    t.items[this] = s;
    up_ |= kHasTail;
}

void Element::drop_tail() noexcept {
    TailTable& t = TailTable::get();
    std::lock_guard<std::mutex> lock(t.m);
    t.items.erase(this);
    up_ &= ~kHasTail;
}

const Text* Element::attr(std::string_view name) const {
    for (const auto& a : attrib)
        if (a.first == name) return &a.second;
    return nullptr;
}

const Text* Element::attr(Name name) const {
    for (const auto& a : attrib)
        if (a.first == name) return &a.second;
    return nullptr;
}

std::optional<std::string> Element::get(std::string_view name) const {
    if (const Text* v = attr(name)) return v->str();
    return std::nullopt;
}

std::optional<std::string> Element::get(Name name) const {
    if (const Text* v = attr(name)) return v->str();
    return std::nullopt;
}

std::string Element::get_or(std::string_view name, std::string_view dflt) const {
    const Text* v = attr(name);
    return std::string(v ? v->view() : dflt);
}

bool Element::has(std::string_view name) const { return attr(name) != nullptr; }

void Element::set(std::string_view name, std::string_view value) {
    for (auto& a : attrib) {
        if (a.first == name) {
            a.second = value;
            return;
        }
    }
    attrib.push_back(Attr(name, value));  // made before the list grows: the value may lie in an item of it
}

void Element::set(Name name, std::string_view value) {
    for (auto& a : attrib) {
        if (a.first == name) {
            a.second = value;
            return;
        }
    }
    attrib.push_back(Attr(name, value));  // made before the list grows: the value may lie in an item of it
}

bool Element::remove_attr(std::string_view name) {
    auto it = std::find_if(attrib.begin(), attrib.end(), [&](const Attr& a) { return a.first == name; });
    if (it == attrib.end()) return false;
    attrib.erase(it);
    return true;
}

long Element::index_in_parent() const {
    const Element* p = parent();
    if (!p) return -1;
    const auto& sib = p->children_;
    for (std::size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == this) return static_cast<long>(i);
    return -1;
}

Element* Element::find(std::string_view t) const {
    for (const auto& c : children_)
        if (c->tag == t) return c.get();
    return nullptr;
}

Element* Element::find(Name t) const {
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
// Descendants with this name (every one for an empty name), compared by identity.
void collect(const Element& e, std::string_view t, std::vector<Element*>& out) {
    if (t.empty()) {
        e.for_each_descendant([&](Element& c) {
            out.push_back(&c);
            return Visit::go_on;
        });
        return;
    }
    std::optional<Name> name = Name::existing(t);
    if (!name) return;
    e.for_each_descendant([&](Element& c) {
        if (c.tag == *name) out.push_back(&c);
        return Visit::go_on;
    });
}
}  // namespace

std::vector<Element*> Element::iter(std::string_view t) const {
    std::vector<Element*> out;
    if (t.empty() || tag == t) out.push_back(const_cast<Element*>(this));
    collect(*this, t, out);
    return out;
}

std::vector<Element*> Element::descendants(std::string_view t) const {
    std::vector<Element*> out;
    collect(*this, t, out);
    return out;
}

Element* Element::find_desc(std::string_view t) const {
    std::optional<Name> name = Name::existing(t);
    if (!name) return nullptr;
    Element* found = nullptr;
    for_each_descendant([&](Element& c) {
        if (c.tag != *name) return Visit::go_on;
        found = &c;
        return Visit::stop;
    });
    return found;
}

void Element::walk(const std::function<bool(Element&)>& f) {
    if (!f(*this)) return;
    for_each_descendant([&](Element& c) { return f(c) ? Visit::go_on : Visit::skip_subtree; });
}

std::string Element::itertext() const {
    // A tail follows its element's whole subtree, so this walk needs leave events as well.
    std::string out = text;
    std::vector<std::pair<const Element*, std::size_t>> stack;
    stack.emplace_back(this, 0);
    while (!stack.empty()) {
        auto& [node, i] = stack.back();
        if (i == node->size()) {
            if (node != this) out += node->tail();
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
    e->set_parent(this);
    children_.push_back(std::move(e));
    return children_.back().get();
}

Element* Element::insert(std::size_t pos, std::unique_ptr<Element> e) {
    e->set_parent(this);
    pos = std::min(pos, children_.size());
    auto it = children_.insert(children_.begin() + static_cast<long>(pos), std::move(e));
    return it->get();
}

std::unique_ptr<Element> Element::take(Element* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == child) {
            std::unique_ptr<Element> out = std::move(*it);
            children_.erase(it);
            out->set_parent(nullptr);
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
    root->set_tail(tail());
    if (up_ & kHasDecls) root->set_nsdecls(nsdecls());
    std::vector<std::pair<const Element*, Element*>> stack{{this, root.get()}};
    while (!stack.empty()) {
        auto [src, dst] = stack.back();
        stack.pop_back();
        dst->children_.reserve(src->children_.size());
        for (const auto& c : src->children_) {
            auto n = std::make_unique<Element>(c->tag);
            n->attrib = c->attrib;
            n->text = c->text;
            n->set_tail(c->tail());
            Element* added = dst->append(std::move(n));
            stack.emplace_back(c.get(), added);
        }
    }
    return root;
}

bool same_content(const Element& a, const Element& b) {
    // Asked of small subtrees (a run's properties) many times: the pairs still to compare stay on
    // the stack until there are many.
    using Pair = std::pair<const Element*, const Element*>;
    Pair local[32];
    std::vector<Pair> more;
    std::size_t n = 0;
    local[n++] = {&a, &b};
    while (n > 0 || !more.empty()) {
        Pair at;
        if (!more.empty()) {
            at = more.back();
            more.pop_back();
        } else {
            at = local[--n];
        }
        const auto [x, y] = at;
        if (x->tag != y->tag || x->size() != y->size() || x->attrib.size() != y->attrib.size() ||
            x->text != y->text || x->tail() != y->tail())
            return false;
        for (std::size_t i = 0; i < x->attrib.size(); ++i)
            if (!(x->attrib[i] == y->attrib[i])) return false;
        for (std::size_t i = 0; i < x->size(); ++i) {
            if (n < std::size(local))
                local[n++] = {x->child(i), y->child(i)};
            else
                more.emplace_back(x->child(i), y->child(i));
        }
    }
    return true;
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

struct ParserFree {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};
using ParserPtr = std::unique_ptr<XML_ParserStruct, ParserFree>;
}  // namespace

// Names of one document share a few long namespace URIs and differ in their local part, so the
// length and the last sixteen bytes tell them apart; equality still compares the whole text.
namespace {
struct TailHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint64_t a = 0, b = 0;
        if (s.size() >= 16) {
            std::memcpy(&a, s.data() + s.size() - 16, 8);
            std::memcpy(&b, s.data() + s.size() - 8, 8);
        } else {
            std::memcpy(&a, s.data(), std::min<std::size_t>(s.size(), 8));
            if (s.size() > 8) std::memcpy(&b, s.data() + 8, s.size() - 8);
        }
        std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull) ^ s.size()) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// Texts looked up again and again while one part is read (names, repeated values): an open table
// of a power-of-two size, so a lookup is one hash, a mask and mostly one comparison.
template <class Key, class V, class Hash>
class TextTable {
public:
    const V* find(std::string_view k) const noexcept {
        if (slots_.empty()) return nullptr;
        const std::size_t h = Hash{}(k);
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.hash == h && std::string_view(s.key) == k) return &s.value;
        }
    }
    V* find(std::string_view k) noexcept { return const_cast<V*>(std::as_const(*this).find(k)); }
    // For a key not in the table.
    void insert(Key k, V v) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        const std::size_t h = Hash{}(std::string_view(k));
        place({h, std::move(k), std::move(v), true});
        ++count_;
    }
    std::size_t size() const noexcept { return count_; }

private:
    struct Slot {
        std::size_t hash = 0;
        Key key{};
        V value{};
        bool used = false;
    };
    std::size_t mask() const noexcept { return slots_.size() - 1; }
    void place(Slot&& s) {
        std::size_t i = s.hash & mask();
        while (slots_[i].used) i = (i + 1) & mask();
        slots_[i] = std::move(s);
    }
    void grow() {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.empty() ? 64 : 2 * slots_.size()));
        for (Slot& s : old)
            if (s.used) place(std::move(s));
    }
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};
}  // namespace

// Thrown by a handler when a part names more distinct elements and attributes than its limit.
struct TooManyNames {};
// Thrown by a handler of a parse that resolves prefixes itself, where only Expat's own namespace
// processing can say whether (and how) the text is wrong.
struct LeftToExpat {};

constexpr std::string_view kXmlUri = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsUri = "http://www.w3.org/2000/xmlns/";

// Builds a tree in an arena as Expat reports it. An element's children wait in `pending` until
// its end tag, then move into one list of exactly their number.
struct ParseBuilder {
    XML_Parser parser = nullptr;
    detail::Arena* arena = new detail::Arena;
    std::vector<Element*> pending;     // elements not yet in their parent's list; the root first
    std::vector<std::size_t> open;     // for each open element, where its children start in pending
    std::vector<NsDecl> decls;
    std::string error;
    std::size_t elements = 0;
    ParseLimits limits;
    // Expat's "uri\x01local" spelling to the interned "{uri}local" name.
    TextTable<std::string, Name, TailHash> names;
    // Long attribute values read so far, viewing their characters in the arena.
    // The whole text is hashed: values, unlike names, may share a long tail.
    TextTable<std::string_view, Text::Block*, NameHash> values;
    static constexpr std::size_t kSharedValueMax = 64;
    static constexpr std::size_t kSharedValues = 4096;

    // A parse may resolve prefixes here instead of in Expat, which spells out each name's
    // namespace in full and hashes it again for every element: a quarter of a read. Names are
    // then known by their prefixed spelling, valid while their prefix is bound to the namespace
    // they were read under (pictures bind theirs again and again). Whatever in the text only
    // Expat's own processing judges (a reserved or unbound prefix, a name Expat would split
    // otherwise, a document type) stops such a parse, to be read again by Expat.
    bool own_prefixes = false;
    // Namespaces by number, 0 for none.
    std::vector<std::string> namespaces{"", std::string(kXmlUri)};
    TextTable<std::string, std::uint32_t, NameHash> namespace_ids{};
    // Each prefix's namespace, 0 where it is unbound: the default first, then "xml".
    std::vector<std::uint32_t> bindings{0, 1};
    TextTable<std::string, std::uint32_t, NameHash> prefix_index{};
    struct Rebound {
        std::uint32_t prefix, was;
        std::size_t depth;  // of the element whose declaration it is
    };
    std::vector<Rebound> rebound;
    static constexpr std::uint32_t kNoPrefix = ~std::uint32_t(0);  // an attribute's own name
    struct Resolved {
        Name name;
        std::uint32_t prefix = kNoPrefix;
        std::uint32_t ns = 0;
    };
    TextTable<std::string, Resolved, TailHash> element_names, attribute_names;
    // Each resolution may add a name to the process's table, so these count against the limit.
    std::size_t resolutions = 0;
    std::size_t distinct_names() const noexcept { return own_prefixes ? resolutions : names.size(); }

    ParseBuilder() = default;
    ParseBuilder(const ParseBuilder&) = delete;
    ParseBuilder& operator=(const ParseBuilder&) = delete;
    ~ParseBuilder() {
        settle();
        // Only elements outside any list are left here (all of them after a failure).
        for (Element* e : pending) delete e;
        arena->release();
    }

    // Elements made are counted here and join the arena's count before any can be deleted or
    // handed out, which the parse's own reference keeps from reaching zero meanwhile.
    std::size_t made = 0;
    void settle() noexcept {
        arena->refs.fetch_add(made, std::memory_order_relaxed);
        made = 0;
    }

    Name name_of(const XML_Char* n) {
        std::string_view raw(n);
        if (const Name* known = names.find(raw)) return *known;
        // Refused before the name joins the process's table.
        if (names.size() >= limits.max_names) throw TooManyNames{};
        auto p = raw.find(kSep);
        Name name(p == std::string_view::npos ? raw : std::string_view(qname(raw.substr(0, p), raw.substr(p + 1))));
        names.insert(std::string(raw), name);
        return name;
    }

    Element* make(Name tag) {
        void* mem = arena->allocate(sizeof(Element), alignof(Element));
        Element* e = ::new (mem) Element(tag, Element::kInArena);
        ++made;
        return e;
    }

    void start(const XML_Char* name, const XML_Char** atts) {
        flush_text();
        std::size_t n = 0, decl_count = 0;
        for (; atts[2 * n]; ++n)
            if (own_prefixes && is_declaration(atts[2 * n])) ++decl_count;
        if (decl_count)
            for (std::size_t i = 0; i < n; ++i)
                if (is_declaration(atts[2 * i])) declare(atts[2 * i], atts[2 * i + 1]);
        Element* e = make(own_prefixes ? resolve(name, false).name : name_of(name));
        pending.push_back(e);
        if (n > decl_count) {
            const std::size_t kept = n - decl_count;
            void* mem = arena->allocate(AttrList::arena_bytes(kept), AttrList::arena_align());
            Attr* buf = AttrList::arena_items(mem);
            std::size_t made = 0;
            // Two attributes whose prefixes differ may still name one attribute, which Expat
            // refuses.
            std::uint32_t last_prefix = kNoPrefix;
            bool mixed = false;
            try {
                for (std::size_t i = 0; i < n; ++i) {
                    if (decl_count && is_declaration(atts[2 * i])) continue;
                    Name an;
                    if (own_prefixes) {
                        const Resolved r = resolve(atts[2 * i], true);
                        an = r.name;
                        if (r.prefix != kNoPrefix) {
                            mixed |= last_prefix != kNoPrefix && r.prefix != last_prefix;
                            last_prefix = r.prefix;
                        }
                    } else {
                        an = name_of(atts[2 * i]);
                    }
                    Attr* a = ::new (static_cast<void*>(buf + made)) Attr(an, std::string_view());
                    ++made;
                    put_value(a->second, atts[2 * i + 1]);
                }
                if (mixed)
                    for (std::size_t i = 0; i < kept; ++i)
                        for (std::size_t j = i + 1; j < kept; ++j)
                            if (buf[i].first == buf[j].first) throw LeftToExpat{};
            } catch (...) {
                while (made) buf[--made].~Attr();
                throw;
            }
            e->attrib.adopt_arena(mem, kept);
        }
        open.push_back(pending.size());
    }

    static bool is_declaration(std::string_view att) noexcept {
        return att.starts_with("xmlns") && (att.size() == 5 || att[5] == ':');
    }

    // A declaration Expat takes without complaint binds its prefix from here to the element's end.
    void declare(std::string_view att, std::string_view uri) {
        const std::string_view prefix = att.size() == 5 ? std::string_view() : att.substr(6);
        if (prefix == "xml" || prefix == "xmlns" || prefix.find(':') != std::string_view::npos ||
            (att.size() > 5 && !name_start(prefix)) || uri == kXmlUri || uri == kXmlnsUri ||
            (!prefix.empty() && uri.empty()))
            throw LeftToExpat{};
        decls.push_back({std::string(prefix), std::string(uri)});
        // The number `key` has in `table`, the next one when it is new.
        const auto number = [](auto& table, auto& all, std::string_view key, auto fresh) {
            if (const std::uint32_t* known = table.find(key)) return *known;
            const auto n = static_cast<std::uint32_t>(all.size());
            all.push_back(std::move(fresh));
            table.insert(std::string(key), n);
            return n;
        };
        const std::uint32_t at = prefix.empty() ? 0 : number(prefix_index, bindings, prefix, std::uint32_t(0));
        const std::uint32_t ns = uri.empty() ? 0 : number(namespace_ids, namespaces, uri, std::string(uri));
        if (bindings[at] == ns) return;
        rebound.push_back({at, bindings[at], open.size() + 1});
        bindings[at] = ns;
    }

    // Where Expat's namespace processing would split a name no differently: one colon at most,
    // neither first nor last, and a letter or '_' after it.
    static bool name_start(std::string_view s) noexcept {
        if (s.empty()) return false;
        const char c = s.front();
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }

    Resolved resolve(std::string_view raw, bool attribute) {
        auto& table = attribute ? attribute_names : element_names;
        Resolved* known = table.find(raw);
        if (known && (known->prefix == kNoPrefix || bindings[known->prefix] == known->ns)) return *known;
        if (resolutions >= limits.max_names) throw TooManyNames{};
        ++resolutions;
        Resolved r;
        std::string_view local = raw;
        if (const std::size_t colon = raw.find(':'); colon == std::string_view::npos) {
            r.prefix = attribute ? kNoPrefix : 0;
        } else {
            const std::string_view prefix = raw.substr(0, colon);
            local = raw.substr(colon + 1);
            if (colon == 0 || local.find(':') != std::string_view::npos || !name_start(local)) throw LeftToExpat{};
            const std::uint32_t* at = prefix == "xml" ? &kXmlPrefix : prefix_index.find(prefix);
            if (!at || !bindings[*at]) throw LeftToExpat{};
            r.prefix = *at;
        }
        if (r.prefix != kNoPrefix) r.ns = bindings[r.prefix];
        r.name = r.ns ? Name(qname(namespaces[r.ns], local)) : Name(local);
        if (known) *known = r;
        else table.insert(std::string(raw), r);
        return r;
    }
    static constexpr std::uint32_t kXmlPrefix = 1;

    void end() {
        flush_text();
        while (!rebound.empty() && rebound.back().depth == open.size()) {
            bindings[rebound.back().prefix] = rebound.back().was;
            rebound.pop_back();
        }
        std::size_t first = open.back();
        open.pop_back();
        Element* parent = pending[first - 1];
        std::size_t n = pending.size() - first;
        if (n) {
            void* mem = arena->allocate(ChildList::arena_bytes(n), ChildList::arena_align());
            std::unique_ptr<Element>* buf = ChildList::arena_items(mem);
            for (std::size_t i = 0; i < n; ++i) {
                Element* c = pending[first + i];
                c->set_parent(parent);
                ::new (static_cast<void*>(buf + i)) std::unique_ptr<Element>(c);
            }
            parent->children_.adopt_arena(mem, n);
            pending.resize(first);
        }
    }

    // Character data comes in pieces; they gather here and go into the arena once, when a tag
    // ends the run.
    Element* text_target = nullptr;
    bool text_is_tail = false;
    std::string text_run;

    void chars(const XML_Char* s, int len) {
        if (open.empty()) return;
        std::size_t first = open.back();
        const bool is_tail = pending.size() != first;
        Element* at = is_tail ? pending.back() : pending[first - 1];
        if (at != text_target || is_tail != text_is_tail) flush_text();
        text_target = at;
        text_is_tail = is_tail;
        text_run.append(s, static_cast<std::size_t>(len));
    }

    void flush_text() {
        if (text_target && !text_run.empty()) {
            if (text_is_tail) {
                if (const Text& t = text_target->tail(); !t.empty()) text_run.insert(0, t.view());
                text_target->set_tail(text_run);
            } else {
                Text& t = text_target->text;
                if (!t.empty()) text_run.insert(0, t.view());
                put_text(t, text_run);
            }
        }
        text_target = nullptr;
        text_run.clear();
    }

    // Attribute values repeat (revision ids, fonts, style ids, "preserve"): a long one read
    // before is shared, as a text in the arena is never changed in place. The table is bounded,
    // so a part of ever new values costs it little.
    void put_value(Text& t, std::string_view s) {
        if (s.size() <= Text::kInlineMax || s.size() > kSharedValueMax) return put_text(t, s);
        if (Text::Block* const* known = values.find(s)) {
            t.clear();
            t.set_block(*known);
            return;
        }
        put_text(t, s);
        if (values.size() < kSharedValues) values.insert(t.view(), t.block());
    }

    // The tree once the parse is done, its root the first element read; null when none was.
    std::unique_ptr<Element> take_root() noexcept {
        if (pending.empty()) return nullptr;
        settle();
        std::unique_ptr<Element> root(pending.front());
        pending.clear();
        arena->trim();
        return root;
    }

    // Joins the tree read after a cut to the tree before it. `rest` was read from the head on, so
    // its root's first `before_body` children repeat those of `root`, and the next one is the
    // element the cut lay in, whose children (and what followed it) move over. False when the two
    // do not line up.
    static bool join(Element& root, Element& rest, std::size_t before_body) {
        if (root.children_.size() != before_body + 1 || rest.children_.size() <= before_body) return false;
        Element& body = *root.children_.back();
        Element& more = *rest.children_[before_body];
        if (body.tag != more.tag || !body.tail().empty()) return false;
        const auto move_children = [](Element& to, ChildList& from, std::size_t first) {
            to.children_.reserve(to.children_.size() + from.size() - first);
            for (std::size_t i = first; i < from.size(); ++i) {
                from[i]->set_parent(&to);
                to.children_.emplace_back(std::move(from[i]));
            }
        };
        move_children(body, more.children_, 0);
        more.children_.clear();
        if (!more.tail().empty()) body.set_tail(more.tail().view());
        move_children(root, rest.children_, before_body + 1);
        return true;
    }

    // A text read from the source: in the handle when short, else in the arena.
    void put_text(Text& t, std::string_view s) {
        if (s.size() <= Text::kInlineMax) {
            t.assign(s);
            return;
        }
        if (s.size() >= Text::kArenaBit) throw std::length_error("text too long");
        void* mem = arena->allocate(sizeof(Text::Block) + s.size() + 1, alignof(Text::Block));
        auto* b = ::new (mem) Text::Block{static_cast<std::uint32_t>(s.size()),
                                          static_cast<std::uint32_t>(s.size()) | Text::kArenaBit};
        std::memcpy(b->chars(), s.data(), s.size());
        b->chars()[s.size()] = '\0';
        t.clear();
        t.set_block(b);
    }
};

namespace {

void fail(ParseBuilder* st, std::string msg) {
    if (st->error.empty()) st->error = std::move(msg);
    XML_StopParser(st->parser, XML_FALSE);
}

// Handlers must not let an exception cross Expat; a failure stops the parse instead.
template <class F>
void guarded(ParseBuilder* st, F&& f) {
    try {
        f();
    } catch (const std::bad_alloc&) {
        fail(st, "内存不足");
    } catch (const TooManyNames&) {
        fail(st, "不同的元素与属性名称过多");
    } catch (const LeftToExpat&) {
        fail(st, "命名空间留待 Expat 判断");
    }
}

void XMLCALL on_start(void* ud, const XML_Char* name, const XML_Char** atts) {
    auto* st = static_cast<ParseBuilder*>(ud);
    if (++st->elements > st->limits.max_elements) return fail(st, "元素过多");
    if (st->open.size() >= st->limits.max_depth) return fail(st, "元素嵌套过深");
    guarded(st, [&] { st->start(name, atts); });
}

void XMLCALL on_end(void* ud, const XML_Char*) {
    auto* st = static_cast<ParseBuilder*>(ud);
    // Expat may still end an empty element whose start failed.
    if (!st->open.empty() && st->error.empty()) guarded(st, [&] { st->end(); });
}

void XMLCALL on_chars(void* ud, const XML_Char* s, int len) {
    auto* st = static_cast<ParseBuilder*>(ud);
    guarded(st, [&] { st->chars(s, len); });
}

void XMLCALL on_ns(void* ud, const XML_Char* prefix, const XML_Char* uri) {
    auto* st = static_cast<ParseBuilder*>(ud);
    guarded(st, [&] { st->decls.push_back({prefix ? prefix : "", uri ? uri : ""}); });
}

void XMLCALL on_entity(void* ud, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                       const XML_Char*, const XML_Char*) {
    fail(static_cast<ParseBuilder*>(ud), "不允许声明实体");
}

void XMLCALL on_doctype(void* ud, const XML_Char*, const XML_Char* sysid, const XML_Char* pubid, int) {
    auto* st = static_cast<ParseBuilder*>(ud);
    // An external document type could define entities we never see; parts never need one.
    if (sysid || pubid) fail(st, "不允许外部文档类型");
    // Its names and declarations are Expat's to judge with namespaces in mind.
    if (st->own_prefixes) fail(st, "命名空间留待 Expat 判断");
}

// Expat's namespace processing refuses a colon in a target, as in any name it would not split.
void XMLCALL on_pi(void* ud, const XML_Char* target, const XML_Char*) {
    if (std::string_view(target).find(':') != std::string_view::npos)
        fail(static_cast<ParseBuilder*>(ud), "命名空间留待 Expat 判断");
}

void XMLCALL on_skipped(void* ud, const XML_Char*, int) {
    fail(static_cast<ParseBuilder*>(ud), "引用了未定义的实体");
}

int XMLCALL on_external(XML_Parser p, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* st = static_cast<ParseBuilder*>(XML_GetUserData(p));
    if (st->error.empty()) st->error = "不允许外部实体";
    return XML_STATUS_ERROR;
}

// Expat's own texts are English; these are what the messages say instead.
std::string expat_problem(XML_Error code) {
    switch (code) {
        case XML_ERROR_NO_MEMORY: return "内存不足";
        case XML_ERROR_SYNTAX: return "语法错误";
        case XML_ERROR_NO_ELEMENTS: return "没有任何元素";
        case XML_ERROR_INVALID_TOKEN: return "有不合法的字符或标记";
        case XML_ERROR_UNCLOSED_TOKEN: return "标记没有结束";
        case XML_ERROR_PARTIAL_CHAR: return "字符不完整";
        case XML_ERROR_TAG_MISMATCH: return "开始标签与结束标签不匹配";
        case XML_ERROR_DUPLICATE_ATTRIBUTE: return "属性重复";
        case XML_ERROR_JUNK_AFTER_DOC_ELEMENT: return "根元素之后还有内容";
        case XML_ERROR_PARAM_ENTITY_REF: return "不允许参数实体引用";
        case XML_ERROR_UNDEFINED_ENTITY: return "引用了未定义的实体";
        case XML_ERROR_RECURSIVE_ENTITY_REF: return "实体递归引用";
        case XML_ERROR_ASYNC_ENTITY: return "实体不完整";
        case XML_ERROR_BAD_CHAR_REF: return "字符引用不合法";
        case XML_ERROR_BINARY_ENTITY_REF: return "引用了二进制实体";
        case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF: return "属性中引用了外部实体";
        case XML_ERROR_MISPLACED_XML_PI: return "XML 声明不在开头";
        case XML_ERROR_UNKNOWN_ENCODING: return "未知的编码";
        case XML_ERROR_INCORRECT_ENCODING: return "编码声明与内容不符";
        case XML_ERROR_UNCLOSED_CDATA_SECTION: return "CDATA 段没有结束";
        case XML_ERROR_EXTERNAL_ENTITY_HANDLING: return "不允许外部实体";
        case XML_ERROR_UNBOUND_PREFIX: return "使用了未声明的命名空间前缀";
        case XML_ERROR_UNDECLARING_PREFIX: return "不能取消命名空间前缀的声明";
        case XML_ERROR_XML_DECL: return "XML 声明不合法";
        case XML_ERROR_TEXT_DECL: return "文本声明不合法";
        case XML_ERROR_PUBLICID: return "公共标识符中有不合法的字符";
        case XML_ERROR_RESERVED_PREFIX_XML:
        case XML_ERROR_RESERVED_PREFIX_XMLNS:
        case XML_ERROR_RESERVED_NAMESPACE_URI: return "使用了保留的命名空间前缀或名称";
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
        case XML_ERROR_AMPLIFICATION_LIMIT_BREACH: return "实体展开过多";
#endif
        default: return "格式错误（解析器错误码 " + std::to_string(static_cast<int>(code)) + "）";
    }
}

std::string located(const std::string& problem, unsigned long line) {
    return line ? "第 " + std::to_string(line) + " 行：" + problem : problem;
}

}  // namespace

ParseError::ParseError(std::string problem_, unsigned long line_)
    : Error("XML 格式错误（" + located(problem_, line_) + "）"), problem(std::move(problem_)), line(line_) {}

std::string ParseError::where() const { return located(problem, line); }

namespace {

// Bytes at the end of `s` that begin a multi-byte sequence the next piece completes.
std::size_t incomplete_tail(std::string_view s) {
    for (std::size_t back = 1; back <= 4 && back <= s.size(); ++back) {
        const auto c = static_cast<unsigned char>(s[s.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return len > back ? back : 0;
    }
    return 0;
}

// Whether the parser can show the text it holds past where it stopped. Without that, every
// piece is checked before it is parsed.
bool parser_keeps_context() {
    static const bool keeps = [] {
        for (const XML_Feature* f = XML_GetFeatureList(); f && f->feature != XML_FEATURE_END; ++f)
            if (f->feature == XML_FEATURE_CONTEXT_BYTES) return f->value > 0;
        return false;
    }();
    return keeps;
}

// An Expat parser that builds its tree in `st`, as every parse here does; null when none can be
// made.
ParserPtr start_parser(ParseBuilder& st, const ParseLimits& limits, bool own_prefixes) {
    st.limits = limits;
    st.own_prefixes = own_prefixes;
    ParserPtr parser(own_prefixes ? XML_ParserCreate("UTF-8") : XML_ParserCreateNS("UTF-8", kSep));
    if (!parser) return parser;
    st.parser = parser.get();
    XML_SetUserData(st.parser, &st);
    XML_SetElementHandler(st.parser, on_start, on_end);
    XML_SetCharacterDataHandler(st.parser, on_chars);
    if (own_prefixes) XML_SetProcessingInstructionHandler(st.parser, on_pi);
    else XML_SetStartNamespaceDeclHandler(st.parser, on_ns);
    XML_SetEntityDeclHandler(st.parser, on_entity);
    XML_SetExternalEntityRefHandler(st.parser, on_external);
    XML_SetStartDoctypeDeclHandler(st.parser, on_doctype);
    XML_SetSkippedEntityHandler(st.parser, on_skipped);
    XML_SetParamEntityParsing(st.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    return parser;
}

// A parse building its tree, fed nothing more once its parser failed or was stopped (or none
// could be made).
struct TreeParse {
    ParseBuilder st;
    ParserPtr parser;
    bool stopped = false;
    explicit TreeParse(const ParseLimits& limits, bool own_prefixes = false)
        : parser(start_parser(st, limits, own_prefixes)) {
        stopped = !parser;
    }
    void feed(std::string_view piece, bool last = false) {
        if (stopped) return;
        const XML_Status status = XML_Parse(st.parser, piece.data(), static_cast<int>(piece.size()), last ? XML_TRUE : XML_FALSE);
        if (status != XML_STATUS_OK || !st.error.empty()) stopped = true;
    }
};

}  // namespace

// What parse() checks of the whole text before parsing (its size, then its encoding) outranks
// what the parser finds; so after a parse error the pieces are still counted and checked.
// Expat refuses every ill-formed UTF-8 sequence in what it reads, so while it goes on the text
// needs no check of its own: once it stops, the text from where it stopped is.
struct PieceParser::State : TreeParse {
    std::size_t bytes = 0;
    std::string carry;  // the start of a sequence cut by the end of the last piece
    bool bad_utf8 = false;
    bool check_all = !parser_keeps_context() || !parser;

    explicit State(const ParseLimits& limits) : TreeParse(limits) {}
    // Checks `text` (after what the last piece left open), keeping a sequence cut at its end.
    void check(std::string_view text) {
        std::string joined;
        if (!carry.empty()) {
            joined = std::move(carry);
            joined.append(text);
            text = joined;
        }
        const std::size_t tail = incomplete_tail(text);
        if (!text::valid_utf8(text.substr(0, text.size() - tail))) bad_utf8 = true;
        carry.assign(text.substr(text.size() - tail));
    }
    // The text the parser holds from where it stopped: it has read no further.
    std::string_view unread() const {
        int offset = 0, size = 0;
        const char* held = XML_GetInputContext(st.parser, &offset, &size);
        if (!held || offset < 0 || size < offset) return {};
        return {held + offset, static_cast<std::size_t>(size - offset)};
    }
};


PieceParser::PieceParser(const ParseLimits& limits) : st_(std::make_unique<State>(limits)) {}

PieceParser::~PieceParser() = default;

void PieceParser::feed(std::string_view piece) {
    State& s = *st_;
    if (piece.empty()) return;
    s.bytes += piece.size();
    if (s.bad_utf8 || s.bytes > s.st.limits.max_bytes) return;
    if (s.check_all || s.stopped) {
        s.check(piece);
        if (!s.bad_utf8) s.feed(piece);
        return;
    }
    s.feed(piece);
    if (s.stopped && s.parser) s.check(s.unread());
}

std::unique_ptr<Element> PieceParser::finish() {
    State& s = *st_;
    if (s.bytes > s.st.limits.max_bytes) throw ParseError("内容过大", 0);
    if (!s.check_all && s.parser && !s.stopped) {
        // The end of the text may stop the parser where it waited for more.
        s.feed({}, true);
        if (s.stopped) s.check(s.unread());
    } else if (s.parser && !s.bad_utf8 && s.carry.empty()) {
        s.feed({}, true);
    }
    if (s.bad_utf8 || !s.carry.empty()) throw ParseError("不是有效的 UTF-8 文本", 0);
    if (!s.parser) throw ParseError("无法创建解析器", 0);
    ParseBuilder& st = s.st;
    if (s.stopped)
        throw ParseError(!st.error.empty() ? st.error : expat_problem(XML_GetErrorCode(st.parser)),
                         XML_GetCurrentLineNumber(st.parser));
    std::unique_ptr<Element> root = st.take_root();
    if (!root) throw ParseError(expat_problem(XML_ERROR_NO_ELEMENTS), 0);
    root->set_nsdecls(std::move(st.decls));
    return root;
}

std::unique_ptr<Element> parse(std::string_view textv, const ParseLimits& limits) {
    if (textv.size() > limits.max_bytes) throw ParseError("内容过大", 0);
    // Fed in pieces, so Expat never holds a second copy of the whole part.
    constexpr std::size_t kPiece = std::size_t(64) << 10;
    const auto feed = [&](auto& parser) {
        for (std::size_t pos = 0; pos < textv.size(); pos += kPiece) parser.feed(textv.substr(pos, kPiece));
    };
    {
        QuickParser quick(textv.size(), limits, QuickParser::Split::never);
        feed(quick);
        if (std::unique_ptr<Element> root = quick.finish()) return root;
    }
    PieceParser parser(limits);
    feed(parser);
    return parser.finish();
}

// ---------------------------------------------------------------- parsing on two processors

namespace {

// Finds where a text may be cut for two parsers, reading its markup only as far as it must to
// know the depth: tags with their quoted values, comments, CDATA sections and processing
// instructions. The cut is the first start tag at or past `from` that directly follows a tag
// (so no character data is cut) and opens a child of the element at depth two. A document type
// declaration ends the search, as its internal subset could change what follows, and so does an
// element at depth two whose start tag ends past the head a second parser can be given.
class CutFinder {
public:
    static constexpr std::size_t kHeadMax = std::size_t(64) << 10;
    explicit CutFinder(std::size_t from) : from_(from) {}
    bool searching() const noexcept { return !gave_up_ && !cut_; }
    // Whether the last byte read was a '<' whose tag is not told yet.
    bool at_tag_open() const noexcept { return mode_ == Mode::open; }
    // Where the cut is, once found.
    std::optional<std::size_t> cut() const noexcept { return cut_; }
    // Where the start tag of the element the cut lies in ends: the head runs up to here.
    std::size_t head_end() const noexcept { return head_end_; }

    // Reads `piece`, which starts at byte `at` of the text, until the cut is found.
    void read(std::string_view piece, std::size_t at) {
        const char* const b = piece.data();
        const std::size_t n = piece.size();
        std::size_t i = 0;
        while (i < n && searching()) {
            switch (mode_) {
                case Mode::text: {
                    const void* lt = std::memchr(b + i, '<', n - i);
                    if (!lt) {
                        i = n;
                        break;
                    }
                    const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(lt) - b);
                    after_tag_ = k == 0 ? last_ == '>' : b[k - 1] == '>';
                    tag_at_ = at + k;
                    i = k + 1;
                    mode_ = Mode::open;
                    break;
                }
                case Mode::open: {
                    const char c = b[i];
                    if (c == '/') {
                        mode_ = Mode::end_tag;
                        ++i;
                    } else if (c == '?') {
                        mode_ = Mode::pi;
                        ++i;
                    } else if (c == '!') {
                        mode_ = Mode::bang;
                        bang_.clear();
                        ++i;
                    } else {
                        if (depth_ == 2 && after_tag_ && tag_at_ >= from_) {
                            cut_ = tag_at_;
                            break;
                        }
                        mode_ = Mode::start_tag;
                        prev_ = 0;
                    }
                    break;
                }
                case Mode::start_tag: {
                    // A quoted value may hold '>', never '<'.
                    for (; i < n; ++i) {
                        const char c = b[i];
                        if (c == '"' || c == '\'') {
                            quote_ = c;
                            mode_ = Mode::quoted;
                            ++i;
                            break;
                        }
                        if (c == '>') {
                            ++i;
                            mode_ = Mode::text;
                            if (prev_ != '/') opened(at + i);
                            break;
                        }
                        prev_ = c;
                    }
                    break;
                }
                case Mode::quoted: {
                    const void* q = std::memchr(b + i, quote_, n - i);
                    if (!q) {
                        i = n;
                        break;
                    }
                    i = static_cast<std::size_t>(static_cast<const char*>(q) - b) + 1;
                    mode_ = Mode::start_tag;
                    prev_ = quote_;
                    break;
                }
                case Mode::end_tag: {
                    const void* gt = std::memchr(b + i, '>', n - i);
                    if (!gt) {
                        i = n;
                        break;
                    }
                    i = static_cast<std::size_t>(static_cast<const char*>(gt) - b) + 1;
                    mode_ = Mode::text;
                    if (depth_ == 0) gave_up_ = true;
                    --depth_;
                    break;
                }
                case Mode::bang: {
                    // "<!--" or "<![CDATA["; anything else is a document type declaration.
                    static constexpr std::string_view kComment = "--", kCdata = "[CDATA[";
                    bang_ += b[i++];
                    if (bang_ == kComment) {
                        mode_ = Mode::comment;
                        window_ = 0;
                    } else if (bang_ == kCdata) {
                        mode_ = Mode::cdata;
                        window_ = 0;
                    } else if (!kComment.starts_with(bang_) && !kCdata.starts_with(bang_)) {
                        gave_up_ = true;
                    }
                    break;
                }
                case Mode::comment:
                case Mode::cdata:
                case Mode::pi: {
                    // The last two bytes read, to find "-->", "]]>" or "?>".
                    const std::uint16_t close = mode_ == Mode::comment ? ('-' << 8 | '-')
                                                : mode_ == Mode::cdata ? (']' << 8 | ']')
                                                                       : '?';
                    const std::uint16_t mask = mode_ == Mode::pi ? 0xff : 0xffff;
                    for (; i < n; ++i) {
                        const char c = b[i];
                        if (c == '>' && (window_ & mask) == close) {
                            ++i;
                            mode_ = Mode::text;
                            break;
                        }
                        window_ = static_cast<std::uint16_t>(window_ << 8 | static_cast<unsigned char>(c));
                    }
                    break;
                }
            }
        }
        if (n) last_ = b[n - 1];
    }

private:
    enum class Mode : unsigned char { text, open, start_tag, quoted, end_tag, bang, comment, cdata, pi };

    // A start tag that opens an element ended at `end`.
    void opened(std::size_t end) {
        if (++depth_ == 2) {
            head_end_ = end;
            if (end > kHeadMax) gave_up_ = true;
        }
    }

    std::size_t from_;
    Mode mode_ = Mode::text;
    std::size_t depth_ = 0;
    std::size_t tag_at_ = 0;
    std::size_t head_end_ = 0;
    std::optional<std::size_t> cut_;
    bool gave_up_ = false;
    bool after_tag_ = false;
    char last_ = 0;
    char prev_ = 0;
    char quote_ = 0;
    std::uint16_t window_ = 0;
    std::string bang_;
};

// A piece of the text held for the first parser. Mapped, so that it goes back to the system once
// it is read rather than staying in the heap beside the tree that grows from it.
class HeldPiece {
public:
    static constexpr std::size_t kSize = std::size_t(256) << 10;
    HeldPiece() = default;
    HeldPiece(const HeldPiece&) = delete;
    HeldPiece& operator=(const HeldPiece&) = delete;
    HeldPiece(HeldPiece&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
    HeldPiece& operator=(HeldPiece&& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        return *this;
    }
    ~HeldPiece() {
        if (p_) ::munmap(p_, kSize);
    }
    // False when no memory can be mapped.
    bool make() {
        void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        p_ = static_cast<char*>(p);
        n_ = 0;
        return true;
    }
    bool empty() const noexcept { return !p_ || n_ == 0; }
    std::size_t room() const noexcept { return p_ ? kSize - n_ : 0; }
    // Takes as much of `s` as there is room for and hands back the rest.
    std::string_view take(std::string_view s) noexcept {
        const std::size_t k = std::min(room(), s.size());
        std::memcpy(p_ + n_, s.data(), k);
        n_ += k;
        return s.substr(k);
    }
    std::string_view view() const noexcept { return {p_, n_}; }

private:
    char* p_ = nullptr;
    std::size_t n_ = 0;
};


}  // namespace

// The first parser's thread and the pieces it waits for; the second parser, fed on the caller's
// thread once the cut is found. Unsplit, the first parser alone, on the caller's thread.
struct QuickParser::State {
    // A little past the middle: the caller's thread also inflates and looks for the cut.
    static constexpr double kCutAt = 0.55;
    // An element no text names, put after the cut to see the first parser stand between two
    // children of the element at depth two.
    static constexpr std::string_view kProbe = "<vlm-cut-probe/>";

    ParseLimits limits;
    CutFinder finder;
    std::string head;
    std::uint64_t bytes = 0;
    TreeParse first;
    std::unique_ptr<TreeParse> second;
    bool split = false;
    bool failed = false;  // on the caller's thread: a fault, or the parse can only be done again
    bool halves = false;
    bool held_lt = false;  // the last piece's closing '<' is not handed on yet

    std::mutex m;
    std::condition_variable cv;
    std::deque<HeldPiece> queue;
    HeldPiece filling;
    bool first_closed = false;  // no more pieces for the first parser
    bool abandon = false;
    std::atomic<bool> first_failed{false};
    std::thread worker;

    State(std::uint64_t size, const ParseLimits& l)
        : limits(l), finder(static_cast<std::size_t>(static_cast<double>(size) * kCutAt)), first(l, true) {}

    ~State() {
        {
            std::lock_guard<std::mutex> lock(m);
            abandon = true;
        }
        cv.notify_all();
        if (worker.joinable()) worker.join();
    }

    void run_first() {
        while (true) {
            HeldPiece piece;
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return !queue.empty() || first_closed || abandon; });
                if (abandon || queue.empty()) return;
                piece = std::move(queue.front());
                queue.pop_front();
            }
            first.feed(piece.view());
            if (first.stopped) first_failed.store(true, std::memory_order_relaxed);
        }
    }

    void hand_over(HeldPiece&& piece) {
        if (piece.empty()) return;
        {
            std::lock_guard<std::mutex> lock(m);
            queue.push_back(std::move(piece));
        }
        cv.notify_one();
    }

    void queue_first(std::string_view s) {
        while (!s.empty()) {
            if (!filling.room()) {
                hand_over(std::move(filling));
                if (!filling.make()) {
                    failed = true;
                    return;
                }
            }
            s = filling.take(s);
        }
    }

    // Hands the first parser its last piece.
    void end_first() {
        if (first_closed) return;
        hand_over(std::move(filling));
        {
            std::lock_guard<std::mutex> lock(m);
            first_closed = true;
        }
        cv.notify_one();
    }

    // The second parser, given the head: it must stand inside the element the cut lies in.
    void start_second() {
        second = std::make_unique<TreeParse>(limits, true);
        second->feed(std::string_view(head).substr(0, finder.head_end()));
        const ParseBuilder& st = second->st;
        if (second->stopped || st.open.size() != 2) {
            failed = true;
            return;
        }
        head_elements = st.elements;
        head_decls = st.decls.size();
        before_body = st.pending.size() - 2;
    }
    // What the second parser read of the head, which the first tree holds already: elements,
    // declarations, and the root's children before the element the cut lies in.
    std::size_t head_elements = 0;
    std::size_t head_decls = 0;
    std::size_t before_body = 0;

    // The first parser stands between two children of the element at depth two when the probe
    // opens one there; the probe is then taken out and the open elements closed.
    std::unique_ptr<Element> close_first_tree() {
        ParseBuilder& st = first.st;
        const std::size_t elements = st.elements;
        first.feed(kProbe);
        if (first.stopped || st.elements != elements + 1 || st.open.size() != 2 || st.pending.empty() ||
            split_name(st.pending.back()->tag).second != kProbe.substr(1, kProbe.size() - 3))
            return nullptr;
        st.settle();
        delete st.pending.back();
        st.pending.pop_back();
        st.elements = elements;
        try {
            st.end();
            st.end();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return st.take_root();
    }
};

bool QuickParser::worth_it(std::uint64_t size) {
    // Below this the thread's start (some milliseconds on a virtual machine) takes what the
    // second processor gains, while the second parser still costs memory.
    static constexpr std::uint64_t kWorthIt = std::uint64_t(4) << 20;
    static const bool two = usable_cpus() > 1;
    return two && size >= kWorthIt;
}

QuickParser::QuickParser(std::uint64_t size, const ParseLimits& limits, Split split)
    : st_(std::make_unique<State>(size, limits)) {
    State& s = *st_;
    s.split = split == Split::always || (split == Split::when_worth_it && worth_it(size));
    if (s.first.stopped) {
        s.failed = true;
        return;
    }
    if (!s.split) return;
    if (!s.filling.make()) {
        s.failed = true;
        return;
    }
    try {
        s.worker = std::thread([&s] { s.run_first(); });
    } catch (const std::system_error&) {
        s.failed = true;
    }
}

QuickParser::~QuickParser() {
    const bool threaded = st_->split;
    st_.reset();
#ifdef __GLIBC__
    // What the first parser's thread freed stays in that thread's own heap, which nothing else
    // allocates from: it goes back to the system before the tree is read.
    if (threaded) ::malloc_trim(0);
#endif
}

void QuickParser::feed(std::string_view piece) {
    State& s = *st_;
    if (s.failed || piece.empty()) return;
    const std::uint64_t at = s.bytes;
    s.bytes += piece.size();
    if (s.bytes > s.limits.max_bytes || s.first_failed.load(std::memory_order_relaxed)) {
        s.failed = true;
        return;
    }
    if (!s.split) {
        s.first.feed(piece);
        s.failed = s.first.stopped;
        return;
    }
    if (s.second) {
        s.second->feed(piece);
        if (s.second->stopped) s.failed = true;
        return;
    }
    if (s.head.size() < CutFinder::kHeadMax) s.head.append(piece.substr(0, CutFinder::kHeadMax - s.head.size()));
    s.finder.read(piece, static_cast<std::size_t>(at));
    // What is not handed on yet: a '<' the last piece ended with, which may begin the cut, then
    // this piece.
    const std::string_view lt = s.held_lt ? "<" : "";
    s.held_lt = false;
    if (!s.finder.cut()) {
        s.queue_first(lt);
        s.held_lt = s.finder.at_tag_open();
        return s.queue_first(piece.substr(0, piece.size() - (s.held_lt ? 1 : 0)));
    }
    // The cut is k bytes into the '<' held and the piece.
    const std::size_t k = static_cast<std::size_t>(*s.finder.cut() - (at - lt.size()));
    if (k > 0) {
        s.queue_first(lt);
        s.queue_first(piece.substr(0, k - lt.size()));
    }
    if (s.failed) return;
    s.end_first();
    s.start_second();
    if (s.failed) return;
    if (k == 0) s.second->feed(lt);
    s.second->feed(piece.substr(k > 0 ? k - lt.size() : 0));
    if (s.second->stopped) s.failed = true;
}

std::unique_ptr<Element> QuickParser::finish() {
    State& s = *st_;
    if (s.failed) return nullptr;
    if (s.split) s.end_first();
    if (s.worker.joinable()) s.worker.join();
    if (s.first.stopped) return nullptr;
    ParseBuilder& one = s.first.st;
    if (!s.second) {
        s.first.feed({}, true);
        std::unique_ptr<Element> root = s.first.stopped ? nullptr : one.take_root();
        if (root) root->set_nsdecls(std::move(one.decls));
        return root;
    }
    ParseBuilder& two = s.second->st;
    s.second->feed({}, true);
    if (s.second->stopped || two.pending.empty()) return nullptr;
    if (one.elements + two.elements - s.head_elements > s.limits.max_elements ||
        one.distinct_names() + two.distinct_names() > s.limits.max_names)
        return nullptr;
    std::unique_ptr<Element> root = s.close_first_tree();
    if (!root) return nullptr;
    std::unique_ptr<Element> rest = two.take_root();
    if (!ParseBuilder::join(*root, *rest, s.before_body)) return nullptr;
    one.decls.insert(one.decls.end(), two.decls.begin() + static_cast<long>(s.head_decls), two.decls.end());
    root->set_nsdecls(std::move(one.decls));
    s.halves = true;
    return root;
}

bool QuickParser::read_in_halves() const { return st_->halves; }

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

// Bytes the escaper has to look at: controls, markup characters and every byte of a multi-byte
// sequence. Everything else is copied in runs.
struct ByteSet {
    bool has[256];
};
constexpr ByteSet kEscapeLooks = [] {
    ByteSet t{};
    for (int c = 0; c < 256; ++c) t.has[c] = c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>' || c == '"';
    return t;
}();

// Escapes and drops characters XML 1.0 cannot carry, so a written part always parses again. An
// invalid byte becomes U+FFFD; well-formed sequences are copied as they stand, but for U+FFFE and
// U+FFFF, which are dropped. One pass: validity is checked where a sequence is met.
void escape_into(std::string& out, std::string_view s, bool attr) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0, run = 0;
    auto put = [&](std::string_view rep, std::size_t skip) {
        out.append(s.data() + run, i - run);
        out.append(rep);
        i += skip;
        run = i;
    };
    while (i < n) {
        const unsigned char c = p[i];
        if (!kEscapeLooks.has[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // Chinese text is mostly three-byte sequences, taken a run at a time; those led by
            // E1-EC or EE-EF are valid with any two continuation bytes (no overlong form, no
            // surrogate).
            const std::size_t from = i;
            while (i + 3 <= n) {
                const unsigned char b = p[i];
                if (b < 0xE1 || b > 0xEF || b == 0xED || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80) break;
                if (b == 0xEF && p[i + 1] == 0xBF && (p[i + 2] & 0xFE) == 0xBE)
                    put({}, 3);
                else
                    i += 3;
            }
            if (i != from) continue;
            std::size_t j = i;
            const char32_t cp = text::decode(s, j);
            // decode moves one byte on exactly when the byte does not start a valid sequence.
            if (cp == 0xFFFD && j == i + 1)
                put("\xEF\xBF\xBD", 1);
            else
                i = j;
            continue;
        }
        switch (c) {
            case '&': put("&amp;", 1); break;
            case '<': put("&lt;", 1); break;
            case '>': put("&gt;", 1); break;
            case '"':
                if (attr)
                    put("&quot;", 1);
                else
                    ++i;
                break;
            case '\n':
                if (attr)
                    put("&#10;", 1);
                else
                    ++i;
                break;
            case '\t':
                if (attr)
                    put("&#09;", 1);
                else
                    ++i;
                break;
            case '\r': put("&#13;", 1); break;
            default: put({}, 1);  // the other controls are not XML characters
        }
    }
    out.append(s.data() + run, n - run);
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
    // Names are interned: each is looked at once, the first time it occurs.
    std::unordered_set<const char*> names_seen, attr_names_seen;
    // A thesis uses a few dozen names over a hundred thousand elements: a small table of names
    // already seen answers nearly every element before the set is asked.
    std::array<const char*, 256> recent_tags{}, recent_attrs{};
    auto first_time = [](std::unordered_set<const char*>& set, std::array<const char*, 256>& recent, const char* name) {
        const char*& slot = recent[(reinterpret_cast<std::uintptr_t>(name) >> 4) & 255];
        if (slot == name) return false;
        slot = name;
        return set.insert(name).second;
    };
    std::vector<const Element*> stack{&root};
    if (opts.additions) stack.insert(stack.begin(), &opts.additions->names());
    while (!stack.empty()) {
        const Element* e = stack.back();
        stack.pop_back();
        if (first_time(names_seen, recent_tags, e->tag.data())) {
            auto [uri, local] = split_name(e->tag);
            if (uri.empty())
                unqualified_element = true;
            else if (seen.insert(std::string(uri)).second)
                used.emplace_back(uri);
        }
        for (const auto& kv : e->attrib) {
            if (!first_time(attr_names_seen, recent_attrs, kv.first.data())) continue;
            auto [auri, alocal] = split_name(kv.first);
            if (auri.empty()) continue;
            attr_uris.insert(std::string(auri));
            if (seen.insert(std::string(auri)).second) used.emplace_back(auri);
        }
        for (std::size_t i = e->size(); i-- > 0;) stack.push_back(e->child(i));
    }

    // 1. The source's own declarations, first prefix per namespace and first namespace per prefix.
    const std::vector<NsDecl>& source_decls = root.nsdecls();
    for (const auto& d : source_decls) {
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
        for (const auto& d : source_decls)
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

// With a sink, `out` is handed to it whenever it holds a piece's worth, and emptied.
class TreeWriter final : public Additions::Writer {
public:
    TreeWriter(std::string& out, const PrefixPlan& plan, const Additions* additions, const TextSink* sink)
        : out_(out), plan_(plan), additions_(additions), sink_(sink) {}

    void root(const Element& root) { write(root, true, additions_); }
    // An added element: nothing is added within it.
    void element(const Element& e) override { write(e, false, nullptr); }
    // Written once with a gap where the value goes; the text around the gap serves every call.
    void element(const Element& e, const Element& holder, Name attr, std::string_view value) override {
        auto it = std::find_if(templates_.begin(), templates_.end(), [&](const Template& t) {
            return t.e == &e && t.holder == &holder && t.attr == attr;
        });
        if (it == templates_.end()) {
            Template t{&e, &holder, attr, {}, std::string::npos};
            TreeWriter once(t.text, plan_, nullptr, nullptr);
            once.gap_holder_ = &holder;
            once.gap_attr_ = attr;
            once.write(e, false, nullptr);
            t.gap = once.gap_at_;
            it = templates_.insert(templates_.end(), std::move(t));
        }
        if (it->gap == std::string::npos) {
            write(e, false, nullptr);  // `attr` is not on `holder`: nothing to fill
            return;
        }
        out_.append(it->text, 0, it->gap);
        escape_into(out_, value, true);
        out_.append(it->text, it->gap, std::string::npos);
    }

private:
    static constexpr std::size_t kPiece = std::size_t(64) << 10;
    struct Frame {
        const Element* e;
        std::size_t next;
        const void* added;  // what the additions put among its children; null for none
    };
    // Written forms of names by the address of their interned text: a few dozen names serve a
    // whole part, and each is met several times per element. Open addressing over a fixed table,
    // which a part with more names than it holds goes past to a map.
    class Names {
    public:
        template <class Make>
        const std::string& get(const char* key, Make make) {
            const auto h = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> 57);
            for (std::size_t i = 0; i < kProbes; ++i) {
                Slot& s = slots_[(h + i) % kSlots];
                if (s.key == key) return s.text;
                if (!s.key) {
                    s.key = key;
                    make(s.text);
                    return s.text;
                }
            }
            auto [it, fresh] = more_.try_emplace(key);
            if (fresh) make(it->second);
            return it->second;
        }

    private:
        static constexpr std::size_t kSlots = 128, kProbes = 8;
        struct Slot {
            const char* key = nullptr;
            std::string text;
        };
        std::array<Slot, kSlots> slots_;
        std::unordered_map<const char*, std::string> more_;
    };
    struct Template {
        const Element* e;
        const Element* holder;
        Name attr;
        std::string text;
        std::size_t gap;  // npos: `attr` is not on `holder`
    };

    // A name is interned, so its written form is worked out once per name and found again by
    // the address of its text.
    void put_name(Name n, Names& cache, const std::map<std::string, std::string, std::less<>>& m) {
        out_.append(cache.get(n.data(), [&](std::string& text) { write_name(text, n, m); }));
    }
    const void* added_to(const Element& e, const Additions* additions) const {
        return additions && e.tag == additions->tag() ? additions->find(e) : nullptr;
    }
    bool open_tag(const Element& e, bool is_root, const void* added) {
        out_.push_back('<');
        put_name(e.tag, elem_names_, plan_.elem_prefix);
        if (is_root) {
            for (const auto& d : plan_.decls) {
                out_ += d.prefix.empty() ? " xmlns=\"" : " xmlns:" + d.prefix + "=\"";
                escape_into(out_, d.uri, true);
                out_.push_back('"');
            }
        }
        for (const auto& [k, v] : e.attrib) {
            out_.push_back(' ');
            put_name(k, attr_names_, plan_.attr_prefix);
            out_ += "=\"";
            if (&e == gap_holder_ && k == gap_attr_)
                gap_at_ = out_.size();
            else
                escape_into(out_, v, true);
            out_.push_back('"');
        }
        if (e.size() == 0 && e.text.empty() && !added) {
            out_ += "/>";
            return false;
        }
        out_.push_back('>');
        escape_into(out_, e.text, false);
        return true;
    }
    void close_tag(const Element& e) {
        out_ += "</";
        put_name(e.tag, elem_names_, plan_.elem_prefix);
        out_.push_back('>');
    }
    void write(const Element& top, bool is_root, const Additions* additions) {
        std::vector<Frame> stack;
        if (const void* added = added_to(top, additions); open_tag(top, is_root, added))
            stack.push_back({&top, 0, added});
        while (!stack.empty()) {
            if (sink_ && out_.size() >= kPiece) {
                (*sink_)(out_);
                out_.clear();
            }
            Frame& f = stack.back();
            const std::size_t count = f.e->size();
            if (f.added) additions->write(f.added, f.next, count, *this);
            if (f.next == count) {
                close_tag(*f.e);
                const Element* done = f.e;
                stack.pop_back();
                if (!stack.empty()) escape_into(out_, done->tail(), false);
                continue;
            }
            const Element* c = f.e->child(f.next++);
            if (const void* added = added_to(*c, additions); open_tag(*c, false, added)) {
                stack.push_back({c, 0, added});
            } else {
                escape_into(out_, c->tail(), false);
            }
        }
    }

    std::string& out_;
    const PrefixPlan& plan_;
    const Additions* additions_;
    const TextSink* sink_;
    Names elem_names_, attr_names_;
    std::vector<Template> templates_;
    // While a template is written: where its value goes.
    const Element* gap_holder_ = nullptr;
    Name gap_attr_;
    std::size_t gap_at_ = std::string::npos;
};

}  // namespace

std::string serialize(const Element& root, const WriteOptions& opts) {
    PrefixPlan plan = plan_prefixes(root, opts);
    std::string out;
    TreeWriter(out, plan, opts.additions, nullptr).root(root);
    return out;
}

void serialize_to(const Element& root, const TextSink& sink, std::string_view before, const WriteOptions& opts) {
    PrefixPlan plan = plan_prefixes(root, opts);
    std::string out(before);
    TreeWriter(out, plan, opts.additions, &sink).root(root);
    if (!out.empty()) sink(out);
}

std::string escape_text(std::string_view s) {
    std::string out;
    escape_into(out, s, false);
    return out;
}

void append_escaped_text(std::string& out, std::string_view s) { escape_into(out, s, false); }

std::string escape_attr(std::string_view s) {
    std::string out;
    escape_into(out, s, true);
    return out;
}

}  // namespace vlm::xml
