// The memory of element trees: parse arenas, the slot pool for what is made after a parse, the
// reuse of deleted elements' slots, and the storage of texts.
#include "vlm_app/platform/xml_memory.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace vlm::xml {

// ---------------------------------------------------------------- arena

namespace detail {

void* map_aligned(std::size_t size) {
    const std::size_t span = size + kHugeBlock;
    void* m = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(m);
    const std::uintptr_t start = (at + kHugeBlock - 1) & ~(std::uintptr_t(kHugeBlock) - 1);
    if (start > at) ::munmap(m, start - at);
    if (start + size < at + span) ::munmap(reinterpret_cast<void*>(start + size), at + span - start - size);
    return reinterpret_cast<void*>(start);
}

void* map_huge_block() {
    void* b = map_aligned(kHugeBlock);
#ifdef MADV_HUGEPAGE
    if (b) ::madvise(b, kHugeBlock, MADV_HUGEPAGE);  // a hint: without huge pages the block still serves
#endif
    return b;
}

}  // namespace detail

// ---------------------------------------------------------------- pool

namespace detail {

// AddressSanitizer must see each block freed and reused on its own to catch a use after free.
#if defined(__SANITIZE_ADDRESS__)
#define VLM_XML_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VLM_XML_PLAIN_HEAP 1
#endif
#endif

#ifdef VLM_XML_PLAIN_HEAP

void* pool_allocate(std::size_t n) { return ::operator new(n); }
void pool_free(void* p, std::size_t) noexcept { ::operator delete(p); }

#else

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = kPoolMax / kGrain;
constexpr std::size_t kPoolBlock = std::size_t(256) << 10;
constexpr std::size_t kSmallPoolBlocks = 8;
// What one thread keeps free of one size before half of it goes to the shared lists, so that
// memory freed on one thread and wanted on another is found there.
constexpr std::size_t kLocalBytes = std::size_t(256) << 10;
constexpr std::size_t kBatch = 64;

struct FreeSlot {
    FreeSlot* next;
};

constexpr std::size_t class_of(std::size_t n) noexcept { return n ? (n - 1) / kGrain : 0; }
constexpr std::size_t slot_size(std::size_t c) noexcept { return (c + 1) * kGrain; }
constexpr std::size_t local_limit(std::size_t c) noexcept { return kLocalBytes / slot_size(c); }

// Slots no thread keeps. The blocks they lie in are never given back: they serve the next tree.
struct SharedSlots {
    std::mutex m;
    FreeSlot* free[kClasses] = {};
    std::atomic<std::size_t> count[kClasses]{};
};

SharedSlots& shared_slots() {
    static SharedSlots* s = new SharedSlots;  // never destroyed: elements may go after static objects
    return *s;
}

// Trivially destructible, so that it can still be used after the thread's exit handlers ran.
struct LocalSlots {
    FreeSlot* free[kClasses];
    std::size_t count[kClasses];
    char* cur;
    std::size_t left;
    std::size_t blocks;  // small blocks taken
    bool registered;
    bool gone;  // the thread is ending: its frees go to the shared lists
};

thread_local LocalSlots local_slots;

// Takes the first n slots of a list, which holds at least n, and the list's tail end.
std::pair<FreeSlot*, FreeSlot*> cut(FreeSlot*& list, std::size_t n) noexcept {
    FreeSlot* first = list;
    FreeSlot* last = first;
    for (std::size_t i = 1; i < n; ++i) last = last->next;
    list = last->next;
    last->next = nullptr;
    return {first, last};
}

void give_shared(std::size_t c, FreeSlot* first, FreeSlot* last, std::size_t n) {
    SharedSlots& sh = shared_slots();
    std::lock_guard<std::mutex> lock(sh.m);
    last->next = sh.free[c];
    sh.free[c] = first;
    sh.count[c].fetch_add(n, std::memory_order_relaxed);
}

// At the thread's end what it keeps goes to the shared lists.
struct LocalSlotsOwner {
    ~LocalSlotsOwner() {
        LocalSlots& l = local_slots;
        for (std::size_t c = 0; c < kClasses; ++c) {
            if (!l.count[c]) continue;
            auto [first, last] = cut(l.free[c], l.count[c]);
            give_shared(c, first, last, l.count[c]);
            l.count[c] = 0;
        }
        l.gone = true;
    }
};

void enlist(LocalSlots& l) {
    static thread_local LocalSlotsOwner owner;
    (void)owner;
    l.registered = true;
}

void* refill(LocalSlots& l, std::size_t c) {
    if (!l.registered && !l.gone) enlist(l);
    SharedSlots& sh = shared_slots();
    if (sh.count[c].load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(sh.m);
        const std::size_t have = sh.count[c].load(std::memory_order_relaxed);
        if (have) {
            const std::size_t n = l.gone ? 1 : std::min(have, kBatch);
            auto [first, last] = cut(sh.free[c], n);
            sh.count[c].fetch_sub(n, std::memory_order_relaxed);
            if (n > 1) {
                l.free[c] = first->next;
                l.count[c] = n - 1;
            }
            return first;
        }
    }
    const std::size_t size = slot_size(c);
    if (l.left < size) {
        // What is left of the last block is smaller than any slot of this size; it stays unused.
        // As in a parse arena, a thread that has made many elements takes huge-page blocks.
        void* b = l.blocks < kSmallPoolBlocks ? nullptr : map_huge_block();
        if (b) {
            l.left = kHugeBlock;
        } else {
            b = ::operator new(kPoolBlock);
            l.left = kPoolBlock;
            ++l.blocks;
        }
        l.cur = static_cast<char*>(b);
    }
    void* p = l.cur;
    l.cur += size;
    l.left -= size;
    return p;
}

}  // namespace

