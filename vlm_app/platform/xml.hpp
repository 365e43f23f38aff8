#pragma once
// Element tree over Expat. Names in a namespace are "{uri}local"; `text` and tail() hold the
// character data before the first child and after the element's end tag. A tree parsed from text
// remembers the namespace declarations of that text, which writing reuses. The elements and lists
// of a parsed tree are allocated from one arena, freed when the last of its elements goes.
#include "vlm_app/platform/errors.hpp"

#include <algorithm>
#include <bit>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::xml {

struct NsDecl {
    std::string prefix;  // "" for a default namespace
    std::string uri;
};

struct ParseLimits {
    std::size_t max_bytes = std::size_t(512) << 20;
    std::size_t max_depth = 4096;
    std::size_t max_elements = 20'000'000;
    // Distinct element and attribute names in one part. Names are interned for the process, which
    // a window checking batch after batch keeps running: a part may add no more than this many
    // (a real part uses a few hundred).
    std::size_t max_names = 20'000;
};

// An element or attribute name, interned: the process holds one copy of each "{uri}local" text,
// so two names are equal exactly when they are the same object. Reads as a const std::string.
// A name lives as long as the process; a parse adds at most ParseLimits::max_names.
class Name {
public:
    Name() noexcept : s_(&empty_text()) {}
    explicit Name(std::string_view s) : s_(intern(s)) {}
    Name& operator=(std::string_view s) { return *this = Name(s); }

    // The interned name with this text, or none when no such name was ever made (so no element
    // can carry it).
    static std::optional<Name> existing(std::string_view s);

    const std::string& str() const noexcept { return *s_; }
    operator const std::string&() const noexcept { return *s_; }
    operator std::string_view() const noexcept { return *s_; }
    std::size_t size() const noexcept { return s_->size(); }
    bool empty() const noexcept { return s_->empty(); }
    const char* data() const noexcept { return s_->data(); }
    const char* c_str() const noexcept { return s_->c_str(); }
    std::string substr(std::size_t pos, std::size_t n = std::string::npos) const { return s_->substr(pos, n); }
    std::size_t find(std::string_view t, std::size_t pos = 0) const noexcept { return s_->find(t, pos); }
    std::size_t rfind(std::string_view t, std::size_t pos = std::string::npos) const noexcept {
        return s_->rfind(t, pos);
    }
    bool starts_with(std::string_view t) const noexcept { return s_->starts_with(t); }
    bool ends_with(std::string_view t) const noexcept { return s_->ends_with(t); }

    friend bool operator==(Name a, Name b) noexcept { return a.s_ == b.s_; }
    friend bool operator==(Name a, std::string_view b) noexcept { return *a.s_ == b; }
    friend bool operator==(Name a, const std::string& b) noexcept { return *a.s_ == b; }
    friend bool operator==(Name a, const char* b) noexcept { return *a.s_ == b; }
    friend auto operator<=>(Name a, std::string_view b) noexcept { return std::string_view(*a.s_) <=> b; }
    friend std::string operator+(const std::string& a, Name b) { return a + *b.s_; }
    friend std::string operator+(Name a, const std::string& b) { return *a.s_ + b; }
    friend std::string operator+(const char* a, Name b) { return a + *b.s_; }
    friend std::string operator+(Name a, const char* b) { return *a.s_ + b; }
    friend std::ostream& operator<<(std::ostream& os, Name n) { return os << *n.s_; }

private:
    explicit Name(const std::string* s) noexcept : s_(s) {}
    static const std::string& empty_text() noexcept;
    static const std::string* intern(std::string_view s);
    const std::string* s_;
};

class Element;

namespace detail {
struct Arena;
// A tree's arena serves requests from blocks of this size; one of more than a quarter of it gets a
// block of its own, where no header names the arena. The allocator and TreePin both decide by
// own_block, so a pin never reads a header that is not there.
inline constexpr std::size_t kArenaBlock = std::size_t(256) << 10;
constexpr bool own_block(std::size_t n) noexcept { return n > kArenaBlock / 4; }
// Whether a freed arena slot was just handed out for this element.
bool claim_slot(const void* e) noexcept;
}  // namespace detail

