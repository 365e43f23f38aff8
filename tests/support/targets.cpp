/*
 * Sets up output paths of many kinds (files, links, folders, pipes, devices), describes what is at
 * such a path afterwards, and runs code under an unprivileged user. make_target creates the
 * object, describe_target turns its state into a short text, and expected_target builds the text
 * it should match, so the wording of the two must stay in step. FifoReader drains a pipe on a
 * thread of its own. The fault user functions switch users in a forked child, so the test process
 * keeps its rights.
 */
#include "tests/support/targets.hpp"

#include "tests/support/fixture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace vlm::test {

namespace {

// The mode is set after writing, so a read-only file can still be filled, and the umask does not
// alter the result.
void write_text(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

std::string mode_text(mode_t m) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%o", static_cast<unsigned>(m & 0777));
    return buf;
}

// The mask can be read only by setting it, so it is zero for a moment for the whole process; a
// file created by another thread just then would get wider rights. With a mask of 022 the result
// is 0644.
mode_t default_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string describe_target(const std::string& path, int hops);

const std::vector<TargetCase>& target_cases() {
    static const std::vector<TargetCase> cases = {
        {"missing", TargetKind::missing, true, ""},
        {"regular", TargetKind::regular, true, ""},
        {"read-only regular", TargetKind::read_only, false, "文件是只读的"},
        {"link to a file", TargetKind::link_to_file, true, ""},
        {"dangling link", TargetKind::dangling_link, false, "符号链接指向的文件不存在"},
        {"folder", TargetKind::folder, false, "这是一个文件夹"},
        {"fifo", TargetKind::fifo, true, ""},
        {"fifo without a reader", TargetKind::lone_fifo, false, "没有读取方"},
        {"character device", TargetKind::char_device, true, ""},
    };
    return cases;
}

// The object is named "out" inside dir, which must not hold one yet. For a missing target the path
// is returned with nothing there; an empty string means that the device could not be made.
std::string make_target(const std::string& dir, TargetKind kind) {
    const std::string out = dir + "/out";
    switch (kind) {
        case TargetKind::missing: break;
        case TargetKind::regular: write_text(out, "old", 0640); break;
        case TargetKind::read_only: write_text(out, "old", 0444); break;
        case TargetKind::link_to_file:
            write_text(dir + "/real", "old", 0640);
            // The link text is relative and resolves against dir, the folder that holds the link.
            if (::symlink("real", out.c_str()) != 0) throw std::runtime_error("symlink");
            break;
        case TargetKind::dangling_link:
            if (::symlink("gone", out.c_str()) != 0) throw std::runtime_error("symlink");
            break;
        case TargetKind::folder:
            if (::mkdir(out.c_str(), 0755) != 0) throw std::runtime_error("mkdir");
            break;
        case TargetKind::fifo:
        case TargetKind::lone_fifo:
            if (::mkfifo(out.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
            break;
        case TargetKind::char_device:
            // The null device's numbers: writing into it is harmless.
            if (::geteuid() != 0 || ::mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return "";
            break;
    }
    return out;
}

std::optional<MadeTarget> prepare_target(const std::string& dir, const TargetCase& c) {
    MadeTarget t{make_target(dir, c.kind), nullptr};
    if (t.path.empty()) {
        std::cout << "[  SKIPPED ] " << c.name << ": needs root and mknod\n";
        return std::nullopt;
    }
    // Both fifo kinds create the same object; the reader attached here is the only difference
    // between them.
    if (c.kind == TargetKind::fifo) t.reader = std::make_unique<FifoReader>(t.path);
    return t;
}

std::string describe_target(const std::string& path) { return describe_target(path, 0); }

// Follows links one step at a time, so each shows up in the text: a link to a 0640 file holding
// "old" gives "link -> file 640 old". A link to itself gives "link -> " nine times, then "link
// loop".
std::string describe_target(const std::string& path, int hops) {
    if (hops > 8) return "link loop";
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
        std::string to(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        const auto slash = path.find_last_of('/');
        // A relative link text counts from the folder of the link, not from the current one:
        // /t/out pointing to "real" leads to /t/real.
        if (!to.empty() && to[0] != '/' && slash != std::string::npos) to = path.substr(0, slash + 1) + to;
        return "link -> " + describe_target(to, hops + 1);
    }
    if (S_ISDIR(st.st_mode)) return "folder";
    // Pipes and devices must be recognised before the file is opened below, since opening a pipe
    // for reading could block for want of a writer.
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISCHR(st.st_mode)) return "char device";
    if (!S_ISREG(st.st_mode)) return "other";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return "file " + mode_text(st.st_mode) + " " + text.str();
}

std::string new_file(const std::string& text) { return "file " + mode_text(default_mode()) + " " + text; }

// Existing files are expected to keep their mode (640 or 444) whether written or not, while a
// newly created one gets the default mode. Folders, pipes and devices read the same either way,
// because describe_target shows no content for them.
std::string expected_target(TargetKind kind, bool written, const std::string& text) {
    switch (kind) {
        case TargetKind::missing: return written ? new_file(text) : "nothing";
        case TargetKind::regular: return "file 640 " + (written ? text : std::string("old"));
        case TargetKind::read_only: return "file 444 " + (written ? text : std::string("old"));
        case TargetKind::link_to_file: return "link -> file 640 " + (written ? text : std::string("old"));
        case TargetKind::dangling_link: return "link -> " + (written ? new_file(text) : std::string("nothing"));
        case TargetKind::folder: return "folder";
        case TargetKind::fifo:
        case TargetKind::lone_fifo: return "fifo";
        case TargetKind::char_device: return "char device";
    }
    return "";
}

FifoReader::FifoReader(const std::string& path, std::function<void()> first, std::size_t keep) : path_(path) {
    // The read end is open before the constructor returns, so a writer that opens without
    // waiting finds its reader; a blocking open would leave that to the thread's timing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("open fifo");
    // With a callback or a byte limit the pipe is shrunk to about a page, so that a writer with
    // more data soon has to wait for this reader instead of leaving everything in the buffer.
    const bool small = first || keep != std::string::npos;
    if (small && ::fcntl(fd, F_SETPIPE_SZ, ::getpagesize()) < 0) throw std::runtime_error("fifo size");
    thread_ = std::thread([this, fd, first = std::move(first), keep] {
        char buf[65536];
        pollfd p{fd, POLLIN, 0};
        bool came = false;
        // Until a writer has come, poll waits (no hang-up is reported before one); after it has
        // gone, the read gives the end.
        while (got_.size() < keep && ::poll(&p, 1, -1) >= 0) {
            // Runs on the reader thread, once, after the writer's arrival has been noticed and
            // before anything is read.
            if (!came && first) first();
            came = true;
            // Never reads past keep. Once that many bytes are in, the loop ends and the read end
            // is closed, so a writer still at work finds its reader gone.
            const ssize_t n = ::read(fd, buf, std::min(sizeof buf, keep - got_.size()));
            if (n > 0) got_.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EAGAIN) break;
        }
        ::close(fd);
    });
}

FifoReader::~FifoReader() {
    // Nothing is left to do if take() has already joined the thread.
    if (!thread_.joinable()) return;
    // Nobody wrote: open the other end once so the reader wakes and ends.
    int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    thread_.join();
}

// Waits until the writers have closed the pipe or the byte limit is reached. The join also makes
// it sound to read got_, which the thread fills without a lock. Call it once only: a second join
// throws.
std::string FifoReader::take() {
    thread_.join();
    return got_;
}

namespace {

// Used both for changing owners and for switching users; the two must agree, or the child would
// not own the files handed to it.
constexpr uid_t UNPRIVILEGED = 65534;

// In a child just forked: becomes fault_user() with raw calls, which are safe there.
bool become_fault_user() {
    if (::geteuid() != 0) return true;
    const uid_t u = UNPRIVILEGED;
    // The user id goes last, because after giving it up the process may no longer change its
    // groups.
    return ::syscall(SYS_setgroups, 0, nullptr) == 0 && ::syscall(SYS_setresgid, u, u, u) == 0 &&
           ::syscall(SYS_setresuid, u, u, u) == 0;
}

}  // namespace

uid_t fault_user() { return ::geteuid() == 0 ? UNPRIVILEGED : ::geteuid(); }

void give_to_fault_user(const std::string& path) {
    if (::geteuid() != 0) return;
    // lchown changes a link itself and not what it points to, and the symlink_status check below
    // keeps a link to a folder from being walked.
    if (::lchown(path.c_str(), UNPRIVILEGED, UNPRIVILEGED) != 0) throw std::runtime_error("chown " + path);
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path))
        if (::lchown(e.path().c_str(), UNPRIVILEGED, UNPRIVILEGED) != 0) throw std::runtime_error("chown");
}

