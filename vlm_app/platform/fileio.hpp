#pragma once
// File helpers: whole-file reads with a size bound, and the one writer of every output.
#include <cstddef>
#include <string>
#include <vector>

namespace vlm::fileio {

std::string read_file(const std::string& path, std::size_t max_bytes = std::size_t(1) << 30);
// Writes an output by what is at `path`: nothing or a regular file the user may write gets a
// temporary file in the same folder renamed over it (an existing file keeps its mode), so a
// failure leaves no half-written file; a symbolic link has the file it points to written that way
// and stays a link; a character device or fifo is written into directly, a fifo only while some
// process has it open for reading. A read-only file, a fifo nobody reads, a folder and anything
// else are refused with vlm::Error and left as they are.
void write_output(const std::string& path, const std::string& bytes);
// Throws the error write_output would give for what is at `path` now, writing nothing; lets a
// writer refuse a target before it builds what it writes.
void check_output(const std::string& path);
// True when write_output would write into what is at `path` (a device or fifo) rather than
// rename a new file over it.
bool written_in_place(const std::string& path);
// An output that write_output would rename into place, written piece by piece through fd(): a
// temporary file in the target's folder, renamed over the target by commit() with the mode
// write_output gives it, and removed if the object goes before that. Refuses what write_output
// refuses, and a device or fifo.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path);
    // The file `target` as it is, links not followed, named `shown` in messages.
    ReplacingFile(const std::string& shown, const std::string& target, unsigned mode);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    int fd() const { return fd_; }
    // Removes the temporary file and throws write_output's error for `errnum`.
    [[noreturn]] void fail(int errnum);
    void commit();

private:
    void open(const std::string& shown, const std::string& target, unsigned mode);
    std::string shown_, target_, temp_;
    unsigned mode_ = 0;
    int fd_ = -1;
};
// Writes the program's own file (remembered settings, profiles in the temporary folder) through a
// temporary file renamed over `path` itself, with `mode`: whatever stands at the path, a planted
// link included, is replaced and never followed or written through.
void replace_file(const std::string& path, const std::string& bytes, unsigned mode = 0600);
// Writes all of `bytes` to an open descriptor, going on after interrupted calls; false on error.
bool write_all(int fd, const std::string& bytes);
bool exists(const std::string& path);
// What a failed system call's error number means, in the words of the messages.
std::string system_reason(int errnum);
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
