// Choosing theses, folders and the template with the dialogs answered by the test, the template
// memory across starts, and the about and help pages, on a real window under a display.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/fonts.hpp"
#include "vlm_app/gui/inputs.hpp"
#include "vlm_app/gui/pages.hpp"
#include "vlm_app/gui/paths.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/widgets.hpp"
#include "vlm_app/platform/text.hpp"

#include "tests/gui/window_fixture.hpp"
#include "tests/support/fixture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace vlm {
std::string test_read(const std::string& path);
}

namespace vlm::gui {
namespace {

namespace fs = std::filesystem;

void touch(const std::string& path, const std::string& text = "x") {
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

std::string scratch(const char* stem) {
    std::string tmpl = std::string("/tmp/") + stem + "_XXXXXX";
    return ::mkdtemp(tmpl.data());
}

TEST(FolderDocuments, TopLevelWordDocumentsInCodePointOrder) {
    std::string dir = scratch("vlm_folder");
    for (const char* n : {"b.docx", "A.DOCX", "2.docx", "10.docx", "notes.txt", "~$b.docx", "x.Wps", ".hidden.docx", "._b.docx"}) touch(dir + "/" + n);
    fs::create_directory(dir + "/sub.doc");
    touch(dir + "/sub.doc/inside.docx");
    fs::create_symlink(dir + "/b.docx", dir + "/link.doc");
    fs::create_symlink(dir + "/gone.docx", dir + "/dangling.docx");
    EXPECT_EQ(folder_documents(dir),
              (std::vector<std::string>{dir + "/10.docx", dir + "/2.docx", dir + "/A.DOCX", dir + "/b.docx",
                                        dir + "/link.doc", dir + "/x.Wps"}));
    EXPECT_EQ(folder_documents(dir + "/"), folder_documents(dir));
    EXPECT_THROW(folder_documents(dir + "/no-such-folder"), std::exception);
    fs::remove_all(dir);
}

TEST(PageWheel, UnitsForButtonsAndDeltas) {
    struct Case {
        int button, delta, units;
    } cases[] = {{4, 0, -3}, {5, 0, 3}, {0, 120, -3}, {0, 360, -9}, {0, -120, 3}, {0, -240, 6},
                 {0, 60, -3}, {0, -60, 3}, {0, 0, 3},   {0, 250, -6}};
    for (auto c : cases) EXPECT_EQ(page_wheel_units(c.button, c.delta), c.units) << c.button << " " << c.delta;
}

// A window with HOME on a scratch folder; the dialogs are answered from queues.
class Inputs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        home = scratch("vlm_home");
        old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", home.c_str(), 1);
        fs::create_directories(home + "/.vlm_corvin");
        prepare();
        start();
    }
    void TearDown() override {
        stop();
        ::setenv("HOME", old_home.c_str(), 1);
        if (!home.empty()) fs::remove_all(home);
    }
    virtual void prepare() {}
    void start() {
        app = test::open_window(tk);
        app->message_box = [this](const std::string& icon, const std::string& title, const std::string& msg) {
            boxes.push_back({icon, title, msg});
        };
        app->ask_open_files = [this](const std::string& title) {
            titles.push_back(title);
            return files_answer;
        };
        app->ask_open_file = [this](const std::string& title) {
            titles.push_back(title);
            return file_answer;
        };
        app->ask_folder = [this](const std::string& title) {
            titles.push_back(title);
            return folder_answer;
        };
        app->ask_choice = [this](const std::string& title, const std::string& msg,
                                 const std::vector<std::pair<std::string, std::string>>&) -> std::optional<std::string> {
            questions.push_back({title, msg});
            if (choices.empty()) return std::nullopt;
            std::string k = choices.front();
            choices.erase(choices.begin());
            return k;
        };
        tk->update();
    }
    void stop() {
        app.reset();
        tk.reset();
    }
    std::string text(const std::string& w) { return tk->call({w, "cget", "-text"}); }
    std::string fg(const std::string& w) { return tk->call({w, "cget", "-fg"}); }
    void invoke(const std::string& button) { tk->call({button, "invoke"}); }
    std::string pick_input() const { return app->_thesis_box + ".row.btns.b1"; }
    std::string pick_folder() const { return app->_thesis_box + ".row.btns.b2"; }
    std::string pick_template() const { return app->_template_box + ".row.btns.b1"; }
    std::string lock_file() const { return home + "/.vlm_corvin/template_lock.json"; }
    void settle() { EXPECT_TRUE(test::settle(*tk)) << "the window did not come to rest"; }
    void screenshot(const std::string& name, const std::string& window = ".") { test::screenshot(*tk, name, window); }
    // A template file of the scratch folder: a Word document of one paragraph.
    std::string tpl(const std::string& name) {
        return vlm::test::make_docx(home + "/" + name, vlm::test::styled_para("正文"));
    }

