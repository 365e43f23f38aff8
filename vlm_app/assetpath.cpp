/*
 * Turns what the process knows about itself into an ordered list of absolute paths and answers the
 * first one that is a regular file. `current_process` gathers the facts; `package_dir` and
 * `_runtime_bases` derive folders from them, `candidates` joins these with the name, and
 * `find_asset` tests the results on disk. The path building works on the facts alone, so the
 * overloads taking `ProcessFacts` give the same answer for the same input.
 */
#include "vlm_app/assetpath.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vlm::assetpath {

namespace fs = std::filesystem;

namespace {

// Absolute (against the working directory) and lexically normal; none when a relative path has
// no working directory to rest on. Links are not resolved and nothing is looked up on disk.
std::optional<std::string> absolute_normal(const std::string& path, const std::optional<std::string>& cwd) {
    fs::path p(path);
    if (p.is_relative()) {
        if (!cwd || cwd->empty()) return std::nullopt;
        p = fs::path(*cwd) / p;
    }
    // A trailing slash survives normalisation, so it is cut here, or "/a/" and "/a" would count as
    // two entries; the root "/" stays as it is.
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string folder_of(const std::string& abs_path) {
    std::string d = fs::path(abs_path).parent_path().string();
    return d.empty() ? std::string("/") : d;
}

// Keeps the first occurrence, so an entry's rank is that of its best source.
void append_unique(std::vector<std::string>& list, const std::string& item) {
    if (item.empty()) return;
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

std::string package_dir(const ProcessFacts& facts) {
    if (!facts.program_file.empty()) {
        if (auto abs = absolute_normal(facts.program_file, facts.cwd)) return folder_of(*abs) + "/vlm_app";
    }
    // With neither a usable program file nor a working directory the relative name is returned;
    // `candidates` then drops the paths built on it, as they cannot be made absolute.
    return absolute_normal("vlm_app", facts.cwd).value_or("vlm_app");
}

}  // namespace

std::optional<std::string> process_argv0() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in) return std::nullopt;
    std::string first;
    // The kernel separates arguments with NUL bytes. An empty record makes the read fail and gives
    // none, while an empty first argument gives "", which `_runtime_bases` skips.
    if (!std::getline(in, first, '\0')) return std::nullopt;
    return first;
}

ProcessFacts current_process() {
    ProcessFacts f;
    f.argv0 = process_argv0();
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) f.program_file = exe.string();
    char buf[PATH_MAX];
    // `getcwd` fails when the working directory has been removed; `cwd` then stays none.
    if (::getcwd(buf, sizeof buf)) f.cwd = std::string(buf);
    return f;
}

std::string _asset_dir(const ProcessFacts& facts) { return package_dir(facts) + "/assets"; }
std::string _asset_dir() { return _asset_dir(current_process()); }

std::vector<std::string> _runtime_bases(const ProcessFacts& facts) {
    std::vector<std::string> bases;
    std::vector<std::string> raw;
    if (facts.argv0) raw.push_back(*facts.argv0);
    raw.push_back(facts.program_file);
    for (const auto& r : raw) {
        if (r.empty()) continue;
        if (auto abs = absolute_normal(r, facts.cwd)) append_unique(bases, folder_of(*abs));
    }
    if (facts.cwd) append_unique(bases, *facts.cwd);
    return bases;
}
std::vector<std::string> _runtime_bases() { return _runtime_bases(current_process()); }

std::vector<std::string> candidates(const std::string& name, const ProcessFacts& facts) {
    // Two package paths plus three for each of up to three bases make the limit of eleven. With
    // the program and first argument /opt/app/tool and the working directory /w, the paths under
    // /opt/app/assets and /opt/app/vlm_app/assets come up twice, so six remain.
    std::vector<std::string> raw = {_asset_dir(facts) + "/" + name, package_dir(facts) + "/../assets/" + name};
    for (const auto& base : _runtime_bases(facts)) {
        raw.push_back(base + "/assets/" + name);
        raw.push_back(base + "/vlm_app/assets/" + name);
        raw.push_back(base + "/" + name);
    }
    std::vector<std::string> out;
    for (const auto& r : raw)
        if (auto p = absolute_normal(r, facts.cwd)) append_unique(out, *p);
    return out;
}
std::vector<std::string> candidates(const std::string& name) { return candidates(name, current_process()); }

std::optional<std::string> find_asset(const std::string& name) {
    for (const auto& c : candidates(name)) {
        struct stat st {};
        // `stat` follows links, and a folder that happens to bear the name is passed over.
        if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return c;
    }
    return std::nullopt;
}

std::vector<std::string> missing_assets() {
    std::vector<std::string> missing;
    for (const auto& name : REQUIRED_ASSETS)
        if (!find_asset(name)) missing.push_back(name);
    return missing;
}

}  // namespace vlm::assetpath