// While one lives, elements made on this thread take no slot a parsed tree freed. For elements
// kept past the trees of a run (a cache): in a slot, one would keep its tree's whole arena mapped.
class OutsideTrees {
public:
    OutsideTrees() noexcept;
    ~OutsideTrees();
    OutsideTrees(const OutsideTrees&) = delete;
    OutsideTrees& operator=(const OutsideTrees&) = delete;

private:
    detail::Arena* watched_;
};

namespace detail {

// Memory for what is made after a parse (elements, attribute and child lists, texts): small
// sizes come from slots that freed ones of the same size go back to, so a tree whose elements are
// replaced one by one does not grow, and malloc is not asked each time. Any thread may free what
// another made. Larger sizes, and every size in a sanitizer build, go to operator new.
inline constexpr std::size_t kPoolMax = 512;
void* pool_allocate(std::size_t n);
void pool_free(void* p, std::size_t n) noexcept;
}  // namespace detail

// Character data of an element, or an attribute's value: 8 bytes, reading as a std::string_view
// or, where a std::string is wanted, as a copy of one. Most elements of a document hold no text
// and no tail, so the length of a long text lives beside its characters, not here; a text of a
// few bytes (most attribute values) lives in the handle itself, so its characters move with it as
// a short std::string's do. A longer text of a parsed tree lives in the tree's arena until it is
// changed.
class Text {
public:
    Text() noexcept = default;
    Text(std::string_view s) { assign(s); }
    Text(const std::string& s) { assign(s); }
    Text(const char* s) { assign(s); }
    Text(const Text& o) { assign(o.view()); }
    Text(Text&& o) noexcept { swap(o); }
    Text& operator=(const Text& o) {
        if (this != &o) assign(o.view());
        return *this;
    }
    Text& operator=(Text&& o) noexcept {
        if (this != &o) {
            Text tmp(std::move(o));
            swap(tmp);
        }
        return *this;
    }
    Text& operator=(std::string_view s) { return assign(s); }
    Text& operator=(const std::string& s) { return assign(s); }
    Text& operator=(const char* s) { return assign(s); }
    ~Text() { free_heap(); }
    // A text whose characters the process keeps once for good, for a value set on many made
    // elements: every text handed back for the same characters shares them, as texts of a parsed
    // tree share its arena; a copy or a change takes characters of its own. Meant for constants;
    // as a profile's values come here too, the process keeps at most kLastingKept of them, and a
    // text past those has characters of its own.
    static constexpr std::size_t kLastingKept = 4096;
    static Text lasting(std::string_view s);

    std::string_view view() const noexcept {
        if (is_inline()) return {inline_chars(), inline_size()};
        const Block* b = block();
        return b ? std::string_view(b->chars(), b->size) : std::string_view();
    }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    std::size_t size() const noexcept { return view().size(); }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept { return w_ ? view().data() : ""; }
    const char* c_str() const noexcept { return data(); }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char operator[](std::size_t i) const noexcept { return data()[i]; }
    char front() const noexcept { return data()[0]; }
    char back() const noexcept { return data()[size() - 1]; }
    std::size_t find(std::string_view t, std::size_t pos = 0) const noexcept { return view().find(t, pos); }
    std::size_t find(char c, std::size_t pos = 0) const noexcept { return view().find(c, pos); }
    std::size_t rfind(std::string_view t, std::size_t pos = std::string::npos) const noexcept {
        return view().rfind(t, pos);
    }
    std::string substr(std::size_t pos, std::size_t n = std::string::npos) const {
        return std::string(view().substr(pos, n));
    }
    bool starts_with(std::string_view t) const noexcept { return view().starts_with(t); }
    bool ends_with(std::string_view t) const noexcept { return view().ends_with(t); }

