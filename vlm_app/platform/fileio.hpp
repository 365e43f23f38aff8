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
// process has it open for reading. A read-only file, a link to nothing, a fifo nobody reads, a
// folder and anything else are refused with vlm::Error and left as they are.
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
// refuses, and a device or fifo. Before it makes its temporary file it removes those a killed run
// left for the same target: regular files of this user in that folder named "." + the target's
// name + ".tmp" + six letters or digits, last modified before this process started. A failure
// whose temporary file cannot be removed names it in the message.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path);
    // The file `target` as it is, links not followed, named `shown` in messages; `hold` puts it
    // in the thread's OutputBatch as the other constructor does.
    ReplacingFile(const std::string& shown, const std::string& target, unsigned mode, bool hold = false);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    int fd() const { return fd_; }
    // Removes the temporary file and throws write_output's error for `errnum`.
    [[noreturn]] void fail(int errnum);
    void commit();
    // Closes and removes the temporary file: "" when it is gone, else the words a message adds
    // to name the temporary file left behind.
    std::string abandon() noexcept;

private:
    void open(const std::string& shown, const std::string& target, unsigned mode);
    std::string shown_, target_, temp_;
    unsigned mode_ = 0;
    int fd_ = -1;
    bool held_ = false;  // its rename waits for the thread's OutputBatch
};
// The outputs of one run appear together or not at all. While a batch lives, every output this
// thread renames into place (write_output, ReplacingFile, the zip writers) is written whole to its
// temporary file and its rename held back: commit() renames them all; a batch that goes before
// that removes every temporary file, so a run that fails leaves no new output. Outputs written
// into a device or fifo are not held (they are gone once written), nor replace_file's own files.
class OutputBatch {
public:
    OutputBatch();
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;
    // Where the output named `shown` can be read until commit(): its temporary file while it is
    // held, else `shown` itself.
    static std::string where(const std::string& shown);
    // The outputs held so far, by the names they were written under, in the order written.
    std::vector<std::string> held() const;
    // Renames every held output into place in the order written. When a rename fails, the error
    // names that output; the outputs not yet renamed stay held for undone().
    void commit();
    // Removes every held output's temporary file.
    void discard() noexcept;
    // For the message of a run that failed: removes every held temporary file, then says what is
    // at each of the run's `outputs` ("；" before each part): renamed into place, sent into a
    // device or fifo, written and removed again, an old file left as it was, and the temporary
    // files that could not be removed. "" when the run had written nothing.
    std::string undone(const std::vector<std::string>& outputs);

private:
    friend class ReplacingFile;
    friend void write_output(const std::string&, const std::string&);
    struct Held {
        std::string shown, temp, target;
    };
    std::vector<Held> held_;
    // What became of the outputs that are no longer held, by their names.
    std::vector<std::string> placed_, sent_, removed_, temps_left_;
    OutputBatch* outer_ = nullptr;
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
