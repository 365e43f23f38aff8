// The interning pools: one copy of each attribute text and of each run or paragraph property set
// that records hold, read by number without a lock, and given back once no document holds any.
#include "vlm_app/core/docxutils/prop_keys.hpp"
#include "vlm_app/core/docxutils/readers.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace vlm::docxutils {
namespace {

using detail::kParaKeys;
using detail::kRunKeys;

struct AttrHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    std::size_t operator()(const Attr& a) const noexcept { return (*this)(std::string_view(*a)); }
};
struct AttrEq {
    using is_transparent = void;
    bool operator()(const Attr& a, const Attr& b) const noexcept { return *a == *b; }
    bool operator()(std::string_view a, const Attr& b) const noexcept { return a == *b; }
    bool operator()(const Attr& a, std::string_view b) const noexcept { return *a == b; }
};

// Values are dropped only when no key is left, so a key stays valid wherever its record goes. A
// map's nodes keep their addresses, and so do the blocks of copies and the directories naming
// them, which are made whole and never grow, so a key is read without the lock while other threads
// add values. The directories are made as needed: one reserved whole, 8 MiB, could be backed by
// huge pages on a system that gives them to every large mapping.
template <class T>
struct CopyTable {
    static constexpr std::uint32_t kBlock = 4096, kDir = 1024;  // kDir * kDir * kBlock covers every key
    using Block = std::unique_ptr<const T*[]>;
    std::unique_ptr<std::unique_ptr<Block[]>[]> dirs = std::make_unique<std::unique_ptr<Block[]>[]>(kDir);

    void add(const T* a, std::uint32_t n) {
        auto& dir = dirs[n / kBlock / kDir];
        if (!dir) dir = std::make_unique<Block[]>(kDir);
        auto& block = dir[n / kBlock % kDir];
        if (!block) block = std::make_unique<const T*[]>(kBlock);
        block[n % kBlock] = a;
    }
    const T* get(std::uint32_t n) const noexcept { return dirs[n / kBlock / kDir][n / kBlock % kDir][n % kBlock]; }
    // Every block but the first goes; only when no key reads any.
    void keep_first() {
        for (std::uint32_t d = 0; d < kDir; ++d) {
            if (!dirs[d]) continue;
            for (std::uint32_t b = d ? 0 : 1; b < kDir; ++b) dirs[d][b].reset();
            if (d) dirs[d].reset();
        }
    }
};

struct AttrPool {
    std::mutex m;
    std::unordered_map<Attr, std::uint32_t, AttrHash, AttrEq> values;  // texts only
    CopyTable<Attr> copies;
    std::uint32_t next = 2;  // 1 is none
    const Attr none;
    // Moves on at every release, so that a thread's recent keys (in AttrKey::intern) from before
    // it are not read again.
    std::atomic<std::uint32_t> generation{0};

    AttrPool() { copies.add(&none, 1); }
};

AttrPool& attr_pool() {
    static AttrPool* p = new AttrPool;  // never destroyed: static records may hold keys
    return *p;
}

struct PropsHash {
    std::size_t operator()(const RunProps& r) const noexcept {
        std::size_t h = r.bold ? 1 + *r.bold : 0;
        for (const auto& k : kRunKeys) h = h * 1000003 + hash_value(r.*k.member);
        return h;
    }
    std::size_t operator()(const ParaProps& p) const noexcept {
        std::size_t h = 0;
        for (const auto& k : kParaKeys) h = h * 1000003 + hash_value(p.*k.member);
        return h;
    }
};

// Property sets as keys are: the empty set is number 0, any other numbered from 1.
template <class T>
struct PropsPool {
    std::mutex m;
    std::unordered_map<T, std::uint32_t, PropsHash> values;
    CopyTable<T> copies;
    std::uint32_t next = 1;
    const T empty{};

    PropsPool() { copies.add(&empty, 0); }
};

template <class T>
PropsPool<T>& props_pool() {
    static PropsPool<T>* p = new PropsPool<T>;  // never destroyed, as attr_pool
    return *p;
}