    std::string home, old_home;
    std::unique_ptr<tk::Interp> tk;
    std::unique_ptr<App> app;
    std::vector<std::vector<std::string>> boxes;
    std::vector<std::string> titles;
    // The questions asked (title, message) and the keys that answer them, in turn; none left: closed.
    std::vector<std::pair<std::string, std::string>> questions;
    std::vector<std::string> choices;
    std::vector<std::string> files_answer;
    std::string file_answer, folder_answer;
};

TEST_F(Inputs, ChoosingThesesFileByFile) {
    invoke(pick_input());  // cancelled
    EXPECT_EQ(titles, std::vector<std::string>{"选择待处理论文（可多选批量导入）"});
    EXPECT_TRUE(app->thesis_paths.empty());
    EXPECT_EQ(text(app->_thesis_lbl), "未选择论文");

    const std::string forty(40, 'a');
    files_answer = {"/d/" + forty};
    invoke(pick_input());
    EXPECT_EQ(text(app->_thesis_lbl), "已选择 1 篇论文");
    EXPECT_EQ(text(app->_thesis_name), forty);
    EXPECT_EQ(fg(app->_thesis_name), INK);
    EXPECT_EQ(text(app->_thesis_dot), "✓");
    EXPECT_EQ(fg(app->_thesis_dot), OKC);
    files_answer = {"/d/" + forty + "b"};
    invoke(pick_input());
    EXPECT_EQ(text(app->_thesis_name), std::string(39, 'a') + "…");

    files_answer = {"/d/张三.docx", "/d/李四.doc", "/d/王五.wps"};
    invoke(pick_input());
    EXPECT_EQ(app->thesis_paths, files_answer);
    EXPECT_EQ(app->thesis_path.get(), "/d/张三.docx");
    EXPECT_EQ(text(app->_thesis_lbl), "已选择 3 篇论文");
    EXPECT_EQ(text(app->_thesis_name), "已选 3 篇：张三.docx …");
    // The whole batch line is clipped: a long first name loses the closing " …".
    files_answer = {"/d/某大学二〇二六届本科毕业论文_计算机科学与技术_张三_终稿.docx", "/d/b.docx"};
    invoke(pick_input());
    std::string line = text(app->_thesis_name);
    EXPECT_EQ(text::length(line), 40u);
    EXPECT_EQ(line, "已选 2 篇：某大学二〇二六届本科毕业论文_计算机科学与技术_张三_终稿.do…");

    files_answer.clear();  // a later cancel keeps the choice
    invoke(pick_input());
    EXPECT_EQ(app->thesis_paths.size(), 2u);
    app->_reset_wizard();
    EXPECT_EQ(text(app->_thesis_lbl), "未选择论文");
    EXPECT_EQ(text(app->_thesis_name), "可多选，或整文件夹批量导入（.docx / .doc / .wps）");
    EXPECT_EQ(fg(app->_thesis_name), MUTED);
    EXPECT_EQ(text(app->_thesis_dot), "○");
}

// A damaged thesis is refused as it is chosen, named with what to do, and the others are taken.
TEST_F(Inputs, ADamagedThesisIsRefusedWhenChosen) {
    const std::string bad = home + "/坏论文.docx", good = tpl("好论文.docx");
    touch(bad, "not a package");
    files_answer = {bad, good};
    invoke(pick_input());
    EXPECT_EQ(app->thesis_paths, std::vector<std::string>{good});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][1], "论文无法读取");
    EXPECT_NE(boxes[0][2].find("· 坏论文.docx"), std::string::npos) << boxes[0][2];
    EXPECT_NE(boxes[0][2].find(DAMAGED_INPUT), std::string::npos);
    // Only damaged ones: nothing changes.
    files_answer = {bad};
    invoke(pick_input());
    EXPECT_EQ(app->thesis_paths, std::vector<std::string>{good});
    EXPECT_EQ(boxes.size(), 2u);
    // A folder's damaged file is passed over the same way.
    fs::create_directory(home + "/班");
    touch(home + "/班/坏.docx", "x");
    const std::string ok = tpl("班/甲.docx");
    folder_answer = home + "/班";
    invoke(pick_folder());
    EXPECT_EQ(app->thesis_paths, std::vector<std::string>{home + "/班/甲.docx"});
    EXPECT_EQ(boxes.size(), 3u);
}

TEST_F(Inputs, ChoosingAFolder) {
    std::string dir = home + "/论文";
    fs::create_directory(dir);
    for (const char* n : {"b.docx", "A.DOCX"}) tpl(std::string("论文/") + n);
    touch(dir + "/说明.txt");
    fs::create_directory(dir + "/旧稿.doc");
    folder_answer = dir;
    invoke(pick_folder());
    EXPECT_EQ(titles.back(), "选择论文所在文件夹（自动导入其中所有 Word 文档）");
    EXPECT_EQ(app->thesis_paths, (std::vector<std::string>{dir + "/A.DOCX", dir + "/b.docx"}));
    EXPECT_EQ(app->thesis_path.get(), dir + "/A.DOCX");
    EXPECT_EQ(text(app->_thesis_name), "已选 2 篇：A.DOCX …");
    EXPECT_TRUE(boxes.empty());

    // Documents only in sub-folders: the box, and the earlier choice stays.
    std::string nested = home + "/nested";
    fs::create_directories(nested + "/一班");
    touch(nested + "/一班/c.docx");
    folder_answer = nested;
    invoke(pick_folder());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (std::vector<std::string>{"info", "文件夹内无文档",
                                                  "该文件夹中没有找到 Word 文档（.docx / .doc / .wps）。\n"
                                                  "请确认论文已放在此文件夹下。"}));
    EXPECT_EQ(app->thesis_paths.size(), 2u);

    // A folder that cannot be read: the error reaches the toolkit, nothing changes.
    folder_answer = home + "/gone";
    EXPECT_THROW(invoke(pick_folder()), std::exception);
    EXPECT_EQ(app->thesis_path.get(), dir + "/A.DOCX");
    folder_answer.clear();
    invoke(pick_folder());
    EXPECT_EQ(app->thesis_paths.size(), 2u);
}

TEST_F(Inputs, ChoosingATemplateDropsThePreviousProfile) {
    settle();
    std::string profile = home + "/vlm_profile_a.json";
    touch(profile, "{}");
    app->_template_chosen(tpl("a.docx"));
    app->profile_path.set(profile);  // as the first template's extraction leaves it
    app->_profile_confirmed = true;
    app->_update_profile_box();
    ASSERT_TRUE(app->packed(app->profile_box));

    invoke(pick_template());  // cancelled
    EXPECT_EQ(titles.back(), "选择学校模板");
    EXPECT_EQ(app->profile_path.get(), profile);

    file_answer = "/模板/" + std::string(40, 'x') + ".docx";  // a base name of 45 characters
    invoke(pick_template());
    EXPECT_EQ(app->template_path.get(), file_answer);
    EXPECT_EQ(text(app->_template_name), std::string(39, 'x') + "…");
    EXPECT_EQ(fg(app->_template_name), INK);
    EXPECT_EQ(text(app->_tpl_dot), "✓");
    EXPECT_EQ(text(app->_tpl_lbl), "模板已选择");
    EXPECT_FALSE(app->_profile_confirmed);
    EXPECT_EQ(app->profile_path.get(), "");
    EXPECT_FALSE(app->packed(app->profile_box));
    EXPECT_EQ(text(app->_next_btn), "① 提取模板要求");
    EXPECT_FALSE(fs::exists(lock_file()));  // not remembered: nothing written
}

TEST_F(Inputs, SwitchingTheSourceDropsTheProfile) {
    std::string profile = home + "/vlm_profile_a.json";
    touch(profile, "{}");
    app->profile_path.set(profile);
    app->_update_profile_box();
    app->input_mode.set("manual");
    app->_set_input_mode();
    EXPECT_EQ(app->profile_path.get(), profile);  // the manual source keeps it until the form is filled
    app->_update_profile_box();
    EXPECT_EQ(app->profile_info_var.get(), "已填写手动格式");
    EXPECT_TRUE(app->packed(app->profile_box));
    app->input_mode.set("template");
    app->_set_input_mode();
    EXPECT_EQ(app->profile_path.get(), "");
    EXPECT_FALSE(app->packed(app->profile_box));
    EXPECT_EQ(text(app->_next_btn), "① 下一步");
    // A blank path or a folder is no profile.
    for (const std::string& p : {std::string("   "), home}) {
        app->profile_path.set(p);
        app->_update_profile_box();
        EXPECT_FALSE(app->packed(app->profile_box)) << p;
    }
}

