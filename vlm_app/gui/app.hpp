#pragma once
// The one window object and the window module's entry.
#include "vlm_app/engine/normalize.hpp"
#include "vlm_app/gui/tk.hpp"
#include "vlm_app/gui/wizard.hpp"
#include "vlm_app/platform/json.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <type_traits>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::gui {

// A toolkit string variable owned by the window; widgets show it with -textvariable.
class TextVar {
public:
    TextVar() = default;
    TextVar(tk::Interp* tk, std::string name, std::string_view initial);
    const std::string& name() const { return name_; }
    std::string get() const;
    void set(std::string_view v) const;

private:
    tk::Interp* tk_ = nullptr;
    std::string name_;
};

struct WindowSize {
    int width, height;
};
// What the status line says at start of a remembered file that could not be read.
inline const std::string LOST_TEMPLATE = "记住的模板设置无法读取，已忽略";
inline const std::string LOST_MANUAL_FORMAT = "记住的手动格式设置无法读取，已忽略";
inline const std::string LOST_BOTH = "记住的模板与手动格式设置无法读取，已忽略";
// What it says when the remembered template could not be extracted again (the reason goes to the
// log: the status line holds a short sentence).
inline const std::string REEXTRACT_FAILED = "记住的模板未能重新提取，下一步会再试";
// The window's preferred size on a screen: 86 % of its width up to 1180, 88 % of its height up
// to 880, fractions dropped.
WindowSize preferred_size(int screen_w, int screen_h);
inline constexpr int MIN_WIDTH = 1040;
inline constexpr int MIN_HEIGHT = 660;
// The window's size and minimum size on a screen whose usable area (the largest window it takes)
// is usable_w × usable_h: never larger than that area; the minimum gives way where it is smaller.
struct WindowFit {
    WindowSize size, minimum;
};
WindowFit fit_window(int screen_w, int screen_h, int usable_w, int usable_h);

// The status bar's look for a state: colour of dot and left text, left text, right text. The
// hint is the right text of "running" and of a "done" that is not the end of the wizard.
struct BarLook {
    std::string_view colour;
    std::string left, right;
};
BarLook bar_look(std::string_view state, const std::optional<std::string>& hint = std::nullopt);

class App {
public:
    // Builds the window on an existing root whose named fonts exist.
    App(tk::Interp& tk, std::string icon_path);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Sets the status line from any thread; the change shows once the window thread runs again.
    void _set_status(std::string s, std::string_view color);
    // Keeps the last 200 messages, from any thread.
    void _debug(std::string text);
    std::vector<std::string> debug_messages() const;
    // A display name of at most n characters, a longer one cut to n - 1 and "…".
    static std::string _clip(const std::optional<std::string>& s, std::size_t n = 40);

    void _set_bar(std::string_view state, const std::optional<std::string>& hint = std::nullopt);

    tk::Interp& tk;
    std::string root = ".";
    std::string icon_path;
    std::optional<std::string> _icon_photo;
    std::optional<double> _last_scale;

    TextVar thesis_path;
    std::vector<std::string> thesis_paths;
    TextVar template_path;
    TextVar profile_path;
    TextVar author_var;
    std::string _fix_mode = "annotate";
    TextVar status_var;
    std::atomic<bool> running{false};
    bool _profile_confirmed = false;
    bool _profile_abandoned = false;
    std::optional<std::string> _check_report_saved;
    struct FixOuts {
        std::string doc, check_report, change_report;
    };
    std::map<std::string, FixOuts> _fix_outs;
    std::map<std::string, std::string> _fix_phase;
    std::map<std::string, std::set<std::string>> _exported;
    bool _errored = false;
    std::vector<std::pair<std::string, std::string>> step_defs;
    std::vector<std::string> step_desc;
    int step_index = 0;
    bool _all_done = false;
    TextVar input_mode;
    std::string manual_profile_path;
    Json _manual_form_values = Json::object();
    bool _manual_remember = false;
    bool _manual_filled = false;
    std::optional<std::string> _manual_frame, _manual_btn, _manual_status;

    // Widgets other methods change (toolkit path names; empty until built).
    std::string statusbar, bar_dot, bar_left, bar_right;
    std::string _body_cv;
    // Steps card.
    std::string _step_counter, _btn_annotate, _btn_fix, _btn_both, status_lbl, status_dot, _prev_btn, _next_btn,
        _progress_frame, progress;
    // Step timeline: entry i belongs to step i; the last connector is none.
    std::vector<std::string> _step_circle, _step_title;
    std::vector<std::optional<std::string>> _step_line;
    // File-selection card.
    std::string _thesis_box, _thesis_name, _mode_frame, _template_box, _template_name, _lock_frame, _lock_btn,
        _lock_tip, _thesis_row, _thesis_dot, _thesis_lbl, _tpl_row, _tpl_dot, _tpl_lbl, profile_box;
    TextVar profile_info_var;
    bool _tpl_locked = false;