    Text& assign(std::string_view s);
    Text& append(std::string_view s);
    Text& append(const char* s, std::size_t n) { return append(std::string_view(s, n)); }
    void push_back(char c) { append(std::string_view(&c, 1)); }
    Text& operator+=(std::string_view s) { return append(s); }
    Text& operator+=(const std::string& s) { return append(s); }
    Text& operator+=(const char* s) { return append(s); }
    Text& operator+=(char c) { return append(std::string_view(&c, 1)); }
    void clear() noexcept {
        free_heap();
        w_ = 0;
    }

    // The same handle holds the same characters: a short text in it, or a block that values read
    // from a part share.
    friend bool operator==(const Text& a, const Text& b) noexcept { return a.w_ == b.w_ || a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Text& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const Text& a, const char* b) noexcept { return a.view() == b; }
    friend std::string operator+(const std::string& a, const Text& b) { return a + std::string(b.view()); }
    friend std::string operator+(const Text& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const char* a, const Text& b) { return a + b.str(); }
    friend std::string operator+(const Text& a, const char* b) { return a.str() + b; }
    friend std::ostream& operator<<(std::ostream& os, const Text& t) { return os << t.view(); }

private:
    friend struct ParseBuilder;
    friend class TreePin;
    static constexpr std::uint32_t kArenaBit = 0x80000000u;
    // Beside kArenaBit on the texts the process keeps for good, which lie in no tree.
    static constexpr std::uint32_t kLastingBit = 0x40000000u;
    // The characters follow the header, then a closing NUL.
    struct Block {
        std::uint32_t size;
        std::uint32_t cap;  // room for characters, not counting the closing NUL; high bit: in an
                            // arena or kept for good, never changed or freed through a handle
        char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
        const char* chars() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    };
    static Block* heap_block(std::size_t cap);
    // A short text: the low byte holds its length shifted left and a set low bit (a block's
    // address is even), the other bytes the characters and a closing NUL.
    static constexpr std::size_t kInlineMax = 6;
    static_assert(std::endian::native == std::endian::little, "the low byte of the handle comes first");
    bool is_inline() const noexcept { return w_ & 1; }
    const char* inline_chars() const noexcept { return reinterpret_cast<const char*>(&w_) + 1; }
    std::size_t inline_size() const noexcept { return (w_ & 0xff) >> 1; }
    Block* block() const noexcept { return is_inline() ? nullptr : reinterpret_cast<Block*>(w_); }
    void set_inline(std::string_view a, std::string_view b = {}) noexcept;
    void set_block(Block* b) noexcept { w_ = reinterpret_cast<std::uintptr_t>(b); }
    void free_heap() noexcept {
        Block* b = block();
        if (b && !(b->cap & kArenaBit)) detail::pool_free(b, sizeof(Block) + b->cap + 1);
    }
    void swap(Text& o) noexcept { std::swap(w_, o.w_); }
    std::uintptr_t w_ = 0;  // 0: empty
};

static_assert(sizeof(Text) == 8);

