// Velmora: the program entry. It takes no options. Before anything else it makes sure that the
// window toolkit can be loaded, and only then hands over to the window.
#include "vlm_app/buildinfo.hpp"

#include <dlfcn.h>

#include <exception>
#include <iostream>
#include <optional>
#include <string>

// The toolkit's libraries, loaded at run time so that a missing toolkit is a message from the
// program instead of a refusal of the system's loader.
#ifndef VLM_TCL_LIBRARY
#define VLM_TCL_LIBRARY "libtcl8.6.so"
#endif
#ifndef VLM_TK_LIBRARY
#define VLM_TK_LIBRARY "libtk8.6.so"
#endif

namespace {

const char* const TOOLKIT_MESSAGE =
    "无法启动：当前环境缺少 Tk 图形库。\n"
    "\n"
    "请使用官方安装包重新安装 Tcl/Tk（勾选 tcl/tk 组件），\n"
    "或下载本软件官方发布的 Windows / macOS / Linux 版本。";

constexpr int TCL_OK = 0;

// The few entry points of the toolkit the entry itself needs.
struct Toolkit {
    void (*find_executable)(const char*);
    void* (*create_interp)();
    int (*tcl_init)(void*);
    int (*tk_init)(void*);
    const char* (*string_result)(void*);
    void (*delete_interp)(void*);
};

void _show_error_win(const std::string& msg) {
    std::cerr << msg << "\n";
    std::cerr.flush();
}

template <class F>
bool resolve(void* lib, const char* name, F& into) {
    into = reinterpret_cast<F>(::dlsym(lib, name));
    return into != nullptr;
}

// None when the toolkit's libraries or their entry points cannot be loaded.
std::optional<Toolkit> load_toolkit() {
    void* tcl = ::dlopen(VLM_TCL_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    if (!tcl) return std::nullopt;
    void* tk = ::dlopen(VLM_TK_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    if (!tk) return std::nullopt;
    Toolkit t {};
    bool ok = resolve(tcl, "Tcl_FindExecutable", t.find_executable) && resolve(tcl, "Tcl_CreateInterp", t.create_interp) &&
              resolve(tcl, "Tcl_Init", t.tcl_init) && resolve(tk, "Tk_Init", t.tk_init) &&
              resolve(tcl, "Tcl_GetStringResult", t.string_result) && resolve(tcl, "Tcl_DeleteInterp", t.delete_interp);
    if (!ok) return std::nullopt;
    return t;
}

// Hands over to the window. The window is not part of this build yet: the entry opens the
// toolkit on the display as the window would, so that a missing display is reported the same
// way, and then says that the window is still to come.
int start_window(const Toolkit& tk, const char* argv0) {
    tk.find_executable(argv0);
    void* interp = tk.create_interp();
    if (!interp) {
        std::cerr << "启动失败（Tcl_CreateInterp）：无法创建解释器。\n";
        return 1;
    }
    if (tk.tcl_init(interp) != TCL_OK) {
        std::cerr << "启动失败（Tcl_Init）：" << tk.string_result(interp) << "\n";
        tk.delete_interp(interp);
        return 1;
    }
    if (tk.tk_init(interp) != TCL_OK) {
        std::cerr << "启动失败（Tk_Init）：" << tk.string_result(interp) << "\n";
        tk.delete_interp(interp);
        return 1;
    }
    tk.delete_interp(interp);
    std::cerr << "Velmora·Corvin版 v" << vlm::buildinfo::APP_VERSION << "：窗口尚未提供。\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const auto toolkit = load_toolkit();
        if (!toolkit) {
            _show_error_win(TOOLKIT_MESSAGE);
            return 1;
        }
        return start_window(*toolkit, argc > 0 && argv[0] ? argv[0] : "velmora");
    } catch (const std::exception& e) {
        std::cerr << "启动失败：" << e.what() << "\n";
    } catch (...) {
        std::cerr << "启动失败：未知错误。\n";
    }
    return 1;
}
