// Results of runs: result names of a batch, moving files out of the batch folder, and batch runs
// and exports on a real window under a display, with fake engines and with the real ones on the
// corpus, up to the completion dialogs.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/paths.hpp"
#include "vlm_app/gui/results.hpp"
#include "vlm_app/gui/wizard.hpp"

#include "vlm_app/engine/engine.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include "tests/gui/window_fixture.hpp"
#include "tests/support/fixture.hpp"
#include "tests/support/office.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace vlm::gui {
namespace {

namespace fs = std::filesystem;
using test::arg_after;

// The error code keeps a folder that cannot be opened from throwing; it gives an empty set, which
// then fails the caller's comparison.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
    return out;
}

// The non-empty rows of a workbook's sheet as an independent reader sees them, cells joined by "|".
std::vector<std::string> xlsx_rows(const std::string& path) {
    // Trailing empty cells are dropped and blank rows skipped, so an index into the result counts
    // the rows with content, not the sheet's row numbers.
    static const char* script =
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "for row in ws.iter_rows(values_only=True):\n"
        "    cells = ['' if v is None else str(v) for v in row]\n"
        "    while cells and not cells[-1]: cells.pop()\n"
        "    if cells: print('|'.join(cells))\n";
    // With -c, Python puts the first argument after the script at sys.argv[1], which is the
    // workbook's path.
    auto r = vlm::test::run_bin("/usr/bin/python3", {"-c", script, path});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (at < r.out.size()) {
        std::size_t nl = r.out.find('\n', at);
        // A last line without a newline still counts; at then moves past the end and the loop
        // stops.
        if (nl == std::string::npos) nl = r.out.size();
        rows.push_back(r.out.substr(at, nl - at));
        at = nl + 1;
    }
    return rows;
}

// Dialog texts are compared after this, so the expected text has to go through it as well when it
// has line breaks of its own.
std::string flat(const std::string& s) { return text::replace_all(s, "\n", ""); }

// The stem names result files and must be unique in the batch, while the label is shown to people
// and changes only when the file name itself repeats. The second 论文.docx cannot take （2）, which
// the fourth path owns, so it gets （3）, and 论文.doc gets （4）.
TEST(BatchNames, EqualStemsGetNumbersThatNoThesisOwns) {
    const std::vector<std::string> paths = {"/a/论文.docx", "/b/论文.docx",     "/c/论文.doc", "/d/论文（2）.docx",
                                            "/e/Paper.docx", "/f/paper.docx", "/g/a.b.docx", "/h/a.b.docx"};
    const std::vector<std::pair<std::string, std::string>> want = {
        {"论文", "论文.docx"},          // the first keeps its own
        {"论文（3）", "论文（3）.docx"},  // 论文（2） is a thesis's own stem
        {"论文（4）", "论文.doc"},        // another file name keeps its label
        {"论文（2）", "论文（2）.docx"},
        {"Paper", "Paper.docx"},
        {"paper（2）", "paper.docx"},  // a file system that ignores case would merge them
        {"a.b", "a.b.docx"},
        {"a.b（2）", "a.b（2）.docx"},
    };
    const std::vector<BatchName> got = batch_names(paths);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].stem, want[i].first) << paths[i];
        EXPECT_EQ(got[i].label, want[i].second) << paths[i];
    }
}

