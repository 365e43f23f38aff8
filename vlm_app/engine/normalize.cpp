// Input normalisation and the legacy-format conversion through LibreOffice.
#include "vlm_app/engine/normalize.hpp"

#include "vlm_app/engine/child_process.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace vlm::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::array<unsigned char, 8> OLE2_MAGIC = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

const std::string GUIDANCE =
    "检测到旧格式文件（.doc / .wps），自动转换未成功。\n"
    "已尝试：LibreOffice（未安装）、本机 Word/WPS（转换结果异常，产物不是合法 .docx）。\n"
    "解决办法（任选其一）：\n"
    "① 安装免费的 LibreOffice（推荐，装好后本软件会自动转换）；\n"
    "② 用 Word 或 WPS 打开该文件，手动执行「另存为 → Word 文档(.docx)」后再用本软件处理。";

// --- the record of conversion folders ---

// A conversion folder belongs to the run of the thread that made it. The token lives as long as
// its thread, so a folder whose token has expired belongs to a run that is over.
using Token = std::shared_ptr<const int>;
Token thread_token() {
    thread_local const Token token = std::make_shared<const int>(0);
    return token;
}

struct ConvDir {
    std::string path;
    std::weak_ptr<const int> owner;
};

std::mutex g_conv_mutex;
std::vector<ConvDir> g_conv_dirs;

// The owner of the folders a KeptConversions holds: no run's, and never expired.
const Token& kept_token() {
    static const Token token = std::make_shared<const int>(0);
    return token;
}

// Gives a recorded conversion folder to the kept copies; false when `dir` is none.
bool keep_conv_dir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_conv_mutex);
    for (ConvDir& d : g_conv_dirs)
        if (d.path == dir) {
            d.owner = kept_token();
            return true;
        }
    return false;
}

