// Processing runs on a real window under a display: the step launcher, the bridge between the
// worker and the window thread, the profile and check steps with fake engines and with the real
// ones on the corpus, saving the check report, stepping back and the delivery question.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/fonts.hpp"
#include "vlm_app/gui/forms.hpp"
#include "vlm_app/gui/paths.hpp"
#include "vlm_app/gui/theme.hpp"

#include "vlm_app/engine/engine.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include "tests/gui/window_fixture.hpp"
#include "tests/support/fixture.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace vlm::gui {
namespace {

namespace fs = std::filesystem;
using test::arg_after;

// What the fake engines saw, and what they print.
std::mutex g_fake_m;
std::vector<std::vector<std::string>> g_check_calls, g_profile_calls;
std::string g_profile_out = R"({"source": "模板"})";
bool g_check_fails = false;

int fake_checker(const std::vector<std::string>& argv, std::ostream& out) {
    std::lock_guard l(g_fake_m);
    g_check_calls.push_back(argv);
    if (g_check_fails) throw Error("检查引擎出错了");
    out << "# 论文格式校验报告：" << fs::path(argv.at(1)).filename().string() << "\n\n- 🔴 **[高]** 正文字号不符\n";
    return 0;
}

int fake_profile(const std::vector<std::string>& argv, std::ostream& out) {
    std::lock_guard l(g_fake_m);
    g_profile_calls.push_back(argv);
    out << g_profile_out;
    return 0;
}

int fake_fix(const std::vector<std::string>& argv, std::ostream& out) {
    fileio::write_output(argv.at(2), "copy");
    if (auto x = arg_after(argv, "--xlsx"); !x.empty()) fileio::write_output(x, "xlsx");
    if (auto r = arg_after(argv, "--report"); !r.empty()) fileio::write_output(r, "report");
    out << "# 标题样式套用报告\n";
    return 0;
}

int fake_refs(const std::vector<std::string>&, std::ostream& out) {
    out << "未检测到参考文献区。\n";
    return 0;
}

class Runs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        char tmpl[] = "/tmp/vlm_runs_XXXXXX";
        dir = ::mkdtemp(tmpl);
        // What the window remembers (the folder saved to) stays in the test's own folder.
        old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
        fs::create_directory(dir + "/home");
        ::setenv("HOME", (dir + "/home").c_str(), 1);
        open();
        {
            std::lock_guard l(g_fake_m);
            g_check_calls.clear();
            g_profile_calls.clear();
            g_profile_out = R"({"source": "模板"})";
            g_check_fails = false;
        }
        if (fakes) {
            old_checker = engine::replace_engine_main(engine::FORMAT_CHECKER, &fake_checker);
            old_profile = engine::replace_engine_main(engine::FORMAT_PROFILE, &fake_profile);
            old_fix = engine::replace_engine_main(engine::HEADINGS_FIX, &fake_fix);
            old_refs = engine::replace_engine_main(engine::REF_REFORMAT, &fake_refs);
        }
        close_modals();
        tk->update();
    }
    // The window as the program opens it, its dialogs answered by the test.
    void open() {
        app = test::open_window(tk);
        app->message_box = [this](const std::string& icon, const std::string& title, const std::string& msg) {
            boxes.push_back({icon, title, msg});
        };
        app->save_file_dialog = [this](const App::SaveFileRequest& r) {
            save_requests.push_back(r);
            return save_answer;
        };
        app->choose_directory = [this](const std::string& t, const std::optional<std::string>& initialdir) {
            folder_titles.push_back(t);
            folder_starts.push_back(initialdir);
            return folder_answer;
        };
        app->ask_yes_no = [this](const std::string& t, const std::string& m) {
            questions.push_back({t, m});
            return yes;
        };
    }
    // The window closed and opened again, as at the next start of the program.
    void reopen() {
        finish_run();
        app.reset();
        tk.reset();
        open();
        close_modals();
    }
    void TearDown() override {
        if (!tk) return;
        finish_run();
        app.reset();
        tk.reset();
        if (fakes) {
            engine::replace_engine_main(engine::FORMAT_CHECKER, old_checker);
            engine::replace_engine_main(engine::FORMAT_PROFILE, old_profile);
            engine::replace_engine_main(engine::HEADINGS_FIX, old_fix);
            engine::replace_engine_main(engine::REF_REFORMAT, old_refs);
        }
        ::setenv("HOME", old_home.c_str(), 1);
        fs::remove_all(dir);
    }
    // Completion dialogs are answered "完成" as soon as they are up.
    void close_modals() {
        tk->after(20, [this] {
            if (!auto_close) return close_modals();
            for (const auto& w : tk::split_list(*tk, tk->call({"winfo", "children", "."})))
                if (w.rfind(".modal", 0) == 0 && tk->call({"winfo", "viewable", w}) == "1") {
                    modals.push_back(tk->call({"wm", "title", w}));
                    tk->call({"destroy", w});
                }
            close_modals();
        });
    }
    // Runs the event loop until the worker has ended and its posted calls have run.
    // Until the step's worker has ended and all it posted has run (its dialogs answered).
    void finish_run() {
        EXPECT_TRUE(test::pump_until(*tk, [this] { return !app || test::run_finished(*app); })) << "the run did not end";
    }
    std::string file(const std::string& name, const std::string& content = "x") {
        std::string p = dir + "/" + name;
        fileio::write_output(p, content);
        return p;
    }
    void choose(const std::vector<std::string>& theses) {
        app->thesis_paths = theses;
        app->thesis_path.set(theses.empty() ? "" : theses.front());
    }
    std::string text(const std::string& w) { return tk->call({w, "cget", "-text"}); }
    void screenshot(const std::string& name, const std::string& window = ".") { test::screenshot(*tk, name, window); }

    bool fakes = true, auto_close = true;
    std::string dir;
    std::unique_ptr<tk::Interp> tk;
    std::unique_ptr<App> app;
    std::vector<std::vector<std::string>> boxes, questions;
    std::vector<App::SaveFileRequest> save_requests;
    std::vector<std::string> modals, folder_titles;
    std::vector<std::optional<std::string>> folder_starts;
    std::string old_home;
    std::string save_answer;
    bool yes = true;
    CommandMain old_checker = nullptr, old_profile = nullptr, old_fix = nullptr, old_refs = nullptr;
    std::string folder_answer;
};

