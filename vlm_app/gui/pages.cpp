// The scrolling page with wrapping labels, and the two pages built on it: about and help.
#include "vlm_app/gui/pages.hpp"

#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/widgets.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace vlm::gui {

namespace {


// Callbacks here can fire after their window is gone, so they ask this before touching a widget;
// Tk answers "1" or "0".
bool exists(tk::Interp& tk, const std::string& w) { return tk.call({"winfo", "exists", w}) == "1"; }

// Bindings are added beside those already there, never in their place.
void bind_add(tk::Interp& tk, const std::string& w, const std::string& event, const tk::Words& script) {
    // The leading "+" makes Tk append to the scripts already bound. tk::list quotes each word, so
    // an argument with spaces still arrives as one.
    tk.call({"bind", w, event, "+" + tk::list(script)});
}

// The counter is shared by both kinds of page and only grows, so opening about, help and about
// again yields about1, help2 and about3. A second copy therefore never collides with one still
// open.
std::string new_toplevel(tk::Interp& tk, const std::string& parent, std::string_view name) {
    static int n = 0;  // window thread only
    std::string top = widget_path(parent, std::string(name) + std::to_string(++n));
    tk.call({"toplevel", top});
    // Over the window it was opened from and kept above it, not wherever the window manager
    // would put a new window.
    tk.call({"wm", "transient", top, parent});
    const int x = to_int(tk.call({"winfo", "rootx", parent})) + 60, y = to_int(tk.call({"winfo", "rooty", parent})) + 30;
    tk.call({"wm", "geometry", top, "+" + std::to_string(x) + "+" + std::to_string(y)});
    return top;
}

// A page window of `w` x `h` where new_toplevel places it over `parent`, moved up and left as far
// as it takes to lie whole on the screen with the window manager's title bar, and made smaller
// only where the screen itself is smaller.
void fit_page(tk::Interp& tk, const std::string& top, const std::string& parent, int w, int h) {
    constexpr int kTitleBar = 48, kEdge = 8;
    // Worked case: 805 x 680 on a 1366 x 768 screen keeps its size, since the height bound is 768
    // - 48 - 8 = 712. The largest x is then 1366 - 805 - 8 = 553 and the largest y is 768 - 680 -
    // 48 = 40, so a parent at y 200 gives 230, pulled back to 40.
    const int sw = to_int(tk.call({"winfo", "screenwidth", top})), sh = to_int(tk.call({"winfo", "screenheight", top}));
    w = std::min(w, sw - 2 * kEdge);
    h = std::min(h, sh - kTitleBar - kEdge);
    int x = to_int(tk.call({"winfo", "rootx", parent})) + 60, y = to_int(tk.call({"winfo", "rooty", parent})) + 30;
    // The lower bound of 0 is applied last, so the top left corner stays on the screen whatever
    // the upper bound comes to.
    x = std::max(0, std::min(x, sw - w - kEdge));
    y = std::max(0, std::min(y, sh - h - kTitleBar));
    tk.call({"wm", "geometry", top, std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y)});
}

// Curly quotes are told apart by direction: the closing ones stand here, the opening ones in
// opening_sign. A sign added to the wrong list would stick to the wrong neighbour when wrap_lines
// builds its pieces.
bool closing_sign(char32_t c) {
    return std::u32string_view(U"，。、；：！？）」』》〉】”’…,.;:!?)").find(c) != std::u32string_view::npos;
}
bool opening_sign(char32_t c) { return std::u32string_view(U"（「『《〈【“‘(").find(c) != std::u32string_view::npos; }

// The text a wrapping label was given, before it was broken into lines; kept by the toolkit with
// the label and dropped with it.
std::string source_var(const std::string& lbl) { return "::vlm::wrap_source(" + lbl + ")"; }

// Shows `text` in the label broken at `width` pixels of the label's own font.
void show_wrapped(tk::Interp& tk, const std::string& lbl, const std::string& text, int width) {
    // The wrap length is set along with the broken text, so Tk itself still breaks a single piece
    // that is wider than `width`, which wrap_lines leaves whole.
    tk.call({lbl, "configure", "-wraplength", std::to_string(width), "-text",
             wrap_lines(tk, tk.call({lbl, "cget", "-font"}), text, width)});
}

}  // namespace

