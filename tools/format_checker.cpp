// format-checker: the format check of a thesis, as a Markdown report or a JSON summary.
#include "vlm_app/core/format_checker/format_checker.hpp"
#include "vlm_app/platform/command.hpp"

int main(int argc, char** argv) { return vlm::run_command(argc, argv, &vlm::format_checker::main); }