TEST_F(Runs, RunOnMainHandsBackValueErrorAndNothing) {
    EXPECT_EQ(app->_run_on_main([] { return 7; }), 7);  // window thread: a direct call
    int got = 0;
    bool threw = false, void_ran = false;
    std::thread w([&] {
        got = app->_run_on_main([this] { return tk->on_window_thread() ? 42 : -1; });
        try {
            app->_run_on_main([]() -> int { throw Error("窗口里出错"); });
        } catch (const Error& e) {
            threw = std::string(e.what()) == "窗口里出错";
        }
        app->_run_on_main([&] { void_ran = true; });
    });
    while (!void_ran) tk->update();
    w.join();
    EXPECT_EQ(got, 42);
    EXPECT_TRUE(threw);
}

TEST_F(Runs, PostedCallsKeepOneOrderAndRunWhileADialogIsOpen) {
    std::vector<std::string> seen;
    std::function<void()> close_when_up = [&] {
        if (tk->call({"winfo", "exists", ".modal1"}) == "1" && tk->call({"winfo", "viewable", ".modal1"}) == "1")
            tk->call({"destroy", ".modal1"});
        else
            tk->after(10, close_when_up);
    };
    auto_close = false;
    // The dialog is closed by the worker's last posted call only, so every call runs inside the
    // dialog's own event loop.
    std::thread w([&] {
        app->_set_status("甲", OKC);
        tk->post([&] { seen.push_back("a"); });
        app->_run_on_main([&] { seen.push_back("b"); });
        tk->post([&] { seen.push_back("c"); });
        tk->post([&] {
            seen.push_back("close");
            close_when_up();
        });
    });
    app->_modal("提示", "处理中", {{"ok", "完成"}});
    w.join();
    tk->update();
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "close"}));
    EXPECT_EQ(app->status_var.get(), "甲");
}

TEST_F(Runs, RunningLookIsShownAndHiddenInPostingOrder) {
    app->_set_running(true);
    EXPECT_FALSE(app->packed(app->_progress_frame));  // posted, also from the window thread
    tk->update();
    EXPECT_TRUE(app->packed(app->_progress_frame));
    EXPECT_TRUE(app->packed(app->progress));
    EXPECT_EQ(tk->call({app->_next_btn, "cget", "-state"}), "disabled");
    app->_set_running(true);
    app->_set_running(false);
    app->_set_running(false);
    tk->update();
    EXPECT_FALSE(app->packed(app->_progress_frame));
    EXPECT_EQ(tk->call({app->_next_btn, "cget", "-state"}), "normal");
}

TEST_F(Runs, RefusalsShowTheirBoxesAndStartNothing) {
    app->_run_step();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (std::vector<std::string>{"error", "缺少输入", "请先选择“待处理论文”（可多选批量导入）。"}));
    choose({file("论文.docx")});
    app->input_mode.set("manual");
    app->_run_step();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], (std::vector<std::string>{
                            "info", "请先填写格式要求",
                            "当前为「手动填写格式」模式，请先点「手动填写格式要求」录入格式，再点击下一步。"}));
    app->running = true;
    app->_run_step();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2], (std::vector<std::string>{"info", "正在处理", "上一步还在处理中，请稍候…"}));
    app->running = false;
    EXPECT_EQ(app->step_index, 0);
    EXPECT_FALSE(app->packed(app->_progress_frame));
}

TEST_F(Runs, SingleThesisRoadWithoutTemplate) {
    const std::string thesis = file("张三 论文.docx");
    choose({thesis, file("李四.docx")});  // step ① runs on the first thesis alone
    app->_run_step();
    EXPECT_TRUE(app->running);
    EXPECT_EQ(text(app->_step_circle[0]), "1");
    EXPECT_EQ(tk->call({app->_step_circle[0], "cget", "-fg"}), ACCENT);
    finish_run();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][1], "无需提取学校要求");
    EXPECT_EQ(app->step_index, 1);
    EXPECT_TRUE(app->_profile_confirmed);
    EXPECT_FALSE(app->packed(app->_progress_frame));

    choose({thesis});
    save_answer = dir + "/out/报告.docx";
    fs::create_directory(dir + "/out");
    app->_run_step();
    EXPECT_EQ(app->status_var.get(), "已完成");  // the new status lands on the next turn
    finish_run();
    ASSERT_EQ(g_check_calls.size(), 1u);
    EXPECT_EQ(g_check_calls[0], (std::vector<std::string>{"format_checker", thesis}));
    ASSERT_EQ(save_requests.size(), 1u);
    EXPECT_EQ(save_requests[0].title, "选择检查报告保存位置");
    EXPECT_EQ(save_requests[0].initialfile, "张三 论文_格式检查报告.docx");
    EXPECT_EQ(save_requests[0].initialdir, std::optional<std::string>(dir));
    EXPECT_EQ(save_requests[0].defaultextension, ".docx");
    EXPECT_TRUE(fileio::is_regular_file(save_answer));
    EXPECT_EQ(app->_check_report_saved, std::optional<std::string>(save_answer));
    EXPECT_EQ(app->step_index, 2);
    EXPECT_EQ(modals, (std::vector<std::string>{"格式检查完成"}));
    EXPECT_EQ(text(app->_next_btn), "生成批注副本");
    EXPECT_EQ(tk->call({app->_next_btn, "cget", "-state"}), "normal");
    auto msgs = app->debug_messages();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().rfind("# 论文格式校验报告：", 0), 0u);
}

TEST_F(Runs, CheckWithAConfirmedTemplateProfileAndTheSecondSaveAsks) {
    const std::string thesis = file("论文.docx");
    const std::string tpl = file("学校模板.docx");
    choose({thesis});
    app->_template_chosen(tpl);
    app->_run_step();
    finish_run();
    const std::string profile = temp_folder() + "/vlm_profile_" + sha1_prefix10(tpl) + ".json";
    EXPECT_EQ(app->profile_path.get(), profile);
    EXPECT_FALSE(app->_profile_confirmed);
    EXPECT_EQ(vlm::fileio::read_file(profile), g_profile_out);
    auto msgs = app->debug_messages();
    EXPECT_EQ(msgs.back(), "学校模板画像已保存：" + profile);
    EXPECT_TRUE(app->packed(app->profile_box));

    app->_profile_confirmed = true;
    save_answer = dir + "/检查.docx";
    app->_run_step();
    finish_run();
    ASSERT_EQ(g_check_calls.size(), 1u);
    EXPECT_EQ(g_check_calls[0], (std::vector<std::string>{"format_checker", thesis, "--profile", profile}));
    EXPECT_EQ(g_profile_calls.size(), 1u);  // the profile file was there: no new extraction
    EXPECT_TRUE(questions.empty());

    // The check again: the earlier report is named, and "no" writes nothing but ends the step.
    app->step_index = 1;
    yes = false;
    fs::remove(save_answer);
    app->_run_step();
    finish_run();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], (std::vector<std::string>{"已保存过", "检查报告之前已保存过：\n检查.docx\n\n确定要再次保存（覆盖）吗？"}));
    EXPECT_FALSE(fs::exists(save_answer));
    EXPECT_EQ(app->step_index, 2);
    fs::remove(profile);
}