// The refused neighbour vlm_batch_xy begins with the folder's whole name, so a plain prefix
// comparison would accept it. Paths through a link and with .. must be resolved first, and a path
// that does not exist yet must still be judged.
TEST(PathInside, FolderItselfBelowItAndNeighbours) {
    vlm::test::TempDir tmp;
    const std::string f = tmp.file("vlm_batch_x");
    fs::create_directories(f + "/sub");
    fs::create_directory_symlink(f, tmp.file("link"));
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {f, true},          {f + "/", true},           {f + "/sub/new/deeper", true}, {tmp.file("link/sub"), true},
        {f + "/../x", false}, {tmp.file("vlm_batch_xy"), false}, {tmp.path(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(path_inside(c.path, f), c.inside) << c.path;
}

// A rename cannot cross file systems, so the move has to copy and then delete. This checks what a
// plain rename would have kept: content, permissions and modification time.
TEST(MoveFile, AcrossFileSystemsKeepsContentModeAndTimesAndReplacesALink) {
    vlm::test::TempDir tmp;
    char shm_tmpl[] = "/dev/shm/vlm_move_XXXXXX";
    if (!::mkdtemp(shm_tmpl)) GTEST_SKIP() << "no second file system";
    const std::string shm = shm_tmpl;
    const std::string from = tmp.file("结果.docx"), victim = tmp.file("别处.txt"), to = shm + "/结果.docx";
    fileio::write_output(from, "新结果");
    ::chmod(from.c_str(), 0640);
    // A time far in the past cannot be mistaken for the moment of the copy, so the check below
    // tells a kept time from a new one.
    const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, from.c_str(), old_times, 0);
    fileio::write_output(victim, "别处的文件");
    fs::create_symlink(victim, to);  // a link at the target is replaced, never written through

    move_file(from, to);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_FALSE(fs::is_symlink(to));
    EXPECT_EQ(fileio::read_file(to), "新结果");
    // Had the copy been written through the link, this unrelated file would now hold the new
    // result.
    EXPECT_EQ(fileio::read_file(victim), "别处的文件");
    struct stat st {};
    ::stat(to.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(names_in(shm), (std::set<std::string>{"结果.docx"}));  // no temporary copy left

    // A failure names both paths and leaves the source.
    fileio::write_output(from, "又一个");
    // A folder under the target's name cannot be replaced by a file, which forces the failure.
    fs::create_directory(shm + "/夹");
    EXPECT_THROW(move_file(from, shm + "/夹"), Error);
    EXPECT_EQ(fileio::read_file(from), "又一个");
    // The failed move must clean up after itself too: no partial copy beside the target.
    EXPECT_EQ(names_in(shm), (std::set<std::string>{"结果.docx", "夹"}));
    // This folder lies outside the TempDir, so nothing else removes it.
    fs::remove_all(shm);
}

// ---- Runs and exports on the window ----

std::mutex g_m;
// The argument lists of the fake engines' calls. The engines append under g_m while a run is
// going; the tests read them after finish_run, when the worker has ended.
std::vector<std::vector<std::string>> g_checks, g_fixes;
// Makes fake_profile throw. A test sets it before its run starts, and SetUp puts it back to false.
bool g_profile_fails = false;

// Records its call and reports the same two findings for any thesis, one about font size and one
// about margins. The group workbook therefore has the categories 字号分层 and 页边距 for each thesis
// checked.
int fake_checker(const std::vector<std::string>& argv, std::ostream& out) {
    std::lock_guard l(g_m);
    g_checks.push_back(argv);
    out << "# 论文格式校验报告：" << fs::path(argv.at(1)).filename().string()
        << "\n\n- 🔴 **[高]** 正文字号不符\n- 🟡 **[中]** 页边距与模板不一致\n";
    return 0;
}

// Fails the fix (never the annotation) of a thesis whose name holds "修不好".
int fake_fix(const std::vector<std::string>& argv, std::ostream& out) {
    {
        std::lock_guard l(g_m);
        g_fixes.push_back(argv);
    }
    // The same engine makes the annotated copy and the corrected one; --no-modify marks the first.
    // In a both delivery a thesis can thus pass one half and fail the other.
    const bool annotate = std::find(argv.begin(), argv.end(), "--no-modify") != argv.end();
    if (!annotate && argv.at(1).find("修不好") != std::string::npos) throw Error("修正引擎出错了");
    // The short contents are markers: a test that finds "copy" in a saved file knows that this
    // engine's output replaced what was there.
    fileio::write_output(argv.at(2), "copy");
    if (auto x = arg_after(argv, "--xlsx"); !x.empty()) fileio::write_output(x, "xlsx");
    if (auto r = arg_after(argv, "--report"); !r.empty()) fileio::write_output(r, "report");
    out << "# 标题样式套用报告\n";
    return 0;
}

// Stands in for reading the template; it returns a minimal profile, or throws to end the run
// before any thesis.
int fake_profile(const std::vector<std::string>&, std::ostream& out) {
    if (g_profile_fails) throw Error("模板引擎出错了");
    out << R"({"source": "模板"})";
    return 0;
}

// Opens a real window with its dialogs replaced by recorders and scripted answers. A test chooses
// theses, sets the step, calls _run_step and then finish_run, after which boxes, modals, statuses
// and the files on disk tell what happened. HOME and the engines are process-wide, so TearDown
// puts them back.
class Results : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here still runs TearDown, which therefore returns early when no interpreter was
        // made.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        // What the window remembers (the folder saved to) stays in the test's own folder.
        old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
        fs::create_directories(dir.file("home"));
        ::setenv("HOME", dir.file("home").c_str(), 1);
        // HOME has to be changed before this line, or the window could read the real user's
        // remembered folder.
        app = test::open_window(tk);
        app->message_box = [this](const std::string& icon, const std::string& title, const std::string& msg) {
            boxes.push_back({icon, title, msg});
        };
        // Records the title and start folder of each request, then answers from the queue.
        app->choose_directory = [this](const std::string& t, const std::optional<std::string>& initialdir) {
            folder_titles.push_back(t);
            folder_starts.push_back(initialdir);
            // An empty queue answers with an empty path, which the window takes as a cancel. A
            // test that sets no answer therefore tests the cancelled chooser.
            if (folder_answers.empty()) return std::string();
            std::string a = folder_answers.front();
            folder_answers.pop_front();
            return a;
        };
        // Agrees to overwriting by default; the test about existing files puts in its own answer.
        app->ask_yes_no = [](const std::string&, const std::string&) { return true; };
        app->save_file_dialog = [this](const App::SaveFileRequest&) { return save_answer; };
        {
            std::lock_guard l(g_m);
            g_checks.clear();
            g_fixes.clear();
            g_profile_fails = false;
        }
        // The derived fixture clears fakes before calling this SetUp, which leaves the real
        // engines in place. The returned functions are kept for TearDown.
        if (fakes) {
            old_checker = engine::replace_engine_main(engine::FORMAT_CHECKER, &fake_checker);
            old_fix = engine::replace_engine_main(engine::HEADINGS_FIX, &fake_fix);
            old_profile = engine::replace_engine_main(engine::FORMAT_PROFILE, &fake_profile);
        }
        // Every status the window shows, in order.
        std::string cmd = tk->command("status_seen", [this](const tk::Words&) {
            statuses.push_back(app->status_var.get());
            return std::string();
        });
        // The trace fires on each write to the variable, so a progress text that is overwritten
        // moments later is still recorded.
        tk->eval_script("trace add variable " + app->status_var.name() + " write {" + cmd + "}");
        // Has to be armed before any run: a completion dialog waits for its answer, and nobody is
        // there to click.
        close_modals();
        tk->update();
    }
    void TearDown() override {
        if (!tk) return;
        // The worker may still be posting to the window, so it must end before the window, the
        // interpreter and the fake engines are taken away.
        finish_run();
        // A test that cancelled its export leaves the batch folder behind. After a successful
        // export it is already gone, and removing it again does nothing.
        if (app->_batch_tmp) fs::remove_all(*app->_batch_tmp);
        // The window goes before the interpreter it was built on.
        app.reset();
        tk.reset();
        if (fakes) {
            engine::replace_engine_main(engine::FORMAT_CHECKER, old_checker);
            engine::replace_engine_main(engine::HEADINGS_FIX, old_fix);
            engine::replace_engine_main(engine::FORMAT_PROFILE, old_profile);
        }
        ::setenv("HOME", old_home.c_str(), 1);
    }
    // Completion dialogs: title and text kept, a picture taken when asked, answered "完成".
    void close_modals() {
        // Looks for dialogs every 20 ms from within the event loop, so it also runs while the
        // window's own code is waiting in a dialog.
        tk->after(20, [this] {
            for (const auto& w : tk::split_list(*tk, tk->call({"winfo", "children", "."})))
                if (w.rfind(".modal", 0) == 0 && tk->call({"winfo", "viewable", w}) == "1") {
                    // The picture has to be taken before the dialog is destroyed, and the name is
                    // cleared so that one request gives one picture.
                    if (!shot.empty()) {
                        picture(w, shot);
                        shot.clear();
                    }
                    // Lines are broken for the display; the text is compared without those breaks.
                    raw_texts.push_back(tk->call({w + ".msg", "cget", "-text"}));
                    modals.push_back({tk->call({"wm", "title", w}), flat(raw_texts.back())});
                    // Destroying the dialog ends its wait, and the code that opened it goes on.
                    tk->call({"destroy", w});
                }
            // A timer fires once, so it is set again after each look, whether or not a dialog was
            // found.
            close_modals();
        });
    }
    void picture(const std::string& window, const std::string& name) {
        // A window still being laid out or drawn would give a half-finished picture.
        EXPECT_TRUE(test::settle(*tk)) << "the window did not come to rest";
        std::string out = std::string(VLM_BIN_DIR) + "/../screenshots";
        ::mkdir(out.c_str(), 0755);
        // The img::window format of Tk's Img extension reads the pixels from the screen, so the
        // window must be visible.
        tk->call({"package", "require", "img::window"});
        std::string img = tk->call({"image", "create", "photo", "-format", "window", "-data", window});
        tk->call({img, "write", out + "/" + name + ".png", "-format", "png"});
    }
    // Until the step's worker has ended and all it posted has run (its dialogs answered).
    void finish_run() {
        EXPECT_TRUE(test::pump_until(*tk, [this] { return !app || test::run_finished(*app); })) << "the run did not end";
    }
    // Missing parent folders are made too, so theses of the same name can be placed in different
    // folders.
    std::string file(const std::string& name, const std::string& content = "x") {
        std::string p = dir.file(name);
        fileio::make_parent_folder(p);
        fileio::write_output(p, content);
        return p;
    }
    // The list and the single path are set together, as the window holds both. The list must not
    // be empty, since its first entry becomes the single path.
    void choose(const std::vector<std::string>& theses) {
        app->thesis_paths = theses;
        app->thesis_path.set(theses.front());
    }
    std::string text(const std::string& w) { return tk->call({w, "cget", "-text"}); }
    // The row of a table whose first cell is `first`, or "".
    static std::string row_of(const std::vector<std::string>& rows, const std::string& first) {
        for (const auto& r : rows)
            if (r.rfind(first + "|", 0) == 0) return r;
        return "";
    }

    // Read once in SetUp and again in TearDown, so it must not change in between.
    bool fakes = true;
    vlm::test::TempDir dir;
    // Declared before app, so app is destroyed first even without TearDown.
    std::unique_ptr<tk::Interp> tk;
    std::unique_ptr<App> app;
    // One entry for each message box: icon, title, message.
    std::vector<std::vector<std::string>> boxes;
    // Title and text of each completion dialog, without line breaks; raw_texts keeps the same
    // texts with them.
    std::vector<std::pair<std::string, std::string>> modals;
    std::vector<std::string> folder_titles, statuses, raw_texts;
    // The start folder passed to each folder chooser; nullopt means that the window suggested
    // none.
    std::vector<std::optional<std::string>> folder_starts;
    std::string old_home;
    std::deque<std::string> folder_answers;
    // shot names the picture to take of the next dialog, and save_answer is the path given to each
    // save dialog, where empty stands for no choice.
    std::string shot, save_answer;
    CommandMain old_checker = nullptr, old_fix = nullptr, old_profile = nullptr;
};

