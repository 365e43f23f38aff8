// The window shell: top bar with the help and about links, header, scrolled two-column body,
// status bar and footer.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/widgets.hpp"

#include <algorithm>
#include <cmath>

namespace vlm::gui {

// Converts a wheel delta, where 120 is one notch, into Tk scroll units with the sign turned round,
// because a negative count moves a Tk view up. 120 gives -1, -240 gives 2. The cast and trunc both
// go towards zero, so a part of a notch such as 60 becomes -0.5 and then 0, and the caller treats
// 0 as no movement.
int wheel_units(int delta) { return static_cast<int>(std::trunc(-1.0 * (delta / 120.0))); }

// Makes a clickable label and returns its widget path without placing it, so the caller must pack
// the result for it to show. The hover callbacks capture the path by value because they run long
// after this call has returned.
std::string App::_link(const std::string& parent, std::string_view text, std::function<void()> cmd) {
    // Counts over the whole run, so two links under one parent still get different paths (link1,
    // link2). Tk refuses to create a second widget under a path that exists.
    static int n = 0;  // window thread only
    std::string l = widget_path(parent, "link" + std::to_string(++n));
    tk.call({"label", l, "-text", text, "-bg", PAPER, "-fg", ACCENT, "-font", "KaiTi 13", "-cursor", "hand2"});
    tk.call({"bind", l, "<Button-1>", tk.action("link", std::move(cmd))});
    tk.call({"bind", l, "<Enter>", tk.action("link_enter", [this, l] { tk.call({l, "configure", "-fg", std::string(LINK_HOVER)}); })});
    tk.call({"bind", l, "<Leave>", tk.action("link_leave", [this, l] { tk.call({l, "configure", "-fg", ACCENT}); })});
    return l;
}

// Builds the window from top to bottom, each widget created before it is packed or given children.
// The minimum size of root must be set before this runs, since the column widths are worked out
// from it. The paths kept in members are what _sync_body and _on_wheel use later.
void App::_build_widgets() {
    tk.call({root, "configure", "-background", PAPER});

    std::string topbar = widget_path(root, "topbar");
    tk.call({"frame", topbar, "-background", PAPER});
    tk.call({"pack", topbar, "-fill", "x", "-padx", "20", "-pady", "6 0"});
    std::string spacer = widget_path(topbar, "spacer");
    tk.call({"label", spacer, "-text", "", "-background", PAPER});
    tk.call({"pack", spacer, "-side", "left", "-expand", "1"});
    // Widgets packed to the right fill inwards from the edge, so the order of these calls is the
    // reverse of what is seen: help ends up outermost, then the separator, then about to its left.
    tk.call({"pack", _link(topbar, "帮 助", [this] { show_help(); }), "-side", "right"});
    std::string sep = widget_path(topbar, "sep");
    tk.call({"label", sep, "-text", "｜", "-background", PAPER, "-fg", std::string(SEP_INK), "-font", "{Microsoft YaHei} 12"});
    tk.call({"pack", sep, "-side", "right", "-padx", "0 8"});
    tk.call({"pack", _link(topbar, "关 于", [this] { show_about(); }), "-side", "right", "-padx", "0 8"});

    std::string header = widget_path(root, "header");
    tk.call({"frame", header, "-background", PAPER});
    tk.call({"pack", header, "-fill", "x", "-padx", "20", "-pady", "8 4"});
    std::string title_row = widget_path(header, "title_row");
    tk.call({"frame", title_row, "-background", PAPER});
    tk.call({"pack", title_row, "-anchor", "center"});
    std::string title = widget_path(title_row, "title");
    tk.call({"label", title, "-text", "V e l m o r a", "-background", PAPER, "-fg", INK, "-font", "F_TITLE"});
    tk.call({"pack", title, "-side", "left"});
    std::string badge = widget_path(title_row, "badge");
    tk.call({"frame", badge, "-background", CINNABAR, "-padx", "9", "-pady", "2"});
    tk.call({"pack", badge, "-side", "left", "-padx", "10 0"});
    std::string edition = widget_path(badge, "edition");
    tk.call({"label", edition, "-text", "Corvin版", "-background", CINNABAR, "-fg", std::string(CARD), "-font",
             "{Microsoft YaHei} 12 bold"});
    tk.call({"pack", edition});
    std::string subtitle = widget_path(header, "subtitle");
    tk.call({"label", subtitle, "-text", "VELMORA · 导师专用 · 高校论文格式规范引擎", "-background", PAPER, "-fg",
             std::string(TAUPE), "-font", "F_SUBTITLE"});
    tk.call({"pack", subtitle, "-anchor", "center", "-pady", "6 0"});
    std::string rule = widget_path(root, "header_rule");
    tk.call({"frame", rule, "-background", CINNABAR, "-height", "2"});
    tk.call({"pack", rule, "-fill", "x", "-padx", "20"});

    std::string body = widget_path(root, "body");
    tk.call({"frame", body, "-background", PAPER});
    // The spacing around the body is such that at 1366 × 768 the whole file card shows.
    tk.call({"pack", body, "-fill", "both", "-expand", "1", "-padx", "20", "-pady", "10 8"});
    _body_cv = widget_path(body, "cv");
    tk.call({"canvas", _body_cv, "-background", PAPER, "-highlightthickness", "0"});
    std::string sb = widget_path(body, "sb");
    // Scrollbar and canvas each name the other: dragging the bar calls yview, and any move of the
    // view calls set to redraw the thumb. Both are built as Tcl lists because Tk appends its own
    // arguments to them.
    tk.call({"ttk::scrollbar", sb, "-orient", "vertical", "-command", tk::list({_body_cv, "yview"})});
    tk.call({_body_cv, "configure", "-yscrollcommand", tk::list({sb, "set"})});
    // The bar is packed before the canvas so that it takes its width first and the expanding
    // canvas gets what remains.
    tk.call({"pack", sb, "-side", "right", "-fill", "y"});
    tk.call({"pack", _body_cv, "-side", "left", "-fill", "both", "-expand", "1"});
    _body_main = widget_path(_body_cv, "main");
    tk.call({"frame", _body_main, "-background", PAPER});
    // A canvas can scroll a frame only as a window item. The returned item id is kept because
    // _sync_body sets the width through it; anchor nw at 0,0 makes the content start at the top
    // left corner.
    _body_win = tk.call({_body_cv, "create", "window", "0", "0", "-window", _body_main, "-anchor", "nw"});
    // Both columns fit the body at the window's smallest width, also where a small screen makes
    // that smaller than usual: a column wider than the body would be cut off at its right.
    const int min_w = to_int(tk::split_list(tk, tk.call({"wm", "minsize", root})).at(0));
    // Takes the body's side padding, the scrollbar and the gap between the columns from the
    // smallest window width and halves the rest, with 470 as the upper limit. With a minimum of
    // 1000 and a bar of 16 this is (1000 - 40 - 16 - 12) / 2 = 466; with 1024 it would be 478, so
    // 470 is used. The requested width is read because the bar has not been laid out yet.
    const int col_min = std::min(470, (min_w - 2 * 20 - to_int(tk.call({"winfo", "reqwidth", sb})) - 12) / 2);
    // The shared uniform group together with equal weights keeps both columns equally wide,
    // whatever their content asks for.
    for (const char* col : {"0", "1"})
        tk.call({"grid", "columnconfigure", _body_main, col, "-weight", "1", "-uniform", "half", "-minsize",
                 std::to_string(col_min)});
    tk.call({"grid", "rowconfigure", _body_main, "0", "-weight", "1"});
    std::string left = widget_path(_body_main, "left");
    tk.call({"frame", left, "-background", PAPER});
    tk.call({"grid", left, "-row", "0", "-column", "0", "-sticky", "nsew", "-padx", "0 12"});
    std::string right = widget_path(_body_main, "right");
    tk.call({"frame", right, "-background", PAPER});
    tk.call({"grid", right, "-row", "0", "-column", "1", "-sticky", "nsew"});
    _build_left(left);
    _build_right(right);
    _keyboard_on_cards({left, right});
    // One script serves both bindings: the frame reports a change when its content grows, the
    // canvas when the window is resized, and either one makes the width or the scroll region out
    // of date.
    std::string sync = tk.action("sync_body", [this] { _sync_body(); });
    tk.call({"bind", _body_main, "<Configure>", sync});
    tk.call({"bind", _body_cv, "<Configure>", sync});
    std::string wheel = tk.command("wheel", [this](const tk::Words& a) {
        // Tk passes the widget and the delta as two words; a call with another number of words is
        // ignored. Text that is no number reads as 0, which scrolls nothing.
        if (a.size() == 2) _on_wheel(a[0], static_cast<int>(std::strtol(a[1].c_str(), nullptr, 10)));
        return std::string();
    });
    // Bound to the tag "all" because wheel events go to the widget under the pointer, usually a
    // child deep inside the body, and a binding on the canvas alone would not see them. _on_wheel
    // then sorts out the widgets that must not move the body.
    tk.call({"bind", "all", "<MouseWheel>", tk::list({wheel, "%W", "%D"})});
    // X11 reports wheel notches as presses of buttons 4 and 5 rather than wheel events.
    tk.call({"bind", "all", "<Button-4>", tk::list({wheel, "%W", "120"})});
    tk.call({"bind", "all", "<Button-5>", tk::list({wheel, "%W", "-120"})});

    // Widgets packed to the bottom stack upwards in call order: the footer is lowest, the thin
    // rule lies above it and the status bar above the rule. Changing the order of these pack calls
    // changes the layout.
    std::string footer = widget_path(root, "footer");
    tk.call({"frame", footer, "-background", PAPER});
    tk.call({"pack", footer, "-side", "bottom", "-fill", "x", "-pady", "0 10"});
    std::string note = widget_path(footer, "note");
    tk.call({"label", note, "-text", "Velmora · Corvin版 — 本机处理，文件不会上传任何服务器", "-background", PAPER,
             "-fg", MUTED, "-font", "F_FOOT"});
    tk.call({"pack", note});
    std::string status_rule = widget_path(root, "status_rule");
    tk.call({"frame", status_rule, "-background", LINE, "-height", "1"});
    tk.call({"pack", status_rule, "-fill", "x", "-side", "bottom", "-padx", "20"});

    statusbar = widget_path(root, "statusbar");
    tk.call({"frame", statusbar, "-background", PANEL});
    tk.call({"pack", statusbar, "-side", "bottom", "-fill", "x", "-padx", "20", "-pady", "4 4"});
    bar_dot = widget_path(statusbar, "dot");
    bar_left = widget_path(statusbar, "left");
    bar_right = widget_path(statusbar, "right");
    tk.call({"label", bar_dot, "-text", "●", "-background", PANEL, "-fg", OKC, "-font", "F_FOOT"});
    tk.call({"pack", bar_dot, "-side", "left", "-padx", "0 6"});
    tk.call({"label", bar_left, "-text", "Velmora · Corvin版", "-background", PANEL, "-fg", MUTED, "-font", "F_FOOT"});
    tk.call({"pack", bar_left, "-side", "left"});
    tk.call({"label", bar_right, "-text", "请按步骤操作", "-background", PANEL, "-fg", MUTED, "-font", "F_FOOT"});
    tk.call({"pack", bar_right, "-side", "right"});
    // Comes last, when the dot and both labels of the status bar exist.
    _set_bar("idle");
}

// Fits the content frame to the canvas and renews the scroll region. Setting the width or the
// row's minimum can resize the frame, whose Configure event brings control back here; this settles
// once the sizes no longer change.
void App::_sync_body() {
    // Tk reports a size of 1 for a widget that has not been laid out yet, so the tests against 2
    // below keep such a value from collapsing the content.
    int w = to_int(tk.call({"winfo", "width", _body_cv}));
    int h = to_int(tk.call({"winfo", "height", _body_cv}));
    if (w > 2) tk.call({_body_cv, "itemconfigure", _body_win, "-width", std::to_string(w)});
    // At least as tall as the visible body through the row's minimum, not a fixed height of the
    // window item: content that grows later (the profile box) then grows the item instead of being
    // squeezed into it, and the scroll region follows.
    if (h > 2) tk.call({"grid", "rowconfigure", _body_main, "0", "-minsize", std::to_string(h)});
    // Done after the width is set, so the box covers the item as it now stands. A height that
    // changes only when Tk next lays out the frame is picked up by the following Configure event.
    tk.call({_body_cv, "configure", "-scrollregion", tk.call({_body_cv, "bbox", "all"})});
}

void App::_on_wheel(const std::string& widget, int delta) {
    // Only a turn over the main window moves its body: the help and about pages and the dialogs
    // scroll themselves or nothing, never the window behind them. A text widget scrolls itself.
    if (widget.empty() || tk.call({"winfo", "exists", widget}) != "1") return;
    // The existence test above must come first: asking for the toplevel or class of a destroyed
    // widget is a Tcl error.
    if (tk.call({"winfo", "toplevel", widget}) != root || tk.call({"winfo", "class", widget}) == "Text") return;
    int n = wheel_units(delta);
    // Turning the wheel up by one notch arrives as 120 and scrolls by -1 units. Turns of less than
    // a notch are dropped, not added up.
    if (n != 0) tk.call({_body_cv, "yview", "scroll", std::to_string(n), "units"});
}

}  // namespace vlm::gui
