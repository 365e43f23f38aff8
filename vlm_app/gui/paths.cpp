#include "vlm_app/gui/paths.hpp"

#include "vlm_app/platform/fileio.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace vlm::gui {

std::string user_folder() {
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "";
    if (h.empty())
        if (const passwd* pw = ::getpwuid(::getuid())) h = pw->pw_dir ? pw->pw_dir : "";
    return h + "/.vlm_corvin";
}

std::string temp_folder() {
    std::error_code ec;
    auto p = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : p.string();
}

void write_private_file(const std::string& path, const std::string& bytes) { fileio::replace_file(path, bytes); }

}  // namespace vlm::gui
