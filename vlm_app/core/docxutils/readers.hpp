#pragma once
// Plain-record readers of the main document, styles, margins, tables and comments.
#include <optional>
#include <string>
#include <vector>

namespace vlm::docxutils {

struct CommentRecord {
    std::string id;
    std::string author;  // empty when missing
    std::string text;    // all w:t texts joined, trimmed
};

// Comments of the package at `path`; empty when it has no comments part.
std::vector<CommentRecord> comments(const std::string& path);

}  // namespace vlm::docxutils