void* pool_allocate(std::size_t n) {
    if (n > kPoolMax) return ::operator new(n);
    const std::size_t c = class_of(n);
    LocalSlots& l = local_slots;
    if (FreeSlot* s = l.free[c]) {
        l.free[c] = s->next;
        --l.count[c];
        return s;
    }
    return refill(l, c);
}

void pool_free(void* p, std::size_t n) noexcept {
    if (!p) return;
    if (n > kPoolMax) {
        ::operator delete(p);
        return;
    }
    const std::size_t c = class_of(n);
    LocalSlots& l = local_slots;
    auto* s = static_cast<FreeSlot*>(p);
    if (l.gone) {
        give_shared(c, s, s, 1);
        return;
    }
    if (!l.registered) enlist(l);
    s->next = l.free[c];
    l.free[c] = s;
    if (++l.count[c] > local_limit(c)) {
        const std::size_t n_out = l.count[c] / 2;
        auto [first, last] = cut(l.free[c], n_out);
        l.count[c] -= n_out;
        give_shared(c, first, last, n_out);
    }
}

#endif

}  // namespace detail

// ---------------------------------------------------------------- reuse of element slots

namespace detail {

thread_local constinit ReuseState reuse_state{};

namespace {

struct ReuseStateOwner {
    ~ReuseStateOwner() {
        ReuseState& s = reuse_state;
        s.gone = true;
        if (Arena* a = std::exchange(s.arena, nullptr)) a->unwatch();
    }
};

}  // namespace

void Arena::release(void* first, void* last, std::size_t n) noexcept {
    ReuseState& s = reuse_state;
    const bool watch = first && !s.gone && s.arena != this;
    bool dead = false, drop = false;
    {
        std::lock_guard<std::mutex> lock(m);
        if (refs.fetch_sub(n, std::memory_order_acq_rel) == n) {
            dead = true;
            free_blocks();
            drop = watchers == 0;
        } else if (first) {
            *static_cast<void**>(last) = free_slots;
            free_slots = first;
            if (watch) ++watchers;
        }
    }
    if (drop) {
        delete this;
        return;
    }
    if (dead || !watch) return;
    if (!s.registered) {
        static thread_local ReuseStateOwner owner;
        (void)owner;
        s.registered = true;
    }
    if (Arena* old = std::exchange(s.arena, this)) old->unwatch();
}

void* Arena::take_slot() noexcept {
    std::lock_guard<std::mutex> lock(m);
    void* p = free_slots;
    if (!p) return nullptr;
    free_slots = *static_cast<void**>(p);
    refs.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void Arena::unwatch() noexcept {
    bool drop;
    {
        std::lock_guard<std::mutex> lock(m);
        drop = --watchers == 0 && refs.load(std::memory_order_relaxed) == 0;
    }
    if (drop) delete this;
}

bool claim_slot(const void* e) noexcept {
    ReuseState& s = reuse_state;
    if (s.pending != e) return false;
    s.pending = nullptr;
    return true;
}

}  // namespace detail

OutsideTrees::OutsideTrees() noexcept : watched_(std::exchange(detail::reuse_state.arena, nullptr)) {}

OutsideTrees::~OutsideTrees() {
    if (!watched_) return;
    // An element of another tree freed meanwhile made that one the watched arena.
    if (detail::reuse_state.arena)
        watched_->unwatch();
    else
        detail::reuse_state.arena = watched_;
}

// ---------------------------------------------------------------- text

Text::Block* Text::heap_block(std::size_t cap) {
    auto* b = static_cast<Block*>(detail::pool_allocate(sizeof(Block) + cap + 1));
    b->size = 0;
    b->cap = static_cast<std::uint32_t>(cap);
    return b;
}

Text Text::lasting(std::string_view s) {
    if (s.size() <= kInlineMax) return Text(s);
    if (s.size() >= kArenaBit) throw std::length_error("text too long");
    struct Kept {
        std::mutex m;
        std::unordered_map<std::string_view, Block*> blocks;
    };
    static Kept* kept = new Kept;  // never destroyed: texts may be used by static objects
    std::lock_guard<std::mutex> lock(kept->m);
    auto it = kept->blocks.find(s);
    if (it == kept->blocks.end()) {
        if (kept->blocks.size() >= kLastingKept) return Text(s);
        auto* b = static_cast<Block*>(::operator new(sizeof(Block) + s.size() + 1));
        b->size = static_cast<std::uint32_t>(s.size());
        b->cap = b->size | kArenaBit | kLastingBit;
        std::memcpy(b->chars(), s.data(), s.size());
        b->chars()[s.size()] = '\0';
        it = kept->blocks.emplace(std::string_view(b->chars(), b->size), b).first;
    }
    Text t;
    t.set_block(it->second);
    return t;
}

// a and b joined, at most kInlineMax bytes; either may lie in this text's storage.
void Text::set_inline(std::string_view a, std::string_view b) noexcept {
    char bytes[sizeof(w_)] = {};
    bytes[0] = static_cast<char>((a.size() + b.size()) << 1 | 1);
    if (!a.empty()) std::memcpy(bytes + 1, a.data(), a.size());
    if (!b.empty()) std::memcpy(bytes + 1 + a.size(), b.data(), b.size());
    free_heap();
    std::memcpy(&w_, bytes, sizeof(w_));
}

Text& Text::assign(std::string_view s) {
    if (s.size() >= kArenaBit) throw std::length_error("text too long");
    if (s.empty()) {
        clear();
        return *this;
    }
    if (s.size() <= kInlineMax) {
        set_inline(s);
        return *this;
    }
    Block* p = block();
    if (p && !(p->cap & kArenaBit) && s.size() <= p->cap && (s.data() < p->chars() || s.data() > p->chars() + p->size)) {
        std::memcpy(p->chars(), s.data(), s.size());
    } else {
        Block* b = heap_block(s.size());
        std::memcpy(b->chars(), s.data(), s.size());  // s may lie in the old storage, still alive here
        free_heap();
        set_block(b);
        p = b;
    }
    p->size = static_cast<std::uint32_t>(s.size());
    p->chars()[p->size] = '\0';
    return *this;
}

Text& Text::append(std::string_view s) {
    if (s.empty()) return *this;
    const std::string_view old = view();
    const std::size_t need = old.size() + s.size();
    if (need >= kArenaBit) throw std::length_error("text too long");
    if (need <= kInlineMax) {
        set_inline(old, s);
        return *this;
    }
    Block* p = block();
    if (!p || (p->cap & kArenaBit) || need > p->cap) {
        const std::size_t cap = std::max<std::size_t>(need, std::min<std::size_t>(old.size() * 2, kArenaBit - 1));
        Block* b = heap_block(cap);
        std::memcpy(b->chars(), old.data(), old.size());
        std::memcpy(b->chars() + old.size(), s.data(), s.size());  // s may lie in the old storage, still alive here
        free_heap();
        set_block(b);
        p = b;
    } else {
        std::memmove(p->chars() + old.size(), s.data(), s.size());
    }
    p->size = static_cast<std::uint32_t>(need);
    p->chars()[need] = '\0';
    return *this;
}

detail::Arena* TreePin::source_arena(const Text& t) noexcept {
    const Text::Block* b = t.block();
    if (!b || (b->cap & (Text::kArenaBit | Text::kLastingBit)) != Text::kArenaBit) return nullptr;
    // A text too long for the arena's blocks may have a block of its own, where no header names the arena.
    if (detail::own_block(sizeof(Text::Block) + b->size + 1)) return nullptr;
    return detail::arena_of(b);
}

TreePin::TreePin(const Text& t) noexcept : arena_(source_arena(t)) {
    // The text's tree is alive, so the count is above zero and cannot reach it meanwhile.
    if (arena_) arena_->refs.fetch_add(1, std::memory_order_relaxed);
}

bool TreePin::holds(const Text& t) const noexcept { return arena_ && source_arena(t) == arena_; }

TreePin::TreePin(const TreePin& o) noexcept : arena_(o.arena_) {
    if (arena_) arena_->refs.fetch_add(1, std::memory_order_relaxed);
}

TreePin::~TreePin() {
    if (arena_) arena_->release();
}

}  // namespace vlm::xml