std::string wrap_lines(tk::Interp& tk, const std::string& font, const std::string& text, int width) {
    // The whole candidate line is measured rather than a sum of widths, at the price of one
    // toolkit call for nearly every piece.
    auto fits = [&](const std::u32string& s) {
        return to_int(tk.call({"font", "measure", font, text::to_utf8(s)})) <= width;
    };
    std::vector<std::string> lines;
    // Each paragraph is broken by itself. An empty one makes no pieces but still pushes one empty
    // line below, which keeps blank lines in the text.
    for (const auto& para : text::split(text, "\n")) {
        // Pieces that are never broken: a wide character with the signs that stick to it, a word of
        // narrow characters, a run of spaces.
        std::vector<std::u32string> pieces;
        // True right after an opening sign: the next character joins that sign's piece whatever it
        // is. It starts afresh with each paragraph.
        bool glue = false;
        for (char32_t c : text::to_u32(para)) {
            // Anything below U+2E80 that is not a space counts as narrow, including curly quotes
            // and circled digits. So "用Word（A）。" becomes the pieces "用", "Word" and "（A）。": the
            // bracket starts a piece, the A is glued to it, and both closing signs join.
            const bool wide = c >= 0x2E80, space = c == U' ';
            bool joins = false;
            if (!pieces.empty()) {
                const char32_t last = pieces.back().back();
                const bool last_word = last < 0x2E80 && last != U' ';
                joins = glue || closing_sign(c) || (!wide && !space && last_word) || (space && last == U' ');
            }
            if (joins)
                pieces.back() += c;
            else
                pieces.emplace_back(1, c);
            glue = opening_sign(c);
        }
        // Pieces are packed greedily. With characters 16 pixels wide and a width of 50, "标题层，" has
        // the pieces "标", "题" and "层，"; adding the last would need 64, so the lines are "标题" and
        // "层，". The comma takes its character down with it.
        std::u32string line;
        for (const auto& piece : pieces) {
            // An empty line takes any piece unmeasured, so a piece wider than `width` gets a line
            // of its own and the loop still moves on.
            if (line.empty() || fits(line + piece)) {
                line += piece;
                continue;
            }
            lines.push_back(text::rstrip(text::to_utf8(line)));
            // A run of spaces that would overflow is used up by the break, so the next line does
            // not start indented.
            line = piece[0] == U' ' ? std::u32string() : piece;
        }
        lines.push_back(text::to_utf8(line));
    }
    return text::join(lines, "\n");
}

// The unbroken text is stored before anything is shown, because later rewrapping starts from it.
// The clean-up is bound only when no text is stored yet; otherwise each change of text would
// append another copy of the binding. Were the variable to outlive the label, a new label at the
// same path would skip the binding.
void set_wrapped_text(tk::Interp& tk, const std::string& lbl, const std::string& text) {
    if (tk.call({"info", "exists", source_var(lbl)}) == "0")
        tk.call({"bind", lbl, "<Destroy>", "+" + tk::list({"unset", "-nocomplain", source_var(lbl)})});
    tk.set_var(source_var(lbl), text);
    // A wrap length of 0 means none is set: the text is shown as it stands until _auto_wrap learns
    // a width.
    const int width = to_int(tk.call({lbl, "cget", "-wraplength"}));
    if (width > 0) show_wrapped(tk, lbl, text, width);
    else tk.call({lbl, "configure", "-text", text});
}

// Buttons are checked first, then full notches of 120, three units each: 120 gives -3, -240 gives
// 6, and -300 is cut to two notches and gives 6. A smaller delta, as from a fine-grained wheel,
// still moves three units by its sign.
int page_wheel_units(int button, int delta) {
    if (button == 4) return -3;
    if (button == 5) return 3;
    if (std::abs(delta) >= 120) return -static_cast<int>(std::trunc(delta / 120.0)) * 3;
    return delta > 0 ? -3 : 3;
}

