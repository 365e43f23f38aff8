#include "tests/support/office.hpp"

#include "tests/support/fixture.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace vlm::test {

namespace fs = std::filesystem;

bool have_office() { return have_program("soffice"); }

bool have_office_calc() {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    const std::string dirs = path;
    std::size_t pos = 0;
    while (pos <= dirs.size()) {
        std::size_t end = dirs.find(':', pos);
        if (end == std::string::npos) end = dirs.size();
        const fs::path exe = fs::path(dirs.substr(pos, end - pos)) / "soffice";
        std::error_code ec;
        if (!exe.parent_path().empty() && fs::exists(exe, ec)) {
            const fs::path real = fs::canonical(exe, ec);
            if (!ec) return fs::exists(real.parent_path() / "libsclo.so", ec);
        }
        pos = end + 1;
    }
    return false;
}

std::optional<std::string> convert_with_office(const std::string& in, const std::string& fmt,
                                               const std::string& outdir, int timeout_s) {
    if (!have_office()) return std::nullopt;
    TempDir profile;
    std::vector<std::string> args{"soffice",
                                  "-env:UserInstallation=file://" + profile.path(),
                                  "--headless",
                                  "--norestore",
                                  "--nologo",
                                  "--convert-to",
                                  fmt,
                                  "--outdir",
                                  outdir,
                                  in};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // Own process group, so a hung converter is stopped together with the helpers it started.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "soffice", &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::nullopt;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int status = 0;
    bool done = false;
    while (!done) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            done = true;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::string ext = fmt.substr(0, fmt.find(':'));
    fs::path out = fs::path(outdir) / (fs::path(in).stem().string() + "." + ext);
    std::error_code ec;
    if (!fs::exists(out, ec)) return std::nullopt;
    return out.string();
}

}  // namespace vlm::test
