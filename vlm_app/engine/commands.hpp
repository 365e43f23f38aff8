#pragma once
// The engines the facade runs, by module name, and the runner that executes one engine's entry
// with its own argument vector and captures what it prints.
#include "vlm_app/platform/command.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vlm::engine {

// Module names of the engines, as the operations name them.
inline constexpr std::string_view FORMAT_CHECKER = "format_checker";
inline constexpr std::string_view HEADINGS_FIX = "headings_fix";
inline constexpr std::string_view REF_REFORMAT = "ref_reformat";
inline constexpr std::string_view FORMAT_PROFILE = "format_profile";

// Runs the entry of `module` with `argv` (program name first) and returns everything it printed.
// An exit request of any status counts as normal completion; any other error reaches the caller
// and the printed text is dropped. Standard error is not captured. One call runs at a time in
// the whole process, because the engines keep module-wide state between calls. An engine that
// this build does not carry fails with vlm::Error.
std::string _run_module_main(std::string_view module, const std::vector<std::string>& argv);

// Puts `entry` in place of a module's engine and returns the one it replaced; for tests, which
// run the operations on fake engines. Throws vlm::Error for an unknown module or a null entry.
CommandMain replace_engine_main(std::string_view module, CommandMain entry);

}  // namespace vlm::engine