// Keeps the memory of a parsed tree while held, even past the tree's last element: the characters
// of a text read from the source stay readable through a view of them, whatever becomes of the
// tree. For what is kept beside a tree in great numbers (a record per paragraph) and would
// otherwise be a copy of its text.
class TreePin {
public:
    TreePin() noexcept = default;
    // A pin on the tree `t`'s characters were read into; an empty one when they were not read from
    // a source (a short text, a changed one, one made by code) or lie apart from the tree's blocks.
    explicit TreePin(const Text& t) noexcept;
    TreePin(const TreePin& o) noexcept;
    TreePin& operator=(const TreePin& o) noexcept {
        TreePin copy(o);
        std::swap(arena_, copy.arena_);
        return *this;
    }
    TreePin(TreePin&& o) noexcept : arena_(std::exchange(o.arena_, nullptr)) {}
    TreePin& operator=(TreePin&& o) noexcept {
        std::swap(arena_, o.arena_);
        return *this;
    }
    ~TreePin();
    explicit operator bool() const noexcept { return arena_ != nullptr; }
    // Whether `t`'s characters were read into the tree this pin keeps (as TreePin(t) would pin it).
    bool holds(const Text& t) const noexcept;
    // Both pin the same tree, or neither pins any.
    friend bool operator==(const TreePin& a, const TreePin& b) noexcept { return a.arena_ == b.arena_; }
    // The longest text read into a tree that a pin can hold: a longer one lies apart from its blocks.
    static constexpr std::size_t kLongestHeld = detail::kArenaBlock / 4 - sizeof(Text::Block) - 1;
    static_assert(!detail::own_block(sizeof(Text::Block) + kLongestHeld + 1) &&
                  detail::own_block(sizeof(Text::Block) + kLongestHeld + 2));

private:
    // The arena whose blocks hold `t`'s characters, read from a source; null for any other text.
    static detail::Arena* source_arena(const Text& t) noexcept;
    detail::Arena* arena_ = nullptr;
};

struct Attr {
    Name first;
    Text second;

    Attr(Name name, std::string_view value) : first(name), second(value) {}
    Attr(std::string_view name, std::string_view value) : first(name), second(value) {}
    friend bool operator==(const Attr& a, const Attr& b) { return a.first == b.first && a.second == b.second; }
    friend bool operator==(const Attr& a, const std::pair<std::string, std::string>& b) {
        return a.first == b.first && a.second == b.second;
    }
    friend std::ostream& operator<<(std::ostream& os, const Attr& a) {
        return os << "(" << a.first << ", " << a.second << ")";
    }
};

namespace detail {

// A vector of 8 bytes: its length and room stand at the head of its buffer, so that the many
// elements with no children or no attributes pay for no more than a null pointer. The buffer may
// live in a parse arena (never freed by the list) or on the heap; a list that grows past an arena
// buffer moves to the heap.
template <class T>
class CompactList {
    struct Head {
        std::uint32_t size;
        std::uint32_t cap;  // high bit: the buffer is an arena's
    };
    static_assert(alignof(T) <= sizeof(Head) && sizeof(Head) % alignof(T) == 0,
                  "the items follow the head at their own alignment");

public:
    CompactList() = default;
    CompactList(const CompactList& o) { copy_from(o); }
    CompactList& operator=(const CompactList& o) {
        if (this != &o) {
            CompactList tmp(o);
            swap(tmp);
        }
        return *this;
    }
    CompactList(CompactList&& o) noexcept { swap(o); }
    CompactList& operator=(CompactList&& o) noexcept {
        CompactList tmp(std::move(o));
        swap(tmp);
        return *this;
    }
    ~CompactList() { release(); }

    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    std::size_t size() const noexcept { return h_ ? h_->size : 0; }
    bool empty() const noexcept { return size() == 0; }
    T* begin() noexcept { return items(); }
    T* end() noexcept { return items() + size(); }
    const T* begin() const noexcept { return items(); }
    const T* end() const noexcept { return items() + size(); }
    T& operator[](std::size_t i) noexcept { return items()[i]; }
    const T& operator[](std::size_t i) const noexcept { return items()[i]; }
    T& front() noexcept { return items()[0]; }
    const T& front() const noexcept { return items()[0]; }
    T& back() noexcept { return items()[size() - 1]; }
    const T& back() const noexcept { return items()[size() - 1]; }

