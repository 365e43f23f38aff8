// The two cards of the body: file selection (left) and processing steps (right), with the file
// rows and the step timeline.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/fonts.hpp"
#include "vlm_app/gui/inputs.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/widgets.hpp"
#include "vlm_app/gui/wizard.hpp"

#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include <cstdio>
#include <set>
#include <tuple>

namespace vlm::gui {

namespace {

// `%g` drops trailing zeros, so 10.0 becomes "10" where `std::to_string` would give "10.000000".
// It keeps six significant digits, and its longest output fits the buffer with room to spare.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

using fileio::is_regular_file;

// A frame with a 1-px border in `line`. The border is the frame's highlight ring, which takes the
// highlight colour whenever focus is anywhere inside the frame: both colours are the line's.
void border(tk::Interp& tk, const std::string& frame, std::string_view bg, std::string_view line) {
    tk.call({"frame", frame, "-bg", bg, "-highlightthickness", "1", "-highlightbackground", line, "-highlightcolor",
             line});
}

}  // namespace

// Returns twelve points as x, y pairs, clockwise from the top edge, with each corner between two
// points `r` away from it. The outline is meant for a smoothed Tk polygon, whose curve passes
// through the midpoints between neighbouring points. With `r` = 10 the curve therefore leaves an
// edge 5 px before the corner and meets the next edge 5 px after it. Drawn without smoothing, the
// same points give a plain rectangle.
std::vector<double> _round_pts(double x1, double y1, double x2, double y2, double r) {
    return {x1 + r, y1, x2 - r, y1, x2, y1,     x2,     y1 + r, x2, y2 - r, x2, y2,
            x2 - r, y2, x1 + r, y2, x1, y2,     x1,     y2 - r, x1, y1 + r, x1, y1};
}

// Builds one bordered row and packs it at the end of `parent`. The result is the row's outer
// frame, which the caller can hide and show as a whole, and the label under the title, whose text
// is later replaced by the chosen file's name. The second button appears if it has both a text and
// a command.
std::pair<std::string, std::string> App::_file_row(const std::string& parent, std::string_view icon,
                                                   std::string_view title, std::string_view mark,
                                                   std::string_view mark_color, std::string_view desc,
                                                   std::string_view btn_text, std::function<void()> cmd,
                                                   std::string_view btn2_text, std::function<void()> cmd2) {
    // The counter makes the widget path unique, filerow1, filerow2 and so on, so that several rows
    // can share one parent. Tk refuses to create a widget whose path is already taken.
    static int n = 0;  // window thread only
    std::string box = widget_path(parent, "filerow" + std::to_string(++n));
    border(tk, box, std::string(CARD), std::string(CARD_LINE));
    tk.call({"pack", box, "-fill", "x", "-padx", "14", "-pady", "3"});
    std::string row = widget_path(box, "row");
    tk.call({"frame", row, "-bg", std::string(CARD)});
    tk.call({"pack", row, "-fill", "x", "-padx", "10", "-pady", "5 2"});
    std::string ic = widget_path(row, "ic");
    tk.call({"label", ic, "-text", icon, "-fg", CINNABAR, "-bg", std::string(CARD), "-font", "F_ICON", "-padx", "7", "-pady",
             "4", "-highlightthickness", "1", "-highlightbackground", CINNABAR, "-highlightcolor", CINNABAR});
    tk.call({"pack", ic, "-side", "left", "-padx", "0 8"});
    std::string txt = widget_path(row, "txt");
    tk.call({"frame", txt, "-bg", std::string(CARD)});
    tk.call({"pack", txt, "-side", "left", "-fill", "x", "-expand", "1"});
    std::string tl = widget_path(txt, "tl");
    tk.call({"frame", tl, "-bg", std::string(CARD)});
    tk.call({"pack", tl, "-fill", "x"});
    std::string t = widget_path(tl, "title");
    tk.call({"label", t, "-text", title, "-fg", INK, "-bg", std::string(CARD), "-font", "F_SUBTITLE", "-bd", "0", "-pady", "0"});
    tk.call({"pack", t, "-side", "left"});
    std::string m = widget_path(tl, "mark");
    tk.call({"label", m, "-text", " " + std::string(mark), "-fg", mark_color, "-bg", std::string(CARD), "-font", "F_FOOT"});
    tk.call({"pack", m, "-side", "left"});
    std::string btn_frame = widget_path(row, "btns");
    tk.call({"frame", btn_frame, "-bg", std::string(CARD)});
    tk.call({"pack", btn_frame, "-side", "right"});
    if (!btn2_text.empty() && cmd2) {
        std::string b2 = widget_path(btn_frame, "b2");
        // The width is counted in characters, not pixels. The floor of 10 gives short labels such
        // as "选择…" a button as wide as its neighbours, and a longer label gets the width it needs.
        tk.call({"ttk::button", b2, "-text", btn2_text, "-style", "Ghost.TButton", "-width",
                 std::to_string(std::max(10, _btn_display_width(btn2_text))), "-command",
                 tk.action("file_row", std::move(cmd2))});
        // Both buttons pack to the left inside `btn_frame`, so this one, packed first, stands to
        // the left of the main button. Swapping the two blocks would swap them on screen, and
        // their Tab order too.
        tk.call({"pack", b2, "-side", "left", "-padx", "0 6"});
    }
    std::string b1 = widget_path(btn_frame, "b1");
    tk.call({"ttk::button", b1, "-text", btn_text, "-style", "Ghost.TButton", "-width",
             std::to_string(std::max(10, _btn_display_width(btn_text))), "-command",
             tk.action("file_row", std::move(cmd))});
    tk.call({"pack", b1, "-side", "left"});
    std::string name_lbl = widget_path(box, "name");
    // A child of `box`, not of `row`, so it runs under the icon and the buttons over the full
    // width. `-wraplength` is in pixels: a longer text breaks onto another line instead of
    // widening the card.
    tk.call({"label", name_lbl, "-text", desc, "-fg", MUTED, "-bg", std::string(CARD), "-font", "F_FOOT", "-anchor", "w",
             "-justify", "left", "-wraplength", "480", "-bd", "0", "-pady", "0"});
    tk.call({"pack", name_lbl, "-anchor", "w", "-fill", "x", "-padx", "10", "-pady", "0 5"});
    return {box, name_lbl};
}

// Rows show from top to bottom in the order they are packed here. Two of them, the manual format
// row and the profile box, are created but not packed: `_set_input_mode` and `_update_profile_box`
// put them in later, placed relative to `_mode_frame` or a row below it. `_mode_frame` must
// therefore stay packed at all times.
void App::_build_left(const std::string& parent) {
    std::string card = widget_path(parent, "card");
    border(tk, card, PANEL, LINE);
    tk.call({"pack", card, "-fill", "both", "-expand", "1"});
    // Draws the coloured bar in front of a heading. It has to be called before the heading's label
    // is packed, as both go to the left, and once per frame, as the bar's name is fixed.
    auto accent_bar = [&](const std::string& in) {
        std::string a = widget_path(in, "accent");
        tk.call({"frame", a, "-bg", ACCENT, "-width", "4", "-height", "15"});
        tk.call({"pack", a, "-side", "left", "-padx", "0 7"});
    };

    std::string hdr = widget_path(card, "hdr");
    tk.call({"frame", hdr, "-bg", PANEL});
    tk.call({"pack", hdr, "-fill", "x", "-padx", "14", "-pady", "8 4"});
    accent_bar(hdr);
    std::string ht = widget_path(hdr, "title");
    tk.call({"label", ht, "-text", "文件选择", "-bg", PANEL, "-fg", INK, "-font", "F_CARD_HDR", "-bd", "0", "-pady", "0"});
    tk.call({"pack", ht, "-side", "left"});
    std::string badge = widget_path(hdr, "badge");
    tk.call({"label", badge, "-text", "本机离线", "-bg", std::string(BADGE_BG), "-fg", ACCENT, "-font", "F_FOOT", "-padx", "8",
             "-pady", "2"});
    tk.call({"pack", badge, "-side", "right"});

    std::tie(_thesis_box, _thesis_name) =
        _file_row(card, "论", "待处理论文", "必选", CINNABAR, "可多选，或整文件夹批量导入（.docx / .doc / .wps）",
                  "选择论文…", [this] { _pick_input(); }, "选择文件夹…", [this] { _pick_folder(); });

    _mode_frame = widget_path(card, "mode");
    tk.call({"frame", _mode_frame, "-bg", PANEL});
    tk.call({"pack", _mode_frame, "-fill", "x", "-padx", "14", "-pady", "4 0"});
    accent_bar(_mode_frame);
    std::string ml = widget_path(_mode_frame, "label");
    tk.call({"label", ml, "-text", "格式来源", "-bg", PANEL, "-fg", INK, "-font", "F_SMALL"});
    tk.call({"pack", ml, "-side", "left"});
    // Both radio buttons share this action. Tk writes the clicked button's value into `input_mode`
    // before it runs the command, so `_set_input_mode` already reads the new choice.
    std::string set_mode = tk.action("set_input_mode", [this] { _set_input_mode(); });
    std::string r1 = widget_path(_mode_frame, "tpl");
    std::string r2 = widget_path(_mode_frame, "manual");
    // The values are what the code compares `input_mode` with: "manual" selects the manual branch,
    // and anything else is treated as the template branch. The labels can change freely, the
    // values can't.
    for (auto [w, label, value] : {std::tuple{r1, "使用学校模板", "template"}, std::tuple{r2, "手动填写格式", "manual"}})
        tk.call({"radiobutton", w, "-text", label, "-variable", input_mode.name(), "-value", value, "-bg", PANEL,
                 "-fg", ACCENT, "-font", "F_SMALL_B", "-activebackground", PANEL, "-command", set_mode});
    tk.call({"pack", r1, "-side", "left", "-padx", "10 4"});
    tk.call({"pack", r2, "-side", "left", "-padx", "4 0"});

    std::tie(_template_box, _template_name) =
        _file_row(card, "模", "学校模板", "可选", MUTED, "用于按学校要求检查 / 修正，更贴合要求", "选择…",
                  [this] { _pick_template(); });
    _tpl_locked = false;
    // The lock strip is a child of the template row's frame, below its name label. It disappears
    // and returns together with that row when the format source changes, with no code of its own
    // for it.
    _lock_frame = widget_path(_template_box, "lock");
    tk.call({"frame", _lock_frame, "-bg", std::string(CREAM)});
    tk.call({"pack", _lock_frame, "-fill", "x", "-padx", "10", "-pady", "0 4"});
    _lock_btn = widget_path(_lock_frame, "btn");
    tk.call({"button", _lock_btn, "-text", "记住此模板", "-relief", "flat", "-borderwidth", "0", "-font", "F_SMALL",
             "-bg", std::string(CREAM), "-fg", std::string(LOCK_INK), "-activebackground", std::string(CREAM_HOVER), "-activeforeground", std::string(BROWN),
             "-padx", "6", "-pady", "1", "-cursor", "hand2", "-command", tk.action("lock", [this] { _on_lock_click(); })});
    tk.call({"pack", _lock_btn, "-side", "left", "-padx", "10", "-pady", "1"});
    _lock_tip = widget_path(_lock_frame, "tip");
    tk.call({"label", _lock_tip, "-text", "", "-bg", std::string(CREAM), "-fg", std::string(GREEN), "-font", "F_SMALL"});
    tk.call({"pack", _lock_tip, "-side", "left", "-padx", "2 10", "-pady", "1"});

    // Created without being packed, so it takes no room until `_set_input_mode` shows it. Its
    // border and colours are set here once; `_refresh_manual_status` changes just the button and
    // the status text inside.
    _manual_frame = widget_path(card, "manual");
    border(tk, *_manual_frame, std::string(CREAM), std::string(CREAM_LINE));
    std::string open_manual = tk.action("open_manual", [this] { _open_manual_dialog(); });
    _manual_btn = widget_path(*_manual_frame, "btn");
    tk.call({"button", *_manual_btn, "-text", "手动填写格式要求 ›", "-relief", "flat", "-borderwidth", "0", "-font",
             "F_SMALL", "-bg", std::string(AMBER), "-fg", std::string(AMBER_INK), "-activebackground", std::string(AMBER_HOVER), "-activeforeground",
             std::string(AMBER_INK), "-padx", "8", "-pady", "3", "-cursor", "hand2", "-command", open_manual});
    tk.call({"pack", *_manual_btn, "-side", "left", "-padx", "10", "-pady", "4"});
    _manual_status = widget_path(*_manual_frame, "status");
    tk.call({"label", *_manual_status, "-text", "", "-bg", std::string(CREAM), "-fg", std::string(GREEN), "-font", "F_SMALL", "-cursor",
             "hand2"});
    tk.call({"pack", *_manual_status, "-side", "left", "-padx", "2 10", "-pady", "4"});
    // A Tk label has no command option, so the click is bound by hand. It runs the same action as
    // the button, which makes the "已填写" text a second way into the dialog.
    tk.call({"bind", *_manual_status, "<Button-1>", open_manual});

    std::string auth = widget_path(card, "auth");
    tk.call({"frame", auth, "-bg", PANEL});
    tk.call({"pack", auth, "-fill", "x", "-padx", "14", "-pady", "2 2"});
    accent_bar(auth);
    std::string al = widget_path(auth, "label");
    tk.call({"label", al, "-text", "批注署名", "-bg", PANEL, "-fg", INK, "-font", "F_CARD_HDR", "-bd", "0", "-pady", "0"});
    tk.call({"pack", al, "-side", "left"});
    std::string ae = widget_path(auth, "entry");
    tk.call({"entry", ae, "-textvariable", author_var.name(), "-width", "22", "-font", "F_SMALL", "-relief", "solid",
             "-bd", "1"});
    tk.call({"pack", ae, "-side", "left", "-padx", "8 0", "-fill", "x", "-expand", "1"});
    // What the user types is kept for the next start; the entry has its text once the event's
    // own handling is done.
    _author_entry = ae;
    // Bindings on a widget run before those of its class, and it is the Entry class that inserts
    // or removes the text. Saving directly from the event would store the signature as it was
    // before a paste or a cut.
    const std::string save = tk.action("save_reviewer", [this] { tk.after(0, [this] { _save_reviewer(); }); });
    // Key releases alone would miss text changed by mouse or menu: `<<Paste>>` and `<<Cut>>` cover
    // the clipboard, button 2 pastes the selection under X11, and `<FocusOut>` picks up whatever
    // is left when the user moves on.
    for (const char* ev : {"<KeyRelease>", "<<Paste>>", "<<Cut>>", "<ButtonRelease-2>", "<FocusOut>"})
        tk.call({"bind", ae, ev, save});

    // A Tk frame can't have round corners, so the note is a canvas with a rounded polygon drawn on
    // it and a frame holding the text laid on top as a window item. `_resize_tpl` keeps the three
    // sizes in step.
    _tpl_canvas = widget_path(card, "note");
    tk.call({"canvas", _tpl_canvas, "-bg", PANEL, "-highlightthickness", "0"});
    tk.call({"pack", _tpl_canvas, "-fill", "x", "-padx", "14", "-pady", "3 1"});
    _tpl_body = widget_path(_tpl_canvas, "body");
    tk.call({"frame", _tpl_body, "-bg", std::string(NOTE_BG)});
    std::string nt = widget_path(_tpl_body, "text");
    tk.call({"label", nt, "-text", "格式优先级：模板批注 ＞ 样式 ＞ 通用规范；无模板时手动填写", "-bg", std::string(NOTE_BG),
             "-fg", std::string(NOTE_INK), "-font", "F_SMALL_B", "-justify", "left", "-anchor", "w"});
    tk.call({"pack", nt, "-fill", "x", "-padx", "14", "-pady", "4 4"});
    // The coordinates are placeholders, replaced at the first `_resize_tpl`. `create` returns the
    // item's id, which is kept because later calls address the polygon by it; the same goes for
    // the window item below.
    _tpl_rect = tk.call({_tpl_canvas, "create", "polygon", "0", "0", "20", "20", "-smooth", "1", "-fill", std::string(NOTE_BG),
                         "-outline", std::string(CREAM_LINE)});
    _tpl_win = tk.call({_tpl_canvas, "create", "window", "1", "1", "-anchor", "nw", "-window", _tpl_body});
    std::string resize = tk.action("resize_tpl", [this] { _resize_tpl(); });
    // Both widgets can start a resize: the canvas when the column gets wider or narrower, the body
    // when its text needs another height.
    tk.call({"bind", _tpl_canvas, "<Configure>", resize});
    tk.call({"bind", _tpl_body, "<Configure>", resize});
    // A first pass shortly after the build, when the window has had time to be laid out. Called
    // right here, it would probably find a canvas still without its real width and return at once.
    tk.after(20, [this] { _resize_tpl(); });

    // Creates a dot and a text side by side and writes the three widget paths into the fields
    // passed by reference, so that the status code can recolour them later. `name` must differ
    // between calls because both rows are children of the same card.
    auto status_row = [&](std::string& row, std::string& dot, std::string& lbl, std::string_view name,
                          std::string_view text, const char* pady) {
        row = widget_path(card, name);
        tk.call({"frame", row, "-bg", PANEL});
        tk.call({"pack", row, "-fill", "x", "-padx", "14", "-pady", pady});
        dot = widget_path(row, "dot");
        tk.call({"label", dot, "-text", "○", "-bg", PANEL, "-fg", MUTED, "-font", "F_FOOT", "-bd", "0", "-pady", "0"});
        tk.call({"pack", dot, "-side", "left", "-padx", "0 6"});
        lbl = widget_path(row, "lbl");
        tk.call({"label", lbl, "-text", text, "-bg", PANEL, "-fg", MUTED, "-font", "F_FOOT", "-bd", "0", "-pady", "0"});
        tk.call({"pack", lbl, "-side", "left"});
    };
    status_row(_thesis_row, _thesis_dot, _thesis_lbl, "thesis_status", "未选择论文", "5 0");
    status_row(_tpl_row, _tpl_dot, _tpl_lbl, "tpl_status", "模板未选（可选）", "0 4");

    // Not packed here. The box is visible only while `profile_path` names an existing file, which
    // the call of `_update_profile_box` below checks for the first time.
    profile_box = widget_path(card, "profile");
    border(tk, profile_box, std::string(PROFILE_BG), std::string(PROFILE_LINE));
    std::string pd = widget_path(profile_box, "dot");
    tk.call({"label", pd, "-text", "●", "-bg", std::string(PROFILE_BG), "-fg", OKC, "-font", "F_FOOT"});
    tk.call({"pack", pd, "-side", "left", "-padx", "10 4", "-pady", "2"});
    // Assigned before the label is created, since the label is tied to the variable by its name.
    // From then on a `set` on the variable is enough to change the text shown.
    profile_info_var = TextVar(&tk, "::vlm::profile_info_var", "已载入模板格式");
    std::string pl = widget_path(profile_box, "info");
    tk.call({"label", pl, "-textvariable", profile_info_var.name(), "-bg", std::string(PROFILE_BG), "-fg", std::string(PROFILE_INK), "-font",
             "F_FOOT"});
    tk.call({"pack", pl, "-side", "left", "-fill", "x", "-expand", "1"});
    std::string clear = widget_path(profile_box, "clear");
    _clear_btn = clear;
    tk.call({"ttk::button", clear, "-text", "清除", "-width", "6", "-style", "Ghost.TButton", "-command",
             tk.action("clear_profile", [this] { _clear_profile(); })});
    tk.call({"pack", clear, "-side", "right", "-padx", "8", "-pady", "1"});
    _update_profile_box();

    std::string foot = widget_path(card, "foot");
    tk.call({"label", foot, "-text", "壹 · 选择", "-bg", PANEL, "-fg", std::string(FOOT_INK), "-font", "F_FOOT", "-bd", "0", "-pady",
             "0"});
    // Packed against the bottom edge, so the caption keeps to the foot of the card while rows
    // above it come and go.
    tk.call({"pack", foot, "-side", "bottom", "-pady", "0 4"});
}

// Fits the note to its column: the width comes from the canvas, the height from the text. For a
// canvas 400 px wide and a body needing 30 px, the body is set to 396 px, the polygon spans (1, 1)
// to (398, 32) and the canvas becomes 34 px high.
void App::_resize_tpl() {
    int w = to_int(tk.call({"winfo", "width", _tpl_canvas}));
    // Tk reports a width of 1 for a widget that has not been laid out yet. Going on would ask for
    // a negative body width; the `<Configure>` event that comes with the real size calls this
    // again.
    if (w <= 2) return;
    tk.call({_tpl_canvas, "itemconfigure", _tpl_win, "-width", std::to_string(w - 4)});
    int h = to_int(tk.call({"winfo", "reqheight", _tpl_body}));
    // `coords` takes the item and then its whole list of numbers, here 24, as separate words of
    // one command. They replace the polygon's former points.
    tk::Words coords{_tpl_canvas, "coords", _tpl_rect};
    for (double v : _round_pts(1, 1, w - 2, h + 2, 10)) coords.push_back(num(v));
    tk.call(coords);
    // The new height can raise another `<Configure>` on the canvas. The repeat ends by itself: the
    // width is unchanged, so the same height is computed and nothing moves any more.
    tk.call({_tpl_canvas, "configure", "-height", std::to_string(h + 4)});
}

// Fills three parallel lists, where index i in each belongs to `step_defs[i]`. They are cleared
// first so that a second build doesn't leave paths of earlier widgets in front and shift the
// indexes.
void App::_build_timeline(const std::string& parent) {
    _step_circle.clear();
    _step_title.clear();
    _step_line.clear();
    std::string tl = widget_path(parent, "timeline");
    tk.call({"frame", tl, "-bg", PANEL});
    tk.call({"pack", tl, "-fill", "x", "-padx", "14", "-pady", "4 2"});
    for (std::size_t i = 0; i < step_defs.size(); ++i) {
        std::string row = widget_path(tl, "step" + std::to_string(i));
        tk.call({"frame", row, "-bg", PANEL});
        tk.call({"pack", row, "-fill", "x", "-pady", "1"});
        std::string col = widget_path(row, "col");
        tk.call({"frame", col, "-bg", PANEL});
        tk.call({"pack", col, "-side", "left", "-padx", "0 10"});
        std::string circ = widget_path(col, "circ");
        tk.call({"label", circ, "-text", std::to_string(i + 1), "-bg", std::string(CARD), "-fg", std::string(TAUPE), "-font", "F_STAT",
                 "-width", "2", "-height", "1", "-relief", "flat", "-highlightthickness", "1", "-highlightbackground",
                 std::string(TODO_LINE)});
        tk.call({"pack", circ});
        // The connecting line hangs below a circle and leads to the next one, so the last step has
        // none. An empty entry is still stored for it to keep `_step_line` as long as the other
        // lists: three steps give two lines and one empty entry.
        std::optional<std::string> line;
        if (i + 1 < step_defs.size()) {
            line = widget_path(col, "line");
            tk.call({"frame", *line, "-width", "2", "-height", "16", "-bg", std::string(CARD_LINE)});
            tk.call({"pack", *line});
        }
        _step_circle.push_back(circ);
        _step_line.push_back(line);
        std::string txt = widget_path(row, "txt");
        tk.call({"frame", txt, "-bg", PANEL});
        tk.call({"pack", txt, "-side", "left", "-fill", "x", "-expand", "1"});
        std::string title = widget_path(txt, "title");
        tk.call({"label", title, "-text", step_defs[i].second, "-bg", PANEL, "-fg", MUTED, "-font", "F_SUBTITLE"});
        tk.call({"pack", title, "-anchor", "w"});
        std::string desc = widget_path(txt, "desc");
        // `step_desc` may be shorter than `step_defs`. A step without a description gets an empty
        // label instead of a read past the end.
        tk.call({"label", desc, "-text", i < step_desc.size() ? step_desc[i] : std::string(), "-bg", PANEL, "-fg",
                 MUTED, "-font", "F_SMALL"});
        tk.call({"pack", desc, "-anchor", "w"});
        _step_title.push_back(title);
    }
}

// Builds the card from top to bottom: heading with counter, timeline, delivery buttons, status
// line, navigation. The fields holding widget paths are filled on the way, so the calls that paint
// or refresh these widgets stand after the widgets they touch.
void App::_build_right(const std::string& parent) {
    std::string card = widget_path(parent, "card");
    border(tk, card, PANEL, LINE);
    tk.call({"pack", card, "-fill", "both", "-expand", "1"});
    std::string center = widget_path(card, "center");
    tk.call({"frame", center, "-bg", PANEL});
    tk.call({"pack", center, "-fill", "both", "-expand", "1"});

    std::string hdr = widget_path(center, "hdr");
    tk.call({"frame", hdr, "-bg", PANEL});
    tk.call({"pack", hdr, "-fill", "x", "-padx", "14", "-pady", "12 4"});
    std::string accent = widget_path(hdr, "accent");
    tk.call({"frame", accent, "-bg", ACCENT, "-width", "4", "-height", "15"});
    tk.call({"pack", accent, "-side", "left", "-padx", "0 7"});
    std::string title = widget_path(hdr, "title");
    tk.call({"label", title, "-text", "处理步骤", "-bg", PANEL, "-fg", INK, "-font", "F_CARD_HDR"});
    tk.call({"pack", title, "-side", "left"});
    _step_counter = widget_path(hdr, "counter");
    tk.call({"label", _step_counter, "-text", "1 / 3", "-bg", PANEL, "-fg", MUTED, "-font", "F_FOOT"});
    tk.call({"pack", _step_counter, "-side", "right"});

    _build_timeline(center);

    std::string mode = widget_path(center, "mode");
    tk.call({"frame", mode, "-bg", PANEL});
    tk.call({"pack", mode, "-fill", "x", "-padx", "14", "-pady", "2 6"});
    std::string cap = widget_path(mode, "caption");
    tk.call({"label", cap, "-text", "交付方式（三选一：只批注 / 只修正 / ①+② 都要）", "-bg", PANEL, "-fg", std::string(NOTE_INK),
             "-font", "F_SMALL_B"});
    tk.call({"pack", cap, "-anchor", "w", "-padx", "2", "-pady", "2 4"});
    std::string btn_row = widget_path(mode, "btns");
    tk.call({"frame", btn_row, "-bg", PANEL});
    tk.call({"pack", btn_row, "-fill", "x", "-padx", "2", "-pady", "0 2"});
    // One delivery button: the field that receives its path, the last part of that path, its
    // label, the mode it selects and its outer padding. The mode strings must match those in
    // `_paint_mode_buttons`.
    struct ModeButton {
        std::string* field;
        const char* name;
        const char* text;
        const char* mode;
        const char* padx;
    };
    for (const ModeButton& b : {ModeButton{&_btn_annotate, "annotate", "① 只批注·不改原稿", "annotate", "0 4"},
                                ModeButton{&_btn_fix, "fix", "② 一键修正·直接改好", "fix", "0 4"},
                                ModeButton{&_btn_both, "both", "③ ①+② 都要", "both", "0"}}) {
        *b.field = widget_path(btn_row, b.name);
        // A copy for the callback to own. `b` refers to an element of a temporary list that is
        // gone after the loop, long before the button is clicked.
        std::string m = b.mode;
        // A step below the body's font, with narrow padding: the three labels stay whole down to the
        // narrowest column (a 1024-px screen).
        tk.call({"button", *b.field, "-text", b.text, "-font", "F_SUBTITLE", "-relief", "flat", "-padx", "4",
                 "-command", tk.action("set_fix_mode", [this, m] {
                     // Clicks are ignored during a run, so the delivery mode can't change under
                     // the work in progress. The check sits here because `_set_fix_mode` itself
                     // has none.
                     if (!running) _set_fix_mode(m);
                 })});
        tk.call({"pack", *b.field, "-side", "left", "-fill", "x", "-expand", "1", "-padx", b.padx});
    }
    // Has to follow the loop: `_paint_mode_buttons` does nothing until the paths of all three
    // buttons are set, and the buttons would keep Tk's default colours.
    _paint_mode_buttons();

    std::string statbar = widget_path(center, "statbar");
    tk.call({"frame", statbar, "-bg", PANEL});
    tk.call({"pack", statbar, "-fill", "x", "-padx", "14", "-pady", "8 2"});
    status_dot = widget_path(statbar, "dot");
    tk.call({"label", status_dot, "-text", "●", "-bg", PANEL, "-fg", MUTED, "-font", "F_BODY"});
    tk.call({"pack", status_dot, "-side", "left", "-padx", "2 6"});
    status_lbl = widget_path(statbar, "text");
    tk.call({"label", status_lbl, "-textvariable", status_var.name(), "-bg", PANEL, "-fg", INK, "-font", "F_STAT"});
    tk.call({"pack", status_lbl, "-side", "left"});

    std::string nav = widget_path(center, "nav");
    tk.call({"frame", nav, "-bg", PANEL});
    tk.call({"pack", nav, "-fill", "x", "-padx", "14", "-pady", "8 10"});
    _prev_btn = widget_path(nav, "prev");
    tk.call({"ttk::button", _prev_btn, "-text", "上一步", "-style", "TButton", "-command",
             tk.action("go_prev", [this] { _go_prev(); })});
    tk.call({"pack", _prev_btn, "-side", "left"});
    _next_btn = widget_path(nav, "next");
    tk.call({"ttk::button", _next_btn, "-text", "下一步", "-style", "Primary.TButton", "-command",
             tk.action("run_step", [this] { _run_step(); })});
    tk.call({"pack", _next_btn, "-side", "right"});

    // The frame is created but not packed, and neither is the bar inside it, so no gap shows in
    // the card while nothing is running.
    _progress_frame = widget_path(center, "progress_frame");
    tk.call({"frame", _progress_frame, "-bg", PANEL});
    progress = widget_path(_progress_frame, "bar");
    tk.call({"ttk::progressbar", progress, "-mode", "indeterminate", "-length", "300"});

    std::string foot = widget_path(card, "foot");
    tk.call({"label", foot, "-text", "贰 · 处理", "-bg", PANEL, "-fg", std::string(FOOT_INK), "-font", "F_FOOT"});
    tk.call({"pack", foot, "-side", "bottom", "-pady", "0 8"});
    // Comes last, when the counter, the timeline, the buttons and the status line of this card all
    // exist.
    _refresh_wizard();
}

// ---- The keyboard on the cards ----

void App::_keyboard_on_cards(const std::vector<std::string>& columns) {
    // Return presses the focused button. Anywhere else, a choice or the signature included, it
    // presses 下一步, the wizard's default button, as Return answers a dialog with its primary
    // button: a stray Return never changes a choice, and the delivery asks first, naming the mode.
    const std::string press_next = tk.action("press_next", [this] {
        // `instate` answers "1" or "0", so the button is pressed only while it is enabled. Going
        // through `invoke` instead of calling `_run_step` keeps the keyboard and the mouse on one
        // path.
        if (!_next_btn.empty() && tk.call({_next_btn, "instate", "disabled"}) == "0") tk.call({_next_btn, "invoke"});
    });
    // The window's own path is among the binding tags of the widgets inside it, so a binding on
    // `root` also catches keys pressed in its children. It runs after the widget's own binding,
    // unless that one ends in `break`.
    for (const char* key : {"<Return>", "<KP_Enter>"}) tk.call({"bind", root, key, press_next});
    // The delivery buttons have the same class as ordinary buttons, so the class alone doesn't
    // tell that they are a choice. Their paths must be set by now, which means the right card is
    // built before this method runs.
    const std::set<std::string> choices{_btn_annotate, _btn_fix, _btn_both};
    std::vector<std::string> todo = columns;
    // Walks the widget trees below `columns` with a stack instead of recursion; the order of the
    // visits doesn't matter. `winfo children` also lists widgets that are not packed, so the
    // manual format row and the profile box get their keys while still hidden. Widgets created
    // after this walk are not covered.
    while (!todo.empty()) {
        const std::string w = todo.back();
        todo.pop_back();
        for (const std::string& c : tk::split_list(tk, tk.call({"winfo", "children", w}))) todo.push_back(c);
        const std::string cls = tk.call({"winfo", "class", w});
        if (cls == "Button" || cls == "Radiobutton" || cls == "Entry") {
            // A ring in the colour around the control, so that it is not seen, which takes the
            // accent colour while the control has the focus. The themed buttons show it through
            // their style (`_build_style`).
            const std::string around = tk.call({tk.call({"winfo", "parent", w}), "cget", "-background"});
            tk.call({w, "configure", "-highlightthickness", "2", "-highlightbackground", around, "-highlightcolor",
                     ACCENT});
        }
        // The toolkit selects a radio button on Return, a choice made without a look at it.
        const bool choice = cls == "Radiobutton" || choices.count(w) > 0;
        // `break` stops the event before it reaches the binding on `root`. Without it, Return on
        // "选择…" would press that button and then 下一步 as well. A choice calls the next step itself
        // and stops there, which also keeps the class binding from selecting it.
        const std::string script = choice ? press_next + "\nbreak" : "event generate %W <<Invoke>>\nbreak";
        // An entry gets no binding of its own here. Return typed in the signature field travels on
        // to `root` and presses 下一步 from there.
        if (choice || cls == "Button" || cls == "TButton")
            for (const char* key : {"<Return>", "<KP_Enter>"}) tk.call({"bind", w, key, script});
    }
}

// ---- Format source and delivery mode ----

bool App::packed(const std::string& w) { return tk.call({"winfo", "manager", w}) == "pack"; }

// Swaps the template row for the manual format row or back, in the same place under the radio
// buttons. Both sources put their result into `profile_path`, so leaving manual mode empties it.
// `template_path` is not touched: a template chosen earlier is still chosen after a detour through
// manual mode.
void App::_set_input_mode() {
    if (input_mode.get() == "manual") {
        if (packed(_template_box)) tk.call({"pack", "forget", _template_box});
        // `-after` puts the row back in its place. A plain `pack` would append it at the end,
        // below the signature, the note and the status rows. The check avoids packing a row that
        // is already there.
        if (!packed(*_manual_frame))
            tk.call({"pack", *_manual_frame, "-fill", "x", "-padx", "10", "-pady", "4 6", "-after", _mode_frame});
        // A remembered manual format is a filled one, whenever the user turns to it.
        _use_remembered_manual();
        // Stands after the call above, because a format taken from memory changes what the button,
        // the status text and the profile box have to show.
        _refresh_manual_status();
        _update_profile_box();
    } else {
        if (packed(*_manual_frame)) tk.call({"pack", "forget", *_manual_frame});
        if (!packed(_template_box))
            tk.call({"pack", _template_box, "-fill", "x", "-padx", "14", "-pady", "2 2", "-after", _mode_frame});
        // The manual format is let go in all three places. If its path stayed in `profile_path`,
        // the papers would be handled by the manual rules although the user has switched to a
        // template.
        _manual_filled = false;
        manual_profile_path.clear();
        profile_path.set("");
        _refresh_manual_status();
        _update_profile_box();
    }
    // The wizard is refreshed separately because `_inputs_changed` returns early, without
    // refreshing, when the wizard is still at the first step and has no results.
    _inputs_changed(0);
    _refresh_wizard();
}

void App::_refresh_manual_status() {
    // The button's path is empty until `_build_left` has run; before that there is nothing to
    // configure.
    if (!_manual_btn) return;
    if (_manual_filled) {
        tk.call({*_manual_btn, "configure", "-text", "重新填写格式 ›", "-bg", std::string(CREAM_HOVER), "-fg", std::string(BROWN),
                 "-activebackground", std::string(CARD_LINE), "-activeforeground", std::string(BROWN)});
        tk.call({*_manual_status, "configure", "-text", "✓ 已填写手动格式（点此修改）"});
    } else {
        tk.call({*_manual_btn, "configure", "-text", "手动填写格式要求 ›", "-bg", std::string(AMBER), "-fg", std::string(AMBER_INK),
                 "-activebackground", std::string(AMBER_HOVER), "-activeforeground", std::string(AMBER_INK)});
        tk.call({*_manual_status, "configure", "-text", ""});
    }
}

// Shows the box exactly when `profile_path`, stripped of surrounding blanks, names an existing
// regular file. The path itself is left alone, so a file deleted in the meantime hides the box at
// the next call. Call this after each change of `profile_path` or of the rows above the box.
void App::_update_profile_box() {
    std::string p = text::strip(profile_path.get());
    if (p.empty() || !is_regular_file(p)) {
        if (packed(profile_box)) tk.call({"pack", "forget", profile_box});
        return;
    }
    // Set on each call, even if the box is already visible, because the format source may have
    // changed since it was shown.
    profile_info_var.set(input_mode.get() == "manual" ? "已填写手动格式" : "已载入模板格式");
    if (!packed(profile_box)) {
        // Picks the lowest visible row of the format section: the manual row, else the template
        // row, else the radio buttons. Tk reports an error for `-after` with a widget that isn't
        // packed, hence the tests.
        std::string after = _manual_frame && packed(*_manual_frame) ? *_manual_frame
                            : packed(_template_box)                 ? _template_box
                                                                    : _mode_frame;
        tk.call({"pack", profile_box, "-fill", "x", "-padx", "14", "-pady", "3 4", "-after", after});
        // Tab goes through siblings in their stacking order: the box takes its turn where it shows.
        tk.call({"raise", profile_box, after});
    }
}

// Removes the loaded format but not the template: `template_path` stays, and the wizard goes back
// to the first step. During a run the click has no effect, so the format isn't taken away from the
// work in progress.
void App::_clear_profile() {
    if (running) return;
    profile_path.set("");
    _update_profile_box();
    _inputs_changed(0);
}

// Doesn't go through `_inputs_changed`: the delivery mode is not an input, and `_fix_phase` is
// kept by mode, so what was finished in one mode survives a look at another.
void App::_set_fix_mode(const std::string& mode) {
    _fix_mode = mode;
    _paint_mode_buttons();
    _refresh_wizard();
}

void App::_paint_mode_buttons() {
    if (_btn_annotate.empty() || _btn_fix.empty() || _btn_both.empty()) return;
    // The button whose mode equals `_fix_mode` is filled in cinnabar and the others get the plain
    // colours. The active colours are set as well; otherwise the chosen button would lose its look
    // under the mouse pointer.
    for (auto [w, mode] : {std::pair{_btn_annotate, "annotate"}, std::pair{_btn_fix, "fix"}, std::pair{_btn_both, "both"}}) {
        if (_fix_mode == mode)
            tk.call({w, "configure", "-bg", CINNABAR, "-fg", "white", "-activebackground", CINNABAR_D,
                     "-activeforeground", "white"});
        else
            tk.call({w, "configure", "-bg", std::string(MODE_BG), "-fg", INK, "-activebackground", std::string(MODE_HOVER), "-activeforeground",
                     INK});
    }
}

namespace {

// Returns what follows the last slash: "/a/b.docx" gives "b.docx". A path without a slash comes
// back whole, and one that ends in a slash gives an empty string.
std::string base_name(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Brings the status row and the file row's label in line with `thesis_paths`. It changes no state,
// so whoever changes the list has to call it afterwards. The empty case restores the texts and
// colours the widgets were built with.
void App::_update_thesis_status() {
    if (thesis_paths.empty()) {
        tk.call({_thesis_lbl, "configure", "-text", "未选择论文", "-fg", MUTED});
        tk.call({_thesis_name, "configure", "-text", "可多选，或整文件夹批量导入（.docx / .doc / .wps）", "-fg", MUTED});
        tk.call({_thesis_dot, "configure", "-text", "○", "-fg", MUTED});
        return;
    }
    tk.call({_thesis_dot, "configure", "-text", "✓", "-fg", OKC});
    const std::size_t n = thesis_paths.size();
    if (n == 1) {
        tk.call({_thesis_lbl, "configure", "-text", "已选择 1 篇论文", "-fg", INK});
        tk.call({_thesis_name, "configure", "-text", _clip(base_name(thesis_paths.front())), "-fg", INK});
    } else {
        tk.call({_thesis_lbl, "configure", "-text", "已选择 " + std::to_string(n) + " 篇论文", "-fg", INK});
        // The whole line is clipped, so a long first name loses the closing " …" to the clip's "…".
        tk.call({_thesis_name, "configure", "-text",
                 _clip("已选 " + std::to_string(n) + " 篇：" + base_name(thesis_paths.front()) + " …"), "-fg", INK});
    }
}

// Decides whether a newly picked template also replaces the remembered one. The user is asked only
// if the lock is on, a remembered template is known and the new path differs from it. Otherwise
// the template is taken at once, and saved again if the lock is on.
void App::_template_chosen(const std::string& path) {
    _clear_lock_tip();
    const std::string remembered = _tpl_edits_of;
    if (!_tpl_locked || remembered.empty() || text::strip(path) == remembered) {
        _choose_template(path, _tpl_locked);
        return;
    }
    // Checked before the question, so that nobody is asked to give up a remembered template for
    // one that can't be read. Returning here leaves `template_path` and the lock as they were.
    if (const auto why = template_refusal(path)) {
        _debug("[模板无法读取，未使用] " + *why);
        message_box("warning", "无法使用此模板", "此模板无法读取，记住的模板保持不变。\n\n" + std::string(DAMAGED_INPUT));
        return;
    }
    std::string msg = "将记住的模板改为 " + base_name(path) + "？";
    // The sentence about lost changes is added only if there are any. With 3 edited fields the
    // question says that 3 处修改 will no longer be used; with none it goes straight on to the note
    // on "仅本次使用".
    if (const long long n = edited_fields(_tpl_edits); n > 0)
        msg += "您对 " + base_name(remembered) + " 的 " + std::to_string(n) + " 处修改将不再使用。";
    msg += "\n\n选「仅本次使用」：本次按新模板处理，下次打开仍载入 " + base_name(remembered) + "。";
    const auto key =
        ask_choice("更换记住的模板", msg, {{"ok", "改为记住新模板"}, {"once", "仅本次使用"}, {"cancel", "取消"}});
    // An empty answer, from a dialog that ended without a choice, counts as cancel. Nothing has
    // been applied up to this point, so the earlier template simply stays.
    if (!key || *key == "cancel") return;
    // Both remaining answers use the new template now. They differ in the second argument: "ok"
    // also stores it as the remembered one, while "once" leaves the stored one for the next start.
    _choose_template(path, *key == "ok");
    if (*key == "once") _flash_lock("本次使用此模板，记住的模板不变");
}

// Takes over a template without asking: path, labels, flags, and the lock if `remember` is set.
// Questions and refusals belong in `_template_chosen`, which calls this once the decision is made.
void App::_choose_template(const std::string& path, bool remember) {
    template_path.set(path);
    tk.call({_template_name, "configure", "-text", _clip(base_name(path)), "-fg", INK});
    tk.call({_tpl_dot, "configure", "-text", "✓", "-fg", OKC});
    tk.call({_tpl_lbl, "configure", "-text", "模板已选择", "-fg", INK});
    _profile_abandoned = false;
    _profile_confirmed = false;
    // A profile extracted from the previous template must not be checked against: the next step
    // extracts the new one.
    if (input_mode.get() != "manual") {
        // In manual mode `profile_path` holds the format the user filled in, which has nothing to
        // do with the template, so it is kept.
        profile_path.set("");
        _update_profile_box();
    }
    if (remember) _save_template_lock(path);
    _inputs_changed(0);
    _refresh_wizard();
}

// Sends the wizard back after an input has changed. `step` is the zero-based index of the first
// step to be done again, so 0 stands for step ①. Results that rest on the old input are forgotten
// here; files already written are not touched.
void App::_inputs_changed(int step) {
    // True if any earlier outcome is still held. This matters when the wizard already stands at or
    // before `step`: the index needs no change then, but the old results must still go.
    const bool results = !_fix_outs.empty() || _check_report_saved || _batch_check_pending || _all_done ||
                         !_fix_phase.empty();
    // Also keeps the first choice of a paper quiet: at step index 0 with no results, nothing has
    // to be repeated and the notice below would only puzzle the user.
    if (running || (step_index <= step && !results)) return;
    // Moves back, never forward: from index 2 a change for step 1 leads to 1, while a wizard at
    // index 0 stays at 0.
    step_index = std::min(step_index, step);
    _all_done = _errored = false;
    _check_report_saved.reset();
    _batch_check_pending = false;
    _fix_outs.clear();
    _fix_phase.clear();
    _exported.clear();
    _set_status("输入已更改，请从第" + std::string(step == 0 ? "①" : "②") + "步重新处理", MUTED);
    _set_bar("idle");
    _refresh_wizard();
}

// A batch check that is still pending counts as unsaved, and so does a mode whose phase is exactly
// "fixed"; other phases don't. One such mode is enough, whichever mode is selected at the moment.
// `_inputs_changed` clears both sources, so ask before calling it.
bool App::_results_unsaved() const {
    if (_batch_check_pending) return true;
    for (const auto& [mode, phase] : _fix_phase)
        if (phase == "fixed") return true;
    return false;
}

}  // namespace vlm::gui
