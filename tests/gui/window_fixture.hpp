#pragma once
// The window as start-up makes it, for tests under a display: an interpreter with the named
// fonts, the root shown, and the App built on it.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/fonts.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vlm::gui::test {

inline std::unique_ptr<App> open_window(std::unique_ptr<tk::Interp>& tk) {
    tk = tk::Interp::create();
    tk->call({"wm", "withdraw", "."});
    _init_fonts(*tk);
    tk->call({"wm", "deiconify", "."});
    auto app = std::make_unique<App>(*tk, std::string(VLM_SOURCE_DIR) + "/vlm_app/assets/icon.png");
    // A form dialog is confirmed as it opens, unless a test answers it itself: a run with an
    // unconfirmed template profile goes on as if the user accepted the requirements.
    tk::Interp* t = tk.get();
    app->on_dialog_shown = [t](const App::DialogView& v) { t->call({v.confirm, "invoke"}); };
    return app;
}

// The value after `opt` in an engine's argument vector, as a fake engine reads it; empty when absent.
inline std::string arg_after(const std::vector<std::string>& argv, const std::string& opt) {
    for (std::size_t i = 0; i + 1 < argv.size(); ++i)
        if (argv[i] == opt) return argv[i + 1];
    return "";
}

}  // namespace vlm::gui::test