TEST_F(Runs, TheOfferedNameComesFromTheThesisTheRunChecked) {
    const std::string a = file("甲.docx");
    choose({a});
    app->thesis_path.set(dir + "/乙.docx");  // another choice in the field while the run goes on
    app->step_index = 1;
    app->_run_step();
    finish_run();
    ASSERT_EQ(save_requests.size(), 1u);
    EXPECT_EQ(save_requests[0].initialfile, "甲_格式检查报告.docx");
    // A cancelled save is said, and the check is not passed over as done.
    EXPECT_EQ(app->step_index, 1);
    EXPECT_EQ(modals, (std::vector<std::string>{"检查报告未保存"}));
    EXPECT_EQ(app->status_var.get(), "检查报告未保存，可再点「② 开始检查」");
    EXPECT_EQ(text(app->_next_btn), "② 开始检查");
    EXPECT_EQ(app->debug_messages().back(), "客户未选择保存位置，检查报告未落盘");
}

TEST_F(Runs, InputsStayWhileAStepRunsAndAnotherThesisClearsAnError) {
    int asked = 0;
    app->ask_open_files = [&](const std::string&) {
        ++asked;
        return std::vector<std::string>{dir + "/乙.docx"};
    };
    // The choosers of the card, found by what they show.
    auto choosers = [&] {
        std::vector<std::string> out, todo = {app->_thesis_box, app->_template_box, app->_mode_frame};
        while (!todo.empty()) {
            const std::string w = todo.back();
            todo.pop_back();
            const std::string cls = tk->call({"winfo", "class", w});
            if ((cls == "TButton" && text(w).rfind("选择", 0) == 0) || cls == "Radiobutton") out.push_back(w);
            for (const auto& c : tk::split_list(*tk, tk->call({"winfo", "children", w}))) todo.push_back(c);
        }
        return out;
    };
    ASSERT_EQ(choosers().size(), 5u);  // theses, folder, template, and the two format sources
    // What the run reads when it ends: the delivery mode, the template memory, the manual format.
    // The profile in use (清除) and the way back (上一步) are the run's too.
    const std::vector<std::string> read_at_end = {app->_btn_annotate, app->_btn_fix, app->_btn_both, app->_lock_btn,
                                                  *app->_manual_btn,   app->_clear_btn, app->_prev_btn};
    app->_template_chosen(vlm::test::make_docx(dir + "/模板.docx", vlm::test::styled_para("正文")));
    app->profile_path.set(dir + "/模板.docx");
    app->step_index = 2;  // the way back is open before the run, a profile in use
    app->_refresh_wizard();
    ASSERT_EQ(tk->call({app->_prev_btn, "cget", "-state"}), "normal");
    app->running = true;
    app->_set_running(true);
    tk->update();
    for (const auto& w : choosers()) EXPECT_EQ(tk->call({w, "cget", "-state"}), "disabled") << w;
    for (const auto& w : read_at_end) EXPECT_EQ(tk->call({w, "cget", "-state"}), "disabled") << w;
    // Even driven past their state, they change nothing.
    const std::string mode = app->_fix_mode;
    tk->call({app->_btn_fix, "configure", "-state", "normal"});
    tk->call({app->_btn_fix, "invoke"});
    tk->call({app->_lock_btn, "configure", "-state", "normal"});
    tk->call({app->_lock_btn, "invoke"});
    const std::string profile = app->profile_path.get();
    tk->call({app->_clear_btn, "configure", "-state", "normal"});
    tk->call({app->_clear_btn, "invoke"});
    EXPECT_EQ(app->_fix_mode, mode);
    EXPECT_FALSE(app->_tpl_locked);
    EXPECT_EQ(app->profile_path.get(), profile);
    app->_refresh_wizard();  // a repaint while it runs keeps the way back shut
    EXPECT_EQ(tk->call({app->_prev_btn, "cget", "-state"}), "disabled");
    app->_set_running(true);
    tk->update();
    screenshot("inputs-while-running");
    auto pick = [&] {
        for (const auto& w : choosers())
            if (text(w) == "选择论文…") tk->call({w, "invoke"});
    };
    pick();
    EXPECT_EQ(asked, 0);
    app->running = false;
    app->_set_running(false);
    tk->update();
    for (const auto& w : choosers()) EXPECT_EQ(tk->call({w, "cget", "-state"}), "normal") << w;
    for (const auto& w : read_at_end) EXPECT_EQ(tk->call({w, "cget", "-state"}), "normal") << w;
    app->step_index = 0;

    app->_on_step_error(1, "check", "不是有效的 .docx 文件（不是 zip 压缩包）：甲.docx");
    tk->update();
    pick();
    tk->update();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(app->_errored);
    EXPECT_EQ(app->status_var.get(), "请按步骤操作");
    EXPECT_EQ(text(app->bar_right), "请按步骤操作");
}

TEST_F(Runs, ALegacyFileIsAnnouncedAsAConversionFirst) {
    // An office program that says it started, then waits to be let go and fails.
    const std::string office = file("soffice", "#!/bin/sh\ntouch '" + dir + "/started'\nwhile [ ! -e '" + dir +
                                                   "/go' ]; do sleep 0.05; done\nexit 1\n");
    ::chmod(office.c_str(), 0755);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir + ":" + old_path).c_str(), 1);
    choose({file("旧稿.doc")});
    app->step_index = 1;
    app->_run_step();
    ASSERT_TRUE(test::pump_until(*tk, [&] { return fs::exists(dir + "/started"); }));
    tk->update();
    EXPECT_EQ(app->status_var.get(), "正在转换旧版 Word 文件…");
    fileio::write_output(dir + "/go", "");
    finish_run();
    ::setenv("PATH", old_path.c_str(), 1);
    EXPECT_NE(app->status_var.get(), "正在转换旧版 Word 文件…");
}

