// Velmora: the program entry. It takes no options. Before anything else it makes sure that the
// window toolkit can be loaded, and only then loads the window module and hands over to it.
#include "vlm_app/assetpath.hpp"
#include "vlm_app/buildinfo.hpp"

#include <dlfcn.h>

#include <cstddef>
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

// The entry point of the toolkit the entry itself calls; Tk_Init is looked up only to know that
// the window toolkit proper is there.
struct Toolkit {
    void (*find_executable)(const char*);
    int (*tk_init)(void*);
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
    bool ok = resolve(tcl, "Tcl_FindExecutable", t.find_executable) && resolve(tk, "Tk_Init", t.tk_init);
    if (!ok) return std::nullopt;
    return t;
}

// The window module, a shared object beside the program, linked against the toolkit that
// load_toolkit has just made available.
using WindowMain = int (*)(const char* icon_path, char* err, std::size_t cap);

std::string program_folder() {
    std::string exe = vlm::assetpath::current_process().program_file;
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

// Hands over to the window and returns the program's exit status.
int start_window(const Toolkit& tk, const char* argv0) {
    tk.find_executable(argv0);
    const std::string module = program_folder() + "/vlm_window.so";
    void* lib = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = ::dlerror();
        std::cerr << "启动失败：无法载入窗口模块（" << (why ? why : module.c_str()) << "）\n";
        return 1;
    }
    auto window_main = reinterpret_cast<WindowMain>(::dlsym(lib, "vlm_window_main"));
    if (!window_main) {
        std::cerr << "启动失败：窗口模块不完整（" << module << "）\n";
        return 1;
    }
    const std::string icon = vlm::assetpath::find_asset("icon.png").value_or("");
    char err[2048] = {};
    const int rc = window_main(icon.c_str(), err, sizeof err);
    if (rc == 2) std::cerr << "启动失败（Tk_Init）：" << err << "\n";
    if (rc == 1) std::cerr << "启动失败：" << err << "\n";
    return rc == 0 ? 0 : 1;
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