    template <class... A>
    T& emplace_back(A&&... a) {
        const std::size_t n = size();
        if (n == capacity()) grow(n + 1);
        T* p = ::new (static_cast<void*>(items() + n)) T(std::forward<A>(a)...);
        ++h_->size;
        return *p;
    }
    void push_back(T v) { emplace_back(std::move(v)); }
    T* insert(const T* pos, T v) {
        std::size_t at = static_cast<std::size_t>(pos - items());
        emplace_back(std::move(v));
        std::rotate(items() + at, end() - 1, end());
        return items() + at;
    }
    T* erase(const T* pos) {
        std::size_t at = static_cast<std::size_t>(pos - items());
        std::move(items() + at + 1, end(), items() + at);
        items()[--h_->size].~T();
        return items() + at;
    }
    void clear() noexcept {
        if (!h_) return;
        while (h_->size) items()[--h_->size].~T();
    }
    // Room for exactly n items: a caller that knows the final length takes no spare room.
    void reserve(std::size_t n) {
        if (n > capacity()) grow(n, true);
    }

    // The bytes an arena buffer for n items takes, and where in it the items go.
    static constexpr std::size_t arena_bytes(std::size_t n) noexcept { return sizeof(Head) + n * sizeof(T); }
    static constexpr std::size_t arena_align() noexcept { return alignof(Head) > alignof(T) ? alignof(Head) : alignof(T); }
    static T* arena_items(void* buf) noexcept { return reinterpret_cast<T*>(static_cast<Head*>(buf) + 1); }
    // Takes a buffer of arena_bytes(n), its n items constructed at arena_items, that the arena owns.
    void adopt_arena(void* buf, std::size_t n) noexcept {
        release();
        h_ = static_cast<Head*>(buf);
        h_->size = static_cast<std::uint32_t>(n);
        h_->cap = static_cast<std::uint32_t>(n) | kArenaBit;
    }

private:
    static constexpr std::uint32_t kArenaBit = 0x80000000u;
    T* items() const noexcept { return h_ ? reinterpret_cast<T*>(h_ + 1) : nullptr; }
    std::size_t capacity() const noexcept { return h_ ? h_->cap & ~kArenaBit : 0; }
    void grow(std::size_t need, bool exact = false) {
        if (need >= kArenaBit) throw std::length_error("list too long");
        // Attribute lists of new elements mostly stay at one or two items; start at what is asked.
        std::size_t cap = exact ? need : std::max<std::size_t>({need, capacity() * 2, sizeof(T) > sizeof(void*) ? 1 : 4});
        if (cap >= kArenaBit) cap = kArenaBit - 1;
        static_assert(alignof(T) <= 16, "pool slots are 16-byte aligned");
        auto* h = static_cast<Head*>(pool_allocate(sizeof(Head) + cap * sizeof(T)));
        T* buf = reinterpret_cast<T*>(h + 1);
        const std::size_t n = size();
        for (std::size_t i = 0; i < n; ++i) {
            ::new (static_cast<void*>(buf + i)) T(std::move(items()[i]));
            items()[i].~T();
        }
        free_buffer();
        h_ = h;
        h_->size = static_cast<std::uint32_t>(n);
        h_->cap = static_cast<std::uint32_t>(cap);
    }
    void copy_from(const CompactList& o) {
        if (o.empty()) return;
        reserve(o.size());
        for (const T& v : o) emplace_back(v);
    }
    void free_buffer() noexcept {
        if (h_ && !(h_->cap & kArenaBit)) pool_free(h_, sizeof(Head) + capacity() * sizeof(T));
        h_ = nullptr;
    }
    void release() noexcept {
        clear();
        free_buffer();
    }
    void swap(CompactList& o) noexcept { std::swap(h_, o.h_); }
    Head* h_ = nullptr;
};

}  // namespace detail

using AttrList = detail::CompactList<Attr>;
using ChildList = detail::CompactList<std::unique_ptr<Element>>;

// What a visitor of for_each_descendant asks for next.
enum class Visit { go_on, skip_subtree, stop };