    // Format source and delivery mode.
    void _set_input_mode();
    void _refresh_manual_status();
    void _update_profile_box();
    void _clear_profile();
    void _set_fix_mode(const std::string& mode);
    void _paint_mode_buttons();
    void _refresh_wizard();
    // Redraws the thesis status of the file card from `thesis_paths`.
    void _update_thesis_status();
    // What choosing `path` as the template does once the file dialog has answered: while another
    // template is remembered, the user is asked whether the memory follows the choice.
    void _template_chosen(const std::string& path);
    // An input changed: the wizard goes back to `step`, the first step the change makes stale,
    // and results made with the old inputs are no longer offered.
    void _inputs_changed(int step);
    // Results made that have not been saved (a delivery, a batch waiting for its folder).
    bool _results_unsaved() const;
    // The choice itself; `remember`: the memory follows it.
    void _choose_template(const std::string& path, bool remember);

    // The remembered manual settings in the per-user folder.
    std::string _manual_config_path() const;
    void _save_manual_config(const Json& values);
    std::optional<Json> _load_manual_config();
    void _delete_manual_config();
    // Puts the remembered manual format in use as a filled one, when there is one and the form is
    // not filled already.
    void _use_remembered_manual();
    // The reviewer's name (批注署名) in the per-user folder, kept as it is typed.
    std::string _reviewer_path() const;
    void _restore_reviewer();
    void _save_reviewer();
    std::string _reviewer_saved;  // the name as the file holds it
    // The folder results were last saved to, in the per-user folder too; empty before a first save.
    // Save dialogs start there while it is a folder, else where they would otherwise.
    std::string _save_folder;
    std::string _save_folder_path() const;
    void _restore_save_folder();
    void _remember_save_folder(const std::string& folder);
    std::optional<std::string> _save_start(const std::optional<std::string>& otherwise) const;
    std::string _clear_btn;       // the profile box's 清除
    std::string _author_entry;
    // Builds the manual profile from the form's values.
    static Json _build_manual_profile(const Json& values);

    // Whether the packer manages `w` now.
    bool packed(const std::string& w);
    const std::string& _tpl_body_path() const { return _tpl_body; }
    const std::string& _tpl_rect_id() const { return _tpl_rect; }

    // Step completion and failure, the reset "再处理一篇", result folders.
    void _on_step_done(int idx, const std::string& mode);
    void _on_step_error(int idx, const std::string& mode, const std::string& err);
    void _reset_wizard();
    // A step's title as the status bar names it ("选交付方式"); empty past the last step.
    std::string _step_name(int idx) const;
    // Opens the folder of `path` in the file manager; `failed` (with the folder) when no file
    // manager could be started or it ended with an error, perhaps on another thread.
    static void _open_folder(const std::string& path, std::function<void(const std::string&)> failed = nullptr);
    // The same, telling the user where the folder is when it cannot be opened.
    void _open_folder_or_say(const std::string& path);
    // A modal dialog of one message and a row of (key, label) buttons; the pressed key, or none
    // when the window manager closed it.
    std::optional<std::string> _modal(const std::string& title, const std::string& text,
                                      const std::vector<std::pair<std::string, std::string>>& buttons);
    void _show_check_done(const std::string& out_md);
    void _show_fix_done(const std::string& dst, const std::vector<SavedFile>& named);
    void _show_batch_check_done(const std::string& out_dir, long long n);
    void _show_batch_done(const std::string& out_dir, long long n);
    // Runs one of the toolkit's dialogs and returns its answer; empty when the main window was
    // closed while it was open.
    std::string _toolkit_dialog(const tk::Words& words);
    // A message for the toolkit's message box, which breaks lines at spaces only: broken as Chinese
    // is at the box's own width (three inches of its caption font).
    std::string _box_text(const std::string& message);
    // The toolkit's standard message box (icon, title, message), modal over the main window; tests
    // replace it to read what would be shown.
    std::function<void(const std::string& icon, const std::string& title, const std::string& message)> message_box;


