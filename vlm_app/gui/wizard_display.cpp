// The wizard on screen: the steps card from the wizard state, step completion and failure, the
// reset, the modal dialog and the completion dialogs.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/pages.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/wizard.hpp"
#include "vlm_app/gui/widgets.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <thread>

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the file
// manager starts with this process's environment, the display settings among it.
extern char** environ;

namespace vlm::gui {

// Copies the App's fields into a WizardState, lets wizard_view decide, and paints the answer. It
// keeps no state of its own apart from the registered commands, so whoever changes a field shown
// on the card calls it afterwards.
void App::_refresh_wizard() {
    // Until the Next button exists there is no card to paint.
    if (_next_btn.empty()) return;
    WizardState st;
    st.n = static_cast<int>(step_defs.size());
    st.step_index = step_index;
    st.all_done = _all_done;
    st.errored = _errored;
    st.running = running.load();
    st.fix_mode = _fix_mode;
    st.fix_phase = _fix_phase;
    // Just the modes matter to the view, not where their results were saved.
    for (const auto& [mode, places] : _exported) st.exported.insert(mode);
    st.thesis_count = thesis_paths.size();
    st.input_mode = input_mode.get();
    st.template_path = template_path.get();
    st.manual_filled = _manual_filled;
    st.batch_check_pending = _batch_check_pending;
    WizardView v = wizard_view(st);

    for (std::size_t i = 0; i < v.steps.size() && i < _step_circle.size(); ++i) {
        const StepLook& l = v.steps[i];
        tk.call({_step_circle[i], "configure", "-bg", l.circle_bg, "-fg", l.circle_fg, "-highlightbackground",
                 l.circle_ring, "-text", l.circle_text});
        tk.call({_step_title[i], "configure", "-fg", l.title_fg});
        // A step may have no line, so the entry is optional.
        if (_step_line[i]) tk.call({*_step_line[i], "configure", "-bg", l.line_bg});
    }
    tk.call({_step_counter, "configure", "-text", v.counter});

    // Registered on the first refresh and reused. tk.action makes a new Tcl command on each call,
    // so registering here every time would pile up commands for as long as the window lives.
    if (next_commands_.empty()) {
        next_commands_[static_cast<int>(NextCommand::run_step)] = tk.action("run_step", [this] { _run_step(); });
        next_commands_[static_cast<int>(NextCommand::confirm_delivery)] =
            tk.action("confirm_delivery", [this] { _confirm_delivery(); });
        next_commands_[static_cast<int>(NextCommand::export_fix)] = tk.action("export_fix", [this] { _export_fix(); });
        next_commands_[static_cast<int>(NextCommand::export_batch_fix)] =
            tk.action("export_batch_fix", [this] { _export_batch_fix(); });
        next_commands_[static_cast<int>(NextCommand::export_batch_check)] =
            tk.action("export_batch_check", [this] { _prompt_batch_export("check"); });
        next_commands_[static_cast<int>(NextCommand::reset_wizard)] =
            tk.action("reset_wizard", [this] { _reset_wizard(); });
    }
    // Label, command and state change in one call, so the button does not show one action while
    // bound to another.
    tk.call({_next_btn, "configure", "-text", v.next_text, "-command",
             next_commands_[static_cast<int>(v.next_command)], "-state", v.next_enabled ? "normal" : "disabled"});
    // Going back does nothing while a step runs, so it does not look as if it would.
    tk.call({_prev_btn, "configure", "-text", "上一步", "-state", v.prev_enabled && !running ? "normal" : "disabled"});
}

// Ends a step that succeeded. A "fix" run stays on its step, because the result still has to be
// saved; other modes move on to the next step.
void App::_on_step_done(int idx, const std::string& mode) {
    if (idx >= 0 && static_cast<std::size_t>(idx) < _step_circle.size()) {
        tk.call({_step_circle[idx], "configure", "-bg", std::string(CARD), "-fg", OKC, "-highlightbackground", OKC, "-text",
                 "✔"});
        tk.call({_step_title[idx], "configure", "-fg", INK});
        if (_step_line[idx]) tk.call({*_step_line[idx], "configure", "-bg", OKC});
    }
    if (mode == "fix") {
        // With this phase wizard_view offers the save command on the last step and ticks its
        // circle.
        _fix_phase[_fix_mode] = "fixed";
        _set_status(delivery_made_status(_fix_mode), OKC);
        _set_bar("done", step_done_hint(idx, SAVE_NEXT));
    } else {
        // Advanced before _step_name is asked, so the hint names the step to come: after idx 0 it
        // says that step ① is done and names step_defs[1].
        step_index = idx + 1;
        _set_status("已完成", OKC);
        _set_bar("done", step_done_hint(idx, _step_name(step_index)));
    }
    _refresh_wizard();
}

// Gives empty text outside the list, as happens when the step just ended was the last one and idx
// + 1 equals the number of steps.
std::string App::_step_name(int idx) const {
    return idx >= 0 && static_cast<std::size_t>(idx) < step_defs.size() ? short_step_title(step_defs[idx].second)
                                                                          : std::string();
}

void App::_on_step_error(int /*idx*/, const std::string& mode, const std::string& err) {
    _errored = true;
    // Back to "idle", so that the last step offers the same delivery again and not the saving of a
    // result that was not made.
    if (mode == "fix") _fix_phase[_fix_mode] = "idle";
    _set_status("未能完成，请查看提示", ERRC);
    _set_bar("error");
    // Repainted before the box goes up, so the card behind it already shows the failure.
    _refresh_wizard();
    MessageBox box = step_error_box(mode, err, fix_error_log_path());
    message_box("error", box.title, box.message);
}

// Clears the state first and then brings labels, status and card into line with it. The input mode
// is not reset, so a user working with a manual format stays in that mode.
void App::_reset_wizard() {
    step_index = 0;
    _all_done = _errored = _profile_confirmed = _profile_abandoned = false;
    _check_report_saved.reset();
    _batch_check_pending = false;
    _fix_outs.clear();
    _fix_phase.clear();
    _exported.clear();
    thesis_paths.clear();
    _fix_mode = "annotate";
    thesis_path.set("");
    template_path.set("");
    profile_path.set("");
    _manual_filled = false;
    manual_profile_path.clear();
    // Has to follow the clearing of the manual fields above, which would undo whatever this call
    // sets in them.
    if (input_mode.get() == "manual") _use_remembered_manual();
    _refresh_manual_status();
    tk.call({_template_name, "configure", "-text", "用于按学校要求检查 / 修正，更贴合要求", "-fg", MUTED});
    tk.call({_thesis_dot, "configure", "-text", "○", "-fg", MUTED});
    _update_thesis_status();
    tk.call({_tpl_dot, "configure", "-text", "○", "-fg", MUTED});
    tk.call({_tpl_lbl, "configure", "-text", "模板未选（可选）", "-fg", MUTED});
    _update_profile_box();
    _set_status("请按步骤操作", MUTED);
    _set_bar("idle");
    _refresh_wizard();
    _paint_mode_buttons();
    // Last, because the lines above have emptied the template path and reset the template labels.
    if (_tpl_locked) _restore_template_lock();
}

// Returns without waiting for the file manager. `failed` may be empty; otherwise it runs on the
// caller's thread when the start fails, or on the detached thread when xdg-open ends badly, so it
// must not touch widgets directly.
void App::_open_folder(const std::string& path, std::function<void(const std::string&)> failed) {
    std::error_code ec;
    // A file leads to the folder that holds it: /a/b/r.docx opens /a/b. The path is made absolute
    // first because a bare r.docx has no parent part, and the error_code forms keep a missing path
    // from throwing.
    std::string folder = std::filesystem::is_directory(path, ec)
                             ? path
                             : std::filesystem::absolute(path, ec).parent_path().string();
    // Started without a shell, the folder as its one argument; never waited for by the window.
    const char* argv[] = {"xdg-open", folder.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns an error number, not -1, so anything but 0 means that nothing was
    // started and there is no process to reap.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        if (failed) failed(folder);
        return;
    }
    // Reaps it, so no zombie stays, and hears whether it found a file manager.
    std::thread([pid, folder, failed = std::move(failed)] {
        int st = 0;
        // Death by a signal and a nonzero exit code both count as failure.
        if (waitpid(pid, &st, 0) == pid && !(WIFEXITED(st) && WEXITSTATUS(st) == 0) && failed) failed(folder);
    }).detach();
}

void App::_open_folder_or_say(const std::string& path) {
    _open_folder(path, [this](const std::string& folder) {
        // The callback may be on the reaping thread, and widgets belong to the window thread, so
        // the message is posted even when the call is already there.
        tk.post([this, folder] {
            message_box("warning", "无法打开文件夹", "未能打开文件管理器，请在文件管理器中手动打开：\n" + folder);
        });
    });
}

// Shows a dialog and waits in a nested event loop until it is gone. Returns the key of the button
// pressed, or nothing when the dialog was closed by Escape or by the window manager.
std::optional<std::string> App::_modal(const std::string& title, const std::string& text,
                                       const std::vector<std::pair<std::string, std::string>>& buttons) {
    // A fresh number for each dialog, since a call posted while one waits may open another, and
    // two windows cannot share a path.
    const std::string dlg = ".modal" + std::to_string(++modal_count_);
    // Shared because the button callbacks stay registered as Tcl commands after this function has
    // returned.
    auto result = std::make_shared<std::optional<std::string>>();
    tk.call({"toplevel", dlg, "-background", PAPER});
    tk.call({"wm", "title", dlg, title});
    tk.call({"wm", "transient", dlg, root});
    int x = to_int(tk.call({"winfo", "rootx", root})) + 140;
    int y = to_int(tk.call({"winfo", "rooty", root})) + 120;
    tk.call({"wm", "geometry", dlg, "+" + std::to_string(x) + "+" + std::to_string(y)});
    std::string msg = dlg + ".msg";
    tk.call({"label", msg, "-text", wrap_lines(tk, "F_BODY", text, 480), "-background", PAPER, "-fg", BODY, "-font",
             "F_BODY", "-justify", "left", "-wraplength", "480"});
    tk.call({"pack", msg, "-padx", "24", "-pady", "20 14"});
    std::vector<RowButton> row;
    for (const auto& [key, label] : buttons)
        row.push_back({"b" + std::to_string(row.size()), label, key == "ok", [this, result, k = key, dlg] {
                           *result = k;
                           // Destroying the window ends the wait below, so the answer is stored
                           // before this.
                           tk.call({"destroy", dlg});
                       }});
    // The paths come back in the order of `buttons`, so index i names the same button in both.
    const auto made = button_row(tk, dlg + ".btns", {"-pady", "0 18"}, row);
    // Return answers with the primary button and Escape closes, as in any office dialog.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].first == "ok")
            for (const char* ev : {"<Return>", "<KP_Enter>"}) tk.call({"bind", dlg, ev, tk::list({made[i], "invoke"})});
    tk.call({"bind", dlg, "<Escape>", tk::list({"destroy", dlg})});
    // Where the main window leaves too little room below it, the dialog moves up: it is never
    // cut off by the screen's edge, its buttons least of all.
    tk.call({"update", "idletasks"});
    // The requested size is read once idle tasks have laid the dialog out; it is valid before the
    // window is on screen.
    const int sw = to_int(tk.call({"winfo", "screenwidth", dlg})), sh = to_int(tk.call({"winfo", "screenheight", dlg}));
    const int rw = to_int(tk.call({"winfo", "reqwidth", dlg})), rh = to_int(tk.call({"winfo", "reqheight", dlg}));
    // On a screen 1280 wide, a dialog of 560 wanted at 900 moves to 712, which leaves 8 pixels at
    // the edge. The outer max keeps the top left corner visible when the dialog is larger than the
    // screen.
    x = std::max(0, std::min(x, sw - rw - 8));
    y = std::max(0, std::min(y, sh - rh - 48));  // room for the window manager's title bar
    tk.call({"wm", "geometry", dlg, "+" + std::to_string(x) + "+" + std::to_string(y)});
    // The keys reach the dialog once it is up.
    tk.call({"bind", dlg, "<Map>", tk::list({"focus", dlg})});
    // Calls posted from a worker run while the dialog waits, and may close it before it is shown.
    _grab_when_viewable(dlg);
    // tkwait raises a Tcl error for a window that no longer exists, and `call` would throw it,
    // hence the check.
    if (tk.call({"winfo", "exists", dlg}) == "1") tk.call({"tkwait", "window", dlg});
    return *result;
}

// Only "open" leads to an action; finishing and closing the dialog are treated alike. out_md is
// the report's path, and _open_folder takes its folder.
void App::_show_check_done(const std::string& out_md) {
    if (_modal("格式检查完成", check_done_message(out_md), {{"open", "打开所在文件夹"}, {"ok", "完成"}}) == "open")
        _open_folder_or_say(out_md);
}

// `named` fills the message, while `dst` decides which folder is opened.
void App::_show_fix_done(const std::string& dst, const std::vector<SavedFile>& named) {
    if (_modal(fix_done_title(_fix_mode), fix_done_message(named), {{"open", "打开所在文件夹"}, {"ok", "完成"}}) ==
        "open")
        _open_folder_or_say(dst);
}

void App::_show_batch_check_done(const std::string& out_dir, long long n) {
    if (_modal("批量检查完成", batch_check_done_message(out_dir, n, _batch_failures), {{"open", "打开输出文件夹"}, {"ok", "完成"}}) ==
        "open")
        _open_folder_or_say(out_dir);
}

// The text follows _fix_mode as it stands now, so it must still be the mode the batch ran in. The
// failures come from _batch_failures, not from an argument.
void App::_show_batch_done(const std::string& out_dir, long long n) {
    if (_modal("批量处理完成", batch_done_message(_fix_mode, out_dir, n, _batch_failures), {{"open", "打开输出文件夹"}, {"ok", "完成"}}) == "open")
        _open_folder_or_say(out_dir);
}

}  // namespace vlm::gui
