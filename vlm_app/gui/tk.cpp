/*
 * Puts a C++ face on one Tcl interpreter and the event loop of the thread that created it.
 * Commands go out as word lists or script text and come back as result text or a thrown Error,
 * while run_command carries calls the other way, from Tcl into C++ callbacks. Work from other
 * threads passes through a locked deque with one Tcl event for each entry, and timers are kept in
 * a set, so the destructor can withdraw both. Posted calls and timers look for a main window when
 * their turn comes and do nothing without one.
 */
#include "vlm_app/gui/tk.hpp"

#include "vlm_app/platform/errors.hpp"

#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <exception>
#include <mutex>

namespace vlm::gui::tk {

struct Interp::Queue {
    std::mutex m;
    std::deque<std::function<void()>> calls;
    Tcl_ThreadId thread{};
    bool closed = false;
};

namespace {

// A failing posted call or timer must not unwind through Tcl's C frames; it is reported the way
// an uncaught callback error would be, and the event loop goes on.
void run_guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "unknown error\n");
    }
}

// One posted call waiting in Tcl's event queue; Tcl frees it after `run_posted` returns 1.
struct PostedEvent {
    Tcl_Event header;  // must come first: Tcl sees only this
    // A plain pointer that does not keep the queue alive, which is why the destructor deletes the
    // events still waiting before it lets the queue go.
    Interp::Queue* queue;
};

// Once the window is closed, posted calls and timers do nothing: every one of them is for a
// window that is gone.
bool window_gone() { return Tk_GetNumMainWindows() == 0; }

int run_posted(Tcl_Event* ev, int /*flags*/) {
    auto* q = reinterpret_cast<PostedEvent*>(ev)->queue;
    std::function<void()> f;
    {
        std::lock_guard lock(q->m);
        // Returning 1 marks the event as handled; 0 would leave it in Tcl's queue to be tried
        // again.
        if (q->calls.empty()) return 1;
        // The call is taken out and the lock released before it runs, because `f` may post again
        // and the mutex is not recursive. A nested event loop inside `f` then finds the next call
        // at the front, not this one.
        f = std::move(q->calls.front());
        q->calls.pop_front();
    }
    if (!window_gone()) run_guarded(f);
    return 1;
}

}  // namespace

// Timers are the thread's, not the interpreter's: each is tracked so that the interpreter's end
// cancels those still pending, which would otherwise run against a window that is gone.
struct Interp::Timer {
    Interp* owner;
    std::function<void()> f;
    Tcl_TimerToken token = nullptr;
};

namespace {

void run_timer(ClientData data) {
    std::unique_ptr<Interp::Timer> t(static_cast<Interp::Timer*>(data));
    // Leaves the set before `f` runs, so the destructor cannot free a timer that `t` already owns.
    t->owner->forget_timer(t.get());
    if (!window_gone()) run_guarded(t->f);
}

int is_posted(Tcl_Event* ev, ClientData) { return ev->proc == run_posted; }

struct CommandData {
    Callback cb;
};

int run_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* cd = static_cast<CommandData*>(data);
    Words args;
    // objv[0] is the command's own name, so an objc of 3 gives 2 arguments. The guard keeps 0 from
    // becoming -1, which reserve would take as a huge size.
    args.reserve(objc > 0 ? objc - 1 : 0);
    for (int i = 1; i < objc; ++i) {
        int len = 0;
        const char* s = Tcl_GetStringFromObj(objv[i], &len);
        args.emplace_back(s, static_cast<std::size_t>(len));
    }
    try {
        std::string r = cd->cb(args);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(r.data(), static_cast<int>(r.size())));
        return TCL_OK;
    } catch (const std::exception& e) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
    } catch (...) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("unknown error", -1));
    }
    return TCL_ERROR;
}

// Tcl calls this when the command is deleted, also as part of deleting the interpreter, so a
// callback lives as long as its command.
void delete_command(ClientData data) { delete static_cast<CommandData*>(data); }

std::string result_text(Tcl_Interp* interp) {
    int len = 0;
    const char* s = Tcl_GetStringFromObj(Tcl_GetObjResult(interp), &len);
    return std::string(s, static_cast<std::size_t>(len));
}

Tcl_Obj* new_obj(std::string_view s) { return Tcl_NewStringObj(s.data(), static_cast<int>(s.size())); }

std::once_flag find_executable_once;

}  // namespace

std::unique_ptr<Interp> Interp::create() {
    // Tcl wants this before the first interpreter is made; once per process is enough.
    std::call_once(find_executable_once, [] { Tcl_FindExecutable(nullptr); });
    std::unique_ptr<Interp> self(new Interp());
    self->interp_ = Tcl_CreateInterp();
    if (Tcl_Init(self->interp_) != TCL_OK || Tk_Init(self->interp_) != TCL_OK) {
        // The text belongs to the interpreter, so it is copied before the deletion. Clearing
        // interp_ then keeps the destructor, which runs as `self` unwinds, from deleting it twice.
        std::string msg = result_text(self->interp_);
        Tcl_DeleteInterp(self->interp_);
        self->interp_ = nullptr;
        throw Error(msg);
    }
    self->queue_ = std::make_shared<Queue>();
    self->queue_->thread = Tcl_GetCurrentThread();
    return self;
}

