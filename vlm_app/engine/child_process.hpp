#pragma once
// Running a helper program as a child: no shell, its standard and error output captured, and a
// time limit after which the child and everything it started are killed.
#include <cstddef>
#include <string>
#include <vector>

namespace vlm::engine::detail {

struct ChildResult {
    bool started = false;
    bool timed_out = false;
    int exit_status = -1;  // the exit status, or 128 + signal number
    std::string out, err;  // as captured, each cut at MAX_CAPTURE bytes
    std::string failure;   // why it did not start or did not end, for the user
};

inline constexpr std::size_t MAX_CAPTURE = std::size_t(1) << 20;

// argv[0] is the program's path, run as it is (no search). The child gets its own process group,
// so a time-out, or a child that ends and leaves helpers behind, kills them all; no process of
// the group outlives the call.
ChildResult run_child(const std::vector<std::string>& argv, int timeout_s);

}  // namespace vlm::engine::detail