TEST_F(Inputs, RememberingAndForgettingTheTemplate) {
    invoke(app->_lock_btn);  // no template chosen
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (std::vector<std::string>{"info", "先选择模板", "请先选择学校模板，再点“记住此模板”。"}));
    app->_template_chosen(home + "/已删除.docx");  // chosen, but not on disk
    invoke(app->_lock_btn);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(fs::exists(lock_file()));

    std::string a = tpl("某大学 模板.docx");
    app->_template_chosen(a);
    invoke(app->_lock_btn);
    EXPECT_EQ(vlm::test_read(lock_file()), "{\"path\": \"" + a + "\"}");
    EXPECT_TRUE(app->_tpl_locked);
    EXPECT_EQ(text(app->_lock_btn), "✓ 已记住（点此取消）");
    EXPECT_EQ(tk->call({app->_lock_btn, "cget", "-bg"}), "#2f7d32");
    EXPECT_EQ(text(app->_lock_tip), "✓ 已记住，下次打开自动载入");

    // Choosing another template while remembered asks first; agreed, the memory follows.
    std::string b = tpl("b.docx");
    file_answer = b;
    choices = {"ok"};
    invoke(pick_template());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].first, "更换记住的模板");
    EXPECT_EQ(questions[0].second.rfind("将记住的模板改为 b.docx？", 0), 0u) << questions[0].second;
    EXPECT_EQ(vlm::test_read(lock_file()), "{\"path\": \"" + b + "\"}");
    EXPECT_EQ(text(app->_lock_btn), "✓ 已记住（点此取消）");

    invoke(app->_lock_btn);
    EXPECT_FALSE(fs::exists(lock_file()));
    EXPECT_FALSE(app->_tpl_locked);
    EXPECT_EQ(text(app->_lock_btn), "记住此模板");
    EXPECT_EQ(tk->call({app->_lock_btn, "cget", "-bg"}), "#e3a93b");
    EXPECT_EQ(text(app->_lock_tip), "已取消记住");

    // A folder in the file's place: logged, and the state stays.
    fs::create_directory(lock_file());
    invoke(app->_lock_btn);
    EXPECT_FALSE(app->_tpl_locked);
    EXPECT_EQ(text(app->_lock_btn), "记住此模板");
    auto msgs = app->debug_messages();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().rfind("[模板锁定保存失败] ", 0), 0u);
}

TEST_F(Inputs, TheTemplateIsRememberedAcrossTwoStarts) {
    std::string a = tpl("某大学本科毕业论文模板（2026版）.docx");
    file_answer = a;
    invoke(pick_template());
    invoke(app->_lock_btn);
    // A remembered manual format gives way to the remembered template.
    touch(home + "/.vlm_corvin/manual_profile.json", R"({"values": {"body_size": "小四"}, "remember": true})");
    stop();

    start();
    EXPECT_TRUE(app->_tpl_locked);
    EXPECT_EQ(app->template_path.get(), a);
    EXPECT_EQ(text(app->_template_name), "某大学本科毕业论文模板（2026版）.docx");
    EXPECT_EQ(text(app->_tpl_lbl), "模板已选择（已记住）");
    EXPECT_EQ(fg(app->_tpl_dot), OKC);
    EXPECT_EQ(text(app->_lock_btn), "✓ 已记住（点此取消）");
    EXPECT_EQ(text(app->_lock_tip), "已自动载入记住的模板");
    EXPECT_EQ(text(app->_next_btn), "① 提取模板要求");
    EXPECT_EQ(app->input_mode.get(), "template");
    EXPECT_FALSE(app->_manual_filled);
    // The manual format stays remembered and fills its form when the user turns to it.
    EXPECT_TRUE(fs::exists(home + "/.vlm_corvin/manual_profile.json"));
    EXPECT_TRUE(app->_manual_remember);
    EXPECT_EQ(app->_manual_form_values, json::parse(R"({"body_size": "小四"})"));
    // The reset chooses it again.
    app->_reset_wizard();
    EXPECT_EQ(app->template_path.get(), a);
    EXPECT_EQ(text(app->_tpl_lbl), "模板已选择（已记住）");
}

TEST_F(Inputs, ATemplateThatCannotBeReadIsNotRemembered) {
    const std::string no_document = vlm::test::write_package(home + "/无正文.docx", {{"a.txt", "hi"}});
    const std::string no_zip = home + "/坏.docx";
    touch(no_zip, "not a package");
    for (const std::string& bad : {no_document, no_zip}) {
        boxes.clear();
        app->_template_chosen(bad);
        invoke(app->_lock_btn);
        EXPECT_FALSE(fs::exists(lock_file())) << bad;
        EXPECT_FALSE(app->_tpl_locked);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0][1], "无法记住此模板");
        EXPECT_NE(boxes[0][2].find(DAMAGED_INPUT), std::string::npos);
    }
    // Remembered, then another template chosen that cannot be read: refused, and the memory and
    // the choice stay as they were, without a question.
    const std::string good = tpl("好.docx");
    app->_template_chosen(good);
    invoke(app->_lock_btn);
    ASSERT_TRUE(app->_tpl_locked);
    const std::string kept = vlm::test_read(lock_file());
    boxes.clear();
    app->_template_chosen(no_document);
    EXPECT_TRUE(app->_tpl_locked);
    EXPECT_EQ(vlm::test_read(lock_file()), kept);
    EXPECT_EQ(app->template_path.get(), good);
    EXPECT_EQ(text(app->_lock_btn), "✓ 已记住（点此取消）");
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][1], "无法使用此模板");
    EXPECT_NE(boxes[0][2].find(DAMAGED_INPUT), std::string::npos);
}