// Without root the body runs right here. As root it runs in a forked child, so only the returned
// text comes back and changes it makes to variables are lost. A failed pipe, fork, user switch or
// write gives no value.
std::optional<std::string> as_fault_user(const std::function<std::string()>& body) {
    if (::geteuid() != 0) return body();
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (!become_fault_user()) ::_exit(2);
        const std::string said = body();
        const bool ok = ::write(fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(ok ? 0 : 3);
    }
    ::close(fds[1]);
    // Our copy of the write end is closed by now, so read reports the end once the child has
    // exited. Everything is read before waiting, since a child with more text than the pipe holds
    // would block in write and never exit.
    std::string said;
    char buf[4096];
    ssize_t n = 0;
    while (pid > 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    if (pid < 0 || wait_for(pid) != 0) return std::nullopt;
    return said;
}

// Returns without waiting; the caller passes the process id to wait_for. The result is -1 when a
// file could not be opened or the fork failed.
pid_t start_as_fault_user(const std::string& program, const std::vector<std::string>& args, const std::string& out,
                          const std::string& err) {
    // Everything the child needs is made before the fork: after it, only raw calls are safe.
    std::vector<std::string> argv_s{bin_path(program)};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int in_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The output files are opened before the user switch, so they may lie where the fault user
    // could not create them. O_CLOEXEC drops these descriptors at execv, while the copies made by
    // dup2 stay open.
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_t pid = -1;
    if (in_fd >= 0 && out_fd >= 0 && err_fd >= 0) pid = ::fork();
    if (pid == 0) {
        if (::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0 || !become_fault_user())
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0) ::close(fd);
    return pid;
}

// Folds both kinds of ending into one number, as a shell does: exit code 3 gives 3, and death by
// SIGKILL (9) gives 137. An interrupted wait is repeated.
int wait_for(pid_t pid) {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

}  // namespace vlm::test
