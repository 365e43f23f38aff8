#pragma once
// Zip packages over libzip. Reading is bounded (entry count, declared and actual inflated size)
// and checks checksums; writing goes through a temporary file renamed on success.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::zip {

// The largest main part of a real thesis is a few megabytes and a whole package rarely tens of
// megabytes; the bounds leave room for a very long thesis and large pictures, while a hostile
// package costs at most seconds.
struct Limits {
    std::size_t max_entries = 50'000;
    std::size_t max_entry_bytes = std::size_t(32) << 20;   // inflated size of one entry
    std::size_t max_total_bytes = std::size_t(128) << 20;  // inflated size read in one archive
};

struct EntryInfo {
    std::string name;
    std::uint64_t index = 0;
    std::uint64_t size = 0;  // inflated size the archive claims
    std::uint64_t comp_size = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
};

// The content of an entry written into an archive: bytes, or, when `produce` is set, text that
// it hands piece by piece to the sink it is given, compressed as it comes and never held whole.
using Sink = std::function<void(std::string_view)>;
struct Content {
    std::string name;
    std::string bytes;
    std::function<void(const Sink&)> produce;
};

// For tests that a run reads its package once: while a ReadCounts is set, each opening of an
// archive and each entry whose data is handed out (not the copy's check of an entry it keeps as it
// stands) is counted under the archive's path. Null stops the counting.
struct ReadCounts {
    std::map<std::string, int> opened;
    std::map<std::string, std::map<std::string, int>> read;  // path, entry name
};
void count_reads(ReadCounts* counts);

class Archive {
public:
    // Opens for reading; throws vlm::Error for a missing file or one that is not a zip archive.
    explicit Archive(const std::string& path, const Limits& limits = {});
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    const std::string& path() const { return path_; }
    // Entries in central-directory order.
    const std::vector<EntryInfo>& entries() const { return entries_; }
    bool has(const std::string& name) const;
    // Whole decompressed entry; none when there is no entry of that exact name.
    std::optional<std::string> read(const std::string& name) const;
    // The same data handed to `sink` piece by piece as it is inflated, so that it is never held
    // whole; false when there is no such entry. The sink may have had pieces of an entry that then
    // turns out damaged.
    bool read_pieces(const std::string& name, const Sink& sink) const;
    std::string read_index(std::uint64_t index) const;
    // Inflates the entry within the bounds and checks it, keeping the data in `data` if given.
    void inflate_index(std::uint64_t index, std::string* data) const;
    void close();

private:
    // The copy reads headers (times, attributes, extra fields) straight from the open source.
    friend void write_copy(const Archive& in, const std::string& dst, const std::vector<Content>& replacements);
    // libzip's handle, kept opaque: a global `struct zip` would clash with this namespace
    // wherever `using namespace vlm` is in force.
    struct Discard {
        void operator()(void* za) const;
    };
    std::string path_;
    Limits limits_;
    std::unique_ptr<void, Discard> za_;
    std::vector<EntryInfo> entries_;
    mutable std::size_t total_read_ = 0;
    // libzip's handle serves one thread at a time: reads and the copy may come from two.
    mutable std::mutex use_;
};

// Writes a copy of `src` to `dst`: every source entry in source order under its own header
// (name, time, method, attributes, extra fields, comment), with the replacement content for the
// names it gives, then the replacement names that matched no entry, deflated and stamped now.
// Unchanged stored or deflated entries keep their compressed bytes.
void write_copy(const std::string& src, const std::string& dst, const std::vector<Content>& replacements,
                const Limits& limits = {});
// The same from an archive already open, whose bounds hold for the copy as for a fresh opening.
void write_copy(const Archive& in, const std::string& dst, const std::vector<Content>& replacements);

// Writes a new archive of the given entries in order, deflated and stamped now.
void write_new(const std::string& dst, const std::vector<std::pair<std::string, std::string>>& entries);
// The same for entries that may be produced as they are written.
void write_new_produced(const std::string& dst, const std::vector<Content>& entries);

// Gathers many small appends into pieces of about 64 KiB for a sink, so that deflating a large
// produced part is not called once per element. Call flush() once the text is complete.
class ChunkedSink {
public:
    explicit ChunkedSink(const Sink& sink) : sink_(sink) { buf_.reserve(kChunk + kChunk / 4); }
    ChunkedSink& operator<<(std::string_view s) {
        buf_ += s;
        if (buf_.size() >= kChunk) flush();
        return *this;
    }
    void flush() {
        if (!buf_.empty()) sink_(buf_);
        buf_.clear();
    }

private:
    static constexpr std::size_t kChunk = std::size_t(1) << 16;
    const Sink& sink_;
    std::string buf_;
};

}  // namespace vlm::zip