class Element {
public:
    explicit Element(std::string_view tag = {}) : tag(tag), up_(detail::claim_slot(this) ? kInArena : 0) {}
    explicit Element(Name tag) : tag(tag), up_(detail::claim_slot(this) ? kInArena : 0) {}
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    ~Element();
    // Elements of a parsed tree live in the tree's arena; deleting one gives its memory back only
    // when it came from the heap.
    static void operator delete(Element* e, std::destroying_delete_t);
    // The allocation that pairs with it, so that no new-expression is seen to pair the global
    // allocation with the class's own deallocation; out of line, so that it is not seen through.
    static void* operator new(std::size_t n);
    // What a new-expression gives the memory back with when the constructor throws.
    static void operator delete(void* p) noexcept;

    Name tag;

private:
    // Beside the tag, so that a walk reads one cache line of each element it passes.
    ChildList children_;

public:
    AttrList attrib;  // in source order, then set order
    Text text;

    // Character data after the end tag. Parts rarely hold any (the blanks of an indented part), so
    // it is kept beside the tree, as declarations are, and costs the other elements nothing.
    const Text& tail() const { return up_ & kHasTail ? stored_tail() : no_text(); }
    void set_tail(std::string_view s);
    void clear_tail() noexcept {
        if (up_ & kHasTail) drop_tail();
    }

    // Attribute value, none when absent. Lookups by a Name compare identities, not texts.
    std::optional<std::string> get(std::string_view name) const;
    std::optional<std::string> get(Name name) const;
    std::string get_or(std::string_view name, std::string_view dflt) const;
    bool has(std::string_view name) const;
    // The stored value, or null when absent.
    const Text* attr(std::string_view name) const;
    const Text* attr(Name name) const;
    // Sets an attribute, keeping its position when it exists.
    void set(std::string_view name, std::string_view value);
    // The same for a name already interned, compared by identity.
    void set(Name name, std::string_view value);
    bool remove_attr(std::string_view name);

    Element* parent() const { return reinterpret_cast<Element*>(up_ & ~kFlags); }
    const ChildList& children() const { return children_; }
    std::size_t size() const { return children_.size(); }
    Element* child(std::size_t i) const { return children_[i].get(); }
    // Position among the parent's children, or -1.
    long index_in_parent() const;

    // First direct child with this name, or null.
    Element* find(std::string_view tag) const;
    Element* find(Name tag) const;
    std::vector<Element*> findall(std::string_view tag) const;
    // Self and all descendants depth first in document order; empty tag matches every element.
    std::vector<Element*> iter(std::string_view tag = {}) const;
    // Descendants only (self excluded).
    std::vector<Element*> descendants(std::string_view tag = {}) const;
    // First descendant (self excluded) with this name, or null.
    Element* find_desc(std::string_view tag) const;
    // Visits self and descendants in document order; return false from f to skip an element's subtree.
    void walk(const std::function<bool(Element&)>& f);
    // Visits the descendants (self excluded) in document order; f returns what to do next.
    // False when f stopped the walk.
    template <class F>
    bool for_each_descendant(F&& f) const;
    // All text and tails beneath (itertext).
    std::string itertext() const;

    Element* append(std::unique_ptr<Element> e);
    Element* append(std::string tag) { return append(std::make_unique<Element>(tag)); }
    Element* insert(std::size_t pos, std::unique_ptr<Element> e);
    // Room for n children in all, so that a caller adding several grows the list once and to
    // their number.
    void reserve_children(std::size_t n) { children_.reserve(n); }
    // Detaches a child and hands it back.
    std::unique_ptr<Element> take(Element* child);
    // Detaches and drops a child; false when it is not a child of this element.
    bool remove(Element* child);
    void clear_children();
    std::unique_ptr<Element> deep_copy() const;

