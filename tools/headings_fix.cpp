// headings-fix: a thesis's headings, body text and layout set to its template, with the change list.
#include "vlm_app/core/headings_fix/change_list.hpp"
#include "vlm_app/platform/command.hpp"

int main(int argc, char** argv) { return vlm::run_command(argc, argv, &vlm::headings_fix::main); }