// Follows one set of results through each way an export can go: cancelled, refused, failed
// part-way, completed, and asked for once more when nothing is left. Each stage builds on the
// state the one before it left, so their order matters.
TEST_F(Results, CheckBatchWithAMissingThesisAndEqualStemsThenExportsAfterCancelAndFailedMove) {
    // Two theses share a file name in different folders, and the third path is never created.
    const std::string a = file("甲班/论文.docx"), b = file("乙班/论文.docx"), missing = dir.file("缺.docx");
    choose({a, missing, b});
    app->author_var.set(" 王老师 ");
    app->step_index = 1;
    app->_run_step();
    finish_run();
    ASSERT_TRUE(app->_batch_tmp);
    // Kept as a copy, since the folder's removal is checked after the export is over.
    const std::string tmp = *app->_batch_tmp;
    EXPECT_EQ(fs::path(tmp).parent_path(), fs::path(temp_folder()));
    EXPECT_EQ(fs::path(tmp).filename().string().rfind("vlm_batch_", 0), 0u);
    struct stat st {};
    ::stat(tmp.c_str(), &st);
    // Theses and reports wait here in the shared temporary folder, so other users must not be able
    // to read them.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* s : {"正在批量处理 3 篇论文…", "正在处理第 1/3 篇：论文.docx", "正在处理第 2/3 篇：缺.docx",
                          "正在处理第 3/3 篇：论文.docx"})
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), s), statuses.end()) << s;
    // Two checked; the one that failed is named in the dialog, not counted.
    EXPECT_EQ(app->_batch_done_n, 2);
    ASSERT_EQ(app->_batch_failures.size(), 1u);
    EXPECT_EQ(app->_batch_failures[0].file, "缺.docx");
    // The missing thesis fails before the engine is called, so two calls stand against three
    // theses.
    EXPECT_EQ(g_checks.size(), 2u);

    // The chooser was cancelled: everything waits in the batch folder, the run looks finished
    // and Next offers the export again.
    ASSERT_EQ(folder_titles, std::vector<std::string>{"选择批量检查报告保存文件夹"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (std::vector<std::string>{"info", "未导出",
                                                  "未选择保存位置，本次结果暂存在临时文件夹：\n" + tmp +
                                                      "\n\n如需导出，请点「保存结果」重新选择保存位置。"}));
    const std::set<std::string> results = {"论文_格式检查报告.docx", "论文（2）_格式检查报告.docx", "汇总_检查明细.xlsx",
                                           "汇总_全组共性问题.xlsx"};
    // Two reports and two workbooks: the missing thesis leaves no file, and the equal stems are
    // told apart by （2）.
    EXPECT_EQ(names_in(tmp), results);
    EXPECT_EQ(app->status_var.get(), "批量检查完成，请选择保存位置");
    EXPECT_EQ(text(app->bar_left), "已完成");
    EXPECT_EQ(text(app->bar_right), "第②步已完成，下一步：保存结果");
    EXPECT_FALSE(app->packed(app->_progress_frame));
    EXPECT_EQ(app->step_index, 1);
    EXPECT_EQ(text(app->_next_btn), "保存结果");
    EXPECT_EQ(tk->call({app->_next_btn, "cget", "-state"}), "normal");
    picture(".", "batch-check-waiting-for-export");

    const std::vector<std::string> rows = xlsx_rows(tmp + "/汇总_检查明细.xlsx");
    // The original name column shows 论文.docx twice; the running number and the output file tell
    // the rows apart. The missing thesis keeps its number 2, so the numbers follow the order of
    // choice.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "批量检查汇总（王老师）", "批量检查模式：格式检查", "共 3 篇，署名：王老师",
                        "每篇的检查报告已生成于本文件夹", "序号|原文件名|交付方式|输出文件|说明",
                        "1|论文.docx|格式检查|检查报告：论文_格式检查报告.docx|检查报告已生成",
                        "2|缺.docx|格式检查|（处理失败）|错误：文件不存在：" + missing,
                        "3|论文.docx|格式检查|检查报告：论文（2）_格式检查报告.docx|检查报告已生成"}));
    const std::vector<std::string> group = xlsx_rows(tmp + "/汇总_全组共性问题.xlsx");
    ASSERT_FALSE(group.empty());
    EXPECT_EQ(group[0], "全组共性问题总表（王老师）");
    // Shares of the theses checked: the missing one is none of them.
    EXPECT_EQ(row_of(group, "字号分层").rfind("字号分层|2|100%|", 0), 0u) << row_of(group, "字号分层");
    // The group table has no number column, so the second thesis is listed under its batch label
    // 论文（2）.docx.
    EXPECT_NE(row_of(group, "页边距").find("|论文.docx、论文（2）.docx"), std::string::npos) << row_of(group, "页边距");
    for (const auto& m : app->debug_messages()) EXPECT_EQ(m.find("[批量处理失败]"), std::string::npos) << m;

    // Into the batch folder itself: refused, nothing moves.
    folder_answers = {tmp + "/导出"};
    // The folder is removed after an export, so results saved below it would be deleted with it.
    app->_prompt_batch_export("check");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1][1], "导出失败");
    EXPECT_EQ(boxes[1][2].rfind("不能保存到批量结果的临时文件夹中", 0), 0u);
    EXPECT_EQ(names_in(tmp), results);

    // A move that fails part-way: the rest stays in the batch folder, which stays.
    const std::string out = dir.file("导出/报告");
    // A folder with the name of one report blocks exactly that file; the others can still move.
    fs::create_directories(out + "/论文（2）_格式检查报告.docx");
    folder_answers = {out};
    tk->call({app->_next_btn, "invoke"});
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2][1], "导出失败");
    EXPECT_NE(boxes[2][2].find("论文（2）_格式检查报告.docx"), std::string::npos) << boxes[2][2];
    // The blocked report must still be whole in the batch folder, or a retry would have nothing to
    // move.
    EXPECT_TRUE(fileio::is_regular_file(tmp + "/论文（2）_格式检查报告.docx"));
    EXPECT_EQ(app->step_index, 1);
    EXPECT_EQ(text(app->_next_btn), "保存结果");
    EXPECT_TRUE(modals.empty());

    // Tried again once the obstacle is gone: the remaining files join the moved ones.
    fs::remove(out + "/论文（2）_格式检查报告.docx");
    folder_answers = {out};
    tk->call({app->_next_btn, "invoke"});
    tk->update();
    EXPECT_EQ(boxes.size(), 3u);
    // Files moved by the failed attempt stay where they are, and this attempt adds the rest, so
    // together they make the full set.
    EXPECT_EQ(names_in(out), results);
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_EQ(app->step_index, 2);
    EXPECT_EQ(app->status_var.get(), "批量检查完成，请选择交付方式后继续");
    EXPECT_EQ(text(app->bar_right), "第②步已完成，下一步：选交付方式");
    EXPECT_EQ(text(app->_next_btn), "生成批注副本");
    ASSERT_EQ(modals.size(), 1u);
    // The dialog counts 2, not 3, and names the missing thesis with its reason.
    EXPECT_EQ(modals[0], std::make_pair(std::string("批量检查完成"), flat(batch_check_done_message(out, 2, {{"缺.docx", "文件不存在：" + missing}}))));
    EXPECT_NE(modals[0].second.find("以下 1 篇未能检查：· 缺.docx：文件不存在：" + missing), std::string::npos) << modals[0].second;

    // The folder is gone now: a further export says so and changes nothing.
    app->_prompt_batch_export("check");
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[3], (std::vector<std::string>{"error", "导出失败", "批量结果临时目录丢失，请点「上一步」重新处理。"}));
    EXPECT_EQ(app->step_index, 2);

    // Only the export that was made counts as a save: the delivery's folder chooser starts there.
    EXPECT_EQ(folder_starts, std::vector<std::optional<std::string>>(4, std::nullopt));
    // The delivery opens its own chooser at the end. With the answers used up it is cancelled, but
    // its start folder is recorded.
    app->_run_step();
    finish_run();
    ASSERT_EQ(folder_starts.size(), 5u);
    EXPECT_EQ(folder_starts.back(), std::optional<std::string>(out));
}

