// The program as a user starts it: the window opens, and closing it through the window manager's
// close request ends the program with status 0.
#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Success) must come after the test framework's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace {

// The window whose _NET_WM_NAME (UTF-8, which Tk sets beside WM_NAME) is `title`, or 0. The test
// runs alone, so no other window of that title is open.
Window find_window(Display* d, Window w, const std::string& title) {
    Atom net_name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
        bool match = title == std::string(reinterpret_cast<char*>(data), n);
        XFree(data);
        if (match) return w;
    }
    Window root_ret, parent;
    Window* kids = nullptr;
    unsigned nkids = 0;
    if (!XQueryTree(d, w, &root_ret, &parent, &kids, &nkids)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < nkids && !found; ++i) found = find_window(d, kids[i], title);
    if (kids) XFree(kids);
    return found;
}

TEST(Program, OpensTheWindowAndClosingItEndsWithStatus0) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    std::string exe = std::string(VLM_BIN_DIR) + "/velmora";
    char* argv[] = {exe.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    Window w = 0;
    for (int i = 0; i < 300 && !w; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        w = find_window(d, DefaultRootWindow(d), "Velmora · Corvin版");
    }
    if (!w) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "the window did not appear";
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
    int st = 0;
    pid_t got = 0;
    for (int i = 0; i < 200 && got == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        got = waitpid(pid, &st, WNOHANG);
    }
    if (got == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        FAIL() << "the program did not end when its window was closed";
    }
    XCloseDisplay(d);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

}  // namespace
