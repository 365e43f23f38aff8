// The real window under a display (Xvfb in the test run): start-up, status bar, fonts and scaling,
// the posted status line and the debug log across threads. A screenshot is saved for people.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/fonts.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/widgets.hpp"
#include "vlm_app/gui/wizard.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include "tests/gui/window_fixture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <cstdlib>
#include <thread>

namespace vlm {
// Reads the whole file in binary, so that a test can compare it byte for byte with what the app
// wrote. A file that cannot be opened gives the same empty string as an empty file, so the caller
// compares the content rather than testing for success.
std::string test_read(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string out;
    if (!f) return out;
    char buf[4096];
    // fread returns a short count at the end of the file and 0 after it, which ends the loop.
    // Appending by count rather than as a C string keeps NUL bytes.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}
}  // namespace vlm

namespace vlm::gui {
namespace {

namespace fs = std::filesystem;

// Gives each test its own interpreter and its own App, so names that count up, such as .modal1,
// start afresh in each test. The tests drive the App's methods directly and read the result back
// from the widgets through Tcl calls.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here returns from SetUp and keeps the test body from running, but GoogleTest
        // still calls TearDown. Both pointers are null then, and resetting a null unique_ptr does
        // nothing.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        // open_window takes the empty pointer by reference and fills it with the interpreter; the
        // App comes back as the result. From here on both have to be kept alive together.
        app = test::open_window(tk);
        // Handles the events that are already waiting, so that the test body starts from a window
        // whose start-up work has run.
        tk->update();
    }
    void TearDown() override {
        // The App goes first, while the interpreter it was opened on still exists.
        app.reset();
        tk.reset();
    }
    std::string fg(const std::string& w) { return tk->call({w, "cget", "-fg"}); }
    std::string text(const std::string& w) { return tk->call({w, "cget", "-text"}); }
    // Waits for the window to be mapped and laid out.
    void settle() { EXPECT_TRUE(test::settle(*tk)) << "the window did not come to rest"; }
    void screenshot(const std::string& name, const std::string& window = ".") { test::screenshot(*tk, name, window); }

    // Declared before app: members are destroyed in reverse order, so even without TearDown the
    // App would go before its interpreter.
    std::unique_ptr<tk::Interp> tk;
    std::unique_ptr<App> app;
};

TEST_F(Window, OpensWithTitleMinimumSizeAndIdleBar) {
    EXPECT_EQ(tk->call({"wm", "title", "."}), WINDOW_TITLE);
    // 1040 × 660 at the least, but never more than the screen's usable area: on a 1024-px screen
    // the window may not be made narrower than that area, 1009 px under Xvfb.
    const auto usable = tk::split_list(*tk, tk->call({"wm", "maxsize", "."}));
    // An assertion that stops the test, because the next statement indexes both elements.
    ASSERT_EQ(usable.size(), 2u);
    // Tk reports the minimum size as two numbers with a space between them, so the expected text
    // is built the same way. Width and height are capped separately: a usable area of 1009 by 738
    // would give "1009 660".
    EXPECT_EQ(tk->call({"wm", "minsize", "."}),
              std::to_string(std::min(1040, to_int(usable[0]))) + " " + std::to_string(std::min(660, to_int(usable[1]))));
    EXPECT_EQ(text(app->bar_left), "就绪 · Velmora·Corvin版 v1.1.29 · 本机处理");
    EXPECT_EQ(fg(app->bar_left), OKC);
    EXPECT_EQ(text(app->bar_right), "请按步骤操作");
    EXPECT_EQ(app->status_var.get(), "请按步骤操作");
    EXPECT_EQ(app->author_var.get(), "Velmora·Corvin版");
    EXPECT_EQ(app->input_mode.get(), "template");
    screenshot("window-started");
}

// _set_bar takes a state and, if wanted, a text for the right side. Without a text the state
// supplies its own hint, and a state it does not know falls back to the muted colour and the idle
// hint. The calls follow one another on the same bar, so each one also has to replace what the one
// before it left.
TEST_F(Window, StatusBarStates) {
    app->_set_bar("running", std::string("批量处理"));
    EXPECT_EQ(text(app->bar_left), "处理中…");
    EXPECT_EQ(text(app->bar_right), "批量处理");
    EXPECT_EQ(fg(app->bar_dot), RUN);
    EXPECT_EQ(text(app->bar_dot), "●");
    app->_set_bar("error");
    EXPECT_EQ(text(app->bar_left), "出错");
    EXPECT_EQ(fg(app->bar_left), ERRC);
    // An error colours the left side; the hint on the right stays muted.
    EXPECT_EQ(fg(app->bar_right), MUTED);
    app->_set_bar("done");
    EXPECT_EQ(text(app->bar_right), "可再处理一篇");
    // A text passed in replaces the state's own hint, here the one checked just above for the same
    // state.
    app->_set_bar("done", std::string("第①步已完成，下一步：论文格式检查"));
    EXPECT_EQ(text(app->bar_right), "第①步已完成，下一步：论文格式检查");
    app->_set_bar("bogus");
    EXPECT_EQ(fg(app->bar_left), MUTED);
    EXPECT_EQ(text(app->bar_right), "请按步骤操作");
}

// The sizes are read from the named fonts themselves, not from a widget: a widget that uses a
// named font follows when the font is reconfigured, so scaling needs no walk through the widgets.
TEST_F(Window, NamedFontsExistAndFollowTheScale) {
    EXPECT_EQ(tk->call({"font", "configure", "F_TITLE", "-size"}), "20");
    EXPECT_EQ(tk->call({"font", "configure", "F_TITLE", "-weight"}), "bold");
    EXPECT_EQ(tk->call({"font", "configure", "F_BODY", "-weight"}), "normal");
    // Noto CJK is installed by the project's scripts; the Windows families are not.
    EXPECT_EQ(tk->call({"font", "configure", "F_TITLE", "-family"}), "Noto Serif CJK SC");
    EXPECT_EQ(tk->call({"font", "configure", "F_BODY", "-family"}), "Noto Sans CJK SC");
    // The factor applies to the unscaled sizes: 20 × 0.8 = 16 for the title, and 960 × 0.8 by 780
    // × 0.8 = 768x624 for a window. _geo takes no interpreter, so the factor it uses is kept
    // outside the interpreter by the last _apply_scale call.
    _apply_scale(*tk, 0.8);
    EXPECT_EQ(tk->call({"font", "configure", "F_TITLE", "-size"}), "16");
    EXPECT_EQ(tk->call({"font", "configure", "F_DIALOG_TITLE", "-size"}), "11");
    EXPECT_EQ(tk->call({"font", "configure", "F_FOOT", "-size"}), "9");
    EXPECT_EQ(_geo(960, 780), "768x624");
    // 20 × 0.875 = 17.5 must come out as 18, so sizes are rounded and not cut off. The result also
    // shows that factors do not build up: 16 × 0.875 would be 14.
    _apply_scale(*tk, 0.875);
    EXPECT_EQ(tk->call({"font", "configure", "F_TITLE", "-size"}), "18");
    // Back to full size. Because the factor outlives this window, a test that runs later in the
    // same process would otherwise get its geometry from 0.875.
    _apply_scale(*tk, 1.0);
    EXPECT_EQ(_geo(960, 780), "960x780");
}

TEST_F(Window, StatusFromAWorkerAppliesOnTheWindowThreadInOrder) {
    std::thread worker([&] {
        app->_set_status("第一条", OKC);
        app->_set_status("第二条", ERRC);
    });
    // After the join both messages have been handed over, so the check below can tell "not yet
    // applied" from "not yet sent". The single update then runs both, and the second text remains
    // because they are applied in the order they were sent.
    worker.join();
    EXPECT_EQ(app->status_var.get(), "请按步骤操作");  // nothing until the window thread runs
    tk->update();
    EXPECT_EQ(app->status_var.get(), "第二条");
}

// Four threads add 250 messages each, 1000 together, against a limit of 200. How the threads
// interleave is open, so the first half checks the count alone. The second half writes from one
// thread, where the order is known.
TEST_F(Window, DebugLogKeepsTheLast200FromManyThreads) {
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i) app->_debug(std::to_string(t) + ":" + std::to_string(i));
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(app->debug_messages().size(), 200u);
    // m0 to m999 push out whatever the threads left. With 200 kept, the oldest remaining is number
    // 1000 − 200 = 800.
    for (int i = 0; i < 1000; ++i) app->_debug("m" + std::to_string(i));
    auto msgs = app->debug_messages();
    ASSERT_EQ(msgs.size(), 200u);
    EXPECT_EQ(msgs.front(), "m800");
    EXPECT_EQ(msgs.back(), "m999");
}