// With an export waiting, going back stays on the check step and gives up the waiting results, so
// the button starts a new check instead of saving.
TEST_F(Results, StepBackDropsAWaitingCheckExport) {
    choose({file("一.docx"), file("二.docx")});
    app->step_index = 1;
    app->_run_step();
    finish_run();
    ASSERT_EQ(text(app->_next_btn), "保存结果");
    app->_go_prev();
    EXPECT_EQ(app->step_index, 1);
    EXPECT_EQ(text(app->_next_btn), "② 开始检查");
}

// One thesis passes both halves of the delivery and the other fails in the correction, after its
// annotated copy was made. The finished half must be kept and exported, while the thesis itself
// counts as failed.
TEST_F(Results, BothBatchCountsThesesKeepsPassRowsAndMovesAcrossFileSystems) {
    const std::string good = file("甲.docx"), bad = file("修不好.docx");
    choose({good, bad});
    // An author of blanks counts as none: the workbook shows the default name and the engines get
    // no --author.
    app->author_var.set("   ");
    app->step_index = 2;
    app->_set_fix_mode("both");
    char shm_tmpl[] = "/dev/shm/vlm_batch_out_XXXXXX";
    // Where /dev/shm cannot be used the test goes on in its own folder, and then the export does
    // not cross file systems.
    const std::string base = ::mkdtemp(shm_tmpl) ? std::string(shm_tmpl) : dir.file("别处");
    const std::string out = base + "/新建/结果";  // not there yet: made with its parents
    folder_answers = {out};
    app->_run_step();
    finish_run();
    ASSERT_EQ(folder_titles, std::vector<std::string>{"选择批量处理结果保存文件夹"});
    EXPECT_TRUE(boxes.empty()) << boxes[0][2];
    // Six files for the good thesis, two for the one whose correction failed, and two workbooks
    // for the batch.
    EXPECT_EQ(names_in(out), (std::set<std::string>{"甲_批注副本.docx", "甲_批注副本_修改明细.xlsx", "甲_已修正.docx",
                                                     "甲_已修正_修改报告.docx", "甲_已修正_检查报告.docx",
                                                     "甲_已修正_修改明细.xlsx", "修不好_批注副本.docx",
                                                     "修不好_批注副本_修改明细.xlsx", "汇总_修改明细.xlsx",
                                                     "汇总_全组共性问题.xlsx"}));
    // The path is still remembered after the export, but the folder itself is gone.
    EXPECT_FALSE(fs::exists(*app->_batch_tmp));
    const std::string label = "批注副本 + 已修正";
    EXPECT_EQ(xlsx_rows(out + "/汇总_修改明细.xlsx"),
              (std::vector<std::string>{
                  "批量处理汇总（Velmora·Corvin版）", "批量处理模式：" + label, "共 2 篇，署名：Velmora·Corvin版",
                  "每篇的逐条修改/批注明细见同名 _修改明细.xlsx", "序号|原文件名|交付方式|输出文件|说明",
                  "1|甲.docx|" + label + "|批注副本：甲_批注副本.docx|明细见 甲_批注副本_修改明细.xlsx",
                  "1|甲.docx|" + label + "|修正稿：甲_已修正.docx|明细见 甲_已修正_修改明细.xlsx",
                  "2|修不好.docx|" + label + "|批注副本：修不好_批注副本.docx|明细见 修不好_批注副本_修改明细.xlsx",
                  "2|修不好.docx|" + label + "|（处理失败）|错误：修正引擎出错了"}));
    // The failed thesis still counts with a check of its input; no engine got an author.
    EXPECT_NE(row_of(xlsx_rows(out + "/汇总_全组共性问题.xlsx"), "字号分层").find("|修不好.docx、甲.docx"),
              std::string::npos);
    ASSERT_FALSE(g_fixes.empty());
    for (const auto& c : g_fixes) EXPECT_EQ(std::find(c.begin(), c.end(), "--author"), c.end());
    const auto msgs = app->debug_messages();
    EXPECT_NE(std::find(msgs.begin(), msgs.end(), "[批量处理失败] " + bad + " → 修正引擎出错了"), msgs.end());

    // Two theses, four rows: the count shown is that of the theses processed, the other named.
    EXPECT_EQ(app->_batch_done_n, 1);
    ASSERT_EQ(modals.size(), 1u);
    EXPECT_EQ(modals[0], std::make_pair(std::string("批量处理完成"),
                                        flat(batch_done_message("both", out, 1, {{"修不好.docx", "修正引擎出错了"}}))));
    EXPECT_EQ(app->_exported["both"], std::set<std::string>{out});
    EXPECT_EQ(app->_fix_phase["both"], "saved");
    EXPECT_TRUE(app->_all_done);
    EXPECT_EQ(app->status_var.get(), "批量处理完成，已保存至文件夹");
    EXPECT_EQ(text(app->_next_btn), "再处理一篇");
    EXPECT_EQ(text(app->bar_right), "可再处理一篇");
    fs::remove_all(base);
}