// A legacy thesis is converted once for all its steps while it stays as it is, and again once it
// has changed; so is each thesis of a batch. The copies go when the window does.
TEST_F(Runs, ALegacyThesisIsConvertedOnceForAllItsSteps) {
    const std::string runs = dir + "/runs.txt";
    const std::string office = file("soffice", "#!/bin/sh\necho run >> '" + runs + "'\nout=''; prev=''\n"
                                               "for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
                                               "printf PK > \"$out/converted.docx\"\n");
    ::chmod(office.c_str(), 0755);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir + ":" + old_path).c_str(), 1);
    auto conversions = [&] {
        const std::string lines = fileio::is_regular_file(runs) ? fileio::read_file(runs) : "";
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    };
    auto checked = [&] {
        std::lock_guard l(g_fake_m);
        return g_check_calls.back().at(1);
    };
    const std::string thesis = file("旧稿.doc", "第一稿");
    choose({thesis});
    save_answer = dir + "/报告.docx";
    app->step_index = 1;
    app->_run_step();
    finish_run();
    const std::string copy = checked();
    ASSERT_EQ(app->step_index, 2);
    app->_confirm_delivery();
    finish_run();
    EXPECT_EQ(app->_fix_phase["annotate"], "fixed");
    EXPECT_EQ(conversions(), 1u);
    EXPECT_TRUE(fs::exists(copy));

    fileio::write_output(thesis, "第二稿，改过了");
    app->step_index = 1;
    app->_run_step();
    finish_run();
    EXPECT_EQ(conversions(), 2u);
    EXPECT_NE(checked(), copy);
    EXPECT_FALSE(fs::exists(fs::path(copy).parent_path()));

    choose({thesis, file("另一篇.doc")});
    folder_answer = dir + "/批量";
    fs::create_directory(folder_answer);
    app->step_index = 1;
    app->_run_step();
    finish_run();
    ASSERT_EQ(app->step_index, 2);
    app->_confirm_delivery();
    finish_run();
    EXPECT_EQ(folder_starts.size(), 2u);
    EXPECT_EQ(conversions(), 3u);  // the other thesis, once for its check and delivery
    std::vector<std::string> copies;
    for (const auto& call : g_check_calls) copies.push_back(fs::path(call.at(1)).parent_path());
    app.reset();
    ::setenv("PATH", old_path.c_str(), 1);
    for (const std::string& c : copies) EXPECT_FALSE(fs::exists(c)) << c;
}

TEST_F(Runs, AnUnsavedCheckReportCanBeSavedFromItsMessage) {
    choose({file("甲.docx")});
    app->step_index = 1;
    // The first save is cancelled; the message's button opens the save again, which saves.
    auto_close = false;
    std::function<void()> press;
    press = [&] {
        if (tk->call({"winfo", "exists", ".modal1"}) != "1" || tk->call({"winfo", "viewable", ".modal1"}) != "1")
            return tk->after(10, press);
        modals.push_back(tk->call({"wm", "title", ".modal1"}));
        save_answer = dir + "/报告.docx";
        screenshot("check-report-not-saved", ".modal1");
        auto_close = true;  // the completion that follows
        tk->call({".modal1.btns.b0", "invoke"});
    };
    tk->after(10, press);
    app->_run_step();
    finish_run();
    EXPECT_TRUE(test::pump_until(*tk, [&] { return fs::exists(dir + "/报告.docx"); }));
    ASSERT_EQ(save_requests.size(), 2u);
    EXPECT_EQ(modals.front(), "检查报告未保存");
    EXPECT_TRUE(fs::exists(dir + "/报告.docx"));
    EXPECT_EQ(app->step_index, 2);
}

TEST_F(Runs, AReportIsNeverSavedOverTheThesis) {
    const std::string a = file("甲.docx", "原稿");
    choose({a});
    app->step_index = 1;
    save_answer = a;
    app->_run_step();
    finish_run();
    EXPECT_EQ(vlm::fileio::read_file(a), "原稿");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][1], "保存失败");
    EXPECT_FALSE(app->_check_report_saved);
}

TEST_F(Runs, ManualModeChecksOnlyWithTheConfirmedManualProfile) {
    const std::string thesis = file("论文.docx");
    const std::string stale = file("vlm_profile_old.json", "{}");
    choose({thesis});
    app->_template_chosen(file("模板.docx"));
    app->input_mode.set("manual");
    app->profile_path.set(stale);  // a template's profile left from before the switch
    app->step_index = 1;
    app->_run_step();
    finish_run();
    ASSERT_EQ(g_check_calls.size(), 1u);
    EXPECT_EQ(g_check_calls[0].size(), 2u);  // no profile
    EXPECT_TRUE(g_profile_calls.empty());    // and the template is not extracted
    EXPECT_EQ(app->profile_path.get(), "");

    const std::string manual = file("vlm_manual_profile_x.json", "{}");
    app->manual_profile_path = manual;
    app->_manual_filled = true;
    app->profile_path.set(manual);
    app->step_index = 1;
    app->_run_step();
    finish_run();
    ASSERT_EQ(g_check_calls.size(), 2u);
    EXPECT_EQ(g_check_calls[1], (std::vector<std::string>{"format_checker", thesis, "--profile", manual}));
}

TEST_F(Runs, AFailedCheckIsLoggedShownAndEndsTheRun) {
    g_check_fails = true;
    choose({file("论文.docx")});
    app->step_index = 1;
    app->_run_step();
    finish_run();
    EXPECT_EQ(app->debug_messages().back(), "[错误] 检查引擎出错了");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (std::vector<std::string>{"error", "处理出错", "检查引擎出错了"}));
    EXPECT_TRUE(save_requests.empty());
    EXPECT_FALSE(app->running);
    EXPECT_FALSE(app->packed(app->_progress_frame));
    EXPECT_EQ(tk->call({app->_next_btn, "cget", "-state"}), "normal");
    EXPECT_EQ(text(app->_step_circle[1]), "✕");
}

TEST_F(Runs, AMissingThesisFailsTheStep) {
    choose({dir + "/不存在.docx"});
    app->step_index = 1;
    app->_run_step();
    finish_run();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][2], "文件不存在：" + dir + "/不存在.docx");
}

TEST_F(Runs, UnreadableProfileOutputFallsBackToTheGeneralRules) {
    g_profile_out = "null";
    const std::string tpl = vlm::test::make_docx(dir + "/模板.docx", vlm::test::styled_para("正文"));
    choose({file("论文.docx")});
    app->_template_chosen(tpl);
    app->profile_path.set("/tmp");  // a folder, not a profile
    app->step_index = 1;
    app->_run_step();
    finish_run();
    // The check tried the extraction again and then used the general rules.
    EXPECT_EQ(g_profile_calls.size(), 2u);
    ASSERT_EQ(g_check_calls.size(), 1u);
    EXPECT_EQ(g_check_calls[0].size(), 2u);
    EXPECT_EQ(app->profile_path.get(), "");
    fs::remove(temp_folder() + "/vlm_profile_" + sha1_prefix10(tpl) + ".json");
}