// The child names are fixed, so a parent can hold one such page only. A resize travels in a chain:
// the canvas sets the inner frame's width, the labels bound to that frame rewrap, its height
// changes, and that change updates the scroll region.
std::string _scroll_frame(tk::Interp& tk, const std::string& parent, std::string_view bg) {
    std::string cv = widget_path(parent, "page");
    std::string sb = widget_path(parent, "pagebar");
    std::string inner = widget_path(cv, "inner");
    tk.call({"canvas", cv, "-background", bg, "-highlightthickness", "0"});
    tk.call({"ttk::scrollbar", sb, "-orient", "vertical", "-command", tk::list({cv, "yview"})});
    tk.call({"frame", inner, "-background", bg});
    std::string item = tk.call({cv, "create", "window", "0", "0", "-window", inner, "-anchor", "nw"});

    // The callbacks outlive this call, so they hold copies of the paths and a pointer to the
    // interpreter, which must live longer than they do.
    tk::Interp* t = &tk;
    auto sync = [t, cv] {
        if (!exists(*t, cv)) return;  // the window was closed before a scheduled update
        try {
            // Pending layout has to be finished first, or the box measured below would be the old
            // one. An error in it is dropped so that the region is still updated; the window is
            // checked again because this step runs other pending work.
            t->call({"update", "idletasks"});
        } catch (const std::exception&) {
        }
        if (!exists(*t, cv)) return;
        t->call({cv, "configure", "-scrollregion", t->call({cv, "bbox", "all"})});
    };
    std::string sync_cmd = tk.action("page_sync", sync);
    std::string on_cv = tk.command("page_width", [t, cv, item, sync](const tk::Words& a) {
        // A window item keeps its content's own width unless told otherwise; this makes the inner
        // frame follow the canvas.
        if (!a.empty()) t->call({cv, "itemconfigure", item, "-width", a[0]});
        sync();
        return std::string();
    });
    bind_add(tk, inner, "<Configure>", {sync_cmd});
    bind_add(tk, cv, "<Configure>", {on_cv, "%w"});
    // The other half of the link: the bar's -command moves the canvas, and this reports the canvas
    // position back to the bar.
    tk.call({cv, "configure", "-yscrollcommand", tk::list({sb, "set"})});
    tk.call({"grid", cv, "-row", "0", "-column", "0", "-sticky", "nsew"});
    tk.call({"grid", sb, "-row", "0", "-column", "1", "-sticky", "ns"});
    tk.call({"grid", "rowconfigure", parent, "0", "-weight", "1"});
    tk.call({"grid", "columnconfigure", parent, "0", "-weight", "1"});
    tk.after(150, sync);
    tk.after(500, sync);

    // Takes two numbers, button and delta; the bindings below fill the one that does not apply
    // with 0. With no scroll increment set, a canvas unit is a tenth of the visible height, so
    // three units move the page by 30 percent.
    std::string wheel = tk.command("page_wheel", [t, cv](const tk::Words& a) {
        int button = a.size() > 0 ? std::atoi(a[0].c_str()) : 0;
        int delta = a.size() > 1 ? std::atoi(a[1].c_str()) : 0;
        t->call({cv, "yview", "scroll", std::to_string(page_wheel_units(button, delta)), "units"});
        return std::string();
    });
    // On the window itself, whose tag every widget of the page carries: the page scrolls under its
    // labels too, and the turn goes no further.
    for (const auto& [event, args] : {std::pair{"<MouseWheel>", "0 %D"}, {"<Button-4>", "4 0"}, {"<Button-5>", "5 0"}})
        tk.call({"bind", parent, event, wheel + " " + args + "\nbreak"});
    return inner;
}

std::string _auto_wrap(tk::Interp& tk, const std::string& lbl, const std::string& container, int padx, int extra) {
    // Registers the label's present text unless set_wrapped_text has already stored one, which is
    // then kept.
    if (tk.call({"info", "exists", source_var(lbl)}) == "0") set_wrapped_text(tk, lbl, tk.call({lbl, "cget", "-text"}));
    tk::Interp* t = &tk;
    std::string fit = tk.command("wrap_fit", [t, lbl, padx, extra](const tk::Words& a) {
        int width = a.empty() ? 0 : std::atoi(a[0].c_str());
        // For a container 550 wide and padx 44, the label wraps at 550 - 88 = 462.
        int w = width - 2 * padx - extra;
        // Wrapping starts from the stored text, since line breaks put in for an earlier width
        // would otherwise stay. At 80 pixels or less the last wrapping is left. The binding sits
        // on the container and can outlast the label, hence the check.
        if (w > 80 && exists(*t, lbl)) show_wrapped(*t, lbl, t->get_var(source_var(lbl)), w);
        return std::string();
    });
    // Rewrapping changes the container's height and so fires this event again, but at the same
    // width the result is the same and the layout settles.
    bind_add(tk, container, "<Configure>", {fit, "%w"});
    return lbl;
}

