#pragma once
#include <future>
#include <system_error>

namespace vlm {

// The processors this process may run on (its affinity, where the system tells it), at least 1.
unsigned usable_cpus();

// Runs `f` on a thread of its own where the process has a second processor; else, or when no
// thread can be made, when its result is asked for. The result (or what `f` threw) is the
// future's, whose destructor waits for the thread.
template <class F>
auto beside(F f) -> std::future<decltype(f())> {
    if (usable_cpus() > 1) {
        try {
            return std::async(std::launch::async, f);
        } catch (const std::system_error&) {
        }
    }
    return std::async(std::launch::deferred, std::move(f));
}

}  // namespace vlm
