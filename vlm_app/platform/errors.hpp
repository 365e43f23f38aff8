#pragma once
#include <stdexcept>
#include <string>

namespace vlm {

// Error whose what() is the complete message for the user.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An engine's request to end its command with a status; the facade treats it as normal completion.
struct ExitRequest {
    int status = 0;
};

}  // namespace vlm