// The annotated copy of x.docx would be named x_批注副本.docx, exactly like the second thesis of the
// batch. Saving beside the theses would overwrite that thesis, so it is refused even though the
// yes/no question is answered with yes.
TEST_F(Results, ADeliveryExportNeverReplacesAThesisOfTheBatch) {
    const std::string x = file("班/x.docx"), earlier = file("班/x_批注副本.docx", "导师改过的副本");
    choose({x, earlier});
    app->step_index = 2;
    folder_answers = {fileio::dirname(x)};
    app->_run_step();
    finish_run();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][1], "导出失败");
    EXPECT_EQ(boxes[0][2], "保存文件夹中的「x_批注副本.docx」是本批次的原论文，不能被结果覆盖，请另选保存文件夹。");
    EXPECT_EQ(fileio::read_file(earlier), "导师改过的副本");
    // "fixed" means that the results are made but not saved. It must not become "saved" after a
    // refusal, or the button would stop offering the export.
    EXPECT_EQ(app->_fix_phase["annotate"], "fixed");
    EXPECT_EQ(text(app->_next_btn), "保存结果");

    // "保存结果" asks again; a cancel keeps the results, and the next choice exports them.
    tk->call({app->_next_btn, "invoke"});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1][1], "未导出");
    EXPECT_EQ(app->_fix_phase["annotate"], "fixed");
    const std::string out = dir.file("交付");
    fs::create_directory(out);
    fileio::write_output(out + "/x_批注副本.docx", "上次的");
    folder_answers = {out};
    tk->call({app->_next_btn, "invoke"});
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(fileio::read_file(out + "/x_批注副本.docx"), "copy");  // a result of an earlier run is replaced
    // The second thesis gets its own annotated copy, so its suffix appears twice.
    EXPECT_TRUE(fileio::is_regular_file(out + "/x_批注副本_批注副本.docx"));
    EXPECT_EQ(app->_fix_phase["annotate"], "saved");
}

// The profile is made once for the whole batch, so its failure is no single thesis's failure: the
// run ends with one error box, no thesis is checked and no folder is asked for.
TEST_F(Results, AProfileErrorEndsTheBatchBeforeTheFirstThesis) {
    g_profile_fails = true;
    choose({file("一.docx"), file("二.docx")});
    // A chosen template is what makes the run call the profile engine; without one,
    // g_profile_fails would have no effect.
    app->template_path.set(file("模板.docx"));
    app->step_index = 1;
    // The folder of an ended batch stays; a temporary folder of the test's own keeps it from
    // the shared one, where other tests' batches run at the same time.
    const std::string own_tmp = dir.path() + "/tmp";
    fs::create_directory(own_tmp);
    ::setenv("TMPDIR", own_tmp.c_str(), 1);
    app->_run_step();
    finish_run();
    ::unsetenv("TMPDIR");
    EXPECT_EQ(app->debug_messages().back(), "[批量错误] 模板引擎出错了");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (std::vector<std::string>{"error", "处理出错", "模板引擎出错了"}));
    EXPECT_TRUE(g_checks.empty());
    // No batch is remembered, so the button offers a new check and not an export of nothing.
    EXPECT_FALSE(app->_batch_tmp);
    EXPECT_FALSE(app->running);
    EXPECT_EQ(text(app->_next_btn), "② 开始检查");
    EXPECT_TRUE(folder_titles.empty());
}

