/*
 * Reads whole files and writes outputs so that a target is replaced in one rename. output_target
 * decides how a path is written: devices and fifos go through write_in_place, other accepted
 * targets through a ReplacingFile, which fills a temporary file and renames it on commit(). When
 * the thread has an OutputBatch, commit() may hand that rename to the batch, which performs or
 * discards it later. The thread-local current_batch links the two classes, so a batch affects only
 * writes made on its own thread.
 */
#include "vlm_app/platform/fileio.hpp"

#include "vlm_app/platform/errors.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

namespace vlm::fileio {

std::string read_file(const std::string& path, std::size_t max_bytes) {
    // Tested before opening, because opening a fifo for reading could block until a writer
    // appears.
    if (!is_regular_file(path)) throw Error("无法读取文件：" + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("无法读取文件：" + path);
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    // tellg gives -1 on failure; cast to an unsigned size first, that would pass for a huge file
    // and give the wrong message.
    if (size < 0) throw Error("无法读取文件：" + path);
    if (static_cast<std::size_t>(size) > max_bytes) throw Error("文件过大：" + path);
    in.seekg(0);
    std::string data(static_cast<std::size_t>(size), '\0');
    in.read(data.data(), size);
    // A file that shrank since it was measured gives a short read, which sets the fail state and
    // is refused here. One that grew is read up to the measured size.
    if (!in) throw Error("无法读取文件：" + path);
    return data;
}

namespace {

// The batch of the run this thread is in, if any; batches nest.
thread_local OutputBatch* current_batch = nullptr;

// The clock file times are stamped with, so that a file made after this is never older than it.
timespec coarse_now() {
    // The coarse clock can lag the precise one by a tick. A precise start time could therefore be
    // later than the stamp of a file made just afterwards, which would then look stale.
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return t;
}

// Taken as the program is loaded: a temporary file older than this is no run's of this process,
// and one a run started meanwhile makes is newer.
const timespec PROCESS_START = coarse_now();

// Strictly earlier, with nanoseconds deciding within the same second; an equal stamp counts as
// belonging to the present.
bool before_start(const timespec& t) {
    return t.tv_sec < PROCESS_START.tv_sec || (t.tv_sec == PROCESS_START.tv_sec && t.tv_nsec < PROCESS_START.tv_nsec);
}

// The names mkstemp gives the temporary files of `base`: ".tmp" and six letters or digits.
bool temporary_name_of(std::string_view name, const std::string& base) {
    // For base "a.txt", ".a.txt.tmpAb12Z9" matches, but ".a.txt.tmp" and ".a.txt.tmpAb12Z" do not,
    // having too few characters after the prefix.
    const std::string prefix = "." + base + ".tmp";
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    for (char c : name.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

// Removes the temporary files a killed run left for `base` in `dir` (ReplacingFile says which).
void remove_stale_temporaries(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    // Clearing up is best effort: a folder that cannot be listed is left alone and the write goes
    // on.
    if (!d) return;
    const int dfd = ::dirfd(d);
    const uid_t me = ::geteuid();
    while (const dirent* e = ::readdir(d)) {
        if (!temporary_name_of(e->d_name, base)) continue;
        struct stat st {};
        // Links are not followed, so a link bearing a matching name fails the regular-file test
        // below and stays. Working relative to dfd keeps both calls in the folder that was opened.
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == me && before_start(st.st_mtim)) ::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(d);
}

// Removes a temporary file; false when it is still there.
bool remove_temporary(const std::string& temp) { return ::unlink(temp.c_str()) == 0 || errno == ENOENT; }

// Gives an ending for an error message, or an empty string for an empty list, so callers can
// append it unconditionally.
std::string temporaries_left(const std::vector<std::string>& temps) {
    std::string list;
    for (const std::string& t : temps) list += (list.empty() ? "" : "、") + t;
    return list.empty() ? list : "；临时文件 " + list + " 未能删除";
}

[[noreturn]] void write_error(const std::string& path, const std::string& why) {
    throw Error("无法写入文件：" + path + "（" + why + "）");
}

// Where and how an output goes.
struct Target {
    bool in_place = false;           // a device or fifo: written into, never replaced
    bool fifo = false;
    std::string path;                // the file renamed over, or the device opened
    std::optional<mode_t> mode;      // mode of the regular file that is replaced
};

// Settles everything about a destination before a byte is written, throwing for what cannot be
// written. Messages use the path as the caller gave it, while t.path may be the resolved one.
Target output_target(const std::string& path) {
    if (path.empty()) write_error(path, "未给出路径");
    Target t;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) write_error(path, system_reason(errno));
        // A link to nothing would have its file made wherever it points, in a folder the user
        // never named.
        struct stat lst {};
        // stat follows links and lstat does not, so ENOENT from the first with success from the
        // second means a dangling link.
        if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) write_error(path, "符号链接指向的文件不存在");
        t.path = path;
    } else if (S_ISDIR(st.st_mode)) {
        write_error(path, "这是一个文件夹");
    } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        t.in_place = true;
        t.fifo = S_ISFIFO(st.st_mode);
        t.path = path;
        // Returns before the folder check, since writing in place creates no temporary file and
        // needs no writable folder.
        return t;
    } else if (!S_ISREG(st.st_mode)) {
        // Block devices and sockets: writing a report into a disk would destroy it.
        write_error(path, "不是普通文件");
    } else {
        // The mode bits decide for root too, who may write any file.
        if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) write_error(path, "文件是只读的");
        // Renaming over a link would replace the link itself; resolving it first makes the rename
        // hit the file it points to and puts the temporary file in that file's folder.
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) write_error(path, system_reason(errno));
        t.path = real;
        std::free(real);
        t.mode = st.st_mode & 0777;
    }
    std::string dir = dirname(t.path);
    if (dir.empty()) dir = ".";
    // The folder matters even when the file exists, because the temporary file is created there
    // and the rename changes the folder's entries.
    if (::access(dir.c_str(), W_OK) != 0) write_error(path, "目标文件夹不存在或不可写");
    return t;
}