// Covers two routes for an exception. One thrown in a command reaches the C++ caller of tk->call.
// One thrown in posted work has no such caller, so update must contain it and go on to the next
// posted item.
TEST_F(Window, ACallbackErrorIsReportedAndTheLoopGoesOn) {
    std::string cmd = tk->command("boom", [](const tk::Words&) -> std::string { throw std::runtime_error("坏了"); });
    EXPECT_THROW(tk->call({cmd}), std::exception);
    bool ran = false;
    tk->post([] { throw std::runtime_error("posted failure"); });
    tk->post([&] { ran = true; });
    // Both posted items run inside this call, while the local that the second one writes to by
    // reference is still alive.
    tk->update();
    EXPECT_TRUE(ran);
}

TEST_F(Window, WordsAreNeverParsedAsScript) {
    // A path holding Tcl syntax stays one word.
    tk->set_var("::vlm::probe", "[exit 3] $x {");
    EXPECT_EQ(tk->get_var("::vlm::probe"), "[exit 3] $x {");
    // Passed through as one word, the text has 8 characters, brackets and space included. If it
    // were evaluated as a script, the bracketed part would be a command that ends the process.
    EXPECT_EQ(tk->call({"string", "length", "[exit 3]"}), "8");
}

// Pins the first view of the file card: the template row is shown, while the manual row and the
// profile box exist without being packed. Tests that switch the format source start from this
// state.
TEST_F(Window, FileCardAtStart) {
    EXPECT_FALSE(app->packed(*app->_manual_frame));
    EXPECT_FALSE(app->packed(app->profile_box));
    EXPECT_TRUE(app->packed(app->_template_box));
    EXPECT_EQ(text(app->_thesis_lbl), "未选择论文");
    EXPECT_EQ(text(app->_tpl_lbl), "模板未选（可选）");
    EXPECT_EQ(fg(app->_thesis_dot), MUTED);
    EXPECT_EQ(text(app->_lock_btn), "记住此模板");
    EXPECT_EQ(tk->call({app->_lock_btn, "cget", "-bg"}), "#fff8ec");
    // File-row buttons are wide enough for their Chinese labels.
    EXPECT_EQ(tk->call({app->_thesis_box + ".row.btns.b1", "cget", "-width"}), "11");
    EXPECT_EQ(tk->call({app->_thesis_box + ".row.btns.b2", "cget", "-width"}), "13");
    EXPECT_EQ(tk->call({app->_template_box + ".row.btns.b1", "cget", "-width"}), "10");
    // The template row has a single button, unlike the thesis row with its two. Asking winfo
    // exists is allowed for a path that was never created, whereas cget on it would be an error.
    EXPECT_EQ(tk->call({"winfo", "exists", app->_template_box + ".row.btns.b2"}), "0");
}

// Switching the format source unpacks one row and packs another. A plain pack puts a widget at the
// end of its parent, so the rows would change places unless the position is given; the test
// compares the packing order before, between and after.
TEST_F(Window, RowsKeepTheirOrderWhenTheFormatSourceSwitches) {
    std::string card = tk->call({"winfo", "parent", app->_mode_frame});
    // pack slaves lists the packed children in packing order. The list is asked for anew at each
    // call, because the switches below change it.
    auto order = [&] { return tk::split_list(*tk, tk->call({"pack", "slaves", card})); };
    auto pos = [&](const std::string& w) {
        auto o = order();
        // The result is an index in the packing order; a widget that is not packed gets the list's
        // length.
        return std::find(o.begin(), o.end(), w) - o.begin();
    };
    const auto initial = order();
    // The variable carries the choice and _set_input_mode, which takes no argument, brings the
    // rows in line with it. Code that switches the source has to do both, in this order.
    app->input_mode.set("manual");
    app->_set_input_mode();
    EXPECT_FALSE(app->packed(app->_template_box));
    EXPECT_EQ(pos(*app->_manual_frame), pos(app->_mode_frame) + 1);
    app->input_mode.set("template");
    app->_set_input_mode();
    EXPECT_FALSE(app->packed(*app->_manual_frame));
    // Compares the complete list, so a round trip that moved some other row would show as well.
    EXPECT_EQ(order(), initial);
    EXPECT_EQ(text(*app->_manual_btn), "手动填写格式要求 ›");
}