std::string show_about(tk::Interp& tk, const std::string& parent) {
    std::string top = new_toplevel(tk, parent, "about");
    tk.call({"wm", "title", top, "关于 · Velmora·Corvin版"});
    tk.call({top, "configure", "-background", PAPER});
    fit_page(tk, top, parent, 565, 680);
    tk.call({"wm", "resizable", top, "1", "1"});
    tk.call({"wm", "minsize", top, "520", "560"});
    std::string inner = _scroll_frame(tk, top);
    const int padx = 44;
    int n = 0;
    // The helpers below share this counter, so every widget gets its own path; packing order, not
    // the name, decides the place on the page.
    auto name = [&] { return widget_path(inner, "l" + std::to_string(++n)); };
    auto pady = [](int above, int below) { return std::to_string(above) + " " + std::to_string(below); };

    auto plain = [&](std::string_view text, std::string_view fg, std::string_view font, int above, int below) {
        std::string l = name();
        tk.call({"label", l, "-text", text, "-background", PAPER, "-fg", fg, "-font", font});
        tk.call({"pack", l, "-padx", std::to_string(padx), "-pady", pady(above, below)});
    };
    auto wlbl = [&](std::string_view text, std::string_view fg, std::string_view font, int above, int below,
                    bool nowrap = false) {
        std::string l = name();
        tk.call({"label", l, "-text", text, "-background", PAPER, "-fg", fg, "-font", font, "-justify", "center"});
        if (!nowrap) {
            // Must come before _auto_wrap, which breaks the text at this length at once. Without
            // it the label would stay on one long line until the first size change.
            tk.call({l, "configure", "-wraplength", "420"});
            _auto_wrap(tk, l, inner, padx);
        }
        tk.call({"pack", l, "-padx", std::to_string(padx), "-pady", pady(above, below)});
        return l;
    };
    auto rule = [&](int above = 0, int below = 14) {
        std::string r = name();
        tk.call({"frame", r, "-height", "1", "-background", LINE});
        // The fill gives the line its length; an empty frame has no width of its own to ask for.
        tk.call({"pack", r, "-fill", "x", "-padx", std::to_string(padx), "-pady", pady(above, below)});
    };

    plain("V e l m o r a", INK, "F_TITLE", 24, 2);
    plain("版本 v" + std::string(APP_VERSION), MUTED, "F_SUBTITLE", 0, 12);
    rule();
    wlbl("以学校模板为准绳，为论文格式把脉。", INK, "F_HDR", 0, 8, true);
    wlbl("标题层级、字体字号、页边距、行距与参考文献，逐一对照，改至合乎规范；三线表等只作提示，留待手动调整。", BODY,
         "F_BODY", 0, 14);
    rule();
    wlbl("关于本软件", ACCENT, "F_HDR", 0, 8);
    wlbl("论文安全 · 所有修正均在本机完成，论文不联网、不上传、不被收集。", BODY, "F_SMALL", 0, 4);
    wlbl("模板驱动 · 格式要求取自学校模板，批注说明为先，样式定义次之。", BODY, "F_SMALL", 0, 12);
    return top;
}

