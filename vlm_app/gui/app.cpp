#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/paths.hpp"

#include "vlm_app/gui/fonts.hpp"
#include "vlm_app/gui/pages.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/widgets.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace vlm::gui {

namespace {

using fileio::is_regular_file;

}  // namespace

TextVar::TextVar(tk::Interp* tk, std::string name, std::string_view initial) : tk_(tk), name_(std::move(name)) {
    set(initial);
}

std::string TextVar::get() const { return tk_->get_var(name_); }
void TextVar::set(std::string_view v) const { tk_->set_var(name_, v); }

WindowSize preferred_size(int screen_w, int screen_h) {
    int w = std::min(1180, static_cast<int>(std::trunc(screen_w * 0.86)));
    int h = std::min(880, static_cast<int>(std::trunc(screen_h * 0.88)));
    return {w, h};
}

WindowFit fit_window(int screen_w, int screen_h, int usable_w, int usable_h) {
    const WindowSize minimum{std::min(MIN_WIDTH, usable_w), std::min(MIN_HEIGHT, usable_h)};
    const WindowSize want = preferred_size(screen_w, screen_h);
    return {{std::clamp(want.width, minimum.width, usable_w), std::clamp(want.height, minimum.height, usable_h)},
            minimum};
}

BarLook bar_look(std::string_view state, const std::optional<std::string>& hint) {
    const std::string idle = "就绪 · Velmora·Corvin版 v" + std::string(APP_VERSION) + " · 本机处理";
    if (state == "idle") return {OKC, idle, "请按步骤操作"};
    if (state == "running") return {RUN, "处理中…", hint && !hint->empty() ? *hint : "正在处理"};
    // 可再处理一篇 only once the last step is over; an earlier step's end says what comes next.
    if (state == "done") return {OKC, "已完成", hint && !hint->empty() ? *hint : "可再处理一篇"};
    if (state == "error") return {ERRC, "出错", "请按提示处理后重试"};
    return {MUTED, idle, "请按步骤操作"};
}

App::App(tk::Interp& tk_, std::string icon) : tk(tk_), icon_path(std::move(icon)) {
    message_box = [this](const std::string& icon_name, const std::string& title, const std::string& message) {
        if (tk.window_closed()) return;
        _toolkit_dialog({"tk_messageBox", "-parent", root, "-icon", icon_name, "-title", title, "-message",
                         _box_text(message), "-type", "ok"});
    };
    tk.call({"wm", "title", root, WINDOW_TITLE});
    // The toolkit's largest window size is the screen less the window manager's frame.
    const auto usable = tk::split_list(tk, tk.call({"wm", "maxsize", root}));
    const WindowFit fit = fit_window(to_int(tk.call({"winfo", "screenwidth", root})),
                                     to_int(tk.call({"winfo", "screenheight", root})), to_int(usable.at(0)),
                                     to_int(usable.at(1)));
    tk.call({"wm", "geometry", root, std::to_string(fit.size.width) + "x" + std::to_string(fit.size.height)});
    tk.call({"wm", "minsize", root, std::to_string(fit.minimum.width), std::to_string(fit.minimum.height)});
    if (is_regular_file(icon_path)) {
        try {
            _icon_photo = tk.call({"image", "create", "photo", "-file", icon_path});
            tk.call({"wm", "iconphoto", root, "-default", *_icon_photo});
        } catch (const std::exception&) {
        }
    }
    _last_scale.reset();
    tk.call({"bind", root, "<Configure>", tk.action("on_resize", [this] { _on_resize(); })});
    tk.call({"wm", "protocol", root, "WM_DELETE_WINDOW", tk.action("close_window", [this] { _close_window(); })});

    thesis_path = TextVar(&tk, "::vlm::thesis_path", "");
    template_path = TextVar(&tk, "::vlm::template_path", "");
    profile_path = TextVar(&tk, "::vlm::profile_path", "");
    author_var = TextVar(&tk, "::vlm::author_var", "Velmora·Corvin版");
    status_var = TextVar(&tk, "::vlm::status_var", "请按步骤操作");
    step_defs = {{"profile", "提取学校模板要求"},
                 {"check", "论文格式检查"},
                 {"fix", "选交付方式（只批注 / 只修正 / ①+② 都要）"}};
    step_desc = {"识别字号、页边距与格式规范", "生成格式检查报告，不动文件",
                 "可三选一：只批注不改原稿、一键修正、或 ①+② 都要"};
    input_mode = TextVar(&tk, "::vlm::input_mode", "template");

    // Copies of theses that an earlier run ended without cleaning (closed by force, crashed).
    remove_stale_run_folders();
    _build_style();
    _build_widgets();
    _restore_template_lock();
    _restore_manual_config();
    _restore_reviewer();
    _restore_save_folder();
    _tell_lost_settings();
}