TEST_F(Window, TimelineMarkersAndConnectors) {
    ASSERT_EQ(app->_step_circle.size(), 3u);
    ASSERT_EQ(app->_step_line.size(), 3u);
    // There is one entry per step, and the last is empty because no step follows for a line to
    // lead to. Code that goes through the connectors must expect that empty path.
    EXPECT_TRUE(app->_step_line[0] && app->_step_line[1]);
    EXPECT_FALSE(app->_step_line[2]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(text(app->_step_circle[i]), std::to_string(i + 1));
    EXPECT_EQ(text(app->_step_title[2]), "选交付方式（只批注 / 只修正 / ①+② 都要）");
    // "Label" is the class of the classic Tk label; the themed one reports "TLabel".
    EXPECT_EQ(tk->call({"winfo", "class", app->_step_circle[0]}), "Label");
}

TEST_F(Window, ExactlyTheChosenDeliveryModeIsPainted) {
    // Reads the three backgrounds together, so the comparison fails both when the chosen button is
    // not painted and when the one chosen before keeps its colour.
    auto bgs = [&] {
        return std::vector<std::string>{tk->call({app->_btn_annotate, "cget", "-bg"}),
                                        tk->call({app->_btn_fix, "cget", "-bg"}),
                                        tk->call({app->_btn_both, "cget", "-bg"})};
    };
    EXPECT_EQ(bgs(), (std::vector<std::string>{std::string(CINNABAR), "#efe9db", "#efe9db"}));
    app->_set_fix_mode("both");
    EXPECT_EQ(bgs(), (std::vector<std::string>{"#efe9db", "#efe9db", std::string(CINNABAR)}));
    EXPECT_FALSE(app->packed(app->_progress_frame));
}

TEST_F(Window, PriorityNoteFollowsItsCanvas) {
    // The outline is drawn to the canvas's real width, and Tk reports a width of 1 for a widget
    // that has not been laid out. Measuring has to wait for the layout, and the check that the
    // width exceeds 2 guards the sums below.
    settle();
    std::string canvas = tk->call({"winfo", "parent", app->_tpl_body_path()});
    int w = to_int(tk->call({"winfo", "width", canvas}));
    int h = to_int(tk->call({"winfo", "reqheight", app->_tpl_body_path()}));
    ASSERT_GT(w, 2);
    auto coords = tk::split_list(*tk, tk->call({canvas, "coords", app->_tpl_rect_id()}));
    // Twelve points of two coordinates, in the order that RoundedOutline pins below: three points
    // for each corner, clockwise, beginning on the top side.
    ASSERT_EQ(coords.size(), 24u);
    // The second point has the x of the right side less the radius. The outline lies 2 px inside
    // the canvas and the radius is 10, so a canvas 300 px wide gives 288.
    EXPECT_EQ(std::stod(coords[2]), w - 2 - 10);  // top side ends r before the top-right corner
    EXPECT_EQ(std::stod(coords[11]), h + 2);      // bottom-right corner's y
    // 2 px above and below the content: a body that asks for 100 px gives a canvas of 104 and a
    // lower side at 102, the value checked in the line before.
    EXPECT_EQ(tk->call({canvas, "cget", "-height"}), std::to_string(h + 4));
}

TEST_F(Window, WheelScrollsTheBodyButNotOverAText) {
    // Content taller than the body, so that it can scroll.
    const std::string tall = tk->call({"winfo", "parent", app->_mode_frame}) + ".tall_probe";
    tk->call({"frame", tall, "-height", "600"});
    tk->call({"pack", tall});
    settle();
    // yview answers with two fractions, the first and last visible part of the content. The first
    // is 0.0 when the body stands at its top.
    auto top = [&] { return tk::split_list(*tk, tk->call({app->_body_cv, "yview"})).at(0); };
    // A last fraction of 1.0 would mean that the whole content is visible. The wheel could then
    // move nothing, and the checks below would say nothing about it.
    ASSERT_NE(tk::split_list(*tk, tk->call({app->_body_cv, "yview"})).at(1), "1.0");
    // A negative delta scrolls down; −120 is one notch and moves by one unit.
    app->_on_wheel(app->_body_cv, -120);
    std::string after_down = top();
    EXPECT_NE(after_down, "0.0");
    // Less than a full notch upwards comes to zero units, so the view must stay where the notch
    // down left it.
    app->_on_wheel(app->_body_cv, 119);
    EXPECT_EQ(top(), after_down);
    // A text widget scrolls by itself. A full notch up over it would bring the body back to 0.0 if
    // the handler did not leave the body alone.
    tk->call({"text", ".probe"});
    app->_on_wheel(".probe", 120);
    EXPECT_EQ(top(), after_down);
    // X11 delivers notches as buttons 4 and 5.
    tk->call({"event", "generate", app->_body_cv, "<Button-4>"});
    tk->update();
    // One notch up undoes the one notch down, which brings the body back to its top.
    EXPECT_EQ(top(), "0.0");
}

TEST_F(Window, ThesesAndTemplateChosen) {
    // With more than one thesis the label gives the number, and the name line shows the first file
    // followed by an ellipsis. The paths need not exist, because the status is built from the
    // names.
    app->thesis_paths = {"/home/导师/论文/张三_本科毕业论文_终稿.docx", "/home/导师/论文/李四.docx"};
    app->thesis_path.set(app->thesis_paths.front());
    app->_update_thesis_status();
    EXPECT_EQ(text(app->_thesis_lbl), "已选择 2 篇论文");
    EXPECT_EQ(text(app->_thesis_name), "已选 2 篇：张三_本科毕业论文_终稿.docx …");
    EXPECT_EQ(text(app->_thesis_dot), "✓");
    app->_template_chosen("/home/导师/模板/某大学本科毕业论文模板.docx");
    EXPECT_EQ(text(app->_tpl_lbl), "模板已选择");
    EXPECT_EQ(text(app->_template_name), "某大学本科毕业论文模板.docx");
    screenshot("window-thesis-and-template");
    // thesis_path still holds the first file here. The status falls back to "nothing chosen" all
    // the same, so it goes by the list and not by that variable.
    app->thesis_paths.clear();
    app->_update_thesis_status();
    EXPECT_EQ(text(app->_thesis_lbl), "未选择论文");
    EXPECT_EQ(fg(app->_thesis_name), MUTED);
}

// ---- On the screens supervisors have ----

// The shown buttons under `w` whose label needs more than the width they were given.
void cut_buttons(tk::Interp& tk, const std::string& w, std::vector<std::string>& out) {
    // Holds the class names of classic widgets and of the themed button, since the window uses
    // both. Static, because the function calls itself for each widget in the tree and the set need
    // not be built again.
    static const std::set<std::string> buttons{"Button", "TButton", "Radiobutton", "Checkbutton"};
    // reqwidth is what the label asks for and width is what the layout gave: 120 asked and 100
    // given means a cut label. Widgets that are not mapped are left out, since their width says
    // nothing about what is seen.
    if (buttons.count(tk.call({"winfo", "class", w})) && tk.call({"winfo", "ismapped", w}) == "1" &&
        to_int(tk.call({"winfo", "reqwidth", w})) > to_int(tk.call({"winfo", "width", w})))
        out.push_back(tk.call({w, "cget", "-text"}));
    // Goes down through all children, so calling it with "." covers the whole window; the results
    // collect in the caller's vector.
    for (const auto& c : tk::split_list(tk, tk.call({"winfo", "children", w}))) cut_buttons(tk, c, out);
}

// On the display it runs on (1366x768 in the test run; Screens runs it on the others): the window
// fits the screen, every button shows its label whole, and on 1366x768 the file card, with both
// choices confirmed and the profile box shown, needs no scrolling.
TEST_F(Window, FitsTheScreen) {
    // Fills the card before anything is measured: two theses, a template with a long name and,
    // below, a profile. Its rows then need more room than they do at start-up.
    app->thesis_paths = {"/home/导师/论文/张三_本科毕业论文_终稿.docx", "/home/导师/论文/李四.docx"};
    app->_update_thesis_status();
    app->_template_chosen("/home/导师/模板/某大学本科毕业论文模板.docx");
    // A folder of its own: the same test runs beside this one on the other screens.
    const vlm::test::TempDir tmp;
    const std::string profile = tmp.file("fits_the_screen_profile.json");
    fileio::write_output(profile, R"({"levels": {"body": {"sz": 24}}})");
    app->profile_path.set(profile);
    app->_update_profile_box();
    settle();
    const int sw = to_int(tk->call({"winfo", "screenwidth", "."})), sh = to_int(tk->call({"winfo", "screenheight", "."}));
    const std::string screen = std::to_string(sw) + "x" + std::to_string(sh);
    const auto usable = tk::split_list(*tk, tk->call({"wm", "maxsize", "."}));
    auto geo = [&](const char* what, const std::string& w) { return to_int(tk->call({"winfo", what, w})); };
    EXPECT_LE(geo("width", "."), to_int(usable.at(0))) << screen;
    EXPECT_LE(geo("height", "."), to_int(usable.at(1))) << screen;
    // Size alone is not enough: a window that is small enough may still stand partly beyond the
    // right or lower edge, so position and size are added and compared with the screen.
    EXPECT_LE(geo("rootx", ".") + geo("width", "."), sw) << screen;
    EXPECT_LE(geo("rooty", ".") + geo("height", "."), sh) << screen;
    // The body's scroll bar lies inside the window.
    const std::string sb = tk->call({"winfo", "parent", app->_body_cv}) + ".sb";
    EXPECT_LE(geo("rootx", sb) + geo("width", sb), geo("rootx", ".") + geo("width", ".")) << screen;
    for (const char* mode : {"annotate", "both"}) {
        app->_set_fix_mode(mode);
        // Choosing a mode may change labels, so the widths are compared after the new layout has
        // come to rest.
        settle();
        std::vector<std::string> cut;
        cut_buttons(*tk, ".", cut);
        EXPECT_TRUE(cut.empty()) << screen << ": " << text::join(cut, " | ");
    }
    // The 「记住此模板」 row is whole inside the template box, not squeezed at its bottom.
    for (const std::string& w : {app->_lock_frame, app->_lock_btn}) {
        // When a parent is too low, the packer shrinks what was packed last. A height below the
        // requested one shows this squeezing, and the next check catches a widget that keeps its
        // height but runs past the box's lower edge.
        EXPECT_GE(geo("height", w), geo("reqheight", w)) << screen << " " << w;
        EXPECT_LE(geo("rooty", w) + geo("height", w), geo("rooty", app->_template_box) + geo("height", app->_template_box))
            << screen << " " << w;
    }
    // Freedom from scrolling is asked for on this size alone; on the other screens the card may
    // scroll.
    if (screen == "1366x768") {
        const std::string card = tk->call({"winfo", "parent", app->_mode_frame});
        // The lower edge of the body's visible part in screen coordinates, the same system in
        // which the rows are measured.
        const int visible = geo("rooty", app->_body_cv) + geo("height", app->_body_cv);
        for (const std::string& w : {app->_thesis_row, app->_tpl_row, card + ".foot", card})
            EXPECT_LE(geo("rooty", w) + geo("height", w), visible) << w;
        EXPECT_EQ(tk->call({app->_body_cv, "yview"}), "0.0 1.0");
    }
    // The screen size is part of the name, so runs on different screens do not overwrite each
    // other's pictures.
    screenshot("window-" + screen);
    screenshot("template-box-" + screen, app->_template_box);
}

TEST(Screens, TheWindowFitsTheOthers) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    for (const char* screen : {"1280x800", "1024x768"}) {
        // Runs the test above again in a child process on a display of the given size. The test is
        // named by a string that the compiler does not check, so renaming it means changing this
        // line too.
        const pid_t pid = test::spawn_self("Window.FitsTheScreen", {}, screen);
        ASSERT_GT(pid, 0);
        const std::optional<int> st = test::wait_child(pid, 60);
        ASSERT_TRUE(st) << screen;
        // WEXITSTATUS means something only after a normal exit, so WIFEXITED comes first. A child
        // ended by a signal therefore counts as failed, like one whose test failed.
        EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << screen;
    }
}

