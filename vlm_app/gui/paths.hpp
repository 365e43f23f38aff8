#pragma once
// Where the window keeps its files: the per-user folder and the system temporary folder.
#include <string>

namespace vlm::gui {

// "~/.vlm_corvin" (the folder itself may not exist yet).
std::string user_folder();
// The system temporary folder.
std::string temp_folder();
// Writes a file of the window's own through a temporary file renamed over the path, so a link
// planted at the path is replaced, never followed; throws vlm::Error when it cannot be written.
void write_private_file(const std::string& path, const std::string& bytes);

}  // namespace vlm::gui