// With a single thesis the run ends without opening a chooser, so the export is started here by
// hand.
TEST_F(Results, ABothDeliveryOfOneThesisNamesTheSavedReports) {
    choose({file("论.docx")});
    app->step_index = 2;
    app->_set_fix_mode("both");
    app->_run_step();
    finish_run();
    const std::string out = dir.file("交付");
    fs::create_directory(out);
    folder_answers = {out};
    app->_export_fix();
    ASSERT_EQ(modals.size(), 1u);
    // Both sets, the annotated copy first, each with its workbook; the reports are the corrected copy's.
    EXPECT_EQ(modals[0].first, "批注与修正完成");
    EXPECT_EQ(modals[0].second,
              flat(fix_done_message({{"批注副本", out + "/论_批注副本.docx"},
                                     {"批注明细表", out + "/论_批注副本_修改明细.xlsx"},
                                     {"修正后论文", out + "/论_已修正.docx"},
                                     {"修改报告", out + "/论_已修正_修改报告.docx"},
                                     {"检查报告", out + "/论_已修正_检查报告.docx"},
                                     {"修改明细表", out + "/论_已修正_修改明细.xlsx"}})));
}

TEST_F(Results, SavingIntoAFolderWithFilesOfTheSameNamesAsksFirst) {
    // A both delivery into a folder, and a batch into a folder: a "no" keeps the old file and
    // the results waiting; a "yes" replaces it.
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "both");
        // The second round uses the same window, so the first round's delivery must be dropped,
        // along with its recorded boxes and dialogs.
        app->_reset_wizard();
        boxes.clear();
        modals.clear();
        choose(batch ? std::vector<std::string>{file("甲.docx"), file("乙.docx")} : std::vector<std::string>{file("论.docx")});
        app->step_index = 2;
        app->_set_fix_mode("both");
        app->_run_step();
        finish_run();
        const std::string out = dir.file(batch ? "批量交付" : "交付");
        fs::create_directory(out);
        const std::string old = out + (batch ? "/甲_已修正.docx" : "/论_已修正.docx");
        // Neither the fake engine's contents nor a report can be "old", so this text shows whether
        // the file was replaced.
        fileio::write_output(old, "old");
        std::vector<std::string> asked;
        bool answer = false;
        app->ask_yes_no = [&](const std::string&, const std::string& m) {
            asked.push_back(m);
            return answer;
        };
        // Set after the run: the batch's own chooser at its end has already been cancelled, so
        // this answer goes to the export below.
        folder_answers = {out};
        if (batch) app->_export_batch_fix(); else app->_export_fix();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find(fileio::basename(old)), std::string::npos) << asked[0];
        EXPECT_EQ(fileio::read_file(old), "old");
        EXPECT_TRUE(modals.empty());
        // The batch round already has a box from that first cancel, so the last box is looked at
        // rather than their number.
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back()[1], "未导出");
        EXPECT_NE(boxes.back()[2].find("「保存结果」"), std::string::npos);
        answer = true;
        // A "no" uses up the folder answer, so the second attempt needs it again.
        folder_answers = {out};
        if (batch) app->_export_batch_fix(); else app->_export_fix();
        EXPECT_NE(fileio::read_file(old), "old");
        EXPECT_EQ(modals.size(), 1u);
    }
}

TEST_F(Results, DialogLinesBreakInsideChineseTextAndNeverBeforeAClosingSign) {
    // The dialogs are shown directly, without a run. The long folder name has no spaces, so it
    // must be broken between characters to fit.
    app->_show_batch_check_done("/tmp/某个很长的导出文件夹名称/二〇二六届本科毕业论文/检查结果", 3);
    app->_show_batch_done("/tmp/out", 12);
    ASSERT_EQ(raw_texts.size(), 2u);
    for (const auto& t : raw_texts)
        for (const auto& line : text::split(t, "\n")) {
            // Measured in the dialog's own font, since a count of characters says little about
            // width when Chinese and Latin text mix.
            EXPECT_LE(std::stoi(tk->call({"font", "measure", "F_BODY", line})), 480) << line;
            if (!line.empty()) {
                // These signs close a phrase or a bracket and must not begin a line in Chinese
                // typesetting.
                EXPECT_EQ(std::string("，。：；）」、").find(text::left(line, 1)), std::string::npos) << line;
            }
        }
    // The first line is filled, not cut after the number.
    EXPECT_EQ(raw_texts[0].rfind("已批量检查 3 篇论文，", 0), 0u) << raw_texts[0];
}

// ---- The real engines on the corpus ----

class RealResults : public Results {
protected:
    // Every test here runs a real thesis.
    void SetUp() override {
        // Comes before the base SetUp, so a skip for want of the corpus opens no window.
        VLM_NEEDS_CORPUS();
        // Has to be set before the base SetUp, which installs the fakes by this flag.
        fakes = false;
        Results::SetUp();
    }
    // The corpus thesis, the same file under the same name in another folder, and a missing one.
    std::vector<std::string> theses() {
        // The missing thesis stands in the middle, so the tests also show that the batch goes on
        // after a failure and keeps its numbers.
        const std::string thesis = vlm::test::corpus("30-xupt-bachelor-thesis-filled.docx");
        const std::string copy = dir.file("另一班/30-xupt-bachelor-thesis-filled.docx");
        fileio::make_parent_folder(copy);
        fs::copy_file(thesis, copy);
        return {thesis, dir.file("缺席.docx"), copy};
    }
    // The window back at the delivery step, as after a check, to deliver in `mode`.
    void at_delivery(const std::string& mode) {
        // Clears what an earlier delivery left, or a finished mode would count as already made and
        // saved. It sets fields alone, so a test that pictures the window must refresh it
        // afterwards.
        app->_fix_phase.clear();
        app->_exported.clear();
        app->_all_done = false;
        app->step_index = 2;
        app->_set_fix_mode(mode);
    }
};