// Removes a recorded conversion folder now; a folder that is not recorded (removed at the
// program's end already, or never one) stays as it is.
void drop_conv_dir(const std::string& dir) {
    {
        std::lock_guard<std::mutex> lock(g_conv_mutex);
        const auto it = std::find_if(g_conv_dirs.begin(), g_conv_dirs.end(), [&](const ConvDir& d) { return d.path == dir; });
        if (it == g_conv_dirs.end()) return;
        g_conv_dirs.erase(it);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// --- small helpers ---

bool is_regular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The extension of the last path component, lower-cased: from its last dot on, where dots at
// the start of the name do not count ("/x/.docx" and "README" have none).
std::string extension(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    std::size_t first = name.find_first_not_of('.');
    std::size_t dot = name.find_last_of('.');
    if (first == std::string::npos || dot == std::string::npos || dot < first) return "";
    return text::lower(name.substr(dot));
}

// A file URL for LibreOffice's profile option: every byte outside the unreserved set escaped.
std::string file_url(const std::string& abs_path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : abs_path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::string make_conv_dir() {
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (ec) throw Error("无法创建转换文件夹：" + ec.message());
    // The process id in the name lets a later start tell a folder its maker left behind.
    std::string tmpl = (tmp / (CONV_DIR_PREFIX + std::to_string(::getpid()) + "_XXXXXX")).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp makes the folder 0700: only the current user can use it.
    if (!::mkdtemp(buf.data())) throw Error("无法创建转换文件夹：" + tmpl + "（" + std::strerror(errno) + "）");
    return buf.data();
}

}  // namespace

bool _looks_like_ole2(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::array<char, 8> head {};
    in.read(head.data(), head.size());
    if (in.gcount() != static_cast<std::streamsize>(head.size())) return false;
    return std::memcmp(head.data(), OLE2_MAGIC.data(), head.size()) == 0;
}

void _track_conv_dir(const std::string& out_dir) {
    Token owner = thread_token();
    std::lock_guard<std::mutex> lock(g_conv_mutex);
    g_conv_dirs.push_back({out_dir, owner});
}

void cleanup_all_conv_dirs() {
    std::vector<std::string> doomed;
    try {
        std::lock_guard<std::mutex> lock(g_conv_mutex);
        for (const auto& d : g_conv_dirs) doomed.push_back(d.path);
        g_conv_dirs.clear();
    } catch (...) {
        return;
    }
    for (const auto& dir : doomed) {
        // A run's own clean-up may be removing the same folder right now; a removal that trips
        // over what it took away is taken up again, since the program ends after this.
        std::error_code ec;
        for (int tries = 0; tries < 3; ++tries) {
            fs::remove_all(dir, ec);
            if (!fs::exists(fs::symlink_status(dir, ec))) break;
        }
    }
}

void cleanup_conv_dirs() {
    std::vector<std::string> doomed;
    try {
        Token mine = thread_token();
        std::lock_guard<std::mutex> lock(g_conv_mutex);
        // Newest first; folders of runs still going on other threads stay recorded.
        for (auto it = g_conv_dirs.rbegin(); it != g_conv_dirs.rend(); ++it) {
            Token owner = it->owner.lock();
            if (!owner || owner == mine) doomed.push_back(it->path);
        }
    } catch (...) {
        return;
    }
    // Off the record only once gone: a window closed meanwhile removes every recorded folder and
    // ends the program, which would leave one this thread had taken off and not yet removed.
    for (const auto& dir : doomed) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    try {
        std::lock_guard<std::mutex> lock(g_conv_mutex);
        std::erase_if(g_conv_dirs, [&](const ConvDir& d) {
            return std::find(doomed.begin(), doomed.end(), d.path) != doomed.end();
        });
    } catch (...) {
    }
}

std::optional<std::string> find_soffice(const std::string& search_path, const std::vector<std::string>& fixed_paths) {
    for (const char* name : {"soffice", "libreoffice"}) {
        for (const auto& dir : text::split(search_path, ":")) {
            // An empty entry would mean the working directory; a converter is never taken from there.
            if (dir.empty()) continue;
            std::string cand = dir + "/" + name;
            if (is_regular(cand) && ::access(cand.c_str(), X_OK) == 0) return cand;
        }
    }
    for (const auto& fixed : fixed_paths)
        if (is_regular(fixed)) return fixed;
    return std::nullopt;
}

std::optional<std::string> find_soffice() {
    const char* path = std::getenv("PATH");
    return find_soffice(path ? path : "/bin:/usr/bin", SOFFICE_FIXED_PATHS);
}

std::string _convert_doc_to_docx(const std::string& path, const std::string& soffice, int timeout_s) {
    const std::string out_dir = make_conv_dir();
    _track_conv_dir(out_dir);
    // A profile of its own for every conversion: LibreOffice hands a second start on the same
    // profile to the running instance, so two conversions at once (or one while the user has
    // LibreOffice open) would fail. A name that begins with "-" would be read as an option.
    const std::string input = !path.empty() && path[0] == '-' ? "./" + path : path;
    const std::vector<std::string> argv = {soffice,
                                           "-env:UserInstallation=" + file_url(out_dir + "/lo_profile"),
                                           "--headless",
                                           "--convert-to",
                                           "docx",
                                           "--outdir",
                                           out_dir,
                                           input};
    detail::ChildResult r = detail::run_child(argv, timeout_s);
    if (!r.started || r.timed_out) throw Error("调用 LibreOffice 失败：" + r.failure);
    if (r.exit_status != 0) {
        const std::string& chosen = !r.err.empty() ? r.err : r.out;
        throw Error("LibreOffice 转换失败：" + text::left(text::strip(text::sanitize_utf8(chosen)), CONVERT_DETAIL_CHARS));
    }
    std::error_code ec;
    for (fs::directory_iterator it(out_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (text::ends_with(text::lower(name), ".docx")) return out_dir + "/" + name;
    }
    if (ec) throw Error("无法读取转换文件夹：" + out_dir + "（" + ec.message() + "）");
    throw Error("LibreOffice 未生成 .docx 文件，请确认文件未损坏。");
}

NormalizedInput _normalize_input(const std::string& path, const std::function<std::optional<std::string>()>& find) {
    if (!is_regular(path)) throw Error("文件不存在：" + path);
    const std::string ext = extension(path);
    if (ext == ".docx") return {path, std::nullopt};
    const bool legacy = ext == ".doc" || ext == ".wps" || _looks_like_ole2(path);
    if (!legacy) return {path, std::nullopt};
    const auto soffice = find();
    if (!soffice) throw Error(GUIDANCE);
    return {_convert_doc_to_docx(path, *soffice), CONVERTED_NOTE};
}

NormalizedInput normalize_input(const std::string& path) {
    return _normalize_input(path, [] { return find_soffice(); });
}

namespace {

std::optional<KeptConversions::FileId> file_id(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return KeptConversions::FileId{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                                   static_cast<long long>(st.st_size),
                                   static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

std::string folder_of(const std::string& path) { return fs::path(path).parent_path().string(); }

}  // namespace

KeptConversions::KeptConversions(Normalize normalize) : normalize_(std::move(normalize)) {}

std::shared_ptr<const NormalizedInput> KeptConversions::get(const std::string& path,
                                                            const std::function<void()>& normalizing) {
    // Taken before the conversion: a file changed while it is converted is converted again next time.
    const std::optional<FileId> id = file_id(path);
    {
        std::lock_guard<std::mutex> lock(m_);
        if (const auto it = kept_.find(path); it != kept_.end()) {
            if (id && it->second.id == *id && is_regular(it->second.copy->path)) return it->second.copy;
            kept_.erase(it);
        }
    }
    if (normalizing) normalizing();
    NormalizedInput in = normalize_(path);
    const std::string folder = folder_of(in.path);
    if (!id || in.path == path || !keep_conv_dir(folder)) return std::make_shared<const NormalizedInput>(std::move(in));
    // The folder goes with the last holder of the copy, whichever thread that is.
    std::shared_ptr<const NormalizedInput> copy(new NormalizedInput(std::move(in)), [folder](const NormalizedInput* p) {
        delete p;
        drop_conv_dir(folder);
    });
    std::lock_guard<std::mutex> lock(m_);
    kept_[path] = Kept{*id, copy};  // over one another thread kept meanwhile, which its holders keep
    return copy;
}

void KeptConversions::keep_only(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(m_);
    std::erase_if(kept_, [&](const auto& k) { return std::find(paths.begin(), paths.end(), k.first) == paths.end(); });
}

}  // namespace vlm::engine