// A template that is a zip but no Word document is refused at step ①, where it was chosen, not
// passed over as "no template" for the check to meet later.
TEST_F(Runs, ADamagedTemplateIsRefusedAtTheFirstStep) {
    g_profile_out = "";  // what the profile engine prints for a package it cannot read
    const std::string tpl = vlm::test::write_package(dir + "/模板.docx", {{"[Content_Types].xml", "<Types/>"}});
    choose({file("论文.docx")});
    app->_template_chosen(tpl);
    app->_run_step();
    finish_run();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][1], "无法打开文件");
    EXPECT_EQ(boxes[0][2].rfind(std::string(DAMAGED_INPUT) + "\n\n学校模板不是有效的 .docx 文件（缺少 word/document.xml）：", 0), 0u)
        << boxes[0][2];
    EXPECT_EQ(app->step_index, 0);
    EXPECT_EQ(app->profile_path.get(), "");
    for (const auto& e : fs::directory_iterator(temp_folder()))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

TEST_F(Runs, GoPrevResetsOnlyTheCurrentDeliveryMode) {
    app->_go_prev();  // step ①: nothing at all
    tk->update();
    EXPECT_EQ(app->step_index, 0);
    app->step_index = 2;
    app->_fix_mode = "fix";
    app->_fix_phase = {{"annotate", "saved"}, {"fix", "fixed"}, {"both", "fixed"}};
    app->_exported = {{"annotate", {"/a"}}, {"fix", {"/f"}}};
    app->_profile_abandoned = true;
    app->running = true;
    app->_go_prev();
    EXPECT_EQ(app->_fix_phase["fix"], "fixed");
    app->running = false;
    app->_go_prev();
    EXPECT_EQ(app->step_index, 2);
    EXPECT_EQ(app->_fix_phase, (std::map<std::string, std::string>{{"annotate", "saved"}, {"fix", "idle"}, {"both", "fixed"}}));
    EXPECT_EQ(app->_exported.count("fix"), 0u);
    EXPECT_EQ(app->_exported.count("annotate"), 1u);
    EXPECT_TRUE(app->_profile_abandoned);
    EXPECT_EQ(text(app->_next_btn), "一键修正");
    app->_go_prev();  // now idle: back to step ②, the abandonment cleared
    EXPECT_EQ(app->step_index, 1);
    EXPECT_FALSE(app->_profile_abandoned);
    tk->update();
    EXPECT_EQ(app->status_var.get(), "请按步骤操作");
}

TEST_F(Runs, TheDeliveryModeIsConfirmedBeforeTheDeliveryStarts) {
    choose({file("论文.docx")});
    app->step_index = 2;
    app->_fix_mode = "both";
    yes = false;
    app->_confirm_delivery();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0][0], "请确认交付方式");
    {
        // The corrected copy is a new file: the question says so and never that the original changes.
        app->_fix_mode = "fix";
        app->_confirm_delivery();
        ASSERT_EQ(questions.size(), 2u);
        EXPECT_NE(questions[1][1].find("将按学校模板要求生成一份修正稿（_已修正.docx），原稿保持不变。"), std::string::npos);
        EXPECT_EQ(questions[1][1].find("改动原稿"), std::string::npos);
        questions.pop_back();
        app->_fix_mode = "both";
    }
    EXPECT_EQ(questions[0][1],
              "第③步即将开始处理，您当前选择的交付方式是——\n\n        【选 3 · ①+② 都要】\n\n将同时生成批注副本与已修正版两套文件。"
              "\n\n确定要按此方式继续吗？\n（如需更换，请点「上一步」后重新选择交付方式）");
    EXPECT_FALSE(app->running);
    yes = true;
    app->_confirm_delivery();
    EXPECT_TRUE(app->running);
    EXPECT_EQ(text(app->bar_right), "选交付方式（只批注 / 只修正 / ①+② 都要）");
    finish_run();
    // On steps ① and ② no question is asked.
    questions.clear();
    app->step_index = 1;
    app->_confirm_delivery();
    EXPECT_TRUE(questions.empty());
    finish_run();
}

TEST_F(Runs, TheFacadeIsFreeWhileAWorkerWaitsOnTheWindow) {
    // Each time the worker's extraction sets the profile on the window thread, the window thread
    // runs an engine of its own; were the facade held by the waiting worker, this would never end.
    std::string probe = file("论文.docx");
    int window_checks = 0;
    std::string cmd = tk->command("probe", [&](const tk::Words&) {
        engine::run_check(probe);
        ++window_checks;
        return std::string();
    });
    tk->eval_script("trace add variable ::vlm::profile_path write {" + cmd + "}");
    const std::string tpl = file("模板.docx");
    std::optional<std::string> got;
    std::atomic<bool> done{false};
    std::thread w([&] {
        got = app->_extract_profile(tpl);
        done = true;
    });
    while (!done) tk->update();
    w.join();
    EXPECT_EQ(window_checks, 1);
    ASSERT_TRUE(got);
    fs::remove(*got);
}

TEST_F(Runs, AnUnconfirmedProfileIsConfirmedOnceWithoutEdits) {
    const std::string p = file("vlm_profile_t.json", R"({"spec": {"page": null}, "page": {"top": "1440"}})");
    app->profile_path.set(p);
    std::optional<std::string> got;
    std::atomic<bool> done{false};
    std::thread w([&] {
        got = app->_confirm_profile_if_needed();
        done = true;
    });
    while (!done) tk->update();
    w.join();
    EXPECT_EQ(got, std::optional<std::string>(p));
    EXPECT_TRUE(app->_profile_confirmed);
    EXPECT_EQ(vlm::fileio::read_file(p), R"({"spec": {"page": null}, "page": {"top": "1440"}})");  // no edits
}