// The focus shows on the smallest screen too, where the cards are narrowest.
TEST(Screens, EveryTabStopShowsTheFocusOnTheSmallest) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    // The same arrangement as in the test above, with the test's name again given as a string that
    // must match its definition further down.
    const pid_t pid = test::spawn_self("Window.EveryTabStopShowsTheFocusAndTheBordersKeepTheirColour", {}, "1024x768");
    ASSERT_GT(pid, 0);
    const std::optional<int> st = test::wait_child(pid, 60);
    ASSERT_TRUE(st);
    EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0);
}

// The window as drawn now, and the colour of it at a point of a widget (x, y from its own corner).
struct Drawn {
    // Held by reference and used again in the destructor, so the interpreter must outlive this
    // object.
    tk::Interp& tk;
    std::string img;
    explicit Drawn(tk::Interp& t) : tk(t) {
        tk.call({"package", "require", "img::window"});
        // The picture is taken once, at construction. Later changes to the window do not reach it,
        // which lets a test hold a picture from before the focus moved against one from after.
        img = tk.call({"image", "create", "photo", "-format", "window", "-data", "."});
    }
    // A Tk image stays in the interpreter until it is deleted by name, and the focus test takes
    // one picture after each Tab.
    ~Drawn() { tk.call({"image", "delete", img}); }
    std::string at(const std::string& w, int x, int y) const {
        // Turns widget coordinates into picture coordinates: with the widget at screen x 150 and
        // the window at 100, x 0 becomes 50. The positions are read now, not when the picture was
        // taken, so the widget must not have moved in between.
        x += to_int(tk.call({"winfo", "rootx", w})) - to_int(tk.call({"winfo", "rootx", "."}));
        y += to_int(tk.call({"winfo", "rooty", w})) - to_int(tk.call({"winfo", "rooty", "."}));
        const auto rgb = tk::split_list(tk, tk.call({img, "get", std::to_string(x), std::to_string(y)}));
        // "?" equals no colour, so an unreadable pixel fails a comparison that expects one.
        if (rgb.size() != 3) return "?";
        char got[16];
        // Written as lower-case #rrggbb, because the results are compared as text with the theme's
        // colours.
        std::snprintf(got, sizeof got, "#%02x%02x%02x", to_int(rgb[0]), to_int(rgb[1]), to_int(rgb[2]));
        return got;
    }
    // The left edge halfway down, where a focus ring or a border is drawn.
    std::string left_edge(const std::string& w) const { return at(w, 0, to_int(tk.call({"winfo", "height", w})) / 2); }
};

// Tab reaches every control of both cards, in the order they are read, and each shows that it has
// the focus: its left edge takes the accent colour, which it does not have while the focus is
// elsewhere. The cards' and the file rows' borders keep their colour wherever the focus is, also
// once a file dialog has handed the focus back.
TEST_F(Window, EveryTabStopShowsTheFocusAndTheBordersKeepTheirColour) {
    settle();
    // Arranged before the dialog is opened, since the next call does not return until the dialog
    // is closed. Cancelling gives an empty path.
    test::when_up(*tk, ".__tk_filedialog", [&] { tk->call({".__tk_filedialog.contents.f2.cancel", "invoke"}); });
    EXPECT_EQ(app->_tk_open_file("选择学校模板"), "");
    const std::string screen = tk->call({"winfo", "screenwidth", "."}) + "x" + tk->call({"winfo", "screenheight", "."});
    auto parent = [&](const std::string& w) { return tk->call({"winfo", "parent", w}); };
    const std::string left = parent(app->_mode_frame), right = parent(parent(parent(app->_step_counter)));
    // A folder of its own: the same test runs beside this one on the smallest screen.
    const vlm::test::TempDir tmp;
    const std::string profile = tmp.file("focus_profile.json");
    fileio::write_output(profile, R"({"levels": {"body": {"sz": 24}}})");
    const std::string b = ".row.btns.";
    // One arrangement of the window: make brings it about, and stops lists the paths that Tab
    // should reach, in order.
    struct State {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> stops;
    } states[] = {
        {"at start", [] {},
         {app->_thesis_box + b + "b2", app->_thesis_box + b + "b1", left + ".mode.tpl", left + ".mode.manual",
          app->_template_box + b + "b1", app->_lock_btn, left + ".auth.entry", app->_btn_annotate, app->_btn_fix,
          app->_btn_both, app->_next_btn}},
        {"manual format, second step",
         [&] {
             // Brings in the controls that are hidden at the start: the manual form's button in
             // place of the template's two, the profile's clear button, and the button back to the
             // previous step.
             app->input_mode.set("manual");
             app->_set_input_mode();
             app->profile_path.set(profile);
             app->_update_profile_box();
             app->step_index = 1;
             app->_refresh_wizard();
         },
         {app->_thesis_box + b + "b2", app->_thesis_box + b + "b1", left + ".mode.tpl", left + ".mode.manual",
          *app->_manual_btn, app->_clear_btn, left + ".auth.entry", app->_btn_annotate, app->_btn_fix, app->_btn_both,
          app->_prev_btn, app->_next_btn}},
    };
    // The states share one window and build on each other: the second starts from what the first
    // left behind.
    for (const State& st : states) {
        st.make();
        // The focus is put on the window itself, so that the first Tab leads to the first control
        // and no control looks focused in the picture taken next.
        tk->call({"focus", "-force", "."});
        ASSERT_TRUE(test::pump_until(*tk, [&] { return tk->call({"focus"}) == "."; }));
        settle();
        const Drawn unfocused(*tk);
        std::vector<std::string> reached;
        // One Tab more than there are expected stops, so that the return to the first can be seen:
        // 11 stops allow 12 presses. A control too many lengthens the list and fails the
        // comparison after the loop.
        for (std::size_t i = 0; i <= st.stops.size(); ++i) {
            const std::string from = tk->call({"focus"});
            tk->call({"event", "generate", from, "<Tab>"});
            // The focus change arrives as an event of its own, so the test waits for it before it
            // asks where the focus went.
            ASSERT_TRUE(test::pump_until(*tk, [&] { return tk->call({"focus"}) != from; })) << st.name << " " << from;
            settle();
            const std::string w = tk->call({"focus"});
            // The round is complete once Tab comes back to the first control.
            if (!reached.empty() && w == reached.front()) break;
            reached.push_back(w);
            const Drawn now(*tk);
            EXPECT_EQ(now.left_edge(w), ACCENT) << st.name << ": " << w;
            // Checked against the picture without focus: a control whose edge has the accent
            // colour all the time would pass the line before without showing anything.
            EXPECT_NE(unfocused.left_edge(w), ACCENT) << st.name << ": " << w;
            for (const std::string& box : {left, right, app->_thesis_box, app->_template_box, *app->_manual_frame,
                                           app->profile_box})
                if (tk->call({"winfo", "ismapped", box}) == "1") {
                    // The drawn pixel is compared with the colour configured for the unfocused
                    // border, so a box that lights up together with a control inside it is found.
                    // Boxes that are not shown in this state have no pixels to check.
                    EXPECT_EQ(now.left_edge(box), tk->call({box, "cget", "-highlightbackground"}))
                        << st.name << ": " << box << " with the focus on " << w;
                }
            // Compares addresses to recognise the first state, so the pictures are taken once and
            // not again in the second.
            if (w == app->_btn_fix && &st == &states[0]) {
                screenshot("window-focus-" + screen);
                screenshot("window-focus-right-card-" + screen, right);
            }
        }
        EXPECT_EQ(reached, st.stops) << st.name;
    }
}