std::string App::_reviewer_path() const { return user_folder() + "/reviewer.json"; }

namespace {

// A setting of one text kept in a file of its own as {key: text}; none when the file is missing,
// unreadable or holds no text there.
std::optional<std::string> read_remembered_text(const std::string& path, const char* key) {
    bool unreadable = false;
    const std::optional<Json> doc = read_remembered(path, unreadable);
    if (!doc) return std::nullopt;
    const Json& v = json::get(*doc, key);
    return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
}

void write_remembered_text(const std::string& path, const char* key, const std::string& text) {
    fileio::make_parent_folder(path);
    Json doc = Json::object();
    doc[key] = text;
    write_private_file(path, json::dump(doc, -1));
}

}  // namespace

void App::_restore_reviewer() {
    if (const auto name = read_remembered_text(_reviewer_path(), "name")) author_var.set(*name);
    _reviewer_saved = author_var.get();
}

void App::_save_reviewer() {
    const std::string name = author_var.get();
    if (name == _reviewer_saved) return;
    _reviewer_saved = name;
    try {
        write_remembered_text(_reviewer_path(), "name", name);
    } catch (const std::exception& e) {
        _debug(std::string("[批注署名保存失败] ") + e.what());
    }
}

std::string App::_save_folder_path() const { return user_folder() + "/save_folder.json"; }

void App::_restore_save_folder() {
    if (const auto folder = read_remembered_text(_save_folder_path(), "folder")) _save_folder = *folder;
}

void App::_remember_save_folder(const std::string& folder) {
    if (folder.empty() || folder == _save_folder) return;
    _save_folder = folder;
    try {
        write_remembered_text(_save_folder_path(), "folder", folder);
    } catch (const std::exception& e) {
        _debug(std::string("[保存位置记录失败] ") + e.what());
    }
}

std::optional<std::string> App::_save_start(const std::optional<std::string>& otherwise) const {
    std::error_code ec;
    if (!_save_folder.empty() && std::filesystem::is_directory(_save_folder, ec)) return _save_folder;
    return otherwise;
}

void App::_tell_lost_settings() {
    if (_lost_settings.empty()) return;
    for (const std::string& s : _lost_settings) _debug("[记住的设置] " + s);
    // Both at once in one sentence: two would not fit the status line.
    status_var.set(_lost_settings.size() > 1 ? LOST_BOTH : _lost_settings.front());
    if (!status_lbl.empty()) tk.call({status_lbl, "configure", "-fg", ERRC});
    if (!status_dot.empty()) tk.call({status_dot, "configure", "-fg", ERRC});
}

void App::_on_resize() {
    int width = 0;
    try {
        width = to_int(tk.call({"winfo", "width", root}));
    } catch (const std::exception&) {
        return;
    }
    if (width < 60) return;
    double factor = static_cast<double>(width) / BASE_W;
    if (_last_scale && std::fabs(factor - *_last_scale) < 0.02) return;
    _last_scale = factor;
    _apply_scale(tk, factor);
}