// What the supervisor corrected in the confirmation for the remembered template is kept with it:
// the next start's re-extraction carries the corrections, and the dialog shows them.
TEST_F(Inputs, EditsConfirmedForTheRememberedTemplateOutliveARestart) {
    const std::string a = tpl("模板.docx");
    app->_template_chosen(a);
    invoke(app->_lock_btn);
    auto confirm_in_worker = [this](std::function<void(const App::DialogView&)> answer) {
        app->on_dialog_shown = std::move(answer);
        std::atomic<bool> done{false};
        std::thread w([&] {
            app->_confirm_profile_if_needed();
            done = true;
        });
        EXPECT_TRUE(test::pump_until(*tk, [&] { return done.load(); }));
        w.join();
    };
    confirm_in_worker([this](const App::DialogView& v) {
        tk->set_var(v.fields.at("正文字体").var, "黑体");
        tk->set_var(v.fields.at("正文行距").var, "固定值 22 磅");
        invoke(v.confirm);
    });
    const Json lock = json::parse(vlm::test_read(lock_file()));
    EXPECT_EQ(lock["path"], a);
    EXPECT_EQ(lock["edits"], json::parse(R"([[["levels", "body", "zh_font"], "黑体"],
        [["levels", "body", "line_val"], 22.0], [["levels", "body", "line_rule"], "exact"]])"));
    // Corrected again: the later value of a row replaces the earlier one.
    app->_profile_confirmed = false;
    confirm_in_worker([this](const App::DialogView& v) {
        tk->set_var(v.fields.at("正文字体").var, "仿宋");
        invoke(v.confirm);
    });
    stop();

    start();
    EXPECT_TRUE(test::pump_until(*tk, [&] { return app->_reextracting == 0; }));
    // Two fields corrected (the line spacing is kept as its value and rule): said until the user acts.
    EXPECT_EQ(text(app->_lock_tip), "已自动载入记住的模板（含您确认过的 2 处修改）");
    EXPECT_FALSE(test::pump_until(*tk, [&] { return text(app->_lock_tip).empty(); }, std::chrono::milliseconds(2500)));
    const std::string profile = app->profile_path.get();
    ASSERT_FALSE(profile.empty());
    const Json body = json::parse(vlm::test_read(profile))["levels"]["body"];
    EXPECT_EQ(body["zh_font"], "仿宋");
    EXPECT_EQ(body["line_rule"], "exact");
    std::map<std::string, std::string> shown;
    confirm_in_worker([&](const App::DialogView& v) {
        for (const char* row : {"正文字体", "正文行距"}) shown[row] = tk->get_var(v.fields.at(row).var);
        screenshot("confirm-remembered-edits", v.top);
        invoke(v.confirm);
    });
    EXPECT_EQ(shown, (std::map<std::string, std::string>{{"正文字体", "仿宋"}, {"正文行距", "固定值 22 磅"}}));
    // Another template is another set of requirements, and the question says what goes: refused,
    // the memory stays whole; used once, the edits are not carried over to it and stay remembered.
    const std::string other = tpl("另一模板.docx");
    choices = {"cancel"};
    app->_template_chosen(other);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].second.rfind("将记住的模板改为 另一模板.docx？您对 模板.docx 的 2 处修改将不再使用。", 0), 0u)
        << questions[0].second;
    EXPECT_EQ(text(app->_lock_tip), "");  // the user acted
    EXPECT_EQ(app->template_path.get(), a);
    EXPECT_TRUE(json::parse(vlm::test_read(lock_file())).contains("edits"));
    choices = {"once"};
    app->_template_chosen(other);
    EXPECT_EQ(app->template_path.get(), other);
    EXPECT_TRUE(app->_tpl_locked);
    EXPECT_EQ(json::parse(vlm::test_read(lock_file()))["path"], a);
    app->_profile_confirmed = false;
    confirm_in_worker([&](const App::DialogView& v) {
        shown["正文字体"] = tk->get_var(v.fields.at("正文字体").var);
        invoke(v.confirm);
    });
    EXPECT_NE(shown["正文字体"], "仿宋");
    EXPECT_TRUE(json::parse(vlm::test_read(lock_file())).contains("edits"));
    app->_reset_wizard();  // the next thesis: the remembered template again
    EXPECT_EQ(app->template_path.get(), a);
    choices = {"ok"};
    app->_template_chosen(other);
    EXPECT_FALSE(json::parse(vlm::test_read(lock_file())).contains("edits"));
    EXPECT_EQ(json::parse(vlm::test_read(lock_file()))["path"], other);
}

// Folders of theses' copies that a run ended without cleaning (the program killed) are removed at
// the next start; those of a program still running, and anything else, stay.
TEST_F(Inputs, RunFoldersAnEndedProgramLeftAreRemovedAtStart) {
    stop();
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), alive = std::to_string(::getppid());
    auto folder = [](const std::string& path) {
        fs::create_directories(path);
        touch(path + "/张三_论文.docx");
        return path;
    };
    const std::vector<std::string> doomed = {folder(temp_folder() + "/vlm_batch_" + dead + "_a1b2c3"),
                                             folder(temp_folder() + "/vlm_fix_" + dead + "_d4e5f6"),
                                             folder(system_temp_folder() + "/vlm_conv_" + dead + "_g7h8i9")};
    const std::vector<std::string> kept = {folder(temp_folder() + "/vlm_batch_" + alive + "_a1b2c3"),
                                           folder(temp_folder() + "/vlm_batch_x1y2z3"),  // no maker named
                                           folder(home + "/vlm_batch_" + dead + "_elsewhere")};
    start();
    for (const auto& d : doomed) EXPECT_FALSE(fs::exists(d)) << d;
    for (const auto& k : kept) {
        EXPECT_TRUE(fs::exists(k + "/张三_论文.docx")) << k;
        fs::remove_all(k);
    }
}

class LockOfADeletedTemplate : public Inputs {
    void prepare() override {
        touch(home + "/.vlm_corvin/template_lock.json", "{\"path\": \"" + home + "/已删除.docx\"}");
        touch(home + "/.vlm_corvin/manual_profile.json", R"({"values": {"body_size": "小四"}, "remember": true})");
    }
};

// A remembered template that was moved or renamed is said once the window is up; the memory goes
// only when the user forgets it, and follows the template to where the user finds it.
TEST_F(LockOfADeletedTemplate, IsSaidAndFoundForgottenOrLeftAsTheUserAnswers) {
    const std::string lock = vlm::test_read(lock_file());
    auto asked = [&] { return !questions.empty(); };
    ASSERT_TRUE(test::pump_until(*tk, asked));
    EXPECT_EQ(questions[0].first, "找不到记住的模板");
    EXPECT_NE(questions[0].second.find(home + "/已删除.docx"), std::string::npos);
    // Closed unanswered: nothing is lost, and the window says the template was not loaded.
    EXPECT_EQ(vlm::test_read(lock_file()), lock);
    EXPECT_FALSE(app->_tpl_locked);
    EXPECT_EQ(text(app->_lock_tip), "记住的模板未找到，本次未载入");
    EXPECT_EQ(app->input_mode.get(), "manual");  // the manual format stands in meanwhile
    EXPECT_TRUE(app->_manual_filled);

    stop();
    questions.clear();
    choices = {"forget"};
    start();
    ASSERT_TRUE(test::pump_until(*tk, asked));
    EXPECT_FALSE(fs::exists(lock_file()));
    EXPECT_EQ(text(app->_lock_btn), "记住此模板");
    EXPECT_EQ(tk->call({app->_lock_btn, "cget", "-bg"}), "#e3a93b");
    EXPECT_EQ(text(app->_lock_tip), "已取消记住");

    stop();
    touch(lock_file(), lock.substr(0, lock.size() - 1) + ", \"edits\": [[[\"levels\", \"body\", \"zh_font\"], \"黑体\"]]}");
    questions.clear();
    choices = {"ok"};
    file_answer = tpl("搬走的模板.docx");
    start();
    ASSERT_TRUE(test::pump_until(*tk, asked));
    EXPECT_NE(questions[0].second.find("1 处修改"), std::string::npos) << questions[0].second;
    EXPECT_TRUE(app->_tpl_locked);
    EXPECT_EQ(app->template_path.get(), file_answer);
    EXPECT_EQ(app->input_mode.get(), "template");
    const Json moved = json::parse(vlm::test_read(lock_file()));
    EXPECT_EQ(moved["path"], file_answer);
    EXPECT_EQ(moved["edits"].size(), 1u);
    EXPECT_TRUE(test::pump_until(*tk, [&] { return app->_reextracting == 0; }));
}