// Return presses the focused button; on a choice or in the signature it presses 下一步, so that
// the choice stays and the delivery asks first. Space makes a choice, and a click presses a
// button without moving the focus to it.
TEST_F(Window, ReturnPressesTheFocusedButtonAndNeverChangesAChoice) {
    settle();
    std::vector<std::string> said;
    // The app's dialogs are replaced by functions that note what was asked and return at once.
    // Nothing waits for an answer, and the test can tell which button a key pressed.
    app->message_box = [&](const std::string&, const std::string& title, const std::string&) { said.push_back(title); };
    app->ask_yes_no = [&](const std::string& title, const std::string& msg) {
        // Keeps the title and the bracketed part of the question. The positions count bytes and
        // the closing bracket takes three in UTF-8, hence the + 3, without which its end would be
        // cut off.
        said.push_back(title + "：" + msg.substr(msg.find("【"), msg.find("】") - msg.find("【") + 3));
        // Answering no keeps the delivery from starting, so the window is in the same state for
        // the next case.
        return false;
    };
    app->ask_open_files = [&](const std::string& title) {
        said.push_back(title);
        return std::vector<std::string>{};
    };
    // On the last step the next button asks for the delivery mode, which makes a press of it
    // recognisable.
    app->step_index = 2;
    app->_refresh_wizard();
    const std::string left = tk->call({"winfo", "parent", app->_mode_frame});
    // Names the first mode even in the cases where the focus is on another one: Return there must
    // confirm the mode in force and not choose the focused one.
    const std::string asked = "请确认交付方式：【选 1 · 只批注·不改原稿】";
    struct Case {
        std::string widget, key, said;
    } cases[] = {
        {app->_btn_fix, "<Return>", asked},
        {app->_btn_both, "<KP_Enter>", asked},
        {left + ".mode.manual", "<Return>", asked},
        {left + ".auth.entry", "<Return>", asked},
        {app->_lock_btn, "<Return>", "先选择模板"},
        {app->_thesis_box + ".row.btns.b1", "<Return>", "选择待处理论文（可多选批量导入）"},
    };
    for (const Case& c : cases) {
        said.clear();
        tk->call({"focus", "-force", c.widget});
        ASSERT_TRUE(test::pump_until(*tk, [&] { return tk->call({"focus"}) == c.widget; })) << c.widget;
        tk->call({"event", "generate", c.widget, c.key});
        ASSERT_TRUE(test::pump_until(*tk, [&] { return !said.empty(); }, std::chrono::seconds(5))) << c.widget;
        // Exactly one entry: a key that pressed both the focused button and the next button would
        // leave two.
        EXPECT_EQ(said, std::vector<std::string>{c.said}) << c.widget << " " << c.key;
        EXPECT_EQ(app->_fix_mode, "annotate") << c.widget;
        EXPECT_EQ(app->input_mode.get(), "template") << c.widget;
    }
    const std::string entry = left + ".auth.entry";
    tk->call({"focus", "-force", entry});
    ASSERT_TRUE(test::pump_until(*tk, [&] { return tk->call({"focus"}) == entry; }));
    said.clear();
    // A classic Tk button fires on release, provided the press was on it too. Both events are sent
    // to a point inside the button.
    for (const char* ev : {"<Button-1>", "<ButtonRelease-1>"})
        tk->call({"event", "generate", app->_next_btn, ev, "-x", "8", "-y", "8"});
    tk->update();
    EXPECT_EQ(said, std::vector<std::string>{asked});
    EXPECT_EQ(tk->call({"focus"}), entry);
    tk->call({"focus", "-force", app->_btn_fix});
    ASSERT_TRUE(test::pump_until(*tk, [&] { return tk->call({"focus"}) == app->_btn_fix; }));
    // The counterpart of the cases above: on the same button, Space does change the mode.
    tk->call({"event", "generate", app->_btn_fix, "<space>"});
    EXPECT_TRUE(test::pump_until(*tk, [&] { return app->_fix_mode == "fix"; }, std::chrono::seconds(5)));
}

// Plays the end of the three steps without running any engine. A finished step is ticked and the
// next becomes current; after the last one the index stays at 2 and the next button turns into the
// one that saves.
TEST_F(Window, StepDoneAdvancesAndTheDeliveryWaitsToBeSaved) {
    app->_on_step_done(0, "profile");
    EXPECT_EQ(app->step_index, 1);
    EXPECT_EQ(text(app->_step_circle[0]), "✔");
    EXPECT_EQ(fg(app->_step_circle[1]), ACCENT);
    EXPECT_EQ(text(app->_next_btn), "② 开始检查");
    EXPECT_EQ(text(app->bar_left), "已完成");
    // Only the end of the last step offers another thesis; until then the bar says what is next.
    EXPECT_EQ(text(app->bar_right), "第①步已完成，下一步：论文格式检查");
    // The bar changes within the call, whereas the status line is posted and takes effect when the
    // window's events are handled, hence the update.
    tk->update();
    EXPECT_EQ(app->status_var.get(), "已完成");
    app->_on_step_done(1, "check");
    EXPECT_EQ(text(app->bar_right), "第②步已完成，下一步：选交付方式");
    app->_on_step_done(2, "fix");
    EXPECT_EQ(text(app->bar_right), "第③步已完成，下一步：保存结果");
    EXPECT_EQ(app->step_index, 2);
    // The phase is kept per delivery mode, and the finished step is entered under the mode in
    // force, here the one set at start-up.
    EXPECT_EQ(app->_fix_phase["annotate"], "fixed");
    EXPECT_EQ(text(app->_next_btn), "保存结果");
    EXPECT_EQ(tk->call({app->_prev_btn, "cget", "-state"}), "normal");
    EXPECT_EQ(text(app->_step_counter), "3 / 3");
}

