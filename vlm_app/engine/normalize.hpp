#pragma once
// Input normalisation: every engine reads .docx only, so legacy word-processor files (".doc",
// ".wps", and anything else that begins with the compound-file signature) are converted by
// LibreOffice into a private conversion folder. The input itself is never written.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vlm::engine {

inline const std::string CONVERTED_NOTE = "已自动将旧格式转换为 .docx 后处理（LibreOffice，原文件未改动）";
inline constexpr int CONVERT_TIMEOUT_S = 240;
inline constexpr std::size_t CONVERT_DETAIL_CHARS = 600;
inline const std::string CONV_DIR_PREFIX = "vlm_conv_";

struct NormalizedInput {
    std::string path;                 // the input unchanged, or the converted .docx
    std::optional<std::string> note;  // CONVERTED_NOTE after a conversion
};

// A file named .docx is returned unchanged whatever it holds; ".doc", ".wps" and any other file
// that begins with the compound-file signature are converted; everything else is returned
// unchanged. Fails with "文件不存在：" and the path when it names no regular file, with the
// guidance message when no LibreOffice is found, or with the conversion's error.
NormalizedInput normalize_input(const std::string& path);

// Removes the conversion folders of finished runs: those made on the calling thread, whose run
// is ending, and those of threads that have ended. A folder of another thread still at work
// stays until a later clean-up. Ignores every error.
void cleanup_conv_dirs();
// Removes every conversion folder still recorded, of runs at work too: the program is ending.
void cleanup_all_conv_dirs();

// Conversions kept while their files stay as they are, for a window that reads one thesis at each
// of its steps: a legacy file is converted once while its path, size, modification time and file
// (device and inode) stay the same; a file that changed is converted anew. A copy outlives the
// clean-up of the run that made it (cleanup_conv_dirs) and is removed once the cache has let it
// go (the file changed, `keep_only`, the cache's end) and no caller holds it any more, or at the
// program's end (cleanup_all_conv_dirs). Any thread may use it.
class KeptConversions {
public:
    using Normalize = std::function<NormalizedInput(const std::string& path)>;
    explicit KeptConversions(Normalize normalize = normalize_input);
    KeptConversions(const KeptConversions&) = delete;
    KeptConversions& operator=(const KeptConversions&) = delete;

    // What normalize_input gives, the kept copy when there is one of the file as it is now. Hold
    // it for as long as its path is read. `normalizing` runs first when there is no kept copy.
    std::shared_ptr<const NormalizedInput> get(const std::string& path,
                                               const std::function<void()>& normalizing = nullptr);
    // Lets go of the copies of every file but those of `paths`.
    void keep_only(const std::vector<std::string>& paths);

    struct FileId {
        unsigned long long device = 0, inode = 0;
        long long size = 0, modified_ns = 0;
        bool operator==(const FileId&) const = default;
    };

private:
    struct Kept {
        FileId id;
        std::shared_ptr<const NormalizedInput> copy;
    };
    Normalize normalize_;
    std::mutex m_;
    std::map<std::string, Kept> kept_;
};

// "soffice", then "libreoffice" on the executable search path, then the usual install places.
std::optional<std::string> find_soffice();
inline const std::vector<std::string> SOFFICE_FIXED_PATHS = {
    "/usr/bin/libreoffice", "/usr/bin/soffice", "/snap/bin/libreoffice", "/opt/libreoffice/program/soffice"};
// The same search over a given search path (":"-separated) and fixed places.
std::optional<std::string> find_soffice(const std::string& search_path, const std::vector<std::string>& fixed_paths);

// normalize_input with the program search given; for tests, which convert with fake programs.
NormalizedInput _normalize_input(const std::string& path, const std::function<std::optional<std::string>()>& find);

// Converts with the LibreOffice program `soffice` into a new conversion folder, which is
// recorded before the child starts; the child gets `timeout_s` seconds and is then killed with
// everything it started. Returns the produced .docx.
std::string _convert_doc_to_docx(const std::string& path, const std::string& soffice,
                                 int timeout_s = CONVERT_TIMEOUT_S);

// True when the file begins with the 8-byte compound-file signature; false when unreadable.
bool _looks_like_ole2(const std::string& path);

// Records a conversion folder as belonging to the calling thread's run.
void _track_conv_dir(const std::string& out_dir);

}  // namespace vlm::engine