// The two questions about the remembered template as the user sees them: whole on the screen with
// their buttons, the button pressed by its label. Run under VLM_SCREEN=1024x768 too.
TEST_F(Inputs, TheRememberedTemplateQuestionsFitTheScreen) {
    const std::string a = tpl("某大学本科毕业论文模板（2026版）.docx");
    app->_template_chosen(a);
    invoke(app->_lock_btn);
    app->_tpl_edits = json::parse(R"([[["levels", "body", "zh_font"], "黑体"], [["levels", "body", "line_val"], 22.0],
                                      [["levels", "body", "line_rule"], "exact"]])");
    app->ask_choice = [this](const std::string& t, const std::string& m,
                             const std::vector<std::pair<std::string, std::string>>& b) { return app->_modal(t, m, b); };
    const int sw = std::stoi(tk->call({"winfo", "screenwidth", "."})), sh = std::stoi(tk->call({"winfo", "screenheight", "."}));
    auto press_when_up = [&](const std::string& shot, const std::string& label) {
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [this, poll, shot, label, sw, sh] {
            for (const auto& w : tk::split_list(*tk, tk->call({"winfo", "children", "."}))) {
                if (w.rfind(".modal", 0) != 0 || tk->call({"winfo", "viewable", w}) != "1") continue;
                settle();
                auto at = [&](const std::string& x, const char* q) { return std::stoi(tk->call({"winfo", q, x})); };
                EXPECT_GE(at(w, "rootx"), 0);
                EXPECT_GE(at(w, "rooty"), 0);
                EXPECT_LE(at(w, "rootx") + at(w, "width"), sw) << shot;
                EXPECT_LE(at(w, "rooty") + at(w, "height"), sh) << shot;
                std::string pressed;
                for (const auto& b : tk::split_list(*tk, tk->call({"winfo", "children", w + ".btns"}))) {
                    EXPECT_EQ(tk->call({"winfo", "viewable", b}), "1") << b;
                    EXPECT_LE(at(b, "rooty") + at(b, "height"), sh) << b;
                    if (tk->call({b, "cget", "-text"}) == label) pressed = b;
                }
                screenshot(shot, w);
                ASSERT_FALSE(pressed.empty()) << label;
                tk->call({pressed, "invoke"});
                return;
            }
            tk->after(20, *poll);
        };
        tk->after(20, *poll);
    };
    press_when_up("question-replace-remembered-template", "仅本次使用");
    app->_template_chosen(tpl("另一所大学研究生学位论文格式模板.docx"));
    EXPECT_EQ(json::parse(vlm::test_read(lock_file()))["path"], a);
    app->_tpl_locked = false;  // as the start-up finds a remembered template gone
    app->_paint_lock_btn();
    press_when_up("question-remembered-template-missing", "暂不处理");
    app->_ask_missing_template(home + "/已搬走的文件夹/某大学本科毕业论文模板（2026版）.docx");
    EXPECT_TRUE(fs::exists(lock_file()));
    settle();
    screenshot("remembered-template-left-for-later");
}

// A thesis name typed or pasted into the file dialog, blanks and all, opens as the one file it
// names; several names still read as a list, and a name that is not there is said in Chinese.
TEST_F(Inputs, ATypedPathWithBlanksOpensWhole) {
    fs::create_directories(home + "/张 三");
    const std::string one = tpl("张 三/本科 毕业论文 初稿.docx"), other = tpl("张 三/乙 稿.docx");
    settle();
    auto type_and_open = [&](const std::string& typed) {
        test::when_up(*tk, ".__tk_filedialog", [&, typed] {
            const std::string ent = ".__tk_filedialog.contents.f2.ent";
            tk->call({ent, "delete", "0", "end"});
            tk->call({ent, "insert", "0", typed});
            tk->call({".__tk_filedialog.contents.f2.ok", "invoke"});
        });
        return app->_tk_open_files("选择待处理论文（可多选批量导入）");
    };
    EXPECT_EQ(type_and_open(one), std::vector<std::string>{one});
    EXPECT_EQ(type_and_open("  " + one + " "), std::vector<std::string>{one});
    EXPECT_EQ(type_and_open(tk::list({one, other})), (std::vector<std::string>{one, other}));
    EXPECT_EQ(tk->eval_script(R"(namespace eval ::tk::dialog::file {::msgcat::mc "File \"%1\$s\"  does not exist." /x/论文.docx})"),
              "文件 \"/x/论文.docx\" 不存在。");
}