    // ---- Processing runs: step launch, the bridge to the window thread, step bodies, saving ----
    // Dialog seams, the real Tk dialogs unless a test puts its own in place. Each returns the chosen
    // path, or the empty text when cancelled.
    struct SaveFileRequest {
        std::string title, initialfile;
        std::optional<std::string> initialdir;
        std::string defaultextension;
        std::vector<std::pair<std::string, std::string>> filetypes;
    };
    std::function<std::string(const SaveFileRequest&)> save_file_dialog = [this](const SaveFileRequest& r) {
        return _tk_save_file(r);
    };
    std::function<std::string(const std::string& title, const std::optional<std::string>& initialdir)>
        choose_directory = [this](const std::string& t, const std::optional<std::string>& d) {
            return _tk_choose_directory(t, d);
        };
    // A question answered by one of a row of (key, label) buttons ("ok" the default); the key, or
    // none when the dialog was closed.
    std::function<std::optional<std::string>(const std::string& title, const std::string& message,
                                             const std::vector<std::pair<std::string, std::string>>& buttons)>
        ask_choice = [this](const std::string& t, const std::string& m,
                            const std::vector<std::pair<std::string, std::string>>& b) { return _modal(t, m, b); };
    // A yes/no question; true only for "yes".
    std::function<bool(const std::string& title, const std::string& message)> ask_yes_no =
        [this](const std::string& t, const std::string& m) { return _tk_ask_yes_no(t, m); };

    // Runs `fn` on the window thread and hands back its value or its error; on the window thread
    // itself it simply calls it. Never call it while holding a lock the window thread may want.
    template <class F>
    auto _run_on_main(F fn) -> decltype(fn());
    void _set_running(bool on);

    void _run_step();
    void _go_prev();
    void _confirm_delivery();
    void _worker(int idx, const std::string& mode, const std::string& src,
                 const std::optional<std::string>& dst = std::nullopt);
    void _do_profile(const std::string& src);
    std::string _do_check(const std::string& src, const std::string& docx_path);
    void _do_fix(const std::string& src, const std::string& docx_path, const std::optional<std::string>& dst);
    void _batch_worker(int idx, const std::string& mode, const std::string& out_dir);
    // Saves a check report; `src` is the thesis the run checked, which names the offered file.
    void _save_check_report(const std::string& report, int idx, const std::string& src);

    // The .docx copies of the legacy theses and template chosen, each converted once while the
    // file stays as it is; a step lets go of those of files no longer chosen.
    engine::KeptConversions _conversions;

    // Template requirements for a run on a worker thread.
    // `background`: a start-up or reset re-extraction, which gives way to whatever the user chose
    // or confirmed while it ran.
    std::optional<std::string> _extract_profile(const std::string& src, bool background = false);
    std::optional<std::string> _ensure_profile_ready();
    using ProfileEdit = std::pair<std::vector<std::string>, Json>;
    std::optional<std::string> _confirm_profile_if_needed();
    std::pair<bool, std::vector<ProfileEdit>> _ask_profile_confirm(const Json& profile);
    // The confirmation dialog (window thread): (confirmed, edits). Throws vlm::Error when it
    // cannot be built.
    std::pair<bool, std::vector<ProfileEdit>> _profile_confirm_dialog(const Json& profile);
    // Extractions started so far, and the confirmation dialogs shown (window thread only): a
    // start-up or reset re-extraction that finds it moved on is not put in use.
    unsigned long long _extract_gen = 0;

    // ---- Format-requirement form dialogs ----
    // The manual format form (window thread): (confirmed, values with "_remember").
    std::pair<bool, Json> _manual_profile_dialog(const Json& init);
    // What a test sees of an open form dialog. Fields are keyed by row label (confirmation) or
    // form key (manual form); `hint` is empty for a row without one.
    struct DialogField {
        std::string var, widget, label, hint;
    };
    struct DialogView {
        std::string top, canvas, form, note, summary, summary_bar, confirm, cancel, remember;
        std::map<std::string, DialogField> fields;
        std::map<std::string, std::string> headers;  // section title to its label (manual form)
    };
    // Called on the window thread once a form dialog is up and waiting; tests answer through it.
    std::function<void(const DialogView&)> on_dialog_shown;
    // Sizes and places a dialog at (dx, dy) from the main window, on the screen; its width.
    int _place_dialog(const std::string& top, int w, int h, int dx, int dy);
    // Grabs input for `top` and waits until it is destroyed.
    void _hold_modal(const std::string& top, const DialogView& view);
    // Gives `top` the local grab now or, when it is not yet viewable, once it is mapped; a window
    // already gone gets none.
    void _grab_when_viewable(const std::string& top);

    // The thesis whose delivery results `_fix_outs` holds.
    std::string _fix_src;
    void _export_fix();

