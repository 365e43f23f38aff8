#include "vlm_app/platform/fileio.hpp"

#include "vlm_app/platform/errors.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace vlm::fileio {

std::string read_file(const std::string& path, std::size_t max_bytes) {
    if (!is_regular_file(path)) throw Error("无法读取文件：" + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("无法读取文件：" + path);
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    if (size < 0) throw Error("无法读取文件：" + path);
    if (static_cast<std::size_t>(size) > max_bytes) throw Error("文件过大：" + path);
    in.seekg(0);
    std::string data(static_cast<std::size_t>(size), '\0');
    in.read(data.data(), size);
    if (!in) throw Error("无法读取文件：" + path);
    return data;
}

namespace {

// The batch of the run this thread is in, if any; batches nest.
thread_local OutputBatch* current_batch = nullptr;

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

constexpr int MAX_LINK_HOPS = 40;

// The path a chain of links ends at when its last target does not exist: the file to create.
std::string end_of_dangling_link(const std::string& path) {
    std::string p = path;
    for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::vector<char> buf(PATH_MAX + 1);
        ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size() - 1);
        if (n <= 0) write_error(path, system_reason(errno));
        std::string to(buf.data(), static_cast<std::size_t>(n));
        const std::string dir = dirname(p);
        if (to[0] != '/' && !dir.empty()) to = (dir == "/" ? dir : dir + "/") + to;
        p = to;
    }
    write_error(path, system_reason(ELOOP));
}

Target output_target(const std::string& path) {
    if (path.empty()) write_error(path, "未给出路径");
    Target t;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) write_error(path, system_reason(errno));
        t.path = end_of_dangling_link(path);
    } else if (S_ISDIR(st.st_mode)) {
        write_error(path, "这是一个文件夹");
    } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        t.in_place = true;
        t.fifo = S_ISFIFO(st.st_mode);
        t.path = path;
        return t;
    } else if (!S_ISREG(st.st_mode)) {
        // Block devices and sockets: writing a report into a disk would destroy it.
        write_error(path, "不是普通文件");
    } else {
        // The mode bits decide for root too, who may write any file.
        if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) write_error(path, "文件是只读的");
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) write_error(path, system_reason(errno));
        t.path = real;
        std::free(real);
        t.mode = st.st_mode & 0777;
    }
    std::string dir = dirname(t.path);
    if (dir.empty()) dir = ".";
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
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        write_error(shown, system_reason(err));
    }
    bool ok = write_all(fd, bytes);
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
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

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
    std::string tmpl = (dir.empty() ? std::string(".") : dir) + "/." + basename(target) + ".tmpXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) write_error(shown, system_reason(errno));
    temp_.assign(name.data());
}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void ReplacingFile::fail(int errnum) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    temp_.clear();
    write_error(shown_, system_reason(errnum));
}

void ReplacingFile::commit() {
    // mkstemp creates 0600.
    ::fchmod(fd_, static_cast<mode_t>(mode_));
    const int fd = fd_;
    fd_ = -1;
    if (held_ && current_batch) {
        if (::close(fd) != 0) {
            const int err = errno;
            ::unlink(temp_.c_str());
            temp_.clear();
            write_error(shown_, system_reason(err));
        }
        current_batch->held_.push_back({shown_, temp_, target_});
        temp_.clear();
        return;
    }
    if (::close(fd) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        write_error(shown_, system_reason(err));
    }
    temp_.clear();
}

OutputBatch::OutputBatch() : outer_(current_batch) { current_batch = this; }

OutputBatch::~OutputBatch() {
    discard();
    current_batch = outer_;
}

std::string OutputBatch::where(const std::string& shown) {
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
    std::vector<std::string> placed;
    for (std::size_t i = 0; i < held_.size(); ++i) {
        if (::rename(held_[i].temp.c_str(), held_[i].target.c_str()) == 0) {
            placed.push_back(held_[i].shown);
            continue;
        }
        const int err = errno;
        const std::string shown = held_[i].shown;
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(i));
        discard();
        std::string left;
        for (const std::string& p : placed) left += (left.empty() ? "" : "、") + p;
        throw Error("无法写入文件：" + shown + "（" + system_reason(err) + "）" +
                    (left.empty() ? std::string() : "；已写出的 " + left + " 仍保留"));
    }
    held_.clear();
}

void OutputBatch::discard() noexcept {
    for (const Held& h : held_) ::unlink(h.temp.c_str());
    held_.clear();
}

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

bool written_in_place(const std::string& path) { return output_target(path).in_place; }

void replace_file(const std::string& path, const std::string& bytes, unsigned mode) {
    if (path.empty()) write_error(path, "未给出路径");
    Target t;
    t.path = path;
    t.mode = static_cast<mode_t>(mode & 0777);
    write_replacing(path, t, bytes, false);
}

void write_output(const std::string& path, const std::string& bytes) {
    const Target t = output_target(path);
    if (t.in_place) write_in_place(path, t, bytes);
    else write_replacing(path, t, bytes, true);
}

void make_parent_folder(const std::string& path) {
    std::error_code ec;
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
    auto abs = std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
    if (ec) return p;
    return abs.string();
}
}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    if (resolved(a) == resolved(b)) return true;
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void refuse_overwrite(const std::string& output, const std::vector<std::string>& inputs) {
    for (const auto& in : inputs) {
        if (!in.empty() && same_file(output, in))
            throw Error("输出文件不能与输入文件相同：" + output);
    }
}

std::string basename(const std::string& path) {
    auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string dirname(const std::string& path) {
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return "";
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

std::string stem(const std::string& path) {
    std::string b = basename(path);
    auto dot = b.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return b;
    return b.substr(0, dot);
}

}  // namespace vlm::fileio
