#include "vlm_app/platform/fileio.hpp"

#include "vlm_app/platform/errors.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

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

void write_file_atomic(const std::string& path, const std::string& bytes) {
    std::string dir = dirname(path);
    std::string tmpl = (dir.empty() ? std::string(".") : dir) + "/." + basename(path) + ".tmpXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw Error("无法写入文件：" + path + "（" + std::strerror(errno) + "）");
    std::size_t off = 0;
    bool ok = true;
    while (off < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        off += static_cast<std::size_t>(n);
    }
    // mkstemp creates 0600; outputs are ordinary files for the user.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(name.data(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(name.data());
        throw Error("无法写入文件：" + path + "（" + std::strerror(err) + "）");
    }
}

void make_parent_folder(const std::string& path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) throw Error("无法写入文件：" + path + "（" + ec.message() + "）");
    std::filesystem::path dir = abs.parent_path();
    if (dir.empty()) return;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw Error("无法创建文件夹：" + dir.string() + "（" + ec.message() + "）");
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