TEST_F(Window, AFailedDeliveryNamesTheFixLogAndTheResetStartsOver) {
    std::vector<std::string> shown;
    app->message_box = [&](const std::string& icon, const std::string& title, const std::string& msg) {
        shown = {icon, title, msg};
    };
    // Puts the wizard by hand where a finished delivery in the "both" mode would leave it, so the
    // error has a phase to take back.
    app->step_index = 2;
    app->_fix_mode = "both";
    app->_fix_phase["both"] = "fixed";
    app->_on_step_error(2, "fix", "写入失败");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "error");
    EXPECT_EQ(shown[1], "一键修正失败");
    EXPECT_NE(shown[2].find("vlm_fix_error.log"), std::string::npos);
    // Back to idle, so the next button offers to produce the files again rather than to save a
    // result.
    EXPECT_EQ(app->_fix_phase["both"], "idle");
    EXPECT_EQ(text(app->_step_circle[2]), "✕");
    EXPECT_EQ(text(app->_next_btn), "生成批注副本 + 已修正版");
    EXPECT_EQ(text(app->bar_left), "出错");

    app->thesis_paths = {"/x/论文.docx"};
    // The reset must undo what was set by hand as well as what the error left: step, mode, chosen
    // files, button colours and the failure mark in the third circle.
    app->_reset_wizard();
    EXPECT_EQ(app->step_index, 0);
    EXPECT_EQ(app->_fix_mode, "annotate");
    EXPECT_TRUE(app->thesis_paths.empty());
    EXPECT_EQ(text(app->_next_btn), "① 下一步");
    EXPECT_EQ(tk->call({app->_btn_annotate, "cget", "-bg"}), CINNABAR);
    EXPECT_EQ(text(app->_tpl_lbl), "模板未选（可选）");
    EXPECT_EQ(text(app->_step_circle[2]), "3");
}

TEST_F(Window, ModalReturnsThePressedKeyOrNone) {
    settle();
    // _modal does not return before the dialog is closed, so the press is scheduled beforehand and
    // runs from the dialog's own event handling. Buttons are numbered from 0, so b1 is the second
    // pair and its key "ok" comes back.
    tk->after(50, [&] { tk->call({".modal1.btns.b1", "invoke"}); });
    auto key = app->_modal("标题", "消息", {{"open", "打开所在文件夹"}, {"ok", "完成"}});
    EXPECT_EQ(key, std::optional<std::string>("ok"));
    tk->after(50, [&] {
        // Here "ok" stands first and is the primary button; in the Return test below it stands
        // second and is still the one pressed. The style follows the key and not the place.
        EXPECT_EQ(tk->call({".modal2.btns.b0", "cget", "-style"}), "Primary.TButton");
        EXPECT_EQ(tk->call({".modal2.btns.b1", "cget", "-style"}), "TButton");
        tk->call({"destroy", ".modal2"});  // as the window manager's close control does
    });
    EXPECT_EQ(app->_modal("标题", "消息", {{"ok", "完成"}, {"no", "否"}}), std::nullopt);
}

TEST_F(Window, ReturnAndEscapeAnswerADialog) {
    settle();
    // Return: the primary button, wherever it stands; Escape: closed, nobody answered.
    int n = 0;
    for (const auto& [key, want] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"<Return>", "ok"}, {"<KP_Enter>", "ok"}, {"<Escape>", std::nullopt}}) {
        // Dialogs are numbered from 1 in each window and the number goes up with each one opened,
        // so the name is known before the dialog exists.
        const std::string top = ".modal" + std::to_string(++n);
        // The key is captured by copy under its own name, because C++17 does not allow a lambda to
        // capture a structured binding directly.
        test::when_up(*tk, top, [&, top, key = key] {
            // Key events go to the window that has the focus, so the dialog gets it first.
            tk->call({"focus", "-force", top});
            tk->call({"event", "generate", top, key});
        });
        EXPECT_EQ(app->_modal("修正完成", "消息", {{"open", "打开所在文件夹"}, {"ok", "完成"}}), want) << key;
    }
}

TEST_F(Window, ControlASelectsAllAndTypingReplaces) {
    settle();
    for (const std::string kind : {"entry", "ttk::entry", "ttk::combobox"}) {
        const std::string e = tk->call({kind, ".ctrl_a"});
        tk->call({"pack", e});
        tk->call({e, "insert", "0", "SimSun"});
        // Puts the cursor at the end with nothing selected, so the outcome tells the cases apart:
        // "T" if all was selected, "SimSunT" if the key did nothing, "TSimSun" if it merely went
        // to the start, as Tk's own binding on X11 does.
        tk->call({e, "icursor", "end"});
        tk->call({"focus", "-force", e});
        // Keys go where the focus is: it must have arrived first.
        ASSERT_TRUE(test::pump_until(*tk, [&] { return tk->call({"focus"}) == e; })) << kind;
        tk->call({"event", "generate", e, "<Control-a>"});
        tk->call({"event", "generate", e, "<KeyPress>", "-keysym", "T"});
        tk->update();
        EXPECT_EQ(tk->call({e, "get"}), "T") << kind;
        // The next kind is created under the same path, which must be free by then.
        tk->call({"destroy", e});
    }
}

TEST_F(Window, CompletionDialogLooksRight) {
    settle();
    // Scheduled before the dialog opens, because _show_fix_done holds the test until the button is
    // pressed.
    tk->after(100, [&] {
        screenshot("dialog-fix-done", ".modal1");
        tk->call({".modal1.btns.b1", "invoke"});
    });
    const std::string dst = "/home/导师/结果/张三_本科毕业论文_已修正";
    // One of the four entries has an empty path, so the list also covers a file that was not
    // produced.
    app->_show_fix_done(dst + ".docx", {{"修正后论文", dst + ".docx"},
                                        {"修改报告", dst + "_修改报告.docx"},
                                        {"检查报告", ""},
                                        {"修改明细表", dst + "_修改明细.xlsx"}});
}

// Every dialog lies whole on the screen, room left for a title bar, with its buttons on it: the
// ①+② completion with its six files, the about and help pages. Run under VLM_SCREEN=1024x768 too.
TEST_F(Window, EveryDialogFitsTheScreenWithItsButtons) {
    settle();
    const int sw = to_int(tk->call({"winfo", "screenwidth", "."})), sh = to_int(tk->call({"winfo", "screenheight", "."}));
    constexpr int kTitleBar = 30;
    // rooty is the top of the content without the window manager's frame, so requiring at least 30
    // there leaves the title bar on the screen. The right and lower edges are checked as position
    // plus size.
    auto fits = [&](const std::string& w, const std::string& what) {
        auto at = [&](const std::string& x, const char* q) { return to_int(tk->call({"winfo", q, x})); };
        EXPECT_GE(at(w, "rooty"), kTitleBar) << what;
        EXPECT_LE(at(w, "rootx") + at(w, "width"), sw) << what;
        EXPECT_LE(at(w, "rooty") + at(w, "height"), sh) << what;
    };
    std::string top;
    test::when_up(*tk, ".modal1", [&] {
        settle();
        fits(".modal1", "completion");
        // The buttons are measured by themselves as well, because a dialog may lie within the
        // screen while its own content runs past its edge.
        for (const auto& b : tk::split_list(*tk, tk->call({"winfo", "children", ".modal1.btns"}))) fits(b, b);
        screenshot("dialog-both-done", ".modal1");
        tk->call({".modal1.btns.b1", "invoke"});
    });
    const std::string dst = "/home/导师/2026届毕业论文/计算机科学与技术学院/结果/张三_基于深度学习的图像识别研究_本科毕业论文";
    app->_fix_mode = "both";
    app->_show_fix_done(dst + "_已修正.docx", {{"批注副本", dst + "_批注副本.docx"},
                                               {"批注明细表", dst + "_批注副本_修改明细.xlsx"},
                                               {"修正后论文", dst + "_已修正.docx"},
                                               {"修改报告", dst + "_已修正_修改报告.docx"},
                                               {"检查报告", dst + "_已修正_检查报告.docx"},
                                               {"修改明细表", dst + "_已修正_修改明细.xlsx"}});
    // Unlike the completion dialog, these pages return their path at once and stay open, so they
    // can be measured straight away and have to be destroyed here.
    for (auto show : {show_about, show_help}) {
        top = show(*tk, ".");
        settle();
        fits(top, top);
        screenshot("page-" + top.substr(1), top);
        tk->call({"destroy", top});
    }
}

