/*
 * Gives batch results distinct names, supplies a private folder for them to wait in, and moves
 * finished files to their destination. Names are settled for the whole batch at once, since each
 * choice depends on all the stems and on those already given. A move tries a plain rename first
 * and copies only across file systems; failed moves throw Error with both paths and the system's
 * reason.
 */
#include "vlm_app/gui/results.hpp"

#include "vlm_app/gui/paths.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace vlm::gui {

namespace fs = std::filesystem;

// `e` must hold an exception, since rethrowing a null pointer is undefined; anything not derived
// from std::exception gets the fixed text.
std::string error_text(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "未知错误";
    }
}

std::string result_suffix(const std::string& mode) { return mode == "annotate" ? "_批注副本" : "_已修正"; }

// make_run_folder records the folder for removal when the window closes, so results to be kept
// must be moved out before then.
std::string private_folder(const std::string& prefix) {
    return make_run_folder(temp_folder(), prefix);
}

// Compares whole path elements, so "/a/bc" is not inside "/a/b"; a path that cannot be resolved
// counts as outside.
bool path_inside(const std::string& path, const std::string& folder) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    if (ec) return false;
    fs::path f = fs::weakly_canonical(fs::path(folder), ec);
    if (ec) return false;
    auto fi = f.begin(), pi = p.begin();
    for (; fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // the empty last element of a folder given with a final "/"
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

std::vector<BatchName> batch_names(const std::vector<std::string>& paths) {
    std::set<std::string> own, given, labels;
    for (const auto& p : paths) own.insert(text::lower(fileio::stem(p)));
    std::vector<BatchName> out;
    for (const auto& p : paths) {
        const std::string stem = fileio::stem(p), file = fileio::basename(p);
        std::string name = stem;
        // For x.docx, another x.docx and x（2）.docx, the second skips "x（2）", which the third owns,
        // and becomes "x（3）"; the third keeps its stem.
        for (long long k = 2; given.count(text::lower(name)); ++k) {
            name = stem + "（" + std::to_string(k) + "）";
            if (own.count(text::lower(name))) name = stem;  // taken by a thesis of its own: go on
        }
        given.insert(text::lower(name));
        // The summary tells theses apart by label; a repeated file name takes the new stem.
        std::string label = labels.count(file) ? name + file.substr(stem.size()) : file;
        labels.insert(label);
        out.push_back({name, label});
    }
    return out;
}

namespace {

std::string sys_error(const std::string& what, const std::string& from, const std::string& to, int err) {
    return what + from + " → " + to + "（" + std::strerror(err) + "）";
}

// Copies `from` beside `to` and renames the copy over it; errno-style failure text on error.
void copy_into_place(const std::string& from, const std::string& to) {
    // O_NOFOLLOW makes a symbolic link at `from` fail here instead of having its target copied.
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) throw Error(sys_error("无法移动文件：", from, to, errno));
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno ? errno : EINVAL;
        ::close(in);
        throw Error(sys_error("无法移动文件：", from, to, e));
    }
    // The temporary file shares the destination's folder so that the final rename stays within one
    // file system.
    std::string tmp = fileio::dirname(to);
    tmp = (tmp.empty() ? std::string(".") : tmp) + "/.vlm_move_XXXXXX";
    const int out = ::mkstemp(tmp.data());
    if (out < 0) {
        const int e = errno;
        ::close(in);
        throw Error(sys_error("无法移动文件：", from, to, e));
    }
    int err = 0;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0) break;
        if (!fileio::write_all(out, std::string(buf, static_cast<std::size_t>(n)))) {
            err = errno ? errno : EIO;
            break;
        }
    }
    // Set after the last write, which would otherwise change the modification time; mkstemp's
    // owner-only mode is replaced too.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!err && (::fchmod(out, st.st_mode & 07777) != 0 || ::futimens(out, times) != 0)) err = errno;
    // Closing can report a delayed write error, so it is checked before the rename lets the copy
    // replace anything.
    if (::close(out) != 0 && !err) err = errno;
    ::close(in);
    if (!err && std::rename(tmp.c_str(), to.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmp.c_str());
        throw Error(sys_error("无法移动文件：", from, to, err));
    }
}

}  // namespace

void move_file(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return;
    if (errno != EXDEV) throw Error(sys_error("无法移动文件：", from, to, errno));
    copy_into_place(from, to);
    // A failure here leaves the file at both paths, with the copy already complete.
    if (::unlink(from.c_str()) != 0) throw Error(sys_error("无法移动文件：", from, to, errno));
}

}  // namespace vlm::gui
