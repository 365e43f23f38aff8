#pragma once
// A thin layer over the Tcl/Tk 8.6 C API for the window thread.
//
// Every command is handed to Tcl as a list of words (Tcl_EvalObjv), never as script text, so a
// user's path or text can never change what a command does. C++ callbacks become Tcl commands
// whose exceptions turn into Tcl errors, which Tk reports as it reports any callback error.
// Only the thread that created the interpreter may call it; other threads hand work over with
// `post`, which is serviced by the event loop, nested modal loops included.
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Interp;

namespace vlm::gui::tk {

using Words = std::vector<std::string>;
// A command's arguments (its own name excluded) to its result text.
using Callback = std::function<std::string(const Words& args)>;

class Interp {
public:
    // An interpreter with Tk loaded, on the calling thread, which becomes the window thread.
    // Throws vlm::Error with Tk's own description when Tk cannot start (no display, say).
    static std::unique_ptr<Interp> create();
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    // Runs one command; its words are passed as they are. Throws vlm::Error with Tcl's message.
    std::string call(const Words& words);
    std::string call(std::initializer_list<std::string_view> words);
    // Runs a fixed script of the program's own (never text that came from outside).
    std::string eval_script(std::string_view script);

    // Registers `cb` under a fresh command name built from `hint` and returns that name.
    std::string command(std::string_view hint, Callback cb);
    // The same with no arguments and no result, for buttons and bindings.
    std::string action(std::string_view hint, std::function<void()> f);

    void set_var(const std::string& name, std::string_view value);
    std::string get_var(const std::string& name);

    // Runs `f` once on the window thread after `ms` milliseconds (0: as soon as the event loop
    // runs again). Window thread only.
    void after(int ms, std::function<void()> f);
    // Hands `f` to the window thread from any thread; calls run one at a time in posting order.
    // After the interpreter is gone, a post is dropped; once the window is closed, posted calls
    // and timers are dropped when their turn comes.
    void post(std::function<void()> f);
    // Posted calls not yet begun, from any thread (tests wait on it rather than sleep).
    std::size_t posted_waiting() const;
    bool on_window_thread() const;
    // The main window has been closed (destroyed).
    bool window_closed() const;

    // Processes events until every window is gone.
    void mainloop();
    // Processes pending events without waiting (for tests).
    void update();

    Tcl_Interp* raw() const { return interp_; }

    struct Queue;
    struct Timer;
    void forget_timer(Timer* t);

private:
    Interp() = default;
    Tcl_Interp* interp_ = nullptr;
    std::shared_ptr<Queue> queue_;
    unsigned long counter_ = 0;
    std::set<Timer*> timers_;
};

// The list form of words, as Tcl quotes it (for -command options that take a script prefix).
std::string list(const Words& words);
// Splits a Tcl list result into its elements.
Words split_list(Interp& tk, const std::string& text);

}  // namespace vlm::gui::tk
