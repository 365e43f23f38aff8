#pragma once
// The thesis choice's folder import, apart from the window so it can be tested on its own.
#include "vlm_app/platform/json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vlm::gui {

// Why the template at `path` cannot be read as a Word document (a text holding the package
// reader's "不是有效的 .docx 文件", so the step's error box says what to do), or none. A legacy file
// (.doc, .wps) is left to its conversion.
std::optional<std::string> template_refusal(const std::string& path);
// The same for any Word document the user chooses, without naming what it is for.
std::optional<std::string> document_refusal(const std::string& path);

// How many fields remembered edits ([[key path, value], ...]) correct: a line spacing is kept as
// its value and rule, a first-line indent as its characters and type, each one correction.
long long edited_fields(const Json& edits);

// The Word documents (.docx, .doc, .wps in any letter case) lying directly in `folder`, as joined
// paths in code-point order of their names; a link to a regular file counts, a folder never, nor
// Word's owner files ("~$…") and hidden files (".…").
// Throws when the folder cannot be read.
std::vector<std::string> folder_documents(const std::string& folder);

}  // namespace vlm::gui