// One thesis delivered in each mode: the result names, every document opening in LibreOffice,
// every workbook readable, and the export taking the results out of their removed folders.
TEST_F(RealResults, DeliveriesInEachModeOpenInLibreOfficeAndLeaveNoFolders) {
    if (std::getenv("VLM_SKIP_OFFICE") || !vlm::test::have_office()) GTEST_SKIP() << "LibreOffice not available";
    const std::string thesis = vlm::test::corpus("30-xupt-bachelor-thesis-filled.docx");
    const std::string stem = "30-xupt-bachelor-thesis-filled";
    const std::vector<std::string> annotate = {"_批注副本.docx", "_批注副本_修改明细.xlsx"};
    const std::vector<std::string> fix = {"_已修正.docx", "_已修正_修改报告.docx", "_已修正_检查报告.docx",
                                          "_已修正_修改明细.xlsx"};
    std::vector<std::string> both = annotate;
    both.insert(both.end(), fix.begin(), fix.end());
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"annotate", annotate}, {"fix", fix}, {"both", both}};
    std::vector<std::string> documents;  // opened in the office program at the end, in one start
    for (const auto& [mode, suffixes] : cases) {
        SCOPED_TRACE(mode);
        choose({thesis});
        at_delivery(mode);
        app->_run_step();
        finish_run();
        ASSERT_TRUE(boxes.empty()) << boxes[0][2];
        std::vector<std::string> folders;
        // The working folders are noted before the export, which removes them; afterwards their
        // absence is checked by these paths.
        for (const auto& [m, set] : app->_fix_outs) {
            folders.push_back(fileio::dirname(set.doc));
            EXPECT_EQ(fs::path(folders.back()).filename().string().rfind("vlm_fix_", 0), 0u);
        }
        const std::string out = dir.file("交付_" + mode);
        fs::create_directory(out);
        // A save dialog and a folder chooser are both given an answer, so the loop need not know
        // which of them a mode opens.
        save_answer = out + "/" + stem + suffixes[0];
        folder_answers = {out};
        app->_export_fix();
        ASSERT_TRUE(boxes.empty()) << boxes[0][2];
        std::set<std::string> want;
        for (const auto& sfx : suffixes) want.insert(stem + sfx);
        EXPECT_EQ(names_in(out), want);
        for (const auto& f : folders) EXPECT_FALSE(fs::exists(f)) << f;
        EXPECT_TRUE(app->_all_done);
        for (const auto& name : want) {
            const std::string path = out + "/" + name;
            if (name.size() > 5 && name.substr(name.size() - 5) == ".xlsx") {
                // More than three rows with content means that there is something below the
                // heading rows.
                EXPECT_GT(xlsx_rows(path).size(), 3u) << name;
            } else {
                documents.push_back(path);
            }
        }
    }
    vlm::test::TempDir conv;
    // A conversion to text succeeds only if LibreOffice can load the document, so it serves as the
    // test of opening.
    const auto converted = vlm::test::convert_all_with_office(documents, "txt:Text", conv.path());
    for (std::size_t i = 0; i < documents.size(); ++i) EXPECT_TRUE(converted[i]) << documents[i];
    // Each completion names every file its mode saved, and nothing it never makes.
    ASSERT_EQ(modals.size(), 3u);
    const std::vector<std::string> titles = {"批注完成", "修正完成", "批注与修正完成"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(modals[i].first, titles[i]);
        for (const auto& suffix : cases[i].second)
            EXPECT_NE(modals[i].second.find(stem + suffix), std::string::npos) << modals[i].second;
        // A line about something not made would mean that the mode promises a file it does not
        // deliver.
        EXPECT_EQ(modals[i].second.find("本次未生成"), std::string::npos) << modals[i].second;
    }
}

// The road a supervisor takes with a corpus template and thesis, in each delivery mode: template
// and thesis chosen, the requirements extracted and confirmed, the check saved, each delivery made
// and saved. Every window and dialog on the way is pictured to be looked at.
TEST_F(RealResults, TheRoadWithACorpusTemplateInEachDeliveryMode) {
    const std::string tpl = vlm::test::corpus("29-xupt-bachelor-template.docx");
    const std::string thesis = vlm::test::corpus("30-xupt-bachelor-thesis-filled.docx");
    const std::string stem = "30-xupt-bachelor-thesis-filled";
    choose({thesis});
    app->_update_thesis_status();
    app->_template_chosen(tpl);
    picture(".", "road-0-chosen");

    // Step 0 turns the template into a profile. It moves the wizard on to the check and leaves the
    // profile's path for the later steps.
    app->_run_step();
    finish_run();
    ASSERT_TRUE(boxes.empty()) << boxes[0][2];
    ASSERT_EQ(app->step_index, 1);
    ASSERT_FALSE(app->profile_path.get().empty());
    picture(".", "road-1-extracted");

    int confirmations = 0;
    // Clicks the confirm button of the requirements dialog, which would otherwise wait for ever,
    // and counts how often it was shown.
    app->on_dialog_shown = [&](const App::DialogView& v) {
        ++confirmations;
        picture(v.top, "road-2-confirm");
        tk->call({v.confirm, "invoke"});
    };
    // The check of one thesis asks for a file name, not for a folder, and must have its answer
    // before the run.
    save_answer = dir.file(stem + "_格式检查报告.docx");
    shot = "road-2-check-done";
    app->_run_step();
    finish_run();
    ASSERT_TRUE(boxes.empty()) << boxes[0][2];
    EXPECT_EQ(confirmations, 1);
    ASSERT_EQ(app->step_index, 2);
    EXPECT_TRUE(fileio::is_regular_file(save_answer));
    picture(".", "road-2-checked");

    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"annotate", {"_批注副本.docx", "_批注副本_修改明细.xlsx"}},
        {"fix", {"_已修正.docx", "_已修正_修改报告.docx", "_已修正_检查报告.docx", "_已修正_修改明细.xlsx"}},
        {"both",
         {"_批注副本.docx", "_批注副本_修改明细.xlsx", "_已修正.docx", "_已修正_修改报告.docx", "_已修正_检查报告.docx",
          "_已修正_修改明细.xlsx"}}};
    for (const auto& [mode, suffixes] : cases) {
        SCOPED_TRACE(mode);
        at_delivery(mode);
        // Redraws the window for the new step, so the pictures show what a user would see.
        app->_refresh_wizard();
        app->_run_step();
        finish_run();
        ASSERT_TRUE(boxes.empty()) << boxes[0][2];
        picture(".", "road-3-" + mode + "-made");
        const std::string out = dir.file("交付_" + mode);
        fs::create_directory(out);
        save_answer = out + "/" + stem + suffixes[0];
        folder_answers = {out};
        shot = "road-3-" + mode + "-saved";
        app->_export_fix();
        finish_run();
        ASSERT_TRUE(boxes.empty()) << boxes[0][2];
        std::set<std::string> want;
        for (const auto& sfx : suffixes) want.insert(stem + sfx);
        EXPECT_EQ(names_in(out), want);
        picture(".", "road-3-" + mode + "-window");
    }
    EXPECT_EQ(confirmations, 1);  // the deliveries use the requirements confirmed once
    // The completion of each mode names what it saved.
    ASSERT_EQ(modals.size(), 4u);
    EXPECT_EQ(modals[0].first, "格式检查完成");
    const std::vector<std::string> titles = {"批注完成", "修正完成", "批注与修正完成"};
    for (std::size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(modals[i + 1].first, titles[i]);
}

