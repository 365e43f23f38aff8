#pragma once
// How a written copy reads to a strict reader: its styles part as Word's rules allow it, and the
// schema errors it has that its input had not.
#include <string>
#include <vector>

namespace vlm::test {

// What Word's rules do not allow in the copy's styles part: a w:basedOn, w:next or w:link naming
// no style of the part, a w:basedOn chain that loops (a style based on itself included), two
// styles of one type and name. Empty when the part is sound or there is none.
std::vector<std::string> styles_part_faults(const std::string& docx);

// The schema errors of `copy` that `input` does not have, as the shared ECMA-376 checker beside
// the real documents names them; empty when there are none. Fails the test when the checker
// cannot run.
std::string new_schema_errors(const std::string& input, const std::string& copy);

// The findings format-checker gives `docx` against the profile file `profile`, their texts in
// report order; a failed run fails the test.
std::vector<std::string> checker_findings(const std::string& docx, const std::string& profile);

}  // namespace vlm::test