void App::_build_style() {
    try {
        tk.call({"ttk::style", "theme", "use", "clam"});
    } catch (const std::exception&) {
    }
    // Ctrl+A selects all, as in office programs; the toolkit moves to the line's start instead,
    // so typing over a field would put the new text in front of the old.
    tk.eval_script(R"(foreach c {Entry TEntry TCombobox Spinbox TSpinbox} {
    foreach k {<Control-a> <Control-A>} {bind $c $k {%W selection range 0 end; %W icursor end; break}}
}
foreach k {<Control-a> <Control-A>} {bind Text $k {%W tag add sel 1.0 end-1c; %W mark set insert end; break}})");
    // Keyboard focus shows as a border in the accent colour, not as the theme's dotted ring. A
    // click presses a button without taking the focus, as the window's classic buttons do: the
    // border then marks where the keyboard is, never the button last clicked.
    tk.call({"ttk::style", "configure", "TButton", "-font", "F_BODY", "-padding", "12 6", "-background", std::string(BUTTON_BG),
             "-foreground", INK, "-focusthickness", "0"});
    tk.call({"ttk::style", "map", "TButton", "-background",
             tk::list({"active", std::string(MODE_HOVER), "disabled", std::string(BUTTON_OFF)})});
    // The border's outer line and, inside it, its light and dark edges; the theme's other states kept.
    auto focus_border = [&, theme = std::map<std::string, tk::Words>()](const std::string& style,
                                                                        std::string_view inner) mutable {
        for (const char* edge : {"-bordercolor", "-lightcolor", "-darkcolor"}) {
            if (!theme.count(edge)) theme[edge] = tk::split_list(tk, tk.call({"ttk::style", "map", "TButton", edge}));
            tk::Words states{"focus", std::string(edge == std::string_view("-bordercolor") ? ACCENT : inner)};
            states.insert(states.end(), theme[edge].begin(), theme[edge].end());
            tk.call({"ttk::style", "map", style, edge, tk::list(states)});
        }
    };
    focus_border("TButton", ACCENT);
    tk.eval_script("bind TButton <Button-1> {%W instate !disabled {%W state pressed}}");
    tk.call({"ttk::style", "configure", "Primary.TButton", "-font", "F_BTN", "-padding", "12 10", "-background",
             CINNABAR, "-foreground", "white"});
    tk.call({"ttk::style", "map", "Primary.TButton", "-background",
             tk::list({"active", std::string(CINNABAR_D), "disabled", std::string(PRIMARY_OFF)}), "-foreground", "disabled " + std::string(PRIMARY_OFF_INK)});
    // On the cinnabar face the accent alone is dark on dark: a white line inside it.
    focus_border("Primary.TButton", "white");
    tk.call({"ttk::style", "configure", "Ghost.TButton", "-font", "F_SMALL", "-padding", "8 5", "-background", PANEL,
             "-foreground", ACCENT});
    tk.call({"ttk::style", "map", "Ghost.TButton", "-background",
             tk::list({"active", std::string(MODE_BG), "disabled", std::string(GHOST_OFF)})});
}

void App::_set_bar(std::string_view state, const std::optional<std::string>& hint) {
    BarLook look = bar_look(state, hint);
    tk.call({bar_left, "configure", "-text", look.left, "-fg", look.colour});
    tk.call({bar_dot, "configure", "-fg", look.colour});
    tk.call({bar_right, "configure", "-text", look.right});
}

void App::_set_status(std::string text, std::string_view color) {
    std::string c(color);
    tk.post([this, text = std::move(text), c] {
        status_var.set(text);
        if (!status_lbl.empty()) tk.call({status_lbl, "configure", "-fg", c});
        if (!status_dot.empty()) tk.call({status_dot, "configure", "-fg", c});
    });
}

void App::_debug(std::string text) {
    std::lock_guard lock(msgs_lock_);
    _msgs.push_back(std::move(text));
    if (_msgs.size() > 200) _msgs.erase(_msgs.begin(), _msgs.end() - 200);
}

std::vector<std::string> App::debug_messages() const {
    std::lock_guard lock(msgs_lock_);
    return _msgs;
}