void write_in_place(const std::string& shown, const Target& t, const std::string& bytes) {
    // Without O_NONBLOCK, opening a fifo that nobody reads waits for ever; with it, the open fails
    // at once (ENXIO) and a reader that is there is written to as usual once the flag is cleared.
    int fd = ::open(t.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) write_error(shown, errno == ENXIO && t.fifo ? "没有读取方" : system_reason(errno));
    struct stat st {};
    // What was checked may have been swapped for a regular file meanwhile; never truncate one here.
    if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        ::close(fd);
        write_error(shown, "不是普通文件");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking mode is restored before writing; otherwise a slow reader with a full pipe would
    // make write fail with EAGAIN, which write_all reports as an error.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        write_error(shown, system_reason(err));
    }
    bool ok = write_all(fd, bytes);
    // Saved before close, which may overwrite errno. A close error counts only if the writing
    // succeeded, so the first cause is the one reported.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) write_error(shown, system_reason(err));
}

// A new output is an ordinary file for the user, a replaced one keeps its mode.
mode_t mode_for(const Target& t) {
    if (t.mode) return *t.mode;
    // umask can only be read by setting it, so it is zeroed and put back at once. With a mask of
    // 022, a new file gets 0666 & ~022 = 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// If the write fails, fail() removes the temporary file and throws; if anything else throws before
// commit(), the destructor removes it.
void write_replacing(const std::string& shown, const Target& t, const std::string& bytes, bool hold) {
    ReplacingFile f(shown, t.path, mode_for(t), hold);
    if (!write_all(f.fd(), bytes)) f.fail(errno);
    f.commit();
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path) {
    const Target t = output_target(path);
    if (t.in_place) write_error(path, "不是普通文件");
    open(path, t.path, mode_for(t));
    // Only records that a batch exists now; commit() looks again, and renames directly if the
    // batch has gone by then.
    held_ = current_batch != nullptr;
}

ReplacingFile::ReplacingFile(const std::string& shown, const std::string& target, unsigned mode, bool hold) {
    open(shown, target, mode);
    held_ = hold && current_batch != nullptr;
}

void ReplacingFile::open(const std::string& shown, const std::string& target, unsigned mode) {
    shown_ = shown;
    target_ = target;
    mode_ = mode;
    std::string dir = dirname(target);
    if (dir.empty()) dir = ".";
    remove_stale_temporaries(dir, basename(target));
    // The temporary file sits beside the target because rename cannot move a file across file
    // systems. mkstemp rewrites the six X's in the buffer, hence the writable, zero-terminated
    // copy.
    std::string tmpl = dir + "/." + basename(target) + ".tmpXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) write_error(shown, system_reason(errno));
    temp_.assign(name.data());
}

ReplacingFile::~ReplacingFile() { abandon(); }

// Clearing fd_ and temp_ makes a repeated call harmless, so the destructor may run after fail() or
// commit() without closing or unlinking twice.
std::string ReplacingFile::abandon() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (temp_.empty()) return "";
    std::string left = remove_temporary(temp_) ? "" : temporaries_left({temp_});
    temp_.clear();
    return left;
}