    // Namespace declarations of the source text (root of a parsed tree only). Few elements have
    // any, so they are kept beside the tree rather than in every element.
    const std::vector<NsDecl>& nsdecls() const;
    void set_nsdecls(std::vector<NsDecl> decls);
    void add_nsdecl(NsDecl decl);

private:
    friend struct ParseBuilder;
    // For the parse, which places elements itself: no freed slot to claim.
    Element(Name tag, std::uintptr_t flags) noexcept : tag(tag), up_(flags) {}
    // The parent's address and, in its low bits, what else this element has: memory in a parse
    // arena (whose owner the arena block records) and declarations in the side table.
    static constexpr std::uintptr_t kInArena = 1;
    static constexpr std::uintptr_t kHasDecls = 2;
    static constexpr std::uintptr_t kHasTail = 4;
    static constexpr std::uintptr_t kFlags = 7;
    void set_parent(Element* p) noexcept { up_ = reinterpret_cast<std::uintptr_t>(p) | (up_ & kFlags); }
    void drop_nsdecls() noexcept;
    void drop_tail() noexcept;
    const Text& stored_tail() const;
    static const Text& no_text() noexcept;
    std::uintptr_t up_;
};

// Every 8 bytes here is some 1.5 MB for a long thesis.
static_assert(sizeof(Element) <= 48, "an element takes no more than it did");
static_assert(alignof(Element) >= 8, "three low bits of an element's address are free for flags");

template <class F>
bool Element::for_each_descendant(F&& f) const {
    // Explicit stack: trees from untrusted files may be deep.
    struct Frame {
        const std::unique_ptr<Element>* next;
        const std::unique_ptr<Element>* end;
    };
    // The current list stays out of the stack, which holds only the lists to come back to. A
    // paragraph's walk goes a few levels deep and is made for every paragraph of every pass: its
    // lists fit in `near`, and only what lies deeper goes to the heap.
    constexpr std::size_t kNear = 24;
    Frame near[kNear];
    std::vector<Frame> deep;
    std::size_t depth = 0;
    Frame cur{children_.begin(), children_.end()};
    while (true) {
        if (cur.next == cur.end) {
            if (depth == 0) return true;
            --depth;
            if (depth < kNear) {
                cur = near[depth];
            } else {
                cur = deep.back();
                deep.pop_back();
            }
            continue;
        }
        Element* c = (cur.next++)->get();
        Visit v = f(*c);
        if (v == Visit::stop) return false;
        if (v == Visit::go_on && !c->children_.empty()) {
            if (depth < kNear)
                near[depth] = cur;
            else
                deep.push_back(cur);
            ++depth;
            cur = {c->children_.begin(), c->children_.end()};
        }
    }
}

// Whether two subtrees hold the same markup: tags, attributes in their order, texts and tails.
bool same_content(const Element& a, const Element& b);

// Splits "{uri}local" into uri and local; no namespace gives an empty uri.
std::pair<std::string_view, std::string_view> split_name(std::string_view qname);
std::string qname(std::string_view uri, std::string_view local);

// Why a text is no acceptable XML: `problem` in the words of the messages, with the line where
// the parser stopped (0 when the text was refused before parsing). what() is the whole message.
struct ParseError : Error {
    ParseError(std::string problem, unsigned long line);
    std::string problem;
    unsigned long line;
    // "第 3 行：元素嵌套过深", or the problem alone without a line.
    std::string where() const;
};

// Parses UTF-8 XML text. Invalid UTF-8, malformed XML, DOCTYPE entity declarations and external
// entities are rejected with ParseError.
std::unique_ptr<Element> parse(std::string_view text, const ParseLimits& limits = {});

// The same parse of a text handed over in pieces as it is read, so that the whole text is never
// held beside its tree. Nothing is thrown before finish(), which reports what parse() would
// report for the pieces joined.
class PieceParser {
public:
    explicit PieceParser(const ParseLimits& limits = {});
    PieceParser(const PieceParser&) = delete;
    PieceParser& operator=(const PieceParser&) = delete;
    ~PieceParser();
    void feed(std::string_view piece);
    std::unique_ptr<Element> finish();

private:
    struct State;
    std::unique_ptr<State> st_;
};

