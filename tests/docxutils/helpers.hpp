#pragma once
// Helpers shared by the toolkit's tests.
#include "vlm_app/platform/json.hpp"

#include <string>

namespace vlm::test::docx {

// A JSON value on one line, to compare with the expected text.
inline std::string one_line(const Json& j) { return json::dump(j, -1); }

}  // namespace vlm::test::docx
