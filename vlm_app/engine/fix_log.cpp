// The fix error log: one record per failed fix attempt, appended to a file with a fixed name in
// the shared temporary folder, and a notice on standard error.
#include "vlm_app/engine/engine.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <typeinfo>

namespace vlm::engine {

namespace {

std::string demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

struct Described {
    std::string type;
    std::string message;
};

Described describe(const std::exception_ptr& exc) {
    try {
        if (exc) std::rethrow_exception(exc);
    } catch (const std::exception& e) {
        return {demangle(typeid(e).name()), e.what()};
    } catch (...) {
        const std::type_info* t = abi::__cxa_current_exception_type();
        return {t ? demangle(t->name()) : std::string("unknown"), ""};
    }
    return {"unknown", ""};
}

// A text as a double-quoted literal, so a message or path with line breaks stays on one line.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// C++ keeps no call chain in an exception; the facade names the engine call it made.
std::string trace(const Described& d, const std::vector<std::string>& argv) {
    std::string args;
    for (const auto& a : argv) args += (args.empty() ? "" : ", ") + quoted(a);
    return "调用链（最近的调用在最后）：\n"
           "  run_fix_headings\n"
           "  headings_fix::main([" + args + "])\n" +
           d.type + ": " + d.message + "\n";
}

std::string local_time() {
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The name is fixed and the folder shared, so another user may have put a link, a pipe or a
// file of theirs there first: only a regular file of our own, reached without a link, is used.
int open_log(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string fix_error_log_path() {
    return (std::filesystem::temp_directory_path() / FIX_ERROR_LOG_NAME).string();
}

void _log_fix_error(const std::string& src, const std::string& label, const std::exception_ptr& exc,
                    const std::vector<std::string>& argv) {
    try {
        const std::string path = fix_error_log_path();
        const Described d = describe(exc);
        const std::string tb = trace(d, argv);
        // Appended in place: GCC 12 takes a chain of + on temporaries for an overflow.
        std::string record(60, '=');
        record.append("\n时间: ").append(local_time()).append("\n输入: ").append(src);
        record.append("\n尝试模式: ").append(label).append("\n异常: ").append(d.type);
        record.append("(").append(quoted(d.message)).append(")\n").append(tb).append("\n");
        int fd = open_log(path);
        if (fd < 0) return;
        // One write, so records of two runs never interleave.
        bool ok = fileio::write_all(fd, record);
        ::close(fd);
        if (!ok) return;
        std::cerr << "[一键修正异常·已记录到 " << path << "]\n" << tb << "\n";
        std::cerr.flush();
    } catch (...) {
        // The log is a help for support; it must never change what the fix reports.
    }
}

}  // namespace vlm::engine
