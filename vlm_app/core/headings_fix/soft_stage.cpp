/*
 * Words the failure report that _soft_stage writes before returning false.
 */
#include "vlm_app/core/headings_fix/soft_stage.hpp"

#include "vlm_app/platform/errors.hpp"

namespace vlm::headings_fix {

void _report_soft_failure(std::ostream& err, std::string_view prefix, const std::exception& e, std::string_view where) {
    // Classes derived from Error also show as "vlm::Error".
    const char* kind = dynamic_cast<const Error*>(&e) ? "vlm::Error" : "std::exception";
    err << prefix << kind << "(" << e.what() << ")\n" << "  in " << where << "\n";
}

}  // namespace vlm::headings_fix
