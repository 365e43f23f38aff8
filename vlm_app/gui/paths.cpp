#include "vlm_app/gui/paths.hpp"

#include "vlm_app/engine/normalize.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace vlm::gui {

std::string user_folder() {
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "";
    if (h.empty())
        if (const passwd* pw = ::getpwuid(::getuid())) h = pw->pw_dir ? pw->pw_dir : "";
    return h + "/.vlm_corvin";
}

std::string system_temp_folder() {
    std::error_code ec;
    auto p = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : p.string();
}

namespace {

// True when `dir` is a real folder (no link) that this user owns and nobody else may enter.
bool private_folder(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

std::string make_temp_folder() {
    const std::string base = system_temp_folder();
    const std::string own = base + "/vlm-" + std::to_string(::geteuid());
    if (::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST)
        if (private_folder(own)) return own;
    // The name is held (by another user, or as a file or link): one nobody can guess, for this run.
    std::string tmpl = own + "-XXXXXX";
    if (::mkdtemp(tmpl.data())) return tmpl;
    return base;
}

}  // namespace

std::string temp_folder() {
    static std::mutex m;
    static std::string made, made_in;
    std::lock_guard lock(m);
    // Checked again at each use: a folder removed meanwhile (a cleaner of the temporary folder)
    // is made again rather than left for someone else to take.
    const std::string base = system_temp_folder();
    if (made.empty() || made_in != base || !private_folder(made)) {
        made = make_temp_folder();
        made_in = base;
    }
    return made;
}

void write_private_file(const std::string& path, const std::string& bytes) { fileio::replace_file(path, bytes); }

void set_aside(const std::string& path) {
    std::error_code ec;
    std::filesystem::rename(path, path + ".bad", ec);
    if (ec) std::filesystem::remove(path, ec);
}

std::optional<Json> read_remembered(const std::string& path, bool& unreadable) {
    unreadable = false;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return std::nullopt;
    try {
        // The window writes a few hundred bytes; anything near the bound is no file of its own.
        Json doc = json::parse(fileio::read_file(path, std::size_t(1) << 20));
        if (doc.is_object()) return doc;
    } catch (const std::exception&) {
    }
    unreadable = true;
    set_aside(path);
    return std::nullopt;
}

namespace {

std::mutex g_run_m;
std::vector<std::string> g_run_folders;

// The id of the process that made a run folder named `name` with `prefix`; none for a name of
// another shape.
std::optional<pid_t> maker_of(const std::string& name, const std::string& prefix) {
    if (name.rfind(prefix, 0) != 0) return std::nullopt;
    const std::size_t end = name.find('_', prefix.size());
    if (end == std::string::npos || end == prefix.size()) return std::nullopt;
    const std::string digits = name.substr(prefix.size(), end - prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return std::nullopt;
    return static_cast<pid_t>(std::stol(digits));
}

void sweep(const std::string& parent, const std::string& prefix) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(parent, ec)) {
        const std::string path = e.path().string();
        const std::optional<pid_t> pid = maker_of(e.path().filename().string(), prefix);
        if (!pid || *pid == ::getpid()) continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // Still running (or not ours to ask): its folder is in use.
        if (*pid > 0 && (::kill(*pid, 0) == 0 || errno != ESRCH)) continue;
        std::error_code rm;
        std::filesystem::remove_all(path, rm);
    }
}

}  // namespace

std::string run_folder_prefix(const std::string& prefix) { return prefix + std::to_string(::getpid()) + "_"; }

std::string make_run_folder(const std::string& parent, const std::string& prefix) {
    std::string tmpl = parent + "/" + run_folder_prefix(prefix) + "XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw Error("无法创建临时文件夹：" + tmpl);
    std::lock_guard lock(g_run_m);
    g_run_folders.push_back(tmpl);
    return tmpl;
}

void remove_run_folders() {
    std::vector<std::string> doomed;
    {
        std::lock_guard lock(g_run_m);
        doomed.swap(g_run_folders);
    }
    for (const auto& dir : doomed) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}

void remove_stale_run_folders() {
    try {
        for (const char* prefix : RUN_FOLDER_PREFIXES) sweep(temp_folder(), prefix);
        sweep(system_temp_folder(), engine::CONV_DIR_PREFIX);
    } catch (...) {
    }
}

}  // namespace vlm::gui
