/*
 * Converts documents by running soffice as a child process and then looking for the files it
 * should have written. A call links its inputs into a temporary folder under numbered names, locks
 * one of a few shared profile folders, starts a single converter for the whole batch and polls it
 * until it exits or its time runs out. Success is judged only by the result files: the converter's
 * exit status and output are not read. The lock files make calls from parallel test processes
 * share the profiles without colliding.
 */
#include "tests/support/office.hpp"

#include "tests/support/fixture.hpp"

#include <fcntl.h>
#include <sys/file.h>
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

// Only the presence of the variable counts, so VLM_SKIP_OFFICE=0 skips these tests too.
bool office_skipped() { return std::getenv("VLM_SKIP_OFFICE") != nullptr || !have_office(); }

// Walks PATH by hand because the folder matters, not just the presence of the program: the first
// soffice found decides the answer, even when a later entry has the library.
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
        // An empty PATH entry gives the bare name "soffice" with no parent folder and is passed
        // over, so the current folder is not searched.
        if (!exe.parent_path().empty() && fs::exists(exe, ec)) {
            // The entry on PATH is often a link, and the library lies beside the real program, so
            // links are resolved first. If that fails, the search goes on with the next entry.
            const fs::path real = fs::canonical(exe, ec);
            if (!ec) return fs::exists(real.parent_path() / "libsclo.so", ec);
        }
        pos = end + 1;
    }
    return false;
}

namespace {

// The converter's user profiles of this test run: creating one is a good part of a start, so each
// is kept for the next call; two converters on one profile hand their work to each other and lose it,
// so a call holds its profile's lock for as long as it runs.
constexpr int PROFILE_SLOTS = 4;

std::string profiles_folder() { return std::string(VLM_BIN_DIR) + "/../office-profiles"; }

class ProfileSlot {
public:
    // Tries each slot without waiting, and only when none could be taken queues for one picked by
    // process id: pid 4242 waits for slot 2. If that fails as well, path() stays empty, which the
    // caller has to check.
    ProfileSlot() {
        std::error_code ec;
        fs::create_directories(profiles_folder(), ec);
        for (int k = 0; k < PROFILE_SLOTS && fd_ < 0; ++k) take(k, LOCK_EX | LOCK_NB);
        if (fd_ < 0) take(static_cast<int>(::getpid() % PROFILE_SLOTS), LOCK_EX);
    }
    ~ProfileSlot() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    ProfileSlot(const ProfileSlot&) = delete;
    ProfileSlot& operator=(const ProfileSlot&) = delete;
    const std::string& path() const { return path_; }
    // A converter stopped by force may leave its profile half written.
    void discard() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }

private:
    // Sets fd_ and path_ together, and only once the lock is held, so a non-empty path means that
    // this object owns the profile.
    void take(int k, int how) {
        const std::string base = profiles_folder() + "/slot" + std::to_string(k);
        // The lock file sits beside the profile folder, so discard() leaves it in place. O_CLOEXEC
        // matters because an flock lasts while any copy of its descriptor is open: a converter
        // that inherited one could hold the slot after the destructor has closed ours.
        int fd = ::open((base + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) return;
        int rc;
        do rc = ::flock(fd, how);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(fd);
            return;
        }
        fd_ = fd;
        path_ = fs::absolute(base).lexically_normal().string();
    }
    int fd_ = -1;
    std::string path_;
};

// Runs the converter on `files`; false when it had to be stopped.
bool run_converter(const std::vector<std::string>& files, const std::string& fmt, const std::string& outdir,
                   const std::string& profile, int timeout_s) {
    std::vector<std::string> args{"soffice",      "-env:UserInstallation=file://" + profile,
                                  "--headless",   "--norestore",
                                  "--nologo",     "--convert-to",
                                  fmt,            "--outdir",
                                  outdir};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not change or go away before the
    // spawn.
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
    // A converter that never started counts as not stopped, so the profile is kept; the caller
    // then looks for the results itself.
    if (rc != 0) return true;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // Zero means still running. An error other than an interruption means there is no child
        // left to wait for, so the loop ends instead of running to the deadline.
        if (r == pid || (r < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

std::vector<std::optional<std::string>> convert_all_with_office(const std::vector<std::string>& inputs,
                                                                const std::string& fmt, const std::string& outdir,
                                                                int timeout_s) {
    std::vector<std::optional<std::string>> converted(inputs.size());
    if (inputs.empty() || !have_office()) return converted;
    // Each input is linked under a name of its own, so that inputs of one name do not overwrite
    // each other's result.
    TempDir stage;
    std::vector<std::string> links;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const fs::path in = fs::absolute(inputs[i]);
        // Two inputs named a.docx become 0-a.docx and 1-a.docx.
        const fs::path link = fs::path(stage.path()) / (std::to_string(i) + "-" + in.filename().string());
        std::error_code ec;
        fs::create_symlink(in, link, ec);
        if (ec) return converted;
        links.push_back(link.string());
    }
    // Three files get 120 + 30 * 3 = 210 seconds.
    if (timeout_s <= 0) timeout_s = 120 + 30 * static_cast<int>(inputs.size());
    {
        // The inner block frees the slot as soon as the converter is done, before the results are
        // looked up.
        ProfileSlot slot;
        if (slot.path().empty()) return converted;
        // After a forced stop no result is reported, not even for files converted before the
        // deadline, as the last one may be incomplete.
        if (!run_converter(links, fmt, fs::absolute(outdir).string(), slot.path(), timeout_s)) {
            slot.discard();
            return converted;
        }
    }
    // "txt:Text" gives the extension "txt"; without a colon, as in "odt", the whole value is used.
    const std::string ext = fmt.substr(0, fmt.find(':'));
    for (std::size_t i = 0; i < links.size(); ++i) {
        const fs::path out = fs::path(outdir) / (fs::path(links[i]).stem().string() + "." + ext);
        std::error_code ec;
        if (fs::exists(out, ec)) converted[i] = out.string();
    }
    return converted;
}

std::optional<std::string> convert_with_office(const std::string& in, const std::string& fmt,
                                               const std::string& outdir, int timeout_s) {
    return convert_all_with_office({in}, fmt, outdir, timeout_s)[0];
}

}  // namespace vlm::test