    // ---- Batches: the end of a batch run and the export of its folder ----
    // The batch folder of the last finished batch (kept after it is deleted), its number of theses,
    // its step and the theses it read, which an export never writes over.
    std::optional<std::string> _batch_tmp;
    long long _batch_done_n = 0;
    std::vector<BatchFailure> _batch_failures;
    int _batch_idx = 0;
    std::vector<std::string> _batch_theses;
    // A check batch whose results still wait in the batch folder: the check step offers the export.
    bool _batch_check_pending = false;
    void _on_batch_done(int idx, const std::string& mode, const std::string& out_dir, long long n);
    void _prompt_batch_export(const std::string& mode);
    void _export_batch_fix();
    // Moves a batch's results from their temporary folder into one the user chooses, saying why
    // when it does not (`hint` ends an error); the folder chosen, or none.
    std::optional<std::string> _move_batch_results(const std::string& title, const std::string& hint);
    // Moves every regular file directly in `src` into `dst`, made with its parents when missing;
    // the first error stops it, what was moved stays moved.
    static void _move_dir_contents(const std::string& src, const std::string& dst);
    void _finish_batch_export(const std::string& dst);
    // Why the batch folder `src` may not be moved into `dst`, or none.
    std::optional<std::string> _batch_export_refusal(const std::string& src, const std::string& dst) const;
    // Copies one result set beside `dst` under names taken from `dst`.
    // Copies one result set of `mode` beside `dst` under names taken from `dst`; `named` gets
    // each file the completion names.
    void _copy_set(const std::string& mode, const FixOuts& set, const std::string& dst,
                   std::set<std::string>& saved, std::set<std::string>& temp_dirs, std::vector<SavedFile>& named);
    void _finish_export(const std::set<std::string>& saved, const std::set<std::string>& temp_dirs,
                        const std::string& dst, const std::vector<SavedFile>& named);
    // Whether files of `targets` that are there already may be replaced: asked when any is.
    bool _may_replace(const std::vector<std::string>& targets);
    // Where the files of the batch folder `src` go in `dst`.
    std::vector<std::string> _batch_targets(const std::string& src, const std::string& dst) const;

    // Where a run ends once the window is closed: a step still at work is abandoned.
    void _window_closed();
    // The window's close button. The toolkit crashes when the window goes while one of its own
    // dialogs (a file dialog, a message box) is up, so such a dialog is ended first and the
    // window goes once the dialog's call has returned.
    void _close_window();
    int _toolkit_dialogs_open = 0;
    bool _close_requested = false;
    // Step threads not yet ended; a thread's last act is to count itself out, so at 0 none of
    // them touches the window object any more.
    std::atomic<int> _workers{0};

private:
    std::string _tk_save_file(const SaveFileRequest& r);
    std::string _tk_choose_directory(const std::string& title, const std::optional<std::string>& initialdir);
    bool _tk_ask_yes_no(const std::string& title, const std::string& message);

public:
    // ---- end of processing runs ----

    // Scrolls the body for a wheel turn of `delta` (120 a notch, positive upward) over `widget`.
    void _on_wheel(const std::string& widget, int delta);

    // ---- Inputs and template memory ----
    ~App();
    // The toolkit's file dialogs; tests answer them instead. An empty answer means cancelled.
    std::function<std::vector<std::string>(const std::string& title)> ask_open_files = [this](const std::string& t) {
        return _tk_open_files(t);
    };
    std::function<std::string(const std::string& title)> ask_open_file = [this](const std::string& t) {
        return _tk_open_file(t);
    };
    std::function<std::string(const std::string& title)> ask_folder = [this](const std::string& t) {
        return _tk_choose_folder(t);
    };
    std::vector<std::string> _tk_open_files(const std::string& title);
    std::string _tk_open_file(const std::string& title);
    std::string _tk_choose_folder(const std::string& title);

