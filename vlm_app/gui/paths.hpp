#pragma once
// Where the window keeps its files: the per-user folder and the system temporary folder.
#include "vlm_app/platform/json.hpp"

#include <optional>
#include <string>

namespace vlm::gui {

// "~/.vlm_corvin" (the folder itself may not exist yet).
std::string user_folder();
// The window's own temporary folder: "vlm-<user id>" in the system temporary folder, made for
// this user alone (mode 0700, owned by the user, not a link). When another user holds that
// name, a folder of an unpredictable name made for this process instead. The profiles the
// window extracts and builds go there, so that nobody else can hold or plant their names.
std::string temp_folder();
// The system temporary folder itself.
std::string system_temp_folder();
// Writes a file of the window's own through a temporary file renamed over the path, so a link
// planted at the path is replaced, never followed; throws vlm::Error when it cannot be written.
void write_private_file(const std::string& path, const std::string& bytes);
// The JSON object a remembered file of the window holds; none when there is no file. A file
// that is there but holds no object (garbage, cut short, another kind of value, too large) is
// set aside (set_aside) and `unreadable` is set.
std::optional<Json> read_remembered(const std::string& path, bool& unreadable);
// Moves a remembered file that cannot be used to `path` + ".bad" (removing it when even that
// fails), so that it is not read again at every start and is still there to look at.
void set_aside(const std::string& path);

}  // namespace vlm::gui