// The toolkit's own dialogs read Chinese on a system whose language is not.
TEST(ToolkitDialogs, AreChineseWhateverTheSystemLanguage) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    // An optional per variable keeps "not set" apart from "set to empty", so the end of the test
    // can restore either.
    std::map<std::string, std::optional<std::string>> old;
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES"}) {
        const char* v = std::getenv(name);
        old[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    ::setenv("LANG", "C", 1);
    ::setenv("LC_ALL", "C", 1);
    ::unsetenv("LC_MESSAGES");
    std::unique_ptr<tk::Interp> tk;
    // Opened after the environment has been changed, so that start-up sees the foreign language.
    auto app = test::open_window(tk);
    // The main window mapped first, so that it is not above the dialogs.
    ASSERT_TRUE(test::settle(*tk));
    // Keyed by the path within the dialog, which different dialogs share: the same key holds 打开
    // for the file dialog and 确定 for the folder dialog. The values must therefore be checked
    // before the next dialog is answered.
    std::map<std::string, std::string> seen;
    // Reads the texts of `widgets` once `top` is up, then presses `close`.
    auto answer = [&](const std::string& top, std::vector<std::string> widgets, const std::string& close) {
        // The dialog comes up after answer has returned, so its arguments are copied into the
        // function. The interpreter and the map outlive the dialog and are taken by reference.
        test::when_up(*tk, top, [&, top, widgets, close] {
            for (const auto& w : widgets) seen[w] = tk->call({top + w, "cget", "-text"});
            test::settle(*tk);
            tk->call({"package", "require", "img::window"});
            std::string dir = std::string(VLM_BIN_DIR) + "/../screenshots";
            ::mkdir(dir.c_str(), 0755);
            std::string img = tk->call({"image", "create", "photo", "-format", "window", "-data", top});
            // Drops the leading dots, underscores and the letters t and k from the path, so
            // .__tk_filedialog is saved as toolkit-filedialog.png.
            tk->call({img, "write", dir + "/toolkit-" + top.substr(top.find_first_not_of("._tk")) + ".png", "-format", "png"});
            tk->call({top + close, "invoke"});
        });
    };
    answer(".__tk_filedialog", {".contents.f2.ok", ".contents.f2.cancel", ".contents.f1.lab", ".contents.f2.lab"},
           ".contents.f2.cancel");
    EXPECT_EQ(app->_tk_open_file("选择学校模板"), "");
    EXPECT_EQ(seen[".contents.f2.ok"], "打开");
    EXPECT_EQ(seen[".contents.f2.cancel"], "取消");
    EXPECT_EQ(seen[".contents.f1.lab"], "目录：");
    EXPECT_EQ(seen[".contents.f2.lab"], "文件名：");
    answer(".__tk_choosedir", {".contents.f2.ok", ".contents.f2.cancel"}, ".contents.f2.cancel");
    EXPECT_EQ(app->_tk_choose_folder("选择论文所在文件夹（自动导入其中所有 Word 文档）"), "");
    EXPECT_EQ(seen[".contents.f2.ok"], "确定");
    // The message box's own wrapping is done as Chinese is set, too.
    answer(".__tk__messagebox", {".ok", ".msg"}, ".ok");
    // message_box is not replaced here, so the toolkit's real box opens and its text shows where
    // the lines were broken.
    app->message_box("error", "一键修正失败", step_error_box("fix", "写入失败：磁盘已满，请清理后重试。", "/tmp/vlm_fix_error.log").message);
    EXPECT_EQ(seen[".ok"], "确定");
    for (const auto& line : text::split(seen[".msg"], "\n"))
        if (!line.empty()) {
            // A Chinese line must not begin with closing punctuation. The line is turned into
            // UTF-32 first, so that front() is a whole character and not the first byte of one.
            EXPECT_EQ(std::u32string_view(U"，。：；").find(text::to_u32(line).front()), std::u32string_view::npos)
                << line;
        }
    // The window is closed before the environment is put back, so it lives under one setting from
    // start to end.
    app.reset();
    tk.reset();
    for (const auto& [name, v] : old)
        if (v) ::setenv(name.c_str(), v->c_str(), 1);
        else ::unsetenv(name.c_str());
}

TEST(OpenFolder, StartsXdgOpenWithTheFolder) {
    // A writable array, because mkdtemp puts the generated name in place of the X's.
    char tmpl[] = "/tmp/vlm_open_XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    std::string fake = dir + "/xdg-open";
    std::string log = dir + "/arg.txt";
    FILE* f = std::fopen(fake.c_str(), "w");
    // The doubled percent signs leave a single %s for the shell's printf, which writes the
    // argument without a line end. The log can then be compared with the folder as it is.
    std::fprintf(f, "#!/bin/sh\nprintf '%%s' \"$1\" > '%s'\n", log.c_str());
    std::fclose(f);
    ::chmod(fake.c_str(), 0755);
    std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir + ":" + old).c_str(), 1);
    // The name has a space and brackets and the file does not exist: the folder is taken from the
    // path alone, and no shell may split it on the way.
    std::string doc = dir + "/论文 (终稿).docx";
    App::_open_folder(doc);
    std::string got;
    for (int i = 0; i < 200 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (FILE* r = std::fopen(log.c_str(), "r")) {
            char buf[512] = {};
            got = std::string(buf, std::fread(buf, 1, sizeof buf, r));
            std::fclose(r);
        }
    }
    ::setenv("PATH", old.c_str(), 1);
    EXPECT_EQ(got, dir);
    std::filesystem::remove_all(dir);
    App::_open_folder("/nonexistent/dir/x.docx");  // with PATH restored: no error either way
}

// 「打开所在文件夹」 without a file manager, or with one that fails, says where the folder is.
TEST_F(Window, OpeningAFolderThatCannotBeOpenedIsSaid) {
    char tmpl[] = "/tmp/vlm_open_XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    std::vector<std::string> said;
    app->message_box = [&](const std::string&, const std::string& title, const std::string& msg) {
        said.push_back(title + "|" + msg);
    };
    const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string want = "无法打开文件夹|未能打开文件管理器，请在文件管理器中手动打开：\n" + dir;
    // The empty script stands for no file manager at all, so no file is written; the other one
    // starts and ends with code 3. Both have to lead to the same message.
    for (const std::string script : {"", "#!/bin/sh\nexit 3\n"}) {
        said.clear();
        std::filesystem::remove(dir + "/xdg-open");
        if (!script.empty()) {
            FILE* f = std::fopen((dir + "/xdg-open").c_str(), "w");
            std::fputs(script.c_str(), f);
            std::fclose(f);
            ::chmod((dir + "/xdg-open").c_str(), 0755);
        }
        ::setenv("PATH", dir.c_str(), 1);
        // PATH holds the scratch folder alone during this call, so an xdg-open installed on the
        // system cannot be found. It is restored before the wait, since the message arrives later
        // through the window's event handling.
        app->_open_folder_or_say(dir + "/论文_批注副本.docx");
        ::setenv("PATH", old.c_str(), 1);
        EXPECT_TRUE(test::pump_until(*tk, [&] { return !said.empty(); })) << script;
        EXPECT_EQ(said, std::vector<std::string>{want}) << script;
    }
    std::filesystem::remove_all(dir);
}