// A set's copy holds keys, so the sets go first; a set is made only under its pool's lock, and
// copied only from one that lives, so no set is made while none is counted.
template <class T>
bool release_sets(std::atomic<std::size_t>& sets) {
    PropsPool<T>& pool = props_pool<T>();
    std::lock_guard<std::mutex> lock(pool.m);
    if (sets.load() != 0) return false;
    pool.values.clear();
    pool.copies.keep_first();
    pool.next = 1;
    return true;
}


}  // namespace

AttrKey::Number AttrKey::intern(const Attr& a) {
    if (!a) return Number(1);
    // A thesis repeats a few values ("0", "200", its fonts) tens of thousands of times: each
    // thread keeps the last key met in each of a few slots by hash, and reads its copy without
    // the lock, as any key's copy can be read.
    struct Recent {
        std::uint32_t n = 0, generation = 0;
    };
    thread_local std::array<Recent, 256> recent{};
    const std::string_view v(*a);
    Recent& slot = recent[AttrHash{}(v) % recent.size()];
    AttrPool& pool = attr_pool();
    if (slot.n) {
        // Counted before the generation is read: a release that has not moved the generation on
        // by then sees this key and keeps the copies.
        Number::count().fetch_add(1);
        if (slot.generation == pool.generation.load() && **copy(slot.n) == v) return Number(slot.n);
        Number::count().fetch_sub(1);
    }
    std::lock_guard<std::mutex> lock(pool.m);
    auto it = pool.values.find(v);
    if (it == pool.values.end()) {
        // Memory runs out long before four thousand million distinct texts.
        if (pool.next == UINT32_MAX) throw std::length_error("too many attribute values");
        it = pool.values.emplace(a, pool.next).first;
        pool.copies.add(&it->first, pool.next++);
    }
    Number::count().fetch_add(1);
    slot = {it->second, pool.generation.load(std::memory_order_relaxed)};
    return Number(slot.n);
}

const Attr* AttrKey::copy(std::uint32_t n) noexcept { return attr_pool().copies.get(n); }

template <class T>
typename Shared<T>::Number Shared<T>::intern(const T& v) {
    if (v == T{}) return Number();
    PropsPool<T>& pool = props_pool<T>();
    std::lock_guard<std::mutex> lock(pool.m);
    auto it = pool.values.find(v);
    if (it == pool.values.end()) {
        if (pool.next == UINT32_MAX) throw std::length_error("too many property sets");
        it = pool.values.emplace(v, pool.next).first;
        pool.copies.add(&it->first, pool.next++);
    }
    Number::count().fetch_add(1);
    return Number(it->second);
}

template <class T>
const T* Shared<T>::copy(std::uint32_t n) noexcept {
    return props_pool<T>().copies.get(n);
}

bool release_document_values() {
    const bool run_sets = release_sets<RunProps>(Shared<RunProps>::Number::count());
    const bool para_sets = release_sets<ParaProps>(Shared<ParaProps>::Number::count());
    AttrPool& pool = attr_pool();
    std::lock_guard<std::mutex> lock(pool.m);
    // Moved on before the keys are counted: a thread about to read a recent key has counted it
    // by now, or reads the new generation and takes the lock.
    pool.generation.fetch_add(1);
    if (!run_sets || !para_sets || AttrKey::Number::count().load() != 0) return false;
    pool.values.clear();
    pool.copies.keep_first();
    pool.next = 2;
    return true;
}

HeldValues held_values() {
    HeldValues h;
    {
        AttrPool& pool = attr_pool();
        std::lock_guard<std::mutex> lock(pool.m);
        h.values = pool.values.size();
    }
    {
        auto& pool = props_pool<RunProps>();
        std::lock_guard<std::mutex> lock(pool.m);
        h.run_props = pool.values.size();
    }
    auto& pool = props_pool<ParaProps>();
    std::lock_guard<std::mutex> lock(pool.m);
    h.para_props = pool.values.size();
    return h;
}

template class Shared<RunProps>;
template class Shared<ParaProps>;

}  // namespace vlm::docxutils
