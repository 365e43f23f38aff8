#pragma once
// What an output path may hold, made in a scratch folder, and what is there after a write: for
// the table tests of writers and commands.
#include <sys/types.h>

#include <cstddef>
#include <functional>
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

// Reads everything written into a fifo, on its own thread, until the writer closes it, or until
// it has `keep` bytes, when it closes its end early. With `first` or `keep` the fifo holds one
// page, so a writer of more than a page is still writing then; `first` runs when the first bytes
// come, before any is read, and that writer waits in its write until it has returned: a test
// acts at a known point of a run.
class FifoReader {
public:
    explicit FifoReader(const std::string& path, std::function<void()> first = {},
                        std::size_t keep = std::string::npos);
    ~FifoReader();
    std::string take();  // waits for the writer to finish

private:
    std::string path_;
    std::string got_;
    std::thread thread_;
};

// Folder permissions stop every user but root. The user that tests of write faults run writers
// as: this process's, or, when it is root, an unprivileged one (65534).
uid_t fault_user();
// Gives `path` and everything beneath it to fault_user().
void give_to_fault_user(const std::string& path);
// Runs `body` as fault_user(): here, or in a child process when this one is root (a copy of this
// one: no other thread may be running). What it returns comes back; none when the child cannot
// become that user.
std::optional<std::string> as_fault_user(const std::function<std::string()>& body);
// Starts the built command `program` with `args` as fault_user(), standard input empty and
// standard output and error into the files `out` and `err`; -1 when it cannot start.
pid_t start_as_fault_user(const std::string& program, const std::vector<std::string>& args, const std::string& out,
                          const std::string& err);
// Waits for a started command: its exit status, or 128 + the signal that ended it.
int wait_for(pid_t pid);

}  // namespace vlm::test