TEST_F(Runs, BothModesDeliverAndExportUnderTheThesisStem) {
    const std::string thesis = file("a.b.docx");
    choose({thesis});
    app->step_index = 2;
    app->_set_fix_mode("both");
    app->author_var.set("   ");
    app->_confirm_delivery();
    finish_run();
    ASSERT_TRUE(boxes.empty()) << boxes[0][2];
    ASSERT_EQ(app->_fix_outs.size(), 2u);
    const auto ann = app->_fix_outs.at("annotate"), fix = app->_fix_outs.at("fix");
    EXPECT_EQ(fs::path(ann.doc).filename().string(), "a.b_批注副本.docx");
    EXPECT_TRUE(ann.check_report.empty() && ann.change_report.empty());
    EXPECT_EQ(fs::path(fix.change_report).filename().string(), "a.b_已修正_修改报告.docx");
    EXPECT_EQ(fs::path(fix.check_report).filename().string(), "a.b_已修正_检查报告.docx");
    EXPECT_EQ(fs::path(ann.doc).parent_path().filename().string().rfind("vlm_fix_", 0), 0u);
    EXPECT_NE(fs::path(ann.doc).parent_path(), fs::path(fix.doc).parent_path());
    EXPECT_EQ(arg_after(g_check_calls.back(), "format_checker"), fix.doc);
    EXPECT_EQ(app->_fix_phase["both"], "fixed");
    EXPECT_EQ(text(app->_next_btn), "保存结果");
    EXPECT_EQ(text(app->bar_right), "第③步已完成，下一步：保存结果");
    struct stat st {};
    ::stat(fs::path(ann.doc).parent_path().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder inside a result folder is refused; the results stay.
    folder_answer = fs::path(fix.doc).parent_path().string();
    app->_export_fix();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][1], "导出失败");
    EXPECT_TRUE(fs::exists(fix.doc));

    folder_answer = dir + "/out";
    fs::create_directory(folder_answer);
    app->_export_fix();
    EXPECT_EQ(folder_titles.back(), "选择保存文件夹（将同时导出批注副本与已修正版）");
    for (const char* name : {"a.b_批注副本.docx", "a.b_批注副本_修改明细.xlsx", "a.b_已修正.docx",
                             "a.b_已修正_修改报告.docx", "a.b_已修正_检查报告.docx", "a.b_已修正_修改明细.xlsx"})
        EXPECT_TRUE(fileio::is_regular_file(folder_answer + "/" + name)) << name;
    EXPECT_EQ(app->_exported["both"].size(), 6u);
    EXPECT_FALSE(fs::exists(fs::path(ann.doc).parent_path()));
    EXPECT_FALSE(fs::exists(fs::path(fix.doc).parent_path()));
    EXPECT_TRUE(app->_all_done);
    EXPECT_EQ(text(app->_next_btn), "再处理一篇");
    EXPECT_EQ(text(app->bar_right), "可再处理一篇");
}

// Every save dialog starts in the folder results were last saved to, a file's or a folder chosen
// for several, at the next start too; before the first save, or once that folder is gone, beside
// the thesis. A cancelled save changes nothing.
TEST_F(Runs, SaveDialogsStartInTheFolderLastSavedTo) {
    fs::create_directories(dir + "/论文");
    const std::string thesis = file("论文/张三.docx"), beside = dir + "/论文";
    const std::string reports = dir + "/报告", delivered = dir + "/交付", both = dir + "/两套";
    for (const std::string& d : {reports, delivered, both}) fs::create_directory(d);
    auto check = [&](const std::string& answer) {
        choose({thesis});
        save_answer = answer;
        app->step_index = 1;
        app->_run_step();
        finish_run();
        return save_requests.back().initialdir;
    };
    auto deliver = [&](const std::string& mode) {
        app->step_index = 2;
        app->_fix_phase.clear();
        app->_set_fix_mode(mode);
        app->_confirm_delivery();
        finish_run();
        app->_export_fix();
    };
    using Dir = std::optional<std::string>;
    EXPECT_EQ(check(""), Dir(beside));
    EXPECT_EQ(check(reports + "/报告.docx"), Dir(beside));
    save_answer = delivered + "/定稿.docx";
    deliver("fix");
    EXPECT_EQ(save_requests.back().initialdir, Dir(reports));
    ASSERT_TRUE(fileio::is_regular_file(save_answer));
    folder_answer = both;
    deliver("both");
    ASSERT_EQ(folder_starts.size(), 1u);
    EXPECT_EQ(folder_starts.back(), Dir(delivered));
    ASSERT_TRUE(fileio::is_regular_file(both + "/张三_已修正.docx"));

    reopen();
    EXPECT_EQ(check(""), Dir(both));
    fs::remove_all(both);
    EXPECT_EQ(check(""), Dir(beside));
}

TEST_F(Runs, OneModeExportNamesCompanionsAfterTheChosenFile) {
    choose({file("论文.docx")});
    app->step_index = 2;
    app->_set_fix_mode("fix");
    app->_confirm_delivery();
    finish_run();
    ASSERT_EQ(app->_fix_outs.size(), 1u);
    save_answer = "";
    app->_export_fix();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][1], "未导出");
    EXPECT_EQ(save_requests.back().initialfile, "论文_已修正.docx");
    save_answer = dir + "/定稿.final.docx";
    app->_export_fix();
    for (const char* name : {"定稿.final.docx", "定稿.final_修改报告.docx", "定稿.final_检查报告.docx",
                             "定稿.final_修改明细.xlsx"})
        EXPECT_TRUE(fileio::is_regular_file(dir + "/" + name)) << name;
    EXPECT_EQ(app->_fix_phase["fix"], "saved");
}

// Closing the window while a worker waits on it ends the program with status 0.
TEST(RunsEnd, ClosingTheWindowWhileAWorkerWaitsEndsWithStatusZero) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto tk = tk::Interp::create();
            _init_fonts(*tk);
            auto app = std::make_unique<App>(*tk, "");
            app->running = true;
            std::thread([a = app.get()] { a->_run_on_main([a] { a->profile_path.set("x"); }); }).detach();
            // Its call posted and not run: the worker is blocked on the window thread.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (tk->posted_waiting() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (tk->posted_waiting() != 1) std::exit(3);
            tk->call({"destroy", "."});
            app->_window_closed();
            app.reset();
            tk.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The real engines on a corpus template and thesis: profile, then check with that profile.
class RealRuns : public Runs {
protected:
    void SetUp() override {
        fakes = false;
        Runs::SetUp();
    }
};

TEST_F(RealRuns, ProfileAndCheckOnTheCorpus) {
    VLM_NEEDS_CORPUS();
    const std::string tpl = vlm::test::corpus("29-xupt-bachelor-template.docx");
    const std::string thesis = vlm::test::corpus("30-xupt-bachelor-thesis-filled.docx");
    choose({thesis});
    app->_template_chosen(tpl);
    app->_run_step();
    finish_run();
    const std::string profile = app->profile_path.get();
    ASSERT_FALSE(profile.empty());
    Json prof = json::parse(vlm::fileio::read_file(profile));
    EXPECT_TRUE(prof.is_object());
    EXPECT_EQ(app->step_index, 1);
    save_answer = dir + "/报告.docx";
    app->_run_step();
    finish_run();
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0][2]);
    ASSERT_EQ(save_requests.size(), 1u);
    EXPECT_EQ(save_requests[0].initialfile, "30-xupt-bachelor-thesis-filled_格式检查报告.docx");
    ASSERT_TRUE(fileio::is_regular_file(save_answer));
    // The report was checked against the template: its summary block is there.
    std::string report;
    for (const auto& m : app->debug_messages())
        if (m.rfind("# 论文格式校验报告：", 0) == 0) report = m;
    EXPECT_NE(report.find("30-xupt-bachelor-thesis-filled.docx"), std::string::npos);
    EXPECT_TRUE(app->_profile_confirmed);
    screenshot("runs-after-real-check");
}

