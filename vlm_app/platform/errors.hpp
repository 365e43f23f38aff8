#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vlm {

// Error whose what() is the complete message for the user.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a thesis holds that cannot be read, raised where the thesis's path is not known; the
// command that opened it names it (naming_file).
struct DocumentError : Error {
    using Error::Error;
};

// The message of `e` without a closing "。", then "：" and `path`.
inline std::string naming_file(const std::exception& e, const std::string& path) {
    std::string what = e.what();
    constexpr std::string_view stop = "。";
    if (what.ends_with(stop)) what.resize(what.size() - stop.size());
    return what + "：" + path;
}

// Runs `f`; an E it throws comes out as an Error naming the file `path` (unchanged without one).
template <class E, class F>
decltype(auto) naming_file_on(const std::optional<std::string>& path, F&& f) {
    try {
        return f();
    } catch (const E& e) {
        if (!path) throw;
        throw Error(naming_file(e, *path));
    }
}

// An engine's request to end its command with a status; the facade treats it as normal completion.
struct ExitRequest {
    int status = 0;
};

}  // namespace vlm
