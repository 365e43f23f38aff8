// The window module's one entry, looked up by the program once it has loaded the toolkit.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/tk.hpp"

#include <cstring>
#include <exception>
#include <string>

namespace {

void put(char* err, std::size_t cap, const std::string& msg) {
    if (!err || cap == 0) return;
    std::size_t n = std::min(cap - 1, msg.size());
    std::memcpy(err, msg.data(), n);
    err[n] = '\0';
}

}  // namespace

// 0 when the window was closed; 2 when the toolkit could not start on the display; 1 for any other
// error. The error's text goes into `err`.
extern "C" __attribute__((visibility("default"))) int vlm_window_main(const char* icon_path, char* err,
                                                                      std::size_t cap) {
    try {
        std::unique_ptr<vlm::gui::tk::Interp> tk;
        try {
            tk = vlm::gui::tk::Interp::create();
        } catch (const std::exception& e) {
            put(err, cap, e.what());
            return 2;
        }
        vlm::gui::run(*tk, icon_path ? icon_path : "");
        return 0;
    } catch (const std::exception& e) {
        put(err, cap, e.what());
    } catch (...) {
        put(err, cap, "未知错误");
    }
    return 1;
}