TEST_F(RealResults, CheckBatchOnTheCorpus) {
    const auto t = theses();
    choose(t);
    app->step_index = 1;
    const std::string out = dir.file("检查结果");
    folder_answers = {out};
    shot = "batch-check-done";
    app->_run_step();
    finish_run();
    EXPECT_TRUE(boxes.empty()) << boxes[0][2];
    const std::string stem = "30-xupt-bachelor-thesis-filled";
    EXPECT_EQ(names_in(out), (std::set<std::string>{stem + "_格式检查报告.docx", stem + "（2）_格式检查报告.docx",
                                                     "汇总_检查明细.xlsx", "汇总_全组共性问题.xlsx"}));
    const auto rows = xlsx_rows(out + "/汇总_检查明细.xlsx");
    // Five heading rows and one row for each of the three theses.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[6], "2|缺席.docx|格式检查|（处理失败）|错误：文件不存在：" + t[1]);
    EXPECT_EQ(rows[7], "3|" + stem + ".docx|格式检查|检查报告：" + stem + "（2）_格式检查报告.docx|检查报告已生成");
    // Both copies are counted apart in the group summary.
    const auto group = xlsx_rows(out + "/汇总_全组共性问题.xlsx");
    ASSERT_GE(group.size(), 3u);
    EXPECT_EQ(group[0], "全组共性问题总表（Velmora·Corvin版）");
    EXPECT_EQ(group[1].rfind("本组共 2 篇", 0), 0u) << group[1];  // the theses checked
    const std::string both = stem + ".docx、" + stem + "（2）.docx";
    bool counted_apart = false;
    // One row must have both a count of 2 and the two labels. Were the copies merged under their
    // common file name, the count would be 1.
    for (const auto& r : group) counted_apart |= r.find("|2|") != std::string::npos && r.find(both) != std::string::npos;
    EXPECT_TRUE(counted_apart);
    ASSERT_EQ(modals.size(), 1u);
    EXPECT_EQ(modals[0].first, "批量检查完成");
}

TEST_F(RealResults, BothBatchOnTheCorpus) {
    const auto t = theses();
    choose(t);
    app->step_index = 2;
    app->_set_fix_mode("both");
    const std::string out = dir.file("交付结果");
    folder_answers = {out};
    shot = "batch-delivery-done";
    app->_run_step();
    finish_run();
    EXPECT_TRUE(boxes.empty()) << boxes[0][2];
    const std::string stem = "30-xupt-bachelor-thesis-filled";
    // The second copy's results carry （2） in each file name; without it they would overwrite those
    // of the first.
    for (const std::string& s : {stem, stem + "（2）"})
        for (const std::string& f : {s + "_批注副本.docx", s + "_批注副本_修改明细.xlsx", s + "_已修正.docx",
                                     s + "_已修正_修改报告.docx", s + "_已修正_检查报告.docx", s + "_已修正_修改明细.xlsx"})
            EXPECT_TRUE(fileio::is_regular_file(out + "/" + f)) << f;
    const auto rows = xlsx_rows(out + "/汇总_修改明细.xlsx");
    // Five heading rows, two rows for each delivered thesis and one for the missing one, which
    // fails before either half: 5 + 2 + 1 + 2 = 10.
    ASSERT_EQ(rows.size(), 10u);
    const std::string label = "|批注副本 + 已修正|";
    EXPECT_EQ(rows[1], "批量处理模式：批注副本 + 已修正");
    EXPECT_EQ(rows[5], "1|" + stem + ".docx" + label + "批注副本：" + stem + "_批注副本.docx|明细见 " + stem +
                           "_批注副本_修改明细.xlsx");
    EXPECT_EQ(rows[6], "1|" + stem + ".docx" + label + "修正稿：" + stem + "_已修正.docx|明细见 " + stem +
                           "_已修正_修改明细.xlsx");
    EXPECT_EQ(rows[7], "2|缺席.docx" + label + "（处理失败）|错误：文件不存在：" + t[1]);
    // The second column keeps the original file name, and （2） shows up in the output names alone.
    EXPECT_EQ(rows[9], "3|" + stem + ".docx" + label + "修正稿：" + stem + "（2）_已修正.docx|明细见 " + stem +
                           "（2）_已修正_修改明细.xlsx");
    EXPECT_GT(xlsx_rows(out + "/" + stem + "（2）_已修正_修改明细.xlsx").size(), 3u);
    EXPECT_GE(xlsx_rows(out + "/汇总_全组共性问题.xlsx").size(), 3u);
    ASSERT_EQ(modals.size(), 1u);
    EXPECT_EQ(modals[0].first, "批量处理完成");
    // Counts theses, not the five rows or the two halves of each delivery.
    EXPECT_EQ(app->_batch_done_n, 2);
    EXPECT_NE(modals[0].second.find("以下 1 篇未能处理：· 缺席.docx：文件不存在："), std::string::npos) << modals[0].second;
}

}  // namespace
}  // namespace vlm::gui
