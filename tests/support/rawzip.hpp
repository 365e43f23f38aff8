#pragma once
// Zip packages written byte by byte, for what no zip library writes: entries whose headers lie
// about their size, duplicate names, and inflated sizes of gigabytes made cheaply from one
// compressed block repeated.
#include <cstdint>
#include <string>
#include <vector>

namespace vlm::test {

struct RawEntry {
    std::string name;
    std::string data;            // the stored bytes: a raw deflate stream when method is 8
    std::uint16_t method = 8;
    std::uint32_t crc = 0;       // of the inflated content
    std::uint32_t size = 0;      // inflated size the headers declare
};

// An entry whose content is `head`, then `block` repeated `times`, then `tail`, compressed in
// time independent of `times`; its headers declare the true size and checksum.
RawEntry repeated_entry(const std::string& name, const std::string& head, const std::string& block,
                        std::uint32_t times, const std::string& tail);
// An entry of `content`, deflated.
RawEntry plain_entry(const std::string& name, const std::string& content);
// Writes the entries as they are (local headers, central directory, end record) to `path`.
std::string write_raw_zip(const std::string& path, const std::vector<RawEntry>& entries);

}  // namespace vlm::test
