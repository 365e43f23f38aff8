/*
 * Builds zip files in memory from entries that carry their own compressed bytes, checksum and
 * declared size. Large entries are cheap because a block is compressed at most twice and its bytes
 * are then appended as often as needed, while the checksum is worked out from those of the pieces.
 * The writer copies the declared values without checking them, so a caller can alter an entry
 * between making it and writing it.
 */
#include "tests/support/rawzip.hpp"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace vlm::test {

namespace {

class Deflater {
public:
    Deflater() {
        // The negative window size selects raw deflate with no zlib header or trailer, which is
        // the form a zip entry holds.
        if (deflateInit2(&z_, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    }
    ~Deflater() { deflateEnd(&z_); }
    // Compresses `in`; a full flush leaves the stream at a byte boundary with no history, so the
    // same input always gives the same bytes.
    std::string put(const std::string& in, int flush) {
        std::string out;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = static_cast<uInt>(in.size());
        char buf[65536];
        int rc;
        // A completely filled buffer may mean that more output is waiting, so the loop goes round
        // again; with Z_FINISH it also runs until the stream end is reported.
        do {
            z_.next_out = reinterpret_cast<Bytef*>(buf);
            z_.avail_out = sizeof buf;
            rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate");
            out.append(buf, sizeof buf - z_.avail_out);
        } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        return out;
    }

private:
    z_stream z_{};
};

std::uint32_t crc_of(const std::string& s) {
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Zip numbers are stored low byte first: put32 of 0x04034b50 writes 50 4b 03 04.
void put16(std::string& o, unsigned v) {
    o.push_back(static_cast<char>(v & 0xFF));
    o.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& o, std::uint32_t v) {
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}

}  // namespace

RawEntry repeated_entry(const std::string& name, const std::string& head, const std::string& block,
                        std::uint32_t times, const std::string& tail) {
    RawEntry e;
    e.name = name;
    // One stream serves head, blocks and tail, so these pieces must be put in the order in which
    // they are inflated.
    Deflater d;
    e.data = d.put(head, Z_FULL_FLUSH);
    std::uint64_t crc = crc_of(head);
    const std::uint32_t block_crc = crc_of(block);
    std::string first, again;
    if (times > 0) first = d.put(block, Z_FULL_FLUSH);
    if (times > 1) again = d.put(block, Z_FULL_FLUSH);
    // The first copy follows the head and the second follows a block. Equal bytes show that what
    // came before has no effect, which is what allows the loop below to append the same bytes
    // again and again.
    if (times > 1 && again != first) throw std::runtime_error("deflate output of a block is not repeatable");
    for (std::uint32_t i = 0; i < times; ++i) {
        e.data += first;
        // Joins two checksums using only the length of the second piece, so the repeated content
        // is never built or read.
        crc = crc32_combine(static_cast<uLong>(crc), block_crc, static_cast<z_off_t>(block.size()));
    }
    // Needed even for an empty tail, since Z_FINISH writes the final block that ends the stream.
    e.data += d.put(tail, Z_FINISH);
    crc = crc32_combine(static_cast<uLong>(crc), crc_of(tail), static_cast<z_off_t>(tail.size()));
    e.crc = static_cast<std::uint32_t>(crc);
    // Added up in 64 bits so that the limit check sees the true sum: a 1 MiB block repeated 4096
    // times is 4294967296, one more than the field can hold, and throws.
    const std::uint64_t size = head.size() + std::uint64_t(block.size()) * times + tail.size();
    if (size > 0xFFFFFFFFu) throw std::runtime_error("entry too large for a plain zip header");
    e.size = static_cast<std::uint32_t>(size);
    return e;
}

RawEntry plain_entry(const std::string& name, const std::string& content) {
    return repeated_entry(name, content, "", 0, "");
}

std::string write_raw_zip(const std::string& path, const std::vector<RawEntry>& entries) {
    std::string out, central;
    for (const RawEntry& e : entries) {
        // Taken before the local header is written, because the central directory has to point at
        // the start of that header.
        const auto offset = static_cast<std::uint32_t>(out.size());
        // The fields that both headers share, in the same order, so the local and central copies
        // of an entry agree.
        auto common = [&](std::string& o) {
            put16(o, 20);        // version needed
            put16(o, 0);         // flags
            put16(o, e.method);
            put16(o, 0);         // time
            put16(o, 0x21);      // date: 1980-01-01
            put32(o, e.crc);
            put32(o, static_cast<std::uint32_t>(e.data.size()));
            put32(o, e.size);
            put16(o, static_cast<unsigned>(e.name.size()));
            put16(o, 0);         // extra length
        };
        put32(out, 0x04034b50);
        common(out);
        out += e.name;
        out += e.data;
        put32(central, 0x02014b50);
        put16(central, 20);      // version made by
        common(central);
        put16(central, 0);       // comment length
        put16(central, 0);       // disk
        put16(central, 0);       // internal attributes
        put32(central, 0);       // external attributes
        put32(central, offset);
        central += e.name;
    }
    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count appears twice: entries on this disk and entries in total, equal in a single-file
    // archive.
    put16(out, static_cast<unsigned>(entries.size()));
    put16(out, static_cast<unsigned>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, cd_offset);
    put16(out, 0);
    std::ofstream f(path, std::ios::binary);
    f << out;
    if (!f) throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace vlm::test