void ReplacingFile::fail(int errnum) {
    // Runs first so that the message can say whether a temporary file was left behind.
    const std::string left = abandon();
    throw Error("无法写入文件：" + shown_ + "（" + system_reason(errnum) + "）" + left);
}

void ReplacingFile::commit() {
    // mkstemp creates 0600.
    ::fchmod(fd_, static_cast<mode_t>(mode_));
    const int fd = fd_;
    // Given up before close, so that the fail() below does not close the same number again, which
    // might by then belong to another file.
    fd_ = -1;
    const bool held = held_ && current_batch;
    if (::close(fd) != 0 || (!held && ::rename(temp_.c_str(), target_.c_str()) != 0)) fail(errno);
    // From here the batch owns the temporary file. Clearing temp_ afterwards stops the destructor
    // from deleting a file that is in place or still waiting.
    if (held) current_batch->held_.push_back({shown_, temp_, target_});
    temp_.clear();
}

// Batches form a stack through outer_, so they must be destroyed innermost first and on the thread
// that made them.
OutputBatch::OutputBatch() : outer_(current_batch) { current_batch = this; }

OutputBatch::~OutputBatch() {
    discard();
    current_batch = outer_;
}

std::string OutputBatch::where(const std::string& shown) {
    // Searches the innermost batch first and each batch from its newest entry, so an output
    // written twice is read from its latest temporary file.
    for (const OutputBatch* b = current_batch; b; b = b->outer_)
        for (auto it = b->held_.rbegin(); it != b->held_.rend(); ++it)
            if (it->shown == shown) return it->temp;
    return shown;
}

std::vector<std::string> OutputBatch::held() const {
    std::vector<std::string> out;
    for (const Held& h : held_) out.push_back(h.shown);
    return out;
}

void OutputBatch::commit() {
    // An entry leaves held_ only after its rename succeeded. If the second of three fails, the
    // first is in placed_ and the other two are still held for discard().
    while (!held_.empty()) {
        const Held& h = held_.front();
        if (::rename(h.temp.c_str(), h.target.c_str()) != 0) write_error(h.shown, system_reason(errno));
        placed_.push_back(h.shown);
        held_.erase(held_.begin());
    }
}

void OutputBatch::discard() noexcept {
    for (const Held& h : held_) {
        if (remove_temporary(h.temp)) removed_.push_back(h.shown);
        else temps_left_.push_back(h.temp);
    }
    held_.clear();
}

std::string OutputBatch::undone(const std::vector<std::string>& outputs) {
    // Must come first: the lists read below are complete only once the held files have been dealt
    // with.
    discard();
    if (placed_.empty() && sent_.empty() && removed_.empty() && temps_left_.empty()) return "";
    auto has = [](const std::vector<std::string>& v, const std::string& p) {
        return std::find(v.begin(), v.end(), p) != v.end();
    };
    // Starts with the caller's outputs in their order, then adds those the batch recorded that the
    // caller did not list, each once.
    std::vector<std::string> named = outputs;
    for (const auto* v : {&placed_, &sent_, &removed_})
        for (const std::string& p : *v)
            if (!has(named, p)) named.push_back(p);
    std::string removed, sent, placed, kept;
    auto add = [](std::string& list, const std::string& p) { list += (list.empty() ? "" : "、") + p; };
    for (const std::string& p : named) {
        // A rename not made leaves the target as it was: an old file there is untouched.
        if (has(placed_, p)) add(placed, p);
        else if (has(sent_, p)) add(sent, p);
        else if (is_regular_file(p)) add(kept, p);
        else if (has(removed_, p)) add(removed, p);
    }
    std::string out;
    if (!removed.empty()) out += "；本次已写好的 " + removed + " 已删除";
    if (!sent.empty()) out += "；已送出的 " + sent + " 无法收回";
    if (!placed.empty()) out += "；已写出的 " + placed + " 仍保留";
    if (!kept.empty()) out += "；" + kept + " 保持原样";
    return out + temporaries_left(temps_left_);
}

