#pragma once
// Internal to the element tree: the memory its elements and texts live in (xml_memory.cpp).
// A parse places its tree in an arena, which the parser fills and the tree gives back; what is
// made after a parse comes from the slot pool; a deleted element's slot serves the next element
// made on its thread.
#include "vlm_app/platform/xml.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace vlm::xml::detail {

inline constexpr std::size_t kHugeBlock = std::size_t(2) << 20;

// `size` bytes (at most kHugeBlock) starting at a multiple of kHugeBlock, or null when no memory
// can be mapped.
void* map_aligned(std::size_t size);
// A block aligned to its size, so that the system can back it with one huge page; null when no
// memory can be mapped, and the caller goes on with small blocks.
void* map_huge_block();

// Bump allocation in large blocks; nothing is given back before the whole arena goes. It goes
// when its last element is deleted, which may be long after the root (a subtree taken out of the
// tree keeps its memory). The slot of a deleted element serves the next element made on the
// thread that deleted it, so a tree whose elements are replaced does not grow (see reuse below).
//
// First touching a page costs more than building what goes on it, so once a tree has grown past
// 4 MB of small blocks (a long main part, not a styles part) its blocks are huge-page sized and
// asked to be backed by huge pages where the system offers them. A huge page is resident whole
// from its first touch, and each half of a main part read on two processors has an arena of its
// own: below 4 MB, the last block of each would hold mostly nothing at the peak.
//
// Elements do not record their arena: every block they may lie in starts at a multiple of
// kHugeBlock with a header naming the arena, found from an element's address (arena_of).
struct Arena {
    static constexpr std::size_t kBlock = kArenaBlock;
    static constexpr std::size_t kSmallBlocks = 16;
    struct Header {
        Arena* owner;
    };
    static constexpr std::size_t kHeader = 16;  // keeps what follows 16-byte aligned
    static_assert(sizeof(Header) <= kHeader);

    struct Block {
        void* p;
        std::size_t mapped;  // 0 for a block from operator new
    };
    std::vector<Block> blocks;
    std::size_t small_blocks = 0;
    char* cur = nullptr;
    std::size_t left = 0;
    std::size_t cur_block = 0;  // where cur lies in `blocks`
    // Live elements, plus one while the parse runs. It only rises from above zero (the parse, or a
    // reused slot taken under `m`), so whoever brings it to zero under `m` frees the blocks.
    std::atomic<std::size_t> refs{1};
    std::mutex m;
    void* free_slots = nullptr;  // slots of deleted elements, linked through their first word
    std::size_t watchers = 0;    // threads that may take from free_slots; the struct outlives them

    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() { free_blocks(); }
    void free_blocks() noexcept {
        for (const Block& b : blocks) {
            if (b.mapped)
                ::munmap(b.p, b.mapped);
            else
                ::operator delete(b.p);
        }
        blocks.clear();
        free_slots = nullptr;
    }

    void* allocate(std::size_t n, std::size_t align) {
        // align is a power of two: no division on a path taken for every element read.
        const std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(cur)) & (align - 1);
        if (cur && pad + n <= left) {
            void* p = cur + pad;
            cur += pad + n;
            left -= pad + n;
            return p;
        }
        if (own_block(n)) {
            // A big list gets a block of its own, so the current block goes on serving small ones.
            blocks.reserve(blocks.size() + 1);
            void* b = ::operator new(n);
            blocks.push_back({b, 0});
            return b;
        }
        std::size_t size = kBlock;
        void* b = small_blocks < kSmallBlocks ? nullptr : mapped_block(kHugeBlock);
        if (b) {
            size = kHugeBlock;
        } else {
            b = mapped_block(kBlock);
            if (!b) throw std::bad_alloc();
            ++small_blocks;
        }
        ::new (b) Header{this};
        cur_block = blocks.size() - 1;
        char* p = static_cast<char*>(b) + kHeader;
        cur = p + n;
        left = size - kHeader - n;
        return p;
    }
    // Once the parse is done nothing more is placed here. The unused end of the block in use goes
    // back to the system, which would otherwise keep the whole huge page behind it as long as the
    // tree lives.
    void trim() noexcept {
        static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        if (cur && left >= page) {
            Block& b = blocks[cur_block];
            const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(cur) + page - 1) & ~(page - 1);
            const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(b.p) + b.mapped;
            if (from < end && ::munmap(reinterpret_cast<void*>(from), end - from) == 0)
                b.mapped = from - reinterpret_cast<std::uintptr_t>(b.p);
        }
        cur = nullptr;
        left = 0;
    }
    void* mapped_block(std::size_t size) {
        blocks.reserve(blocks.size() + 1);
        void* b = size == kHugeBlock ? map_huge_block() : map_aligned(size);
        if (b) blocks.push_back({b, size});
        return b;
    }
    template <class T>
    T* allocate_array(std::size_t n) {
        return static_cast<T*>(allocate(n * sizeof(T), alignof(T)));
    }
    // Drops a reference: the parse's (slot null) or an element's, whose slot is kept for reuse.
    void release(void* slot = nullptr) noexcept { release(slot, slot, 1); }
    // Drops the references of n elements at once, whose slots are linked from first to last
    // through their first word.
    void release(void* first, void* last, std::size_t n) noexcept;
    // A slot for a new element, which then counts as live; null when none is free.
    void* take_slot() noexcept;
    void unwatch() noexcept;
};

// The arena this thread last deleted an element of, watched so that it is not freed while this
// thread may take from it; and a slot handed out but not yet claimed by its element's constructor.
// Trivially destructible, so that it can still be used after the thread's exit handlers ran.
struct ReuseState {
    Arena* arena;
    void* pending;
    bool registered;
    bool gone;  // the thread is ending: it watches no arena
};

extern thread_local constinit ReuseState reuse_state;

// The arena an element of a parsed tree (or one made in a freed slot of it) lies in.
inline Arena* arena_of(const void* e) noexcept {
    const auto block = reinterpret_cast<std::uintptr_t>(e) & ~(std::uintptr_t(kHugeBlock) - 1);
    return reinterpret_cast<const Arena::Header*>(block)->owner;
}

}  // namespace vlm::xml::detail
