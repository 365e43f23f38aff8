#pragma once
// Optional stages of a fix run fail softly: the error is reported and the run goes on.
#include <exception>
#include <ostream>
#include <string_view>

namespace vlm::headings_fix {

// Two lines on `err`: the stage's prefix ("[页边距处理跳过] ") with the error's kind and message,
// then where it happened.
void _report_soft_failure(std::ostream& err, std::string_view prefix, const std::exception& e, std::string_view where);

// Runs `stage`; an error it raises is reported as above. Whether the stage finished.
template <class Stage>
bool _soft_stage(std::ostream& err, std::string_view prefix, std::string_view where, Stage&& stage) {
    try {
        stage();
        return true;
    } catch (const std::exception& e) {
        _report_soft_failure(err, prefix, e, where);
        return false;
    }
}

}  // namespace vlm::headings_fix