std::string show_help(tk::Interp& tk, const std::string& parent) {
    std::string top = new_toplevel(tk, parent, "help");
    tk.call({"wm", "title", top, "使用帮助 · Velmora·Corvin版"});
    tk.call({top, "configure", "-background", PAPER});
    fit_page(tk, top, parent, 805, 680);
    tk.call({"wm", "resizable", top, "1", "1"});
    tk.call({"wm", "minsize", top, "680", "560"});
    std::string inner = _scroll_frame(tk, top);
    const int padx = 40;
    const std::string wrap = "660";
    const std::string px = std::to_string(padx);
    int n = 0;
    auto name = [&] { return widget_path(inner, "l" + std::to_string(++n)); };

    // Returns the label unpacked, unlike the helpers of the about page; item packs it with its own
    // spacing.
    auto albl = [&](const std::string& text, std::string_view fg, std::string_view font) {
        std::string l = name();
        tk.call({"label", l, "-text", text, "-background", PAPER, "-fg", fg, "-font", font, "-justify", "left",
                 "-anchor", "w", "-wraplength", wrap});
        return _auto_wrap(tk, l, inner, padx);
    };
    auto rule = [&](std::string_view pady) {
        std::string r = name();
        tk.call({"frame", r, "-height", "1", "-background", LINE});
        tk.call({"pack", r, "-fill", "x", "-padx", px, "-pady", pady});
    };
    auto section = [&](std::string_view title) {
        std::string l = name();
        tk.call({"label", l, "-text", title, "-background", PAPER, "-fg", ACCENT, "-font", "F_HDR", "-anchor", "w"});
        tk.call({"pack", l, "-fill", "x", "-padx", px, "-pady", "14 4"});
        rule("0 4");
    };
    // The entry titles keep one fixed size; they do not follow the window's scale.
    const std::string title_font = tk::list({"KaiTi", "12", "bold"});
    auto item = [&](const std::string& title, const std::string& body) {
        tk.call({"pack", albl(title, INK, title_font), "-fill", "x", "-padx", px, "-pady", "8 1"});
        tk.call({"pack", albl(body, BODY, "F_SUBTITLE"), "-fill", "x", "-padx", px, "-pady", "0 4"});
    };

    std::string heading = name();
    tk.call({"label", heading, "-text", "使 用 帮 助", "-font", "F_TITLE", "-fg", INK, "-background", PAPER});
    tk.call({"pack", heading, "-padx", px, "-pady", "22 4"});
    std::string intro = name();
    tk.call({"label", intro, "-text", "将学校模板告知软件，导入论文后依向导循序而行，格式自可妥帖。", "-font", "F_BODY",
             "-fg", BODY, "-background", PAPER, "-justify", "center"});
    tk.call({"pack", intro, "-padx", px, "-pady", "0 12"});
    rule("0 8");

    // The step numbers are part of the titles, so inserting a step means renumbering those after
    // it by hand. Line breaks in the bodies survive wrapping.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"1. 导入论文",
         "在主界面「文件选择」中导入待处理的论文（.docx / .doc / .wps）。有两个按钮：\n"
         "·「选择论文…」：逐个或按住 Ctrl 多选文件；\n"
         "·「选择文件夹…」：若学生论文都放在同一个文件夹里，点它即可自动收齐该文件夹内的所有 Word "
         "文档，无需一篇篇选。\n"
         "下方会实时显示「已选择 N 篇论文」。导入后软件进入向导模式，引领你完成后续各步。"},
        {"2. 导入学校模板",
         "仍在「文件选择」处，选择学校下发的格式要求文件（Word "
         "模板或格式规范文档均可）。模板若带批注更佳：批注常写明具体要求，如「一级标题用黑体小二、居中」；"
         "软件以批注说明为先，故带批注者修正最贴近学校要求。"},
        {"3. 第①步 · 提取学校模板要求",
         "点「① 提取模板要求」，软件读取模板中的字体、字号、行距、页边距、标题层级等要求，并列出请你确认；"
         "可在确认窗口中改动任一项。没有模板时，可改选「手动填写格式」自行录入。"},
        {"4. 第②步 · 论文格式检查",
         "点「② 开始检查」，软件对照要求检查论文，生成格式检查报告并请你选择保存位置；此步不改动论文。"},
        {"5. 第③步 · 选交付方式",
         "三选一：「只批注」在副本中加批注、不改原稿；「一键修正」生成已修正版；「①+② 都要」两者都生成。"
         "完成后点「保存结果」选择保存位置。三线表等软件不自动修改的项目，会在报告中列出，请手动调整。"},
    };
    // These titles carry no number; the loop below puts "Q1 · ", "Q2 · " and so on in front,
    // following the order here.
    const std::vector<std::pair<std::string, std::string>> faqs = {
        {"什么是「模板驱动」？没有模板可用吗？",
         "可用。未上传模板时，软件以通用规范（通用毕业论文格式）兜底；各校要求不一，上传本校模板，修正方更贴合。"},
        {"什么样的模板最好？一定要带批注吗？",
         "非必带，但带批注的学校官方模板效果最佳。软件定格式时，批注说明优先于样式定义：批注有明确要求则遵批注，"
         "无批注则读样式定义，样式亦无则以通用规范兜底。"},
        {"论文安全吗？会上传吗？", "请放心。所有修正均在本机完成，论文不联网、不上传任何服务器，亦不收集论文内容。"},
        {"学生论文很多，一篇篇选太麻烦？",
         "用「选择文件夹…」按钮：把学生论文统一放进一个文件夹，点此按钮，软件会自动收齐其中的全部 Word "
         "文档（.docx / .doc / .wps），下方即时显示「已选择 N 篇论文」，随后可批量处理。\n"
         "注意：只扫描该文件夹内的文件，不会翻入其子文件夹，以免误选不相关的文档。"},
    };

    section("一、怎么用");
    for (const auto& [title, body] : steps) item(title, body);
    section("二、常见问题");
    int q = 0;
    for (const auto& [question, body] : faqs) item("Q" + std::to_string(++q) + " · " + question, body);

    // Packed last, this empty label leaves room under the final answer when the page is scrolled
    // to its end.
    std::string spacer = name();
    tk.call({"label", spacer, "-text", "", "-background", PAPER});
    tk.call({"pack", spacer, "-pady", "0 18"});
    return top;
}

// The gui:: is needed: inside the member, the plain name would find the member itself and hide the
// free function.
void App::show_about() { gui::show_about(tk, root); }
void App::show_help() { gui::show_help(tk, root); }

}  // namespace vlm::gui
