#pragma once
// What an output path may hold, made in a scratch folder, and what is there after a write: for
// the table tests of writers and commands.
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vlm::test {

enum class TargetKind { missing, regular, read_only, link_to_file, dangling_link, folder, fifo, lone_fifo, char_device };

// A fifo is read by a FifoReader started before the write; a lone fifo has no reader.
struct TargetCase {
    const char* name;
    TargetKind kind;
    bool written;         // the write succeeds (else it is refused and nothing changes)
    const char* refusal;  // why it is refused, as the message says it; "" when written
};
// Every kind, in a fixed order.
const std::vector<TargetCase>& target_cases();

// Makes `kind` at `dir`/out and returns that path; "" when this kind cannot be made here
// (a character device needs root and a system that lets it call mknod). A regular file is made
// with mode 0640 and the text "old", a read-only one with 0444; links point into `dir`.
std::string make_target(const std::string& dir, TargetKind kind);

// What is at `path`, following links one step at a time: "file 640 <text>", "link -> file ...",
// "folder", "fifo", "char device", "nothing".
std::string describe_target(const std::string& path);
// describe_target of a file written at a path that held nothing: its text and the default mode.
std::string new_file(const std::string& text);
// describe_target after a successful write of `text` to a target of `kind` made by make_target;
// after a refusal, what make_target left there.
std::string expected_target(TargetKind kind, bool written, const std::string& text);

class FifoReader;

// What a case's target is once made: its path, and the reader of a fifo that has one.
struct MadeTarget {
    std::string path;
    std::unique_ptr<FifoReader> reader;
};
// Makes the target of `c` in `dir` (make_target) and starts its reader; none, after a skip notice
// on standard output, when this kind cannot be made here.
std::optional<MadeTarget> prepare_target(const std::string& dir, const TargetCase& c);

// Reads everything written into a fifo, on its own thread, until the writer closes it.
class FifoReader {
public:
    explicit FifoReader(const std::string& path);
    ~FifoReader();
    std::string take();  // waits for the writer to finish

private:
    std::string path_;
    std::string got_;
    std::thread thread_;
};

}  // namespace vlm::test