// The corpus's legacy thesis, checked and then annotated by the real engines: LibreOffice converts
// it once for both steps.
TEST_F(RealRuns, ALegacyThesisOfTheCorpusIsConvertedOnceForItsCheckAndDelivery) {
    VLM_NEEDS_CORPUS();
    const std::optional<std::string> office = engine::find_soffice();
    if (!office) GTEST_SKIP() << "LibreOffice is not installed";
    const std::string runs = dir + "/runs.txt";
    ::chmod(file("soffice", "#!/bin/sh\necho run >> '" + runs + "'\nexec '" + *office + "' \"$@\"\n").c_str(), 0755);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir + ":" + old_path).c_str(), 1);
    choose({vlm::test::corpus("15-ynu-bachelor-thesis-kafka.doc")});
    save_answer = dir + "/报告.docx";
    app->step_index = 1;
    app->_run_step();
    finish_run();
    app->_confirm_delivery();
    finish_run();
    ::setenv("PATH", old_path.c_str(), 1);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0][2]);
    EXPECT_TRUE(fileio::is_regular_file(save_answer));
    ASSERT_EQ(app->_fix_outs.count("annotate"), 1u);
    EXPECT_TRUE(fileio::is_regular_file(app->_fix_outs.at("annotate").doc));
    EXPECT_EQ(fileio::read_file(runs), "run\n");
}

// ---- Closing the window while a step runs ----

// Engines that wait at a gate: they tell that they are in, then go on as fakes once released.
std::atomic<bool> g_gate_entered{false}, g_gate_open{false};