// The same parse with namespace prefixes resolved here rather than by Expat, whose own
// resolution is a quarter of a read. A long text is read on two processors: the pieces up to a
// start tag past its middle go to a parser on a thread of its own, the rest to a second parser
// here, which first reads the text's head (the prolog and the start tags the cut lies within) so
// that it stands where the first one stops; the two trees are then joined. The cut is taken only
// among the children of the element at depth two (a document's body), right after a tag, and only
// where the first parser confirms that it stands there. A text that gives no such cut is read by
// the first parser alone.
class QuickParser {
public:
    // Whether a text of `size` bytes is worth the second processor, where the process has one.
    static bool worth_it(std::uint64_t size);
    enum class Split { when_worth_it, always, never };
    // `size` is the length the text is expected to have; the cut is looked for from a little
    // past its middle.
    explicit QuickParser(std::uint64_t size, const ParseLimits& limits = {}, Split split = Split::when_worth_it);
    QuickParser(const QuickParser&) = delete;
    QuickParser& operator=(const QuickParser&) = delete;
    ~QuickParser();
    void feed(std::string_view piece);
    // The tree; null when the text is to be parsed again by a PieceParser, which alone says what
    // is wrong with a text (and where): a parser failed, a limit was passed, the text holds what
    // only Expat's namespace processing judges, or the cut was not where it was looked for.
    // Nothing is thrown for the text.
    std::unique_ptr<Element> finish();
    // Whether the text was read in two halves, once finish() gave a tree.
    bool read_in_halves() const;

private:
    struct State;
    std::unique_ptr<State> st_;
};

// The process-wide prefix registry used for namespaces a source did not declare.
void register_namespace(const std::string& prefix, const std::string& uri);
std::vector<NsDecl> registered_namespaces();

// Elements written among an element's children that the tree does not hold: a run that puts the
// same few elements into thousands of paragraphs (comment markers) keeps a place for each and
// makes their text as it writes, rather than holding them all beside the tree.
class Additions {
public:
    // Writes one element, with its subtree, where the writer stands.
    class Writer {
    public:
        virtual void element(const Element& e) = 0;
        // The same for an element written many times over with only one attribute's value
        // changing: `e` as it stands but for the value of `attr` on `holder` (e or one of its
        // descendants, where `attr` stands), which is `value`. `e` must not change between calls.
        virtual void element(const Element& e, const Element& holder, Name attr, std::string_view value) = 0;

    protected:
        ~Writer() = default;
    };
    virtual ~Additions() = default;
    // Only elements of this tag are asked about.
    virtual Name tag() const = 0;
    // Elements holding every name the additions use, so that the root declares their namespaces.
    virtual const Element& names() const = 0;
    // A key for what goes into `parent`, or null when nothing does.
    virtual const void* find(const Element& parent) const = 0;
    // Writes what goes before child `at` of an element of `key` with `count` children (at ==
    // count: after the last).
    virtual void write(const void* key, std::size_t at, std::size_t count, Writer& out) const = 0;
};

struct WriteOptions {
    // Overrides the registry for this call: namespace to use as the default (empty prefix).
    std::string default_ns;
    const Additions* additions = nullptr;
};

// Serialises the tree: the source's declarations are repeated on the root with their prefixes,
// other namespaces take registered or generated prefixes, non-ASCII characters stay as themselves.
std::string serialize(const Element& root, const WriteOptions& opts = {});
// The same text handed to `sink` piece by piece, after `before`, so that it is never held whole.
using TextSink = std::function<void(std::string_view)>;
void serialize_to(const Element& root, const TextSink& sink, std::string_view before = {},
                  const WriteOptions& opts = {});

std::string escape_text(std::string_view s);
std::string escape_attr(std::string_view s);
// escape_text of `s` appended to `out`, for writers that build a part piece by piece.
void append_escaped_text(std::string& out, std::string_view s);

}  // namespace vlm::xml