// A write may take fewer bytes than asked: of 10 bytes, if 4 are accepted, the next call offers
// the remaining 6. On failure errno is left for the caller to report.
bool write_all(int fd, const std::string& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        off += static_cast<std::size_t>(n);
    }
    return true;
}

void check_output(const std::string& path) { output_target(path); }

// Throws for a refused path just as check_output does, so false means a target that can be
// replaced.
bool written_in_place(const std::string& path) { return output_target(path).in_place; }

void replace_file(const std::string& path, const std::string& bytes, unsigned mode) {
    if (path.empty()) write_error(path, "未给出路径");
    // Built by hand instead of through output_target, which would resolve a link at the path.
    // Passing false for hold makes the rename happen at once, even inside a batch.
    Target t;
    t.path = path;
    t.mode = static_cast<mode_t>(mode & 0777);
    write_replacing(path, t, bytes, false);
}

void write_output(const std::string& path, const std::string& bytes) {
    const Target t = output_target(path);
    if (!t.in_place) return write_replacing(path, t, bytes, true);
    write_in_place(path, t, bytes);
    // Recorded only after the write has returned without throwing, so undone() lists it as sent.
    if (current_batch) current_batch->sent_.push_back(path);
}

void make_parent_folder(const std::string& path) {
    std::error_code ec;
    // Made absolute first so that a bare "out.txt" also has a parent, the current folder, which
    // already exists and is no error for create_directories.
    std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) throw Error("无法写入文件：" + path + "（" + system_reason(ec.value()) + "）");
    std::filesystem::path dir = abs.parent_path();
    if (dir.empty()) return;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw Error("无法创建文件夹：" + dir.string() + "（" + system_reason(ec.value()) + "）");
}

std::string system_reason(int errnum) {
    switch (errnum) {
        case ENOENT: return "文件或文件夹不存在";
        case EACCES: return "没有访问权限";
        case EPERM: return "不允许这样操作";
        case EROFS: return "文件系统是只读的";
        case ENOSPC: return "磁盘空间不足";
        case EDQUOT: return "超出磁盘配额";
        case EISDIR: return "这是一个文件夹";
        case ENOTDIR: return "路径中有一段不是文件夹";
        case ELOOP: return "符号链接层数过多";
        case ENAMETOOLONG: return "路径过长";
        case EEXIST: return "文件已存在";
        case EFBIG: return "文件过大";
        case EIO: return "读写出错";
        case ENXIO:
        case ENODEV: return "设备不存在";
        case EBUSY:
        case ETXTBSY: return "文件正被占用";
        case EMFILE:
        case ENFILE: return "打开的文件过多";
        case ENOMEM: return "内存不足";
        case EPIPE: return "读取方已关闭";
        case EXDEV: return "不能跨文件系统移动";
        case EINVAL: return "参数无效";
        // Other codes keep their number so that the message can still be traced to a cause.
        default: return "系统错误 " + std::to_string(errnum);
    }
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
std::string resolved(const std::string& p) {
    std::error_code ec;
    // The weak form accepts a path whose last parts do not exist yet, as with an output still to
    // be written; on an error the text is compared as given.
    auto abs = std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
    if (ec) return p;
    return abs.string();
}
}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    if (resolved(a) == resolved(b)) return true;
    // Hard links have different resolved paths but share device and inode. If either path cannot
    // be examined, they count as different files.
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void refuse_overwrite(const std::string& output, const std::vector<std::string>& inputs) {
    for (const auto& in : inputs) {
        // Empty entries are skipped, so an optional input that was not given can be passed as it
        // is.
        if (!in.empty() && same_file(output, in))
            throw Error("输出文件不能与输入文件相同：" + output);
    }
}

// A path ending in a slash gives an empty name: "a/b/" yields "".
std::string basename(const std::string& path) {
    auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// "a/b.txt" gives "a", "/x" gives "/", and "x" gives "", which the writers here turn into ".".
std::string dirname(const std::string& path) {
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return "";
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

std::string stem(const std::string& path) {
    std::string b = basename(path);
    auto dot = b.find_last_of('.');
    // A leading dot is part of the name: ".profile" stays whole, while "a.tar.gz" becomes "a.tar".
    if (dot == std::string::npos || dot == 0) return b;
    return b.substr(0, dot);
}

}  // namespace vlm::fileio
