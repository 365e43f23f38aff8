// format-check: the profile-based check of a thesis, printed (and optionally written) as Markdown.
#include "vlm_app/core/format_check/format_check.hpp"
#include "vlm_app/platform/command.hpp"

int main(int argc, char** argv) { return vlm::run_command(argc, argv, &vlm::format_check::main); }