    std::string _template_lock_path() const;
    // Remembers `path` (refused for a template that cannot be read, the memory left as it was);
    // the edits confirmed for the template stay only while it is the same template.
    void _save_template_lock(const std::string& path);
    // The confirmation's edits of the remembered template, kept in its lock file as
    // [[key path, value], ...], the last edit of a path alone: every later extraction of the
    // template gets them again.
    Json _tpl_edits = Json::array();
    std::string _tpl_edits_of;  // the template path the edits belong to
    // Adds edits confirmed for the template now chosen when it is the remembered one.
    void _remember_template_edits(const std::vector<ProfileEdit>& edits);
    std::optional<std::string> _load_template_lock();
    void _delete_template_lock();
    void _paint_lock_btn();
    // Shows `msg` beside the lock button for 1800 ms; a `sticky` one stays until the user acts
    // (_clear_lock_tip).
    void _flash_lock(const std::string& msg, bool sticky = false);
    void _clear_lock_tip();
    bool _lock_tip_sticky = false;
    // The remembered template is not where it was: the user finds it again, forgets it, or leaves
    // the memory for later.
    void _ask_missing_template(const std::string& missing);
    // What the start-up re-extraction runs on its thread; tests replace it.
    std::function<std::optional<std::string>(const std::string& src)> _reextract = [this](const std::string& src) {
        return _extract_profile(src, true);
    };
    // Re-extractions whose threads have not yet handed back (window thread only).
    int _reextracting = 0;

private:
    void _on_resize();
    void _build_style();
    void _build_widgets();
    void _build_left(const std::string& parent);
    void _build_right(const std::string& parent);
    void _build_timeline(const std::string& parent);
    // Keyboard focus shown on every control of the cards in `columns`, and what Return does there.
    void _keyboard_on_cards(const std::vector<std::string>& columns);
    std::pair<std::string, std::string> _file_row(const std::string& parent, std::string_view icon,
                                                  std::string_view title, std::string_view mark,
                                                  std::string_view mark_color, std::string_view desc,
                                                  std::string_view btn_text, std::function<void()> cmd,
                                                  std::string_view btn2_text = {},
                                                  std::function<void()> cmd2 = nullptr);
    std::string _link(const std::string& parent, std::string_view text, std::function<void()> cmd);
    void _sync_body();
    void _resize_tpl();


    // Actions whose bodies belong to the input, template-memory, form and step-control code.
    // The choosers of the theses, the template and the format source, off while a step runs.
    void _set_inputs_enabled(bool on);
    // After another choice of theses.
    void _thesis_changed();
    void _pick_input();
    // The chosen theses that read as Word documents; the others are named in one box.
    std::vector<std::string> _readable_theses(const std::vector<std::string>& paths);
    void _pick_folder();
    void _pick_template();
    void _on_lock_click();
    void _open_manual_dialog();
    void show_help();
    void show_about();

    std::map<int, std::string> next_commands_;
    int modal_count_ = 0;
    std::string _body_main, _body_win, _tpl_canvas, _tpl_body, _tpl_rect, _tpl_win;
    // Start-up restores of the remembered format source.
    void _restore_template_lock();
    void _restore_manual_config();
    // Says on the status line which remembered settings could not be read at start.
    void _tell_lost_settings();
    std::vector<std::string> _lost_settings;

    mutable std::mutex msgs_lock_;
    std::vector<std::string> _msgs;
};

template <class F>
auto App::_run_on_main(F fn) -> decltype(fn()) {
    using R = decltype(fn());
    if (tk.on_window_thread()) return fn();
    // One exchange per call. If the window is gone before the call runs, the call is dropped
    // with its exchange unset, and the worker waits on: it never resumes into a window that no
    // longer exists, and the program's end takes it with it.
    struct Exchange {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr e;
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> r;
    };
    auto ex = std::make_shared<Exchange>();
    tk.post([ex, fn = std::move(fn)]() mutable {
        std::exception_ptr e;
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                ex->r.emplace(true);
            } else {
                ex->r.emplace(fn());
            }
        } catch (...) {
            e = std::current_exception();
        }
        std::lock_guard lock(ex->m);
        ex->e = e;
        ex->done = true;
        ex->cv.notify_all();
    });
    std::unique_lock lock(ex->m);
    ex->cv.wait(lock, [&] { return ex->done; });
    if (ex->e) std::rethrow_exception(ex->e);
    if constexpr (!std::is_void_v<R>) return std::move(*ex->r);
}

// The 12 points (24 numbers) of a rounded rectangle for a smoothed canvas polygon, clockwise from
// the top side; each corner stands between the two points r from it.
std::vector<double> _round_pts(double x1, double y1, double x2, double y2, double r);
// Body scroll units for a wheel delta: the integer part of -delta / 120.
int wheel_units(int delta);

// The toolkit's own dialogs (files, folders, message boxes) in Chinese like the rest of the
// window, whatever the system's language: Tk's own zh_cn message catalogue.
void _use_chinese_dialogs(tk::Interp& tk);
// The root window as start-up prepares it before the App is built: hidden while the dialogs'
// language, the named fonts and the default icon are set, then shown.
void _prepare_root(tk::Interp& tk, const std::string& icon_path);

// Opens the window on an interpreter of the window thread and runs the event loop until the
// window is closed. `started` (tests) runs once the window is built, before the event loop.
// Errors reach the caller.
void run(tk::Interp& tk, const std::string& icon_path, const std::function<void(App&)>& started = nullptr);

}  // namespace vlm::gui