// Results made with inputs that changed since are not offered: the wizard goes back to the first
// step the change makes stale. Closing while results wait unsaved asks first.
TEST_F(Inputs, AChangedInputResetsTheStepsAndUnsavedResultsAreNotDroppedUnasked) {
    std::vector<std::string> asked;
    bool answer = false;
    app->ask_yes_no = [&](const std::string& title, const std::string& msg) {
        asked.push_back(title + "|" + msg);
        return answer;
    };
    auto made_delivery = [&] {
        app->thesis_paths = {tpl("论文.docx")};
        app->thesis_path.set(app->thesis_paths.front());
        app->step_index = 2;
        app->_fix_phase["annotate"] = "fixed";
        app->_fix_outs["annotate"] = {};
        app->_refresh_wizard();
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        int step;
        const char* next;
    };
    const std::vector<Case> cases = {
        {"another template", [&] { app->_template_chosen(tpl("另一模板.docx")); }, 0, "① 提取模板要求"},
        {"the manual source", [&] {
             app->input_mode.set("manual");
             app->_set_input_mode();
         }, 0, "① 填写格式要求"},
        {"the profile dropped", [&] { app->_clear_profile(); }, 0, "① 提取模板要求"},
        {"another thesis", [&] {
             files_answer = {tpl("另一篇.docx")};
             invoke(pick_input());
         }, 1, "② 开始检查"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->input_mode.set("template");
        app->_set_input_mode();
        made_delivery();
        ASSERT_TRUE(app->_results_unsaved());
        c.change();
        EXPECT_EQ(app->step_index, c.step);
        EXPECT_TRUE(app->_fix_outs.empty());
        EXPECT_FALSE(app->_results_unsaved());
        EXPECT_EQ(text(app->_next_btn), c.next);
    }
    // Nothing waits: the window closes without a word.
    tk->eval_script("eval [wm protocol . WM_DELETE_WINDOW]");
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(tk->window_closed());
    stop();
    start();
    app->ask_yes_no = [&](const std::string& title, const std::string& msg) {
        asked.push_back(title + "|" + msg);
        return answer;
    };
    made_delivery();
    tk->eval_script("eval [wm protocol . WM_DELETE_WINDOW]");
    EXPECT_EQ(asked, std::vector<std::string>{"退出|结果尚未保存，确定退出？"});
    EXPECT_FALSE(tk->window_closed());
    answer = true;
    tk->eval_script("eval [wm protocol . WM_DELETE_WINDOW]");
    EXPECT_TRUE(tk->window_closed());
}

// The reviewer's name signs every comment: typed once, it is there at the next start.
TEST_F(Inputs, TheReviewersNameIsRemembered) {
    EXPECT_EQ(app->author_var.get(), "Velmora·Corvin版");
    const std::string e = app->_author_entry;
    tk->call({"focus", "-force", e});
    ASSERT_TRUE(test::pump_until(*tk, [&] { return tk->call({"focus"}) == e; }));
    tk->call({e, "delete", "0", "end"});
    tk->call({e, "insert", "0", "王老师"});
    tk->call({"event", "generate", e, "<KeyRelease>", "-keysym", "A"});
    EXPECT_TRUE(test::pump_until(*tk, [&] { return fs::exists(home + "/.vlm_corvin/reviewer.json"); }));
    stop();
    start();
    EXPECT_EQ(app->author_var.get(), "王老师");
}

// A remembered manual format is a filled one whenever the user turns to it: after a remembered
// template stood first at start, and after the wizard was reset.
TEST_F(Inputs, ARememberedManualFormatCountsAsFilled) {
    app->_template_chosen(tpl("模板.docx"));
    invoke(app->_lock_btn);
    touch(home + "/.vlm_corvin/manual_profile.json", R"({"values": {"body_size": "小四"}, "remember": true})");
    stop();
    start();
    ASSERT_TRUE(app->_tpl_locked);
    EXPECT_TRUE(test::pump_until(*tk, [&] { return app->_reextracting == 0; }));
    app->input_mode.set("manual");
    app->_set_input_mode();
    EXPECT_TRUE(app->_manual_filled);
    EXPECT_EQ(text(*app->_manual_status), "✓ 已填写手动格式（点此修改）");
    EXPECT_EQ(text(app->_next_btn), "① 使用手动格式");
    EXPECT_EQ(app->profile_path.get(), app->manual_profile_path);
    app->_reset_wizard();
    EXPECT_TRUE(app->_manual_filled);
    EXPECT_EQ(text(app->_next_btn), "① 使用手动格式");
    // Pressed, the step takes the format as it is.
    app->thesis_paths = {tpl("论文.docx")};
    invoke(app->_next_btn);
    EXPECT_TRUE(test::pump_until(*tk, [&] { return test::run_finished(*app); }));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Inputs, UnusableLocksRestoreNothingAreSetAsideAndSaidSo) {
    std::string a = tpl("a.docx");
    for (const std::string& content : {std::string("{\"path\": \"\"}"), std::string("{\"other\": 1}"),
                                       std::string("{\"path\": "), std::string("[\"" + a + "\"]"),
                                       std::string("{\"path\": 5}")}) {
        stop();
        touch(lock_file(), content);
        start();
        EXPECT_FALSE(app->_tpl_locked) << content;
        EXPECT_EQ(app->template_path.get(), "") << content;
        EXPECT_EQ(text(app->_lock_btn), "记住此模板");
        EXPECT_EQ(tk->call({app->_lock_btn, "cget", "-bg"}), "#fff8ec");  // the look it was made with
        // Kept aside to look at, not read again at the next start.
        EXPECT_FALSE(fs::exists(lock_file())) << content;
        EXPECT_EQ(vlm::test_read(lock_file() + ".bad"), content);
        EXPECT_EQ(app->status_var.get(), LOST_TEMPLATE);
    }
    stop();
    touch(lock_file(), "{\"path\": \"" + a + "\", \"since\": \"2026\"}");  // further keys are ignored
    start();
    EXPECT_EQ(app->template_path.get(), a);
}

TEST_F(Inputs, ACorruptRememberedFileIsSetAsideAndTheWindowSaysWhatWasLost) {
    const std::string manual = home + "/.vlm_corvin/manual_profile.json";
    struct Case {
        const char* name;
        std::string file, content, said;
    };
    const std::vector<Case> cases = {
        {"template: garbage", lock_file(), "\x01\xff garbage", LOST_TEMPLATE},
        {"template: cut short", lock_file(), "{\"path\": \"/x/a.do", LOST_TEMPLATE},
        {"template: a list", lock_file(), "[1, 2]", LOST_TEMPLATE},
        {"template: an empty file", lock_file(), "", LOST_TEMPLATE},
        {"manual: garbage", manual, "\xef\xbb\xbf\x00\x00", LOST_MANUAL_FORMAT},
        {"manual: cut short", manual, "{\"values\": {\"body_size\": \"小", LOST_MANUAL_FORMAT},
        {"manual: values of another kind", manual, "{\"values\": [\"小四\"], \"remember\": true}", LOST_MANUAL_FORMAT},
        {"manual: a number", manual, "42", LOST_MANUAL_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop();
        touch(c.file, c.content);
        start();
        EXPECT_EQ(app->status_var.get(), c.said);
        EXPECT_EQ(fg(app->status_lbl), std::string(ERRC));
        EXPECT_EQ(app->input_mode.get(), "template");
        EXPECT_FALSE(app->_tpl_locked);
        EXPECT_FALSE(fs::exists(c.file));
        EXPECT_EQ(vlm::test_read(c.file + ".bad"), c.content);
        fs::remove(c.file + ".bad");
        // Set aside, it is not read again: the next start says nothing.
        stop();
        start();
        EXPECT_EQ(app->status_var.get(), "请按步骤操作");
    }
    // Both lost at once are both said, on a line the window shows whole.
    stop();
    touch(lock_file(), "{");
    touch(manual, "{");
    start();
    EXPECT_EQ(app->status_var.get(), LOST_BOTH);
    settle();
    const int right = std::stoi(tk->call({"winfo", "rootx", app->status_lbl})) +
                      std::stoi(tk->call({"winfo", "width", app->status_lbl}));
    EXPECT_LE(right, std::stoi(tk->call({"winfo", "rootx", app->root})) + std::stoi(tk->call({"winfo", "width", app->root})));
    EXPECT_GE(std::stoi(tk->call({"winfo", "width", app->status_lbl})),
              std::stoi(tk->call({"winfo", "reqwidth", app->status_lbl})));
    screenshot("lost-settings", app->root);
}

TEST_F(Inputs, AFailedReextractionAtStartIsSaidAndLeavesNoPartFile) {
    stop();
    const std::string bad = home + "/坏模板.docx";
    touch(bad, "not a package");
    touch(lock_file(), "{\"path\": \"" + bad + "\"}");
    start();
    EXPECT_TRUE(app->_tpl_locked);  // the template stays chosen
    EXPECT_TRUE(test::pump_until(*tk, [&] { return app->_reextracting == 0; }));
    ASSERT_EQ(app->_reextracting, 0);
    EXPECT_EQ(app->status_var.get(), REEXTRACT_FAILED);
    EXPECT_EQ(fg(app->status_lbl), std::string(ERRC));
    const auto msgs = app->debug_messages();
    EXPECT_TRUE(std::any_of(msgs.begin(), msgs.end(), [&](const std::string& m) {
        return m.starts_with("[记住的模板重新提取失败] ") && m.find(bad) != std::string::npos;
    }));
    for (const auto& e : fs::directory_iterator(temp_folder()))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

TEST(TempFolder, IsTheUsersOwnAndNeverOneSomeoneElseHolds) {
    const std::string dir = scratch("vlm_tmp");
    const std::string old = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", dir.c_str(), 1);
    const std::string own = dir + "/vlm-" + std::to_string(::geteuid());
    auto mode_of = [](const std::string& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_mode & 07777;
    };
    EXPECT_EQ(temp_folder(), own);
    EXPECT_EQ(mode_of(own), 0700u);
    // Opened up by someone, it is closed again.
    ::chmod(own.c_str(), 0777);
    EXPECT_EQ(temp_folder(), own);
    EXPECT_EQ(mode_of(own), 0700u);
    // A link or a file planted at the name is never used.
    fs::remove_all(own);
    fs::create_directory(dir + "/elsewhere");
    fs::create_directory_symlink(dir + "/elsewhere", own);
    const std::string other = temp_folder();
    EXPECT_NE(other, own);
    EXPECT_TRUE(other.starts_with(own + "-")) << other;
    EXPECT_EQ(mode_of(other), 0700u);
    EXPECT_TRUE(fs::is_empty(dir + "/elsewhere"));
    if (old.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", old.c_str(), 1);
    fs::remove_all(dir);
}

// The re-extraction's thread, held until the test lets it finish.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false, entered = false;
    void enter_and_wait() {
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    }
    void wait_entered() {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    void release() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
};

TEST_F(Inputs, AReextractionOfATemplateNoLongerChosenIsNotKept) {
    std::string a = tpl("a.docx");
    app->_template_chosen(a);
    app->_save_template_lock(a);
    std::string profile_a = home + "/vlm_profile_a.json";
    touch(profile_a, "{}");
    auto gate = std::make_shared<Gate>();
    app->_reextract = [this, gate, profile_a](const std::string& src) -> std::optional<std::string> {
        EXPECT_FALSE(tk->on_window_thread());
        gate->enter_and_wait();
        // As the extraction does: the profile is put in use from the window thread.
        tk->post([this, profile_a] {
            app->profile_path.set(profile_a);
            app->_update_profile_box();
        });
        return src == "" ? std::nullopt : std::optional<std::string>(profile_a);
    };
    app->_reset_wizard();  // restores the template and starts the re-extraction; returns at once
    gate->wait_entered();
    EXPECT_EQ(app->_reextracting, 1);
    file_answer = tpl("b.docx");
    choices = {"once"};
    invoke(pick_template());
    gate->release();
    while (app->_reextracting > 0) tk->update();
    EXPECT_EQ(app->template_path.get(), file_answer);
    EXPECT_EQ(app->profile_path.get(), "");
    EXPECT_FALSE(app->packed(app->profile_box));

    // With the template still chosen, the profile stays in use.
    app->_reextract = [this, profile_a](const std::string&) -> std::optional<std::string> {
        tk->post([this, profile_a] { app->profile_path.set(profile_a); });
        return profile_a;
    };
    app->_reset_wizard();
    while (app->_reextracting > 0) tk->update();
    EXPECT_EQ(app->profile_path.get(), profile_a);
}

class Pages : public Inputs {
protected:
    // A wrapped label's lines as Chinese is set: each within the wrap length in the label's font,
    // none opening with a closing sign, and no opening sign or word left at a line's end.
    void expect_set_as_chinese(const std::string& lbl) {
        const int width = to_int(tk->call({lbl, "cget", "-wraplength"}));
        ASSERT_GT(width, 0) << lbl;
        const std::string font = tk->call({lbl, "cget", "-font"});
        for (const auto& line : text::split(text(lbl), "\n")) {
            if (line.empty()) continue;
            EXPECT_LE(to_int(tk->call({"font", "measure", font, line})), width) << line;
            const std::u32string cps = text::to_u32(line);
            EXPECT_EQ(std::u32string_view(U"，。、；：！？）」』》】”…").find(cps.front()), std::u32string_view::npos) << line;
            EXPECT_EQ(std::u32string_view(U"（「『《【“").find(cps.back()), std::u32string_view::npos) << line;
        }
    }
};

TEST_F(Pages, AboutWindow) {
    std::string top = show_about(*tk, ".");
    std::string second = show_about(*tk, ".");
    EXPECT_NE(top, second);
    tk->call({"destroy", second});
    settle();
    EXPECT_EQ(tk->call({"wm", "title", top}), "关于 · Velmora·Corvin版");
    // Over the main window, whose corner it starts from.
    EXPECT_EQ(tk->call({"wm", "transient", top}), ".");
    EXPECT_GE(to_int(tk->call({"winfo", "rootx", top})), to_int(tk->call({"winfo", "rootx", "."})));
    EXPECT_GE(to_int(tk->call({"winfo", "rooty", top})), to_int(tk->call({"winfo", "rooty", "."})));
    EXPECT_EQ(tk->call({"wm", "minsize", top}), "520 560");
    EXPECT_EQ(tk->call({"wm", "resizable", top}), "1 1");
    EXPECT_EQ(tk->call({"winfo", "width", top}), "565");
    EXPECT_EQ(tk->call({"winfo", "height", top}), "680");
    std::string inner = top + ".page.inner";
    EXPECT_EQ(text(inner + ".l1"), "V e l m o r a");
    EXPECT_EQ(text(inner + ".l2"), "版本 v1.1.29");
    auto wrap = [&](const std::string& l) { return tk->call({inner + "." + l, "cget", "-wraplength"}); };
    int width = to_int(tk->call({"winfo", "width", inner}));
    EXPECT_EQ(width, to_int(tk->call({"winfo", "width", top + ".page"})));
    for (const char* l : {"l5", "l7", "l8", "l9"}) {
        EXPECT_EQ(wrap(l), std::to_string(width - 88)) << l;
        expect_set_as_chinese(inner + "." + l);
    }
    for (const char* l : {"l1", "l2", "l4"}) EXPECT_EQ(wrap(l), "0") << l;
    screenshot("about-window", top);
    tk->call({"wm", "geometry", top, "700x600"});
    settle();
    width = to_int(tk->call({"winfo", "width", inner}));
    EXPECT_EQ(wrap("l8"), std::to_string(width - 88));
    EXPECT_TRUE(app->packed(app->_template_box));  // the main window is untouched
}

TEST_F(Pages, HelpWindow) {
    std::string top = show_help(*tk, ".");
    settle();
    EXPECT_EQ(tk->call({"wm", "title", top}), "使用帮助 · Velmora·Corvin版");
    EXPECT_EQ(tk->call({"wm", "transient", top}), ".");
    EXPECT_EQ(tk->call({"wm", "minsize", top}), "680 560");
    EXPECT_EQ(tk->call({"winfo", "width", top}), "805");
    std::string inner = top + ".page.inner";
    auto kids = tk::split_list(*tk, tk->call({"pack", "slaves", inner}));
    // Heading, introduction, rule, 2 sections of heading and rule, 9 entries of two labels, spacer.
    ASSERT_EQ(kids.size(), 3u + 4u + 18u + 1u);
    EXPECT_EQ(text(kids[0]), "使 用 帮 助");
    EXPECT_EQ(text(kids[3]), "一、怎么用");
    EXPECT_EQ(text(kids[5]), "1. 导入论文");
    // Each of the first step's four lines begins a line of its own, however they wrap.
    const auto step1 = text::split(text(kids[6]), "\n");
    for (const char* start : {"在主界面「文件选择」", "·「选择论文…」", "·「选择文件夹…」", "下方会实时显示"})
        EXPECT_EQ(std::count_if(step1.begin(), step1.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }),
                  1)
            << start;
    EXPECT_EQ(text(kids[17]), "Q1 · 什么是「模板驱动」？没有模板可用吗？");
    int width = to_int(tk->call({"winfo", "width", inner}));
    for (std::size_t i : {5u, 6u, 17u, 24u}) EXPECT_EQ(tk->call({kids[i], "cget", "-wraplength"}), std::to_string(width - 80));
    for (std::size_t i : {0u, 1u, 3u}) EXPECT_EQ(tk->call({kids[i], "cget", "-wraplength"}), "0");
    // The scroll region reaches the end of the page, the spacer and its 18 pixels included.
    auto region = tk::split_list(*tk, tk->call({top + ".page", "cget", "-scrollregion"}));
    ASSERT_EQ(region.size(), 4u);
    EXPECT_EQ(to_int(region[3]), to_int(tk->call({"winfo", "height", inner})));
    screenshot("help-window", top);
    // Every entry wraps as Chinese is set, at the width the page opens with and at others; the
    // toolkit alone would leave "（Word" at a line's end and start the next with "；".
    for (const char* size : {"", "680x600", "1100x600"}) {
        if (*size) {
            tk->call({"wm", "geometry", top, size});
            settle();
        }
        for (const auto& k : kids)
            if (tk->call({"winfo", "class", k}) == "Label" && tk->call({k, "cget", "-wraplength"}) != "0")
                expect_set_as_chinese(k);
    }
    width = to_int(tk->call({"winfo", "width", inner}));
    EXPECT_EQ(tk->call({kids[6], "cget", "-wraplength"}), std::to_string(width - 80));
    region = tk::split_list(*tk, tk->call({top + ".page", "cget", "-scrollregion"}));
    EXPECT_EQ(to_int(region[3]), to_int(tk->call({"winfo", "height", inner})));
}

TEST_F(Pages, TheWheelScrollsThePageUnderThePointerOnly) {
    // Content taller than the body, so that a stray turn would show in the main window.
    const std::string tall = tk->call({"winfo", "parent", app->_mode_frame}) + ".tall_probe";
    tk->call({"frame", tall, "-height", "600"});
    tk->call({"pack", tall});
    std::string top = show_help(*tk, ".");
    settle();
    auto view = [&](const std::string& canvas) { return tk::split_list(*tk, tk->call({canvas, "yview"})).at(0); };
    const std::string page = top + ".page", body = view(app->_body_cv);
    ASSERT_NE(tk::split_list(*tk, tk->call({app->_body_cv, "yview"})).at(1), "1.0");
    // Over an entry's text, a section title and the page's background alike.
    auto kids = tk::split_list(*tk, tk->call({"pack", "slaves", top + ".page.inner"}));
    tk->call({"event", "generate", kids.at(6), "<Button-5>"});
    const std::string once = view(page);
    EXPECT_NE(once, "0.0");
    tk->call({"event", "generate", kids.at(3), "<Button-5>"});
    EXPECT_GT(std::stod(view(page)), std::stod(once));
    tk->call({"event", "generate", top + ".page.inner", "<Button-4>"});
    tk->call({"event", "generate", page, "<Button-4>"});
    EXPECT_EQ(view(page), "0.0");
    EXPECT_EQ(view(app->_body_cv), body);
    // A dialog over the main window: a turn over it moves nothing behind it.
    test::when_up(*tk, ".modal1", [&] {
        tk->call({"event", "generate", ".modal1.msg", "<Button-5>"});
        EXPECT_EQ(view(app->_body_cv), body);
        tk->call({".modal1.btns.b0", "invoke"});
    });
    app->_modal("提示", "处理完成", {{"ok", "完成"}});
    // Over the main window itself it scrolls the body.
    tk->call({"event", "generate", app->_thesis_lbl, "<Button-5>"});
    EXPECT_NE(view(app->_body_cv), body);
}

}  // namespace
}  // namespace vlm::gui
