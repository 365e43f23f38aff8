// ref-reformat: the reference list of a thesis in GB/T 7714 form, reported and written into a copy.
#include "vlm_app/core/ref_reformat/ref_reformat.hpp"
#include "vlm_app/platform/command.hpp"

int main(int argc, char** argv) { return vlm::run_command(argc, argv, &vlm::ref_reformat::main); }
