#include "vlm_app/engine/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace vlm::engine::detail {

namespace {

using Clock = std::chrono::steady_clock;

// After the group is killed, output still held by a process that left the group is not waited
// for longer than this.
constexpr auto DRAIN_AFTER_KILL = std::chrono::seconds(5);

struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
};

void drain(int& fd, std::string& into) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            std::size_t room = into.size() < MAX_CAPTURE ? MAX_CAPTURE - into.size() : 0;
            into.append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        ::close(fd);  // end of output, or an error that ends it
        fd = -1;
        return;
    }
}

// True once the child has ended; it is left unreaped, so its process id, which is also the
// group's id, cannot be given to another process while the group is being killed. A child that
// someone else reaped (children ignored process-wide) has ended too.
bool has_ended(pid_t pid) {
    siginfo_t info {};
    int rc;
    do rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) return errno == ECHILD;
    return info.si_pid == pid;
}

}  // namespace

ChildResult run_child(const std::vector<std::string>& argv, int timeout_s) {
    ChildResult r;
    Pipe out, err;
    if (::pipe2(out.fd, O_CLOEXEC) != 0 || ::pipe2(err.fd, O_CLOEXEC) != 0) {
        r.failure = std::string("无法创建管道：") + std::strerror(errno);
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err.fd[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = argv.empty() ? EINVAL : ::posix_spawn(&pid, argv[0].c_str(), &fa, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        r.failure = "无法启动 " + (argv.empty() ? std::string() : argv[0]) + "：" + std::strerror(rc);
        return r;
    }
    r.started = true;
    ::close(out.fd[1]);
    out.fd[1] = -1;
    ::close(err.fd[1]);
    err.fd[1] = -1;
    ::fcntl(out.fd[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err.fd[0], F_SETFL, O_NONBLOCK);

    const auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
    bool killed = false;
    auto kill_deadline = Clock::time_point::max();
    for (;;) {
        const bool ended = has_ended(pid);
        const bool open = out.fd[0] >= 0 || err.fd[0] >= 0;
        if (ended && !open) break;
        const auto now = Clock::now();
        if (!killed && (ended || now >= deadline)) {
            // Ended with helpers still holding its output, or out of time: end the whole group.
            if (!ended) r.timed_out = true;
            ::kill(-pid, SIGKILL);
            killed = true;
            kill_deadline = now + DRAIN_AFTER_KILL;
        }
        if (killed && now >= kill_deadline) break;
        pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
        int n = ::poll(fds, 2, 100);
        if (n < 0 && errno != EINTR) break;
        if (out.fd[0] >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) drain(out.fd[0], r.out);
        if (err.fd[0] >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) drain(err.fd[0], r.err);
    }
    if (!killed) ::kill(-pid, SIGKILL);  // nothing should be left, but make sure before the reap
    int st = 0;
    pid_t reaped;
    do reaped = ::waitpid(pid, &st, 0);
    while (reaped < 0 && errno == EINTR);
    if (reaped != pid) r.exit_status = -1;  // reaped elsewhere: its status is unknown
    else r.exit_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (r.timed_out)
        r.failure = "命令 " + argv[0] + " 超过 " + std::to_string(timeout_s) + " 秒仍未结束，已强制终止";
    return r;
}

}  // namespace vlm::engine::detail
