// format-profile: writes the template profile of a school template.
#include "vlm_app/core/format_profile/profile.hpp"
#include "vlm_app/platform/command.hpp"

int main(int argc, char** argv) { return vlm::run_command(argc, argv, &vlm::format_profile::main); }
