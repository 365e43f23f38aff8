// The real window under a display (Xvfb in the test run): start-up, status bar, fonts and scaling,
// the posted status line and the debug log across threads. A screenshot is saved for people.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/fonts.hpp"
#include "vlm_app/gui/theme.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace vlm::gui {
namespace {

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        tk = tk::Interp::create();
        tk->call({"wm", "withdraw", "."});
        _init_fonts(*tk);
        tk->call({"wm", "deiconify", "."});
        app = std::make_unique<App>(*tk, std::string(VLM_SOURCE_DIR) + "/vlm_app/assets/icon.png");
        tk->update();
    }
    void TearDown() override {
        app.reset();
        tk.reset();
    }
    std::string fg(const std::string& w) { return tk->call({w, "cget", "-fg"}); }
    std::string text(const std::string& w) { return tk->call({w, "cget", "-text"}); }
    // Waits for the window to be mapped and laid out.
    void settle() {
        for (int i = 0; i < 50; ++i) {
            tk->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void screenshot(const std::string& name) {
        settle();
        std::string dir = std::string(VLM_BIN_DIR) + "/../screenshots";
        ::mkdir(dir.c_str(), 0755);
        tk->call({"package", "require", "img::window"});
        std::string img = tk->call({"image", "create", "photo", "-format", "window", "-data", "."});
        tk->call({img, "write", dir + "/" + name + ".png", "-format", "png"});
    }

    std::unique_ptr<tk::Interp> tk;
    std::unique_ptr<App> app;
};

TEST_F(Window, OpensWithTitleMinimumSizeAndIdleBar) {
    EXPECT_EQ(tk->call({"wm", "title", "."}), WINDOW_TITLE);
    EXPECT_EQ(tk->call({"wm", "minsize", "."}), "1040 660");
    EXPECT_EQ(text(app->bar_left), "就绪 · Velmora·Corvin版 v1.1.29 · 本机处理");
    EXPECT_EQ(fg(app->bar_left), OKC);
    EXPECT_EQ(text(app->bar_right), "请按步骤操作");
    EXPECT_EQ(app->status_var.get(), "请按步骤操作");
    EXPECT_EQ(app->author_var.get(), "Velmora·Corvin版");
    EXPECT_EQ(app->input_mode.get(), "template");
    screenshot("window-started");
}

TEST_F(Window, StatusBarStates) {
    app->_set_bar("running", std::string("批量处理"));
    EXPECT_EQ(text(app->bar_left), "处理中…");
    EXPECT_EQ(text(app->bar_right), "批量处理");
    EXPECT_EQ(fg(app->bar_dot), RUN);
    EXPECT_EQ(text(app->bar_dot), "●");
    app->_set_bar("error");
    EXPECT_EQ(text(app->bar_left), "出错");
    EXPECT_EQ(fg(app->bar_left), ERRC);
    EXPECT_EQ(fg(app->bar_right), MUTED);
    app->_set_bar("done", std::string("x"));
    EXPECT_EQ(text(app->bar_right), "可再处理一篇");
    app->_set_bar("bogus");
    EXPECT_EQ(fg(app->bar_left), MUTED);
    EXPECT_EQ(text(app->bar_right), "请按步骤操作");
}

TEST_F(Window, NamedFontsExistAndFollowTheScale) {
    EXPECT_EQ(tk->call({"font", "configure", "F_TITLE", "-size"}), "20");
    EXPECT_EQ(tk->call({"font", "configure", "F_TITLE", "-weight"}), "bold");
    EXPECT_EQ(tk->call({"font", "configure", "F_BODY", "-weight"}), "normal");
    // Noto CJK is installed by the project's scripts; the Windows families are not.
    EXPECT_EQ(tk->call({"font", "configure", "F_TITLE", "-family"}), "Noto Serif CJK SC");
    EXPECT_EQ(tk->call({"font", "configure", "F_BODY", "-family"}), "Noto Sans CJK SC");
    _apply_scale(*tk, 0.8);
    EXPECT_EQ(tk->call({"font", "configure", "F_TITLE", "-size"}), "16");
    EXPECT_EQ(tk->call({"font", "configure", "F_DIALOG_TITLE", "-size"}), "11");
    EXPECT_EQ(tk->call({"font", "configure", "F_FOOT", "-size"}), "9");
    EXPECT_EQ(_geo(960, 780), "768x624");
    _apply_scale(*tk, 0.875);
    EXPECT_EQ(tk->call({"font", "configure", "F_TITLE", "-size"}), "18");
    _apply_scale(*tk, 1.0);
    EXPECT_EQ(_geo(960, 780), "960x780");
}

TEST_F(Window, StatusFromAWorkerAppliesOnTheWindowThreadInOrder) {
    std::thread worker([&] {
        app->_set_status("第一条", OKC);
        app->_set_status("第二条", ERRC);
    });
    worker.join();
    EXPECT_EQ(app->status_var.get(), "请按步骤操作");  // nothing until the window thread runs
    tk->update();
    EXPECT_EQ(app->status_var.get(), "第二条");
}

TEST_F(Window, DebugLogKeepsTheLast200FromManyThreads) {
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i) app->_debug(std::to_string(t) + ":" + std::to_string(i));
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(app->debug_messages().size(), 200u);
    for (int i = 0; i < 1000; ++i) app->_debug("m" + std::to_string(i));
    auto msgs = app->debug_messages();
    ASSERT_EQ(msgs.size(), 200u);
    EXPECT_EQ(msgs.front(), "m800");
    EXPECT_EQ(msgs.back(), "m999");
}

TEST_F(Window, ACallbackErrorIsReportedAndTheLoopGoesOn) {
    std::string cmd = tk->command("boom", [](const tk::Words&) -> std::string { throw std::runtime_error("坏了"); });
    EXPECT_THROW(tk->call({cmd}), std::exception);
    bool ran = false;
    tk->post([] { throw std::runtime_error("posted failure"); });
    tk->post([&] { ran = true; });
    tk->update();
    EXPECT_TRUE(ran);
}

TEST_F(Window, WordsAreNeverParsedAsScript) {
    // A path holding Tcl syntax stays one word.
    tk->set_var("::vlm::probe", "[exit 3] $x {");
    EXPECT_EQ(tk->get_var("::vlm::probe"), "[exit 3] $x {");
    EXPECT_EQ(tk->call({"string", "length", "[exit 3]"}), "8");
}

}  // namespace
}  // namespace vlm::gui