// Closing the queue first stops further posts, so the sweep of events after it leaves none behind.
// Tcl keeps events and timers by thread, so this has to run on the window thread.
Interp::~Interp() {
    if (queue_) {
        std::lock_guard lock(queue_->m);
        queue_->closed = true;
        queue_->calls.clear();
    }
    Tcl_DeleteEvents(is_posted, nullptr);
    for (Timer* t : timers_) {
        Tcl_DeleteTimerHandler(t->token);
        delete t;
    }
    if (interp_) Tcl_DeleteInterp(interp_);
}

std::string Interp::call(const Words& words) {
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const auto& w : words) {
        Tcl_Obj* o = new_obj(w);
        // Holds each word for the length of the evaluation; a new object has no references, and
        // Tcl could free it while the command is still using it.
        Tcl_IncrRefCount(o);
        objv.push_back(o);
    }
    int rc = Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj* o : objv) Tcl_DecrRefCount(o);
    std::string r = result_text(interp_);
    if (rc != TCL_OK) throw Error(r);
    return r;
}

std::string Interp::call(std::initializer_list<std::string_view> words) {
    Words w;
    w.reserve(words.size());
    for (auto s : words) w.emplace_back(s);
    return call(w);
}

std::string Interp::eval_script(std::string_view script) {
    Tcl_Obj* o = new_obj(script);
    Tcl_IncrRefCount(o);
    int rc = Tcl_EvalObjEx(interp_, o, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(o);
    std::string r = result_text(interp_);
    if (rc != TCL_OK) throw Error(r);
    return r;
}

std::string Interp::command(std::string_view hint, Callback cb) {
    std::string name = "::vlm::" + std::string(hint) + "_" + std::to_string(++counter_);
    // Tcl creates no command in a namespace that does not exist, so the first registration makes
    // it. A first hint of "run_step" yields ::vlm::run_step_1, and the counter keeps repeated
    // hints apart.
    if (counter_ == 1) Tcl_Eval(interp_, "namespace eval ::vlm {}");
    Tcl_CreateObjCommand(interp_, name.c_str(), run_command, new CommandData{std::move(cb)}, delete_command);
    return name;
}

std::string Interp::action(std::string_view hint, std::function<void()> f) {
    return command(hint, [f = std::move(f)](const Words&) {
        f();
        return std::string();
    });
}

void Interp::set_var(const std::string& name, std::string_view value) {
    if (!Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, new_obj(value), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
        throw Error(result_text(interp_));
}

std::string Interp::get_var(const std::string& name) {
    Tcl_Obj* o = Tcl_GetVar2Ex(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY);
    // An unset variable reads the same as one holding empty text.
    if (!o) return {};
    int len = 0;
    const char* s = Tcl_GetStringFromObj(o, &len);
    return std::string(s, static_cast<std::size_t>(len));
}

void Interp::after(int ms, std::function<void()> f) {
    auto* t = new Timer{this, std::move(f)};
    // The timer can join the set after this call because handlers run from the event loop, not
    // from here.
    t->token = Tcl_CreateTimerHandler(ms < 0 ? 0 : ms, run_timer, t);
    timers_.insert(t);
}

void Interp::forget_timer(Timer* t) { timers_.erase(t); }

void Interp::post(std::function<void()> f) {
    auto q = queue_;
    std::lock_guard lock(q->m);
    if (q->closed) return;
    // The entry and its event are added under one lock, so both queues keep the same order and the
    // destructor cannot close the queue between the two.
    q->calls.push_back(std::move(f));
    // Allocated with Tcl's own allocator, since Tcl frees the event with it.
    auto* ev = reinterpret_cast<PostedEvent*>(Tcl_Alloc(sizeof(PostedEvent)));
    ev->header.proc = run_posted;
    ev->header.nextPtr = nullptr;
    ev->queue = q.get();
    Tcl_ThreadQueueEvent(q->thread, &ev->header, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(q->thread);
}

std::size_t Interp::posted_waiting() const {
    std::lock_guard lock(queue_->m);
    return queue_->calls.size();
}

bool Interp::on_window_thread() const { return Tcl_GetCurrentThread() == queue_->thread; }

bool Interp::window_closed() const { return window_gone(); }

void Interp::mainloop() { Tk_MainLoop(); }

void Interp::update() {
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
    }
}

std::string list(const Words& words) {
    std::vector<const char*> argv;
    argv.reserve(words.size());
    for (const auto& w : words) argv.push_back(w.c_str());
    // Quotes where needed: the words focus and "a b" become "focus {a b}". The result is Tcl's
    // memory, copied and then released.
    char* merged = Tcl_Merge(static_cast<int>(argv.size()), argv.data());
    std::string r(merged);
    Tcl_Free(merged);
    return r;
}

Words split_list(Interp& tk, const std::string& text) {
    Tcl_Obj* o = new_obj(text);
    Tcl_IncrRefCount(o);
    int n = 0;
    Tcl_Obj** elems = nullptr;
    Words out;
    // The elements belong to `o`, so they are copied before its reference is dropped. Text that is
    // not a well-formed list gives no words instead of an error.
    if (Tcl_ListObjGetElements(tk.raw(), o, &n, &elems) == TCL_OK) {
        for (int i = 0; i < n; ++i) out.emplace_back(Tcl_GetString(elems[i]));
    }
    Tcl_DecrRefCount(o);
    return out;
}

}  // namespace vlm::gui::tk
