#pragma once
// Finding an image shipped with the program wherever it is installed or started from. A missing
// image is never an error: the lookup answers none and the caller goes on without it.
#include <optional>
#include <string>
#include <vector>

namespace vlm::assetpath {

// The images every installation carries in the package's asset folder.
inline const std::vector<std::string> REQUIRED_ASSETS = {"icon.png", "icon.ico", "icon.icns"};

// What the lookup derives its folders from; read afresh from the process on every call.
struct ProcessFacts {
    std::optional<std::string> argv0;  // none when the argument vector is empty
    std::string program_file;          // "" when the system names none
    std::optional<std::string> cwd;    // none when the working directory is gone
};
ProcessFacts current_process();

// The package folder ("vlm_app" beside the program file) joined with "assets".
std::string _asset_dir();
std::string _asset_dir(const ProcessFacts& facts);
// Folder of the first argument, folder of the program file, working directory; no empty or
// repeated entries.
std::vector<std::string> _runtime_bases();
std::vector<std::string> _runtime_bases(const ProcessFacts& facts);
// Absolute, lexically normalised paths where `name` may be, best first, without repeats; at most
// eleven. The paths need not exist.
std::vector<std::string> candidates(const std::string& name);
std::vector<std::string> candidates(const std::string& name, const ProcessFacts& facts);
// The first candidate that is an existing regular file (a link to one counts), or none.
std::optional<std::string> find_asset(const std::string& name);
// The names of REQUIRED_ASSETS, in order, that find_asset does not find.
std::vector<std::string> missing_assets();

// The first process argument as the system recorded it, or none when there is none.
std::optional<std::string> process_argv0();

}  // namespace vlm::assetpath