// The remembered manual format, with HOME on a scratch folder.
class WindowWithHome : public Window {
protected:
    // The order matters: HOME is redirected first, then prepare writes the remembered file, and
    // only then does the window open, because it reads that file at start-up.
    void SetUp() override {
        char tmpl[] = "/tmp/vlm_home_XXXXXX";
        home = ::mkdtemp(tmpl);
        old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", home.c_str(), 1);
        std::filesystem::create_directories(home + "/.vlm_corvin");
        prepare();
        Window::SetUp();
    }
    void TearDown() override {
        // The window closes while HOME still names the scratch folder; the folder is removed last,
        // when nothing uses it any more.
        Window::TearDown();
        ::setenv("HOME", old_home.c_str(), 1);
        std::filesystem::remove_all(home);
    }
    // Runs after the settings folder has been created and before the window opens; a derived
    // fixture puts its files there.
    virtual void prepare() {}
    void write(const std::string& name, const std::string& text) {
        FILE* f = std::fopen((home + "/.vlm_corvin/" + name).c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    std::string home, old_home;
};

class RememberedManualFormat : public WindowWithHome {
    void prepare() override { write("manual_profile.json", R"({"values": {"body_size": "小四"}, "remember": true})"); }
};

TEST_F(RememberedManualFormat, IsRestoredAtStartUp) {
    EXPECT_EQ(app->input_mode.get(), "manual");
    EXPECT_TRUE(app->_manual_filled);
    EXPECT_TRUE(app->_profile_confirmed);
    // The profile in use is a file generated from the remembered values, not the remembered file
    // itself.
    EXPECT_EQ(app->profile_path.get(), app->manual_profile_path);
    EXPECT_NE(app->manual_profile_path.find("vlm_manual_profile_autoload.json"), std::string::npos);
    Json profile = json::parse(vlm::test_read(app->manual_profile_path));
    // The size name 小四 becomes 24 in sz and is kept beside it. The comparison is on text, so the
    // order of the keys counts too.
    EXPECT_EQ(json::dump(profile["levels"], -1), R"({"body": {"sz": 24, "size": "小四"}})");
    EXPECT_TRUE(app->packed(*app->_manual_frame));
    EXPECT_TRUE(app->packed(app->profile_box));
    EXPECT_EQ(text(app->_next_btn), "① 使用手动格式");
    EXPECT_EQ(text(*app->_manual_status), "✓ 已填写手动格式（点此修改）");
}

class RememberedUnusableManualFormat : public WindowWithHome {
    void prepare() override { write("manual_profile.json", R"({"values": {"body_indent": "-3"}, "remember": true})"); }
};

// Remembered values the engines would refuse put no profile in use; the form still shows them,
// and says why when confirmed.
TEST_F(RememberedUnusableManualFormat, PutsNoProfileInUse) {
    EXPECT_EQ(app->input_mode.get(), "manual");
    EXPECT_FALSE(app->_manual_filled);
    EXPECT_FALSE(app->_profile_confirmed);
    EXPECT_EQ(app->profile_path.get(), "");
    // The values are kept as they were entered even though no profile came of them, so the user
    // finds them in the form and can correct them.
    EXPECT_EQ(app->_manual_form_values, json::parse(R"({"body_indent": "-3"})"));
    bool said = false;
    // rfind with position 0 tests whether the message starts with the text; what follows it is
    // left open.
    for (const auto& m : app->debug_messages())
        said = said || m.rfind("[手动配置自动载入失败] 格式画像中的 levels.body.indent_chars 超出文档能容纳的范围", 0) == 0;
    EXPECT_TRUE(said);
}

// Takes the store through saving, loading and deleting, and then through the states in which the
// file is missing, cut short, a link or a folder. Loading answers with an empty optional when
// there is nothing usable, and a failed save ends in the log and not in an exception.
TEST_F(WindowWithHome, ManualConfigStore) {
    EXPECT_EQ(app->input_mode.get(), "template");  // nothing remembered
    app->_save_manual_config(json::parse(R"({"1_zh_font": "黑体", "1_bold": true})"));
    EXPECT_EQ(vlm::test_read(home + "/.vlm_corvin/manual_profile.json"),
              R"({"values": {"1_zh_font": "黑体", "1_bold": true}, "remember": true})");
    EXPECT_EQ(json::dump(*app->_load_manual_config(), -1), R"({"values": {"1_zh_font": "黑体", "1_bold": true}, "remember": true})");
    app->_delete_manual_config();
    EXPECT_FALSE(app->_load_manual_config());
    write("manual_profile.json", "{\"values\": ");  // cut short
    EXPECT_FALSE(app->_load_manual_config());
    // A link planted at the name is replaced by the file, never followed.
    std::filesystem::remove(home + "/.vlm_corvin/manual_profile.json");
    // The link's target does not exist. Writing through the link would create it, so its absence
    // afterwards shows that the link itself was replaced.
    std::filesystem::create_symlink(home + "/elsewhere.json", home + "/.vlm_corvin/manual_profile.json");
    app->_save_manual_config(Json::object());
    EXPECT_FALSE(std::filesystem::exists(home + "/elsewhere.json"));
    EXPECT_FALSE(std::filesystem::is_symlink(home + "/.vlm_corvin/manual_profile.json"));
    // A folder in the file's place: the failure is logged.
    std::filesystem::remove(home + "/.vlm_corvin/manual_profile.json");
    // A folder cannot be replaced by a file of the same name, which makes the save fail without
    // depending on permissions.
    std::filesystem::create_directory(home + "/.vlm_corvin/manual_profile.json");
    app->_save_manual_config(Json::object());
    auto msgs = app->debug_messages();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().rfind("[手动配置保存失败] ", 0), 0u);
}

// 120 is one notch, and the sign is turned round because a positive delta means up while Tk counts
// units downwards. The division cuts towards zero: −100 gives 0, not 1.
TEST(WheelUnits, DeltaToUnits) {
    struct Case {
        int delta, units;
    } cases[] = {{120, -1}, {-120, 1}, {240, -2}, {360, -3}, {60, 0}, {-100, 0}, {119, 0}};
    for (auto c : cases) EXPECT_EQ(wheel_units(c.delta), c.units) << c.delta;
}

// Each corner contributes three points: where the side before it ends, the corner itself, and
// where the next side begins. With r = 10 the top-right corner of this box is (91,1), (101,1),
// (101,11).
TEST(RoundedOutline, PointsClockwiseFromTheTop) {
    EXPECT_EQ(_round_pts(1, 1, 101, 41, 10),
              (std::vector<double>{11, 1, 91, 1, 101, 1, 101, 11, 101, 31, 101, 41,
                                   91, 41, 11, 41, 1, 41, 1, 31, 1, 11, 1, 1}));
    // Without a radius the three points of a corner fall together; elements 2 to 7 are those of
    // the top-right corner, (5,0).
    auto sharp = _round_pts(0, 0, 5, 5, 0);
    // r = 0 lists each corner three times in a row.
    EXPECT_EQ(std::vector<double>(sharp.begin() + 2, sharp.begin() + 8), (std::vector<double>{5, 0, 5, 0, 5, 0}));
}

}  // namespace
}  // namespace vlm::gui
