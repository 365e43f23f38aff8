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

// ---- Folders that hold a run's copies of the theses ----
// A run folder's name: `prefix`, this process's id, "_", then what makes it unique. The id tells
// a later start whether the process that made it still runs.
std::string run_folder_prefix(const std::string& prefix);
// Made private (mode 0700) under `parent` and recorded for removal at the end of the program.
std::string make_run_folder(const std::string& parent, const std::string& prefix);
// Removes every folder this process recorded (the window is closing); ignores every error.
void remove_run_folders();
// The prefixes of run folders in the window's temporary folder and in the system one.
inline constexpr const char* RUN_FOLDER_PREFIXES[] = {"vlm_batch_", "vlm_fix_"};
// Removes the run folders an earlier process of this user left: batches, deliveries (in the
// window's temporary folder) and conversions (in the system one) whose process no longer runs.
// A folder of a process still running, of another user, or a link, stays. Ignores every error.
void remove_stale_run_folders();

}  // namespace vlm::gui
