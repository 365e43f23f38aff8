#pragma once
// File helpers: whole-file reads with a size bound, and writes through a temporary file in the
// target folder renamed into place, so a failure never leaves a half-written output.
#include <cstddef>
#include <string>
#include <vector>

namespace vlm::fileio {

std::string read_file(const std::string& path, std::size_t max_bytes = std::size_t(1) << 30);
void write_file_atomic(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
// Creates the folders above `path` that are missing.
void make_parent_folder(const std::string& path);
bool is_regular_file(const std::string& path);
// True when both paths name the same file (resolved path, or same device and inode).
bool same_file(const std::string& a, const std::string& b);
// Throws vlm::Error when `output` names `input` or one of `others`.
void refuse_overwrite(const std::string& output, const std::vector<std::string>& inputs);
std::string basename(const std::string& path);
std::string dirname(const std::string& path);
// File name without folder and without its last extension.
std::string stem(const std::string& path);

}  // namespace vlm::fileio
