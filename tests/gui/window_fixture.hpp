#pragma once
// The window as start-up makes it, for tests under a display: an interpreter with the named
// fonts, the root shown, and the App built on it.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/fonts.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vlm::gui::test {

inline std::unique_ptr<App> open_window(std::unique_ptr<tk::Interp>& tk) {
    tk = tk::Interp::create();
    const std::string icon = std::string(VLM_SOURCE_DIR) + "/vlm_app/assets/icon.png";
    _prepare_root(*tk, icon);
    auto app = std::make_unique<App>(*tk, icon);
    // A form dialog is confirmed as it opens, unless a test answers it itself: a run with an
    // unconfirmed template profile goes on as if the user accepted the requirements.
    tk::Interp* t = tk.get();
    app->on_dialog_shown = [t](const App::DialogView& v) { t->call({v.confirm, "invoke"}); };
    return app;
}

// Serves the window thread until `done` holds, a short pause between turns so that workers get
// on; false when `timeout` passes first. The wait lasts as long as the condition takes, never a
// count of turns, so a loaded machine makes it slower, not wrong.
inline bool pump_until(tk::Interp& tk, const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        tk.update();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The window at rest: nothing posted waits, and its layout (sizes, the fonts following them, the
// canvases drawn to them, timers of a few milliseconds) has not changed for `quiet`.
inline bool settle(tk::Interp& tk, std::chrono::milliseconds quiet = std::chrono::milliseconds(100)) {
    std::function<std::string(const std::string&)> layout = [&](const std::string& w) {
        std::string out = w + tk.call({"winfo", "geometry", w}) + ";";
        for (const auto& c : tk::split_list(tk, tk.call({"winfo", "children", w}))) out += layout(c);
        return out;
    };
    std::string last;
    auto since = std::chrono::steady_clock::now();
    return pump_until(tk, [&] {
        tk.call({"update", "idletasks"});
        const std::string now = layout(".");
        const auto t = std::chrono::steady_clock::now();
        if (now != last || tk.posted_waiting() != 0) {
            last = now;
            since = t;
            return false;
        }
        return t - since >= quiet;
    });
}

// Saves `window` as build/screenshots/<name>.png once the window has come to rest, for a person
// to look at.
inline void screenshot(tk::Interp& tk, const std::string& name, const std::string& window = ".") {
    EXPECT_TRUE(settle(tk)) << "the window did not come to rest";
    const std::string out = std::string(VLM_BIN_DIR) + "/../screenshots";
    ::mkdir(out.c_str(), 0755);
    tk.call({"package", "require", "img::window"});
    const std::string img = tk.call({"image", "create", "photo", "-format", "window", "-data", window});
    tk.call({img, "write", out + "/" + name + ".png", "-format", "png"});
    tk.call({"image", "delete", img});
}

// A step's worker has ended and every call it posted has run.
inline bool run_finished(App& app) {
    return !app.running && app._workers == 0 && app._reextracting == 0 && app.tk.posted_waiting() == 0;
}

// The value after `opt` in an engine's argument vector, as a fake engine reads it; empty when absent.
inline std::string arg_after(const std::vector<std::string>& argv, const std::string& opt) {
    for (std::size_t i = 0; i + 1 < argv.size(); ++i)
        if (argv[i] == opt) return argv[i + 1];
    return "";
}

// Runs `fn` once the dialog window `top` is up (a modal dialog's own loop serves the timers).
inline void when_up(tk::Interp& tk, const std::string& top, std::function<void()> fn) {
    tk.after(20, [&tk, top, fn = std::move(fn)]() mutable {
        if (tk.call({"winfo", "exists", top}) == "1" && tk.call({"winfo", "viewable", top}) == "1") return fn();
        when_up(tk, top, std::move(fn));
    });
}

// This test program run again in a process of its own for the test `filter`, with NAME=VALUE pairs
// added to its environment; with a screen size ("1024x768") on a display of that size.
inline pid_t spawn_self(const std::string& filter, const std::vector<std::string>& env,
                        const std::string& screen = "") {
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return -1;
    std::vector<std::string> args;
    if (!screen.empty()) args.push_back(std::string(VLM_SOURCE_DIR) + "/tests/with-display.sh");
    args.push_back(exe);
    args.push_back("--gtest_filter=" + filter);
    std::vector<std::string> vars = env;
    if (!screen.empty()) vars.push_back("VLM_SCREEN=" + screen);
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);  // the first of a name wins
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// The wait status of a child once it has ended; none when it still runs after `seconds`, and it
// is then killed. A hang is a failure of its own, not a wait without end.
inline std::optional<int> wait_child(pid_t pid, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int st = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &st, WNOHANG) == pid) return st;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &st, 0);
    return std::nullopt;
}

}  // namespace vlm::gui::test
