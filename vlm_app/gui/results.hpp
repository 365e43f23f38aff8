#pragma once
// What the delivery runs, the batch run and their exports share: result names, the private
// temporary folders the results wait in, and moving them out.
#include <exception>
#include <string>
#include <vector>

namespace vlm::gui {

inline const std::string HELP_HINT = "\n\n遇到问题？看帮助或关注公众号【Ostrel】留言。";
// Signs the reports when the reviewer name is left empty.
inline const std::string DEFAULT_SIGNER = "Velmora·Corvin版";

// The message of a worker's error, for a status line or a failure row.
std::string error_text(const std::exception_ptr& e);

// "_批注副本" for "annotate", "_已修正" for any other delivery mode.
std::string result_suffix(const std::string& mode);

// A new folder private to the user (mode 0700) in the system temporary folder, made in one step
// under a unique name beginning with `prefix`; throws vlm::Error when it cannot be made.
std::string private_folder(const std::string& prefix);

// Whether `path` is `folder` or lies below it, links resolved as far as they exist.
bool path_inside(const std::string& path, const std::string& folder);

// The result stem and the group-summary label of each thesis of a batch, in order. A thesis keeps
// its own stem and file name unless an earlier one already holds them (stems compared without
// case, for file systems that ignore it); it then gets "stem（k）" with the smallest k from 2 that
// is no thesis's own stem and not yet given, so no result of the batch replaces another.
struct BatchName {
    std::string stem, label;
};
std::vector<BatchName> batch_names(const std::vector<std::string>& paths);

// Moves the file `from` to `to`, replacing a file there: a rename on one file system, else a copy
// (content, permission bits and time stamps) made beside `to` and renamed over it, so a link at
// `to` is replaced rather than written through; the source goes once the copy is in place.
// Throws vlm::Error.
void move_file(const std::string& from, const std::string& to);

}  // namespace vlm::gui