void wait_at_gate() {
    g_gate_entered = true;
    while (!g_gate_open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
int gated_checker(const std::vector<std::string>& argv, std::ostream& out) {
    wait_at_gate();
    out << "# 论文格式校验报告：" << fs::path(argv.at(1)).filename().string() << "\n";
    return 0;
}
int gated_profile(const std::vector<std::string>&, std::ostream& out) {
    wait_at_gate();
    out << R"({"source": "模板", "levels": {"body": {"sz": 24}}})";
    return 0;
}
int gated_fix(const std::vector<std::string>& argv, std::ostream& out) {
    wait_at_gate();
    return fake_fix(argv, out);
}

// In a process of its own: the program's window with `step` under way, closed as the window
// manager's close button does, then the program's end. Never returns.
[[noreturn]] void close_during(const std::string& step, const std::string& dir) {
    ::setenv("HOME", dir.c_str(), 1);
    engine::replace_engine_main(engine::FORMAT_CHECKER, &gated_checker);
    engine::replace_engine_main(engine::FORMAT_PROFILE, &gated_profile);
    engine::replace_engine_main(engine::HEADINGS_FIX, &gated_fix);
    engine::replace_engine_main(engine::REF_REFORMAT, &fake_refs);
    auto file = [&](const std::string& name, const std::string& content) {
        fileio::write_output(dir + "/" + name, content);
        return dir + "/" + name;
    };
    const std::string thesis = file("论文.docx", "x"), tpl = file("模板.docx", "x");
    if (step == "re-extraction") {
        fs::create_directories(dir + "/.vlm_corvin");
        file(".vlm_corvin/template_lock.json", Json{{"path", tpl}}.dump());
    }
    // The conversion's office program: one that never ends, and says where it runs.
    file("soffice", "#!/bin/sh\necho $$ > '" + dir + "/soffice.part'\nmv '" + dir + "/soffice.part' '" + dir +
                        "/soffice.pid'\nexec sleep 600\n");
    ::chmod((dir + "/soffice").c_str(), 0755);
    ::setenv("PATH", (dir + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")).c_str(), 1);
    auto tk = tk::Interp::create();
    bool dialog = false;
    std::function<void()> close_when_busy;
    run(*tk, std::string(VLM_SOURCE_DIR) + "/vlm_app/assets/icon.png", [&](App& app) {
        app.message_box = [](const std::string&, const std::string&, const std::string&) {};
        app.thesis_paths = {thesis};
        app.on_dialog_shown = [&](const App::DialogView&) { dialog = true; };
        if (step == "save dialog") g_gate_open = true;
        if (step == "check" || step == "finished check" || step == "save dialog") {
            app.step_index = 1;
            app._profile_confirmed = true;
        } else if (step == "profile") {
            app._template_chosen(tpl);
        } else if (step == "delivery") {
            app.step_index = 2;
        } else if (step == "batch") {
            app.thesis_paths = {thesis, file("李四.docx", "x")};
            app.step_index = 1;
        } else if (step == "conversion") {
            app.thesis_paths = {file("旧稿.doc", "x")};
            app.step_index = 1;
        } else if (step == "confirmation") {
            app.profile_path.set(file("profile.json", R"({"levels": {"body": {"sz": 24}}})"));
            app.step_index = 1;
        }
        if (step != "re-extraction") app._run_step();
        // Closed once the step is inside its engine, its dialog or the office program.
        close_when_busy = [&] {
            const bool saving = app.tk.call({"winfo", "exists", ".__tk_filedialog"}) == "1" &&
                                app.tk.call({"winfo", "viewable", ".__tk_filedialog"}) == "1";
            const bool busy = step == "save dialog" ? saving
                                                    : g_gate_entered || dialog || fileio::is_regular_file(dir + "/soffice.pid");
            if (!busy) return app.tk.after(5, close_when_busy);
            // As the window manager's close button does.
            app.tk.eval_script("eval [wm protocol . WM_DELETE_WINDOW]");
            // A check that ends right then hands its save dialog to a window that is gone.
            if (step == "finished check") g_gate_open = true;
        };
        app.tk.after(5, close_when_busy);
    });
    tk.reset();
    std::exit(0);  // as the program's entry returns once the window module has
}

TEST(Closing, TheProgramEndsWhateverStepRuns) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (const char* step = std::getenv("VLM_CLOSE_DURING")) close_during(step, std::getenv("VLM_CLOSE_DIR"));
    for (const char* step : {"finished check", "save dialog", "check", "profile", "delivery", "batch", "conversion",
                             "confirmation", "re-extraction"}) {
        char tmpl[] = "/tmp/vlm_close_XXXXXX";
        const std::string dir = ::mkdtemp(tmpl);
        const pid_t pid = test::spawn_self("Closing.TheProgramEndsWhateverStepRuns",
                                           {std::string("VLM_CLOSE_DURING=") + step, "VLM_CLOSE_DIR=" + dir});
        ASSERT_GT(pid, 0);
        // Far beyond what ending takes; a program that waits on a window that is gone never ends.
        const std::optional<int> st = test::wait_child(pid, 20);
        EXPECT_TRUE(st) << "closed during the " << step << ", the program did not end";
        if (st) {
            EXPECT_TRUE(WIFEXITED(*st)) << step << ": ended by signal " << (WIFSIGNALED(*st) ? WTERMSIG(*st) : 0);
            EXPECT_EQ(WIFEXITED(*st) ? WEXITSTATUS(*st) : -1, 0) << step;
        }
        // No copy of a thesis stays behind: the batch, delivery and conversion folders it made go.
        for (const auto& [parent, prefix] : {std::pair{temp_folder(), std::string("vlm_batch_")},
                                             {temp_folder(), std::string("vlm_fix_")},
                                             {system_temp_folder(), engine::CONV_DIR_PREFIX}})
            for (const auto& e : fs::directory_iterator(parent))
                EXPECT_NE(e.path().filename().string().rfind(prefix + std::to_string(pid) + "_", 0), 0u)
                    << step << ": " << e.path();
        // Nor does the office program a conversion started outlive it (an ended one may linger
        // unreaped for a moment).
        if (const std::string pidfile = dir + "/soffice.pid"; fileio::is_regular_file(pidfile)) {
            const pid_t office = static_cast<pid_t>(std::stol(fileio::read_file(pidfile)));
            auto alive = [office] {
                std::ifstream in("/proc/" + std::to_string(office) + "/stat");
                std::string stat;
                return std::getline(in, stat) && stat.find(") Z") == std::string::npos;
            };
            for (int i = 0; i < 100 && alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_FALSE(alive()) << step << ": the office program is still running";
            ::kill(office, SIGKILL);
        }
        fs::remove_all(dir);
    }
}

// ---- Closing the window over a file dialog ----

// In a process of its own: a `kind` of file dialog ("open", "save", "folder") opened after
// `before` ("first": none; "second": one answered; "cancel": one cancelled), during a step or
// not, then the window closed as the window manager's close button does. Never returns.
[[noreturn]] void close_over_dialog(const std::string& kind, const std::string& before, bool during,
                                    const std::string& dir) {
    ::setenv("HOME", dir.c_str(), 1);
    engine::replace_engine_main(engine::FORMAT_CHECKER, &gated_checker);
    const std::string thesis = dir + "/论文.docx";
    fileio::write_output(thesis, "x");
    // The toolkit keeps one file dialog and one folder dialog, each reused.
    const std::string top = kind == "folder" ? ".__tk_choosedir" : ".__tk_filedialog";
    auto tk = tk::Interp::create();
    std::function<void()> start;
    run(*tk, std::string(VLM_SOURCE_DIR) + "/vlm_app/assets/icon.png", [&](App& app) {
        app.message_box = [](const std::string&, const std::string&, const std::string&) {};
        app.thesis_paths = {thesis};
        if (during) {
            app.step_index = 1;
            app._profile_confirmed = true;
            app._run_step();
        }
        auto open = [&app, kind, dir] {
            if (kind == "open") return app._tk_open_file("选择学校模板");
            if (kind == "save") return app.save_file_dialog({"保存检查报告", "报告.md", dir, ".md", {{"Markdown", "*.md"}}});
            return app._tk_choose_folder("选择论文所在文件夹");
        };
        start = [&, open] {
            if (during && !g_gate_entered) return app.tk.after(5, start);
            if (before != "first") {
                test::when_up(app.tk, top, [&] {
                    if (before == "cancel") return void(app.tk.call({top + ".contents.f2.cancel", "invoke"}));
                    if (kind != "folder") {
                        app.tk.call({top + ".contents.f2.ent", "delete", "0", "end"});
                        app.tk.call({top + ".contents.f2.ent", "insert", "0", kind == "open" ? thesis : dir + "/新.md"});
                    }
                    app.tk.call({top + ".contents.f2.ok", "invoke"});
                });
                open();
            }
            test::when_up(app.tk, top, [&] {
                if (during && before != "first") {
                    app.tk.update();
                    app.tk.call({"package", "require", "img::window"});
                    const std::string out = std::string(VLM_BIN_DIR) + "/../screenshots";
                    ::mkdir(out.c_str(), 0755);
                    const std::string img = app.tk.call({"image", "create", "photo", "-format", "window", "-data", top});
                    app.tk.call({img, "write", out + "/close-over-" + kind + "-" + before + ".png", "-format", "png"});
                }
                app.tk.eval_script("eval [wm protocol . WM_DELETE_WINDOW]");
            });
            open();
        };
        app.tk.after(5, start);
    });
    tk.reset();
    std::exit(0);  // as the program's entry returns once the window module has
}

TEST(Closing, TheProgramEndsWhateverFileDialogIsOpen) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    if (const char* kind = std::getenv("VLM_CLOSE_OVER"))
        close_over_dialog(kind, std::getenv("VLM_CLOSE_BEFORE"), std::getenv("VLM_CLOSE_STEP") != nullptr,
                          std::getenv("VLM_CLOSE_DIR"));
    for (const char* kind : {"open", "save", "folder"})
        for (const char* before : {"first", "second", "cancel"})
            for (const bool during : {false, true}) {
                char tmpl[] = "/tmp/vlm_close_XXXXXX";
                const std::string dir = ::mkdtemp(tmpl);
                std::vector<std::string> env{std::string("VLM_CLOSE_OVER=") + kind,
                                             std::string("VLM_CLOSE_BEFORE=") + before, "VLM_CLOSE_DIR=" + dir};
                if (during) env.push_back("VLM_CLOSE_STEP=1");
                const pid_t pid = test::spawn_self("Closing.TheProgramEndsWhateverFileDialogIsOpen", env);
                ASSERT_GT(pid, 0);
                const std::string what = std::string(kind) + " dialog, " + before + (during ? ", during a step" : ", idle");
                const std::optional<int> st = test::wait_child(pid, 20);
                EXPECT_TRUE(st) << what << ": the program did not end";
                if (st) { EXPECT_EQ(WIFEXITED(*st) ? WEXITSTATUS(*st) : -1, 0) << what; }
                fs::remove_all(dir);
            }
}

}  // namespace
}  // namespace vlm::gui