std::string App::_clip(const std::optional<std::string>& v, std::size_t n) {
    std::string t = v.value_or("");
    if (text::length(t) <= n) return t;
    return text::left(t, n - 1) + "…";
}

void _use_chinese_dialogs(tk::Interp& tk) {
    // The catalogue for the new locale is read again: only the system language's was read at start.
    tk.eval_script(R"(if {[info commands ::msgcat::mclocale] ne ""} {
    ::msgcat::mclocale zh_cn
    namespace eval ::tk {::msgcat::mcload [file join $::tk_library msgs]}
    # The file dialog asks for this text with two blanks, which no catalogue holds.
    namespace eval ::tk {::msgcat::mcset zh_cn "File \"%1\$s\"  does not exist." "文件 \"%1\$s\" 不存在。"}
})");
    // Several files are typed as a list, so a typed or pasted name with blanks fell apart at each
    // blank: a name that is one existing file is taken whole, and text that is no list as one name.
    tk.eval_script(R"(if {[info commands ::tk::dialog::file::ActivateEnt] eq ""} {
    catch {auto_load ::tk::dialog::file::ActivateEnt}
}
if {[info commands ::tk::dialog::file::ActivateEnt] ne ""} {
    proc ::tk::dialog::file::ActivateEnt {w} {
        upvar ::tk::dialog::file::[winfo name $w] data
        set text [$data(ent) get]
        if {!$data(-multiple)} {
            VerifyFileName $w $text
            return
        }
        set whole [string trim $text]
        if {($whole ne "" && [file isfile [file join $data(selectPath) $whole]]) || [catch {llength $text}]} {
            VerifyFileName $w $whole
            return
        }
        foreach t $text {
            VerifyFileName $w $t
        }
    }
})");
}

void _prepare_root(tk::Interp& tk, const std::string& icon_path) {
    tk.call({"wm", "withdraw", "."});
    _use_chinese_dialogs(tk);
    _init_fonts(tk);
    _apply_app_icon(tk, icon_path, ".", true);
    tk.call({"wm", "deiconify", "."});
}

std::string App::_toolkit_dialog(const tk::Words& words) {
    std::string answer;
    ++_toolkit_dialogs_open;
    try {
        answer = tk.call(words);
    } catch (const Error&) {
        // A dialog ended for the window's close, or whose window was closed under it, fails as
        // it ends; it was answered by nobody.
        if (!_close_requested && !tk.window_closed()) {
            --_toolkit_dialogs_open;
            throw;
        }
    }
    --_toolkit_dialogs_open;
    if (_close_requested) {
        if (_toolkit_dialogs_open == 0 && !tk.window_closed()) tk.call({"destroy", root});
        return {};
    }
    return tk.window_closed() ? std::string() : answer;
}

void App::_close_window() {
    // Results wait in temporary folders that go with the window.
    if (_toolkit_dialogs_open == 0 && !running && _results_unsaved() &&
        !ask_yes_no("退出", "结果尚未保存，确定退出？"))
        return;
    if (tk.window_closed()) return;  // closed again while it asked
    if (_toolkit_dialogs_open == 0) {
        tk.call({"destroy", root});
        return;
    }
    _close_requested = true;
    for (const std::string& w : tk::split_list(tk, tk.call({"winfo", "children", root})))
        if (tk.call({"winfo", "toplevel", w}) == w) tk.call({"destroy", w});
    // The toolkit keeps its file and folder dialog for the next use, and once one has been
    // answered its destruction no longer ends the wait inside it: the wait is ended here.
    tk.set_var("::tk::Priv(selectFilePath)", "");
}

std::string App::_box_text(const std::string& message) {
    return wrap_lines(tk, "TkCaptionFont", message, to_int(tk.call({"winfo", "pixels", root, "3i"})));
}

void run(tk::Interp& tk, const std::string& icon_path, const std::function<void(App&)>& started) {
    _prepare_root(tk, icon_path);
    App app(tk, icon_path);
    if (started) started(app);
    tk.mainloop();
    app._window_closed();
}

}  // namespace vlm::gui
