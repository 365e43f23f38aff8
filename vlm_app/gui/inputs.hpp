#pragma once
// The thesis choice's folder import, apart from the window so it can be tested on its own.
#include <string>
#include <vector>

namespace vlm::gui {

// The Word documents (.docx, .doc, .wps in any letter case) lying directly in `folder`, as joined
// paths in code-point order of their names; a link to a regular file counts, a folder never.
// Throws when the folder cannot be read.
std::vector<std::string> folder_documents(const std::string& folder);

}  // namespace vlm::gui
